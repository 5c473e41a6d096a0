#pragma once
#include "db/SqliteWatchers.h"

#include <QObject>
#include <QString>

#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <vector>

// The rows of the index's tables that one commit of the program's own connections wrote. Rows are named by
// their rowid, which is the key of vek_idx, authors and subjects; the calendar has no such key, so only the
// fact that it changed is kept.
struct TableChanges {
    std::vector<sqlite3_int64> articles;
    std::vector<sqlite3_int64> authors;
    std::vector<sqlite3_int64> subjects;
    bool calendar = false;

    bool empty() const { return articles.empty() && authors.empty() && subjects.empty() && !calendar; }
    // Adds the changes of other to these.
    void merge(const TableChanges& other);
};

// Reports what the program's connections to one database file write to the index's tables, so that a copy
// of the index (the search index) or a list of changes (the change history), each owning its feed, can
// follow every change at once. It listens on the change hooks of each such connection while it lives. Only
// changes to the main database of a connection count; attached databases are the connection's own business.
class ChangeFeed : public QObject, private SqliteConnectionWatcher {
    Q_OBJECT
public:
    explicit ChangeFeed(const QString& path, QObject* parent = nullptr);
    ~ChangeFeed() override;

signals:
    // A commit of one of the watched connections wrote these rows. Emitted on the writer's thread while
    // SQLite finishes the commit: receivers note the rows and read them later, never from inside the call.
    void committed(const TableChanges& changes);

private:
    // One watched connection: what its open transaction wrote.
    class Watched final : public SqliteChangeListener {
    public:
        Watched(ChangeFeed* feed, SqliteDb* db) : feed(feed), db(db) {}
        void rowWritten(const char* database, const char* table, sqlite3_int64 rowid) override;
        void committed() override;
        void rolledBack() override;
        ChangeFeed* feed;
        SqliteDb* db;
        TableChanges pending;
    };
    void connectionOpened(SqliteDb& db) override;
    void connectionClosing(SqliteDb& db) override;

    QString m_path; // absolute
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Watched>> m_watched;
};
