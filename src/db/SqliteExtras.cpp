/*
 * Adds functions of its own to a connection through SQLite's C API and gives it a lock wait that
 * can be cut short. The register functions hand SQLite callbacks from the unnamed namespace, which
 * SQLite then runs inside statements; a refused registration raises DbError. The aggregate's
 * callbacks and collectedKeys must agree on one layout, qint64 values packed end to end.
 */
#include "db/SqliteExtras.h"

#include "common/AppError.h"
#include "db/Sqlite.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <string_view>
#include <thread>

namespace {

void rowHash(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    size_t h = 0;
    auto mix = [&h](size_t v) { h = (h ^ v) * 1099511628211ull + 0x9e3779b97f4a7c15ull; };
    for (int i = 0; i < argc; ++i) {
        const int type = sqlite3_value_type(argv[i]);
        // The type goes in before the value, so the integer 1 and the text '1' feed the hash
        // differently, and a NULL still counts although it adds no bytes.
        mix(size_t(type));
        if (type == SQLITE_INTEGER) {
            mix(size_t(sqlite3_value_int64(argv[i])));
        } else if (type != SQLITE_NULL) {
            // Floats come this way too, as the text SQLite converts them to. The pointer is
            // fetched before the size because that conversion settles the byte count.
            const auto* bytes = static_cast<const char*>(sqlite3_value_blob(argv[i]));
            mix(std::hash<std::string_view>{}(std::string_view(bytes, size_t(sqlite3_value_bytes(argv[i])))));
        }
    }
    sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(h));
}

void textFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int size = sqlite3_value_bytes(argv[0]);
    auto* fold = reinterpret_cast<std::string (*)(const char*, size_t)>(sqlite3_user_data(ctx));
    const std::string folded = fold(text ? text : "", size_t(size));
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since folded is gone when this function
    // returns.
    sqlite3_result_text64(ctx, folded.data(), folded.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void collectStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // SQLite gives each group its own zeroed block, the same one on every call, so a null pointer
    // in it marks the group's first row.
    auto** keys = static_cast<std::vector<qint64>**>(sqlite3_aggregate_context(ctx, sizeof(void*)));
    if (!keys)
        return sqlite3_result_error_nomem(ctx);
    if (!*keys)
        *keys = new std::vector<qint64>();
    (*keys)->push_back(sqlite3_value_int64(argv[0]));
}

void collectFinal(sqlite3_context* ctx)
{
    // Size 0 allocates nothing: a group without rows has no block and gives an empty blob, not
    // NULL.
    auto** keys = static_cast<std::vector<qint64>**>(sqlite3_aggregate_context(ctx, 0));
    if (!keys || !*keys) {
        sqlite3_result_zeroblob(ctx, 0);
        return;
    }
    std::vector<qint64>* v = *keys;
    sqlite3_result_blob64(ctx, v->data(), sqlite3_uint64(v->size() * sizeof(qint64)), SQLITE_TRANSIENT);
    delete v;
}

struct LockWait {
    int waitMs;
    const std::atomic<bool>* stop;
};

int waitForLock(void* arg, int attempt)
{
    const auto* w = static_cast<const LockWait*>(arg);
    constexpr int sleepMs = 2;
    // attempt counts the earlier calls for the same lock. With waitMs 5, attempts 0, 1 and 2 sleep
    // and attempt 3 gives up, as 6 >= 5. Returning 0 makes SQLite report the lock as busy; 1 makes
    // it try again.
    if (*w->stop || attempt * sleepMs >= w->waitMs)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    return 1;
}

void check(SqliteDb& db, int rc)
{
    if (rc != SQLITE_OK)
        throw DbError(db.errorText(rc));
}

} // namespace

void registerRowHash(SqliteDb& db, const char* name)
{
    check(db, sqlite3_create_function_v2(db.handle(), name, -1,
                                         SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                                         rowHash, nullptr, nullptr, nullptr));
}

void registerTextFunction(SqliteDb& db, const char* name, std::string (*fold)(const char*, size_t))
{
    // The address of fold travels as the function's user data, and textFunction casts it back to
    // the same signature.
    check(db, sqlite3_create_function_v2(
                  db.handle(), name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY,
                  reinterpret_cast<void*>(fold), textFunction, nullptr, nullptr, nullptr));
}

void registerKeyCollector(SqliteDb& db, const char* name)
{
    check(db, sqlite3_create_function_v2(db.handle(), name, 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                         nullptr, collectStep, collectFinal, nullptr));
}

std::vector<qint64> collectedKeys(const SqliteStmt& st, int col)
{
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(st.handle(), col));
    const size_t n = size_t(sqlite3_column_bytes(st.handle(), col)) / sizeof(qint64);
    std::vector<qint64> keys(n);
    // An empty blob comes back as a null pointer, which memcpy must not be given. Copying also
    // avoids relying on the blob's alignment: 24 bytes become 3 keys.
    if (n > 0)
        std::memcpy(keys.data(), bytes, n * sizeof(qint64));
    return keys;
}

void setStoppableLockWait(SqliteDb& db, int waitMs, const std::atomic<bool>& stop)
{
    // The wait lives as long as the connection: it is released with the connection's function data.
    auto* w = new LockWait{waitMs, &stop};
    // A connection has one busy handler, so this replaces a timeout set before. Only the address
    // of stop is kept: the flag must outlive the connection.
    sqlite3_busy_handler(db.handle(), waitForLock, w);
    // The SQL function does nothing; it exists for its destructor, which frees w. Calling again on
    // the same connection replaces it and frees the earlier wait, so the handler is switched
    // first.
    sqlite3_create_function_v2(
        db.handle(), "lock_wait_holder", 0, SQLITE_UTF8 | SQLITE_DIRECTONLY, w,
        [](sqlite3_context*, int, sqlite3_value**) {}, nullptr, nullptr,
        [](void* p) { delete static_cast<LockWait*>(p); });
}
