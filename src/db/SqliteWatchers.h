#pragma once
#include <sqlite3.h>

#include <mutex>
#include <vector>

class SqliteDb;

// Something that follows the rows a connection writes (the change feeds of the search index and of the
// change history). Called on the writing thread, from inside SQLite: it notes, and reads nothing.
class SqliteChangeListener {
public:
    virtual void rowWritten(const char* database, const char* table, sqlite3_int64 rowid) = 0;
    virtual void committed() = 0;
    virtual void rolledBack() = 0;

protected:
    ~SqliteChangeListener() = default;
};

// SQLite's update, commit and rollback hooks of one connection, shared by all of its listeners: SQLite
// keeps one hook of each kind per connection. The hooks are installed with the first listener and taken
// off with the last, so a connection nobody listens to runs none.
class ConnectionHooks {
public:
    explicit ConnectionHooks(sqlite3* db) : m_db(db) {}
    ~ConnectionHooks();
    ConnectionHooks(const ConnectionHooks&) = delete;
    ConnectionHooks& operator=(const ConnectionHooks&) = delete;

    void add(SqliteChangeListener* listener);
    void remove(SqliteChangeListener* listener);

private:
    static void onUpdate(void* arg, int, const char* database, const char* table, sqlite3_int64 rowid);
    static int onCommit(void* arg);
    static void onRollback(void* arg);
    void install(bool on);

    sqlite3* m_db;
    std::mutex m_mutex; // listeners come and go on other threads than the writer's
    std::vector<SqliteChangeListener*> m_listeners;
};

// Something that listens to the program's connections, as a change feed does. Once added, it is told of
// every connection open at that moment and of each one opened or about to close later, on the thread that
// opens or closes it; when it is removed, it is told that every open connection closes, so that it can stop
// listening. The calls come one at a time.
class SqliteConnectionWatcher {
public:
    virtual void connectionOpened(SqliteDb& db) = 0;
    virtual void connectionClosing(SqliteDb& db) = 0;

protected:
    ~SqliteConnectionWatcher() = default;
};

void addConnectionWatcher(SqliteConnectionWatcher* watcher);
void removeConnectionWatcher(SqliteConnectionWatcher* watcher);

// Called by SqliteDb when a connection has opened and before it closes.
void tellConnectionOpened(SqliteDb& db);
void tellConnectionClosing(SqliteDb& db);
