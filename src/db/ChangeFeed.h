#pragma once
#include <QObject>

#include <sqlite3.h>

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

// Reports what the program's own connections write to the index's tables, so that copies of the index
// (the search index) can follow every change at once, without re-reading the whole file. Only changes to
// the main database of a connection count; attached databases are the connection's own business.
class ChangeFeed : public QObject {
    Q_OBJECT
public:
    static ChangeFeed& instance();

    // Starts reporting the commits of db; forget() it before the connection closes.
    static void watch(sqlite3* db);
    static void forget(sqlite3* db);

signals:
    // A commit of one of the watched connections wrote these rows. Emitted on the writer's thread while
    // SQLite finishes the commit: receivers note the rows and read them later, never from inside the call.
    void committed(const TableChanges& changes);
};
