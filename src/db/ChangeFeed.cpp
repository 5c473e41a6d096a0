#include "db/ChangeFeed.h"

#include "db/Sqlite.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

void TableChanges::merge(const TableChanges& other)
{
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
    auto w = std::make_unique<Watched>(Watched{this, db.handle(), {}});
    sqlite3_update_hook(db.handle(), onUpdate, w.get());
    sqlite3_commit_hook(db.handle(), onCommit, w.get());
    sqlite3_rollback_hook(db.handle(), onRollback, w.get());
    m_watched.push_back(std::move(w));
}

void ChangeFeed::connectionClosing(SqliteDb& db)
{
    const std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_watched.begin(), m_watched.end(),
                                 [&db](const std::unique_ptr<Watched>& w) { return w->db == db.handle(); });
    if (it == m_watched.end())
        return;
    sqlite3_update_hook(db.handle(), nullptr, nullptr);
    sqlite3_commit_hook(db.handle(), nullptr, nullptr);
    sqlite3_rollback_hook(db.handle(), nullptr, nullptr);
    m_watched.erase(it);
}

void ChangeFeed::onUpdate(void* arg, int, const char* database, const char* table, sqlite3_int64 rowid)
{
    if (std::strcmp(database, "main") != 0)
        return;
    TableChanges& pending = static_cast<Watched*>(arg)->pending;
    if (sqlite3_stricmp(table, "vek_idx") == 0)
        pending.articles.push_back(rowid);
    else if (sqlite3_stricmp(table, "authors") == 0)
        pending.authors.push_back(rowid);
    else if (sqlite3_stricmp(table, "subjects") == 0)
        pending.subjects.push_back(rowid);
    else if (sqlite3_stricmp(table, "cross_issue_date") == 0)
        pending.calendar = true;
}

int ChangeFeed::onCommit(void* arg)
{
    auto* w = static_cast<Watched*>(arg);
    TableChanges changes;
    std::swap(changes, w->pending);
    if (!changes.empty())
        emit w->feed->committed(changes);
    return 0; // let the commit go on
}

void ChangeFeed::onRollback(void* arg)
{
    static_cast<Watched*>(arg)->pending = {};
}
