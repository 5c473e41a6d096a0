// Fuzzes the number-condition parser together with the WHERE assembly of the query window. The input is
// the texts of the criteria boxes in assembly order, separated by the byte 0x1f; the lowest bit of the
// first byte chooses OR instead of AND. What the assembly lets through must be statements that SQLite
// runs, and the logged form must find what the bound form finds; what it refuses must carry a message
// and no statement.
#include "db/Sqlite.h"
#include "query/QueryAssembly.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

SqliteDb* db = nullptr;

[[noreturn]] void finding(const QString& what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what.left(2000)));
    std::abort();
}

// The number of rows sql finds; a failure is a finding.
qint64 count(const QString& sql, const QVariantList& params)
{
    try {
        SqliteStmt st(*db, sql);
        st.bind(params);
        if (!st.step())
            finding(QStringLiteral("no count row: ") + sql);
        return sqlite3_column_int64(st.handle(), 0);
    } catch (const AppError& e) {
        finding(e.text() + QStringLiteral("\n") + sql);
    }
}

void runAll(const QString& sql, const QVariantList& params)
{
    try {
        SqliteStmt st(*db, sql);
        st.bind(params);
        while (st.step()) {
        }
    } catch (const AppError& e) {
        finding(e.text() + QStringLiteral("\n") + sql);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("VeK_idx.db"));
    QFile schema(QStringLiteral(VEK_SCHEMA));
    if (!dir.isValid() || !schema.open(QIODevice::ReadOnly))
        finding(QStringLiteral("no schema"));
    sqlite3* raw = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &raw);
    const QByteArray sql =
        schema.readAll() +
        "insert into authors values (1, 'J. Smith', NULL), (2, 'A. O''Brien', NULL);"
        "insert into subjects values (1, 'Locomotives', NULL), (2, 'Clocks', NULL);"
        "insert into cross_issue_date values (1, 1950, 1, '1950-01-05', NULL),"
        " (2, 1951, 3, '1951-02-02', NULL);"
        "insert into vek_idx values (1, 10, 1, 1, 5, 1, 1, 1, 'A 5-inch tank engine', NULL,"
        " NULL), (2, 11, 2, 3, 7, 1, 2, 2, 'Clock 100% a_b', 'see 12', 'my copy');";
    if (sqlite3_exec(raw, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        finding(QString::fromUtf8(sqlite3_errmsg(raw)));
    sqlite3_close(raw);
    db = new SqliteDb;
    db->open(path);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool orInForce = data[0] & 1;
    const QStringList boxes =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)).split(QChar(0x1f));
    const AssembledQuery q =
        assembleQuery(boxes, orInForce ? QStringLiteral(" or ") : QStringLiteral(" AND "), orInForce);
    if (!q.error.isEmpty()) {
        if (q.failedBox < 0 || !q.countSql.isEmpty() || !q.countSqlForLog.isEmpty())
            finding(QStringLiteral("a refused query with statements"));
        return 0;
    }
    if (q.failedBox >= 0)
        finding(QStringLiteral("a failed box without a message"));
    const qint64 found = count(q.countSql, q.params);
    runAll(q.resultSql, q.params);
    // SQL text cannot hold a NUL, so only a query without one has a logged form that runs as it is.
    if (!q.countSqlForLog.contains(QChar(0)) && count(q.countSqlForLog, {}) != found)
        finding(QStringLiteral("the logged statement finds other rows: ") + q.countSqlForLog);
    return 0;
}
