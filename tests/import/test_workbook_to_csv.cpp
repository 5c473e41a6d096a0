#include "import/WorkbookToCsv.h"

#include "SheetToCsv.h"
#include "WorkbookConversion.h"
#include "WorkbookScan.h"
#include "common/AppError.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/WorkbookWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

QString fixture(const char* name)
{
    return QStringLiteral(VEK_FIXTURES "/import/") + QLatin1String(name);
}

// A worksheet in memory: texts (a row each, cells by column), or a claimed size without cells.
class MemorySheet : public SheetSource {
public:
    explicit MemorySheet(std::vector<std::vector<std::string>> cells, std::uint32_t columns = 9)
        : m_cells(std::move(cells)), m_rows(std::uint32_t(m_cells.size())), m_columns(columns)
    {
    }
    // A claimed size, every cell empty or, when given, holding the same text.
    MemorySheet(std::uint32_t rows, std::uint32_t columns, std::string fill = {})
        : m_rows(rows), m_columns(columns), m_fill(std::move(fill))
    {
    }
    std::uint32_t rows() const override { return m_rows; }
    std::uint32_t columns() const override { return m_columns; }
    SheetCell cell(std::uint32_t row, std::uint16_t column) const override
    {
        SheetCell cell;
        if (!m_fill.empty()) {
            cell.kind = SheetCell::Text;
            cell.text = m_fill.c_str();
        } else if (row < m_cells.size() && column < m_cells[row].size() && !m_cells[row][column].empty()) {
            cell.kind = SheetCell::Text;
            cell.text = m_cells[row][column].c_str();
        }
        return cell;
    }

private:
    std::vector<std::vector<std::string>> m_cells;
    std::uint32_t m_rows, m_columns;
    std::string m_fill;
};

std::string lineOf(const std::vector<std::string>& cells)
{
    std::string line;
    appendCsvLine(line, MemorySheet({cells}), 0);
    return line;
}

TEST(CsvLine, ExampleRowFromTheIndexWorkbook)
{
    EXPECT_EQ(lineOf({"1057", "33", "5", "12", "", "Workshop", "", "A \"simple\" dividing head", ""}),
              "1057|33|5|12||\"Workshop\"|\"\"|\"A \"\"simple\"\" dividing head\"|\"\"");
}

TEST(CsvLine, QuotingOfColumnsFToI)
{
    struct Case {
        std::vector<std::string> cells;
        std::string line;
    } cases[] = {
        {{}, "|||||\"\"|\"\"|\"\"|\"\""},
        {{"", "", "", "", "", "\""}, "|||||\"\"\"\"|\"\"|\"\"|\"\""},
        {{"a|b", "", "", "", "", "c|d"}, "a|b|||||\"c|d\"|\"\"|\"\"|\"\""},
        {{"", "", "", "", "", "two\nlines"}, "|||||\"two\nlines\"|\"\"|\"\"|\"\""},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "never"}, "1|2|3|4|5|\"6\"|\"7\"|\"8\"|\"9\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lineOf(c.cells), c.line) << c.line;
}

TEST(CsvLine, CleanUpActsOnTheFirstOccurrenceOnly)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"\u00abA\u00abB", "A\u00abB"},
        {"\u00acA\u00ac", "A\u00ac"},
        {"O`Sullivan", "O'Sullivan"},
        {"a`s", "a`s"},
        {"`s and `S and `S", "`s and 'S and `S"},
        {"\u00ab\u00ac`S", "'S"},
        {"`\u00abS", "'S"}, // the removal comes first
        {"plain", "plain"},
    };
    for (Case& c : cases) {
        cleanCsvLine(c.in);
        EXPECT_EQ(c.in, c.out);
    }
}

TEST(CsvLine, NumbersWithoutLocale)
{
    struct Case {
        double value;
        const char* text;
    } cases[] = {{33, "33"},      {14.5, "14.5"}, {-2, "-2"},
                 {1e15, "1e+15"}, {0.1, "0.1"},   {1.0 / 3, "0.333333333333333"}};
    for (const Case& c : cases) {
        std::string out;
        appendNumber(out, c.value);
        EXPECT_EQ(out, c.text);
    }
}

// Regression: a damaged workbook claimed 4,244,635,648 rows and no columns, and the conversion wrote empty
// lines until the disk was full.
TEST(SheetLimits, ImpossibleSizesAreRefusedBeforeAnythingIsWritten)
{
    struct Case {
        std::uint32_t rows, columns;
        SheetOutcome outcome;
    } cases[] = {
        {4244635648u, 0, SheetOutcome::Damaged}, {65537, 9, SheetOutcome::Damaged},
        {10, 257, SheetOutcome::Damaged},        {10, 0, SheetOutcome::Damaged},
        {0, 0, SheetOutcome::Converted},         {65536, 256, SheetOutcome::Converted},
    };
    for (const Case& c : cases) {
        std::size_t bytes = 0;
        const SheetOutcome outcome = convertSheet(MemorySheet(c.rows, c.columns), [&](std::string_view b) {
            bytes += b.size();
            return true;
        });
        EXPECT_EQ(outcome, c.outcome) << c.rows << " x " << c.columns;
        if (outcome == SheetOutcome::Damaged) {
            EXPECT_EQ(bytes, 0u);
        }
    }
}

// A sheet of the allowed size whose texts would make the CSV file larger than any real index is refused
// once the output passes the limit.
TEST(SheetLimits, OutputBeyondTheLimitIsRefused)
{
    const MemorySheet sheet(kMaxSheetRows, 9, std::string(9000, 'x'));
    std::size_t bytes = 0;
    const SheetOutcome outcome = convertSheet(sheet, [&](std::string_view b) {
        bytes += b.size();
        return true;
    });
    EXPECT_EQ(outcome, SheetOutcome::TooLarge);
    EXPECT_LE(bytes, kMaxCsvBytes);
}

TEST(CellAddress, LettersAndRowNumber)
{
    EXPECT_EQ(cellAddress(4, 2), "C5");
    EXPECT_EQ(cellAddress(0, 0), "A1");
    EXPECT_EQ(cellAddress(65535, 25), "Z65536");
    EXPECT_EQ(cellAddress(9, 26), "AA10");
    EXPECT_EQ(cellAddress(0, 255), "IV1");
}

class Conversion : public ::testing::Test {
protected:
    Conversion() { setWorkbookConverter(QStringLiteral(VEK_CONVERTER)); }
    ~Conversion() override
    {
        setWorkbookConverter(QString());
        setWorkbookTimeLimitMs(60000);
    }
    // A stand-in for the converter: a shell script with the given body.
    void fakeConverter(const QByteArray& body)
    {
        const QString path = dir.filePath(QStringLiteral("fake_converter"));
        writeBytes(path, "#!/bin/sh\n" + body + "\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setWorkbookConverter(path);
    }

    // The workbook written to a file of the given name in the test's folder.
    QString save(const WorkbookWriter& book, const char* name)
    {
        const QString path = dir.filePath(QLatin1String(name));
        EXPECT_TRUE(book.save(path));
        return path;
    }

    QTemporaryDir dir;
    QString csv = dir.filePath(kImportCsvName);
};

using W = WorkbookWriter;

// Regression: a formula cell came out empty (the reader gives formula cells as empty), so a row whose Line,
// Volume and Issue were formulas was no article, and a formula title was stored empty.
TEST_F(Conversion, FormulaCellsGiveTheirCachedResults)
{
    WorkbookWriter book;
    book.addSheet(
        {W::titleRow(),
         {W::formula(2), W::formula(2.5), W::formula(6), W::number(12), W::formulaBoolean(true),
          W::formulaText(QStringLiteral("Gear \"cutting\" \u00e9")), W::text(QStringLiteral("J. Smith")),
          W::formulaText(QString()), W::formulaText(QString(300, u'x'))},
         // A formula without a value beyond column I is never read.
         {W::number(3), W::number(1), W::number(1), {}, {}, {}, {}, {}, {}, W::formulaError()}});
    convertWorkbookToCsv(save(book, "formulas.xls"), csv);
    EXPECT_EQ(readBytes(csv),
              "Line|Volume|Issue|Page|Part|\"Subject\"|\"Author\"|\"Article_Title\"|\"Notes\"\r\n"
              "2|2.5|6|12|1|\"Gear \"\"cutting\"\" \xc3\xa9\"|\"J. Smith\"|\"\"|\"" +
                  QByteArray(300, 'x') + "\"\r\n3|1|1|||\"\"|\"\"|\"\"|\"\"\r\n");
}

// Regression: a password-protected workbook was called damaged, a workbook of an earlier format damaged,
// a truncated download "not an Excel 97-2003 workbook", and a newer workbook was refused without a word on
// what to do.
TEST_F(Conversion, WorkbooksThatCannotBeReadRightAreRefusedNamingWhy)
{
    const WorkbookWriter::Rows rows = {W::titleRow(), {W::number(1), W::number(2), W::number(3)}};
    WorkbookWriter protectedBook;
    protectedBook.addSheet(rows);
    protectedBook.setPassword(true);
    WorkbookWriter older;
    older.addSheet(rows);
    older.setOlderFormat(true);
    WorkbookWriter formulaError;
    formulaError.addSheet({W::titleRow(), {}, {}, {}, {W::number(1), W::number(2), W::formulaError()}});
    WorkbookWriter manySheets;
    for (int i = 0; i < 10; ++i)
        manySheets.addSheet(rows, 65536, 256);
    WorkbookWriter whole;
    whole.addSheet(rows);
    const QByteArray bytes = whole.bytes();
    const QString cut = dir.filePath(QStringLiteral("cut.xls"));
    const QString header = dir.filePath(QStringLiteral("header.xls"));
    const QString xlsx = dir.filePath(QStringLiteral("download.xls"));
    const QString ods = dir.filePath(QStringLiteral("download.ods"));
    writeBytes(cut, bytes.left(bytes.size() - 600));
    writeBytes(header, bytes.left(300));
    writeBytes(xlsx, QByteArray("PK\x03\x04\x14\x00\x06\x00", 8) + QByteArray(600, 'z'));
    writeBytes(ods, "not a zip either");
    const QString newer =
        QStringLiteral(" is an Excel 2007 or later (or OpenDocument) workbook: save it as an "
                       "Excel 97-2003 workbook (.xls) and choose that.");
    struct Case {
        QString path, message;
    } cases[] = {
        {save(protectedBook, "protected.xls"), QStringLiteral(" is protected by a password.")},
        {save(older, "excel95.xls"), QStringLiteral(" is not an Excel 97-2003 workbook.")},
        {cut, QStringLiteral(" is incomplete or damaged.")},
        {header, QStringLiteral(" is incomplete or damaged.")},
        {xlsx, newer},
        {ods, newer},
        // Ten sheets that claim the format's largest size would make the reader set aside 2.6 GB.
        {save(manySheets, "many_sheets.xls"), QStringLiteral(" is damaged and cannot be read.")},
    };
    for (const Case& c : cases) {
        writeBytes(csv, "old content\r\n");
        EXPECT_EQ(errorOf([&] { convertWorkbookToCsv(c.path, csv); }),
                  "The workbook \"" + c.path + u'"' + c.message);
        EXPECT_EQ(readBytes(csv), QByteArray()) << c.path.toStdString();
    }
    writeBytes(csv, "old content\r\n");
    EXPECT_EQ(errorOf([&] { convertWorkbookToCsv(save(formulaError, "formula_error.xls"), csv); }),
              QStringLiteral("Cell C5 holds a formula; save the workbook with values only."));
    EXPECT_EQ(readBytes(csv), QByteArray());
}

// gnumeric writes an Excel 5.0/95 stream beside the Excel 97-2003 one; the reader would take the older.
TEST_F(Conversion, WorkbookWithAnOlderStreamBesideIsReadFromTheNewerOne)
{
    WorkbookWriter book;
    book.addSheet({W::titleRow(),
                   {W::number(7), W::number(2), W::number(4), {}, {}, W::text(QStringLiteral("Clocks"))}});
    book.setOlderStreamBeside(true);
    convertWorkbookToCsv(save(book, "gnumeric.xls"), csv);
    EXPECT_TRUE(readBytes(csv).endsWith("7|2|4|||\"Clocks\"|\"\"|\"\"|\"\"\r\n"))
        << readBytes(csv).constData();
}

// Regression: 8,000 rows of 8,000-character texts (a 1.2 MB workbook) made the converter write 512 MiB, and
// on a small disk the part written stayed in the CSV file.
TEST_F(Conversion, OutputPastTheLimitIsRefusedAndLeavesNothing)
{
    WorkbookWriter book;
    WorkbookWriter::Rows rows = {W::titleRow()};
    const std::vector<W::Cell> row(9, W::text(QString(8000, u'w')));
    rows.insert(rows.end(), 8000, row);
    book.addSheet(rows);
    const QString path = save(book, "huge_texts.xls");
    EXPECT_LT(QFileInfo(path).size(), 1500000);
    writeBytes(csv, "old content\r\n");
    EXPECT_EQ(errorOf([&] { convertWorkbookToCsv(path, csv); }),
              "The workbook \"" + path +
                  "\" would give a CSV file of more than 128 MiB: it is not an index of articles.");
    EXPECT_EQ(QFileInfo(csv).size(), 0);

    // The same workbook on a disk that is full after 1 MB: the conversion stops with the system's reason,
    // and nothing of it stays.
    std::size_t room = 1 << 20;
    const ConversionResult result =
        convertWorkbook(QFile::encodeName(path).constData(), [&](std::string_view b) {
            if (b.size() > room)
                return false;
            room -= b.size();
            return true;
        });
    EXPECT_EQ(result.status, ConverterCsvFailed);
    fakeConverter("printf 'part of the rows' > \"$2\"; echo 'No space left on device' >&2; exit 14");
    EXPECT_EQ(errorOf([&] { convertWorkbookToCsv(path, csv); }),
              "The file \"" + csv + "\" cannot be written: No space left on device");
    EXPECT_EQ(QFileInfo(csv).size(), 0);
}

// The converter runs with its address space bounded (about 1 GiB), so that a workbook that makes the reader
// set memory aside beyond it fails there, not on the desktop.
TEST_F(Conversion, ConverterRunsWithABoundedAddressSpace)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a converter built with AddressSanitizer runs without the bound";
#endif
    fakeConverter("ulimit -v > \"$2\"");
    convertWorkbookToCsv(fixture("three_rows.xls"), csv);
    EXPECT_EQ(readBytes(csv).trimmed(), QByteArray("1048576"));
}

// In a build with sanitizers, a report inside the converter is a fault of the program, never a damaged
// workbook that the tests would take as expected.
TEST_F(Conversion, SanitizerReportInTheConverterIsNoDamagedWorkbook)
{
    fakeConverter(
        "printf 'half' > \"$2\"; echo '==1==ERROR: AddressSanitizer: heap-buffer-overflow' >&2; exit 70");
    const QString book = fixture("three_rows.xls");
    EXPECT_EQ(errorOf([&] { convertWorkbookToCsv(book, csv); }),
              "The workbook converter found a fault in itself while reading \"" + book +
                  "\":\n==1==ERROR: AddressSanitizer: heap-buffer-overflow");
    EXPECT_EQ(readBytes(csv), QByteArray());
}

TEST_F(Conversion, EveryUsedRowOfTheFirstSheetBecomesALine)
{
    convertWorkbookToCsv(fixture("articles.xls"), csv);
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
    convertWorkbookToCsv(fixture("title_only.xls"), csv);
    EXPECT_EQ(
        readBytes(csv),
        QByteArray("Line|Volume|Issue|Page|Part|\"Subject\"|\"Author\"|\"Article_Title\"|\"Notes\"\r\n"));
    convertWorkbookToCsv(fixture("three_rows.xls"), csv);
    EXPECT_TRUE(readBytes(csv).endsWith("2003|3|2|9||\"Tools\"|\"P. Newman\"|\"Filing jig\"|\"\"\r\n"));
}

TEST_F(Conversion, UnreadableWorkbookLeavesTheCsvFileEmpty)
{
    const QString text = dir.filePath(QStringLiteral("not_a_workbook.xls"));
    writeBytes(text, "Line|Volume\r\n1|2\r\n");
    const QString empty = dir.filePath(QStringLiteral("empty.xls"));
    writeBytes(empty, "");
    const QString missing = dir.filePath(QStringLiteral("missing.xls"));
    const QString damaged = fixture("damaged.xls");
    const QString password = fixture("password.xls");
    struct Case {
        QString path, message;
    } cases[] = {
        {missing,
         "The workbook \"" + missing + "\" cannot be read: the file does not exist or cannot be opened."},
        {text, "The workbook \"" + text + "\" is not an Excel 97-2003 workbook."},
        {empty, "The workbook \"" + empty + "\" is not an Excel 97-2003 workbook."},
        {damaged, "The workbook \"" + damaged + "\" is damaged and cannot be read."},
        {password, "The workbook \"" + password + "\" is protected by a password."},
    };
    for (const Case& c : cases) {
        writeBytes(csv, "old content\r\n");
        EXPECT_EQ(errorOf([&] { convertWorkbookToCsv(c.path, csv); }), c.message);
        EXPECT_TRUE(QFile::exists(csv));
        EXPECT_EQ(readBytes(csv), QByteArray());
    }
}

// A cancelled file dialog gives no workbook: the CSV file is emptied, and that is all.
TEST_F(Conversion, NoWorkbookOnlyEmptiesTheCsvFile)
{
    writeBytes(csv, "old content\r\n");
    EXPECT_EQ(errorOf([&] { convertWorkbookToCsv(QString(), csv); }), QStringLiteral("<no error>"));
    EXPECT_EQ(readBytes(csv), QByteArray());
}

// Regression: a damaged 5.6 KB workbook (three_rows.xls with a few bytes changed) made the reader crash
// with SIGSEGV, inside the program.
TEST_F(Conversion, WorkbookThatCrashesTheReaderIsDamaged)
{
    const QString book = fixture("crashes_reader.xls");
    writeBytes(csv, "old content\r\n");
    EXPECT_EQ(errorOf([&] { convertWorkbookToCsv(book, csv); }),
              "The workbook \"" + book + "\" is damaged and cannot be read.");
    EXPECT_EQ(readBytes(csv), QByteArray());
}

// Regression: a workbook that crashed the reader took the program with it, and one that made it loop
// froze the window for good.
TEST_F(Conversion, CrashOrHangOfTheReaderIsADamagedWorkbook)
{
    const QString book = fixture("three_rows.xls");
    const QString message = "The workbook \"" + book + "\" is damaged and cannot be read.";
    struct Case {
        QByteArray body;
    } cases[] = {
        {"printf 'half a line' > \"$2\"; kill -SEGV $$"},
        {"printf 'half a line' > \"$2\"; exec sleep 30"},
        {"exit 1"},
    };
    setWorkbookTimeLimitMs(300);
    for (const Case& c : cases) {
        fakeConverter(c.body);
        EXPECT_EQ(errorOf([&] { convertWorkbookToCsv(book, csv); }), message) << c.body.constData();
        EXPECT_EQ(readBytes(csv), QByteArray());
    }
}

TEST_F(Conversion, MissingConverterIsNamed)
{
    setWorkbookConverter(dir.filePath(QStringLiteral("no_converter")));
    const QString error = errorOf([&] { convertWorkbookToCsv(fixture("three_rows.xls"), csv); });
    EXPECT_TRUE(
        error.startsWith("The workbook converter \"" + dir.filePath("no_converter") + "\" cannot be started"))
        << error.toStdString();
}

TEST_F(Conversion, ProgressIsReported)
{
    fakeConverter("echo '2048 4000'; echo '4000 4000'");
    std::vector<std::pair<qint64, qint64>> heard;
    convertWorkbookToCsv(fixture("three_rows.xls"), csv,
                         [&](qint64 done, qint64 all) { heard.emplace_back(done, all); });
    EXPECT_EQ(heard, (std::vector<std::pair<qint64, qint64>>{{2048, 4000}, {4000, 4000}}));
}

TEST_F(Conversion, CsvFileThatCannotBeCreatedStopsBeforeTheWorkbook)
{
    const QString blocker = dir.filePath(QStringLiteral("plain_file"));
    writeBytes(blocker, "x");
    const QString below = blocker + QStringLiteral("/") + kImportCsvName;
    const QString error = errorOf([&] { convertWorkbookToCsv(QStringLiteral("nowhere.xls"), below); });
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
    EXPECT_EQ(errorOf([&] { convertWorkbookToCsv(fixture("three_rows.xls"), full); }),
              QStringLiteral("The file \"/dev/full\" cannot be written: No space left on device"));
}

} // namespace
