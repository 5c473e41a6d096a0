/*
 * Drives the Find window as a user does, through menus, keys, clicks and typed text, and compares
 * what its widgets show with known articles. The fixture starts the application windows on a small
 * database in a folder of its own and waits for the search index, so its tests begin with an index
 * ready to answer. A search passes from the text box through a pause timer to a search thread, and
 * the answer comes back by the event loop; tests therefore call the timer's handler themselves and
 * wait before reading the grid or the count. Message boxes are recorded in the dialogs member,
 * which lets a test prove that none appeared. The last test works without the fixture, because the
 * database file must be gone before the windows exist.
 */
#include "query/frm_quick_find.h"

#include "FindFixture.h"
#include "app/Startup.h"
#include "app/frm_vek_about.h"
#include "app/frm_vek_menu.h"
#include "db/RecordSet.h"
#include "forms/FontSettings.h"
#include "maintenance/frm_vek_idx.h"
#include "query/QueryLog.h"
#include "query/SearchIndex.h"
#include "query/frm_v_vek_idx_query_g.h"
#include "support/Files.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/Widgets.h"
#include "widgets/DBLookupComboBox.h"
#include "widgets/DBNavigator.h"
#include "widgets/ErrorBox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The program as started in a working folder holding the small index, with the Find window's index built.
class FindWindow : public ::testing::Test {
protected:
    // Both members exist before SetUp runs and outlive TearDown, so boxes raised while the windows
    // start are recorded, and the database object is still there when the windows are destroyed.
    ScriptedDialogs dialogs;
    TestDb db{findRows()};

    void SetUp() override
    {
        // The working folder and the settings path come before the windows, so that these start on
        // the test's own database and write to the test's own settings file.
        db.chdir();
        setSettingsFilePathForTesting(db.dir() + QStringLiteral("/VeK_Indexes.ini"));
        createApplicationWindows();
        // An ASSERT that fails in SetUp keeps the test body from running, but TearDown still runs
        // and destroys the windows.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(VeK_menu));
        ASSERT_TRUE(quick_find);
        // Waiting for the build is not enough: the window hears of its end through the event loop,
        // so the events are processed before a test looks at the widgets.
        quick_find->searchIndex()->waitForBuild();
        QCoreApplication::processEvents();
        ASSERT_TRUE(quick_find->searchIndex()->isReady());
    }
    void TearDown() override
    {
        destroyApplicationWindows();
        // The path is static state that would outlast this test; clearing it keeps a later test
        // from using a file in this one's folder.
        setSettingsFilePathForTesting({});
    }

    // The widgets are looked up afresh at each call instead of being kept, so these helpers go on
    // working after a test has destroyed and recreated the windows.
    static QLineEdit* box() { return child<QLineEdit>(quick_find, QStringLiteral("E_find")); }
    static QTableView* grid() { return child<QTableView>(quick_find, QStringLiteral("DBG_find")); }
    static QString count() { return child<QLabel>(quick_find, QStringLiteral("L_find_count"))->text(); }
    // Shows the window from the menu, with the main window active, as a user's click leaves it.
    static void open()
    {
        // QApplication::focusWidget() is null while no window of the program is active, so tests
        // that send keys to it depend on the wait for activation here.
        click(VeK_menu, QStringLiteral("find_articles"));
        VeK_menu->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(VeK_menu));
    }

    // Types the text over the one in the box (as a paste does, so that any character can be typed) and
    // lets the pause end.
    static void search(const QString& text)
    {
        // Selecting everything first makes the insert replace the old text; without it the new
        // search would be appended to the last one. insert() also respects the box's length limit.
        box()->selectAll();
        box()->insert(text);
        EXPECT_TRUE(child<QTimer>(quick_find, QStringLiteral("Tmr_find"))->isActive())
            << "the search waits for a pause";
        // The handler is called directly, so no test has to sit out the pause; the check above has
        // already shown that typing started the timer.
        quick_find->Tmr_findTimer();
        waitForAnswer();
    }
    // Lets the answer of the search thread come through the event loop.
    static void waitForAnswer(Tquick_find* window = quick_find)
    {
        // qWaitFor runs the event loop until the condition holds or its time limit passes, and
        // returns at once when no search is running. The default argument is evaluated at each
        // call, so it names the current Find window even after a restart.
        EXPECT_TRUE(QTest::qWaitFor([window] { return !window->isSearching(); })) << "no answer came";
    }
    // Every row of the grid, its columns joined by "|".
    static QStringList rows()
    {
        // Nine columns give eight bars, and an empty last column leaves a bar at the end: an
        // article with notes but no user notes ends in "after Dupré|".
        QStringList r;
        const QAbstractItemModel* m = grid()->model();
        for (int row = 0; row < m->rowCount(); ++row) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                cells << m->index(row, c).data().toString();
            r << cells.join(u'|');
        }
        return r;
    }
    static QString queryLine()
    {
        return child<QLineEdit>(v_vek_idx_query_g, QStringLiteral("DBE_line"))->text();
    }
};

TEST_F(FindWindow, MenuItemAndCtrlFFromAnyWindowShowIt)
{
    const QList<QAction*> top = VeK_menu->menuBar()->actions();
    ASSERT_FALSE(top.isEmpty());
    EXPECT_EQ(top.back()->objectName(), QStringLiteral("find_articles"));
    EXPECT_EQ(top.back()->text(), QStringLiteral("&9.Find articles"));
    EXPECT_EQ(top[top.size() - 2]->objectName(), QStringLiteral("about"));
    EXPECT_FALSE(quick_find->isFormVisible()) << "hidden until asked for";

    open();
    EXPECT_TRUE(quick_find->isFormVisible());
    EXPECT_EQ(quick_find->windowTitle(), QStringLiteral("Find articles"));
    // The box is the line edit inside an editable combo box, and Qt gives the focus to the combo
    // box on its behalf, hence the comparison with the parent.
    EXPECT_EQ(QApplication::focusWidget(), box()->parentWidget());

    // The window is hidden before each shortcut is tried, so that its being visible afterwards can
    // only come from that key press.
    quick_find->hideForm();
    click(VeK_menu, QStringLiteral("about"));
    ASSERT_TRUE(QTest::qWaitForWindowActive(zel_about));
    QTest::keyClick(zel_about, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(quick_find->isFormVisible()) << "Ctrl+F in the About window";

    quick_find->hideForm();
    click(VeK_menu, QStringLiteral("query_VeK_Index"));
    VeK_menu->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(VeK_menu));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(quick_find->isFormVisible()) << "Ctrl+F in the query window";

    // Here the window is already visible, so the thing to check is the focus: it must move from
    // the grid back to the search line.
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), box()->parentWidget()) << "Ctrl+F in the Find window";
}

TEST_F(FindWindow, TypingListsTheMatchingArticlesWithTheirCount)
{
    open();
    const QStringList titles = {"Volume",  "Issue",         "Year",  "Page",      "Author(s)",
                                "Subject", "Article title", "Notes", "User notes"};
    for (int c = 0; c < titles.size(); ++c)
        EXPECT_EQ(grid()->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
    EXPECT_EQ(grid()->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);

    // Real key presses are used this once instead of search(), and the unaccented, oddly cased
    // text must still find the accented author.
    QTest::keyClicks(box(), QStringLiteral("emile DUPRE"));
    quick_find->Tmr_findTimer();
    waitForAnswer();
    EXPECT_EQ(rows(), QStringList{QStringLiteral(
                          "12|4|1985|9|Émile Dupré|Clocks|Régulateur: a clock escapement|after Dupré|")});
    EXPECT_EQ(count(), QStringLiteral("1 article matches."));
    search(QStringLiteral("cra"));
    EXPECT_EQ(rows().size(), 2);
    EXPECT_EQ(count(), QStringLiteral("2 articles match."));
    search(QStringLiteral("zeppelin"));
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(count(), QStringLiteral("No article matches."));
    // Operators, an open quote, an emoji and a lone hyphen together must give an ordinary empty
    // answer, not a syntax error.
    search(QStringLiteral("NEAR( \"crane \xf0\x9f\x9a\x82 -"));
    EXPECT_EQ(count(), QStringLiteral("No article matches."));
    // One character more than the limit is offered, so a length of 10000 shows that the box cut
    // the text and the search still ran on what was left.
    search(QString(10001, u'x'));
    EXPECT_EQ(box()->text().size(), 10000) << "the longest text the box takes";
    EXPECT_EQ(count(), QStringLiteral("No article matches."));
    EXPECT_TRUE(dialogs.shown.empty()) << "no error for any input";
}

TEST_F(FindWindow, ProgressBarShowsUntilTheIndexIsReady)
{
    // A second Find window is made because the fixture's own has finished its build. FormCreate()
    // starts a new one, and no events are processed before the bar is checked.
    auto* window = new Tquick_find;
    VeK_menu->addChildForm(window);
    window->FormCreate();
    auto* bar = child<QProgressBar>(window, QStringLiteral("PB_find"));
    // The window itself was never shown, so isVisible() would be false for its children in any
    // case; isVisibleTo() asks whether the bar would show if the window did.
    EXPECT_TRUE(bar->isVisibleTo(window)) << "the build's end is told through the event loop";
    auto* text = child<QLineEdit>(window, QStringLiteral("E_find"));
    text->setText(QStringLiteral("walker"));
    window->Tmr_findTimer();
    auto* count = child<QLabel>(window, QStringLiteral("L_find_count"));
    // The build runs beside this code and may already be finished here, so the interim text is
    // checked only while the index is not ready. The final answer is the same either way.
    if (!window->searchIndex()->isReady()) {
        EXPECT_EQ(count->text(), QStringLiteral("Preparing the search…")) << "no other answer meanwhile";
    }
    waitForAnswer(window);
    EXPECT_EQ(count->text(), QStringLiteral("2 articles match.")) << "the index's answer";
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar->isVisibleTo(window));
    delete window;
}

// Enter and a double click show the chosen article by its key, even where another article has the same
// line; the edit button opens the index entry window on exactly that entry, and the query window is left as
// the user left it.
TEST_F(FindWindow, EnterShowsTheChosenArticleAndEditOpensItsEntry)
{
    db.exec(
        QStringLiteral("insert into vek_idx values (5, 102, 40, 7, 13, 1, 1, 1, 'Crane jibs', NULL, NULL)"));
    open();
    search(QStringLiteral("crane"));
    ASSERT_EQ(rows().size(), 3);
    auto* pane = child<QTextEdit>(quick_find, QStringLiteral("M_find_article"));
    auto* edit = child<QPushButton>(quick_find, QStringLiteral("Btn_find_edit"));
    EXPECT_EQ(edit->text(), QStringLiteral("&Edit in the index entry window"));
    EXPECT_FALSE(edit->isEnabled()) << "no article shown yet";
    QTest::keyClick(box(), Qt::Key_Return);
    EXPECT_TRUE(pane->toPlainText().contains(QStringLiteral("A steam crane for the garden line")));
    EXPECT_TRUE(pane->toHtml().contains(QStringLiteral("#ffe066;\">crane</span>")))
        << "the matched word marked: " << pane->toHtml().toStdString();

    // Articles 3 and 5 share line 102.
    const QRect last = grid()->visualRect(grid()->model()->index(2, 6));
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, last.center());
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, last.center());
    EXPECT_TRUE(pane->toPlainText().contains(QStringLiteral("Crane jibs")))
        << pane->toPlainText().toStdString();
    EXPECT_FALSE(pane->toPlainText().contains(QStringLiteral("hooks")));
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_Up);
    QTest::keyClick(grid(), Qt::Key_Return);
    EXPECT_TRUE(pane->toPlainText().contains(QStringLiteral("Crane hooks"))) << "Enter on the grid";
    // The pane gives more than the grid: the month and the line number have no column there.
    for (const char* text : {"Volume 40", "Issue 7", "Year 2001", "Month April", "Page 12", "Line 102",
                             "A. O'Brien", "Cranes", "AND OR NOT", "my copy"})
        EXPECT_TRUE(pane->toPlainText().contains(QString::fromUtf8(text))) << text;

    ASSERT_TRUE(edit->isEnabled());
    // Alt+E is the access key of the "&Edit" button. The press ends through the event loop, so the
    // entry window is awaited rather than checked at once.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([] { return vek_idx->isFormVisible(); }));
    auto* entries = child<RecordSet>(vek_idx, QStringLiteral("Sqlite3DS_vek_idx"));
    // Key 3, not 5, proves that the entry was located by its key.
    EXPECT_EQ(entries->asString(QStringLiteral("pk_vek_idx")), QStringLiteral("3"));
    EXPECT_EQ(entries->asString(QStringLiteral("article_title")),
              QStringLiteral("Crane hooks and \"safe\" loads"));
    EXPECT_FALSE(v_vek_idx_query_g->isFormVisible()) << "the query window is not touched";
    // A missing log file stands as proof that the edit button did not go by way of the query
    // window.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(kQueryLogName))) << "no query was run";
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(FindWindow, CloseButtonAndEscapeCloseItAndTheGridFitsItsColumns)
{
    open();
    auto* close = child<QPushButton>(quick_find, QStringLiteral("Btn_find_close"));
    EXPECT_EQ(close->text(), QStringLiteral("&Close"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // the line, where the window opens
    EXPECT_FALSE(quick_find->isFormVisible()) << "Escape";
    open();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
    // An access key presses its button as a click does, shown for a moment first.
    EXPECT_TRUE(QTest::qWaitFor([] { return !quick_find->isFormVisible(); })) << "Alt+C";
    EXPECT_EQ(box()->text(), QString()) << "no c typed";
    open();
    search(QStringLiteral("crane"));
    QHeaderView* header = grid()->horizontalHeader();
    // The columns together may not be wider than the visible area. Column 6 is the article title
    // and column 4 the author, the pair compared next.
    EXPECT_LE(header->length(), grid()->viewport()->width()) << "no sideways scrolling";
    EXPECT_GE(header->sectionSize(6), header->sectionSize(4)) << "the title takes what is left";
    EXPECT_FALSE(grid()->horizontalScrollBar()->isVisible());
}

// A click on a column title sorts by it, a second click reverses; equal values keep the key order, and the
// chosen article stays chosen.
TEST_F(FindWindow, AClickOnAColumnTitleSortsTheResults)
{
    open();
    search(QStringLiteral("1985 OR 2001"));
    ASSERT_EQ(rows().size(), 4);
    // In key order row 2 is article 3, "Crane hooks". Its row is followed through the sorts below:
    // 1 when titles ascend, 2 when they descend.
    grid()->setCurrentIndex(grid()->model()->index(2, 0)); // article 3
    auto column = [](int c) {
        QStringList values;
        for (int row = 0; row < grid()->model()->rowCount(); ++row)
            values << grid()->model()->index(row, c).data().toString();
        return values.join(u',');
    };
    QHeaderView* header = grid()->horizontalHeader();
    auto clickTitle = [&](int c) {
        // The click lands in the middle of the title, clear of the section edges, where a press
        // would begin a resize instead of a sort.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, 5));
        waitForAnswer();
    };
    clickTitle(6);
    EXPECT_EQ(column(6), QStringLiteral("A steam crane for the garden line,Crane hooks and \"safe\" loads,"
                                        "Régulateur: a clock escapement,Steamers of the lake"))
        << "case and accents as the search folds them";
    EXPECT_EQ(grid()->currentIndex().row(), 1) << "the chosen article stays chosen";
    clickTitle(6);
    EXPECT_EQ(column(6), QStringLiteral("Steamers of the lake,Régulateur: a clock escapement,"
                                        "Crane hooks and \"safe\" loads,A steam crane for the garden line"));
    EXPECT_EQ(grid()->currentIndex().row(), 2);
    // Volumes 12, 12, 40, 40 contain two ties. Articles 1 and 2 and then 3 and 4 must stand in key
    // order, not in the title order left by the previous click.
    clickTitle(0);
    EXPECT_EQ(column(6), QStringLiteral("A steam crane for the garden line,Régulateur: a clock escapement,"
                                        "Crane hooks and \"safe\" loads,Steamers of the lake"))
        << "volume 12 before 40, equal volumes in key order";
    search(QStringLiteral("1985 OR 2001 OR crane"));
    EXPECT_EQ(column(0), QStringLiteral("12,12,40,40")) << "a new search keeps the order";
}

// The Find grid has the query window's Export and Copy: volume and line first, every found article.
TEST_F(FindWindow, ExportAndCopyTakeTheFoundArticles)
{
    open();
    search(QStringLiteral("crane"));
    ASSERT_EQ(rows().size(), 2);
    // The path is given without an extension; the export adds ".csv", as the file read below and
    // the closing message show.
    const QString path = db.dir() + QStringLiteral("/found");
    dialogs.saveFiles = {path};
    click(quick_find, QStringLiteral("MI_find_export"));
    const QByteArray csv = readBytes(path + QStringLiteral(".csv"));
    // The file begins with a UTF-8 byte order mark and ends its lines with CR LF. A field holding
    // quotes is itself quoted with the inner ones doubled, and empty notes still keep their
    // commas.
    EXPECT_EQ(csv,
              QByteArray("\xef\xbb\xbfvolume,line,issue,year,month,page,author_name,subject,article_title,"
                         "notes,user_notes\r\n"
                         "12,100,3,1985,February,5,J. Walker,Cranes,A steam crane for the garden line,,\r\n"
                         "40,102,7,2001,April,12,A. O'Brien,Cranes,\"Crane hooks and \"\"safe\"\" loads\","
                         "AND OR NOT,my copy\r\n"));
    EXPECT_EQ(dialogs.lastText(),
              QStringLiteral("2 rows were written to \"%1.csv\".").arg(QDir::toNativeSeparators(path)));
    // Copy takes the current row alone under a heading line, where the export took both articles.
    // Row 1 is article 3, whose quoted title shows the same doubling between tabs.
    grid()->setCurrentIndex(grid()->model()->index(1, 0));
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(
        QGuiApplication::clipboard()->text(),
        QStringLiteral("volume\tline\tissue\tyear\tmonth\tpage\tauthor_name\tsubject\tarticle_title\tnotes\t"
                       "user_notes\n40\t102\t7\t2001\tApril\t12\tA. O'Brien\tCranes\t"
                       "\"Crane hooks and \"\"safe\"\" loads\"\tAND OR NOT\tmy copy\n"));
}

TEST_F(FindWindow, TheLineRemembersTheLastSearchesInTheSettingsFile)
{
    // Settings from elsewhere are put in the file first, so that the test can show that saving the
    // searches leaves those lines as they were.
    writeBytes(db.dir() + QStringLiteral("/VeK_Indexes.ini"), "[Settings]\r\nFont=Arial\r\nFontSize=11\r\n");
    open();
    auto* line = child<QComboBox>(quick_find, QStringLiteral("CB_find"));
    // Each search is confirmed with Enter. After 22 of them the list of 20 runs from "crane 22"
    // down to "crane 3", and the two oldest have dropped out.
    for (int i = 1; i <= 22; ++i) {
        search(QStringLiteral("crane %1").arg(i));
        QTest::keyClick(box(), Qt::Key_Return);
    }
    ASSERT_EQ(line->count(), 20);
    EXPECT_EQ(line->itemText(0), QStringLiteral("crane 22"));
    EXPECT_EQ(line->itemText(19), QStringLiteral("crane 3"));
    const QByteArray ini = readBytes(db.dir() + QStringLiteral("/VeK_Indexes.ini"));
    EXPECT_TRUE(ini.startsWith("[Settings]\r\nFont=Arial\r\nFontSize=11\r\n")) << ini.constData();
    EXPECT_TRUE(ini.contains("Search1=crane 22")) << ini.constData();
    // The carriage return belongs to the check: without it "crane 2" would also be found inside
    // "crane 20", "crane 21" and "crane 22".
    EXPECT_FALSE(ini.contains("crane 2\r")) << "only the last 20";

    // A new start offers them again.
    destroyApplicationWindows();
    createApplicationWindows();
    open();
    // The combo box is looked up again because the earlier pointer belonged to a window that has
    // been destroyed.
    line = child<QComboBox>(quick_find, QStringLiteral("CB_find"));
    ASSERT_EQ(line->count(), 20);
    EXPECT_EQ(line->itemText(0), QStringLiteral("crane 22"));
    // Qt emits activated() only for a choice made by the user, not for setCurrentIndex(), so the
    // test emits it to play the user's part.
    line->setCurrentIndex(1);
    emit line->activated(1);
    waitForAnswer();
    EXPECT_EQ(box()->text(), QStringLiteral("crane 21"));
    EXPECT_EQ(count(), QStringLiteral("No article matches."));
    quick_find->searchIndex()->waitForBuild();
}

// An insert, an edit and a delete made in the index entry window are in the Find window's list at once.
TEST_F(FindWindow, FollowsTheChangesOfTheIndexEntryWindowAtOnce)
{
    open();
    search(QStringLiteral("derrick"));
    EXPECT_TRUE(rows().isEmpty());

    click(VeK_menu, QStringLiteral("maintain_VeK_idx"));
    auto* entries = child<RecordSet>(vek_idx, QStringLiteral("Sqlite3DS_vek_idx"));
    auto* navigator = child<DBNavigator>(vek_idx, QStringLiteral("DBN_vek_idx"));
    auto typeInto = [](const char* name, const QString& text) {
        type(child(vek_idx, QLatin1String(name)), text);
    };
    auto choose = [](const char* name, const QString& text) {
        auto* box = child<DBLookupComboBox>(vek_idx, QLatin1String(name));
        // findText() gives -1 for a missing entry. The ASSERT then leaves only this lambda, not
        // the test, which goes on with a recorded failure.
        const int row = box->findText(text);
        ASSERT_GE(row, 0) << name;
        box->setCurrentIndex(row);
        emit box->activated(row);
    };

    // The record is found by its key, so the test does not depend on where the entry window
    // happens to stand.
    entries->moveTo(entries->locate(entries->fieldIndex(QStringLiteral("pk_vek_idx")), QStringLiteral("1")));
    typeInto("DBM_article_title", QStringLiteral("A derrick for the garden line"));
    navigator->button(DBNavigator::nbPost)->click();
    // The change reaches the Find window through the event loop, and the search is asked again.
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return rows().size() == 1 && rows().front().contains(QStringLiteral("derrick")); }));
    EXPECT_EQ(rows(),
              QStringList{QStringLiteral("12|3|1985|5|J. Walker|Cranes|A derrick for the garden line||")})
        << "an edit";

    navigator->button(DBNavigator::nbInsert)->click();
    typeInto("DBE_line", QStringLiteral("103"));
    typeInto("DBE_Volume", QStringLiteral("40"));
    typeInto("DBE_issue", QStringLiteral("7"));
    typeInto("DBE_page", QStringLiteral("44"));
    typeInto("DBM_article_title", QStringLiteral("Derrick cranes in the yard"));
    // The year is not typed anywhere: the grid's 2001 follows from volume 40 and issue 7, just as
    // the author and subject are chosen from their own lists.
    choose("DBLCB_author_name", QStringLiteral("Émile Dupré"));
    choose("DBLCB_subjects", QStringLiteral("Cranes"));
    navigator->button(DBNavigator::nbPost)->click();
    // This check has to come before the delete, whose question is itself a box and would be
    // recorded too.
    ASSERT_TRUE(dialogs.shown.empty()) << dialogs.lastText().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([] { return rows().size() == 2; })) << "an insert";

    // Deleting article 1 must leave just the inserted one, which shows that the earlier edit and
    // the insert are followed separately.
    entries->moveTo(entries->locate(entries->fieldIndex(QStringLiteral("pk_vek_idx")), QStringLiteral("1")));
    navigator->button(DBNavigator::nbDelete)->click(); // "Delete record?" answered OK
    EXPECT_TRUE(QTest::qWaitFor([] { return rows().size() == 1; })) << "a delete";
    EXPECT_EQ(rows(),
              QStringList{QStringLiteral("40|7|2001|44|Émile Dupré|Cranes|Derrick cranes in the yard||")})
        << "a delete";
    EXPECT_EQ(count(), QStringLiteral("1 article matches."));
}

} // namespace

namespace {

// A file the windows created before have reported adds no box at start-up: the Find window says so in its
// count line and reports it when a search is asked for.
TEST(FindWindowWithoutIndex, AMissingFileIsToldWhenSearching)
{
    // The file is removed before the windows are created, so they start without a database; the
    // fixture would have built the index first.
    TestDb db;
    db.chdir();
    QFile::remove(db.path());
    ScriptedDialogs dialogs;
    createApplicationWindows();
    // Other windows may have shown boxes of their own at the start, so the later check counts from
    // here and expects exactly one more.
    const size_t atStart = dialogs.shown.size();
    click(VeK_menu, QStringLiteral("find_articles"));
    EXPECT_TRUE(child<QLabel>(quick_find, QStringLiteral("L_find_count"))
                    ->text()
                    .contains(QStringLiteral("does not exist")));
    child<QLineEdit>(quick_find, QStringLiteral("E_find"))->setText(QStringLiteral("crane"));
    guarded([] { quick_find->Tmr_findTimer(); }); // as the pause's end runs it

    ASSERT_EQ(dialogs.shown.size(), atStart + 1);
    EXPECT_TRUE(dialogs.lastText().contains(QStringLiteral("\"VeK_idx.db\" does not exist")))
        << dialogs.lastText().toStdString();
    // SQLite by default creates a missing file when it opens one, so the test makes sure that
    // neither the start nor the search left an empty database behind.
    EXPECT_FALSE(QFileInfo::exists(db.path())) << "no file is created";
    destroyApplicationWindows();
}

} // namespace
