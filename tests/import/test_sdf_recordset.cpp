/*
 * Tests for reading pipe-separated text, first as bare records and then as a record set loaded
 * from a file. The reader tests pass bytes through a helper that collects each record until the
 * reader reports the end, so quoting, blanks, line ends and the byte limit are checked without a
 * file. The fixture tests write a file into a temporary directory, name it, open the set and
 * compare its rows, fields and line count. There the first record is the header, which decides the
 * column a value lands in.
 */
#include "import/SdfReader.h"
#include "import/SdfRecordSet.h"

#include "common/AppError.h"
#include "db/RecordSet.h"
#include "import/ImportRun.h"
#include "support/Files.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every record of text, its values as text.
std::vector<QStringList> records(const QByteArray& text, int maxBytes = 0)
{
    // A limit of 0 means no cut: the cases that rely on the default expect their values whole.
    SdfReader reader(text, '|', maxBytes);
    std::vector<QStringList> all;
    // Reused for each record, so next() must replace the contents; values left from an earlier row
    // would break the cases with two records.
    std::vector<QByteArray> values;
    while (reader.next(values)) {
        QStringList record;
        for (const QByteArray& value : values)
            record << QString::fromUtf8(value);
        all.push_back(record);
    }
    return all;
}

TEST(SdfReader, FieldsQuotesAndBlanks)
{
    // Blanks are dropped around a value but kept inside quotes. Empty text gives no record, while
    // a lone line end gives one record with one empty value. A line end after the last row adds no
    // record.
    struct Case {
        QString text;
        std::vector<QStringList> records;
    } cases[] = {
        {QStringLiteral("1057|33||\"Workshop\""), {{"1057", "33", "", "Workshop"}}},
        {QStringLiteral("\"\"|\"\""), {{"", ""}}},
        {QStringLiteral("\"A \"\"simple\"\" head\"|x"), {{"A \"simple\" head", "x"}}},
        {QStringLiteral("\"a|b\"|c"), {{"a|b", "c"}}},
        {QStringLiteral("  \t \"q\"|  lead|trail   |\"in quotes  \""), {{"q", "lead", "trail", "in quotes"}}},
        {QStringLiteral("\"\"\"\""), {{"\""}}},
        {QStringLiteral("a|"), {{"a", ""}}},
        {QStringLiteral("a|\r\n|b\r\n"), {{"a", ""}, {"", "b"}}},
        {QString(), {}},
        {QStringLiteral("\r\n"), {{""}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(records(c.text.toUtf8()), c.records) << c.text.toStdString();
}

// Regression: a line break inside a cell split the row, and its second half was read as a row of its own.
TEST(SdfReader, QuotedValueRunsAcrossLineEnds)
{
    // Line ends inside quotes are kept byte for byte, \r\n included. A quote that is never closed
    // takes the rest of the text as its value.
    struct Case {
        QString text;
        std::vector<QStringList> records;
    } cases[] = {
        {QStringLiteral("1|\"steam\ncrane\"|\"x\"\r\n2|\"y\"\r\n"), {{"1", "steam\ncrane", "x"}, {"2", "y"}}},
        {QStringLiteral("1|\"a\r\nb\"\r\n"), {{"1", "a\r\nb"}}},
        {QStringLiteral("1|\"said \"\"\nhi\"\"\"\r\n"), {{"1", "said \"\nhi\""}}},
        {QStringLiteral("1|\"open\nto the end"), {{"1", "open\nto the end"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(records(c.text.toUtf8()), c.records) << c.text.toStdString();
}

TEST(SdfReader, ValuesAreCutToWholeCharacters)
{
    // "\u00e9" takes two bytes; a cut inside it drops the whole character.
    const QByteArray text = QByteArray(300, 'x') + "|" + QByteArray(240, 'x') + "\xc3\xa9|\"" +
                            QByteArray(240, 'y') + "\"\"\"|ab";
    // The limit counts bytes after doubled quotes are folded: 240 y plus one quote is 241 and
    // stays whole. The second value has 242 bytes, and byte 241 is the first half of the accented
    // letter, so 240 remain.
    EXPECT_EQ(records(text, 241), std::vector<QStringList>({{QString(241, u'x'), QString(240, u'x'),
                                                             QString(240, u'y') + u'"', "ab"}}));
    EXPECT_EQ(records("a\xc3\xa9", 2), std::vector<QStringList>({{"a"}}));
}

// Regression (found by fuzzing): bytes that are no UTF-8 became replacement characters of three bytes each
// after the cut, so the value held more than its 241 bytes.
TEST(SdfReader, BytesThatAreNoUtf8AreCutAsStored)
{
    // Decoded, the value would take 6 + 100 * 3 = 306 bytes, although only 106 are stored, which
    // is below the limit.
    const QByteArray text = "1|\"steam\n" + QByteArray(100, '\xff') + "\"";
    const std::vector<QStringList> read = records(text, 241);
    ASSERT_EQ(read.size(), 1u);
    ASSERT_EQ(read[0].size(), 2);
    EXPECT_LE(read[0][1].toUtf8().size(), 241);
    EXPECT_TRUE(read[0][1].startsWith(QStringLiteral("steam\n\ufffd")));
}

class SdfFile : public ::testing::Test {
protected:
    // Must stay declared before path, whose initializer uses it. Each test gets a new directory,
    // so no file exists until the test writes one.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("rows.csv"));
};

TEST_F(SdfFile, ColumnsAreFoundByNameInAnyOrder)
{
    // Header names match despite case, quotes and a leading blank. Issue is missing from the
    // header, so its column reads as empty.
    writeBytes(path, "NOTES|\"line\"| Volume\r\n\"n1\"|7|33\r\n\"\"|8|34\r\n");
    SdfRecordSet sdf(QStringLiteral("SdfDS_import"), {"Line", "Volume", "Issue", "Notes"});
    sdf.setFileName(path);
    sdf.open();
    EXPECT_EQ(sdf.lineCount(), 3);
    RecordSet& rows = *sdf.rows();
    ASSERT_EQ(rows.recordCount(), 2);
    for (int col = 0; col < 4; ++col) {
        EXPECT_EQ(rows.valueAt(0, col), (QStringList{"7", "33", "", "n1"}[col]));
        EXPECT_EQ(rows.valueAt(1, col), (QStringList{"8", "34", "", ""}[col]));
    }
}

TEST_F(SdfFile, LongValuesAreCut)
{
    // No limit is passed here: the record set itself cuts the 300 bytes to 241.
    writeBytes(path, "Line|Notes\r\n1|\"" + QByteArray(300, 'n') + "\"\r\n");
    SdfRecordSet sdf(QStringLiteral("SdfDS_import"), {"Line", "Notes"});
    sdf.setFileName(path);
    sdf.open();
    EXPECT_EQ(sdf.rows()->valueAt(0, 1), QString(241, u'n'));
}

TEST_F(SdfFile, MissingFileIsAnError)
{
    SdfRecordSet sdf(QStringLiteral("SdfDS_import"), {"Line"});
    sdf.setFileName(path);
    EXPECT_THROW(sdf.open(), AppError);
    EXPECT_FALSE(sdf.isActive());
}

TEST_F(SdfFile, RecordSetShowsTheRowsAndCountsTheLines)
{
    // lines counts records with the header, not physical lines: the last content spans four lines
    // but counts 3, because one break is inside quotes.
    struct Case {
        QByteArray content;
        int lines;
        int rows;
    } cases[] = {
        {"", 0, 0},
        {"Line|Volume|Issue|Page|Part|\"Subject\"|\"Author\"|\"Article_Title\"|\"Notes\"\r\n", 1, 0},
        {"Line|Volume|Issue|Page|Part|\"Subject\"|\"Author\"|\"Article_Title\"|\"Notes\"\r\n"
         "1057|33|5|12||\"Workshop\"|\"\"|\"A \"\"simple\"\" dividing head\"|\"two\nlines\"\r\n"
         "1058|33|6|14||\"Clocks\"|\"J. Smith\"|\"Escapements\"|\"\"\r\n",
         3, 2},
    };
    SdfRecordSet sdf(QStringLiteral("SdfDS_import"), kImportFields);
    sdf.setFileName(path);
    for (const Case& c : cases) {
        writeBytes(path, c.content);
        // Also runs before the first open, so closing a set that was never opened must do no harm.
        // The file name survives the close.
        sdf.close();
        sdf.open();
        EXPECT_EQ(sdf.lineCount(), c.lines);
        EXPECT_EQ(sdf.rows()->recordCount(), c.rows);
        // Holds for the empty file too, as the columns come from the requested fields and not from
        // the header.
        EXPECT_EQ(sdf.rows()->fieldCount(), 9);
    }
    // The set is still open on the last case, so the checks below depend on that case staying
    // last.
    RecordSet& rows = *sdf.rows();
    rows.first();
    EXPECT_EQ(rows.asString(QStringLiteral("Article_Title")), QStringLiteral("A \"simple\" dividing head"));
    EXPECT_EQ(rows.asString(6), QString());
    EXPECT_EQ(rows.asString(8), QStringLiteral("two\nlines"));
    rows.next();
    EXPECT_EQ(rows.asString(QStringLiteral("Author")), QStringLiteral("J. Smith"));
    // An open set refuses a new file name, even the one it already has.
    EXPECT_THROW(sdf.setFileName(path), AppError);
}

} // namespace
