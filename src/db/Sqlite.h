#pragma once
#include "common/AppError.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <sqlite3.h>

// A thin RAII layer over SQLite's C API. Every failure raises DbError with the text
// "<result-code name> - <SQLite's message>". Destructors never throw.

// The name of a result code, e.g. "SQLITE_ERROR" (extended codes are named by their primary code).
QString resultCodeName(int rc);

// Whether a failure with this result code and message concerns the database file itself (it cannot be
// read, written or locked, or lacks a table or column the program needs) rather than the statement.
bool concernsFile(int rc, const QString& message);

// How long a connection waits for a lock that another program holds, in milliseconds.
constexpr int kBusyTimeoutMs = 5000;

class SqliteDb {
public:
    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Opens an existing database file for reading and writing; never creates one. A missing file,
    // one that cannot be opened, an empty file or one that is not a database raise an error naming it;
    // a file that another program keeps locked past the busy timeout raises DbLockedError.
    // Every connection's LIKE takes a NUL as a character like any other (SQLite's own stops there).
    void open(const QString& path);
    void close() noexcept;
    bool isOpen() const { return m_db != nullptr; }
    sqlite3* handle() const { return m_db; }
    const QString& path() const { return m_path; }

    // Runs statements that return no rows; raises on failure.
    void exec(const QString& sql);
    // The error text of the last failure on this connection for result code rc.
    QString errorText(int rc) const;
    // The error to raise for that failure: it names the file only when the failure concerns the file.
    DbError error(int rc) const;

private:
    sqlite3* m_db = nullptr;
    QString m_path;
};

class SqliteStmt {
public:
    // Compiles the first statement of sql; raises on failure.
    SqliteStmt(SqliteDb& db, const QString& sql);
    ~SqliteStmt();
    SqliteStmt(SqliteStmt&& other) noexcept;
    SqliteStmt& operator=(SqliteStmt&&) = delete;
    SqliteStmt(const SqliteStmt&) = delete;

    // Binds values in order: an invalid or empty value as NULL, integers as integers, anything else as text.
    void bind(const QVariantList& params);
    // One step: true when a row is ready, false when done; raises on failure.
    bool step();
    // One step whose outcome is returned as SQLite's result code, without raising.
    int stepRaw() noexcept;
    sqlite3_stmt* handle() const { return m_stmt; }

private:
    SqliteDb* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// A transaction that rolls back unless committed.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDb& db);
    ~SqliteTransaction();
    void commit();

private:
    SqliteDb& m_db;
    bool m_done = false;
};
