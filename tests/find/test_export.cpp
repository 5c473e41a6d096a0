#include "db/CsvExport.h"

#include "FindFixture.h"
#include "app/Startup.h"
#include "app/frm_vek_menu.h"
#include "common/AppError.h"
#include "common/Progress.h"
#include "db/RecordSet.h"
#include "forms/FontSettings.h"
#include "query/frm_v_vek_idx_query_g.h"
#include "support/FaultFileCalls.h"
#include "support/Files.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/Widgets.h"
#include "widgets/DBGrid.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Two articles whose values need quoting: a comma, a quote, a line break, accents, an empty note.
const QStringList quotingRows = {
    QStringLiteral("insert into authors values (1, 'Dupré, É.', NULL)"),
    QStringLiteral("insert into subjects values (1, 'Cranes', NULL)"),
    QStringLiteral("insert into cross_issue_date values (12, 1985, 3, '1985-02-01', NULL)"),
    QStringLiteral(
        "insert into vek_idx values (1, 100, 12, 3, 5, 1, 1, 1, 'The \"Big\" crane', "
        "'two' || char(13, 10) || 'lines', NULL), (2, 101, 12, 3, 9, 1, 1, 1, 'Plain', NULL, 'x')"),
};

const QByteArray expectedCsv =
    "\xEF\xBB\xBF"
    "issue,year,month,page,author_name,subject,article_title,notes,user notes\r\n"
    "3,1985,February,5,\"Dupr\xC3\xA9, \xC3\x89.\",Cranes,\"The \"\"Big\"\" crane\","
    "\"two\r\nlines\",\r\n"
    "3,1985,February,9,\"Dupr\xC3\xA9, \xC3\x89.\",Cranes,Plain,,x\r\n";

// The query window's file: the volume and line first, then the grid's columns.
const QByteArray expectedWindowCsv =
    "\xEF\xBB\xBF"
    "volume,line,issue,year,month,page,author_name,subject,article_title,notes,user notes\r\n"
    "12,100,3,1985,February,5,\"Dupr\xC3\xA9, \xC3\x89.\",Cranes,\"The \"\"Big\"\" crane\","
    "\"two\r\nlines\",\r\n"
    "12,101,3,1985,February,9,\"Dupr\xC3\xA9, \xC3\x89.\",Cranes,Plain,,x\r\n";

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
    Export() : db(quotingRows)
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

// The query window's popup menu, in the program as started.
class QueryWindowExport : public ::testing::Test {
protected:
    ScriptedDialogs dialogs;
    TestDb db{quotingRows};

    void SetUp() override
    {
        db.chdir();
        setSettingsFilePathForTesting(db.dir() + QStringLiteral("/VeK_Indexes.ini"));
        createApplicationWindows();
        click(VeK_menu, QStringLiteral("query_VeK_Index"));
    }
    void TearDown() override
    {
        destroyApplicationWindows();
        setSettingsFilePathForTesting({});
    }
};

TEST_F(QueryWindowExport, PopupItemsFollowTheExistingOnes)
{
    const auto* menu = child<QMenu>(v_vek_idx_query_g, QStringLiteral("PM_Query_G"));
    ASSERT_TRUE(menu);
    QStringList names, captions;
    for (const QAction* a : menu->actions()) {
        names << a->objectName();
        captions << a->text();
    }
    EXPECT_EQ(names, (QStringList{"MI_Close", "Qry_Operator", "MI_Export_results", "MI_Copy_rows"}));
    EXPECT_EQ(captions.mid(2), (QStringList{"&Export results...", "&Copy rows"}));
}

TEST_F(QueryWindowExport, ExportWritesTheResultsToTheChosenFile)
{
    const QString path = db.dir() + QStringLiteral("/chosen.csv");
    dialogs.saveFiles = {path};
    click(v_vek_idx_query_g, QStringLiteral("MI_Export_results"));
    EXPECT_EQ(readBytes(path), expectedWindowCsv);
    EXPECT_EQ(dialogs.lastText(),
              QStringLiteral("2 rows were written to \"%1\".").arg(QDir::toNativeSeparators(path)));

    click(v_vek_idx_query_g, QStringLiteral("MI_Export_results")); // the dialog cancelled
    EXPECT_EQ(dialogs.shown.size(), 1u);

    // The message of a failed export stands alone: a progress dialog still alive behind it would show
    // itself by its own timer while the user reads the message, and take the keyboard until cancelled.
    const QString unwritable = db.path() + QStringLiteral("/chosen.csv");
    dialogs.saveFiles = {unwritable};
    qsizetype progressDialogs = -1;
    dialogs.whileShown = [&] {
        progressDialogs = v_vek_idx_query_g->window()->findChildren<QProgressDialog*>().size();
    };
    click(v_vek_idx_query_g, QStringLiteral("MI_Export_results"));
    dialogs.whileShown = nullptr;
    EXPECT_EQ(progressDialogs, 0);
    EXPECT_TRUE(dialogs.lastText().startsWith(
        QStringLiteral("The file \"%1\" cannot be written").arg(QDir::toNativeSeparators(unwritable))))
        << dialogs.lastText().toStdString();
    EXPECT_FALSE(dialogs.shown.back().withCancel) << "a plain message, not the standard error box";
}

TEST_F(QueryWindowExport, CopyPutsTheSelectedRowsOnTheClipboard)
{
    QApplication::clipboard()->clear();
    click(v_vek_idx_query_g, QStringLiteral("MI_Close")); // the grid layout
    auto* grid = child<DBGrid>(v_vek_idx_query_g, QStringLiteral("DBG_manyrows"));
    grid->selectAll();
    click(v_vek_idx_query_g, QStringLiteral("MI_Copy_rows"));
    const QStringList lines = QApplication::clipboard()->text().split(u'\n');
    ASSERT_EQ(lines.size(), 5) << "titles, a row with a quoted line break, a row, the end of the last line";
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("volume\tline\tissue\tyear\tmonth")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("12\t100\t3\t")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\t\"two\r")));
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("\tPlain\t\tx")));

    grid->setCurrentIndex(grid->model()->index(1, 0));
    grid->clearSelection();
    click(v_vek_idx_query_g, QStringLiteral("MI_Copy_rows"));
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith(QStringLiteral("\tPlain\t\tx\n")));
    EXPECT_EQ(QApplication::clipboard()->text().count(u'\n'), 2) << "the current row alone";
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
        {"=HYPERLINK(\"http://example.com/x\",\"click\")", "\"'=HYPERLINK(\"\"http://example.com/x\"\",\"\"click\"\")\"",
         "\"'=HYPERLINK(\"\"http://example.com/x\"\",\"\"click\"\")\""},
        {"+1", "'+1", "'+1"},
        {"-2", "'-2", "'-2"},
        {"@SUM(A1)", "'@SUM(A1)", "'@SUM(A1)"},
        {"\tindented", "'\tindented", "\"'\tindented\""},
        {"\rreturn", "\"'\rreturn\"", "\"'\rreturn\""},
        {"a=b", "a=b", "a=b"},
        {" =x", " =x", " =x"},
        {"", "", ""},
        {"\xEF\xBB\xBF" "bom", "\xEF\xBB\xBF" "bom", "\xEF\xBB\xBF" "bom"},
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
    EXPECT_TRUE(readBytes(target()).endsWith(
        "Cranes,\xEF\xBB\xBF" "Kept,A\xFF" "B,x\r\n"));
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

// A name typed without extension gets ".csv", after asking when such a file exists; one message tells the
// number of rows, in the singular for one.
TEST_F(QueryWindowExport, ANameWithoutExtensionGetsCsvAndOneRowIsOneRow)
{
    const QString bare = db.dir() + QStringLiteral("/chosen");
    dialogs.saveFiles = {bare};
    click(v_vek_idx_query_g, QStringLiteral("MI_Export_results"));
    EXPECT_EQ(readBytes(bare + QStringLiteral(".csv")), expectedWindowCsv);
    EXPECT_FALSE(QFileInfo::exists(bare));
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("2 rows were written to \"%1\".")
                                      .arg(QDir::toNativeSeparators(bare + QStringLiteral(".csv"))));

    // The file named with the added extension exists now: the user is asked before it is replaced.
    dialogs.answers = {Dialogs::Answer::Cancel};
    dialogs.saveFiles = {bare};
    writeBytes(bare + QStringLiteral(".csv"), "kept");
    click(v_vek_idx_query_g, QStringLiteral("MI_Export_results"));
    EXPECT_EQ(readBytes(bare + QStringLiteral(".csv")), QByteArray("kept"));

    const QString other = db.dir() + QStringLiteral("/one.txt");
    click(v_vek_idx_query_g, QStringLiteral("Btn_EntQry"));
    child<QLineEdit>(v_vek_idx_query_g, QStringLiteral("E_line"))->setText(QStringLiteral("101"));
    click(v_vek_idx_query_g, QStringLiteral("Btn_ExecQry"));
    dialogs.saveFiles = {other};
    click(v_vek_idx_query_g, QStringLiteral("MI_Export_results"));
    EXPECT_EQ(dialogs.lastText(),
              QStringLiteral("1 row was written to \"%1\".").arg(QDir::toNativeSeparators(other)));
    EXPECT_TRUE(readBytes(other).endsWith("12,101,3,1985,February,9,\"Dupr\xC3\xA9, \xC3\x89.\",Cranes,Plain,,x\r\n"));
}

// Ctrl+C in the grid copies the chosen rows as "Copy rows" does, not the current cell.
TEST_F(QueryWindowExport, CtrlCInTheGridCopiesTheChosenRows)
{
    click(v_vek_idx_query_g, QStringLiteral("MI_Close")); // the grid layout
    auto* grid = child<DBGrid>(v_vek_idx_query_g, QStringLiteral("DBG_manyrows"));
    grid->setFocus();
    grid->selectAll();
    click(v_vek_idx_query_g, QStringLiteral("MI_Copy_rows"));
    const QString byMenu = QApplication::clipboard()->text();
    QApplication::clipboard()->clear();
    QTest::keySequence(grid, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), byMenu);
    EXPECT_EQ(byMenu.count(u'\n'), 4);
}

} // namespace
