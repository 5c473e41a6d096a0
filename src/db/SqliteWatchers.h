#pragma once

class SqliteDb;

// Something that installs SQLite hooks of its own on the program's connections, as the search index's
// change feed does. Once added, it is told of every connection open at that moment and of each one opened
// or about to close later, on the thread that opens or closes it; when it is removed, it is told that every
// open connection closes, so that it can take its hooks off. The calls come one at a time.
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
