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
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The program as started in a working folder holding the small index, with the Find window's index built.
class FindWindow : public ::testing::Test {
protected:
    ScriptedDialogs dialogs;
    TestDb db{findRows()};

    void SetUp() override
    {
        db.chdir();
        setSettingsFilePathForTesting(db.dir() + QStringLiteral("/VeK_Indexes.ini"));
        createApplicationWindows();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(VeK_menu));
        ASSERT_TRUE(quick_find);
        quick_find->searchIndex()->waitForBuild();
        QCoreApplication::processEvents();
        ASSERT_TRUE(quick_find->searchIndex()->isReady());
    }
    void TearDown() override
    {
        destroyApplicationWindows();
        setSettingsFilePathForTesting({});
    }

    static QLineEdit* box() { return child<QLineEdit>(quick_find, QStringLiteral("E_find")); }
    static QTableView* grid() { return child<QTableView>(quick_find, QStringLiteral("DBG_find")); }
    static QString count() { return child<QLabel>(quick_find, QStringLiteral("L_find_count"))->text(); }
    static void open() { click(VeK_menu, QStringLiteral("find_articles")); }

    // Types the text over the one in the box (as a paste does, so that any character can be typed) and
    // lets the pause end.
    static void search(const QString& text)
    {
        box()->selectAll();
        box()->insert(text);
        EXPECT_TRUE(child<QTimer>(quick_find, QStringLiteral("Tmr_find"))->isActive())
            << "the search waits for a pause";
        quick_find->Tmr_findTimer();
    }
    // Every row of the grid, its columns joined by "|".
    static QStringList rows()
    {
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
    EXPECT_EQ(QApplication::focusWidget(), box());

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

    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), box()) << "Ctrl+F in the Find window";
}

TEST_F(FindWindow, TypingListsTheMatchingArticlesWithTheirCount)
{
    open();
    const QStringList titles = {"Volume", "Issue", "Year", "Page", "Author(s)", "Subject", "Article title"};
    for (int c = 0; c < titles.size(); ++c)
        EXPECT_EQ(grid()->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
    EXPECT_EQ(grid()->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);

    QTest::keyClicks(box(), QStringLiteral("emile DUPRE"));
    quick_find->Tmr_findTimer();
    EXPECT_EQ(rows(),
              QStringList{QStringLiteral("12|4|1985|9|Émile Dupré|Clocks|Régulateur: a clock escapement")});
    EXPECT_EQ(count(), QStringLiteral("1 article matches."));
    search(QStringLiteral("cra"));
    EXPECT_EQ(rows().size(), 2);
    EXPECT_EQ(count(), QStringLiteral("2 articles match."));
    search(QStringLiteral("zeppelin"));
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(count(), QStringLiteral("No article matches."));
    search(QStringLiteral("NEAR( \"crane \xf0\x9f\x9a\x82 -"));
    EXPECT_EQ(count(), QStringLiteral("No article matches."));
    search(QString(10001, u'x'));
    EXPECT_EQ(box()->text().size(), 10000) << "the longest text the box takes";
    EXPECT_EQ(count(), QStringLiteral("No article matches."));
    EXPECT_TRUE(dialogs.shown.empty()) << "no error for any input";
}

TEST_F(FindWindow, ProgressBarShowsUntilTheIndexIsReady)
{
    auto* window = new Tquick_find;
    VeK_menu->addChildForm(window);
    window->FormCreate();
    auto* bar = child<QProgressBar>(window, QStringLiteral("PB_find"));
    EXPECT_TRUE(bar->isVisibleTo(window)) << "the build's end is told through the event loop";
    auto* text = child<QLineEdit>(window, QStringLiteral("E_find"));
    text->setText(QStringLiteral("walker"));
    window->Tmr_findTimer();
    EXPECT_EQ(child<QLabel>(window, QStringLiteral("L_find_count"))->text(),
              QStringLiteral("2 articles match."))
        << "answered from LIKE meanwhile";
    window->searchIndex()->waitForBuild();
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar->isVisibleTo(window));
    delete window;
}

TEST_F(FindWindow, EnterAndDoubleClickShowTheArticleInTheQueryWindowAndLogTheQuery)
{
    open();
    search(QStringLiteral("crane"));
    ASSERT_EQ(rows().size(), 2);
    QTest::keyClick(box(), Qt::Key_Return);
    EXPECT_TRUE(v_vek_idx_query_g->isFormVisible());
    EXPECT_EQ(queryLine(), QStringLiteral("100"));
    EXPECT_EQ(child<QPushButton>(v_vek_idx_query_g, QStringLiteral("Btn_Browse"))->text(),
              QStringLiteral("B&rowse results"))
        << "the single-record layout";
    const QByteArray log = readBytes(QDir::current().filePath(kQueryLogName));
    EXPECT_TRUE(log.contains("line = '100'")) << log.constData();

    quick_find->showForm();
    const QRect second = grid()->visualRect(grid()->model()->index(1, 6));
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(queryLine(), QStringLiteral("102"));
    EXPECT_TRUE(readBytes(QDir::current().filePath(kQueryLogName)).contains("line = '102'"));
    EXPECT_TRUE(dialogs.shown.empty());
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
        const int row = box->findText(text);
        ASSERT_GE(row, 0) << name;
        box->setCurrentIndex(row);
        emit box->activated(row);
    };

    entries->moveTo(entries->locate(entries->fieldIndex(QStringLiteral("pk_vek_idx")), QStringLiteral("1")));
    typeInto("DBM_article_title", QStringLiteral("A derrick for the garden line"));
    navigator->button(DBNavigator::nbPost)->click();
    QCoreApplication::processEvents(); // the change reaches the Find window through the event loop
    EXPECT_EQ(rows(),
              QStringList{QStringLiteral("12|3|1985|5|J. Walker|Cranes|A derrick for the garden line")})
        << "an edit";

    navigator->button(DBNavigator::nbInsert)->click();
    typeInto("DBE_line", QStringLiteral("103"));
    typeInto("DBE_Volume", QStringLiteral("40"));
    typeInto("DBE_issue", QStringLiteral("7"));
    typeInto("DBE_page", QStringLiteral("44"));
    typeInto("DBM_article_title", QStringLiteral("Derrick cranes in the yard"));
    choose("DBLCB_author_name", QStringLiteral("Émile Dupré"));
    choose("DBLCB_subjects", QStringLiteral("Cranes"));
    navigator->button(DBNavigator::nbPost)->click();
    ASSERT_TRUE(dialogs.shown.empty()) << dialogs.lastText().toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(rows().size(), 2) << "an insert";

    entries->moveTo(entries->locate(entries->fieldIndex(QStringLiteral("pk_vek_idx")), QStringLiteral("1")));
    navigator->button(DBNavigator::nbDelete)->click(); // "Delete record?" answered OK
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(),
              QStringList{QStringLiteral("40|7|2001|44|Émile Dupré|Cranes|Derrick cranes in the yard")})
        << "a delete";
    EXPECT_EQ(count(), QStringLiteral("1 article matches."));
}

} // namespace

namespace {

// A file the windows created before have reported adds no box at start-up: the Find window says so in its
// count line and reports it when a search is asked for.
TEST(FindWindowWithoutIndex, AMissingFileIsToldWhenSearching)
{
    TestDb db;
    db.chdir();
    QFile::remove(db.path());
    ScriptedDialogs dialogs;
    createApplicationWindows();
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
    EXPECT_FALSE(QFileInfo::exists(db.path())) << "no file is created";
    destroyApplicationWindows();
}

} // namespace
