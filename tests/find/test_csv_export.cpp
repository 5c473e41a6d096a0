#include "db/CsvExport.h"

#include "FindFixture.h"
#include "common/AppError.h"
#include "common/Progress.h"
#include "db/RecordSet.h"
#include "support/FaultFileCalls.h"
#include "support/Files.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

// The export of a record set's rows to a CSV file and to the clipboard's text, without a window.

namespace {

const QByteArray expectedCsv =
    "\xEF\xBB\xBF"
    "issue,year,month,page,author_name,subject,article_title,notes,user notes\r\n"
    "3,1985,February,5,\"Dupr\xC3\xA9, \xC3\x89.\",Cranes,\"The \"\"Big\"\" crane\","
    "\"two\r\nlines\",\r\n"
    "3,1985,February,9,\"Dupr\xC3\xA9, \xC3\x89.\",Cranes,Plain,,x\r\n";

ExportColumns gridColumns(const RecordSet& rs)
{
    ExportColumns c;
    const char* fields[] = {"issue",   "year",          "month", "page",      "author_name",
                            "subject", "article_title", "notes", "user_notes"};
    for (const char* f : fields) {
        c.fields.push_back(rs.fieldIndex(QLatin1String(f)));
        c.titles << (QLatin1String(f) == QLatin1String("user_notes") ? QStringLiteral("user notes")
                                                                     : QString::fromLatin1(f));
    }
    return c;
}

// Answers "go on" a number of times, then "stop".
class StopAfter final : public Progress {
public:
    explicit StopAfter(int calls) : m_left(calls) {}
    bool update(qint64, qint64) override { return m_left-- > 0; }

private:
    int m_left;
};

class Export : public ::testing::Test {
protected:
    Export() : db(quotingRows())
    {
        rs.setFileName(db.path());
        rs.setSql(QStringLiteral("select * from v_vek_idx order by line"));
        rs.open();
    }
    QString target() const { return db.dir() + QStringLiteral("/results.csv"); }

    TestDb db;
    RecordSet rs;
};

TEST_F(Export, WritesEveryRowAsCsvByteForByte)
{
    StopAfter never(1000);
    ASSERT_TRUE(exportCsv(target(), rs, gridColumns(rs), &never));
    EXPECT_EQ(readBytes(target()), expectedCsv);
}

TEST_F(Export, ACancelledExportLeavesNoFileAndAFormerOneAsItWas)
{
    for (const int calls : {0, 1}) {
        StopAfter stop(calls);
        EXPECT_FALSE(exportCsv(target(), rs, gridColumns(rs), &stop));
        EXPECT_FALSE(QFileInfo::exists(target()));
    }
    writeBytes(target(), "former");
    StopAfter stop(0);
    EXPECT_FALSE(exportCsv(target(), rs, gridColumns(rs), &stop));
    EXPECT_EQ(readBytes(target()), QByteArray("former"));
    EXPECT_EQ(QDir(db.dir()).entryList(QDir::Files).size(), 2) << "no temporary file left beside it";
}

TEST_F(Export, AFolderThatCannotBeWrittenIsReportedWithTheFileName)
{
    // Below a regular file no folder can be made, even for root.
    const QString path = db.path() + QStringLiteral("/results.csv");
    try {
        exportCsv(path, rs, gridColumns(rs), nullptr);
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.text().startsWith(
            QStringLiteral("The file \"%1\" cannot be written: ").arg(QDir::toNativeSeparators(path))))
            << e.text().toStdString();
    }
}

TEST_F(Export, CopiedRowsAreTabSeparatedWithATitleLine)
{
    EXPECT_EQ(
        tabSeparatedRows(rs, {1}, gridColumns(rs)),
        QStringLiteral("issue\tyear\tmonth\tpage\tauthor_name\tsubject\tarticle_title\tnotes\tuser notes\n"
                       "3\t1985\tFebruary\t9\tDupré, É.\tCranes\tPlain\t\tx\n"));
}

// Values that a spreadsheet would run as a formula or a command get a leading apostrophe, inside the
// quotes where the value is quoted; other values are written as they are.
TEST(CsvRecord, AValueThatASpreadsheetWouldRunGetsAnApostrophe)
{
    const struct {
        QByteArray value;
        QByteArray comma; // as written to the file
        QByteArray tab;   // as copied
    } cases[] = {
        {"=HYPERLINK(\"http://example.com/x\",\"click\")",
         "\"'=HYPERLINK(\"\"http://example.com/x\"\",\"\"click\"\")\"",
         "\"'=HYPERLINK(\"\"http://example.com/x\"\",\"\"click\"\")\""},
        {"+1", "'+1", "'+1"},
        {"-2", "'-2", "'-2"},
        {"@SUM(A1)", "'@SUM(A1)", "'@SUM(A1)"},
        {"\tindented", "'\tindented", "\"'\tindented\""},
        {"\rreturn", "\"'\rreturn\"", "\"'\rreturn\""},
        {"a=b", "a=b", "a=b"},
        {" =x", " =x", " =x"},
        {"", "", ""},
        {"\xEF\xBB\xBF"
         "bom",
         "\xEF\xBB\xBF"
         "bom",
         "\xEF\xBB\xBF"
         "bom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        QByteArray comma, tab;
        appendRecord(comma, {QByteArrayView(c.value)}, ',', "");
        appendRecord(tab, {QByteArrayView(c.value)}, '\t', "");
        EXPECT_EQ(comma, c.comma);
        EXPECT_EQ(tab, c.tab);
    }
}

// The bytes of a value reach the file as stored: a leading byte-order mark, and bytes that are not UTF-8.
TEST_F(Export, ValuesKeepTheirBytes)
{
    db.exec(QStringLiteral("update vek_idx set article_title = char(65279) || 'Kept', "
                           "notes = cast(x'41ff42' as text) where pk_vek_idx = 2"));
    rs.close();
    rs.open();
    StopAfter never(1000);
    ASSERT_TRUE(exportCsv(target(), rs, gridColumns(rs), &never));
    EXPECT_TRUE(readBytes(target()).endsWith("Cranes,\xEF\xBB\xBF"
                                             "Kept,A\xFF"
                                             "B,x\r\n"));
}

// A full disk is named by the system's reason, and no part of the file is left.
TEST_F(Export, AFailedWriteGivesTheSystemsReasonAndLeavesNoFile)
{
    writeBytes(target(), "former");
    FaultFileCalls calls;
    calls.failWritesAfter(10);
    try {
        exportCsv(target(), rs, gridColumns(rs), nullptr);
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("The file \"%1\" cannot be written: No space left on device")
                                .arg(QDir::toNativeSeparators(target())));
    }
    EXPECT_EQ(readBytes(target()), QByteArray("former"));
    EXPECT_EQ(QDir(db.dir()).entryList(QDir::Files).size(), 2) << "no temporary file left beside it";
}

} // namespace
