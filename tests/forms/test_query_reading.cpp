#include "app/Startup.h"
#include "app/frm_vek_menu.h"
#include "db/RecordSet.h"
#include "maintenance/frm_vek_idx.h"
#include "query/frm_v_vek_idx_query_g.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/Widgets.h"
#include "widgets/DBGrid.h"
#include "widgets/DBNavigator.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The program as started, with the query window's rows read one row in each slice, so that each pass of
// the event loop reads one more.
class QueryReading : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.chdir();
        createApplicationWindows();
        results = child<RecordSet>(v_vek_idx_query_g, QStringLiteral("Sqlite3DS_v_vek_idx"));
        results->setSliceLimits(1, 0);
    }
    void TearDown() override { destroyApplicationWindows(); }

    QString found() const
    {
        return child<QLineEdit>(v_vek_idx_query_g, QStringLiteral("DBE_records_found"))->text();
    }
    QString shownLine() const
    {
        return child<QLineEdit>(v_vek_idx_query_g, QStringLiteral("DBE_line"))->text();
    }
    int gridRows() const
    {
        return child<DBGrid>(v_vek_idx_query_g, QStringLiteral("DBG_manyrows"))->model()->rowCount();
    }
    QToolButton* navigator(DBNavigator::Button b) const
    {
        return child<DBNavigator>(v_vek_idx_query_g, QStringLiteral("DBN_vek_idx_query"))->button(b);
    }
    void readSlice() const { QCoreApplication::processEvents(); }
    void readOn() const
    {
        while (results->isReading())
            QCoreApplication::processEvents();
    }
    // Until the order of a sort under way is applied.
    void sortedOn() const
    {
        while (results->isSorting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    TestDb db{sampleRows()};
    ScriptedDialogs dialogs;
    RecordSet* results = nullptr;
};

} // namespace

// The first row and the count are shown at once; the grid, the navigator and the count work while the
// rest is read, and another window's post is written meanwhile and seen by the rows read after it.
TEST_F(QueryReading, TheGridTheNavigatorTheCountAndAPostWorkWhileItReads)
{
    click(VeK_menu, QStringLiteral("query_VeK_Index"));
    ASSERT_TRUE(results->isReading());
    EXPECT_EQ(results->recordCount(), 1);
    EXPECT_EQ(shownLine(), QStringLiteral("10"));
    EXPECT_EQ(found(), QStringLiteral("4")) << "the count of the whole index, at once";
    EXPECT_EQ(gridRows(), 1);
    EXPECT_FALSE(navigator(DBNavigator::nbNext)->isEnabled());

    readSlice();
    EXPECT_EQ(gridRows(), 2);
    EXPECT_TRUE(navigator(DBNavigator::nbNext)->isEnabled()) << "a row to go on to has come";
    navigator(DBNavigator::nbLast)->click();
    EXPECT_EQ(results->recNo(), 1);
    EXPECT_EQ(shownLine(), QStringLiteral("11"));

    // A post in the index entry window, while the query window still reads.
    click(VeK_menu, QStringLiteral("maintain_VeK_idx"));
    RecordSet* entries = child<RecordSet>(vek_idx, QStringLiteral("Sqlite3DS_vek_idx"));
    entries->last();
    ASSERT_EQ(entries->asString(QStringLiteral("line")), QStringLiteral("13"));
    type(child<QPlainTextEdit>(vek_idx, QStringLiteral("DBM_user_notes")), QStringLiteral("seen later"));
    child<DBNavigator>(vek_idx, QStringLiteral("DBN_vek_idx"))->button(DBNavigator::nbPost)->click();
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.lastText().toStdString();
    EXPECT_EQ(db.scalar(QStringLiteral("select user_notes from vek_idx where line = 13")),
              QStringLiteral("seen later"));
    ASSERT_TRUE(results->isReading());

    readOn();
    EXPECT_EQ(results->recordCount(), 4);
    EXPECT_EQ(gridRows(), 4);
    EXPECT_EQ(found(), QStringLiteral("4"));
    EXPECT_EQ(results->recNo(), 1) << "the cursor stays where the user put it";
    EXPECT_EQ(results->valueAt(3, results->fieldIndex(QStringLiteral("user_notes"))),
              QStringLiteral("seen later"));
    EXPECT_TRUE(dialogs.shown.empty());
}

// A count that the table cannot give is that of the rows read so far, and grows with them.
TEST_F(QueryReading, ACountOfTheRowsGrowsWithThem)
{
    click(VeK_menu, QStringLiteral("query_VeK_Index"));
    readOn();
    click(v_vek_idx_query_g, QStringLiteral("Btn_EntQry"));
    type(child<QLineEdit>(v_vek_idx_query_g, QStringLiteral("E_author_name")), QStringLiteral("i"));
    click(v_vek_idx_query_g, QStringLiteral("Btn_ExecQry"));
    ASSERT_TRUE(results->isReading());
    EXPECT_EQ(found(), QStringLiteral("1"));
    readSlice();
    EXPECT_EQ(found(), QStringLiteral("2"));
    readOn();
    EXPECT_EQ(found(), QStringLiteral("4"));
    EXPECT_EQ(found().toInt(), results->recordCount());

    click(v_vek_idx_query_g, QStringLiteral("Btn_EntQry"));
    type(child<QLineEdit>(v_vek_idx_query_g, QStringLiteral("E_author_name")), QStringLiteral("nobody"));
    click(v_vek_idx_query_g, QStringLiteral("Btn_ExecQry"));
    readOn();
    EXPECT_EQ(child<QLineEdit>(v_vek_idx_query_g, QStringLiteral("E_messages"))->text(),
              QStringLiteral("No records were found obeying Your criteria."));
    EXPECT_TRUE(
        child<QLineEdit>(v_vek_idx_query_g, QStringLiteral("E_author_name"))->isVisibleTo(v_vek_idx_query_g));
}

namespace {

// Clicks the title of a column of the query window's grid.
void clickTitle(int column)
{
    auto* grid = child<DBGrid>(v_vek_idx_query_g, QStringLiteral("DBG_manyrows"));
    QHeaderView* header = grid->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

QStringList linesShown(const RecordSet* rs)
{
    QStringList lines;
    for (int r = 0; r < rs->recordCount(); ++r)
        lines << rs->valueAt(r, rs->fieldIndex(QStringLiteral("line")));
    return lines;
}

} // namespace

// A click on a column title sorts by that column, a second click reverses; equal values keep their order,
// the chosen row stays chosen and current, the months go by the calendar.
TEST_F(QueryReading, AClickOnATitleSortsAndASecondReverses)
{
    results->setSliceLimits(0, 0);
    click(VeK_menu, QStringLiteral("query_VeK_Index"));
    click(v_vek_idx_query_g, QStringLiteral("Btn_Browse"));
    auto* grid = child<DBGrid>(v_vek_idx_query_g, QStringLiteral("DBG_manyrows"));
    grid->setFocus();
    grid->selectRow(1); // line 11
    ASSERT_EQ(results->recNo(), 1);

    const struct {
        int column;
        const char* title;
        QStringList lines;
    } clicks[] = {
        {3, "page", {"12", "10", "11", "13"}},
        {3, "page again", {"13", "11", "10", "12"}},
        {0, "issue", {"10", "11", "13", "12"}},       // issues 1, 2, 3, 3: equal ones keep their order
        {0, "issue again", {"13", "12", "11", "10"}}, // and again reversed
        {4, "author", {"12", "11", "13", "10"}},      // A. O'Brien before J. Smith
        {2, "month by the date", {"10", "11", "12", "13"}},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.title);
        clickTitle(c.column);
        sortedOn();
        EXPECT_EQ(linesShown(results), c.lines);
        EXPECT_EQ(grid->sortColumn(), c.column);
        EXPECT_EQ(results->asString(QStringLiteral("line")), QStringLiteral("11")) << "the current row stays";
        const QModelIndexList chosen = grid->selectionModel()->selectedRows();
        ASSERT_EQ(chosen.size(), 1);
        EXPECT_EQ(chosen[0].row(), results->recNo());
    }
    EXPECT_EQ(grid->horizontalHeader()->sortIndicatorSection(), 2);

    // Rows read afresh drop the sort.
    click(v_vek_idx_query_g, QStringLiteral("Btn_Browse"));
    click(v_vek_idx_query_g, QStringLiteral("Btn_ExecQry"));
    EXPECT_EQ(grid->sortColumn(), -1);
    EXPECT_EQ(grid->horizontalHeader()->sortIndicatorSection(), -1);
}

// A sort asked for while the rows are still being read is made once they are all in.
TEST_F(QueryReading, ASortWhileItReadsIsMadeWhenEveryRowIsIn)
{
    click(VeK_menu, QStringLiteral("query_VeK_Index"));
    click(v_vek_idx_query_g, QStringLiteral("Btn_Browse"));
    ASSERT_TRUE(results->isReading());
    readSlice();
    navigator(DBNavigator::nbNext)->click(); // line 11, read in the second slice
    clickTitle(3);                           // page
    clickTitle(3);                           // page, reversed
    readOn();
    sortedOn();
    EXPECT_EQ(linesShown(results), (QStringList{"13", "11", "10", "12"})) << "every row read, in order";
    EXPECT_EQ(results->asString(QStringLiteral("line")), QStringLiteral("11"));
    EXPECT_EQ(found(), QStringLiteral("4"));
}

// While the order is found, the grid shows a busy cursor and it, the navigator, Refresh and the count go on
// working; a second click replaces the sort under way.
TEST_F(QueryReading, TheWindowWorksWhileItSortsAndASecondClickReplacesTheSort)
{
    results->setSliceLimits(0, 0);
    click(VeK_menu, QStringLiteral("query_VeK_Index"));
    click(v_vek_idx_query_g, QStringLiteral("Btn_Browse"));
    auto* grid = child<DBGrid>(v_vek_idx_query_g, QStringLiteral("DBG_manyrows"));
    ASSERT_EQ(results->recNo(), 0);
    QSignalSpy applied(results, &RecordSet::sortFinished);

    clickTitle(3); // page: 5, 7, 3, 9 for lines 10 to 13
    clickTitle(3); // and reversed, in place of the first
    ASSERT_TRUE(results->isSorting());
    for (const QWidget* w : {grid->viewport(), grid->horizontalHeader()->viewport()})
        EXPECT_EQ(w->cursor().shape(), Qt::BusyCursor) << "over the rows and the titles";
    navigator(DBNavigator::nbNext)->click();
    EXPECT_EQ(shownLine(), QStringLiteral("11"));
    EXPECT_EQ(grid->currentIndex().row(), 1);
    navigator(DBNavigator::nbRefresh)->click();
    EXPECT_EQ(found(), QStringLiteral("4"));
    ASSERT_TRUE(results->isSorting());

    sortedOn();
    EXPECT_EQ(linesShown(results), (QStringList{"13", "11", "10", "12"}));
    EXPECT_EQ(applied.size(), 1) << "the first sort's order is never applied";
    EXPECT_EQ(grid->sortColumn(), 3);
    EXPECT_EQ(grid->sortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(grid->horizontalHeader()->sortIndicatorSection(), 3);
    EXPECT_EQ(shownLine(), QStringLiteral("11")) << "the current row stays";
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(found(), QStringLiteral("4"));
    EXPECT_NE(grid->cursor().shape(), Qt::BusyCursor);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.lastText().toStdString();
}
