/*
 * Checks that FaultVfs makes SQLite fail on demand, and only for the file it watches. Each test
 * that injects faults creates the FaultVfs before the connection is opened, because SQLite chooses
 * the VFS at opening. The usual path is to set a fault, run a statement, compare the start of the
 * error text, then clear the fault and look at the file through TestDb.
 */
#include "support/FaultVfs.h"

#include "db/Sqlite.h"
#include "support/Errors.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

namespace {

// Adds the one row that countAuthors counts, so a count of 0 or 1 tells whether the insert took
// effect.
const QString insertAuthor = QStringLiteral("insert into authors (author_name) values ('Fault')");
const QString countAuthors = QStringLiteral("select count(*) from authors where author_name = 'Fault'");

TEST(FaultVfs, IsTheDefaultWhileItLivesAndRestoresThePreviousOne)
{
    const char* before = sqlite3_vfs_find(nullptr)->zName;
    {
        FaultVfs vfs;
        EXPECT_STREQ(sqlite3_vfs_find(nullptr)->zName, FaultVfs::vfsName);
    }
    EXPECT_STREQ(sqlite3_vfs_find(nullptr)->zName, before);
}

TEST(FaultVfs, FullDiskFailsTheWriteAndKeepsTheFileWhole)
{
    TestDb db;
    FaultVfs vfs;
    vfs.watch(db.path());
    SqliteDb conn;
    conn.open(db.path());
    vfs.failWritesAfter(0);
    EXPECT_TRUE(errorOf([&] { conn.exec(insertAuthor); }).startsWith(QStringLiteral("SQLITE_FULL - ")));
    EXPECT_GT(vfs.faultsInjected(), 0);
    vfs.clear();
    conn.close();
    EXPECT_EQ(db.scalar(countAuthors), QStringLiteral("0"));
    EXPECT_EQ(db.scalar(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
}

TEST(FaultVfs, FullDiskAfterSomeBytesLetsSmallWritesThrough)
{
    TestDb db;
    FaultVfs vfs;
    vfs.watch(db.path());
    SqliteDb conn;
    conn.open(db.path());
    // 64 KiB is enough for the single insert, while the next statement writes 500 names of 2000
    // characters each, about 1,000,000 bytes. It fails as a whole, and the earlier row stays.
    vfs.failWritesAfter(qint64(64) * 1024);
    conn.exec(insertAuthor);
    EXPECT_TRUE(errorOf([&] {
                    conn.exec(QStringLiteral("insert into authors (author_name) select hex(randomblob(1000)) "
                                             "from (with recursive n(i) as (select 1 union all select i + 1 "
                                             "from n where i < 500) select i from n)"));
                }).startsWith(QStringLiteral("SQLITE_FULL - ")));
    vfs.clear();
    conn.close();
    EXPECT_EQ(db.scalar(countAuthors), QStringLiteral("1"));
}

TEST(FaultVfs, ReadOnlyFileReadsButRefusesWrites)
{
    TestDb db(sampleRows());
    FaultVfs vfs;
    vfs.watch(db.path());
    vfs.setReadOnly(true);
    SqliteDb conn;
    conn.open(db.path());
    EXPECT_TRUE(errorOf([&] { conn.exec(insertAuthor); }).startsWith(QStringLiteral("SQLITE_READONLY - ")));
    SqliteStmt count(conn, QStringLiteral("select count(*) from authors"));
    EXPECT_TRUE(count.step());
    EXPECT_EQ(sqlite3_column_int(count.handle(), 0), 2);
}

TEST(FaultVfs, ChosenOperationsReturnIoErrors)
{
    TestDb db;
    FaultVfs vfs;
    vfs.watch(db.path());
    SqliteDb conn;
    conn.open(db.path());
    vfs.failOn(FaultVfs::Sync);
    EXPECT_TRUE(errorOf([&] { conn.exec(insertAuthor); }).startsWith(QStringLiteral("SQLITE_IOERR - ")));
    vfs.clear();
    conn.close();
    // Set only after the connection is closed, so that the fault meets the new opening; open()
    // must therefore already read from the file.
    vfs.failOn(FaultVfs::Read);
    EXPECT_TRUE(errorOf([&] { conn.open(db.path()); }).startsWith(QStringLiteral("SQLITE_IOERR - ")));
}

TEST(FaultVfs, FilesNotWatchedAreLeftAlone)
{
    TestDb watched;
    TestDb other;
    FaultVfs vfs;
    vfs.watch(watched.path());
    vfs.failWritesAfter(0);
    SqliteDb conn;
    conn.open(other.path());
    conn.exec(insertAuthor);
    conn.close();
    EXPECT_EQ(other.scalar(countAuthors), QStringLiteral("1"));
    // Shows that the insert passed because no fault applied, although writes were set to fail.
    EXPECT_EQ(vfs.faultsInjected(), 0);
}

} // namespace
