/*
 * Drives the import window from the menu to the finished run and checks what it shows, what it
 * writes to the CSV and log files and what it leaves in the index. The base fixture makes the
 * database, main frame and window, queues an answer for the file dialog and triggers the menu
 * action; the tests then press the window's buttons and read its boxes, grid and files. Derived
 * fixtures start from an empty or a generated index, or write workbooks of their own. The answer
 * must be queued before the dialog opens, and the preview is read once the index names have been
 * loaded on their thread.
 */
#include "db/TableNotifier.h"
#include "import/frm_vek_import_xls.h"

#include "app/frm_vek_menu.h"
#include "db/RecordSet.h"
#include "db/Sqlite.h"
#include "import/ImportRun.h"
#include "import/WorkbookToCsv.h"
#include "support/FaultVfs.h"
#include "support/Files.h"
#include "support/MainFrame.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/Widgets.h"
#include "support/WorkbookWriter.h"
#include "widgets/DBGrid.h"
#include "widgets/DBNavigator.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// The macro has to be a string literal, because the compiler joins it with the text that follows.
QString fixture(const char* name)
{
    return QStringLiteral(VEK_FIXTURES "/import/") + QLatin1String(name);
}

// The import window as the program builds it: a child of the main frame in a working folder that holds
// a small index (last volume 2, issue 3, year 1951), shown through the menu with a scripted file dialog.
class ImportWindow : public ::testing::Test {
protected:
    // Derived fixtures pass an empty list to start without index entries. The members are built
    // before this body runs, so the frame is there already when the window is added.
    explicit ImportWindow(const QStringList& rows = sampleRows()) : db(rows)
    {
        setWorkbookConverter(QStringLiteral(VEK_CONVERTER));
        db.chdir();
        VeK_menu->show();
        // The global and w point to the same window: showFromMenu tests the global, while the
        // helpers below search in w.
        w = vek_import_xls = frame.add(new Tvek_import_xls);
    }
    // This body runs before the members are destroyed, so the global is null by the time the frame
    // goes. The converter is reset as well, since it is set outside the fixture and would carry
    // over into the next test.
    ~ImportWindow() override
    {
        vek_import_xls = nullptr;
        setWorkbookConverter(QString());
    }

    // An empty name stands for a file dialog left without a choice. If the showing stops before
    // the dialog, the queued name stays in dialogs.files, which a test can count. The wait keeps
    // events running while it polls, so a caller can read the preview as soon as this returns.
    void showFromMenu(const QString& workbook)
    {
        dialogs.files.push_back(workbook);
        VeK_menu->findChild<QAction*>(QStringLiteral("Import"))->trigger();
        // The preview follows once the names of the index are read, on a thread of their own.
        if (vek_import_xls)
            QTRY_VERIFY(!vek_import_xls->readingIndexNames());
    }
    // The leading :: is needed: inside the class the plain name would find this member template
    // and not the free function that takes a parent.
    template <typename T = QWidget> T* child(const QString& name) const { return ::child<T>(w, name); }
    QString text(const char* name) const { return child<QLineEdit>(QLatin1String(name))->text(); }
    int gridRows() const { return grid()->model()->rowCount(); }
    DBGrid* grid() const { return child<DBGrid>(QStringLiteral("DBG_vek_idx_import")); }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // frame goes while the database and the scripted dialogs still exist.
    ScriptedDialogs dialogs;
    TestDb db;
    MainFrame frame{{1400, 800}};
    Tvek_import_xls* w = nullptr;
};

// The fixture has added the window but not shown it, so what is checked here is the state before
// any database or workbook has been read.
TEST_F(ImportWindow, DesignBeforeTheFirstShowing)
{
    EXPECT_EQ(w->windowTitle(),
              QStringLiteral("Import new articles from a Excel file (previously downloaded)"));
    EXPECT_FALSE(w->isFormVisible());
    // Until a showing fills it, the box holds its own name as text.
    // MissingWorkTableStopsTheShowingBeforeTheDialog uses this to tell that a showing stopped
    // before the row count was set.
    EXPECT_EQ(text("E_csv_index_rows"), QStringLiteral("E_csv_index_rows"));
    EXPECT_EQ(child<QPushButton>(QStringLiteral("Btn_Import"))->text(), QStringLiteral("Start &Import"));
    EXPECT_EQ(child<QPushButton>(QStringLiteral("Btn_Close"))->text(), QStringLiteral("&Close"));
    EXPECT_EQ(child<QPushButton>(QStringLiteral("Btn_Close"))->toolTip(), QStringLiteral("Hide this form"));
    EXPECT_EQ(child<QLabel>(QStringLiteral("L_cvs_index_rows"))->text(),
              QStringLiteral("Rows in the CSV file:"));
    // The position in this list is the model column: ARTICLE_TITLE is the eighth title, hence the
    // column 7 that other tests read and edit.
    const QStringList titles = {"LINE",    "VOLUME", "ISSUE",         "PAGE", "Part",
                                "SUBJECT", "AUTHOR", "ARTICLE_TITLE", "notes"};
    const int widths[] = {80, 80, 80, 80, 80, 250, 250, 400, 400};
    // This has to be an ASSERT, because the loop below indexes the grid's columns by the number of
    // titles.
    ASSERT_EQ(grid()->columns().size(), titles.size());
    // LINE to Part are centred; the titles of LINE, ISSUE and PAGE too.
    const bool centred[] = {true, true, true, true, true, false, false, false, false};
    const bool titleCentred[] = {true, false, true, true, false, false, false, false, false};
    QAbstractItemModel* model = grid()->model();
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    for (int i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(grid()->columns()[i].title, titles[i]);
        EXPECT_EQ(grid()->columns()[i].width, widths[i]);
        // The header would centre a title without an alignment of its own.
        EXPECT_EQ(model->headerData(i, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
                  titleCentred[i] ? Qt::AlignCenter : left)
            << i;
        EXPECT_EQ(grid()->columns()[i].alignment, centred[i] ? Qt::AlignCenter : left) << i;
    }
    EXPECT_FALSE(w->frame()->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // The components are looked up as plain QObject, so the check depends on their names and not
    // on their classes.
    for (const char* name : {"Sqlite3DS_vek_last_issue", "Sqlite3DS_csv_index", "SdfDS_import",
                             "DS_vek_last_issue", "DS_csv_index", "DS_import"})
        EXPECT_TRUE(w->findChild<QObject*>(QLatin1String(name))) << name;
}

TEST_F(ImportWindow, ShowingReadsTheLastIssueAndTheWorkbook)
{
    showFromMenu(fixture("three_rows.xls"));
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.lastText().toStdString();
    EXPECT_TRUE(w->isFormVisible());
    // The order is issue, volume, year: the newest sample entry, volume 2, issue 3 of 1951, reads
    // "3", "2", "1951".
    EXPECT_EQ(QStringList({text("E_vek_last_issue"), text("E_vek_last_volume"), text("E_vek_last_year")}),
              QStringList({"3", "2", "1951"}));
    for (const char* hidden : {"DBE_vek_last_issue", "DBE_vek_last_volume", "DBE_vek_last_year"})
        EXPECT_TRUE(child(QLatin1String(hidden))->isHidden()) << hidden;
    // The box counts the title row and the grid does not, so three articles give 4 here and 3 grid
    // rows. A workbook with only a title row gives 1 and 0.
    EXPECT_EQ(text("E_csv_index_rows"), QStringLiteral("4"));
    EXPECT_EQ(gridRows(), 3);
    EXPECT_EQ(grid()->model()->index(1, 7).data().toString(), QStringLiteral("A clock's face"));
    EXPECT_TRUE(QFile::exists(db.dir() + u'/' + kImportCsvName));
    // The inner select finds the highest volume among entries whose issue is stored as an integer,
    // and the outer one takes the maxima within that volume. The typeof condition is needed in
    // both places, and ifnull turns the null that max gives over no rows into 0.
    EXPECT_EQ(
        child<RecordSet>(QStringLiteral("Sqlite3DS_vek_last_issue"))->sql(),
        QStringLiteral("Select  ifnull(max(issue),0)  as last_issue,         ifnull(max(volume),0) as "
                       "last_volume,         ifnull(max(year),0)   as last_year from    v_vek_idx where  "
                       " volume = (select  ifnull(max(volume),0) as last_volume                   from    "
                       "v_vek_idx where   typeof(issue) = 'integer') and     typeof(issue) = 'integer'; "));
    // One showing asks for one file. The size is asserted first because the next check reads
    // element 0.
    ASSERT_EQ(dialogs.fileAsked.size(), 1u);
    EXPECT_EQ(dialogs.fileAsked[0],
              std::make_pair(QStringLiteral("Open the downloaded workbook"),
                             QStringLiteral("Excel 97-2003 workbooks (*.xls);;All files (*)")));
    EXPECT_EQ(text("E_import_status"), "Workbook read: \"" + fixture("three_rows.xls") + "\".");

    // The form is 20 to the right of the menu and 40 narrower, which leaves the same margin of 20
    // on both sides.
    EXPECT_EQ(w->formTop(), VeK_menu->y() + 30);
    EXPECT_EQ(w->formLeft(), VeK_menu->x() + 20);
    EXPECT_EQ(w->formWidth(), VeK_menu->formWidth() - 40);
    EXPECT_EQ(w->formHeight(), 650);
    // The preview lies between the grid and the navigator bar.
    EXPECT_EQ(grid()->geometry(), QRect(20, 50, w->formWidth() - 40, 396));
    EXPECT_EQ(child(QStringLiteral("M_import_preview"))->geometry().top(), 454);
    EXPECT_EQ(child(QStringLiteral("DBN_vek_idx_import"))->geometry(), QRect(20, 570, 305, 33));
    EXPECT_EQ(child(QStringLiteral("Btn_Import"))->geometry(), QRect(465, 570, 110, 33));
    EXPECT_EQ(child(QStringLiteral("Btn_Close"))->geometry(), QRect(625, 570, 71, 33));
}

// The shortest full path: show, press Start Import, then look into the index, the log and the
// grid.
TEST_F(ImportWindow, StartImportLoadsTheNewRows)
{
    showFromMenu(fixture("three_rows.xls"));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("Btn_Import")), Qt::LeftButton);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.lastText().toStdString();
    // The sample index ends at volume 2, so the filter on volume 3 picks out just the imported
    // rows.
    EXPECT_EQ(
        db.rows("select line, volume, issue, article_title from vek_idx where volume = 3 order by line"),
        QStringList({"2001|3|1|New boiler", "2002|3|2|A clock's face", "2003|3|2|Filing jig"}));
    EXPECT_TRUE(readBytes(db.dir() + u'/' + kImportLogName).endsWith("  End of file\r\n"));
    // The grid is left on the last of the three rows, which has index 2.
    EXPECT_EQ(grid()->currentIndex().row(), 2);
}

// Shows that the run takes its rows from the grid's model and not from the workbook again: the
// title is changed after reading, and the changed one must arrive in the index.
TEST_F(ImportWindow, EditedRowsAreImportedAsTheyStand)
{
    showFromMenu(fixture("three_rows.xls"));
    QAbstractItemModel* model = grid()->model();
    // Row 1 is the second article, whose line number is 2002. The edit is asserted because setData
    // reports a refusal only through its return value.
    ASSERT_TRUE(model->setData(model->index(1, 7), QStringLiteral("A clock's new face")));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("Btn_Import")), Qt::LeftButton);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.lastText().toStdString();
    EXPECT_EQ(db.scalar("select article_title from vek_idx where line = 2002"),
              QStringLiteral("A clock's new face"));
}

// Regression: the bad-integer stop came in the box that warns of corrupting data and offers to end the
// program, though nothing was written.
TEST_F(ImportWindow, InvalidLastVolumeIsShownInAPlainWarning)
{
    showFromMenu(fixture("three_rows.xls"));
    // The text is replaced after the showing has filled the box, so the run must parse what the
    // box holds and not the value the query returned. The same message goes to the dialog and,
    // behind a fixed opening, to the status line.
    child<QLineEdit>(QStringLiteral("E_vek_last_volume"))->setText(QStringLiteral("two"));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("Btn_Import")), Qt::LeftButton);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, ScriptedDialogs::Kind::Warning);
    EXPECT_EQ(dialogs.lastText(),
              QStringLiteral("\"two\" is an invalid integer (the last registered volume)"));
    EXPECT_EQ(text("E_import_status"),
              QStringLiteral("The import stopped: nothing was loaded into the index. "
                             "\"two\" is an invalid integer (the last registered volume)"));
    // Four entries is what the sample index starts with; the same count serves as "nothing was
    // added" in other tests.
    EXPECT_EQ(db.scalar("select count(*) from vek_idx"), QStringLiteral("4"));
}

// Regression: a failed conversion left the rows of the previous workbook in the grid, ready to be
// imported again, although the CSV file was emptied.
TEST_F(ImportWindow, FailedConversionEmptiesTheGrid)
{
    const QString damaged = fixture("crashes_reader.xls");
    // Two ways to end up without rows: a workbook that cannot be read, and an empty name for a
    // dialog left without a choice. Each pass first loads three rows, so that an empty grid
    // afterwards proves they were cleared and not merely absent.
    for (const QString& workbook : {damaged, QString()}) {
        showFromMenu(fixture("three_rows.xls"));
        ASSERT_EQ(gridRows(), 3);
        // Close only hides the window. The same object is shown again in the next step, which is
        // why old rows could still be in its grid.
        QTest::mouseClick(child<QPushButton>(QStringLiteral("Btn_Close")), Qt::LeftButton);
        EXPECT_FALSE(w->isFormVisible());
        showFromMenu(workbook);
        EXPECT_EQ(gridRows(), 0);
        EXPECT_EQ(text("E_csv_index_rows"), QStringLiteral("0"));
        EXPECT_EQ(readBytes(db.dir() + u'/' + kImportCsvName), QByteArray());
        QTest::mouseClick(child<QPushButton>(QStringLiteral("Btn_Close")), Qt::LeftButton);
    }
    // One message over both passes: the damaged workbook brings a warning, while choosing nothing
    // is told in the status line alone. The status checked at the end is therefore that of the
    // second pass.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(
        dialogs.shown[0].text.contains("The workbook \"" + damaged + "\" is damaged and cannot be read."))
        << dialogs.shown[0].text.toStdString();
    EXPECT_EQ(text("E_import_status"), QStringLiteral("No workbook was chosen."));
}

// Regression: Start Import before any workbook was read showed "SdfDS_import: the record set is not open."
TEST_F(ImportWindow, StartImportWithoutAWorkbookSaysSo)
{
    // The window is shown but gets no workbook, so Start Import is pressed with nothing read. The
    // answer belongs in the status line, without a dialog.
    showFromMenu(QString());
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.lastText().toStdString();
    QTest::mouseClick(child<QPushButton>(QStringLiteral("Btn_Import")), Qt::LeftButton);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.lastText().toStdString();
    EXPECT_EQ(text("E_import_status"),
              QStringLiteral("No workbook has been read: choose one with \"Choose another workbook...\"."));
    // The run has to stop before it opens its log, so no such file may appear in the working
    // folder.
    EXPECT_FALSE(QFile::exists(db.dir() + u'/' + kImportLogName));
}

TEST_F(ImportWindow, ImportEndsWithASummaryInTheStatusLine)
{
    showFromMenu(fixture("three_rows.xls"));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("Btn_Import")), Qt::LeftButton);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.lastText().toStdString();
    EXPECT_EQ(
        text("E_import_status").toStdString(),
        std::string("Import done. Rows to the work table: 3, already in the index: 0, left out as no "
                    "article: 0. Added: authors 1, subjects 1, articles 3. See ins_csv_VeK_index.log. Issues "
                    "not in the calendar: 3/1, 3/2: their year and date stay empty until they are added in "
                    "\"Maintain cross issue/date\"."));
    // The progress bar is gone again once the run is over.
    EXPECT_TRUE(child(QStringLiteral("PB_import"))->isHidden());
    EXPECT_TRUE(child<QLineEdit>(QStringLiteral("E_import_status"))->isReadOnly());
}

// A lock that another program holds on the index past the busy timeout stops the run with a message that
// names the file; the index keeps its trigger and gains nothing. The run waits the whole busy timeout
// first, which the test counts instead of sleeping it.
TEST_F(ImportWindow, LockHeldByAnotherProgramIsReportedWithTheFile)
{
    // The window is shown before the lock is taken, so it is the run, and not the reading of the
    // boxes, that meets the lock.
    showFromMenu(fixture("three_rows.xls"));
    FaultVfs vfs;
    vfs.setInstantSleep(true);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(db.path()).constData(), &other), SQLITE_OK);
    // An immediate transaction takes the write lock at once without writing anything. Other
    // connections can then not begin writing until the rollback below.
    sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr);
    QTest::mouseClick(child<QPushButton>(QStringLiteral("Btn_Import")), Qt::LeftButton);
    // The second connection is given up before the assertions, since a failing ASSERT leaves the
    // test at once and would skip the clean-up.
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The timeout is in milliseconds and the count in microseconds, so a factor of 1000 would be
    // exact; 900 and 1100 allow a tenth either way. A timeout of 1000 ms would accept 900000 to
    // 1100000. The cast widens the value before the multiplication.
    EXPECT_GE(vfs.sleptMicroseconds(), qint64(kBusyTimeoutMs) * 900) << "the run waits for the lock";
    EXPECT_LE(vfs.sleptMicroseconds(), qint64(kBusyTimeoutMs) * 1100) << "and gives up after the timeout";
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.lastText().startsWith(QStringLiteral("SQLITE_BUSY - ")));
    EXPECT_TRUE(dialogs.lastText().contains(QDir::toNativeSeparators(db.path())))
        << dialogs.lastText().toStdString();
    EXPECT_EQ(db.scalar("select count(*) from vek_idx"), QStringLiteral("4"));
    EXPECT_EQ(db.scalar("select count(*) from sqlite_master where name = 'fki_vek_idx2authors'"),
              QStringLiteral("1"));
    EXPECT_TRUE(
        text("E_import_status")
            .startsWith(QStringLiteral("The import stopped: nothing was loaded into the index. SQLITE_BUSY")))
        << text("E_import_status").toStdString();
}

// Shows the window twice with a change of the index in between, to prove that neither typed text
// nor earlier query results survive into the second showing.
TEST_F(ImportWindow, EveryShowingReadsTheBoxesAnew)
{
    showFromMenu(fixture("title_only.xls"));
    EXPECT_EQ(gridRows(), 0);
    EXPECT_EQ(text("E_csv_index_rows"), QStringLiteral("1"));
    // The 99 is a value found nowhere in the index. The second showing must replace it with 4, the
    // issue inserted next, and not with the 3 read the first time.
    child<QLineEdit>(QStringLiteral("E_vek_last_issue"))->setText(QStringLiteral("99"));
    db.exec(QStringLiteral("insert into cross_issue_date values (2, 1951, 4, '1951-02-16', NULL);"
                           "insert into vek_idx values (5, 14, 2, 4, 1, 1, 1, 1, 'More', NULL, NULL)"));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("Btn_Close")), Qt::LeftButton);
    showFromMenu(fixture("three_rows.xls"));
    // An empty queue means that both showings asked for a file and used up their answer.
    EXPECT_EQ(dialogs.files.size(), 0u);
    EXPECT_EQ(text("E_vek_last_issue"), QStringLiteral("4"));
    EXPECT_EQ(gridRows(), 3);
}

// Pins the order of a showing: last issue first, then the work table, then the file dialog. With
// the work table gone, the first step has left its result and the last has not begun.
TEST_F(ImportWindow, MissingWorkTableStopsTheShowingBeforeTheDialog)
{
    db.exec(QStringLiteral("drop table csv_index"));
    showFromMenu(fixture("three_rows.xls"));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.lastText().contains(QStringLiteral("no such table: csv_index")))
        << dialogs.lastText().toStdString();
    // The queued name is still there, so the dialog was not opened.
    EXPECT_EQ(dialogs.files.size(), 1u);
    EXPECT_EQ(text("E_vek_last_volume"), QStringLiteral("2"));
    // The box keeps its design text because the showing stopped before the rows were counted.
    EXPECT_EQ(text("E_csv_index_rows"), QStringLiteral("E_csv_index_rows"));
    EXPECT_EQ(gridRows(), 0);
}

// Regression: the boxes showed 0/0/0 when the newest volume held only an entry with an empty issue.
TEST_F(ImportWindow, NewestVolumeWithoutAWholeNumberIssueIsPassedOver)
{
    // The new entry has volume 3 and an empty string as issue, which SQLite stores as text.
    // Without the condition in the inner select, 3 would be the highest volume, the outer select
    // would find no whole-number issue in it, and the boxes would show zeroes in place of 3, 2 and
    // 1951.
    db.exec(
        QStringLiteral("drop trigger fki_vek_idx2authors;"
                       "insert into vek_idx values (9, 20, 3, '', 1, 1, 1, 1, 'No issue yet', NULL, NULL)"));
    showFromMenu(fixture("title_only.xls"));
    EXPECT_EQ(QStringList({text("E_vek_last_issue"), text("E_vek_last_volume"), text("E_vek_last_year")}),
              QStringList({"3", "2", "1951"}));
}

class EmptyIndexImportWindow : public ImportWindow {
protected:
    EmptyIndexImportWindow() : ImportWindow(QStringList()) {}
};

TEST_F(EmptyIndexImportWindow, ShowsZeroes)
{
    showFromMenu(fixture("three_rows.xls"));
    // With no entries, max gives null for issue, volume and year, and the query's ifnull makes
    // each of them 0.
    EXPECT_EQ(QStringList({text("E_vek_last_issue"), text("E_vek_last_volume"), text("E_vek_last_year")}),
              QStringList({"0", "0", "0"}));
}

// The supplied sample index (as the README's first command writes it) and the sample workbook of the
// download, through the window from the menu to a second run.
class SampleImport : public ImportWindow {
protected:
    // The base fixture has already prepared a database at this path. It is removed so that the
    // generator writes its own index to the same place, where the window and the helpers of db
    // look for it. The size and seed are fixed because EndToEnd expects exact names, keys and
    // counts.
    SampleImport() : ImportWindow(QStringList())
    {
        QFile::remove(db.path());
        QProcess generator;
        generator.start(QStringLiteral(VEK_GENERATOR),
                        {"--articles", "16000", "--seed", "1", "--out", db.path()});
        // These are EXPECT and not ASSERT because a fatal assertion returns from its function,
        // which googletest does not allow in a constructor.
        EXPECT_TRUE(generator.waitForFinished(60000));
        EXPECT_EQ(generator.exitCode(), 0);
    }
    void startImport()
    {
        QTest::mouseClick(child<QPushButton>(QStringLiteral("Btn_Import")), Qt::LeftButton);
    }
    QString workbook = QStringLiteral(VEK_SOURCE_DIR "/data/VeK_sample_download.xls");
};

TEST_F(SampleImport, EndToEnd)
{
    showFromMenu(workbook);
    ASSERT_TRUE(dialogs.shown.empty()) << dialogs.lastText().toStdString();
    EXPECT_EQ(QStringList({text("E_vek_last_issue"), text("E_vek_last_volume"), text("E_vek_last_year")}),
              QStringList({"709", "28", "1925"}));
    // The CSV file is compared byte for byte with a stored one, so quoting, line ends and encoding
    // count as well as the values.
    EXPECT_EQ(readBytes(db.dir() + u'/' + kImportCsvName), readBytes(fixture("sample_download.csv")));
    // The title row and 12 more make 13. The preview below splits the same 12 into 10 articles to
    // add and 2 rows that are no article.
    EXPECT_EQ(text("E_csv_index_rows"), QStringLiteral("13"));
    ASSERT_EQ(gridRows(), 12);
    // The line break inside the title must survive the way through the CSV file into the grid.
    EXPECT_EQ(grid()->model()->index(3, 7).data().toString(), QStringLiteral("Grinding a\nboring bar"));
    // The sample index holds "Hot air engines": the workbook's "Hot-air engines" is close to it.
    EXPECT_EQ(child<QPlainTextEdit>(QStringLiteral("M_import_preview"))->toPlainText().toStdString(),
              std::string("Articles to add: 10. Rows already in the index: 0. Rows that are no article: 2.\n"
                          "New authors (2): Harriet Newcomer; Owen Pendleton\n"
                          "New subjects (2): Hot-air engines; Electric clocks - Master clocks\n"
                          "Close to a name already in the index: \"Hot-air engines\" ~ \"Hot air engines\" "
                          "(subject 183)\n"
                          "Issues not in the calendar: 28/710, 28/711, 29/712"));

    startImport();
    ASSERT_TRUE(dialogs.shown.empty()) << dialogs.lastText().toStdString();
    EXPECT_EQ(
        text("E_import_status").toStdString(),
        std::string(
            "Import done. Rows to the work table: 10, already in the index: 0, left out as no article: 2. "
            "Added: authors 2, subjects 2, articles 10. See ins_csv_VeK_index.log. Issues not in the "
            "calendar: 28/710, 28/711, 29/712: their year and date stay empty until they are added in "
            "\"Maintain cross issue/date\"."));
    // The generated index ends at author 1600 and subject 290, so keys above these are the ones
    // the run added: two authors and two subjects, numbered on from the last key.
    EXPECT_EQ(db.rows("select pk_authors, author_name from authors where pk_authors > 1600"),
              QStringList({"1601|Harriet Newcomer", "1602|Owen Pendleton"}));
    EXPECT_EQ(db.rows("select pk_subjects, subject from subjects where pk_subjects > 290"),
              QStringList({"291|Hot-air engines", "292|Electric clocks - Master clocks"}));
    // The joins turn the stored codes back into names, which proves that each article points to
    // the right author and subject. A null note would read "NULL"; the rows that end in a bare "|"
    // hold an empty string instead.
    EXPECT_EQ(
        db.rows("select v.line, v.volume, v.issue, v.page, v.part, s.subject, a.author_name, "
                "v.article_title, ifnull(v.notes, 'NULL') from vek_idx v join authors a on "
                "a.pk_authors = v.cod_author join subjects s on s.pk_subjects = v.cod_subject "
                "where v.line > 16000 order by v.line"),
        QStringList({
            "16001|28|710|210|1|Workshop practice - Screw cutting|F. J. A. O'Connor|Tapping made easy, part "
            "2|",
            "16002|28|710|214|0|Hot-air engines|Harriet Newcomer|A \"Robinson\" hot-air engine|Drawings on "
            "p. 216",
            "16003|28|710|219|11|Locomotives|Gordon E. Mason|Hornblocks for the Schools class, part 11|",
            "16004|28|711|226|0|Tools - Tool grinding|Dylan Campbell|Grinding a\nboring bar|A ** marks the "
            "drawings",
            "16005|28|711|230|1|Hot-air engines|Harriet Newcomer|The burner|",
            "16006|28|711|233|7|Traction engines - Steam rollers|P. U. Cunningham|Making the differential of "
            "a "
            "Foster steam tractor, part 7|",
            "16007|29|712|1|0|Electric clocks - Master clocks|Owen Pendleton|An electric master clock|",
            "16008|29|712|6|12|Workshop practice - Grinding|Helen Whitehead|Hints on drilling accurate "
            "holes, "
            "part 12|",
            "16009|29|712|11|6|Locomotives - Narrow gauge|P. I. Cook|A 3\u00bd-inch gauge quarry Hunslet, "
            "part "
            "6|The builder's own notes",
            "16010|29|712|15|0|Hot-air engines|Owen Pendleton|Why hot air?|",
        }));
    EXPECT_EQ(db.scalar("select count(*) from sqlite_master where name = 'fki_vek_idx2authors'"),
              QStringLiteral("1"));
    const QByteArray log = readBytes(db.dir() + u'/' + kImportLogName);
    const QByteArray expected = readBytes(fixture("sample_import.log"));
    // A missing fixture would read as empty, and every log starts with an empty text, so the next
    // check would then prove nothing.
    ASSERT_FALSE(expected.isEmpty());
    // The stored log is a prefix: one more line may follow it, and of that line only the ending is
    // compared.
    EXPECT_TRUE(log.startsWith(expected)) << log.constData();
    EXPECT_TRUE(log.endsWith("  End of file\r\n"));
    EXPECT_EQ(log.count("\r\n"), expected.count("\r\n") + 1);

    // A second run, and a showing of the window after it, add nothing.
    startImport();
    QTest::mouseClick(child<QPushButton>(QStringLiteral("Btn_Close")), Qt::LeftButton);
    showFromMenu(workbook);
    // The boxes now show the newest imported issue, 29/712, where the first showing gave 28/709.
    EXPECT_EQ(QStringList({text("E_vek_last_issue"), text("E_vek_last_volume")}), QStringList({"712", "29"}));
    startImport();
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.lastText().toStdString();
    EXPECT_EQ(
        QStringList({db.scalar("select count(*) from authors"), db.scalar("select count(*) from subjects"),
                     db.scalar("select count(*) from vek_idx")}),
        QStringList({"1602", "292", "16010"}));
    // The 12 rows are accounted for as 10 already in the index and 2 that are no article. With no
    // article added, the sentence about issues missing from the calendar is left out.
    EXPECT_EQ(
        text("E_import_status").toStdString(),
        std::string(
            "Import done. Rows to the work table: 0, already in the index: 10, left out as no article: 2. "
            "Added: authors 0, subjects 0, articles 0. See ins_csv_VeK_index.log."));
}

} // namespace

namespace {

using W = WorkbookWriter;

// Workbooks written for the window's tests, in the working folder.
class PreviewWindow : public ImportWindow {
protected:
    // Returns the path, so a workbook can be written and shown in one expression. A failed save is
    // reported here, and the path is returned all the same.
    QString book(const WorkbookWriter::Rows& rows, const char* name)
    {
        WorkbookWriter writer;
        writer.addSheet(rows);
        const QString path = db.dir() + u'/' + QLatin1String(name);
        EXPECT_TRUE(writer.save(path));
        return path;
    }
    // The cells follow the grid's columns from LINE to ARTICLE_TITLE: the page is fixed at 1, the
    // part is empty and the notes are left off. Subject comes before author, in the parameters as
    // in the workbook.
    static std::vector<W::Cell> article(double line, double volume, double issue, const char* subject,
                                        const char* author, const char* title)
    {
        return {W::number(line),
                W::number(volume),
                W::number(issue),
                W::number(1),
                {},
                W::text(QString::fromUtf8(subject)),
                W::text(QString::fromUtf8(author)),
                W::text(QString::fromUtf8(title))};
    }
    QString preview() const
    {
        return child<QPlainTextEdit>(QStringLiteral("M_import_preview"))->toPlainText();
    }
    QString markText(int row) const;
    QCheckBox* useExisting() const { return child<QCheckBox>(QStringLiteral("CB_use_existing_names")); }
    void startImport()
    {
        QTest::mouseClick(child<QPushButton>(QStringLiteral("Btn_Import")), Qt::LeftButton);
    }
};

// The row marks are the grid's row heads, painted beside the rows: their texts are the header's
// "rowMarks" property.
QString PreviewWindow::markText(int row) const
{
    // A row without a mark, or a header without the property, gives an empty string here and not
    // an access out of range.
    return grid()->verticalHeader()->property("rowMarks").toStringList().value(row);
}

// Regression: nothing told which rows were new, which authors and subjects would be created, that a name
// differed from an existing one only by blanks or punctuation, or that an issue was not in the calendar;
// formula cells were read as empty.
TEST_F(PreviewWindow, PreviewAndMarksShowWhatStartImportWouldDo)
{
    const QString path =
        book({W::titleRow(),
              article(12, 2, 3, "Locomotives", "J. Smith", "Old one"),
              {W::formula(30),
               W::formula(2),
               W::formula(4),
               W::number(1),
               {},
               W::text(QStringLiteral("Clocks")),
               W::text(QStringLiteral("j smith")),
               W::formulaText(QStringLiteral("A regulator"))},
              article(31, 3, 1, "Gears", "a. o'brien", "Cutting gears"),
              article(32, 3, 1, "Gears", "B. Jones", "More gears"),
              {},
              {{}, {}, {}, {}, {}, W::text(QStringLiteral("Copyright \u00a9 the publisher"))}},
             "preview.xls");
    showFromMenu(path);
    ASSERT_TRUE(dialogs.shown.empty()) << dialogs.lastText().toStdString();
    EXPECT_EQ(grid()->model()->index(1, 0).data().toString(), QStringLiteral("30"));
    EXPECT_EQ(grid()->model()->index(1, 7).data().toString(), QStringLiteral("A regulator"));
    // The six rows divide into 3 to add, 1 in the index and 2 that are no article. Close names
    // still count as new while the box is unchecked, so "j smith" and "a. o'brien" appear in both
    // lists. Gears occurs in two rows but is named once.
    EXPECT_EQ(preview(),
              QStringLiteral("Articles to add: 3. Rows already in the index: 1. Rows that are no "
                             "article: 2.\n"
                             "New authors (3): j smith; a. o'brien; B. Jones\n"
                             "New subjects (1): Gears\n"
                             "Close to a name already in the index: \"j smith\" ~ \"J. Smith\" (author 1); "
                             "\"a. o'brien\" ~ \"A. O'Brien\" (author 2)\n"
                             "Issues not in the calendar: 2/4, 3/1"));
    EXPECT_EQ(QStringList({markText(0), markText(1), markText(2), markText(3), markText(4), markText(5)}),
              QStringList({"in index", "new", "new", "new", "no article", "no article"}));
    EXPECT_FALSE(useExisting()->isChecked());
    EXPECT_EQ(useExisting()->text(), QStringLiteral("Use the existing name for close matches"));

    // The box takes the close names as the existing ones: the preview follows, and so does the run.
    useExisting()->click();
    EXPECT_TRUE(preview().contains(QStringLiteral("\nNew authors (1): B. Jones\n")))
        << preview().toStdString();
    startImport();
    ASSERT_TRUE(dialogs.shown.empty()) << dialogs.lastText().toStdString();
    // Author codes 1 and 2 are the existing J. Smith and A. O'Brien, taken for the close names;
    // only B. Jones gets a new code, 3.
    EXPECT_EQ(db.rows("select line, cod_author, article_title from vek_idx where line >= 30 order by line"),
              QStringList({"30|1|A regulator", "31|2|Cutting gears", "32|3|More gears"}));
    EXPECT_EQ(
        text("E_import_status").toStdString(),
        std::string("Import done. Rows to the work table: 3, already in the index: 1, left out as no "
                    "article: 2. Added: authors 1, subjects 1, articles 3. See ins_csv_VeK_index.log. Issues "
                    "not in the calendar: 2/4, 3/1: their year and date stay empty until they are added in "
                    "\"Maintain cross issue/date\"."));
    // After the run, its rows are in the index.
    EXPECT_TRUE(preview().startsWith(QStringLiteral("Articles to add: 0. Rows already in the index: 4.")))
        << preview().toStdString();
}

// Regression: a title row saying "Title" gave every article the title ''; password, formula and newer
// workbooks were told in the box that warns of corrupting data, or not at all.
TEST_F(PreviewWindow, RefusalsComeInAPlainWarningAndLeaveNothingToImport)
{
    std::vector<W::Cell> renamed = W::titleRow();
    // Cell 7 is the article title's heading. The row below it is a proper article, so the heading
    // alone is the reason for the refusal.
    renamed[7] = W::text(QStringLiteral("Title"));
    const QString renamedPath =
        book({renamed, article(30, 2, 4, "Clocks", "J. Smith", "Lost title")}, "renamed.xls");
    // The formula without a usable value is the third cell of the second row, hence C2 in the
    // message. Formulas that do carry a value are read, as the preview test shows.
    const QString formulaPath =
        book({W::titleRow(), {W::number(30), W::number(2), W::formulaError()}}, "formula_error.xls");
    WorkbookWriter locked;
    locked.addSheet({W::titleRow()});
    locked.setPassword(true);
    const QString lockedPath = db.dir() + QStringLiteral("/locked.xls");
    ASSERT_TRUE(locked.save(lockedPath));
    const QString newer = db.dir() + QStringLiteral("/download.xlsx");
    // This is no real workbook, just four leading bytes and a hundred filler letters, so the
    // refusal has to come without any sheet being read. The length is given because the bytes are
    // not meant as text.
    writeBytes(newer, QByteArray("PK\x03\x04", 4) + QByteArray(100, 'x'));
    struct Case {
        QString path, message;
    } cases[] = {
        {renamedPath,
         "The column \"Article_Title\" is missing from the title row of \"" + renamedPath + "\"."},
        {formulaPath, QStringLiteral("Cell C2 holds a formula; save the workbook with values only.")},
        {lockedPath, "The workbook \"" + lockedPath + "\" is protected by a password."},
        {newer, "The workbook \"" + newer +
                    "\" is an Excel 2007 or later (or OpenDocument) workbook: save it as an "
                    "Excel 97-2003 workbook (.xls) and choose that."},
    };
    for (const Case& c : cases) {
        // The messages of the case before are dropped, so the count of one below belongs to this
        // workbook alone.
        dialogs.shown.clear();
        showFromMenu(c.path);
        ASSERT_EQ(dialogs.shown.size(), 1u) << c.path.toStdString();
        EXPECT_EQ(dialogs.shown[0].kind, ScriptedDialogs::Kind::Warning);
        EXPECT_EQ(dialogs.lastText(), c.message);
        EXPECT_EQ(gridRows(), 0);
        EXPECT_EQ(text("E_csv_index_rows"), QStringLiteral("0"));
        EXPECT_EQ(preview(), QString());
        // Closing lets the next menu call start a new showing with its own file dialog.
        QTest::mouseClick(child<QPushButton>(QStringLiteral("Btn_Close")), Qt::LeftButton);
    }
    EXPECT_EQ(db.scalar("select count(*) from vek_idx"), QStringLiteral("4"));
}

// Regression: a long status line (many issues not in the calendar) grew the window past the screen.
TEST_F(PreviewWindow, ALongStatusStaysInItsLineAndWholeInItsToolTip)
{
    WorkbookWriter::Rows rows{W::titleRow()};
    for (int issue = 1; issue <= 80; ++issue)
        rows.push_back(article(100 + issue, 3, issue, "Gears", "J. Smith", "An article"));
    showFromMenu(book(rows, "many_issues.xls"));
    auto* status = child<QLineEdit>(QStringLiteral("E_import_status"));
    // Place and width are taken with the workbook read but before the run, when the status is
    // still short.
    const QRect before = status->geometry();
    const int windowWidth = w->width();
    startImport();
    // The window fits its controls to their texts once the events of the run are handled.
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialogs.shown.empty()) << dialogs.lastText().toStdString();
    EXPECT_TRUE(status->text().contains(QStringLiteral("3/1, 3/2, ")) &&
                status->text().contains(QStringLiteral("3/80")))
        << status->text().toStdString();
    // Proves that the text really is wider than its box; otherwise the unchanged geometry checked
    // next would say nothing.
    EXPECT_GT(status->fontMetrics().horizontalAdvance(status->text()), status->width());
    EXPECT_EQ(status->geometry(), before);
    EXPECT_EQ(w->width(), windowWidth);
    EXPECT_EQ(status->toolTip(), status->text());
}

// Regression: after an undo in the change history (or a write in another window) the preview still told
// of the index as it was.
TEST_F(PreviewWindow, PreviewFollowsChangesWrittenElsewhere)
{
    showFromMenu(
        book({W::titleRow(), article(31, 3, 1, "Gears", "B. Jones", "Cutting gears")}, "one_new.xls"));
    EXPECT_TRUE(preview().contains(QStringLiteral("\nNew authors (1): B. Jones\n")))
        << preview().toStdString();
    // The author is written straight into the database, past the window. The announcement that
    // follows tells the window that the table has changed, and the names are then read again on
    // their thread, so the test has to wait before it looks at the preview.
    db.exec(QStringLiteral("insert into authors values (900, 'B. Jones', NULL)"));
    TableNotifier::of(db.path()).announce(QStringLiteral("authors"), nullptr);
    QTRY_VERIFY(!w->readingIndexNames());
    EXPECT_TRUE(preview().contains(QStringLiteral("\nNew authors (0): none\n"))) << preview().toStdString();
}

// Regression: choosing another workbook meant closing the window and opening it again.
TEST_F(PreviewWindow, ChooseAnotherWorkbookReadsItInPlace)
{
    showFromMenu(fixture("title_only.xls"));
    EXPECT_EQ(gridRows(), 0);
    auto* choose = child<QPushButton>(QStringLiteral("Btn_choose_workbook"));
    EXPECT_EQ(choose->text(), QStringLiteral("C&hoose another workbook..."));
    // The answer is queued by hand because the dialog is opened by the button this time and not
    // through showFromMenu.
    dialogs.files.push_back(fixture("three_rows.xls"));
    QTest::mouseClick(choose, Qt::LeftButton);
    // Two dialogs in total: one from the showing and one from the button. No wait follows the
    // click, so the grid, the row count and the preview must be up to date when it returns.
    EXPECT_EQ(dialogs.fileAsked.size(), 2u);
    EXPECT_EQ(gridRows(), 3);
    EXPECT_EQ(text("E_csv_index_rows"), QStringLiteral("4"));
    EXPECT_TRUE(preview().startsWith(QStringLiteral("Articles to add: 3.")));
    EXPECT_EQ(text("E_import_status"), "Workbook read: \"" + fixture("three_rows.xls") + "\".");
}

// Regression: a refused statement of the final stage ended in "Import done" with articles stored under the
// author code 0.
TEST_F(PreviewWindow, RefusedStatementAddsNothingAndIsNamed)
{
    // The trigger refuses the new author that the three rows bring along. An abort raised in a
    // trigger undoes only its own statement, so the unchanged counts below depend on the run
    // rolling back the rest itself.
    db.exec(QStringLiteral("create trigger no_newman before insert on authors when new.author_name = "
                           "'P. Newman' begin select raise(abort, 'no Newman here'); end"));
    showFromMenu(fixture("three_rows.xls"));
    startImport();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_FALSE(dialogs.shown[0].isStandardError());
    EXPECT_EQ(
        dialogs.lastText(),
        QStringLiteral("The statement \"new authors\" was refused: SQLITE_CONSTRAINT - no Newman here"));
    EXPECT_EQ(
        text("E_import_status"),
        QStringLiteral("The import stopped: nothing was loaded into the index. The statement \"new authors\" "
                       "was refused: SQLITE_CONSTRAINT - no Newman here"));
    // Two authors and four entries are the numbers the sample index starts with.
    EXPECT_EQ(
        QStringList({db.scalar("select count(*) from authors"), db.scalar("select count(*) from vek_idx")}),
        QStringList({"2", "4"}));
    // The log is kept when the run is rolled back, and it ends with the reason and the outcome.
    EXPECT_TRUE(readBytes(db.dir() + u'/' + kImportLogName)
                    .endsWith("SQLITE_CONSTRAINT - no Newman here\r\n"
                              "The run was rolled back: nothing was added to the index.\r\n"));
}

} // namespace
