#include "db/Sqlite.h"

#include "common/AppError.h"
#include "db/ChangeFeed.h"
#include "db/SqliteLike.h"
#include "db/SqliteLockScope.h"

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
    const int primary = rc & 0xff;
    if (primary >= 0 && primary < int(std::size(names)))
        return QString::fromLatin1(names[primary]);
    if (primary == SQLITE_ROW)
        return QStringLiteral("SQLITE_ROW");
    if (primary == SQLITE_DONE)
        return QStringLiteral("SQLITE_DONE");
    return QStringLiteral("SQLITE_ERROR");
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
    case SQLITE_ERROR:
        return message.startsWith(QLatin1String("no such table: ")) ||
               message.startsWith(QLatin1String("no such column: "));
    default:
        return false;
    }
}

SqliteDb::~SqliteDb()
{
    close();
}

void SqliteDb::close() noexcept
{
    if (m_db) {
        ChangeFeed::forget(m_db);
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
    if (info.isFile() && info.size() == 0)
        throw DbError(
            QStringLiteral("The database file \"%1\" in the folder \"%2\" is empty: it holds no index.")
                .arg(name, folder));
    sqlite3* db = nullptr;
    // Each connection serves one record set on the GUI thread only, so SQLite need not lock it per call.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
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
                                           "program holds it. Close that program and start this one again.")
                                .arg(name, folder));
    }
    if (probe != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
        close();
        throw DbError(QStringLiteral("%1 - %2: \"%3\" in the folder \"%4\"")
                          .arg(resultCodeName(probe), msg, name, folder));
    }
    // What this connection writes is reported, so that the search index follows it at once.
    ChangeFeed::watch(m_db);
}

QString SqliteDb::errorText(int rc) const
{
    const QString msg =
        m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    return resultCodeName(rc) + QStringLiteral(" - ") + msg;
}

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

SqliteStmt::SqliteStmt(SqliteDb& db, const QString& sql) : m_db(&db)
{
    const QByteArray text = sql.toUtf8();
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

void SqliteStmt::bind(const QVariantList& params)
{
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        int rc;
        const int index = i + 1;
        if (!v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty())) {
            rc = sqlite3_bind_null(m_stmt, index);
        } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int ||
                   v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::ULongLong) {
            rc = sqlite3_bind_int64(m_stmt, index, v.toLongLong());
        } else if (v.typeId() == QMetaType::Double) {
            rc = sqlite3_bind_double(m_stmt, index, v.toDouble());
        } else {
            const QByteArray text = v.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            throw m_db->error(rc);
    }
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

SqliteTransaction::SqliteTransaction(SqliteDb& db) : m_db(db)
{
    m_db.exec(QStringLiteral("begin"));
}

SqliteTransaction::~SqliteTransaction()
{
    if (!m_done)
        sqlite3_exec(m_db.handle(), "rollback", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit()
{
    m_db.exec(QStringLiteral("commit"));
    m_done = true;
}
