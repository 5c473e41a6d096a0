#include "import/WorkbookToCsv.h"

#include "common/AppError.h"
#include "support/Errors.h"
#include "support/Files.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString fixture(const char* name)
{
    return QStringLiteral(VEK_FIXTURES "/import/") + QLatin1String(name);
}

TEST(CsvLine, ExampleRowFromTheIndexWorkbook)
{
    const QStringList cells = {"1057", "33", "5", "12", "", "Workshop", "", "A \"simple\" dividing head", ""};
    EXPECT_EQ(csvLine(cells),
              QStringLiteral("1057|33|5|12||\"Workshop\"|\"\"|\"A \"\"simple\"\" dividing head\"|\"\""));
}

TEST(CsvLine, QuotingOfColumnsFToI)
{
    struct Case {
        QStringList cells;
        QString line;
    } cases[] = {
        {{}, QStringLiteral("|||||\"\"|\"\"|\"\"|\"\"")},
        {{"", "", "", "", "", "\""}, QStringLiteral("|||||\"\"\"\"|\"\"|\"\"|\"\"")},
        {{"a|b", "", "", "", "", "c|d"}, QStringLiteral("a|b|||||\"c|d\"|\"\"|\"\"|\"\"")},
        {{"", "", "", "", "", "two\nlines"}, QStringLiteral("|||||\"two\nlines\"|\"\"|\"\"|\"\"")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(csvLine(c.cells), c.line) << c.line.toStdString();
}

TEST(CsvLine, CleanUpActsOnTheFirstOccurrenceOnly)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"\u00abA\u00abB", "A\u00abB"},
        {"\u00acA\u00ac", "A\u00ac"},
        {"O`Sullivan", "O'Sullivan"},
        {"a`s", "a`s"},
        {"`s and `S and `S", "`s and 'S and `S"},
        {"\u00ab\u00ac`S", "'S"},
        {"plain", "plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cleanCsvLine(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

class Conversion : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString csv = dir.filePath(kImportCsvName);
};

TEST_F(Conversion, EveryUsedRowOfTheFirstSheetBecomesALine)
{
    Excel2CSV(fixture("articles.xls"), csv);
    EXPECT_EQ(
        readBytes(csv),
        QByteArray(
            "Line|Volume|Issue|Page|Part|\"Subject\"|\"Author\"|\"Article_Title\"|\"Notes\"\r\n"
            "1057|33|5|12||\"Workshop\"|\"\"|\"A \"\"simple\"\" dividing head\"|\"\"\r\n"
            "|||||\"\"|\"\"|\"\"|\"\"\r\n"
            "1058|33|6|14.5|2|\"Clocks\xc2\xab x\xc2\xac\"|\"O'Sullivan `s `S\"|\"a|b\"|\"\"\"\"\r\n"
            "1059|34|1|1|3||\"Two\nlines\"|\"J. Smith\"|\"It's done\"|\"Copyright \xc2\xa9 2020\"\r\n"));
}

// Regression: the last used row of the sheet (the newest article) was never converted.
TEST_F(Conversion, LastUsedRowIsConverted)
{
    Excel2CSV(fixture("title_only.xls"), csv);
    EXPECT_EQ(
        readBytes(csv),
        QByteArray("Line|Volume|Issue|Page|Part|\"Subject\"|\"Author\"|\"Article_Title\"|\"Notes\"\r\n"));
    Excel2CSV(fixture("three_rows.xls"), csv);
    EXPECT_TRUE(readBytes(csv).endsWith("2003|3|2|9||\"Tools\"|\"P. Newman\"|\"Filing jig\"|\"\"\r\n"));
}

TEST_F(Conversion, UnreadableWorkbookLeavesTheCsvFileEmpty)
{
    const QString text = dir.filePath(QStringLiteral("not_a_workbook.xls"));
    writeBytes(text, "Line|Volume\r\n1|2\r\n");
    for (const QString& path :
         {QString(), dir.filePath(QStringLiteral("missing.xls")), text, fixture("damaged.xls")}) {
        writeBytes(csv, "old content\r\n");
        const QString error = errorOf([&] { Excel2CSV(path, csv); });
        EXPECT_TRUE(error.contains(QStringLiteral("cannot be read"))) << error.toStdString();
        EXPECT_TRUE(error.contains(u'"' + path + u'"')) << error.toStdString();
        EXPECT_TRUE(QFile::exists(csv));
        EXPECT_EQ(readBytes(csv), QByteArray());
    }
}

TEST_F(Conversion, CsvFileThatCannotBeCreatedStopsBeforeTheWorkbook)
{
    const QString blocker = dir.filePath(QStringLiteral("plain_file"));
    writeBytes(blocker, "x");
    const QString below = blocker + QStringLiteral("/") + kImportCsvName;
    const QString error = errorOf([&] { Excel2CSV(QStringLiteral("nowhere.xls"), below); });
    EXPECT_TRUE(
        error.startsWith(QStringLiteral("The file \"") + below + QStringLiteral("\" cannot be created")))
        << error.toStdString();
}

// Regression: the lines waited in the file's buffer and a full disk went unnoticed when the file was closed,
// so a cut-short CSV file passed for a whole one.
TEST_F(Conversion, FullDiskIsAnError)
{
    const QString full = QStringLiteral("/dev/full");
    if (!QFile::exists(full))
        GTEST_SKIP() << "no device that is always full";
    const QString error = errorOf([&] { Excel2CSV(fixture("three_rows.xls"), full); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("The file \"/dev/full\" cannot be written")))
        << error.toStdString();
}

} // namespace
