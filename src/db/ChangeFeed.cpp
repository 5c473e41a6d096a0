/*
 * Gathers the rowids written through each connection to one database file and emits them once per
 * commit. Opening a connection on that path adds a listener to its hooks, and closing it takes the
 * listener away. Between the two, the listener collects rows in pending until a commit hands them
 * on or a rollback drops them.
 */
#include "db/ChangeFeed.h"

#include "db/Sqlite.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

void TableChanges::merge(const TableChanges& other)
{
    // Rowids are appended as they come, so a row written twice is listed twice.
    articles.insert(articles.end(), other.articles.begin(), other.articles.end());
    authors.insert(authors.end(), other.authors.begin(), other.authors.end());
    subjects.insert(subjects.end(), other.subjects.begin(), other.subjects.end());
    calendar = calendar || other.calendar;
}

ChangeFeed::ChangeFeed(const QString& path, QObject* parent)
    : QObject(parent), m_path(QFileInfo(path).absoluteFilePath())
{
    addConnectionWatcher(this);
}

ChangeFeed::~ChangeFeed()
{
    removeConnectionWatcher(this);
}

void ChangeFeed::connectionOpened(SqliteDb& db)
{
    if (QFileInfo(db.path()).absoluteFilePath() != m_path)
        return;
    const std::lock_guard lock(m_mutex);
    m_watched.push_back(std::make_unique<Watched>(this, &db));
    db.hooks().add(m_watched.back().get());
}

void ChangeFeed::connectionClosing(SqliteDb& db)
{
    const std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_watched.begin(), m_watched.end(),
                                 [&db](const std::unique_ptr<Watched>& w) { return w->db == &db; });
    if (it == m_watched.end())
        return;
    // The hooks were given a bare pointer, so the listener leaves them before erase() destroys it.
    db.hooks().remove(it->get());
    m_watched.erase(it);
}

void ChangeFeed::Watched::rowWritten(const char* database, const char* table, sqlite3_int64 rowid)
{
    if (std::strcmp(database, "main") != 0)
        return;
    // Table names match without regard to case, as in SQLite; other tables are ignored.
    if (sqlite3_stricmp(table, "vek_idx") == 0)
        pending.articles.push_back(rowid);
    else if (sqlite3_stricmp(table, "authors") == 0)
        pending.authors.push_back(rowid);
    else if (sqlite3_stricmp(table, "subjects") == 0)
        pending.subjects.push_back(rowid);
    else if (sqlite3_stricmp(table, "cross_issue_date") == 0)
        pending.calendar = true;
}

void ChangeFeed::Watched::committed()
{
    TableChanges changes;
    // Emptying pending before the signal lets the next transaction start with no old rows.
    std::swap(changes, pending);
    if (!changes.empty())
        emit feed->committed(changes);
}

void ChangeFeed::Watched::rolledBack()
{
    pending = {};
}
