/*
 * Passes one connection's SQLite hooks on to its listeners, and tells watchers as connections open
 * and close. Each ConnectionHooks guards its listeners with its own mutex, while one registry for
 * the process guards the watchers and open connections. These locks are held during the callbacks,
 * so a listener must not add or remove listeners on the same hooks, nor a watcher call the
 * registry's functions: the mutexes are not recursive.
 */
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

// Has to run while the connection is still open, because install passes the handle to SQLite.
ConnectionHooks::~ConnectionHooks()
{
    if (!m_listeners.empty())
        install(false);
}

void ConnectionHooks::install(bool on)
{
    // SQLite hands this back as arg, so the object must stay at its address while the hooks are
    // installed.
    sqlite3_update_hook(m_db, on ? onUpdate : nullptr, on ? this : nullptr);
    sqlite3_commit_hook(m_db, on ? onCommit : nullptr, on ? this : nullptr);
    sqlite3_rollback_hook(m_db, on ? onRollback : nullptr, on ? this : nullptr);
}

void ConnectionHooks::add(SqliteChangeListener* listener)
{
    const std::lock_guard lock(m_mutex);
    if (m_listeners.empty())
        install(true);
    m_listeners.push_back(listener);
}

void ConnectionHooks::remove(SqliteChangeListener* listener)
{
    const std::lock_guard lock(m_mutex);
    const auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (it == m_listeners.end())
        return;
    m_listeners.erase(it);
    if (m_listeners.empty())
        install(false);
}

// The unnamed argument is the kind of operation: inserts, updates and deletes all reach the
// listeners alike.
void ConnectionHooks::onUpdate(void* arg, int, const char* database, const char* table, sqlite3_int64 rowid)
{
    auto* hooks = static_cast<ConnectionHooks*>(arg);
    const std::lock_guard lock(hooks->m_mutex);
    for (SqliteChangeListener* l : hooks->m_listeners)
        l->rowWritten(database, table, rowid);
}

int ConnectionHooks::onCommit(void* arg)
{
    auto* hooks = static_cast<ConnectionHooks*>(arg);
    const std::lock_guard lock(hooks->m_mutex);
    // SQLite calls this before the commit is complete, so other connections may not see the new
    // rows yet.
    for (SqliteChangeListener* l : hooks->m_listeners)
        l->committed();
    return 0; // let the commit go on
}

void ConnectionHooks::onRollback(void* arg)
{
    auto* hooks = static_cast<ConnectionHooks*>(arg);
    const std::lock_guard lock(hooks->m_mutex);
    for (SqliteChangeListener* l : hooks->m_listeners)
        l->rolledBack();
}

void addConnectionWatcher(SqliteConnectionWatcher* watcher)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    // Joining and the round of open connections share one lock, so a connection opening meanwhile
    // is told to this watcher once, here or by tellConnectionOpened.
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
    // Leaves the list before the watchers are told, so a watcher added later never receives a
    // closing connection.
    r.open.erase(std::remove(r.open.begin(), r.open.end(), &db), r.open.end());
    for (SqliteConnectionWatcher* w : r.watchers)
        w->connectionClosing(db);
}
