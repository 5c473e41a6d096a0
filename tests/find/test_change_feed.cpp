/*
 * Checks which writes to a database file a feed reports, and that it reports them once for each
 * commit. A small recorder owns a feed and keeps what it announces, while separate connections
 * write to the file. The cases cover connections opened before and after the feed, work that must
 * stay unreported, two feeds side by side, and a feed that is gone.
 */
#include "db/ChangeFeed.h"

#include "db/Sqlite.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// What a feed on the test's file reported while it lived.
struct Reported {
    explicit Reported(const QString& path) : feed(path)
    {
        // The lambda runs directly inside the signal, so a test can look at the list as soon as
        // exec returns, without an event loop. It holds this, so the recorder must stay at its
        // address.
        QObject::connect(&feed, &ChangeFeed::committed, [this](const TableChanges& c) { all.push_back(c); });
    }
    ChangeFeed feed;
    std::vector<TableChanges> all;
};

TEST(ChangeFeed, ACommitOfTheProgramsConnectionReportsTheRowsItWrote)
{
    TestDb db(sampleRows());
    SqliteDb connection;
    connection.open(db.path());
    Reported reported(db.path()); // added after the connection opened: it is told of it too
    // Four tables are written in one transaction, so one report must carry them all. The calendar
    // change shows as a flag only, without keys.
    connection.exec(QStringLiteral(
        "begin; update vek_idx set notes = 'x' where pk_vek_idx in (2, 4);"
        " delete from authors where pk_authors = 2; insert into subjects values (9, 'S', NULL);"
        " update cross_issue_date set notes = 'n' where volume = 1; commit"));
    ASSERT_EQ(reported.all.size(), 1u);
    const TableChanges& c = reported.all.front();
    EXPECT_EQ(c.articles, (std::vector<sqlite3_int64>{2, 4}));
    EXPECT_EQ(c.authors, (std::vector<sqlite3_int64>{2}));
    EXPECT_EQ(c.subjects, (std::vector<sqlite3_int64>{9}));
    EXPECT_TRUE(c.calendar);

    SqliteDb later;
    later.open(db.path());
    later.exec(QStringLiteral("update authors set author_name = 'Z' where pk_authors = 1"));
    ASSERT_EQ(reported.all.size(), 2u) << "a connection opened after the feed";
    EXPECT_EQ(reported.all.back().authors, (std::vector<sqlite3_int64>{1}));
}

TEST(ChangeFeed, ARolledBackTransactionAnAttachedDatabaseAndOtherTablesReportNothing)
{
    TestDb db(sampleRows());
    db.exec(QStringLiteral("insert into csv_index (line, volume) values (1, 2), (2, 2)"));
    SqliteDb connection;
    connection.open(db.path());
    Reported reported(db.path());
    // SQLite calls its update hook as rows are written, before the rollback. Rows kept from here
    // would turn up in the report of a later commit, such as those below.
    connection.exec(QStringLiteral("begin; update vek_idx set notes = 'x'; rollback"));
    // The attached table has the same name as the article table, so the name of the table alone
    // cannot tell them apart.
    connection.exec(QStringLiteral("attach ':memory:' as other; create table other.vek_idx (a);"
                                   " insert into other.vek_idx values (1)"));
    connection.exec(QStringLiteral("update csv_index set line = line + 10"));
    ASSERT_EQ(connection.changes(), 2) << "the work table's rows were written";
    EXPECT_TRUE(reported.all.empty());
}

// SQLite keeps one hook of each kind per connection: two feeds share them, and one gone leaves the other.
TEST(ChangeFeed, TwoFeedsOnOneConnectionEachReportEveryCommit)
{
    TestDb db(sampleRows());
    SqliteDb connection;
    connection.open(db.path());
    Reported first(db.path());
    // Held by pointer so that it can be destroyed before the first feed.
    auto second = std::make_unique<Reported>(db.path());
    connection.exec(QStringLiteral("update vek_idx set notes = 'x' where pk_vek_idx = 1"));
    EXPECT_EQ(first.all.size(), 1u);
    EXPECT_EQ(second->all.size(), 1u);
    second.reset();
    connection.exec(QStringLiteral("update vek_idx set notes = 'y' where pk_vek_idx = 1"));
    EXPECT_EQ(first.all.size(), 2u) << "the other feed went, this one stays";
}

TEST(ChangeFeed, AnotherFileAndAFeedGoneReportNothing)
{
    TestDb db(sampleRows());
    // Both files hold the same tables and rows, so only the path separates them.
    TestDb other(sampleRows());
    SqliteDb connection;
    connection.open(other.path());
    // Opened before the feed and used after it, this connection would still reach the destroyed
    // feed if a hook stayed behind.
    SqliteDb mine;
    mine.open(db.path());
    {
        Reported reported(db.path());
        connection.exec(QStringLiteral("update vek_idx set notes = 'x'"));
        EXPECT_TRUE(reported.all.empty()) << "another file";
    }
    // The hooks went with the feed: a commit now calls nothing.
    mine.exec(QStringLiteral("update vek_idx set notes = 'y'"));
}

} // namespace
