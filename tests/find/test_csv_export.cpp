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

#include <condition_variable>
#include <mutex>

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
    // An export that the disk refuses once bytes more bytes are written: the system's reason is told, the
    // former file stays as it was, and no temporary file is left beside it.
    template <typename F> void expectAFullDiskLeavesTheFormerFile(qint64 bytes, F exportIt)
    {
        FaultFileCalls calls;
        calls.failWritesAfter(bytes);
        try {
            exportIt();
            FAIL() << "no error";
        } catch (const AppError& e) {
            EXPECT_EQ(e.text(), QStringLiteral("The file \"%1\" cannot be written: No space left on device")
                                    .arg(QDir::toNativeSeparators(target())));
        }
        EXPECT_EQ(readBytes(target()), QByteArray("former"));
        EXPECT_EQ(QDir(db.dir()).entryList(QDir::Files).size(), 2) << "no temporary file left beside it";
    }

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
    expectAFullDiskLeavesTheFormerFile(10, [&] { exportCsv(target(), rs, gridColumns(rs), nullptr); });
}

// Enough rows to be formed in blocks on several threads: those above and 20,000 more whose cells cycle
// through quotes, separators, line breaks, formulas, NULL and '', letters outside ASCII and bytes that are
// not UTF-8.
class ManyRows : public Export {
protected:
    ManyRows()
    {
        db.exec(QStringLiteral(
            "with recursive n(i) as (select 3 union all select i + 1 from n where i < 20002) "
            "insert into vek_idx select i, 100 + i, 12, 3, i % 97, 1, 1, 1, "
            "case i % 8 when 0 then 'Quote \"q\", comma' when 1 then '=1+2' when 2 then '-lead' "
            "when 3 then 'line' || char(10) || 'feed' when 4 then '' when 5 then NULL "
            "when 6 then 'Straße ½' || char(13) else cast(x'41ff42' as text) end, "
            "case i % 3 when 0 then NULL when 1 then '' else '@x, \"y\"' end, "
            "case when i % 5 = 0 then char(9) || 'tab' else 'Ørsted ' || i end from n"));
        rs.close();
        rs.open();
    }
    // The file as formed one record after another by the plain record writer.
    QByteArray oneAfterAnother() const
    {
        const RecordSetRows rows(rs, gridColumns(rs));
        QByteArray out("\xEF\xBB\xBF");
        std::vector<QByteArray> titles;
        for (const QString& t : rows.titles())
            titles.push_back(t.toUtf8());
        appendRecord(out, {titles.begin(), titles.end()}, ',', "\r\n");
        std::vector<QByteArrayView> cells;
        std::vector<QByteArray> keep;
        for (qsizetype r = 0; r < rows.rowCount(); ++r) {
            rows.cells(r, cells, keep);
            appendRecord(out, cells, ',', "\r\n");
        }
        return out;
    }
};

// The same rows, taken one after another on the caller's thread.
class InTurn final : public CsvRows {
public:
    explicit InTurn(const CsvRows& rows) : m_rows(rows) {}
    QStringList titles() const override { return m_rows.titles(); }
    qsizetype rowCount() const override { return m_rows.rowCount(); }
    void cells(qsizetype row, std::vector<QByteArrayView>& cells,
               std::vector<QByteArray>& keep) const override
    {
        m_rows.cells(row, cells, keep);
    }

private:
    const CsvRows& m_rows;
};

TEST_F(ManyRows, BlocksFormedOnSeveralThreadsGiveTheBytesOfOneRecordAfterAnother)
{
    ASSERT_EQ(rs.recordCount(), 20002);
    const QByteArray expected = oneAfterAnother();
    ASSERT_TRUE(expected.contains("\"'@x, \"\"y\"\"\"") && expected.contains("\"line\nfeed\""));
    const RecordSetRows rows(rs, gridColumns(rs));
    const InTurn inTurn(rows);
    for (const CsvRows* taken : {static_cast<const CsvRows*>(&rows), static_cast<const CsvRows*>(&inTurn)}) {
        SCOPED_TRACE(taken->threadSafe() ? "in blocks" : "in turn");
        StopAfter never(1000000);
        ASSERT_TRUE(exportCsv(target(), *taken, &never));
        EXPECT_TRUE(readBytes(target()) == expected);
    }
}

// The rows are those of the moment they were taken: read again meanwhile, they are written as they were.
TEST_F(ManyRows, TheRowsAreThoseOfTheMomentTheyWereTaken)
{
    const QByteArray expected = oneAfterAnother();
    const RecordSetRows rows(rs, gridColumns(rs));
    db.exec(QStringLiteral("update vek_idx set article_title = 'changed'"));
    rs.close();
    rs.open();
    ASSERT_EQ(rs.asString(QStringLiteral("article_title")), QStringLiteral("changed"));
    StopAfter never(1000000);
    ASSERT_TRUE(exportCsv(target(), rows, &never));
    EXPECT_TRUE(readBytes(target()) == expected);
}

// File calls whose writes wait until they are let go, so that an export is certainly still writing.
class HeldWrites final : public FileCalls {
public:
    HeldWrites() { FileCalls::setForTesting(this); }
    ~HeldWrites() override { FileCalls::setForTesting(nullptr); }
    HeldWrites(const HeldWrites&) = delete;
    HeldWrites& operator=(const HeldWrites&) = delete;
    qint64 write(int fd, const char* data, qint64 size) override
    {
        std::unique_lock lock(m_mutex);
        m_held = true;
        m_wake.wait(lock, [this] { return m_released; });
        lock.unlock();
        return FileCalls::write(fd, data, size);
    }
    bool held()
    {
        const std::lock_guard lock(m_mutex);
        return m_held;
    }
    void release()
    {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_wake.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_held = false, m_released = false;
};

// Asks to stop once a write is under way, then lets the writes go on.
class StopWhileWriting final : public Progress {
public:
    explicit StopWhileWriting(HeldWrites& writes) : m_writes(writes) {}
    bool update(qint64, qint64) override
    {
        if (!m_writes.held())
            return true;
        m_writes.release();
        return false;
    }

private:
    HeldWrites& m_writes;
};

TEST_F(ManyRows, AnExportStoppedOrFailingInBlocksLeavesNoFileAndTheFormerOneAsItWas)
{
    writeBytes(target(), "former");
    {
        HeldWrites writes;
        StopWhileWriting stop(writes);
        EXPECT_FALSE(exportCsv(target(), RecordSetRows(rs, gridColumns(rs)), &stop));
    }
    EXPECT_EQ(readBytes(target()), QByteArray("former"));
    EXPECT_EQ(QDir(db.dir()).entryList(QDir::Files).size(), 2) << "no temporary file left beside it";

    expectAFullDiskLeavesTheFormerFile(
        1 << 20, [&] { exportCsv(target(), RecordSetRows(rs, gridColumns(rs)), nullptr); });
}

} // namespace
