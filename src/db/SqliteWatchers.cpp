#include "db/SqliteWatchers.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// The watchers and the open connections they are told of. Connections open and close on several threads
// (the search index builds on one of its own), hence the lock.
struct Registry {
    std::mutex mutex;
    std::vector<SqliteConnectionWatcher*> watchers;
    std::vector<SqliteDb*> open;
};

Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

void addConnectionWatcher(SqliteConnectionWatcher* watcher)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.watchers.push_back(watcher);
    for (SqliteDb* db : r.open)
        watcher->connectionOpened(*db);
}

void removeConnectionWatcher(SqliteConnectionWatcher* watcher)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.watchers.erase(std::remove(r.watchers.begin(), r.watchers.end(), watcher), r.watchers.end());
    for (SqliteDb* db : r.open)
        watcher->connectionClosing(*db);
}

void tellConnectionOpened(SqliteDb& db)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.open.push_back(&db);
    for (SqliteConnectionWatcher* w : r.watchers)
        w->connectionOpened(db);
}

void tellConnectionClosing(SqliteDb& db)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.open.erase(std::remove(r.open.begin(), r.open.end(), &db), r.open.end());
    for (SqliteConnectionWatcher* w : r.watchers)
        w->connectionClosing(db);
}
