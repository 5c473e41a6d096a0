/*
 * Builds a throwaway SQLite database for one test and reaches it through short-lived connections.
 * The constructor runs the schema and then the statements through run, which exec uses later as
 * well; rows opens the file read-only, and scalar takes its value from rows. No connection
 * outlives a call, so these helpers hold no lock while the tested program works.
 */
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

void run(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* err = nullptr;
    // sqlite3_exec runs every statement in the text, so the whole schema goes through in one call.
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    // The message is copied and the connection closed before the check, because a failing ASSERT
    // returns at once.
    const QString msg = err ? QString::fromUtf8(err) : QString();
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << msg.toStdString() << "\n" << sql.toStdString();
}

} // namespace

TestDb::TestDb(const QStringList& statements, bool withSchema)
{
    if (withSchema) {
        QFile schema(QStringLiteral(VEK_SCHEMA));
        EXPECT_TRUE(schema.open(QIODevice::ReadOnly));
        run(path(), QString::fromUtf8(schema.readAll()));
    }
    for (const QString& s : statements)
        run(path(), s);
}

TestDb::~TestDb()
{
    // Members are destroyed after this body, so the folder is no longer the current one when m_dir
    // removes it.
    if (!m_oldCwd.isEmpty())
        QDir::setCurrent(m_oldCwd);
}

void TestDb::exec(const QString& sql) const
{
    run(path(), sql);
}

QStringList TestDb::rows(const QString& sql) const
{
    QStringList out;
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db);
    } else {
        while (sqlite3_step(st) == SQLITE_ROW) {
            // SQL NULL arrives as a null pointer, which fromUtf8 turns into an empty string: the
            // row (1, NULL, 'x') becomes "1||x".
            QStringList cols;
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                cols << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            out << cols.join(u'|');
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

QString TestDb::scalar(const QString& sql) const
{
    const QStringList r = rows(sql);
    return r.isEmpty() ? QString() : r.first().section(u'|', 0, 0);
}

void TestDb::chdir()
{
    // Only the first call saves the directory; a second would save the temporary folder itself.
    if (m_oldCwd.isEmpty())
        m_oldCwd = QDir::currentPath();
    QDir::setCurrent(dir());
}

QStringList sampleRows()
{
    return {
        QStringLiteral("insert into authors values (1, 'J. Smith', NULL), (2, 'A. O''Brien', 'bench work')"),
        QStringLiteral("insert into subjects values (1, 'Locomotives', NULL), (2, 'Clocks', NULL)"),
        QStringLiteral("insert into cross_issue_date values (1, 1950, 1, '1950-01-05', NULL),"
                       " (1, 1950, 2, '1950-01-19', NULL), (2, 1951, 3, '1951-02-02', NULL)"),
        QStringLiteral(
            "insert into vek_idx values (1, 10, 1, 1, 5, 1, 1, 1, 'A 5-inch gauge tank engine', NULL, NULL),"
            " (2, 11, 1, 2, 7, 1, 2, 2, 'Regulator clock escapement', 'see also 12', NULL),"
            " (3, 12, 2, 3, 3, 2, 1, 2, 'Boiler for the tank engine', NULL, 'my copy'),"
            " (4, 13, 2, 3, 9, 1, 2, 1, 'O''Brien''s lathe clock', NULL, NULL)"),
    };
}
