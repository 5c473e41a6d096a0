#pragma once
#include <QString>

#include <atomic>
#include <string>
#include <vector>

class SqliteDb;
class SqliteStmt;

// SQLite services that the search index needs beyond the wrapper: functions of its own and a lock wait
// that gives up when asked to stop.

// Adds name(v1, v2, …): a 64-bit fingerprint of the types and values of its arguments, equal for equal
// arguments within one run of the program.
void registerRowHash(SqliteDb& db, const char* name);
// Adds name(text): fold applied to the UTF-8 bytes of text; NULL stays NULL.
void registerTextFunction(SqliteDb& db, const char* name, std::string (*fold)(const char*, size_t));
// Adds the aggregate name(v): every integer v of the rows, in their order, as one blob of 64-bit integers in
// the machine's byte order, so that a large result comes back in one step instead of one step per row.
void registerKeyCollector(SqliteDb& db, const char* name);
// The integers of a blob that registerKeyCollector's aggregate gave.
std::vector<qint64> collectedKeys(const SqliteStmt& st, int col);
// A lock held by another program is waited for up to waitMs, in short sleeps, unless stop becomes true.
void setStoppableLockWait(SqliteDb& db, int waitMs, const std::atomic<bool>& stop);
