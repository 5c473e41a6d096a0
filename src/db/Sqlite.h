#pragma once
#include "common/AppError.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <sqlite3.h>

#include <memory>
#include <string_view>

class ConnectionHooks;

// A thin RAII layer over SQLite's C API. Every failure raises DbError with the text
// "<result-code name> - <SQLite's message>". Destructors never throw.

// The name of a result code, e.g. "SQLITE_ERROR" (extended codes are named by their primary code).
QString resultCodeName(int rc);

// Whether a failure with this result code and message concerns the database file itself (it cannot be
// read, written or locked, or lacks a table or column the program needs) rather than the statement.
bool concernsFile(int rc, const QString& message);

// name as an SQL identifier: between double quotes, each double quote doubled.
QString quoteIdent(const QString& name);

// How long a connection waits for a lock that another program holds, in milliseconds.
constexpr int kBusyTimeoutMs = 5000;

// Process-wide settings of SQLite, made before its first use in the process (SqliteDb::open makes them too;
// once SQLite is in use they change nothing): SQLite keeps no count of its memory, a count that takes a lock
// shared by every allocation of every connection.
void configureSqlite();

class SqliteDb {
public:
    SqliteDb();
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
    // The change hooks of this connection, on which those who follow its writes listen (see
    // SqliteWatchers.h); none is installed until someone listens. Only while the connection is open.
    ConnectionHooks& hooks();

    // Runs statements that return no rows; raises on failure.
    void exec(const QString& sql);
    // Runs statements without raising: SQLite's result code (for clean-up paths and destructors).
    int execRaw(const char* sql) noexcept;
    // The rows that the last insert, update or delete on this connection changed.
    int changes() const noexcept;
    // Whether no transaction is open (SQLite ends one by itself after some failures).
    bool inAutocommit() const noexcept;
    // How long this connection waits for another program's lock, in milliseconds (0: not at all).
    void setBusyTimeout(int ms) noexcept;
    // Makes the statement running on this connection stop at its next step (safe from another thread).
    void interrupt() noexcept;
    // SQLite calls handler(context) about every `ops` steps of its virtual machine while a statement of
    // this connection runs; a handler that returns non-zero interrupts the statement. A null handler
    // removes it.
    void setProgressHandler(int ops, int (*handler)(void*), void* context) noexcept;
    // The error text of the last failure on this connection for result code rc.
    QString errorText(int rc) const;
    // The error to raise for that failure: it names the file only when the failure concerns the file.
    DbError error(int rc) const;

private:
    sqlite3* m_db = nullptr;
    QString m_path;
    std::unique_ptr<ConnectionHooks> m_hooks;
};

class SqliteStmt {
public:
    // How bind(params) takes an empty text: as NULL (what an empty box of a window means), or as the
    // empty text itself.
    enum class EmptyText { AsNull, AsText };

    // Compiles the first statement of sql; raises on failure.
    SqliteStmt(SqliteDb& db, const QString& sql);
    ~SqliteStmt();
    SqliteStmt(SqliteStmt&& other) noexcept;
    SqliteStmt& operator=(SqliteStmt&&) = delete;
    SqliteStmt(const SqliteStmt&) = delete;

    // Binds values in order from the first parameter as bindValue does, an empty text as `empty` says;
    // raises on failure.
    void bind(const QVariantList& params, EmptyText empty = EmptyText::AsNull);
    // Binds one value to the parameter at index (from 1): an invalid or null value as NULL, integers as
    // integers, doubles as doubles, anything else as text, the empty text as the empty text.
    void bindValue(int index, const QVariant& value);
    void bindNull(int index);
    void bindInt64(int index, qint64 value);
    void bindDouble(int index, double value);
    // Text binds take the byte length, so a NUL inside the text is kept; the empty text is not NULL.
    void bindText(int index, const QString& value);
    void bindText(int index, std::string_view utf8);
    // Binds UTF-8 bytes without copying them: they must stay unchanged until the statement is reset,
    // rebound or destroyed.
    void bindStaticText(int index, std::string_view utf8);

    // Makes the statement ready to run again; its bindings stay. Never raises (a failure of the last
    // step was reported by that step).
    void reset() noexcept;
    // Sets every parameter back to NULL.
    void clearBindings() noexcept;

    // One step: true when a row is ready, false when done; raises on failure.
    bool step();
    // One step whose outcome is returned as SQLite's result code, without raising.
    int stepRaw() noexcept;

    // The columns of the result, by index from 0. Texts and views are those of the current row: a view
    // stays valid until the next step, reset or the end of the statement.
    int columnCount() const noexcept;
    QString columnName(int col) const;
    // The declared type of a column that comes straight from a table, else the empty text.
    QString columnDeclType(int col) const;
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int columnType(int col) const noexcept;
    bool isNull(int col) const noexcept { return columnType(col) == SQLITE_NULL; }
    qint64 columnInt64(int col) const noexcept;
    double columnDouble(int col) const noexcept;
    // The value as text (NULL gives the null QString).
    QString columnText(int col) const;
    // The value's UTF-8 bytes; data() is null for NULL.
    std::string_view columnTextView(int col) const noexcept;
    // The value as its own type: NULL as an invalid QVariant, integers as qint64, floats as double,
    // text as QString, blobs as QByteArray.
    QVariant columnValue(int col) const;

    sqlite3_stmt* handle() const { return m_stmt; }

private:
    void check(int rc) const;

    SqliteDb* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// A transaction that rolls back unless committed. Deferred takes locks as the statements need them;
// Immediate takes the write lock at once, so that another writer is found before any work is done;
// Exclusive also keeps readers of other connections out (in the rollback-journal modes).
class SqliteTransaction {
public:
    enum class Behaviour { Deferred, Immediate, Exclusive };

    explicit SqliteTransaction(SqliteDb& db, Behaviour behaviour = Behaviour::Deferred);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    // Commits; raises on failure, and the transaction then still rolls back unless committed again.
    void commit();
    // Rolls back now, without raising; what SQLite already ended is left alone.
    void rollback() noexcept;
    // Whether this transaction is still open: neither committed nor rolled back, and not ended by
    // SQLite itself after a failure.
    bool isActive() const noexcept;

private:
    SqliteDb& m_db;
    bool m_done = false;
};
