#include "query/frm_v_vek_idx_query_g.h"

#include "FindFixture.h"
#include "app/Startup.h"
#include "app/frm_vek_menu.h"
#include "db/RecordSet.h"
#include "forms/FontSettings.h"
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
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The query window's file: the volume and line first, then the grid's columns.
const QByteArray expectedWindowCsv =
    "\xEF\xBB\xBF"
    "volume,line,issue,year,month,page,author_name,subject,article_title,notes,user notes\r\n"
    "12,100,3,1985,February,5,\"Dupr\xC3\xA9, \xC3\x89.\",Cranes,\"The \"\"Big\"\" crane\","
    "\"two\r\nlines\",\r\n"
    "12,101,3,1985,February,9,\"Dupr\xC3\xA9, \xC3\x89.\",Cranes,Plain,,x\r\n";

// The query window's popup menu, in the program as started.
class QueryWindowExport : public ::testing::Test {
protected:
    ScriptedDialogs dialogs;
    TestDb db{quotingRows()};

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

// Asked for while the grid is being sorted, the export takes the rows in their new order.
TEST_F(QueryWindowExport, AnExportWhileTheGridSortsTakesTheNewOrder)
{
    click(v_vek_idx_query_g, QStringLiteral("MI_Close")); // the grid layout
    auto* grid = child<DBGrid>(v_vek_idx_query_g, QStringLiteral("DBG_manyrows"));
    for (int i = 0; i < 2; ++i) // by page, then reversed: 9 before 5
        emit grid->horizontalHeader()->sectionClicked(3);
    const QString path = db.dir() + QStringLiteral("/sorted.csv");
    dialogs.saveFiles = {path};
    click(v_vek_idx_query_g, QStringLiteral("MI_Export_results"));
    const QList<QByteArray> lines = readBytes(path).split('\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[1].startsWith("12,101,")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("12,100,")) << lines[2].toStdString();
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
    EXPECT_TRUE(readBytes(other).endsWith(
        "12,101,3,1985,February,9,\"Dupr\xC3\xA9, \xC3\x89.\",Cranes,Plain,,x\r\n"));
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
