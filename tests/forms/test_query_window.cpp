/*
 * Drives the query window through its real widgets and compares what it shows, the SQL its record
 * sets hold and the lines its log gains. A fixture builds the test database, the main frame and
 * the window, and the tests then reach widgets by object name. The usual path is showing from the
 * menu, Btn_EntQry to enter criteria, typing, and Btn_ExecQry, which ends in display mode or back
 * in criteria mode. The AND/OR connective and the log live on between runs within one test, so the
 * loops undo their toggles and look only at what the log has gained.
 */
#include "query/frm_v_vek_idx_query_g.h"

#include "app/frm_vek_menu.h"
#include "db/RecordSet.h"
#include "query/QueryLog.h"
#include "support/MainFrame.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/Widgets.h"
#include "widgets/DBGrid.h"
#include "widgets/DBNavigator.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "support/Files.h"

#include <algorithm>
#include <cmath>

namespace {

// Each name is the tail of several widget names: "issue" gives L_issue, E_issue and DBE_issue. The
// order is not the one on the screen, which the Tab test spells out by itself.
const char* const columns[] = {"line",        "issue",   "volume",     "year",          "date", "page",
                               "author_name", "subject", "user_notes", "article_title", "notes"};
const QString noRows = QStringLiteral("No records were found obeying Your criteria.");
const QString yellowHint =
    QStringLiteral("Fields turning to yellow after you click on EntQry button promote quicker answers");

// The query window as the program builds it: a child of the main frame, created with its create handler
// in a working folder that holds a small index, and shown through the menu.
class QueryWindow : public ::testing::Test {
protected:
    QueryWindow()
        : db(sampleRows() << QStringLiteral(
                 "update vek_idx set user_notes = 'Maßstab Größe' where pk_vek_idx = 1"))
    {
        // The folder has to be current before the window is created, because the record sets are
        // expected to name VeK_idx.db by the current path.
        db.chdir();
        // The same pointer goes into the program's global and into w, so the menu's code and the
        // tests work on one window.
        w = v_vek_idx_query_g = frame.add(new Tv_vek_idx_query_g);
    }
    // A destructor body runs before the members are destroyed, so the global is already null when
    // the frame is torn down.
    ~QueryWindow() override { v_vek_idx_query_g = nullptr; }

    // Going through the menu's action instead of calling the window directly puts the menu's own
    // handler under test too. The action is found by object name; a renamed action would give a
    // null pointer here.
    void showFromMenu() { VeK_menu->findChild<QAction*>(QStringLiteral("query_VeK_Index"))->trigger(); }

    // The leading :: is needed: without it the name would resolve to this member and the call
    // would never reach the helper.
    template <typename T = QWidget> T* child(const QString& name) const { return ::child<T>(w, name); }
    // Gives the criteria box of a column, whichever kind it is. A line edit is looked for first
    // and a memo second: "issue" ends at E_issue, "notes" finds no E_notes and ends at M_notes.
    QWidget* box(const char* column) const
    {
        QWidget* b = w->findChild<QLineEdit*>(QStringLiteral("E_") + QLatin1String(column));
        return b ? b : child<QPlainTextEdit>(QStringLiteral("M_") + QLatin1String(column));
    }
    // Gives the data-aware control of a column in the same two steps. The kinds are decided
    // separately from the boxes: author_name has the line edit E_author_name but the memo control
    // DBM_author_name.
    QWidget* control(const char* column) const
    {
        QWidget* c = w->findChild<QLineEdit*>(QStringLiteral("DBE_") + QLatin1String(column));
        return c ? c : child<QPlainTextEdit>(QStringLiteral("DBM_") + QLatin1String(column));
    }
    QString boxText(const char* column) const { return textOf(box(column)); }
    // Replaces the text of a box. A line edit is cleared and receives key events, so its input
    // handling takes part; a memo gets its text in one step, which also lets a line break in. That
    // step empties the memo's undo history, so a test about undo must send keys itself.
    void type(const char* column, const QString& text) const
    {
        QWidget* b = box(column);
        if (auto* e = qobject_cast<QLineEdit*>(b)) {
            e->clear();
            QTest::keyClicks(e, text);
        } else {
            static_cast<QPlainTextEdit*>(b)->setPlainText(text);
        }
    }
    // Does the same as trigger; the two names only let a test say whether it means a button or a
    // menu item.
    void click(const char* name) const { ::click(w, QLatin1String(name)); }
    void trigger(const char* name) const { ::click(w, QLatin1String(name)); }
    RecordSet* results() const { return child<RecordSet>(QStringLiteral("Sqlite3DS_v_vek_idx")); }
    RecordSet* counts() const { return child<RecordSet>(QStringLiteral("Sqlite3DS_v_vek_idx_count")); }
    // Reads the number from the control on the form, so it covers the way from the count statement
    // to the screen and is compared as text.
    QString found() const { return child<QLineEdit>(QStringLiteral("DBE_records_found"))->text(); }
    QString message() const { return child<QLineEdit>(QStringLiteral("E_messages"))->text(); }
    // Asks whether the widget would be seen if the window were shown, so the answer holds even
    // while the window itself is hidden.
    bool shown(const QString& name) const { return child(name)->isVisibleTo(w); }
    // The window's place in the frame's client area and the size of its own client area.
    QRect frameRect() const { return {w->formLeft(), w->formTop(), w->formWidth(), w->formHeight()}; }
    QString logPath() const { return QDir(db.dir()).filePath(kQueryLogName); }
    // Raw bytes keep the CR LF line ends and the UTF-8 letters exactly as written, which
    // expectLogRun compares.
    QByteArray log() const { return readBytes(logPath()); }
    // True when every criteria box is shown and every data-aware control hidden.
    bool criteriaMode() const
    {
        // Both halves are needed: a box lying over a control that is still shown would pass a
        // check of the boxes alone.
        for (const char* c : columns)
            if (!box(c)->isVisibleTo(w) || control(c)->isVisibleTo(w))
                return false;
        return true;
    }
    // The mirror image of criteriaMode, but not its negation: a window with a mixture of boxes and
    // controls fails both. Tests should therefore expect the mode they want, not the absence of
    // the other.
    bool displayMode() const
    {
        for (const char* c : columns)
            if (box(c)->isVisibleTo(w) || !control(c)->isVisibleTo(w))
                return false;
        return true;
    }

    // Members are built in this order and destroyed in reverse, so the database folder exists
    // before the frame and outlives it.
    TestDb db;
    ScriptedDialogs dialogs;
    MainFrame frame;
    Tv_vek_idx_query_g* w = nullptr;
};

// A statement as the log writes it: on one line, a line break as "\n", a backslash as "\\".
QByteArray asLogged(QByteArray sql)
{
    // Backslashes must be doubled first. In the other order the backslash that stands for a line
    // break would be doubled as well, and a break would look like a typed backslash followed by n.
    return sql.replace("\\", "\\\\").replace("\n", "\\n");
}

// Three lines per run: the time stamp matched by pattern, then the two statements byte for byte.
void expectLogRun(const QByteArray& lines, const QByteArray& countSql, const QByteArray& resultSql)
{
    // The stamp is two parts separated by a space, then two spaces and a rule of 64 "-*" pairs,
    // 128 characters, ended by CR LF. Only its shape is checked, since the time differs from run
    // to run.
    const QRegularExpression stamp(QStringLiteral("^\\S.* \\S.*  (-\\*){64}\r\n"));
    const QRegularExpressionMatch m = stamp.match(QString::fromUtf8(lines));
    // A failed ASSERT leaves only this helper, not the calling test; it keeps the comparison below
    // from using the length of a match that does not exist.
    ASSERT_TRUE(m.hasMatch()) << lines.toStdString();
    // The rest is compared to its end, so a third statement or a second run in the passed bytes
    // fails too. The captured length counts characters and mid counts bytes, which agree as long
    // as the stamp is plain ASCII.
    EXPECT_EQ(lines.mid(m.capturedLength()).toStdString(),
              (asLogged(countSql) + "\r\n" + asLogged(resultSql) + "\r\n").toStdString());
}

// Creation checks the statements without reading a row; the first showing reads the whole view and counts
// its rows on the table.
TEST_F(QueryWindow, TheFirstShowingOpensTheWholeViewInDisplayMode)
{
    // The window already exists here, so this shows that creating it leaves both sets closed.
    EXPECT_FALSE(results()->isActive());
    EXPECT_FALSE(counts()->isActive());
    showFromMenu();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Query the VeK Index"));
    EXPECT_EQ(w->objectName(), QStringLiteral("v_vek_idx_query_g"));
    EXPECT_EQ(w->frame()->windowFlags() & Qt::WindowMaximizeButtonHint, Qt::WindowFlags());
    EXPECT_TRUE(w->frame()->windowFlags() & Qt::WindowMinimizeButtonHint);

    // The count statement yields a single row holding the number, hence one row there against four
    // in the result set. Both sets carry the view as table name although the count reads the
    // table, so name and statement are checked apart.
    const struct {
        RecordSet* rs;
        const char* sql;
        int rows;
    } sets[] = {{results(), "select * from v_vek_idx order by line", 4},
                {counts(), "select count(*) as linhas from vek_idx", 1}};
    for (const auto& s : sets) {
        EXPECT_EQ(s.rs->fileName(), QDir::currentPath() + QStringLiteral("/VeK_idx.db"));
        EXPECT_EQ(s.rs->tableName(), QStringLiteral("v_vek_idx"));
        EXPECT_EQ(s.rs->sql(), QLatin1String(s.sql));
        EXPECT_TRUE(s.rs->isActive());
        EXPECT_EQ(s.rs->recordCount(), s.rows);
    }
    EXPECT_EQ(found(), QStringLiteral("4"));
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("DBE_line"))->text(), QStringLiteral("10"));
    EXPECT_EQ(child<QPlainTextEdit>(QStringLiteral("DBM_author_name"))->toPlainText(),
              QStringLiteral("J. Smith"));
    EXPECT_TRUE(displayMode());
    for (const char* c : columns)
        EXPECT_TRUE(boxText(c).isEmpty()) << c;
    EXPECT_EQ(message(), yellowHint) << "the single-record layout's hint";
    EXPECT_FALSE(shown(QStringLiteral("DBG_manyrows")));
    // The connective carries its own spaces because it stands directly between two conditions. It
    // is in upper case only until the first toggle, which matters where logged statements are
    // compared byte for byte.
    EXPECT_EQ(w->qryOperator(), QStringLiteral(" AND "));
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("E_operator2use"))->text(), QStringLiteral("AND"));
    EXPECT_EQ(child<QToolButton>(QStringLiteral("SB_or_and"))->text(), QStringLiteral("AND"));
    // The lists are compared in order as well as in content: moving, cancelling and refreshing are
    // offered, and no other button.
    EXPECT_EQ(
        child<DBNavigator>(QStringLiteral("DBN_vek_idx_query"))->visibleButtons(),
        (QList<DBNavigator::Button>{DBNavigator::nbFirst, DBNavigator::nbPrior, DBNavigator::nbNext,
                                    DBNavigator::nbLast, DBNavigator::nbCancel, DBNavigator::nbRefresh}));
    EXPECT_EQ(child<DataSource>(QStringLiteral("DS_v_vek_idx"))->recordSet(), results());
    EXPECT_EQ(child<DataSource>(QStringLiteral("DS_v_vek_idx_count"))->recordSet(), counts());
}

// Checks the state after creation, before any showing. Showing moves several of these widgets:
// Btn_Close lies at 488 here and at 495 in the single-record layout, so a call to showFromMenu
// would break the expected places.
TEST_F(QueryWindow, ControlsCarryTheirDesign)
{
    const QColor yellow(255, 255, 128);
    const struct {
        const char* name;
        const char* caption;
        QRect rect;
    } labels[] = {
        {"L_line", "Line:", {12, 17, 35, 21}},
        {"L_issue", "Issue:", {12, 44, 44, 21}},
        {"L_volume", "Volume:", {12, 72, 59, 21}},
        {"L_year", "Year:", {12, 101, 39, 21}},
        {"L_date", "Date:", {12, 128, 40, 21}},
        {"L_page", "Page:", {12, 155, 42, 21}},
        {"L_author_name", "Author(s):", {12, 182, 71, 21}},
        {"L_subject", "Subject:", {12, 209, 59, 21}},
        {"L_article_title", "Article title:", {12, 232, 78, 21}},
        {"L_notes", "Notes:", {12, 296, 47, 21}},
        {"L_user_notes", "User notes:", {12, 363, 83, 21}},
        {"L_records_found", "The query found:", {609, 17, 120, 21}},
        {"L_found", "articles", {789, 17, 51, 21}},
        {"L_operator_used", "Operator to be used:", {588, 51, 147, 21}},
    };
    for (const auto& l : labels) {
        auto* label = child<QLabel>(QLatin1String(l.name));
        EXPECT_EQ(label->text(), QLatin1String(l.caption));
        EXPECT_EQ(label->geometry(), l.rect) << l.name;
    }
    const struct {
        const char* name;
        QRect rect;
    } places[] = {
        {"DBE_line", {96, 14, 80, 28}},
        {"DBE_issue", {96, 41, 80, 28}},
        {"DBE_volume", {96, 69, 80, 28}},
        {"DBE_year", {96, 98, 80, 28}},
        {"DBM_date", {96, 125, 300, 25}},
        {"DBE_page", {96, 152, 80, 28}},
        {"DBM_author_name", {96, 179, 770, 25}},
        {"DBM_subject", {96, 206, 770, 25}},
        {"DBM_article_title", {96, 232, 770, 64}},
        {"DBM_notes", {96, 296, 770, 64}},
        {"DBM_user_notes", {96, 360, 770, 64}},
        {"DBE_records_found", {725, 14, 55, 28}},
        {"E_operator2use", {725, 45, 55, 28}},
        {"Btn_Browse", {704, 382, 130, 30}},
        {"E_messages", {13, 422, 80, 28}},
        {"DBN_vek_idx_query", {96, 440, 230, 33}},
        {"SB_or_and", {374, 440, 55, 33}},
        {"Btn_EntQry", {457, 440, 90, 33}},
        {"Btn_ExecQry", {570, 440, 90, 33}},
        {"Btn_Close", {388, 488, 104, 33}},
        {"DBG_manyrows", {105, 518, 712, 184}},
    };
    for (const auto& p : places)
        EXPECT_EQ(child(QLatin1String(p.name))->geometry(), p.rect) << p.name;

    // The ampersand marks the access key. The four push buttons use E, y, r and C, which have to
    // stay different for each key to reach one button.
    const struct {
        const char* name;
        const char* caption;
        const char* hint;
    } buttons[] = {
        {"Btn_EntQry", "&EntQry", "Clean all the fields and accept the new criteria for the next query"},
        {"Btn_ExecQry", "ExecQr&y",
         "Execute the query with previously defined criteria or no criteria at all"},
        {"Btn_Browse", "B&rowse results", "Shows the data in a grid"},
        {"Btn_Close", "&Close", "Hide this form"},
        {"SB_or_and", "AND",
         "Toggle between the AND and OR logical operators in the queries. For more information please see "
         "the help file"},
    };
    for (const auto& b : buttons) {
        auto* button = child<QAbstractButton>(QLatin1String(b.name));
        EXPECT_EQ(button->text(), QLatin1String(b.caption));
        EXPECT_EQ(button->toolTip(), QLatin1String(b.hint));
    }
    EXPECT_EQ(child(QStringLiteral("E_operator2use"))->toolTip(),
              QStringLiteral("This is the comparison operator to be used in the next query.oprt"));
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("E_operator2use"))->alignment(), Qt::AlignCenter);
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("E_messages"))->alignment(), Qt::AlignCenter);

    // The normal colour is taken from a fresh line edit, so the check does not depend on the style
    // or palette the tests run under.
    const QColor normal = QLineEdit().palette().color(QPalette::Base);
    // Line and page are the two boxes that stay in the normal colour; the other nine are yellow.
    for (const char* c : columns) {
        const bool isYellow =
            QLatin1String(c) != QLatin1String("line") && QLatin1String(c) != QLatin1String("page");
        EXPECT_EQ(box(c)->palette().color(QPalette::Base), isYellow ? yellow : normal) << c;
    }
    // box() accepts either kind of widget, so the type is asked for here directly: these three
    // criteria have to be memos that can hold several lines.
    for (const char* memo : {"user_notes", "article_title", "notes"})
        EXPECT_TRUE(w->findChild<QPlainTextEdit*>(QStringLiteral("M_") + QLatin1String(memo))) << memo;

    auto* menu = child<QMenu>(QStringLiteral("PM_Query_G"));
    // Stops the test when the number is wrong, because the lines below index into the list.
    ASSERT_EQ(menu->actions().size(), 4); // the two export items follow these
    EXPECT_EQ(menu->actions()[0]->objectName(), QStringLiteral("MI_Close"));
    EXPECT_EQ(menu->actions()[1]->objectName(), QStringLiteral("Qry_Operator"));
    // The caption names the connective the item would switch to, not the one in use: OR while AND
    // is active.
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Query   (OR)"));
    EXPECT_EQ(menu->actions()[1]->toolTip(),
              QStringLiteral("To chose the operator to be used in the next query (OR or AND)."));
    EXPECT_EQ(w->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_TRUE(menu->toolTipsVisible()) << "the hint of Qry_Operator is shown";

    auto* grid = child<DBGrid>(QStringLiteral("DBG_manyrows"));
    // Title, field, width and minimum width of each column become one string, so a single
    // comparison covers the number and the order of the columns too. The last one reads "user
    // notes/user_notes/200/12".
    QStringList got;
    for (const DBGrid::Column& c : grid->columns())
        got << QStringLiteral("%1/%2/%3/%4").arg(c.title, c.field).arg(c.width).arg(c.minimumWidth);
    EXPECT_EQ(got.join(u' '),
              QStringLiteral("issue/issue/45/0 year/year/45/0 month/month/120/0 page/page/45/0 "
                             "author_name/author_name/200/0 subject/subject/200/0 "
                             "article_title/article_title/200/0 notes/notes/200/0 "
                             "user notes/user_notes/200/12"));
    EXPECT_TRUE(grid->isReadOnly());
    // The grid shares its data source with the single-record layout, which is why moving in one
    // layout moves the other.
    EXPECT_EQ(grid->dataSource(), child<DataSource>(QStringLiteral("DS_v_vek_idx")));
    EXPECT_EQ(grid->palette().color(QPalette::Base), w->palette().color(QPalette::Window));
}

// The single-record layout after showing, the grid layout after either switch, and back.
TEST_F(QueryWindow, LayoutsAndTheirCaptions)
{
    showFromMenu();
    ASSERT_TRUE(w->isFormVisible());
    // The same checks run after several ways of reaching this layout; the trace text tells in a
    // failure which one it was.
    auto singleRecord = [&](const char* how) {
        SCOPED_TRACE(how);
        // The left edge is the middle of the main window, less half of this window's width, plus
        // 50: 700 - 440 + 50 = 310.
        EXPECT_EQ(frameRect(), QRect(700 - 440 + 50, 60, 880, 600));
        EXPECT_EQ(w->size(), QSize(880, 600)) << "the message line at 571 is inside the client area";
        EXPECT_EQ(child(QStringLiteral("Btn_Close"))->pos(), QPoint(388, 495));
        EXPECT_EQ(child(QStringLiteral("DBN_vek_idx_query"))->pos(), QPoint(96, 440));
        EXPECT_EQ(child(QStringLiteral("SB_or_and"))->pos(), QPoint(380, 440));
        EXPECT_EQ(child(QStringLiteral("Btn_EntQry"))->pos(), QPoint(455, 440));
        EXPECT_EQ(child(QStringLiteral("Btn_ExecQry"))->pos(), QPoint(555, 440));
        EXPECT_EQ(child(QStringLiteral("Btn_Browse"))->geometry(), QRect(720, 440, 150, 30));
        EXPECT_EQ(child<QPushButton>(QStringLiteral("Btn_Browse"))->text(),
                  QStringLiteral("B&rowse results"));
        EXPECT_EQ(child<QAction>(QStringLiteral("MI_Close"))->text(), QStringLiteral("Browse results"));
        EXPECT_EQ(child(QStringLiteral("E_messages"))->geometry(), QRect(13, 571, 620, 28));
        EXPECT_EQ(message(), yellowHint);
        EXPECT_TRUE(shown(QStringLiteral("E_messages")));
        EXPECT_TRUE(child(QStringLiteral("E_messages"))->isEnabled());
        EXPECT_TRUE(child<QLineEdit>(QStringLiteral("E_messages"))->isReadOnly());
        EXPECT_FALSE(shown(QStringLiteral("DBG_manyrows")));
        // The grid layout widens the grid to 1190, so this width shows on the way back that the
        // design value is restored.
        EXPECT_EQ(child(QStringLiteral("DBG_manyrows"))->width(), 712);
        for (const char* c : columns) {
            EXPECT_TRUE(control(c)->isVisibleTo(w)) << c;
            EXPECT_EQ(control(c)->x(), 100) << c;
            // At 19, unless its text would run under the control: then it ends just before it.
            const QWidget* label = child(QStringLiteral("L_") + QLatin1String(c));
            // The limit depends on the width of the text in the current font. A text 70 wide fits,
            // as 19 + 70 + 2 = 91, and stays at 19; one 83 wide gives 104, so it moves left to 98
            // - 83 = 15.
            if (19 + label->sizeHint().width() + 2 <= 100)
                EXPECT_EQ(label->x(), 19) << c;
            else
                EXPECT_EQ(label->x() + label->sizeHint().width(), 100 - 2) << c;
        }
        for (const char* b : {"SB_or_and", "Btn_EntQry", "Btn_ExecQry"})
            EXPECT_TRUE(shown(QLatin1String(b))) << b;
    };
    auto grid = [&](const char* how) {
        SCOPED_TRACE(how);
        // The same centring rule with the wider window: 700 - 600 + 50 = 150.
        EXPECT_EQ(frameRect(), QRect(700 - 600 + 50, 65, 1200, 760));
        // The grid leaves 5 free on both sides of the 1200 wide window and ends at 650, above the
        // row of buttons at 680.
        EXPECT_EQ(child(QStringLiteral("DBG_manyrows"))->geometry(), QRect(5, 50, 1190, 600));
        EXPECT_TRUE(shown(QStringLiteral("DBG_manyrows")));
        EXPECT_EQ(child(QStringLiteral("DBN_vek_idx_query"))->pos(), QPoint(15, 680));
        EXPECT_EQ(child(QStringLiteral("Btn_Close"))->pos(), QPoint(388, 680));
        EXPECT_EQ(child(QStringLiteral("Btn_Browse"))->geometry(), QRect(775, 680, 150, 30));
        EXPECT_EQ(child<QPushButton>(QStringLiteral("Btn_Browse"))->text(), QStringLiteral("to For&m"));
        EXPECT_EQ(child<QAction>(QStringLiteral("MI_Close"))->text(), QStringLiteral("to Form"));
        for (const char* c : columns) {
            EXPECT_FALSE(control(c)->isVisibleTo(w)) << c;
            EXPECT_FALSE(shown(QStringLiteral("L_") + QLatin1String(c))) << c;
        }
        for (const char* b : {"SB_or_and", "Btn_EntQry", "Btn_ExecQry"})
            EXPECT_FALSE(shown(QLatin1String(b))) << b;
        // The number of records found stays visible here, unlike the columns' controls and the
        // query buttons.
        EXPECT_TRUE(shown(QStringLiteral("DBE_records_found")));
    };
    // The button and the menu item are each used for a full round trip, since both must switch the
    // layout and keep both captions in step.
    singleRecord("shown");
    click("Btn_Browse");
    grid("Btn_Browse");
    click("Btn_Browse");
    singleRecord("Btn_Browse back");
    trigger("MI_Close");
    grid("MI_Close");
    trigger("MI_Close");
    singleRecord("MI_Close back");

    // The place is not clamped: a narrow main window puts the grid layout at a negative left.
    VeK_menu->resize(800, 700);
    trigger("MI_Close");
    // With a main window 800 wide the left edge becomes 400 - 600 + 50 = -150.
    EXPECT_EQ(frameRect().topLeft(), QPoint(400 - 600 + 50, 65));
}

// The navigator bar moves through the rows in both layouts, and a switch keeps the current row.
TEST_F(QueryWindow, SwitchingLayoutsKeepsTheCurrentRow)
{
    showFromMenu();
    auto* bar = child<DBNavigator>(QStringLiteral("DBN_vek_idx_query"));
    auto* grid = child<DBGrid>(QStringLiteral("DBG_manyrows"));
    // Record numbers count from 0, so one step from the first row gives 1, and the last of the
    // four rows is 3.
    bar->button(DBNavigator::nbNext)->click();
    click("Btn_Browse");
    EXPECT_EQ(results()->recNo(), 1);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    bar->button(DBNavigator::nbLast)->click();
    EXPECT_EQ(grid->currentIndex().row(), 3);
    click("Btn_Browse");
    EXPECT_EQ(results()->recNo(), 3);
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("DBE_line"))->text(), QStringLiteral("13"));
}

TEST_F(QueryWindow, CloseAndShowAgainComesBackInTheSingleRecordLayout)
{
    showFromMenu();
    // Leaves the first row before closing, so that the check at the end can tell a kept position
    // from a reset one.
    results()->next();
    // The window is closed from the grid layout on purpose: only then does the second showing have
    // a layout to put back.
    click("Btn_Browse");
    click("Btn_Close");
    EXPECT_FALSE(w->isFormVisible());
    showFromMenu();
    EXPECT_TRUE(w->isFormVisible());
    EXPECT_EQ(frameRect().size(), QSize(880, 600));
    EXPECT_EQ(child<QPushButton>(QStringLiteral("Btn_Browse"))->text(), QStringLiteral("B&rowse results"));
    EXPECT_EQ(child<QAction>(QStringLiteral("MI_Close"))->text(), QStringLiteral("Browse results"));
    EXPECT_FALSE(shown(QStringLiteral("DBG_manyrows")));
    EXPECT_EQ(results()->recNo(), 1);
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("DBE_line"))->text(), QStringLiteral("11"));
}

TEST_F(QueryWindow, BothTogglesSwitchTheConnective)
{
    // The toolbar button and the menu item take turns, which shows that they flip one shared
    // state. In each row the caption names the opposite of the connective in force, and the
    // connective is in lower case from the first toggle on.
    const struct {
        const char* item;
        const char* operatorText;
        const char* caption;
        const char* shownText;
    } steps[] = {{"SB_or_and", " or ", "Query   (AND)", "OR"},
                 {"Qry_Operator", " and ", "Query   (OR)", "AND"},
                 {"Qry_Operator", " or ", "Query   (AND)", "OR"},
                 {"SB_or_and", " and ", "Query   (OR)", "AND"}};
    for (const auto& s : steps) {
        if (QLatin1String(s.item) == QLatin1String("SB_or_and"))
            click(s.item);
        else
            trigger(s.item);
        EXPECT_EQ(w->qryOperator(), QLatin1String(s.operatorText));
        EXPECT_EQ(child<QAction>(QStringLiteral("Qry_Operator"))->text(), QLatin1String(s.caption));
        EXPECT_EQ(child<QLineEdit>(QStringLiteral("E_operator2use"))->text(), QLatin1String(s.shownText));
        EXPECT_EQ(child<QToolButton>(QStringLiteral("SB_or_and"))->text(), QLatin1String(s.shownText));
        // Changing the connective must not disturb the layout. The window was never shown in this
        // test, so display mode is also its state from creation.
        EXPECT_TRUE(displayMode());
    }
}

TEST_F(QueryWindow, EnterQueryLaysEmptyBoxesOverTheControls)
{
    showFromMenu();
    // Leaves text in a hidden box, which Btn_EntQry must have cleared by the time the boxes
    // appear.
    type("issue", QStringLiteral("old"));
    click("Btn_EntQry");
    EXPECT_TRUE(criteriaMode());
    EXPECT_FALSE(results()->isActive());
    EXPECT_FALSE(counts()->isActive());
    EXPECT_FALSE(child(QStringLiteral("Btn_Browse"))->isEnabled());
    EXPECT_FALSE(shown(QStringLiteral("E_messages")));
    for (const char* c : columns) {
        const QRect ctl = control(c)->geometry();
        const bool memoBox = qobject_cast<QPlainTextEdit*>(box(c)) != nullptr;
        // A box takes the place and width of its control. A memo also takes the height, while a
        // line edit stays 28 high: E_author_name is 28 over a control designed 25 high.
        EXPECT_EQ(box(c)->geometry(), QRect(ctl.topLeft(), QSize(ctl.width(), memoBox ? ctl.height() : 28)))
            << c;
        EXPECT_TRUE(boxText(c).isEmpty()) << c;
    }
}

struct QueryRun {
    const char* name;
    // Column and text in the order of typing, which does not decide the order in the statement:
    // the "line break in a memo" run types user_notes before year, yet year comes first in its
    // clause.
    std::vector<std::pair<const char*, QString>> typed;
    // Number of connective switches before the run, repeated after it. One gives "or"; two come
    // back to "and", so the switch itself is exercised.
    int toggles;
    // Comes from the count statement, while the lines below come from the result set; together
    // they show that both statements used the same criteria.
    const char* found;
    QStringList lines; // the line column of the result rows
    // The clause opens with a neutral condition that the connective can follow: "1 = 1" for AND,
    // "1 <> 1" for OR. A plain number becomes an equality such as issue = '3', a text becomes like
    // '%TANK%' with an apostrophe doubled, and "> 1 AND < 3" becomes (issue > 1 and issue < 3).
    QByteArray where;  // the WHERE clause as logged
    // Only boxes the run rewrites are listed: " 1 " comes back trimmed as "1", and a condition
    // comes back in lower case with extra spaces around its words.
    std::vector<std::pair<const char*, QString>> boxesAfter;
};

// Criteria typed, the query run, the rows, the count and the log.
TEST_F(QueryWindow, RunsQueriesAndLogsThem)
{
    // After the first toggle and back, the connective is " and " in lower case.
    const QueryRun runs[] = {
        {"worked example",
         {{"line", "12"}, {"issue", "3"}},
         0,
         "1",
         {"12"},
         " where 1 = 1 AND line = '12' AND issue = '3'",
         {}},
        {"or",
         {{"page", "7"}, {"article_title", "TANK"}},
         1,
         "3",
         {"10", "11", "12"},
         " where 1 <> 1 or page = '7' or article_title like '%TANK%'",
         {}},
        {"condition",
         {{"issue", "> 1 AND < 3"}, {"volume", " 1 "}},
         0,
         "1",
         {"11"},
         " where 1 = 1 and (issue > 1 and issue < 3) and volume = '1'",
         {{"issue", "> 1  and  < 3"}, {"volume", "1"}}},
        {"between and in",
         {{"line", "between 11 and 13"}, {"page", "in 3 9"}},
         0,
         "2",
         {"12", "13"},
         " where 1 = 1 and (line between 11 and 13) and (page in (3, 9))",
         {}},
        {"apostrophe",
         {{"author_name", "o'brien"}, {"notes", "see also"}},
         2,
         "1",
         {"11"},
         " where 1 = 1 and author_name like '%o''brien%' and notes like '%see also%'",
         {}},
        {"line break in a memo",
         {{"user_notes", "my\ncopy"}, {"year", "not null"}},
         1,
         "4",
         {"10", "11", "12", "13"},
         " where 1 <> 1 or (not (year is null)) or user_notes like '%my\ncopy%'",
         {}},
        {"non-ASCII letters",
         {{"user_notes", "Größe"}},
         0,
         "1",
         {"10"},
         " where 1 = 1 and user_notes like '%Größe%'",
         {}},
    };
    showFromMenu();
    for (const QueryRun& r : runs) {
        SCOPED_TRACE(r.name);
        for (int i = 0; i < r.toggles; ++i)
            click("SB_or_and");
        // The log grows with each run, so its size beforehand marks where the lines of this run
        // begin.
        const qsizetype logged = log().size();
        click("Btn_EntQry");
        for (const auto& [column, text] : r.typed)
            type(column, text);
        click("Btn_ExecQry");

        EXPECT_TRUE(dialogs.shown.empty()) << dialogs.lastText().toStdString();
        EXPECT_EQ(found(), QLatin1String(r.found));
        EXPECT_TRUE(displayMode());
        EXPECT_TRUE(child(QStringLiteral("Btn_Browse"))->isEnabled());
        QStringList lines;
        for (int row = 0; row < results()->recordCount(); ++row)
            lines << results()->valueAt(row, results()->fieldIndex(QStringLiteral("line")));
        // The logged statement has no "order by", so the rows are sorted before comparing. Sorting
        // as text is enough because the line numbers all have two digits.
        lines.sort();
        EXPECT_EQ(lines, r.lines);
        expectLogRun(log().mid(logged), "Select count(*) as linhas from v_vek_idx" + r.where,
                     "Select * from v_vek_idx" + r.where);
        for (const auto& [column, text] : r.boxesAfter)
            EXPECT_EQ(boxText(column), text) << column;
        // Repeating the toggles makes their total even, which brings the connective back to AND
        // for the next run.
        for (int i = 0; i < r.toggles; ++i)
            click("SB_or_and");
    }
}

// A run in display mode reads both record sets afresh on the new statements.
TEST_F(QueryWindow, RunInDisplayModeRereadsOnTheNewStatements)
{
    showFromMenu();
    click("Btn_EntQry");
    type("volume", QStringLiteral("2"));
    type("page", QStringLiteral("3"));
    click("Btn_ExecQry");
    EXPECT_EQ(found(), QStringLiteral("1"));
    // Btn_EntQry is not clicked again, so the criteria stay in the hidden boxes. Volume 2 and page
    // 3 together match one row; joined by OR they match two.
    click("SB_or_and");
    click("Btn_ExecQry");
    EXPECT_EQ(found(), QStringLiteral("2"));
    EXPECT_EQ(results()->recordCount(), 2);
    EXPECT_TRUE(displayMode());
}

TEST_F(QueryWindow, NothingFoundReturnsToTheCriteria)
{
    // The boxes keep the criteria as the run read them: a number condition lower-cased and spaced.
    const struct {
        // In the last case nothing follows "1 <> 1", which is false for each row, so OR without
        // criteria finds nothing where AND without criteria finds all rows.
        const char* name;
        std::vector<std::pair<const char*, QString>> typed;
        int toggles;
        std::vector<std::pair<const char*, QString>> kept;
    } cases[] = {
        {"no such issue",
         {{"issue", "99"}, {"subject", "clock"}},
         0,
         {{"issue", "99"}, {"subject", "clock"}}},
        {"no issue in the range", {{"issue", "Between 7 And 9"}}, 0, {{"issue", " between  7  and  9"}}},
        {"or without criteria", {}, 1, {}}};
    showFromMenu();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < c.toggles; ++i)
            click("SB_or_and");
        click("Btn_EntQry");
        for (const auto& [column, text] : c.typed)
            type(column, text);
        click("Btn_ExecQry");
        EXPECT_EQ(message(), noRows);
        EXPECT_TRUE(shown(QStringLiteral("E_messages")));
        // The message sits beside Btn_Close: it runs from 10 to 360 and the button starts at 388.
        EXPECT_EQ(child(QStringLiteral("E_messages"))->geometry(),
                  QRect(10, child(QStringLiteral("Btn_Close"))->y() + 2, 350, 28));
        EXPECT_TRUE(criteriaMode());
        for (const auto& [column, text] : c.kept)
            EXPECT_EQ(boxText(column), text) << column;
        EXPECT_FALSE(results()->isActive());
        EXPECT_FALSE(counts()->isActive());
        EXPECT_TRUE(child(QStringLiteral("Btn_Browse"))->isEnabled());
        for (int i = 0; i < c.toggles; ++i)
            click("SB_or_and");
    }
    // Running the kept criteria again after a correction finds rows.
    type("issue", QStringLiteral("3"));
    // The window is still in criteria mode after the last case, with AND restored and the boxes
    // empty, so the one corrected box is the whole query.
    click("Btn_ExecQry");
    EXPECT_EQ(found(), QStringLiteral("2"));
    EXPECT_TRUE(displayMode());
    EXPECT_FALSE(shown(QStringLiteral("E_messages")));
}

// A run writes back only the boxes whose text it changed: what the user typed elsewhere keeps its undo.
TEST_F(QueryWindow, KeptCriteriaKeepTheirUndoHistory)
{
    showFromMenu();
    click("Btn_EntQry");
    auto* title = child<QPlainTextEdit>(QStringLiteral("M_article_title"));
    // Keys are sent straight to the memo here, because type() would set the text in one step and
    // leave nothing to undo even before the run.
    QTest::keyClicks(title, QStringLiteral("zeppelin"));
    // Gives the run one box it does rewrite, so the test can tell rewriting that box from
    // rewriting them all.
    type("issue", QStringLiteral("Between 7 And 9"));
    click("Btn_ExecQry");
    ASSERT_EQ(message(), noRows);
    EXPECT_EQ(title->toPlainText(), QStringLiteral("zeppelin"));
    EXPECT_TRUE(title->document()->isUndoAvailable());
    EXPECT_EQ(boxText("issue"), QStringLiteral(" between  7  and  9"));
}

// A number box that holds no condition stops the run: the message line names the first such box and what
// it holds, readable in full also with a larger font, and the focus goes to that box.
TEST_F(QueryWindow, NumberBoxWithoutAConditionIsNotRun)
{
    // In the first case issue and page both hold no condition, and issue is the one named. The
    // valid year condition is still rewritten, so reading goes on past the first bad box. In the
    // second case the message quotes ten characters of the 10001 and then dots.
    const struct {
        const char* name;
        std::vector<std::pair<const char*, QString>> typed;
        const char* failed;
        QString start;
        std::vector<std::pair<const char*, QString>> boxesAfter;
    } cases[] = {
        {"issue first",
         {{"issue", "In (3,4)"}, {"year", "Between 1950 And 1951"}, {"page", "3 4"}},
         "E_issue",
         QStringLiteral("Issue \"in (3,4)\" is not a condition; try 5,"),
         {{"issue", "in (3,4)"}, {"year", " between  1950  and  1951"}, {"page", "3 4"}}},
        {"long text",
         {{"volume", QString(10000, u'7') + u'x'}, {"page", "x"}},
         "E_volume",
         QStringLiteral("Volume \"7777777777...\" is not a condition; try 5,"),
         {{"volume", QString(10000, u'7') + u'x'}}},
    };
    showFromMenu();
    auto* line = child<QLineEdit>(QStringLiteral("E_messages"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        click("Btn_EntQry");
        // The text is set directly instead of being typed, as sending 10001 key events would gain
        // nothing. The cast holds because the columns used in these cases all have line edits.
        for (const auto& [column, text] : c.typed)
            static_cast<QLineEdit*>(box(column))->setText(text);
        click("Btn_ExecQry");
        EXPECT_TRUE(message().startsWith(c.start)) << message().toStdString();
        EXPECT_TRUE(line->isVisibleTo(w));
        // The line goes under Btn_Close, which starts at 495 and is 33 high, with a gap of 5: 533.
        // Its 850 leave room for a longer text than the 350 used when nothing is found.
        EXPECT_EQ(line->geometry(), QRect(10, 495 + 33 + 5, 850, 28));
        // With the cursor at the start, a line edit shows the beginning of its text and not the
        // end.
        EXPECT_EQ(line->cursorPosition(), 0);
        // Measures the message in the current font size and in 11 points; the 10 taken off leaves
        // room for the frame and margins of the line edit.
        for (const int pointSize : {line->font().pointSize(), 11})
            EXPECT_LT(QFontMetrics(QFont(line->font().family(), pointSize)).horizontalAdvance(message()),
                      line->width() - 10)
                << pointSize;
        // Asks the window for its own focus child, which works even when the test window is not
        // the active one.
        EXPECT_EQ(w->focusWidget(), child(QLatin1String(c.failed)));
        EXPECT_TRUE(criteriaMode());
        EXPECT_FALSE(results()->isActive());
        // No valid run comes before this in the test, so a missing file proves that the conditions
        // are checked before the log is opened.
        EXPECT_FALSE(QFile::exists(logPath()));
        EXPECT_TRUE(dialogs.shown.empty());
        for (const auto& [column, text] : c.boxesAfter)
            EXPECT_EQ(boxText(column), text) << column;
    }
}

// In criteria mode Tab goes through the boxes from top to bottom, out of the memos too, and on to the
// query buttons.
TEST_F(QueryWindow, TabMovesThroughTheBoxesInTheirOrderOnScreen)
{
    showFromMenu();
    click("Btn_EntQry");
    QStringList visited;
    // Fifteen steps are the eleven boxes and the four buttons after them. The name is noted before
    // Tab is sent, so the first entry is the box that Btn_EntQry gave the focus to.
    for (int i = 0; i < 15; ++i) {
        QWidget* focus = w->focusWidget();
        ASSERT_TRUE(focus);
        visited << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(visited.mid(0, 11).join(u' '),
              QStringLiteral("E_line E_issue E_volume E_year E_date E_page E_author_name E_subject "
                             "M_article_title M_notes M_user_notes"));
    // Btn_Browse is missing from the list because it is disabled in criteria mode, and Tab passes
    // over disabled widgets.
    EXPECT_EQ(visited.mid(11).join(u' '), QStringLiteral("SB_or_and Btn_EntQry Btn_ExecQry Btn_Close"));
    // A memo takes Tab as a character by default; an empty text shows that the key moved the focus
    // instead.
    EXPECT_TRUE(boxText("article_title").isEmpty());
}

TEST_F(QueryWindow, LogThatCannotBeOpenedStopsTheRun)
{
    // A folder with the log's name makes opening the file fail whatever rights the tests run with.
    ASSERT_TRUE(QDir(db.dir()).mkdir(kQueryLogName));
    showFromMenu();
    click("Btn_EntQry");
    type("issue", QStringLiteral("Between 1 And 2"));
    click("Btn_ExecQry");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(
        dialogs.lastText().contains(QStringLiteral("\"") + logPath() + QStringLiteral("\" cannot be opened")))
        << dialogs.lastText().toStdString();
    EXPECT_TRUE(criteriaMode());
    // The text is still as typed, not lower-cased and spaced as after a run, so the failure comes
    // before the boxes are written back.
    EXPECT_EQ(boxText("issue"), QStringLiteral("Between 1 And 2"));
    EXPECT_FALSE(results()->isActive());
    EXPECT_FALSE(counts()->isActive());
    EXPECT_FALSE(shown(QStringLiteral("E_messages")));
    EXPECT_FALSE(child(QStringLiteral("Btn_Browse"))->isEnabled());
}

// The view is gone after start-up: the run is logged, then opening the result set fails with SQLite's
// message; the window is left in display mode with empty controls.
TEST_F(QueryWindow, MissingViewShowsTheRecordSetErrorAfterLogging)
{
    showFromMenu();
    click("Btn_EntQry");
    type("line", QStringLiteral("10"));
    // The view is dropped only after the first showing, which needs it to open the result set.
    db.exec(QStringLiteral("drop view v_vek_idx"));
    click("Btn_ExecQry");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.lastText().contains(QStringLiteral("SQLITE_ERROR - no such table: v_vek_idx")))
        << dialogs.lastText().toStdString();
    // This is the first run of the test, so the whole log is this run. Finding both statements in
    // it shows that they are written before the record sets are opened.
    expectLogRun(log(), "Select count(*) as linhas from v_vek_idx where 1 = 1 AND line = '10'",
                 "Select * from v_vek_idx where 1 = 1 AND line = '10'");
    EXPECT_TRUE(displayMode());
    EXPECT_FALSE(results()->isActive());
    EXPECT_FALSE(counts()->isActive());
    EXPECT_TRUE(child<QLineEdit>(QStringLiteral("DBE_line"))->text().isEmpty());
    EXPECT_FALSE(child(QStringLiteral("Btn_Browse"))->isEnabled());
}

} // namespace

// Ctrl+Enter in any criteria box runs the query, as ExecQry does; a plain Enter in a memo is a new line.
TEST_F(QueryWindow, CtrlEnterInAnyCriteriaBoxRunsTheQuery)
{
    showFromMenu();
    // The main key and the one on the number pad arrive as different key codes, the latter with an
    // extra modifier, so both must be handled.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Return, Qt::ControlModifier},
                {Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier}};
    for (const auto& k : keys) {
        for (const char* c : columns) {
            SCOPED_TRACE(c);
            // Each successful run leaves criteria mode, so the boxes have to be brought back
            // before the next key.
            click("Btn_EntQry");
            ASSERT_TRUE(criteriaMode());
            // The growth of the log is the proof of a run: the result alone would look the same as
            // the rows shown at first.
            const qsizetype logged = log().size();
            QTest::keyClick(box(c), k.key, k.modifiers);
            EXPECT_GT(log().size(), logged) << "the run is logged";
            EXPECT_TRUE(displayMode()) << "no criteria find every row";
            EXPECT_EQ(found(), QStringLiteral("4"));
        }
    }
    click("Btn_EntQry");
    QTest::keyClick(box("notes"), Qt::Key_Return);
    EXPECT_TRUE(criteriaMode());
    // The single line break shows both that the memo kept the key and that no query ran.
    EXPECT_EQ(boxText("notes"), QStringLiteral("\n"));
}

// The messages are read-only lines, drawn in the normal text colour, not greyed out as disabled.
TEST_F(QueryWindow, MessagesAreDrawnInTheNormalTextColour)
{
    showFromMenu();
    auto* line = child<QLineEdit>(QStringLiteral("E_messages"));
    // Computes the relative luminance from 0 for black to 1 for white. The channels are made
    // linear first, because stored colour values do not grow evenly with light; the three weights
    // add up to 1, with green counting most.
    auto luminance = [](const QColor& c) {
        auto channel = [](qreal v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    auto expectReadable = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(line->isVisibleTo(w));
        EXPECT_TRUE(line->isEnabled());
        EXPECT_TRUE(line->isReadOnly());
        // The active colour group is named outright, so the result does not depend on whether the
        // test window has the focus.
        const QColor text = line->palette().color(QPalette::Active, QPalette::Text);
        const QColor base = line->palette().color(QPalette::Active, QPalette::Base);
        EXPECT_EQ(text, QApplication::palette().color(QPalette::Active, QPalette::Text));
        // Sorting the two values first makes the ratio valid for light text on a dark base as
        // well. Black on white gives 1.05 / 0.05 = 21, well above the 4.5 asked for.
        const qreal lighter = std::max(luminance(text), luminance(base));
        const qreal darker = std::min(luminance(text), luminance(base));
        EXPECT_GE((lighter + 0.05) / (darker + 0.05), 4.5) << "contrast";
        EXPECT_EQ(line->cursorPosition(), 0);
        EXPECT_EQ(line->toolTip(), line->text()) << "a message cut off by the line's end can be read whole";
    };
    expectReadable("the hint");

    // The three messages differ in text, and the line also changes its place and width between
    // them, so the same checks are repeated after each.
    click("Btn_EntQry");
    type("issue", QStringLiteral("99"));
    click("Btn_ExecQry");
    ASSERT_EQ(message(), noRows);
    expectReadable("nothing found");

    click("Btn_EntQry");
    type("issue", QStringLiteral("In (3,4)"));
    click("Btn_ExecQry");
    // Stops here if another message is shown, since the checks below would otherwise pass for the
    // wrong text.
    ASSERT_TRUE(message().startsWith(QStringLiteral("Issue \"in (3,4)\" is not a condition")))
        << message().toStdString();
    expectReadable("a bad condition");

    // The tab bit is also part of the wider focus policies, so testing the bit rules those out
    // too, while focus by mouse alone remains allowed.
    EXPECT_FALSE(line->focusPolicy() & Qt::TabFocus) << "Tab does not stop at the message line";
}
