#include "db/RecordSet.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Eight entries whose lines repeat and are sometimes missing, inserted out of line order.
const QStringList lines = {
    QStringLiteral("insert into authors values (1, 'J. Smith', NULL)"),
    QStringLiteral("insert into subjects values (1, 'Clocks', NULL)"),
    QStringLiteral("insert into cross_issue_date values (1, 1950, 1, '1950-01-05', NULL)"),
    QStringLiteral(
        "insert into vek_idx (pk_vek_idx, line, volume, issue, cod_subject, cod_author, article_title)"
        " values (1, 30, 1, 1, 1, 1, 'a'), (2, NULL, 1, 1, 1, 1, 'b'), (3, 10, 1, 1, 1, 1, 'c'),"
        " (4, 30, 1, 1, 1, 1, 'd'), (5, NULL, 1, 1, 1, 1, 'e'), (6, 20, 1, 1, 1, 1, 'f'),"
        " (7, 10, 1, 1, 1, 1, 'g'), (8, 40, 1, 1, 1, 1, 'h')"),
};
const QStringList inKeyOrder = {"b2", "e5", "10c3", "10g7", "20f6", "30a1", "30d4", "40h8"};

QStringList rowsOf(const RecordSet& rs)
{
    QStringList out;
    for (int r = 0; r < rs.recordCount(); ++r)
        out << rs.valueAt(r, rs.fieldIndex(QStringLiteral("line"))) +
                   rs.valueAt(r, rs.fieldIndex(QStringLiteral("article_title"))) +
                   rs.valueAt(r, rs.fieldIndex(QStringLiteral("pk_vek_idx")));
    return out;
}

void readOn(RecordSet& rs)
{
    while (rs.isReading())
        QCoreApplication::processEvents();
}

} // namespace

// Read in slices of any size, the rows come whole and in the order of the keys, missing lines first and
// equal lines by entry; each slice is announced once, in order, and the end once.
TEST(SlicedReading, GivesEveryRowOnceInKeyOrder)
{
    TestDb db(lines);
    for (const int slice : {1, 2, 3, 7, 8, 0}) {
        SCOPED_TRACE(slice);
        RecordSet rs;
        rs.setFileName(db.path());
        rs.setSql(QStringLiteral("select * from v_vek_idx order by line"));
        rs.setReadingKeys({QStringLiteral("line"), QStringLiteral("pk_vek_idx")});
        rs.setSliceLimits(slice, 0);
        QSignalSpy appended(&rs, &RecordSet::rowsAppended);
        QSignalSpy finished(&rs, &RecordSet::readingFinished);
        rs.open();
        const int firstSlice = slice == 0 ? 8 : std::min(slice, 8);
        EXPECT_EQ(rs.recordCount(), firstSlice);
        EXPECT_EQ(rs.isReading(), firstSlice < 8 || slice == 8);
        EXPECT_EQ(rs.recNo(), 0);
        readOn(rs);
        EXPECT_EQ(rowsOf(rs), inKeyOrder);
        int next = firstSlice;
        for (const QList<QVariant>& args : appended) {
            EXPECT_EQ(args[0].toInt(), next);
            next = args[1].toInt() + 1;
        }
        EXPECT_EQ(next, 8);
        EXPECT_EQ(finished.size(), rs.recordCount() > firstSlice || slice == 8 ? 1 : 0);
    }
}

// Between two slices no read transaction is open: another program writes at once, without waiting, and
// the rows read after its write show it.
TEST(SlicedReading, AnotherProgramWritesBetweenSlices)
{
    TestDb db(lines);
    RecordSet rs;
    rs.setFileName(db.path());
    rs.setTableName(QStringLiteral("vek_idx"));
    rs.setReadingKeys({QStringLiteral("pk_vek_idx")});
    rs.setSliceLimits(3, 0);
    rs.open();
    ASSERT_TRUE(rs.isReading());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(db.path()).constData(), &other), SQLITE_OK);
    // No busy timeout: a lock held by the record set would make this fail at once.
    EXPECT_EQ(sqlite3_exec(other, "update vek_idx set article_title = 'changed' where pk_vek_idx = 8",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(other);
    readOn(rs);
    sqlite3_close(other);
    ASSERT_EQ(rs.recordCount(), 8);
    EXPECT_EQ(rs.valueAt(7, rs.fieldIndex(QStringLiteral("article_title"))), QStringLiteral("changed"));
}

// Closing stops the reading; a set without keys reads every row at open as before.
TEST(SlicedReading, ClosingStopsItAndWithoutKeysEverythingIsReadAtOnce)
{
    TestDb db(lines);
    RecordSet rs;
    rs.setFileName(db.path());
    rs.setTableName(QStringLiteral("vek_idx"));
    rs.setReadingKeys({QStringLiteral("pk_vek_idx")});
    rs.setSliceLimits(2, 0);
    rs.open();
    ASSERT_TRUE(rs.isReading());
    rs.close();
    EXPECT_FALSE(rs.isReading());
    QCoreApplication::processEvents();
    EXPECT_FALSE(rs.isActive());

    rs.setReadingKeys({});
    rs.open();
    EXPECT_FALSE(rs.isReading());
    EXPECT_EQ(rs.recordCount(), 8);
}

namespace {

void sortedOn(RecordSet& rs)
{
    while (rs.isSorting())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

QStringList titlesOf(const RecordSet& rs)
{
    QStringList out;
    for (int r = 0; r < rs.recordCount(); ++r)
        out << rs.valueAt(r, rs.fieldIndex(QStringLiteral("article_title")));
    return out;
}

} // namespace

// A sort runs in the background while the set goes on: asked for while the rows are read, it is made once
// every row is in; rows posted, changed and deleted before its order comes take their places by their
// values, and the cursor stays on its row.
TEST(BackgroundSort, RowsReadPostedAndDeletedMeanwhileTakeTheirPlaces)
{
    TestDb db(lines);
    RecordSet rs;
    rs.setFileName(db.path());
    rs.setTableName(QStringLiteral("vek_idx"));
    rs.setPrimaryKey(QStringLiteral("pk_vek_idx"));
    rs.setAutoIncrementKey(true);
    rs.setReadingKeys({QStringLiteral("pk_vek_idx")});
    rs.setSliceLimits(1, 0);
    QSignalSpy finished(&rs, &RecordSet::sortFinished);
    rs.open();
    const int title = rs.fieldIndex(QStringLiteral("article_title"));
    ASSERT_TRUE(rs.isReading());
    ASSERT_TRUE(rs.startSort(title, true));
    EXPECT_TRUE(rs.isSorting());
    readOn(rs);
    sortedOn(rs);
    EXPECT_EQ(titlesOf(rs), (QStringList{"h", "g", "f", "e", "d", "c", "b", "a"}));
    ASSERT_EQ(finished.size(), 1);

    ASSERT_TRUE(rs.startSort(title, false));
    rs.first(); // h becomes bb
    rs.edit();
    rs.setValue(title, QStringLiteral("bb"));
    ASSERT_TRUE(rs.post());
    rs.moveTo(4); // d goes
    ASSERT_EQ(rs.asString(title), QStringLiteral("d"));
    ASSERT_TRUE(rs.deleteRecord());
    rs.insert(); // ca comes
    for (const char* f : {"volume", "issue", "cod_subject", "cod_author"})
        rs.setValue(QLatin1String(f), QStringLiteral("1"));
    rs.setValue(title, QStringLiteral("ca"));
    ASSERT_TRUE(rs.post());
    ASSERT_TRUE(rs.isSorting());
    sortedOn(rs);
    EXPECT_EQ(titlesOf(rs), (QStringList{"a", "b", "bb", "c", "ca", "e", "f", "g"}));
    EXPECT_EQ(rs.asString(title), QStringLiteral("ca")) << "the cursor stays on its row";
    EXPECT_EQ(finished.size(), 2);
}

// A second sort replaces the first; reading the rows afresh drops the sort under way.
TEST(BackgroundSort, ASecondSortReplacesTheFirstAndReadingAfreshDropsIt)
{
    TestDb db(lines);
    RecordSet rs;
    rs.setFileName(db.path());
    rs.setSql(QStringLiteral("select * from v_vek_idx"));
    QSignalSpy finished(&rs, &RecordSet::sortFinished);
    rs.open();
    const int title = rs.fieldIndex(QStringLiteral("article_title"));
    ASSERT_TRUE(rs.startSort(title, false));
    ASSERT_TRUE(rs.startSort(title, true));
    sortedOn(rs);
    EXPECT_EQ(titlesOf(rs), (QStringList{"h", "g", "f", "e", "d", "c", "b", "a"}));
    EXPECT_EQ(finished.size(), 1);

    ASSERT_TRUE(rs.startSort(title, false));
    rs.close();
    rs.open();
    EXPECT_FALSE(rs.isSorting());
    QCoreApplication::processEvents();
    EXPECT_EQ(titlesOf(rs), (QStringList{"a", "b", "c", "d", "e", "f", "g", "h"}))
        << "as the file gives them";
    EXPECT_EQ(finished.size(), 1);
}
