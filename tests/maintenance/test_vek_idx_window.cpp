/*
 * Runs the index entry window against a small SQLite file with known rows and checks what the user
 * would see and what the file then holds. Each test builds its own Windows object, which creates
 * the file, the scripted dialogs and the main frame with its windows, and drives them by clicks,
 * keys and navigator buttons. Results are read from three places: the controls, the record sets
 * behind them and the file itself through db. Expected numbers come from the fixture's five
 * entries, so a change to those rows changes expectations throughout. The dialogs object records
 * the message boxes shown, and many tests end by checking that there were none.
 */
#include "maintenance/frm_vek_idx.h"

#include "app/frm_vek_menu.h"
#include "db/RecordSet.h"
#include "maintenance/frm_authors.h"
#include "maintenance/frm_cross_issue_date.h"
#include "maintenance/frm_subjects.h"
#include "support/MainFrame.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/Widgets.h"
#include "widgets/DBGrid.h"
#include "widgets/DBLookupComboBox.h"
#include "widgets/DBNavigator.h"
#include "widgets/DataSource.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Five entries: titles with Engine and engineering, a quote, two volumes, and an entry as the import leaves
// it when it finds no author or subject (codes 0, set after the insert, which the trigger would refuse).
// The calendar is inserted out of order.
const QStringList fixtureRows = {
    QStringLiteral("insert into authors values (1, 'J. Smith', NULL), (2, 'A. O''Brien', NULL),"
                   " (3, 'Goldsmith', NULL)"),
    QStringLiteral("insert into subjects values (1, 'Locomotives', NULL), (2, 'Clocks', NULL),"
                   " (3, 'Lathes', NULL)"),
    QStringLiteral("insert into cross_issue_date values (9, 1960, 3, '1960-02-01', NULL),"
                   " (12, 1963, 2, '1963-01-20', NULL), (9, 1960, 4, '1960-02-15', NULL),"
                   " (12, 1963, 1, '1963-01-06', NULL)"),
    QStringLiteral("insert into vek_idx values (1, 10, 9, 3, 5, 1, 1, 1, 'A tank Engine', NULL, NULL),"
                   " (2, 11, 12, 1, 7, 1, 2, 2, 'Clock escapement', 'see also 12', NULL),"
                   " (3, 12, 12, 2, 3, 2, 1, 3, 'Model engineering today', NULL, 'my copy'),"
                   " (4, 13, 9, 4, 9, 1, 3, 2, 'O''Brien''s lathe', NULL, NULL),"
                   " (5, 14, 12, 2, 11, 1, 1, 1, 'Imported without author', NULL, NULL)"),
    QStringLiteral("update vek_idx set cod_author = 0, cod_subject = 0 where pk_vek_idx = 5"),
};

// The program's windows as start-up builds them: the authors window first, whose data source lists the
// authors of this window, the subjects and calendar windows, then the index entry window, all children of
// the main frame.
class Windows {
public:
    // The extra statements run after the fixture rows, so a test can drop or replace what the
    // fixture set up. In the vek_idx rows the first five values are key, line, volume, issue and
    // page. The seventh is the subject code and the eighth the author code: entry 4 has 3 and 2,
    // Lathes by A. O'Brien.
    explicit Windows(const QStringList& extra = {}) : db(fixtureRows + extra)
    {
        // Must come before the windows are made: their record sets use the file VeK_idx.db in the
        // current directory, as the first test checks against QDir::currentPath().
        db.chdir();
        // The windows are reached through global pointers, here and in the tests, so only one
        // Windows object can be alive at a time.
        authors = frame.add(new Tauthors);
        subjects = frame.add(new Tsubjects);
        cross_issue_date = frame.add(new Tcross_issue_date);
        vek_idx = frame.add(new Tvek_idx);
    }
    // The body of a destructor runs before the members are destroyed, so the global pointers are
    // already null while the frame takes its child windows down, and no pointer to a dead window
    // is left for the next test.
    ~Windows()
    {
        authors = nullptr;
        subjects = nullptr;
        cross_issue_date = nullptr;
        vek_idx = nullptr;
    }
    // A copy would share the global windows with the first object, and whichever was destroyed
    // first would set the pointers to null under the other.
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;

    // Goes through the menu's action and not through a call on the window, so the tests also cover
    // the link from the menu to the window. The first call opens the record sets; a later one
    // places the window anew and reads its lists again.
    void showFromMenu() const
    {
        VeK_menu->findChild<QAction*>(QStringLiteral("maintain_VeK_idx"))->trigger();
    }
    template <typename T = QWidget> T* child(const char* name) const
    {
        // The leading colons are needed: inside the class the plain name would find this member
        // and not the free helper. The same holds for click and type below.
        return ::child<T>(vek_idx, QLatin1String(name));
    }
    QLineEdit* edit(const char* name) const { return child<QLineEdit>(name); }
    QPlainTextEdit* memo(const char* name) const { return child<QPlainTextEdit>(name); }
    DBLookupComboBox* author() const { return child<DBLookupComboBox>("DBLCB_author_name"); }
    DBLookupComboBox* subject() const { return child<DBLookupComboBox>("DBLCB_subjects"); }
    RecordSet* entries() const { return child<RecordSet>("Sqlite3DS_vek_idx"); }
    RecordSet* counter() const { return child<RecordSet>("Sqlite3DS_vek_idx_count"); }
    void click(const char* name) const { ::click(vek_idx, QLatin1String(name)); }
    // Clicks the real button of the navigator bar, so the result is what the user gets, including
    // the question before a delete.
    void press(DBNavigator::Button b) const { child<DBNavigator>("DBN_vek_idx")->button(b)->click(); }

    static void type(QWidget* c, const QString& s) { ::type(c, s); }
    // Chooses the list item of that name, as a click in the drop-down does.
    static void choose(DBLookupComboBox* box, const QString& name)
    {
        // findText compares whole names with case and gives -1 for a name that is not in the list.
        // The assertion then leaves this function only; the calling test goes on with nothing
        // chosen.
        const int row = box->findText(name);
        ASSERT_GE(row, 0) << name.toStdString();
        box->setCurrentIndex(row);
        // Qt sends activated only when the user picks an item, not when setCurrentIndex is called
        // from code, so the signal is sent by hand. Without it the box would show the name as if
        // chosen, but nothing that listens for a user's choice would hear of it.
        emit box->activated(row);
    }
    // The keys of the entries read, in order.
    QStringList keys() const
    {
        // The list holds strings in the order of the record set, so comparing it with an expected
        // list checks both which entries were found and their order.
        QStringList k;
        for (int r = 0; r < entries()->recordCount(); ++r)
            k << entries()->valueAt(r, entries()->fieldIndex(QStringLiteral("pk_vek_idx")));
        return k;
    }
    // Picks the row of the picker with that volume and issue by a click, as the user does.
    void pick(const QString& volume, const QString& issue) const
    {
        // Needs the picker to be open, since the click goes to a cell's place on screen. Columns 0
        // and 1 are volume and issue, the first two of the picker's statement, and a row of the
        // record set has the same number in the grid's model.
        auto* grid = child<DBGrid>("DBG_year_date");
        const RecordSet* rs = grid->recordSetModel()->recordSet();
        for (int r = 0; r < rs->recordCount(); ++r)
            if (rs->valueAt(r, 0) == volume && rs->valueAt(r, 1) == issue) {
                const QRect cell = grid->visualRect(grid->model()->index(r, 1));
                // visualRect gives coordinates of the viewport, the inner widget that receives the
                // mouse events of an item view, so the click is sent there and not to the grid
                // itself.
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
                return;
            }
        // Reached only when no row matched. It marks the test as failed but does not stop it, so
        // later failures in the same test may follow from this one.
        ADD_FAILURE() << "no picker row " << volume.toStdString() << "/" << issue.toStdString();
    }
    // Gives each row as volume|issue, for example 12|2, in the order of the record set behind the
    // grid.
    QStringList pickerRows() const
    {
        const RecordSet* rs = child<DBGrid>("DBG_year_date")->recordSetModel()->recordSet();
        QStringList rows;
        for (int r = 0; r < rs->recordCount(); ++r)
            rows << rs->valueAt(r, 0) + u'|' + rs->valueAt(r, 1);
        return rows;
    }
    bool pickerShown() const
    {
        // The grid and its two buttons must appear and vanish together; the grid's state is the
        // answer and the buttons are checked against it. isVisibleTo tells whether a control would
        // be seen if the index window were, so the answer holds whether or not the main frame is
        // on screen.
        const bool grid = child("DBG_year_date")->isVisibleTo(vek_idx);
        EXPECT_EQ(child("Btn_accept_date")->isVisibleTo(vek_idx), grid);
        EXPECT_EQ(child("Btn_reject_date")->isVisibleTo(vek_idx), grid);
        return grid;
    }

    // The order of these three matters: members are built from top to bottom and destroyed from
    // bottom to top. The frame and its windows therefore go first, while the dialogs and the
    // database they may still use exist.
    TestDb db;
    ScriptedDialogs dialogs;
    MainFrame frame;
};

// The criteria boxes and their data-aware controls, top to bottom.
const struct Pair {
    const char* control;
    const char* box;
    bool memo;
} pairs[] = {
    {"DBE_line", "E_line", false},
    {"DBE_Volume", "E_Volume", false},
    {"DBE_issue", "E_issue", false},
    {"DBE_page", "E_page", false},
    {"DBM_article_title", "M_article_title", true},
    {"DBM_notes", "M_notes", true},
    {"DBM_user_notes", "M_user_notes", true},
};

// Creation checks every record set without reading it; the first showing reads them.
TEST(VekIdxWindow, TheFirstShowingOpensEveryRecordSet)
{
    // Nothing has been shown yet, so this also proves that building the windows alone leaves the
    // record sets closed.
    Windows win;
    for (const char* name : {"Sqlite3DS_vek_idx", "Sqlite3DS_vek_idx_count", "Sqlite3DS_authors",
                             "Sqlite3DS_subjects", "Sqlite3DS_year_date"})
        EXPECT_FALSE(win.child<RecordSet>(name)->isActive()) << name;
    EXPECT_FALSE(authors->recordSet()->isActive()) << "the look-up's list is read with this window";
    EXPECT_EQ(vek_idx->objectName(), QStringLiteral("vek_idx"));
    EXPECT_EQ(vek_idx->windowTitle(), QStringLiteral("VeK index  (maintenance)"));
    const Qt::WindowFlags flags = vek_idx->frame()->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint) << "no close button that does nothing";
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(vek_idx->isFormVisible());

    // An empty sql stands for a set that reads its whole table, and an empty table for one that
    // has only a statement. The statements are compared character by character, so the runs of
    // blanks and the blank at the end of the picker's statement count.
    const struct {
        const char* name;
        const char* table;
        const char* sql;
        int rows;
    } sets[] = {
        {"Sqlite3DS_vek_idx", "vek_idx", "", 5},
        {"Sqlite3DS_vek_idx_count", "vek_idx", "Select count(*) as linhas from vek_idx", 1},
        {"Sqlite3DS_authors", "authors", "", 3},
        {"Sqlite3DS_subjects", "subjects", "", 3},
        {"Sqlite3DS_year_date", "",
         "select   volume, issue, year, date from     cross_issue_date order by volume desc, issue desc ", 4},
    };
    win.showFromMenu();
    EXPECT_FALSE(authors->recordSet()->isActive()) << "the look-up needs nothing of the Authors window";
    EXPECT_FALSE(authors->isFormVisible());
    // The same loop covers the file, table, statement, number of rows and data source of every
    // set, and the trace names the set when one of them fails.
    for (const auto& s : sets) {
        SCOPED_TRACE(s.name);
        auto* rs = win.child<RecordSet>(s.name);
        EXPECT_EQ(rs->fileName(), QDir::currentPath() + QStringLiteral("/VeK_idx.db"));
        EXPECT_EQ(rs->tableName(), QLatin1String(s.table));
        EXPECT_EQ(rs->sql(), QLatin1String(s.sql));
        EXPECT_TRUE(rs->isActive());
        EXPECT_EQ(rs->recordCount(), s.rows);
        // Record set and data source differ only in their prefix. Sqlite3DS_ has 10 characters, so
        // mid(10) turns Sqlite3DS_vek_idx into vek_idx and the data source looked for is
        // DS_vek_idx.
        const QString ds = QStringLiteral("DS_") + QLatin1String(s.name).mid(10);
        EXPECT_EQ(win.child<DataSource>(ds.toLatin1().constData())->recordSet(), rs);
    }
    EXPECT_EQ(win.edit("DBE_records_found")->text(), QStringLiteral("5"));
    EXPECT_EQ(win.author()->listSource(), win.child<DataSource>("DS_authors")) << "the window's own list";
    EXPECT_EQ(win.subject()->listSource(), win.child<DataSource>("DS_subjects"));
    for (DBLookupComboBox* box : {win.author(), win.subject()}) {
        EXPECT_EQ(box->width(), 500);
        EXPECT_EQ(box->maxVisibleItems(), 12);
    }
    // No button of the navigator bar is hidden in this window; other tests rely on that for
    // Insert, Delete, Post, Refresh and the moves.
    EXPECT_EQ(win.child<DBNavigator>("DBN_vek_idx")->visibleButtons().size(), DBNavigator::kButtonCount);

    const struct {
        const char* name;
        const char* text;
    } labels[] = {
        {"L_line", "Line:"},
        {"L_issue1", "Volume:"},
        {"L_issue", "Issue:"},
        {"L_page", "Page:"},
        {"L_author_name", "Author(s):"},
        {"L_subject", "Subject:"},
        {"L_article_title", "Article title:"},
        {"L_author", "Notes:"},
        {"L_user_notes", "User notes:"},
        {"L_records_found", "Your query found:"},
        {"L_found", "records"},
    };
    for (const auto& l : labels)
        EXPECT_EQ(win.child<QLabel>(l.name)->text(), QLatin1String(l.text)) << l.name;
    const struct {
        const char* name;
        const char* caption;
        const char* hint;
    } buttons[] = {
        {"Btn_EntQry", "&EntQry", "Clean all the fields and accept the new criteria for the next query"},
        {"BtnExecQry", "ExecQr&y",
         "Execute the query with previously defined criteria or no criteria at all"},
        {"Btn_Close", "&Close", "Hide this form"},
        {"Btn_accept_date", "&OK", "Click to copy the chosen year and date to the form fields"},
        {"Btn_reject_date", "&Close", "Click to leave the \"calendar\""},
    };
    for (const auto& b : buttons) {
        auto* button = win.child<QPushButton>(b.name);
        EXPECT_EQ(button->text(), QLatin1String(b.caption));
        EXPECT_EQ(button->toolTip(), QLatin1String(b.hint));
    }
    for (const char* memo : {"DBM_article_title", "DBM_notes", "DBM_user_notes"})
        EXPECT_EQ(win.child(memo)->width(), 770) << memo;
    EXPECT_EQ(win.child("DBM_user_notes")->height(), 77);
    // After the first showing the window is in display mode: the criteria boxes, the message line
    // and the two code boxes exist but are hidden. Asking by isVisibleTo keeps the check
    // independent of the windows above.
    for (const char* hidden : {"E_messages", "E_cod_author", "E_cod_subject", "E_line", "M_notes"})
        EXPECT_FALSE(win.child(hidden)->isVisibleTo(vek_idx)) << hidden;
    EXPECT_FALSE(win.pickerShown());

    auto* grid = win.child<DBGrid>("DBG_year_date");
    EXPECT_EQ(grid->size(), QSize(307, 206));
    EXPECT_EQ(grid->toolTip(),
              QStringLiteral(
                  "Click on any field to chose a year/date then click OK to accept or on Exit to discard"));
    const int widths[] = {60, 45, 40, 125};
    const char* titles[] = {"volume", "issue", "year", "date"};
    ASSERT_EQ(grid->model()->columnCount(), 4);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(grid->columnWidth(c), widths[c]);
        EXPECT_EQ(grid->model()->headerData(c, Qt::Horizontal).toString(), QLatin1String(titles[c]));
    }
    // The fixture inserts 9/3, 12/2, 9/4 and 12/1, so this order can come only from the
    // statement's sorting, volume first and issue within the volume, both descending.
    EXPECT_EQ(win.pickerRows(), (QStringList{"12|2", "12|1", "9|4", "9|3"})) << "newest issue first";
}

// The place is worked out at each showing and not just once: the test shows the window, hides it,
// moves and resizes the main window, and expects the second showing to follow.
TEST(VekIdxWindow, ShowingPlacesTheWindowRelativeToTheMainWindow)
{
    Windows win;
    const auto expectShown = [&](const char* when) {
        SCOPED_TRACE(when);
        // 440 is half the window's width of 880, so the window is centred in the main window and
        // then moved 50 to the right. The division is between integers: a main form 1001 wide
        // gives 500 - 440 + 50 = 110.
        EXPECT_EQ(QRect(vek_idx->formLeft(), vek_idx->formTop(), vek_idx->formWidth(), vek_idx->formHeight()),
                  QRect(VeK_menu->formWidth() / 2 - 440 + 50, VeK_menu->y() + 20, 880, 560));
        auto* close = win.child("Btn_Close");
        // The Close button is centred by its own width, whatever that is, so only its top edge is
        // a fixed number.
        EXPECT_EQ(close->pos(), QPoint(440 - close->width() / 2, 510));
        const QWidget* frame = vek_idx->frame();
        EXPECT_EQ(frame->minimumSize(), frame->maximumSize()) << "a fixed border";
        // Looks at direct children only, because only their geometry is in the window's own
        // coordinates. A control moved or widened past the edge fails here under its name.
        for (const QWidget* c : vek_idx->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            EXPECT_TRUE(vek_idx->rect().contains(c->geometry())) << c->objectName().toStdString();
    };
    win.showFromMenu();
    ASSERT_TRUE(vek_idx->isFormVisible());
    expectShown("first showing");
    win.click("Btn_Close");
    EXPECT_FALSE(vek_idx->isFormVisible());
    // Close hides the window and leaves its record sets open, so the entry shown is not lost by
    // closing.
    EXPECT_TRUE(win.entries()->isActive());
    // An odd width makes the integer halving count, and the move makes the top edge differ from
    // the first showing.
    VeK_menu->resize(1001, 650);
    VeK_menu->move(60, 70);
    win.showFromMenu();
    expectShown("later showing");
}

// Entering a query closes both record sets, which empties the data-aware controls, and swaps each
// of them for a plain box at the same place. The two look-ups have no such twin: they stay visible
// and hold the criterion themselves.
TEST(VekIdxWindow, EnterQueryLaysEmptyCriteriaOverTheFields)
{
    Windows win;
    win.showFromMenu();
    win.click("Btn_EntQry");
    EXPECT_FALSE(win.entries()->isActive());
    EXPECT_FALSE(win.counter()->isActive());
    EXPECT_TRUE(win.edit("DBE_records_found")->text().isEmpty()) << "the count goes empty";
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.box);
        const QWidget* control = win.child(p.control);
        const QWidget* box = win.child(p.box);
        EXPECT_FALSE(control->isVisibleTo(vek_idx));
        EXPECT_TRUE(box->isVisibleTo(vek_idx));
        // Equal geometry is what makes the criteria box seem to be the same field. If a control is
        // moved in the window, its box must move with it.
        EXPECT_EQ(box->geometry(), control->geometry());
    }
    const struct {
        DBLookupComboBox* box;
        const char* prompt;
    } lookups[] = {{win.author(), "Select an author"}, {win.subject(), "Select an subject"}};
    for (const auto& l : lookups) {
        EXPECT_TRUE(l.box->isVisibleTo(vek_idx)) << "the look-ups take the criteria themselves";
        // Three signs of an empty look-up belong together: no current row, so that the prompt is
        // painted, and a null key, which the query takes as no criterion.
        EXPECT_EQ(l.box->currentIndex(), -1);
        EXPECT_EQ(l.box->placeholderText(), QLatin1String(l.prompt));
        EXPECT_TRUE(l.box->keyValue().isNull());
    }
}

// One query per row: criteria typed into the boxes, an author and a subject chosen from the lists. Both
// statements end in the same conditions; the count box shows the number found.
TEST(VekIdxWindow, QueriesFindAndCountTheEntries)
{
    Windows win;
    win.showFromMenu();
    // All cases run in one window, one after the other, so each also checks that nothing of the
    // previous query is left. The order matters for the last case, which has to follow a query
    // that found nothing.
    const struct {
        const char* what;
        // Matched to the array boxes below by position; a shorter list leaves the remaining boxes
        // alone, and an empty string skips one. Thus {"", "12"} fills only E_Volume.
        QStringList criteria; // line, volume, issue, page, article title, notes, user notes
        const char* author;
        const char* subject;
        // The condition 1 = 1 is there without criteria too, so each criterion can be added with "
        // and ". The order is line, volume, issue, page, author, subject, user notes, article
        // title, notes being tested alone; it is not the order of the boxes on screen, and the
        // parameters have to follow it.
        const char* where;
        // Criteria are bound, not written into the statement, so O'Brien needs no doubled quote.
        // The memo texts get a % on either side and the look-ups give keys: in the case with every
        // piece Goldsmith becomes 3 and Locomotives 1.
        QVariantList params;
        QStringList found;
    } cases[] = {
        {"nothing: every entry, the lists left at their prompts",
         {},
         "",
         "",
         " where 1 = 1",
         {},
         {"1", "2", "3", "4", "5"}},
        {"a volume", {"", "12"}, "", "", " where 1 = 1 and volume = ?", {"12"}, {"2", "3", "5"}},
        {"a title fragment in any case",
         {"", "", "", "", "engine"},
         "",
         "",
         " where 1 = 1 and article_title like ?",
         {"%engine%"},
         {"1", "3"}},
        {"an author", {}, "A. O'Brien", "", " where 1 = 1 and cod_author = ?", {"2"}, {"2", "4"}},
        {"a subject", {}, "", "Locomotives", " where 1 = 1 and cod_subject = ?", {"1"}, {"1", "3"}},
        {"every piece in its order",
         {"12", "12", "2", "3", "model", "", "copy"},
         "Goldsmith",
         "Locomotives",
         " where 1 = 1 and line = ? and volume = ? and issue = ? and page = ? and cod_author = ? and "
         "cod_subject = ?"
         " and user_notes like ? and article_title like ?",
         {"12", "12", "2", "3", "3", "1", "%copy%", "%model%"},
         {"3"}},
        {"a quote in the title",
         {"", "", "", "", "O'Brien"},
         "",
         "",
         " where 1 = 1 and article_title like ?",
         {"%O'Brien%"},
         {"4"}},
        {"the notes",
         {"", "", "", "", "", "ALSO"},
         "",
         "",
         " where 1 = 1 and notes like ?",
         {"%ALSO%"},
         {"2"}},
        {"nothing matches", {"", "99"}, "", "", " where 1 = 1 and volume = ?", {"99"}, {}},
        {"a line that is no number", {"x"}, "", "", " where 1 = 1 and line = ?", {"x"}, {}},
        {"an issue after a query that found nothing",
         {"", "", "2"},
         "",
         "",
         " where 1 = 1 and issue = ?",
         {"2"},
         {"3", "5"}},
    };
    const char* boxes[] = {"E_line",          "E_Volume", "E_issue",     "E_page",
                           "M_article_title", "M_notes",  "M_user_notes"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round starts by clearing the criteria. The message left by a query that found
        // nothing has to vanish here too, not only when the next query runs.
        win.click("Btn_EntQry");
        EXPECT_FALSE(win.child("E_messages")->isVisibleTo(vek_idx));
        for (qsizetype i = 0; i < c.criteria.size(); ++i)
            if (!c.criteria[i].isEmpty())
                Windows::type(win.child(boxes[i]), c.criteria[i]);
        // An empty string means that the look-up is left at its prompt; only its first character
        // is looked at.
        if (*c.author)
            Windows::choose(win.author(), QLatin1String(c.author));
        if (*c.subject)
            Windows::choose(win.subject(), QLatin1String(c.subject));
        win.click("BtnExecQry");

        // Two blanks stand between vek_idx and where, one from each part of the text, and both
        // belong to the comparison.
        EXPECT_EQ(win.entries()->sql().toStdString(), std::string("Select * from vek_idx ") + c.where);
        EXPECT_EQ(win.counter()->sql().toStdString(),
                  std::string("Select count(*) as linhas from vek_idx ") + c.where);
        EXPECT_EQ(win.entries()->sqlParams(), c.params);
        // The count comes from a second statement, so it agrees with the entries only if both have
        // the same conditions and the same parameters in the same order.
        EXPECT_EQ(win.counter()->sqlParams(), c.params);
        EXPECT_EQ(win.keys(), c.found);
        EXPECT_EQ(win.edit("DBE_records_found")->text(), QString::number(c.found.size()));
        for (const Pair& p : pairs) {
            EXPECT_TRUE(win.child(p.control)->isVisibleTo(vek_idx)) << p.control;
            EXPECT_FALSE(win.child(p.box)->isVisibleTo(vek_idx)) << p.box;
        }
        QLineEdit* message = win.edit("E_messages");
        // The message line shows exactly when nothing was found, and it is a line in the window
        // and not a message box: the list of dialogs stays empty to the end of the test.
        EXPECT_EQ(message->isVisibleTo(vek_idx), c.found.isEmpty());
        if (c.found.isEmpty()) {
            EXPECT_EQ(message->text(), QStringLiteral("No record was found obeying Your conditions."));
            const QWidget* close = win.child("Btn_Close");
            EXPECT_EQ(message->geometry().topLeft(), QPoint(12, 560 - 35));
            // QRect::right is the last column inside the rectangle, so x - 9 leaves 8 free pixels
            // before the Close button.
            EXPECT_EQ(message->geometry().right(), close->x() - 9) << "left of the Close button";
            EXPECT_FALSE(message->geometry().intersects(close->geometry()));
            EXPECT_TRUE(message->isReadOnly());
            // With no entry to show, the record boxes are empty and the look-ups have no current
            // row; nothing of the last entry stays on screen.
            EXPECT_TRUE(win.edit("DBE_line")->text().isEmpty());
            EXPECT_EQ(win.author()->currentIndex(), -1);
        }
    }
    EXPECT_TRUE(win.dialogs.shown.empty());
}

// Every count is of the table, the first one too: the window never reads the view. With a view that
// leaves out the entries without an author, the view would count 4.
TEST(VekIdxWindow, EveryCountIsOfTheTable)
{
    Windows win({QStringLiteral("drop view v_vek_idx"),
                 QStringLiteral("create view v_vek_idx as select v.* from vek_idx v"
                                " join authors a on a.pk_authors = v.cod_author")});
    win.showFromMenu();
    EXPECT_EQ(win.edit("DBE_records_found")->text(), QStringLiteral("5"));
    // The count is reached by two ways, the first showing and ExecQry without criteria. Both are
    // checked, as entry 5 with its author code 0 would be missing from either one that used the
    // view.
    win.click("Btn_EntQry");
    win.click("BtnExecQry");
    EXPECT_EQ(win.edit("DBE_records_found")->text(), QStringLiteral("5"));
}

// Regression: ExecQry in display mode took the author and subject of the entry shown as criteria, so that
// running the same query again narrowed it to that entry's author and subject.
TEST(VekIdxWindow, QueryInDisplayModeKeepsTheCriteriaOfTheLastQuery)
{
    Windows win;
    win.showFromMenu();
    const struct {
        const char* volume;
        const char* author;
        QVariantList params;
        QStringList found;
    } cases[] = {
        {"12", "", {"12"}, {"2", "3", "5"}},
        {"", "A. O'Brien", {"2"}, {"2", "4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.found.join(u',').toStdString());
        win.click("Btn_EntQry");
        if (*c.volume)
            Windows::type(win.edit("E_Volume"), QLatin1String(c.volume));
        if (*c.author)
            Windows::choose(win.author(), QLatin1String(c.author));
        win.click("BtnExecQry");
        ASSERT_EQ(win.keys(), c.found);
        // The second click comes without EntQry, while the window shows entry 2, by author 2 on
        // subject 2. Were those two taken as criteria, the three entries of volume 12 would shrink
        // to entry 2 alone, and so would the two by A. O'Brien.
        win.click("BtnExecQry");
        EXPECT_EQ(win.entries()->sqlParams(), c.params);
        EXPECT_EQ(win.keys(), c.found);
        EXPECT_EQ(win.edit("DBE_records_found")->text(), QString::number(c.found.size()));
    }
    EXPECT_TRUE(win.dialogs.shown.empty());
}

// A look-up shows a name but stores the key that goes with it. The test follows this both ways:
// from the code in the entry to the name shown, and from a chosen name to the code in the file.
TEST(VekIdxWindow, LookupsShowNamesAndWriteKeys)
{
    Windows win;
    win.showFromMenu();
    EXPECT_EQ(win.author()->currentText(), QStringLiteral("J. Smith"));
    EXPECT_EQ(win.subject()->currentText(), QStringLiteral("Locomotives"));

    Windows::choose(win.author(), QStringLiteral("Goldsmith"));
    Windows::choose(win.subject(), QStringLiteral("Lathes"));
    // Choosing a name is an edit like typing: the entry is in edit state at once, but the file
    // changes only with Post.
    EXPECT_EQ(win.entries()->state(), RecordSetState::Edit);
    win.press(DBNavigator::nbPost);
    EXPECT_EQ(win.db.rows(QStringLiteral("select cod_author, cod_subject from vek_idx where pk_vek_idx = 1")),
              QStringList{QStringLiteral("3|3")});

    // The imported entry with the codes 0 shows empty boxes.
    win.press(DBNavigator::nbLast);
    for (DBLookupComboBox* box : {win.author(), win.subject()}) {
        EXPECT_EQ(box->currentIndex(), -1);
        EXPECT_TRUE(box->currentText().isEmpty());
    }

    // A search in the authors window leaves the list as the file holds it.
    authors->Btn_EntQryClick();
    authors->findChild<QPlainTextEdit*>(QStringLiteral("M_author_name"))
        ->setPlainText(QStringLiteral("smith"));
    authors->Btn_ExecQryClick();
    // The fragment smith matches J. Smith and Goldsmith, so the authors window is down to two
    // rows. The look-up reads through a record set of its own and still has all three.
    EXPECT_EQ(authors->recordSet()->recordCount(), 2);
    EXPECT_EQ(win.author()->count(), 3);
    win.press(DBNavigator::nbFirst);
    EXPECT_EQ(win.author()->currentText(), QStringLiteral("Goldsmith"));
    // Moves the record set directly, without the navigator bar, to show that the look-up follows
    // the current entry however it was reached.
    win.entries()->next();
    EXPECT_EQ(win.author()->currentText(), QStringLiteral("A. O'Brien"));
    EXPECT_TRUE(win.dialogs.shown.empty());
}

// The page box takes no letters, and a signed number typed into it is what the file holds after Post.
TEST(VekIdxWindow, ThePageBoxTakesOnlyASignAndDigits)
{
    Windows win;
    win.showFromMenu();
    QLineEdit* page = win.edit("DBE_page");
    // The starting value is needed below: a refused word must leave this 5 as it was, and an
    // accepted number must replace it.
    ASSERT_EQ(page->text(), QStringLiteral("5"));
    Windows::type(page, QStringLiteral("twelve"));
    EXPECT_EQ(page->text(), QStringLiteral("5"));
    EXPECT_EQ(win.entries()->state(), RecordSetState::Browse) << "a refused key starts no edit";
    // Keys are judged one at a time: the sign, the 1 and the 2 are taken and the x between them is
    // dropped, which leaves -12. The old 5 is replaced by the typing.
    Windows::type(page, QStringLiteral("-1x2"));
    EXPECT_EQ(page->text(), QStringLiteral("-12"));
    win.press(DBNavigator::nbPost);
    EXPECT_TRUE(win.dialogs.shown.empty());
    // SQLite can keep text in a column meant for numbers, so typeof is asked as well as the value:
    // the page must arrive as an integer.
    EXPECT_EQ(win.db.rows(QStringLiteral("select page, typeof(page) from vek_idx where pk_vek_idx = 1")),
              QStringList{QStringLiteral("-12|integer")});
}

// Both calendar buttons open the same picker, and OK copies volume and issue together whichever
// button was used.
TEST(VekIdxWindow, PickerCopiesVolumeAndIssueIntoTheEntryBeingEdited)
{
    for (const char* calendar : {"SBtn_calendar_volume", "SBtn_calendar_issue"}) {
        SCOPED_TRACE(calendar);
        // A fresh set of windows for each button, so that entry 1 holds 9/3 again at the start of
        // the second pass.
        Windows win;
        win.showFromMenu();
        win.press(DBNavigator::nbEdit);
        win.click(calendar);
        ASSERT_TRUE(win.pickerShown());
        const QWidget* grid = win.child("DBG_year_date");
        const QWidget* ok = win.child("Btn_accept_date");
        EXPECT_EQ(grid->pos(), QPoint(320, 90));
        // The OK button stands 10 to the right of the grid, which is 307 wide: 320 + 307 + 10 =
        // 637. The Close button is 10 below it.
        EXPECT_EQ(ok->pos(), QPoint(320 + 307 + 10, 100));
        EXPECT_EQ(win.child("Btn_reject_date")->pos(), QPoint(ok->x(), ok->y() + ok->height() + 10));

        // Entry 1 is already in volume 9, so it is the issue, going from 3 to 4, that shows the
        // copy took place.
        win.pick(QStringLiteral("9"), QStringLiteral("4"));
        win.click("Btn_accept_date");
        EXPECT_FALSE(win.pickerShown());
        EXPECT_EQ(win.edit("DBE_Volume")->text(), QStringLiteral("9"));
        EXPECT_EQ(win.edit("DBE_issue")->text(), QStringLiteral("4"));
        win.press(DBNavigator::nbPost);
        EXPECT_EQ(win.db.rows(QStringLiteral("select volume, issue from vek_idx where pk_vek_idx = 1")),
                  QStringList{QStringLiteral("9|4")});
        EXPECT_TRUE(win.dialogs.shown.empty());
    }
}

// OK in the picker counts as typing: the entry shown goes into edit state, and moving on stores the values.
TEST(VekIdxWindow, PickerOkPutsTheEntryIntoEditState)
{
    Windows win;
    win.showFromMenu();
    win.click("SBtn_calendar_volume");
    win.click("Btn_reject_date");
    EXPECT_FALSE(win.pickerShown());
    EXPECT_EQ(win.edit("DBE_Volume")->text(), QStringLiteral("9")) << "Close changes nothing";
    EXPECT_EQ(win.entries()->state(), RecordSetState::Browse);

    win.click("SBtn_calendar_issue");
    win.pick(QStringLiteral("12"), QStringLiteral("1"));
    win.click("Btn_accept_date");
    EXPECT_EQ(win.edit("DBE_Volume")->text(), QStringLiteral("12"));
    EXPECT_EQ(win.entries()->state(), RecordSetState::Edit);
    // Next is pressed in place of Post: leaving an edited entry writes it first.
    win.press(DBNavigator::nbNext);
    EXPECT_EQ(win.db.rows(QStringLiteral("select volume, issue from vek_idx where pk_vek_idx = 1")),
              QStringList{QStringLiteral("12|1")});

    // Criteria mode: the values go into the hidden record boxes, not into the criteria; ExecQry shows the
    // entry found over them.
    win.click("Btn_EntQry");
    win.click("SBtn_calendar_volume");
    ASSERT_TRUE(win.pickerShown());
    win.pick(QStringLiteral("12"), QStringLiteral("2"));
    win.click("Btn_accept_date");
    EXPECT_TRUE(win.edit("E_Volume")->text().isEmpty());
    EXPECT_TRUE(win.edit("E_issue")->text().isEmpty());
    EXPECT_EQ(win.edit("DBE_issue")->text(), QStringLiteral("2"));
    // The query reads the entries again, and the first one is entry 1 with the 12/1 stored above.
    // The 12/2 picked in criteria mode is gone from the boxes and was not written.
    win.click("BtnExecQry");
    EXPECT_EQ(win.keys().size(), 5);
    EXPECT_EQ(win.edit("DBE_Volume")->text(), QStringLiteral("12"));
    EXPECT_EQ(win.edit("DBE_issue")->text(), QStringLiteral("1"));
    // Volume 12 had the entries 2, 3 and 5; the first part of the test moved entry 1 there, which
    // makes four. The picking in criteria mode added nothing.
    EXPECT_EQ(win.db.scalar(QStringLiteral("select count(*) from vek_idx where volume = 12")),
              QStringLiteral("4"));
    EXPECT_TRUE(win.dialogs.shown.empty());
}

// In criteria mode the hidden record boxes must drop out of the chain and the criteria boxes take
// their places, while the look-ups keep theirs in both modes.
TEST(VekIdxWindow, TabGoesFromTopToBottomInEitherMode)
{
    Windows win;
    // Keyboard focus works only in an active window, so the main window has to be shown and
    // activated first. Tests that need no focus leave this out.
    VeK_menu->show();
    VeK_menu->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(VeK_menu));
    win.showFromMenu();
    const auto expectChain = [&](const QStringList& chain) {
        // Only the first control gets the focus by a call; each later one has to be reached by one
        // Tab from the control before it. A control that slips in between is reported under its
        // own name.
        win.child(chain[0].toLatin1().constData())->setFocus();
        for (qsizetype i = 1; i < chain.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_TRUE(QApplication::focusWidget());
            EXPECT_EQ(QApplication::focusWidget()->objectName(), chain[i]);
        }
    };
    expectChain({"DBE_page", "DBLCB_author_name", "DBLCB_subjects", "DBM_article_title"});
    win.click("Btn_EntQry");
    expectChain({"E_Volume", "SBtn_calendar_volume", "E_issue", "SBtn_calendar_issue", "E_page",
                 "DBLCB_author_name", "DBLCB_subjects", "M_article_title"});
}

// Entering a query closes the record set, which would lose an unsaved edit. The entry is therefore
// written first, and only then does the window change to criteria mode.
TEST(VekIdxWindow, EnterQueryWritesTheEntryBeingEditedFirst)
{
    Windows win;
    win.showFromMenu();
    Windows::type(win.memo("DBM_article_title"), QStringLiteral("Changed"));
    ASSERT_EQ(win.entries()->state(), RecordSetState::Edit);
    win.click("Btn_EntQry");
    EXPECT_EQ(win.db.scalar(QStringLiteral("select article_title from vek_idx where pk_vek_idx = 1")),
              QStringLiteral("Changed"));
    EXPECT_TRUE(win.memo("M_article_title")->isVisibleTo(vek_idx));
    EXPECT_TRUE(win.dialogs.shown.empty());
}

// An entry whose author the trigger does not find is refused: the "Error" box tells SQLite's reason, the
// entry stays being inserted (also through EntQry, which keeps the window in display mode), and once an
// author is chosen Post writes it.
TEST(VekIdxWindow, RefusedInsertStaysBeingInserted)
{
    Windows win;
    win.showFromMenu();
    win.press(DBNavigator::nbInsert);
    EXPECT_EQ(win.edit("DBE_line")->text(), QString()) << "only the key is numbered";
    Windows::type(win.edit("DBE_line"), QStringLiteral("15"));
    win.click("SBtn_calendar_volume");
    win.pick(QStringLiteral("9"), QStringLiteral("3"));
    win.click("Btn_accept_date");
    // The author is left out on purpose and the subject is given, so that the refusal can only be
    // about the author.
    Windows::choose(win.subject(), QStringLiteral("Clocks"));
    win.press(DBNavigator::nbPost);

    // Compared with startsWith, so the box may add more text after the reason; the start holds the
    // program's own sentence and the constraint that refused the row.
    const QString refused = QStringLiteral("The index entry has no author code.\nTechnical error message: "
                                           "SQLITE_CONSTRAINT - insert on table \"vek_idx\" violates "
                                           "some of foreign key constraints \"fki_vek_idx2authors\"");
    ASSERT_EQ(win.dialogs.shown.size(), 1u);
    EXPECT_EQ(win.dialogs.shown[0].title, QStringLiteral("Error"));
    EXPECT_TRUE(win.dialogs.shown[0].text.startsWith(refused)) << win.dialogs.shown[0].text.toStdString();
    EXPECT_FALSE(win.dialogs.shown[0].withCancel);
    EXPECT_EQ(win.entries()->state(), RecordSetState::Insert);
    const QString count = QStringLiteral("select count(*) from vek_idx");
    EXPECT_EQ(win.db.scalar(count), QStringLiteral("5"));

    win.click("Btn_EntQry");
    ASSERT_EQ(win.dialogs.shown.size(), 2u);
    EXPECT_TRUE(win.dialogs.shown[1].text.startsWith(refused));
    EXPECT_EQ(win.entries()->state(), RecordSetState::Insert) << "the window stays as it is";
    EXPECT_TRUE(win.edit("DBE_line")->isVisibleTo(vek_idx));
    EXPECT_EQ(win.edit("DBE_line")->text(), QStringLiteral("15"));

    Windows::choose(win.author(), QStringLiteral("J. Smith"));
    win.press(DBNavigator::nbPost);
    EXPECT_EQ(win.dialogs.shown.size(), 2u);
    EXPECT_EQ(win.db.rows(QStringLiteral("select pk_vek_idx, line, volume, issue, cod_subject, cod_author"
                                         " from vek_idx where pk_vek_idx > 5")),
              QStringList{QStringLiteral("6|15|9|3|2|1")});
}

namespace {

// Presses a button of another window's navigator bar.
void pressIn(const QbeForm* window, const char* table, DBNavigator::Button b)
{
    // The bar's name is DBN_ followed by the table name. It must exist in that window: findChild
    // returns null for an unknown name, and the result is used at once.
    window->findChild<DBNavigator*>(QStringLiteral("DBN_") + QLatin1String(table))->button(b)->click();
}

// Gives null when the window has no memo of that name; the name must match in upper and lower
// case.
QPlainTextEdit* memoIn(const QbeForm* window, const char* name)
{
    return window->findChild<QPlainTextEdit*>(QLatin1String(name));
}

} // namespace

// There are two ways to fresh lists. A write through another window of the program reaches them at
// once, while a write from outside is seen only when this window is shown again.
TEST(VekIdxWindow, TheSubjectListAndThePickerFollowTheOtherWindows)
{
    Windows win;
    win.showFromMenu();
    subjects->showForm();
    cross_issue_date->showForm();
    pressIn(subjects, "subjects", DBNavigator::nbInsert);
    Windows::type(memoIn(subjects, "DBM_subject"), QStringLiteral("Boilers"));
    pressIn(subjects, "subjects", DBNavigator::nbPost);
    EXPECT_GE(win.subject()->findText(QStringLiteral("Boilers")), 0)
        << "after a write in the Subjects window";

    pressIn(cross_issue_date, "cross_issue_date", DBNavigator::nbInsert);
    // In the calendar window the name is DBE_volume with a small v, unlike DBE_Volume in the index
    // entry window.
    for (const auto& [name, value] : {std::pair{"DBE_volume", "13"}, {"DBE_issue", "1"}})
        Windows::type(cross_issue_date->findChild<QLineEdit*>(QLatin1String(name)), QLatin1String(value));
    pressIn(cross_issue_date, "cross_issue_date", DBNavigator::nbPost);
    // Volume 13 is higher than the others, so by the descending order the new row has to come
    // first, not at the end where it was added.
    EXPECT_EQ(win.pickerRows().first(), QStringLiteral("13|1")) << "after a write in the calendar window";

    // A change by another program is seen when the window is shown again.
    win.db.exec(QStringLiteral("insert into subjects values (9, 'Gears', NULL)"));
    // Hiding and showing is what makes the window read its lists again; nothing else announces the
    // new subject.
    win.click("Btn_Close");
    win.showFromMenu();
    EXPECT_GE(win.subject()->findText(QStringLiteral("Gears")), 0);
    EXPECT_TRUE(win.dialogs.shown.empty());
}

// While the Authors window inserts, its new row has a key the file does not know: it is not offered.
TEST(VekIdxWindow, TheAuthorListOffersNoRowThatIsStillBeingInserted)
{
    Windows win;
    win.showFromMenu();
    // Opens the authors' data without showing the window, which is enough for its navigator bar
    // and its fields to work.
    authors->openRecordSets();
    const int listed = win.author()->count();
    pressIn(authors, "authors", DBNavigator::nbInsert);
    Windows::type(memoIn(authors, "DBM_author_name"), QStringLiteral("Unsaved"));
    EXPECT_EQ(win.author()->count(), listed);
    EXPECT_EQ(win.author()->findText(QStringLiteral("Unsaved")), -1);
    pressIn(authors, "authors", DBNavigator::nbCancel);
    EXPECT_EQ(win.author()->count(), listed);

    pressIn(authors, "authors", DBNavigator::nbInsert);
    Windows::type(memoIn(authors, "DBM_author_name"), QStringLiteral("Saved"));
    pressIn(authors, "authors", DBNavigator::nbPost);
    // Compared with the count taken at the start, so the cancelled row must have left no trace and
    // the posted one must appear exactly once.
    EXPECT_EQ(win.author()->count(), listed + 1);
    EXPECT_GE(win.author()->findText(QStringLiteral("Saved")), 0);
    EXPECT_EQ(win.author()->currentText(), QStringLiteral("J. Smith")) << "the entry still shows its author";
}

// The count has to keep step with each write made in this window without the query being run
// again: 5 at first, 6 after the insert, 4 after two deletes.
TEST(VekIdxWindow, TheCountFollowsInsertsAndDeletesAndCannotBeTyped)
{
    Windows win;
    win.showFromMenu();
    QLineEdit* count = win.edit("DBE_records_found");
    EXPECT_TRUE(count->isReadOnly());
    EXPECT_EQ(count->text(), QStringLiteral("5"));
    win.press(DBNavigator::nbInsert);
    Windows::type(win.edit("DBE_line"), QStringLiteral("15"));
    Windows::type(win.edit("DBE_Volume"), QStringLiteral("9"));
    Windows::type(win.edit("DBE_issue"), QStringLiteral("3"));
    Windows::choose(win.author(), QStringLiteral("Goldsmith"));
    Windows::choose(win.subject(), QStringLiteral("Clocks"));
    win.press(DBNavigator::nbPost);
    EXPECT_EQ(count->text(), QStringLiteral("6"));
    // Each delete asks a question first. The fall from 6 to 4 shows that both were answered with
    // Ok, though the list here names the answer once.
    win.dialogs.answers = {Dialogs::Answer::Ok};
    win.press(DBNavigator::nbDelete);
    win.press(DBNavigator::nbDelete);
    EXPECT_EQ(count->text(), QStringLiteral("4"));
    EXPECT_EQ(win.db.scalar(QStringLiteral("select count(*) from vek_idx")), QStringLiteral("4"));
    ASSERT_EQ(win.dialogs.shown.size(), 2u) << "only the two questions";
}

// Typing into the look-up completes the first name that starts with the text; Enter chooses it.
TEST(VekIdxWindow, TypingIntoTheAuthorLookupChoosesTheName)
{
    Windows win;
    VeK_menu->show();
    VeK_menu->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(VeK_menu));
    win.showFromMenu();
    DBLookupComboBox* box = win.author();
    box->setFocus();
    QTest::keyClick(box->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    // Selecting everything first makes the typed text replace the name shown. The completion also
    // takes over the spelling of the list, so the typed gold becomes Gold, and the rest of the
    // name stays selected so that further typing replaces it.
    QTest::keyClicks(box->lineEdit(), QStringLiteral("gold"));
    EXPECT_EQ(box->lineEdit()->text(), QStringLiteral("Goldsmith"));
    EXPECT_EQ(box->lineEdit()->selectedText(), QStringLiteral("smith")) << "the completion, selected";
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(box->currentText(), QStringLiteral("Goldsmith"));
    EXPECT_EQ(box->lineEdit()->text(), QStringLiteral("Goldsmith"));
    // Choosing by the keyboard has the same effect as choosing from the list: the entry goes into
    // edit state and Post stores key 3.
    EXPECT_EQ(win.entries()->state(), RecordSetState::Edit);
    win.press(DBNavigator::nbPost);
    EXPECT_EQ(win.db.scalar(QStringLiteral("select cod_author from vek_idx where pk_vek_idx = 1")),
              QStringLiteral("3"));

    // Text that names no author is taken back when the box is left.
    QTest::keyClick(box->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box->lineEdit(), QStringLiteral("nobody"));
    // Moving the focus away is what settles the text. No author starts with it, so the box returns
    // to the name of the entry's author, without any message.
    win.edit("DBE_line")->setFocus();
    EXPECT_EQ(box->lineEdit()->text(), QStringLiteral("Goldsmith"));
    EXPECT_TRUE(win.dialogs.shown.empty());
}

} // namespace

// Ctrl+Enter does the work of the ExecQry button from within a criteria box. It is tried in a
// memo, where the plain key has a meaning of its own as a line break.
TEST(VekIdxWindow, CtrlEnterInACriteriaBoxRunsTheQuery)
{
    Windows win;
    VeK_menu->show();
    VeK_menu->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(VeK_menu));
    win.showFromMenu();
    win.click("Btn_EntQry");
    EXPECT_EQ(QApplication::focusWidget(), win.edit("E_line"));
    QPlainTextEdit* notes = win.memo("M_notes");
    notes->setFocus();
    QTest::keyClicks(notes, QStringLiteral("see also"));
    QTest::keyClick(notes, Qt::Key_Enter, Qt::ControlModifier);
    EXPECT_TRUE(win.memo("DBM_notes")->isVisibleTo(vek_idx)) << "display mode";
    // Only entry 2 has notes with this text. One key found proves both that the query ran and that
    // it used what was typed in the memo.
    EXPECT_EQ(win.keys(), QStringList{QStringLiteral("2")});
    EXPECT_EQ(win.edit("DBE_records_found")->text(), QStringLiteral("1"));
}

namespace {

// Another program writing to the index file while the windows are open: a connection of its own.
void otherProgram(const Windows& win, const QString& sql)
{
    // Nothing tells the windows of this write, so they go on showing what they read before.
    win.db.exec(sql);
}

// Fills the fields of a new entry as the user does: line, volume and issue typed, author and subject chosen.
void fillEntry(const Windows& win, const QString& line, const QString& volume, const QString& issue)
{
    // Expects an entry that is being inserted or edited; otherwise the typing starts an edit of
    // the entry shown. Author 3 and subject 2 satisfy the trigger, and the title is left empty.
    Windows::type(win.edit("DBE_line"), line);
    Windows::type(win.edit("DBE_Volume"), volume);
    Windows::type(win.edit("DBE_issue"), issue);
    Windows::choose(win.author(), QStringLiteral("Goldsmith"));
    Windows::choose(win.subject(), QStringLiteral("Clocks"));
}

} // namespace

// An import or another program inserts rows between the opening of the windows and a Post: the new rows get
// the file's next keys when they are written, and the windows show them.
TEST(VekIdxWindow, AKeyTakenByAnotherProgramBeforePostIsNeverHandedOutAgain)
{
    Windows win;
    win.showFromMenu();
    authors->openRecordSets();
    otherProgram(win, QStringLiteral("insert into vek_idx values (6, 20, 9, 3, 1, 1, 1, 1, 'Imported', NULL, "
                                     "NULL); insert into authors values (4, 'Imported author', NULL)"));
    win.press(DBNavigator::nbInsert);
    fillEntry(win, QStringLiteral("21"), QStringLiteral("9"), QStringLiteral("4"));
    win.press(DBNavigator::nbPost);
    EXPECT_TRUE(win.dialogs.shown.empty()) << win.dialogs.lastText().toStdString();
    // The window had read keys up to 5, so counting on from its own rows would give 6, which the
    // imported entry has taken by now. Taken from the file at the time of Post, the key is 7.
    EXPECT_EQ(win.entries()->asString(QStringLiteral("pk_vek_idx")), QStringLiteral("7"));
    // The fixture's lines end at 14, so this picks the two new entries. The title that was not
    // typed shows as nothing after the last bar.
    EXPECT_EQ(
        win.db.rows(QStringLiteral("select pk_vek_idx, line, article_title from vek_idx where line > 14")),
        (QStringList{QStringLiteral("6|20|Imported"), QStringLiteral("7|21|")}));

    pressIn(authors, "authors", DBNavigator::nbInsert);
    EXPECT_TRUE(::child<QLineEdit>(authors, QStringLiteral("DBE_pk_authors"))->text().isEmpty());
    Windows::type(memoIn(authors, "DBM_author_name"), QStringLiteral("Newcomer"));
    pressIn(authors, "authors", DBNavigator::nbPost);
    // The code box is empty while the author is being inserted and is filled by Post. The file
    // already holds 1 to 4, the last from the other program, which makes this one 5.
    EXPECT_EQ(::child<QLineEdit>(authors, QStringLiteral("DBE_pk_authors"))->text(), QStringLiteral("5"))
        << "the window shows the code it got";
    EXPECT_EQ(
        win.db.scalar(QStringLiteral("select group_concat(pk_authors || ':' || author_name) from authors "
                                     "where pk_authors > 3")),
        QStringLiteral("4:Imported author,5:Newcomer"));
    EXPECT_TRUE(win.dialogs.shown.empty()) << win.dialogs.lastText().toStdString();
}

// A code typed into Authors and not posted is not offered; a name posted there shows here at once.
TEST(VekIdxWindow, TheAuthorLookupOffersAndWritesOnlySavedAuthors)
{
    Windows win;
    win.showFromMenu();
    authors->openRecordSets();
    // Typed over the code of the first author, J. Smith, and not posted. If the look-up took its
    // keys from the authors window, choosing J. Smith below would write 777777 and not 1.
    Windows::type(::child<QLineEdit>(authors, QStringLiteral("DBE_pk_authors")), QStringLiteral("777777"));
    EXPECT_EQ(authors->recordSet()->state(), RecordSetState::Edit);
    win.entries()->next(); // entry 2, by A. O'Brien
    Windows::choose(win.author(), QStringLiteral("J. Smith"));
    win.press(DBNavigator::nbPost);
    EXPECT_EQ(win.db.scalar(QStringLiteral("select cod_author from vek_idx where pk_vek_idx = 2")),
              QStringLiteral("1"));
    // Takes the typed code back, so that the edit that follows changes the name alone.
    pressIn(authors, "authors", DBNavigator::nbCancel);

    // Entry 2 shows author 1, J. Smith, renamed in Authors and posted.
    Windows::type(memoIn(authors, "DBM_author_name"), QStringLiteral("John Smith"));
    EXPECT_EQ(win.author()->currentText(), QStringLiteral("J. Smith")) << "until it is written";
    pressIn(authors, "authors", DBNavigator::nbPost);
    EXPECT_EQ(win.author()->currentText(), QStringLiteral("John Smith"));
    EXPECT_GE(win.author()->findText(QStringLiteral("John Smith")), 0);
    EXPECT_EQ(win.author()->findText(QStringLiteral("J. Smith")), -1);
    EXPECT_TRUE(win.dialogs.shown.empty()) << win.dialogs.lastText().toStdString();
}

// A Post is checked against the file as it is now. Changes to different fields are joined, a
// change to the same field is refused, and a deleted row is reported; in the last two cases the
// user's text stays until Refresh.
TEST(VekIdxWindow, AnotherProgramsChangeIsNeverOverwritten)
{
    Windows win;
    win.showFromMenu();
    win.press(DBNavigator::nbLast); // entry 5
    otherProgram(
        win, QStringLiteral("update vek_idx set article_title = 'Retitled elsewhere' where pk_vek_idx = 5"));
    // The other program changed the title and the user changes the notes of the same entry. Both
    // must survive, so Post may not write back the old title that it read earlier.
    Windows::type(win.memo("DBM_user_notes"), QStringLiteral("my note"));
    win.press(DBNavigator::nbPost);
    EXPECT_TRUE(win.dialogs.shown.empty()) << win.dialogs.lastText().toStdString();
    EXPECT_EQ(
        win.db.rows(QStringLiteral("select article_title, user_notes from vek_idx where pk_vek_idx = 5")),
        QStringList{QStringLiteral("Retitled elsewhere|my note")});

    // Both change the title: nothing is written, the user's title stays on screen, Refresh shows the file's.
    otherProgram(win,
                 QStringLiteral("update vek_idx set article_title = 'Second title' where pk_vek_idx = 5"));
    Windows::type(win.memo("DBM_article_title"), QStringLiteral("Mine"));
    win.press(DBNavigator::nbPost);
    ASSERT_EQ(win.dialogs.shown.size(), 1u);
    EXPECT_EQ(win.dialogs.shown[0].title, QStringLiteral("Error"));
    EXPECT_FALSE(win.dialogs.shown[0].withCancel);
    EXPECT_TRUE(win.dialogs.shown[0].text.startsWith(
        QStringLiteral("The index entry was changed by another program since it was read")))
        << win.dialogs.shown[0].text.toStdString();
    EXPECT_EQ(textOf(win.memo("DBM_article_title")), QStringLiteral("Mine"));
    EXPECT_EQ(win.db.scalar(QStringLiteral("select article_title from vek_idx where pk_vek_idx = 5")),
              QStringLiteral("Second title"));
    // Refresh gives up the edit that could not be written and reads the entry again, which is the
    // way out of the conflict.
    win.press(DBNavigator::nbRefresh);
    EXPECT_EQ(win.entries()->state(), RecordSetState::Browse);
    EXPECT_EQ(textOf(win.memo("DBM_article_title")), QStringLiteral("Second title"));

    // A row deleted by another program: Post says so and writes nothing; Refresh takes the row away.
    win.press(DBNavigator::nbFirst);
    otherProgram(win, QStringLiteral("delete from vek_idx where pk_vek_idx = 1"));
    Windows::type(win.edit("DBE_page"), QStringLiteral("99"));
    win.press(DBNavigator::nbPost);
    ASSERT_EQ(win.dialogs.shown.size(), 2u);
    // Here the whole text is compared, as nothing from SQLite follows it.
    EXPECT_EQ(win.dialogs.shown[1].text,
              QStringLiteral("The index entry was deleted by another program since it "
                             "was read, so nothing was written."));
    EXPECT_EQ(win.edit("DBE_page")->text(), QStringLiteral("99"));
    win.press(DBNavigator::nbRefresh);
    // The fixture's five less the deleted entry. Post must not have put entry 1 back.
    EXPECT_EQ(win.entries()->recordCount(), 4);
    EXPECT_EQ(win.db.scalar(QStringLiteral("select count(*) from vek_idx")), QStringLiteral("4"));
}

// A criterion that SQLite cannot run is told in the "Error" box, whose only button keeps the program: the
// note typed in Authors and not posted stays.
TEST(VekIdxWindow, ASearchThatCannotRunIsToldAndEndsNothing)
{
    Windows win;
    win.showFromMenu();
    authors->openRecordSets();
    Windows::type(memoIn(authors, "DBM_notes"), QStringLiteral("a note not posted"));
    win.click("Btn_EntQry");
    // SQLite limits the length of a LIKE pattern, by default to 50000 bytes. With a % at each end
    // this one has 60002, so the statement fails when it runs and not because of its syntax.
    win.memo("M_article_title")->setPlainText(QString(60000, u'x'));
    win.click("BtnExecQry");
    ASSERT_EQ(win.dialogs.shown.size(), 1u);
    EXPECT_EQ(win.dialogs.shown[0].title, QStringLiteral("Error"));
    EXPECT_FALSE(win.dialogs.shown[0].withCancel);
    EXPECT_TRUE(win.dialogs.shown[0].text.contains(QStringLiteral("LIKE or GLOB pattern too complex")))
        << win.dialogs.shown[0].text.toStdString();
    EXPECT_EQ(win.dialogs.terminated, 0);
    // The failed search belongs to one window only: the unposted edit in the other one must still
    // be open, with its text.
    EXPECT_EQ(authors->recordSet()->state(), RecordSetState::Edit);
    EXPECT_EQ(textOf(memoIn(authors, "DBM_notes")), QStringLiteral("a note not posted"));
    // Entering a new query clears the criterion that failed, so the next run has no conditions and
    // finds all five.
    win.click("Btn_EntQry");
    win.click("BtnExecQry");
    EXPECT_EQ(win.entries()->recordCount(), 5) << "the next search runs";
}

// The count of a search follows its inserts, whether or not the new entry meets the search's criteria.
TEST(VekIdxWindow, TheCountOfASearchFollowsItsInserts)
{
    Windows win;
    win.showFromMenu();
    win.click("Btn_EntQry");
    win.edit("E_Volume")->setText(QStringLiteral("9"));
    win.click("BtnExecQry");
    // Volume 9 has the entries 1 and 4. The new entry goes into volume 12, outside the criteria,
    // and is counted all the same, because it is among the rows the window holds.
    EXPECT_EQ(win.edit("DBE_records_found")->text(), QStringLiteral("2"));
    win.press(DBNavigator::nbInsert);
    fillEntry(win, QStringLiteral("30"), QStringLiteral("12"), QStringLiteral("1"));
    win.press(DBNavigator::nbPost);
    EXPECT_EQ(win.entries()->recordCount(), 3);
    EXPECT_EQ(win.edit("DBE_records_found")->text(), QStringLiteral("3"));
    // Entries read again on the same query (as after an undo of that insert) keep the count with them.
    otherProgram(win, QStringLiteral("delete from vek_idx where line = 30"));
    win.entries()->reread();
    EXPECT_EQ(win.entries()->recordCount(), 2);
    EXPECT_EQ(win.edit("DBE_records_found")->text(), QStringLiteral("2"));
    EXPECT_TRUE(win.dialogs.shown.empty()) << win.dialogs.lastText().toStdString();
}
