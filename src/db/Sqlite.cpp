/*
 * Wraps SQLite's C interface so that failures become exceptions: a connection, prepared statements
 * on it and a transaction guard. open() checks the file, opens it and probes the schema, and only
 * then announces the connection to its followers. A statement is prepared, bound from index 1,
 * stepped while step() returns true, and reset before it is bound again; it throws through its
 * connection, which therefore has to outlive it. The transaction rolls back on destruction unless
 * commit() succeeded or rollback() already ran. execRaw() and stepRaw() hand back the result code
 * instead of throwing.
 */
#include "db/Sqlite.h"

#include "common/AppError.h"
#include "db/SqliteLike.h"
#include "db/SqliteLockScope.h"
#include "db/SqliteWatchers.h"

#include <QDir>
#include <QFileInfo>

QString resultCodeName(int rc)
{
    static const char* const names[] = {
        "SQLITE_OK",       "SQLITE_ERROR",   "SQLITE_INTERNAL", "SQLITE_PERM",     "SQLITE_ABORT",
        "SQLITE_BUSY",     "SQLITE_LOCKED",  "SQLITE_NOMEM",    "SQLITE_READONLY", "SQLITE_INTERRUPT",
        "SQLITE_IOERR",    "SQLITE_CORRUPT", "SQLITE_NOTFOUND", "SQLITE_FULL",     "SQLITE_CANTOPEN",
        "SQLITE_PROTOCOL", "SQLITE_EMPTY",   "SQLITE_SCHEMA",   "SQLITE_TOOBIG",   "SQLITE_CONSTRAINT",
        "SQLITE_MISMATCH", "SQLITE_MISUSE",  "SQLITE_NOLFS",    "SQLITE_AUTH",     "SQLITE_FORMAT",
        "SQLITE_RANGE",    "SQLITE_NOTADB",  "SQLITE_NOTICE",   "SQLITE_WARNING",
    };
    // The low byte of an extended code is its primary code: 517 & 0xff is 5, SQLITE_BUSY, which is
    // also its place in the table.
    const int primary = rc & 0xff;
    if (primary >= 0 && primary < int(std::size(names)))
        return QString::fromLatin1(names[primary]);
    if (primary == SQLITE_ROW)
        return QStringLiteral("SQLITE_ROW");
    if (primary == SQLITE_DONE)
        return QStringLiteral("SQLITE_DONE");
    return QStringLiteral("SQLITE_ERROR");
}

QString quoteIdent(const QString& name)
{
    // Doubling an inner quote keeps it part of the name: a"b becomes "a""b". The copy is there
    // because replace() changes the string it is called on.
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

bool concernsFile(int rc, const QString& message)
{
    switch (rc & 0xff) {
    case SQLITE_PERM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_NOLFS:
    case SQLITE_NOTADB:
        return true;
    // SQLITE_ERROR covers plain SQL mistakes too, so only SQLite's message text tells a missing
    // table or column from, say, a syntax error.
    case SQLITE_ERROR:
        return message.startsWith(QLatin1String("no such table: ")) ||
               message.startsWith(QLatin1String("no such column: "));
    default:
        return false;
    }
}

void configureSqlite()
{
    // The static makes this run once, even with several threads. sqlite3_config() is refused once
    // the library is initialised, so the call has to come before the first connection is opened;
    // its result is ignored.
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
}

SqliteDb::SqliteDb() = default;

SqliteDb::~SqliteDb()
{
    close();
}

void SqliteDb::close() noexcept
{
    if (m_db) {
        // Followers are told while the handle is still open, and the hooks go before the
        // connection they were made for. sqlite3_close_v2() puts off the real closing while
        // statements remain, so those can still be finalized later.
        tellConnectionClosing(*this);
        m_hooks.reset();
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void SqliteDb::open(const QString& path)
{
    close();
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    if (!info.exists())
        throw DbError(QStringLiteral("The database file \"%1\" does not exist in the folder \"%2\".")
                          .arg(name, folder));
    // SQLite takes a file of zero bytes for a valid empty database, so the probe below would not
    // catch it.
    if (info.isFile() && info.size() == 0)
        throw DbError(
            QStringLiteral("The database file \"%1\" in the folder \"%2\" is empty: it holds no index.")
                .arg(name, folder));
    configureSqlite();
    sqlite3* db = nullptr;
    // Each connection serves one record set on the GUI thread only, so SQLite need not lock it per call.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        // A failed open can still leave a handle that has to be closed, after its message is
        // copied; closing null does nothing.
        sqlite3_close_v2(db);
        throw DbError(QStringLiteral("%1 - %2: \"%3\" in the folder \"%4\"")
                          .arg(resultCodeName(rc), msg, name, folder));
    }
    m_db = db;
    m_path = path;
    registerLike(m_db);
    // A short lock held by another program waits instead of failing; a file already found locked in
    // this lock scope is tried once more without waiting.
    const QString full = info.absoluteFilePath();
    sqlite3_busy_timeout(m_db, SqliteLockScope::waitFor(full) ? kBusyTimeoutMs : 0);
    // Reading the schema tells a database from any other file at once.
    const int probe = sqlite3_exec(m_db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    if (probe == SQLITE_BUSY) {
        close();
        SqliteLockScope::noteLocked(full);
        throw DbLockedError(QStringLiteral("The database file \"%1\" in the folder \"%2\" is locked: another "
                                           "program holds it.")
                                .arg(name, folder),
                            QStringLiteral("Wait until that program is done with it, or close it, and try "
                                           "again."));
    }
    if (probe != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
        close();
        throw DbError(QStringLiteral("%1 - %2: \"%3\" in the folder \"%4\"")
                          .arg(resultCodeName(probe), msg, name, folder));
    }
    // Whoever follows the program's writes (the search index) installs its hooks now.
    tellConnectionOpened(*this);
}

ConnectionHooks& SqliteDb::hooks()
{
    if (!m_hooks)
        m_hooks = std::make_unique<ConnectionHooks>(m_db);
    return *m_hooks;
}

// With an open connection the message is that of its latest SQLite call, so this has to run before
// any other call on it; rc then only supplies the name.
QString SqliteDb::errorText(int rc) const
{
    const QString msg =
        m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    return resultCodeName(rc) + QStringLiteral(" - ") + msg;
}

// The path is added only where concernsFile() finds the file to matter; a broken constraint, for
// one, carries none.
DbError SqliteDb::error(int rc) const
{
    DbError e(errorText(rc));
    if (m_db && concernsFile(rc, QString::fromUtf8(sqlite3_errmsg(m_db))))
        e.setWhere(m_path);
    return e;
}

void SqliteDb::exec(const QString& sql)
{
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw error(rc);
}

int SqliteDb::execRaw(const char* sql) noexcept
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
}

int SqliteDb::changes() const noexcept
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

bool SqliteDb::inAutocommit() const noexcept
{
    // A closed connection counts as having no transaction, so rollback() does not run SQL on a
    // null handle.
    return !m_db || sqlite3_get_autocommit(m_db) != 0;
}

void SqliteDb::setBusyTimeout(int ms) noexcept
{
    if (m_db)
        sqlite3_busy_timeout(m_db, ms);
}

void SqliteDb::interrupt() noexcept
{
    if (m_db)
        sqlite3_interrupt(m_db);
}

// A handler result other than 0 stops the running statement with SQLITE_INTERRUPT. The handler
// belongs to this connection, so it has to be set again after another open(), and context must
// live as long as it is set.
void SqliteDb::setProgressHandler(int ops, int (*handler)(void*), void* context) noexcept
{
    if (m_db)
        sqlite3_progress_handler(m_db, ops, handler, context);
}

SqliteStmt::SqliteStmt(SqliteDb& db, const QString& sql) : m_db(&db)
{
    const QByteArray text = sql.toUtf8();
    // Only the first statement in sql is prepared; with no tail pointer asked for, text after it
    // is ignored without an error.
    const int rc = sqlite3_prepare_v2(db.handle(), text.constData(), int(text.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        // A failed preparation leaves no statement behind.
        m_stmt = nullptr;
        throw db.error(rc);
    }
    if (!m_stmt) // only blanks or comments
        throw DbError(QStringLiteral("SQLITE_MISUSE - not an SQL statement"));
}

SqliteStmt::~SqliteStmt()
{
    sqlite3_finalize(m_stmt);
}

SqliteStmt::SqliteStmt(SqliteStmt&& other) noexcept : m_db(other.m_db), m_stmt(other.m_stmt)
{
    other.m_stmt = nullptr;
}

void SqliteStmt::check(int rc) const
{
    if (rc != SQLITE_OK)
        throw m_db->error(rc);
}

// params[0] goes to parameter 1. A value too many throws with SQLITE_RANGE; parameters beyond the
// list keep what was bound before. AsNull affects only empty strings, not other types.
void SqliteStmt::bind(const QVariantList& params, EmptyText empty)
{
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        if (empty == EmptyText::AsNull && v.typeId() == QMetaType::QString && v.toString().isEmpty())
            bindNull(i + 1);
        else
            bindValue(i + 1, v);
    }
}

void SqliteStmt::bindValue(int index, const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        bindNull(index);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        bindInt64(index, v.toLongLong());
        break;
    case QMetaType::Double:
        bindDouble(index, v.toDouble());
        break;
    default:
        bindText(index, v.toString());
    }
}

void SqliteStmt::bindNull(int index)
{
    check(sqlite3_bind_null(m_stmt, index));
}

void SqliteStmt::bindInt64(int index, qint64 value)
{
    check(sqlite3_bind_int64(m_stmt, index, sqlite3_int64(value)));
}

void SqliteStmt::bindDouble(int index, double value)
{
    check(sqlite3_bind_double(m_stmt, index, value));
}

void SqliteStmt::bindText(int index, const QString& value)
{
    const QByteArray text = value.toUtf8();
    bindText(index, std::string_view(text.constData(), size_t(text.size())));
}

void SqliteStmt::bindText(int index, std::string_view utf8)
{
    // A null data pointer would bind NULL: the empty text gets a pointer of its own.
    check(sqlite3_bind_text64(m_stmt, index, utf8.data() ? utf8.data() : "", sqlite3_uint64(utf8.size()),
                              SQLITE_TRANSIENT, SQLITE_UTF8));
}

// SQLite keeps only the pointer: the bytes must stay in place and unchanged until the parameter is
// bound again or cleared, or the statement is finalized. reset() does not end that.
void SqliteStmt::bindStaticText(int index, std::string_view utf8)
{
    check(sqlite3_bind_text64(m_stmt, index, utf8.data() ? utf8.data() : "", sqlite3_uint64(utf8.size()),
                              SQLITE_STATIC, SQLITE_UTF8));
}

// Bindings survive a reset. The result is ignored because it only repeats the error of the last
// step.
void SqliteStmt::reset() noexcept
{
    sqlite3_reset(m_stmt);
}

void SqliteStmt::clearBindings() noexcept
{
    sqlite3_clear_bindings(m_stmt);
}

bool SqliteStmt::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw m_db->error(rc);
}

int SqliteStmt::stepRaw() noexcept
{
    return sqlite3_step(m_stmt);
}

int SqliteStmt::columnCount() const noexcept
{
    return sqlite3_column_count(m_stmt);
}

QString SqliteStmt::columnName(int col) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, col));
}

QString SqliteStmt::columnDeclType(int col) const
{
    return QString::fromUtf8(sqlite3_column_decltype(m_stmt, col));
}

int SqliteStmt::columnType(int col) const noexcept
{
    return sqlite3_column_type(m_stmt, col);
}

qint64 SqliteStmt::columnInt64(int col) const noexcept
{
    return qint64(sqlite3_column_int64(m_stmt, col));
}

double SqliteStmt::columnDouble(int col) const noexcept
{
    return sqlite3_column_double(m_stmt, col);
}

QString SqliteStmt::columnText(int col) const
{
    const std::string_view text = columnTextView(col);
    // NULL gives a null string, while an empty text gives one that is empty but not null.
    if (!text.data())
        return {};
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The view is SQLite's own memory, valid until the next step, reset or finalize, or a conversion
// of the same column.
std::string_view SqliteStmt::columnTextView(int col) const noexcept
{
    // The text first, then its length: asking for the length first could convert the value twice.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    if (!text)
        return {};
    return {text, size_t(sqlite3_column_bytes(m_stmt, col))};
}

QVariant SqliteStmt::columnValue(int col) const
{
    // The type is asked first, because reading a column as another type can convert it and leave
    // its type undefined.
    switch (columnType(col)) {
    case SQLITE_INTEGER:
        return QVariant(columnInt64(col));
    case SQLITE_FLOAT:
        return QVariant(columnDouble(col));
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_stmt, col));
        return QVariant(QByteArray(bytes, sqlite3_column_bytes(m_stmt, col)));
    }
    case SQLITE_NULL:
        return {};
    default:
        return QVariant(columnText(col));
    }
}

namespace {

// Immediate takes the write lock at once, exclusive also shuts out readers except in WAL mode, and
// deferred takes locks only when a statement needs them.
const char* beginStatement(SqliteTransaction::Behaviour behaviour)
{
    switch (behaviour) {
    case SqliteTransaction::Behaviour::Immediate:
        return "begin immediate";
    case SqliteTransaction::Behaviour::Exclusive:
        return "begin exclusive";
    case SqliteTransaction::Behaviour::Deferred:
        break;
    }
    return "begin";
}

} // namespace

SqliteTransaction::SqliteTransaction(SqliteDb& db, Behaviour behaviour) : m_db(db)
{
    // SQLite refuses a begin inside an open transaction. exec() then throws, and as the object was
    // never built, its destructor does not roll back the outer one.
    m_db.exec(QString::fromLatin1(beginStatement(behaviour)));
}

SqliteTransaction::~SqliteTransaction()
{
    rollback();
}

void SqliteTransaction::commit()
{
    // m_done is set only after success: when the commit fails, as on a busy file, the destructor
    // still rolls back.
    m_db.exec(QStringLiteral("commit"));
    m_done = true;
}

void SqliteTransaction::rollback() noexcept
{
    if (m_done)
        return;
    m_done = true;
    // After some failures (a full disk, an interrupt) SQLite has rolled back already.
    if (!m_db.inAutocommit())
        m_db.execRaw("rollback");
}

bool SqliteTransaction::isActive() const noexcept
{
    return !m_done && !m_db.inAutocommit();
}
