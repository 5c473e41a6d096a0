#include "db/ChangeFeed.h"

#include "db/Sqlite.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

namespace {

// What the feed reported while it lived.
struct Reported {
    Reported()
    {
        connection = QObject::connect(&ChangeFeed::instance(), &ChangeFeed::committed,
                                      [this](const TableChanges& c) { all.push_back(c); });
    }
    ~Reported() { QObject::disconnect(connection); }
    std::vector<TableChanges> all;
    QMetaObject::Connection connection;
};

TEST(ChangeFeed, ACommitOfTheProgramsConnectionReportsTheRowsItWrote)
{
    TestDb db(sampleRows());
    SqliteDb connection;
    connection.open(db.path());
    Reported reported;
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
}

TEST(ChangeFeed, ARolledBackTransactionAndAnAttachedDatabaseReportNothing)
{
    TestDb db(sampleRows());
    SqliteDb connection;
    connection.open(db.path());
    Reported reported;
    connection.exec(QStringLiteral("begin; update vek_idx set notes = 'x'; rollback"));
    connection.exec(QStringLiteral("attach ':memory:' as other; create table other.vek_idx (a);"
                                   " insert into other.vek_idx values (1)"));
    connection.exec(QStringLiteral("update csv_index set line = 1"));
    EXPECT_TRUE(reported.all.empty());
}

} // namespace
