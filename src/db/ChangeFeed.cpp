#include "db/ChangeFeed.h"

#include <cstring>
#include <map>
#include <mutex>

namespace {

std::mutex pendingMutex;
// The rows written by the open transaction of each watched connection.
std::map<sqlite3*, TableChanges> pending;

void onUpdate(void* arg, int, const char* database, const char* table, sqlite3_int64 rowid)
{
    if (std::strcmp(database, "main") != 0)
        return;
    auto* db = static_cast<sqlite3*>(arg);
    const std::lock_guard lock(pendingMutex);
    if (sqlite3_stricmp(table, "vek_idx") == 0)
        pending[db].articles.push_back(rowid);
    else if (sqlite3_stricmp(table, "authors") == 0)
        pending[db].authors.push_back(rowid);
    else if (sqlite3_stricmp(table, "subjects") == 0)
        pending[db].subjects.push_back(rowid);
    else if (sqlite3_stricmp(table, "cross_issue_date") == 0)
        pending[db].calendar = true;
}

TableChanges takePending(sqlite3* db)
{
    const std::lock_guard lock(pendingMutex);
    const auto it = pending.find(db);
    if (it == pending.end())
        return {};
    TableChanges changes = std::move(it->second);
    pending.erase(it);
    return changes;
}

int onCommit(void* arg)
{
    const TableChanges changes = takePending(static_cast<sqlite3*>(arg));
    if (!changes.empty())
        emit ChangeFeed::instance().committed(changes);
    return 0; // let the commit go on
}

void onRollback(void* arg)
{
    takePending(static_cast<sqlite3*>(arg));
}

} // namespace

void TableChanges::merge(const TableChanges& other)
{
    articles.insert(articles.end(), other.articles.begin(), other.articles.end());
    authors.insert(authors.end(), other.authors.begin(), other.authors.end());
    subjects.insert(subjects.end(), other.subjects.begin(), other.subjects.end());
    calendar = calendar || other.calendar;
}

ChangeFeed& ChangeFeed::instance()
{
    static ChangeFeed feed;
    return feed;
}

void ChangeFeed::watch(sqlite3* db)
{
    sqlite3_update_hook(db, onUpdate, db);
    sqlite3_commit_hook(db, onCommit, db);
    sqlite3_rollback_hook(db, onRollback, db);
}

void ChangeFeed::forget(sqlite3* db)
{
    sqlite3_update_hook(db, nullptr, nullptr);
    sqlite3_commit_hook(db, nullptr, nullptr);
    sqlite3_rollback_hook(db, nullptr, nullptr);
    takePending(db);
}
