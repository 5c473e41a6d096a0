/*
 * Runs the three maintenance windows for authors, subjects and the issue calendar against a small
 * SQLite file and checks what the user sees, what the record set holds and what the file contains.
 * A table of variants describes where the windows differ, so many tests loop over it with the same
 * steps. The Window fixture fills the file, makes its folder current, creates the form in a main
 * frame and offers helpers that click, type and read back. A test then shows the form through the
 * menu, which opens the record set, edits or queries, and compares the file through a separate
 * helper. The form pointers, VeK_menu, the working folder and the clipboard are process-wide
 * state, so the order of setup and teardown matters.
 */
#include "maintenance/frm_authors.h"
#include "maintenance/frm_cross_issue_date.h"
#include "maintenance/frm_subjects.h"

#include "app/frm_vek_menu.h"
#include "db/RecordSet.h"
#include "forms/FontSettings.h"
#include "support/FaultVfs.h"
#include "support/Files.h"
#include "support/MainFrame.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/Widgets.h"
#include "widgets/DBNavigator.h"
#include "widgets/DataSource.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

namespace {

// Rows chosen for the searches: Smith inside Goldsmith, a quote, wildcard characters in the notes, an empty
// note (NULL for the record set, '' in the file), a code of two digits; the calendar inserted out of order,
// with rows that share volume 3 or issue 2.
const QStringList fixtureRows = {
    QStringLiteral("insert into authors values (1, 'J. Smith', NULL), (2, 'A. O''Brien', 'bench work'),"
                   " (3, 'Goldsmith', '50% scale'), (4, 'Jones', ''), (12, 'Twelve', 'x_y')"),
    QStringLiteral("insert into subjects values (2, 'Clocks', NULL), (1, 'Locomotives', 'boilers'),"
                   " (5, 'Lathes', NULL)"),
    QStringLiteral("insert into cross_issue_date values (3, 1952, 2, '1952-03-01', NULL),"
                   " (1, 1950, 2, '1950-01-19', NULL), (3, 1952, 1, '1952-02-15', NULL),"
                   " (1, 1950, 1, '1950-01-05', NULL), (2, 1951, 2, '1951-02-02', 'late')"),
};

// One column as the window shows it. The memo flag picks both the widget class and the prefix:
// {"pk_authors", false} means the line edits DBE_pk_authors and E_pk_authors, {"notes", true} the
// plain text edits DBM_notes and M_notes.
struct Field {
    const char* name; // DBE_/E_ or DBM_/M_ + name
    bool memo;
    // The object name of the QLabel; caption is the text expected in it.
    const char* label;
    const char* caption;
    // Width of the bound control in pixels. The criteria box is held to the same width by the test
    // on empty criteria.
    int width;
};

// The points in which the three windows differ.
struct Variant {
    const char* name;
    // Creates the form and also assigns it to the global pointer of its window; the destructor of
    // Window sets that pointer back to null.
    std::function<QbeForm*()> make;
    const char* menuItem;
    const char* caption;
    bool sizeable;
    const char* table;
    const char* keys; // the key columns, joined by "|" to name a row
    std::vector<Field> fields;
    // Compared to the letter, including the doubled blanks and the blank that ends the calendar's
    // statement. The subjects statement has no order by, so its rows come in the same order as at
    // the first showing.
    const char* allRowsSql;   // the statement of ExecQry with every box empty
    // The order without an order by. The calendar comes as inserted, 3|2 first, while the subjects
    // inserted as 2, 1, 5 come as 1, 2, 5. The first entry is the row the window stands on after
    // showing, which the Post test relies on.
    QStringList naturalOrder; // the rows read at creation
    QStringList allRowsOrder; // the rows of that statement
    // The expected left edge is half the main window's width, less this value, plus 50. At a width
    // of 1001 the half is 500, so a later showing puts authors at 500 - 407 + 50 = 143 and
    // subjects at 125. The calendar alone has two different values.
    int firstHalf, laterHalf; // the half width taken for the left at the first and at later showings
    // Added to the main window's y: with that at 70, authors is expected at 120 and subjects at
    // 90.
    int topOffset;
    QSize size;
};

// Builds the table on the first call and returns the same object from then on. Window keeps a
// reference to one of its elements, so the table must outlive the fixtures and must not be copied
// per call.
const std::vector<Variant>& variants()
{
    static const std::vector<Variant> v = {
        {"authors",
         [] { return authors = new Tauthors; },
         "maintain_Authors",
         "Authors  (maintenance)",
         false,
         "authors",
         "pk_authors",
         {{"pk_authors", false, "L_pk_author", "Author code:", 80},
          {"author_name", true, "L_author_name", "Author name:", 690},
          {"notes", true, "L_notes", "Notes:", 690}},
         "Select * from authors  where 1 = 1 order by pk_authors",
         {"1", "2", "3", "4", "12"},
         {"1", "2", "3", "4", "12"},
         407,
         407,
         50,
         {815, 275}},
        {"subjects",
         [] { return subjects = new Tsubjects; },
         "maintain_subjects",
         "Subjects  (maintenance)",
         true,
         "subjects",
         "pk_subjects",
         {{"pk_subjects", false, "L_pk_subject", "Subject code:", 80},
          {"subject", true, "L_subject", "Subject:", 690},
          {"notes", true, "L_notes", "Notes:", 690}},
         "Select * from subjects  where 1 = 1",
         {"1", "2", "5"},
         {"1", "2", "5"},
         425,
         425,
         20,
         {815, 275}},
        {"cross_issue_date",
         [] { return cross_issue_date = new Tcross_issue_date; },
         "maintain_cross_issue_date",
         "Cross Issue by date  (maintenance)",
         false,
         "cross_issue_date",
         "volume|issue",
         {{"volume", false, "L_volume", "Volume:", 80},
          {"issue", false, "L_issue", "Issue:", 80},
          {"year", false, "L_year", "Year:", 80},
          {"date", false, "L_date", "Date:", 216},
          {"notes", true, "L_notes", "Notes:", 690}},
         "Select * from cross_issue_date  where 1 = 1  order by volume, issue ",
         {"3|2", "1|2", "3|1", "1|1", "2|2"},
         {"1|1", "1|2", "2|2", "3|1", "3|2"},
         421,
         407,
         50,
         {815, 375}},
    };
    return v;
}

// Finds a variant by name for the tests that need one particular window. An unknown name throws,
// so a misspelt one ends the test instead of running it on the wrong window.
const Variant& variant(const char* name)
{
    for (const Variant& v : variants())
        if (qstrcmp(v.name, name) == 0)
            return v;
    throw std::invalid_argument(name);
}

// One window as the program builds it: a child of the main frame, created with its create handler in a
// working folder that holds the fixture, and shown through the menu.
class Window {
public:
    // The extra statements are appended to the fixture rows, so they can add rows, as for the
    // author with code 20, or a trigger that works on rows already there.
    explicit Window(const Variant& variant, const QStringList& extra = {})
        : v(variant), db(fixtureRows + extra)
    {
        // Must come before the form is made: the record set is expected to name VeK_idx.db in the
        // folder that is current at that time.
        db.chdir();
        w = frame.add(v.make());
    }
    // Clears all three globals whichever form was made, so none is left pointing at a form of a
    // finished fixture. The body runs before the members are destroyed, so the pointers are
    // already null while the frame is taken down.
    ~Window()
    {
        authors = nullptr;
        subjects = nullptr;
        cross_issue_date = nullptr;
    }
    // A copy would share the form pointer w, and its destructor would clear the globals while the
    // first fixture still uses its form.
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Takes the same way as the user, by the menu action whose object name is menuItem, so
    // whatever the menu does around showing is tested as well.
    void showFromMenu() const { VeK_menu->findChild<QAction*>(QLatin1String(v.menuItem))->trigger(); }

    // The leading :: is needed: the member has the same name as the free helper and would
    // otherwise hide it.
    template <typename T = QWidget> T* child(const QString& name) const { return ::child<T>(w, name); }
    // Gives the control that is bound to the record set, the one seen in display mode. The cast
    // gives both branches of the conditional one type, as pointers to QPlainTextEdit and QLineEdit
    // have no common type by themselves.
    QWidget* control(const Field& f) const
    {
        return f.memo ? static_cast<QWidget*>(
                            child<QPlainTextEdit>(QStringLiteral("DBM_") + QLatin1String(f.name)))
                      : child<QLineEdit>(QStringLiteral("DBE_") + QLatin1String(f.name));
    }
    // Gives the criteria box of the same column, found by the shorter prefix. It exists in both
    // modes and is merely hidden in display mode, so its text can be read there too.
    QWidget* box(const Field& f) const
    {
        return f.memo ? static_cast<QWidget*>(
                            child<QPlainTextEdit>(QStringLiteral("M_") + QLatin1String(f.name)))
                      : child<QLineEdit>(QStringLiteral("E_") + QLatin1String(f.name));
    }
    QWidget* control(const char* name) const { return control(field(name)); }
    QWidget* box(const char* name) const { return box(field(name)); }
    // Searches the columns of this window only: asking an authors window for "volume" throws.
    const Field& field(const char* name) const
    {
        for (const Field& f : v.fields)
            if (qstrcmp(f.name, name) == 0)
                return f;
        throw std::invalid_argument(name);
    }
    static QString text(const QWidget* c) { return textOf(c); }
    static void type(QWidget* c, const QString& s) { ::type(c, s); }
    void click(const char* name) const { ::click(w, QLatin1String(name)); }
    // Clicks the navigator button by code. QAbstractButton::click() does nothing on a disabled
    // button, so a press has no effect while the navigator is disabled in criteria mode.
    void press(DBNavigator::Button b) const
    {
        child<DBNavigator>(QStringLiteral("DBN_") + QLatin1String(v.table))->button(b)->click();
    }
    // Runs a query with these criteria, in the order of the fields.
    void query(const QStringList& criteria) const
    {
        // Entering the query empties the boxes, so criteria of an earlier query on the same window
        // do not mix with the new ones.
        click("Btn_EntQry");
        // The list may be shorter than the fields: value() gives an empty string past its end, and
        // an empty criterion is skipped. {"3"} fills the first box alone, {"", "2"} the second
        // alone, and {} runs the query with no criteria.
        for (size_t i = 0; i < v.fields.size(); ++i)
            if (!criteria.value(qsizetype(i)).isEmpty())
                type(box(v.fields[i]), criteria[qsizetype(i)]);
        click("Btn_ExecQry");
    }
    RecordSet* rs() const { return child<RecordSet>(QStringLiteral("Sqlite3DS_") + QLatin1String(v.table)); }
    // The rows of the record set, each named by its key values.
    QStringList rows() const
    {
        QStringList names;
        // "volume|issue" gives two columns and "pk_authors" one, so a calendar row is named "3|2"
        // and an author "12", the form in which the variants and the tests write them.
        const QStringList keys = QString::fromLatin1(v.keys).split(u'|');
        for (int r = 0; r < rs()->recordCount(); ++r) {
            QStringList values;
            for (const QString& k : keys)
                values << rs()->valueAt(r, rs()->fieldIndex(k));
            names << values.join(u'|');
        }
        return names;
    }
    // True when each criteria box shows and each bound control is hidden. isVisibleTo() asks
    // relative to the form, so the answer does not depend on whether the form itself is on screen.
    bool criteriaMode() const
    {
        for (const Field& f : v.fields)
            if (!box(f)->isVisibleTo(w) || control(f)->isVisibleTo(w))
                return false;
        return true;
    }
    // The strict opposite for each field, and not the negation of criteriaMode(): with a mixture
    // of boxes and controls both are false, so a half-finished switch fails either check.
    bool displayMode() const
    {
        for (const Field& f : v.fields)
            if (box(f)->isVisibleTo(w) || !control(f)->isVisibleTo(w))
                return false;
        return true;
    }
    // Gathers the place and size the form reports into one rectangle, so that a single comparison
    // covers all four numbers.
    QRect frameRect() const { return {w->formLeft(), w->formTop(), w->formWidth(), w->formHeight()}; }

    const Variant& v;
    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse, so the file and the dialog script exist before the frame and are still there while
    // it is destroyed.
    TestDb db;
    // Stands in for the message boxes: shown collects them over the whole life of the fixture, so
    // tests compare a running total, and answers holds the replies to come.
    ScriptedDialogs dialogs;
    MainFrame frame;
    QbeForm* w = nullptr;
};

// Creation checks the table without reading it; the first showing reads the whole table.
TEST(MaintenanceWindows, TheFirstShowingOpensTheWholeTableInDisplayMode)
{
    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.name);
        Window win(v);
        QbeForm* w = win.w;
        EXPECT_EQ(w->objectName(), QLatin1String(v.name));
        EXPECT_EQ(w->windowTitle(), QLatin1String(v.caption));
        const Qt::WindowFlags flags = w->frame()->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowSystemMenuHint) << "no close button that does nothing";
        EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_FALSE(w->isFormVisible());

        RecordSet* rs = win.rs();
        EXPECT_EQ(rs->fileName(), QDir::currentPath() + QStringLiteral("/VeK_idx.db"));
        EXPECT_EQ(rs->tableName(), QLatin1String(v.table));
        // Until a query is run the set is defined by its table name and has no statement of its
        // own, which is why the first showing gives the rows in naturalOrder.
        EXPECT_TRUE(rs->sql().isEmpty());
        EXPECT_FALSE(rs->isActive()) << "nothing is read before the window is shown";
        win.showFromMenu();
        EXPECT_TRUE(rs->isActive());
        EXPECT_EQ(win.rows(), v.naturalOrder);
        auto* ds = win.child<DataSource>(QStringLiteral("DS_") + QLatin1String(v.table));
        EXPECT_EQ(ds->recordSet(), rs);
        EXPECT_EQ(w->dataSource(), ds);

        EXPECT_TRUE(win.displayMode());
        for (const Field& f : v.fields) {
            EXPECT_EQ(win.child<QLabel>(QLatin1String(f.label))->text(), QLatin1String(f.caption));
            EXPECT_EQ(win.control(f)->width(), f.width) << f.name;
            // The criteria boxes are hidden here, yet must already be empty, since running a query
            // without entering criteria first reads them.
            EXPECT_TRUE(Window::text(win.box(f)).isEmpty()) << f.name;
        }
        EXPECT_EQ(
            win.child<DBNavigator>(QStringLiteral("DBN_") + QLatin1String(v.table))->visibleButtons().size(),
            DBNavigator::kButtonCount);
        // text() returns the caption with its ampersand, which marks the shortcut letter: E, y and
        // C.
        const struct {
            const char* name;
            const char* caption;
            const char* hint;
        } buttons[] = {
            {"Btn_EntQry", "&EntQry", "Clean all the fields and accept the new criteria for the next query"},
            {"Btn_ExecQry", "ExecQr&y",
             "Execute the query with previously defined criteria or no criteria at all"},
            {"Btn_Close", "&Close", "Hide this form"},
        };
        for (const auto& b : buttons) {
            auto* button = win.child<QPushButton>(QLatin1String(b.name));
            EXPECT_EQ(button->text(), QLatin1String(b.caption));
            EXPECT_EQ(button->toolTip(), QLatin1String(b.hint));
        }
    }
    Window dates(variant("cross_issue_date"));
    dates.showFromMenu();
    // QLineEdit counts UTF-16 units, so 255 characters of two units need 510. This limit alone
    // would let 510 simple letters in; the emoji test below shows that characters are counted as
    // well.
    EXPECT_EQ(dates.child<QLineEdit>(QStringLiteral("DBE_date"))->maxLength(), 510)
        << "room for 255 characters of two UTF-16 units each";
    // The first field shows the first row; the notes memo is bound to the column "Notes".
    Window win(variant("authors"));
    win.showFromMenu();
    EXPECT_EQ(Window::text(win.control("pk_authors")), QStringLiteral("1"));
    EXPECT_EQ(Window::text(win.control("author_name")), QStringLiteral("J. Smith"));
    // The first author's note is NULL and shows as an empty memo, which would look the same if the
    // memo were not bound. The second row has text to prove it.
    win.rs()->next();
    EXPECT_EQ(Window::text(win.control("notes")), QStringLiteral("bench work"));
}

TEST(MaintenanceWindows, ShowingPlacesTheWindowRelativeToTheMainWindow)
{
    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.name);
        Window win(v);
        // Used for both showings; the variant's half width is passed in because it may differ
        // between them, while the top, the size and the button positions may not.
        const auto expectShown = [&](int half, const char* when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(win.frameRect(), QRect(VeK_menu->formWidth() / 2 - half + 50,
                                             VeK_menu->y() + v.topOffset, v.size.width(), v.size.height()));
            auto* close = win.child<QPushButton>(QStringLiteral("Btn_Close"));
            // The button is centred and 50 above the lower edge: a height of 275 puts it at y 225,
            // the calendar's 375 at 325.
            EXPECT_EQ(close->pos(), QPoint(v.size.width() / 2 - close->width() / 2, v.size.height() - 50));
            EXPECT_EQ(win.w->size(), v.size);
            const QWidget* frame = win.w->frame();
            // A window that cannot be sized has equal minimum and maximum sizes; for subjects, the
            // sizeable one, they must differ.
            EXPECT_EQ(frame->minimumSize() == frame->maximumSize(), !v.sizeable) << "a fixed border";
            for (const Field& f : v.fields) {
                const QWidget* c = win.control(f);
                EXPECT_LE(c->geometry().right(), v.size.width()) << f.name;
                // The fields must end above the row of buttons, otherwise the lowest memo would
                // cover them.
                EXPECT_LT(c->geometry().bottom(), win.child(QStringLiteral("Btn_EntQry"))->y()) << f.name;
            }
        };
        win.showFromMenu();
        ASSERT_TRUE(win.w->isFormVisible());
        expectShown(v.firstHalf, "first showing");
        win.click("Btn_Close");
        EXPECT_FALSE(win.w->isFormVisible());
        // The main window changes while the form is hidden, so the second showing passes only if
        // the place is worked out again. The odd width also pins the integer division: 1001 / 2 is
        // 500.
        VeK_menu->resize(1001, 650);
        VeK_menu->move(60, 70);
        win.showFromMenu();
        expectShown(v.laterHalf, "later showing");
    }
}

TEST(MaintenanceWindows, ShowingAppliesTheSavedFont)
{
    Window win(variant("subjects"));
    const QString settings = QDir(win.db.dir()).filePath(QStringLiteral("VeK_Indexes.ini"));
    // The path is set and the file written after the form was created but before it is shown, so
    // the fonts checked below can only have been applied by the showing.
    setSettingsFilePathForTesting(settings);
    writeBytes(settings, "[Settings]\nFont=DejaVu Serif\nFontSize=13\n");
    win.showFromMenu();
    // The path is process-wide, so it is set back before the checks and does not reach into the
    // tests that follow.
    setSettingsFilePathForTesting({});
    // One of each kind of widget: a bound memo, a criteria memo that is hidden at this point, a
    // label and a button.
    for (const char* name : {"DBM_subject", "M_notes", "L_subject", "Btn_Close"}) {
        EXPECT_EQ(win.child(QLatin1String(name))->font().family(), QStringLiteral("DejaVu Serif")) << name;
        EXPECT_EQ(win.child(QLatin1String(name))->font().pointSize(), 13) << name;
    }
}

TEST(MaintenanceWindows, OnlyTheCloseButtonHidesTheWindow)
{
    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.name);
        Window win(v);
        win.showFromMenu();
        // close() sends the same close event as the title bar would, and the form has to ignore
        // it.
        win.w->frame()->close();
        EXPECT_TRUE(win.w->isFormVisible()) << "the title bar's close leaves the window open";
        win.w->frame()->showMinimized();
        EXPECT_TRUE(win.w->frame()->isMinimized());
        // Choosing the menu item for a window that is open but minimized must restore it, not just
        // leave it where it is.
        win.showFromMenu();
        EXPECT_FALSE(win.w->frame()->isMinimized());
        win.click("Btn_Close");
        EXPECT_FALSE(win.w->isFormVisible());
        EXPECT_TRUE(win.rs()->isActive()) << "hiding keeps the record set open";
    }
}

TEST(MaintenanceWindows, QueryWithEmptyCriteriaShowsEveryRowInTheWindowsOrder)
{
    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.name);
        Window win(v);
        win.showFromMenu();
        win.click("Btn_EntQry");
        EXPECT_TRUE(win.criteriaMode());
        // Entering criteria closes the set, so no row stays current while the user types into the
        // boxes.
        EXPECT_FALSE(win.rs()->isActive());
        for (const Field& f : v.fields) {
            const QWidget* c = win.control(f);
            const QWidget* b = win.box(f);
            // The boxes lie exactly over the bound controls, so switching modes does not move the
            // layout.
            EXPECT_EQ(b->pos(), c->pos()) << f.name;
            EXPECT_EQ(b->width(), c->width()) << f.name;
        }
        // With the set closed there is no row to move to or change, so each navigator button has
        // to be disabled.
        for (int b = 0; b < DBNavigator::kButtonCount; ++b)
            EXPECT_FALSE(win.child<DBNavigator>(QStringLiteral("DBN_") + QLatin1String(v.table))
                             ->button(DBNavigator::Button(b))
                             ->isEnabled());
        win.click("Btn_ExecQry");
        EXPECT_TRUE(win.displayMode());
        EXPECT_EQ(win.rs()->sql().toStdString(), v.allRowsSql);
        // Empty boxes add neither a condition nor a bound value; a filled box does add a value, as
        // the Ctrl+Enter test checks.
        EXPECT_TRUE(win.rs()->sqlParams().isEmpty());
        EXPECT_EQ(win.rows(), v.allRowsOrder);
        EXPECT_TRUE(win.dialogs.shown.empty());
    }
}

TEST(MaintenanceWindows, AuthorSearches)
{
    Window win(variant("authors"));
    win.showFromMenu();
    // Text criteria are LIKE patterns that match anywhere in the column, so % and _ work as
    // wildcards. "%" finds the empty note of author 4 but not the NULL of author 1; "_" needs at
    // least one character and so loses author 4 as well. "0% s" matches "50% scale": a 0, then
    // anything, then a blank and an s.
    const struct {
        const char* what;
        QStringList criteria; // code, name, notes
        QStringList found;
    } cases[] = {
        {"a fragment, case ignored", {"", "smith", ""}, {"1", "3"}},
        {"upper case", {"", "SMITH", ""}, {"1", "3"}},
        {"a quote", {"", "O'Brien", ""}, {"2"}},
        {"percent: every note not null", {"", "", "%"}, {"2", "3", "4", "12"}},
        {"underscore: every note of one character or more", {"", "", "_"}, {"2", "3", "12"}},
        {"a code as a number", {"12", "", ""}, {"12"}},
        {"a code that is no number", {"abc", "", ""}, {}},
        {"the pieces joined with and", {"1", "smith", ""}, {"1"}},
        {"a typed percent sign keeps its meaning", {"", "", "0% s"}, {"3"}},
    };
    // The cases share one window, so each also shows that the criteria and the result of the one
    // before are gone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        win.query(c.criteria);
        EXPECT_TRUE(win.displayMode());
        EXPECT_EQ(win.rows(), c.found);
    }
    EXPECT_TRUE(win.dialogs.shown.empty());
}

TEST(MaintenanceWindows, CrossIssueDateSearchesByNumbersAndDate)
{
    Window win(variant("cross_issue_date"));
    win.showFromMenu();
    // Criteria left out at the end of a list count as empty. "-02-" is searched as a piece of the
    // date and finds 1951-02-02 and 1952-02-15, given as 2|2 and 3|1 because the statement orders
    // by volume and issue.
    const struct {
        QStringList criteria; // volume, issue, year, date, notes
        QStringList found;
    } cases[] = {
        {{"3"}, {"3|1", "3|2"}},
        {{"", "2"}, {"1|2", "2|2", "3|2"}},
        {{"", "", "1950"}, {"1|1", "1|2"}},
        {{"", "", "", "-02-"}, {"2|2", "3|1"}},
        {{"", "", "", "", "LATE"}, {"2|2"}},
        {{"3", "2"}, {"3|2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.criteria.join(u',').toStdString());
        win.query(c.criteria);
        EXPECT_EQ(win.rows(), c.found);
    }
}

TEST(MaintenanceWindows, QueryInDisplayModeReadsTheRowsOnTheNewStatement)
{
    Window win(variant("authors"));
    win.showFromMenu();
    win.query({"", "smith"});
    // Added behind the window's back, so the open set cannot know the row until it is read again.
    win.db.exec(QStringLiteral("insert into authors values (20, 'Smithson', NULL)"));
    // Without a new EntQry the boxes, though hidden, still hold "smith". The query runs again with
    // it, and the new author 20 matches too.
    win.click("Btn_ExecQry");
    EXPECT_EQ(win.rows(), (QStringList{"1", "3", "20"}));
    EXPECT_TRUE(win.displayMode());
}

TEST(MaintenanceWindows, EnterQueryWritesTheRowBeingEditedFirst)
{
    Window win(variant("authors"));
    win.showFromMenu();
    // Moves to author 2. Typing into a bound control then puts the set into the Edit state, with
    // nothing written yet.
    win.rs()->next();
    Window::type(win.control("author_name"), QStringLiteral("A. O'Brien Jr."));
    ASSERT_EQ(win.rs()->state(), RecordSetState::Edit);
    // Entering criteria closes the set, which would lose the typed name, so the row has to be
    // posted first.
    win.click("Btn_EntQry");
    EXPECT_EQ(win.db.scalar(QStringLiteral("select author_name from authors where pk_authors = 2")),
              QStringLiteral("A. O'Brien Jr."));
    EXPECT_TRUE(win.criteriaMode());
    // The value of the edited row must not turn up as a criterion in the box that takes the
    // control's place.
    EXPECT_TRUE(Window::text(win.box("author_name")).isEmpty());
    EXPECT_TRUE(win.dialogs.shown.empty());
}

TEST(MaintenanceWindows, NothingFoundLeavesAnEmptyWindowInWhichInsertWorks)
{
    Window win(variant("authors"));
    win.showFromMenu();
    win.query({"", "nobody"});
    EXPECT_TRUE(win.displayMode());
    EXPECT_EQ(win.rs()->recordCount(), 0);
    for (const Field& f : win.v.fields)
        EXPECT_TRUE(Window::text(win.control(f)).isEmpty()) << f.name;
    EXPECT_TRUE(win.dialogs.shown.empty());

    win.press(DBNavigator::nbInsert);
    EXPECT_TRUE(Window::text(win.control("pk_authors")).isEmpty()) << "the code is given when it is written";
    Window::type(win.control("author_name"), QStringLiteral("Newcomer"));
    win.press(DBNavigator::nbPost);
    // The set is empty after the fruitless query, so 13 cannot come from the rows on screen: it is
    // one more than the highest code in the table. The gap from 5 to 11 is not filled.
    EXPECT_EQ(Window::text(win.control("pk_authors")), QStringLiteral("13")) << "the next code after 12";
    EXPECT_EQ(
        win.db.rows(QStringLiteral("select pk_authors, author_name from authors where pk_authors > 12")),
        QStringList{QStringLiteral("13|Newcomer")});
    EXPECT_TRUE(win.dialogs.shown.empty());
}

TEST(MaintenanceWindows, PostWritesTheTypedFieldToTheFile)
{
    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.name);
        Window win(v);
        win.showFromMenu();
        // The apostrophe would end an SQL string early if the value were pasted into the statement
        // unquoted.
        Window::type(win.control("notes"), QStringLiteral("typed it's"));
        win.press(DBNavigator::nbPost);
        const QStringList keys = QString::fromLatin1(v.keys).split(u'|');
        // Showing leaves the window on the first row in natural order, so that row's key tells
        // where the text must have gone.
        const QStringList key = v.naturalOrder.first().split(u'|');
        QString where;
        // Builds the condition for one key column or two: "pk_authors = 1", or "volume = 3 and
        // issue = 2".
        for (qsizetype i = 0; i < keys.size(); ++i)
            where += (i ? QStringLiteral(" and ") : QString()) + keys[i] + QStringLiteral(" = ") + key[i];
        EXPECT_EQ(
            win.db.scalar(QStringLiteral("select notes from %1 where %2").arg(QLatin1String(v.table), where)),
            QStringLiteral("typed it's"));
        // Counts over the whole table, to show that no second row got the text.
        EXPECT_EQ(win.db.scalar(QStringLiteral("select count(*) from %1 where notes = 'typed it''s'")
                                    .arg(QLatin1String(v.table))),
                  QStringLiteral("1"));
        EXPECT_TRUE(win.dialogs.shown.empty());
    }
}

TEST(MaintenanceWindows, DeleteAsksAndDeletesFromTheFileOnOk)
{
    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.name);
        Window win(v);
        win.showFromMenu();
        const QString count = QStringLiteral("select count(*) from ") + QLatin1String(v.table);
        const QString before = win.db.scalar(count);
        const QString first = win.rows().first();

        // The first attempt is cancelled: the question is put, but neither the file nor the
        // current row may change.
        win.dialogs.answers = {Dialogs::Answer::Cancel};
        win.press(DBNavigator::nbDelete);
        ASSERT_EQ(win.dialogs.shown.size(), 1u);
        // The question names the row ("Delete the author "…"?").
        EXPECT_TRUE(win.dialogs.shown[0].text.startsWith(QStringLiteral("Delete the ")))
            << win.dialogs.shown[0].text.toStdString();
        EXPECT_TRUE(win.dialogs.shown[0].text.endsWith(u'?'));
        EXPECT_TRUE(win.dialogs.shown[0].withCancel);
        EXPECT_EQ(win.db.scalar(count), before);
        EXPECT_EQ(win.rows().first(), first);

        win.dialogs.answers = {Dialogs::Answer::Ok};
        win.press(DBNavigator::nbDelete);
        // The list still holds the cancelled question, so two means one new question and no error
        // box after it.
        EXPECT_EQ(win.dialogs.shown.size(), 2u);
        EXPECT_EQ(win.db.scalar(count).toInt(), before.toInt() - 1);
        EXPECT_FALSE(win.rows().contains(first));
    }
}

// The row volume 3, issue 2 is found by both key columns, not by either alone.
TEST(MaintenanceWindows, CrossIssueDateChangesTheRowOfBothKeysOnly)
{
    Window win(variant("cross_issue_date"));
    win.showFromMenu();
    win.query({"3", "2"});
    ASSERT_EQ(win.rows(), QStringList{QStringLiteral("3|2")});
    Window::type(win.control("year"), QStringLiteral("1953"));
    win.press(DBNavigator::nbPost);
    // The whole calendar is compared. Finding the row by volume alone would also change 3|1, and
    // by issue alone 1|2 and 2|2.
    EXPECT_EQ(win.db.rows(
                  QStringLiteral("select volume, issue, year from cross_issue_date order by volume, issue")),
              (QStringList{"1|1|1950", "1|2|1950", "2|2|1951", "3|1|1952", "3|2|1953"}));
}

// A key typed twice is refused by the file: the "Error" box tells SQLite's reason and the file, and the row
// stays being inserted with the user's values. Moving away, EntQry, ExecQry and Close each try again and
// tell it again; a corrected post writes the row.
TEST(MaintenanceWindows, RefusedWriteKeepsTheRowBeingInsertedWithTheUsersValues)
{
    Window win(variant("cross_issue_date"));
    win.showFromMenu();
    win.press(DBNavigator::nbInsert);
    EXPECT_TRUE(Window::text(win.control("volume")).isEmpty()) << "nothing numbered with two key columns";
    // Volume 1, issue 1 is already in the fixture, so the insert breaks the table's unique key.
    Window::type(win.control("volume"), QStringLiteral("1"));
    Window::type(win.control("issue"), QStringLiteral("1"));
    Window::type(win.control("year"), QStringLiteral("1960"));
    win.press(DBNavigator::nbPost);
    // Compared as a beginning only, because SQLite goes on to name the columns, and the file name
    // follows at the end.
    const QString refused = QStringLiteral("A database error has occurred. Technical error message: "
                                           "SQLITE_CONSTRAINT - UNIQUE constraint failed");
    ASSERT_EQ(win.dialogs.shown.size(), 1u);
    EXPECT_EQ(win.dialogs.shown[0].title, QStringLiteral("Error"));
    EXPECT_TRUE(win.dialogs.shown[0].text.startsWith(refused)) << win.dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(win.dialogs.shown[0].text.endsWith(QStringLiteral("\nFile: ") +
                                                   QDir::toNativeSeparators(win.rs()->fileName())));
    EXPECT_FALSE(win.dialogs.shown[0].withCancel) << "not the box whose Cancel ends the program";
    EXPECT_EQ(win.rs()->state(), RecordSetState::Insert);
    EXPECT_EQ(Window::text(win.control("year")), QStringLiteral("1960"));
    const QString count = QStringLiteral("select count(*) from cross_issue_date");
    EXPECT_EQ(win.db.scalar(count), QStringLiteral("5"));

    // Each of these would leave or close the row, so each first tries to write it. As the refusal
    // repeats, none may go through: the set stays on the new row, in display mode, with the window
    // open.
    const std::pair<const char*, std::function<void()>> attempts[] = {
        {"Post", [&] { win.press(DBNavigator::nbPost); }}, {"moving away", [&] { win.rs()->last(); }},
        {"EntQry", [&] { win.click("Btn_EntQry"); }},      {"ExecQry", [&] { win.click("Btn_ExecQry"); }},
        {"Close", [&] { win.click("Btn_Close"); }},
    };
    // Starts at 1 for the box of the first Post; each attempt must add exactly one.
    size_t shown = 1;
    for (const auto& [what, attempt] : attempts) {
        SCOPED_TRACE(what);
        attempt();
        ASSERT_EQ(win.dialogs.shown.size(), ++shown);
        EXPECT_TRUE(win.dialogs.shown.back().text.startsWith(refused));
        EXPECT_EQ(win.rs()->state(), RecordSetState::Insert);
        // The inserted row is the first one. last() in particular must not have moved off it.
        EXPECT_EQ(win.rs()->recNo(), 0);
        EXPECT_TRUE(win.displayMode());
        EXPECT_TRUE(win.w->isFormVisible());
        EXPECT_EQ(Window::text(win.control("year")), QStringLiteral("1960"));
    }

    // 1|9 is a free key, so the same row, with the year typed at the start, can now be written
    // without being entered again.
    Window::type(win.control("issue"), QStringLiteral("9"));
    win.press(DBNavigator::nbPost);
    EXPECT_EQ(win.dialogs.shown.size(), shown);
    EXPECT_EQ(win.rs()->state(), RecordSetState::Browse);
    // The fixture's years end at 1952, so the condition picks out the new row alone.
    EXPECT_EQ(
        win.db.rows(QStringLiteral("select volume, issue, year from cross_issue_date where year > 1952")),
        QStringList{QStringLiteral("1|9|1960")});
}

// Cancel after a refused edit shows the row as the file holds it, and other rows are written on their own.
TEST(MaintenanceWindows, CancelAfterARefusedEditBringsBackTheFilesRow)
{
    Window win(variant("cross_issue_date"));
    win.showFromMenu();
    win.query({"1", "1"});
    Window::type(win.control("issue"), QStringLiteral("2")); // the key of another row
    win.press(DBNavigator::nbPost);
    ASSERT_EQ(win.dialogs.shown.size(), 1u);
    EXPECT_EQ(win.rs()->state(), RecordSetState::Edit);
    EXPECT_EQ(Window::text(win.control("issue")), QStringLiteral("2"));
    win.press(DBNavigator::nbCancel);
    EXPECT_EQ(win.rs()->state(), RecordSetState::Browse);
    EXPECT_EQ(Window::text(win.control("issue")), QStringLiteral("1"));

    // Reads all rows again in order of volume and issue, which puts the window on 1|1.
    win.query({});
    Window::type(win.control("notes"), QStringLiteral("written alone"));
    win.press(DBNavigator::nbPost);
    // Still the single box of the refused edit: the cancelled change is not tried again along with
    // the new one.
    EXPECT_EQ(win.dialogs.shown.size(), 1u);
    // The row 1|2 ends in a bare separator because its note is NULL, so the text went into 1|1
    // alone.
    EXPECT_EQ(win.db.rows(QStringLiteral("select volume, issue, year, notes from cross_issue_date"
                                         " where volume = 1 order by issue")),
              (QStringList{"1|1|1950|written alone", "1|2|1950|"}));
}

TEST(MaintenanceWindows, RefusedDeletionKeepsTheRow)
{
    // The trigger aborts any deletion from the table, so the refusal comes from the file itself
    // after the user has agreed.
    Window win(variant("subjects"), {QStringLiteral("create trigger keep_subjects before delete on subjects"
                                                    " begin select raise(abort, 'subjects are kept'); end")});
    win.showFromMenu();
    win.press(DBNavigator::nbDelete);
    // The first box is the question and the second the error. No answer was scripted, and the
    // deletion goes ahead to the refusal.
    ASSERT_EQ(win.dialogs.shown.size(), 2u);
    EXPECT_EQ(win.dialogs.shown[1].title, QStringLiteral("Error"));
    EXPECT_TRUE(win.dialogs.shown[1].text.startsWith(
        QStringLiteral("A database error has occurred. Technical error message: SQLITE_CONSTRAINT - "
                       "subjects are kept")))
        << win.dialogs.shown[1].text.toStdString();
    // The row must also stay in the set, which may drop it only after the file has accepted the
    // deletion.
    EXPECT_EQ(win.rows(), win.v.naturalOrder);
    EXPECT_EQ(win.db.scalar(QStringLiteral("select count(*) from subjects")), QStringLiteral("3"));
}

TEST(MaintenanceWindows, ClosedInCriteriaModeComesBackWithTheCriteria)
{
    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.name);
        Window win(v);
        win.showFromMenu();
        win.click("Btn_EntQry");
        const Field& last = v.fields.back();
        Window::type(win.box(last), QStringLiteral("kept"));
        win.click("Btn_Close");
        // Unlike the first showing, this one must neither open the set nor return to display mode,
        // or the typed criterion would be lost from view.
        win.showFromMenu();
        EXPECT_TRUE(win.w->isFormVisible());
        EXPECT_TRUE(win.criteriaMode());
        EXPECT_EQ(Window::text(win.box(last)), QStringLiteral("kept"));
        EXPECT_FALSE(win.rs()->isActive());
    }
}

TEST(MaintenanceWindows, FailedOpenInExecQryLeavesDisplayModeWithTheSetClosed)
{
    Window win(variant("authors"));
    win.showFromMenu();
    win.click("Btn_EntQry");
    // The table goes while the set is closed by EntQry, so the next thing to fail is the opening
    // in ExecQry.
    win.db.exec(QStringLiteral("drop table authors"));
    win.click("Btn_ExecQry");
    ASSERT_EQ(win.dialogs.shown.size(), 1u);
    EXPECT_EQ(win.dialogs.shown[0].title, QStringLiteral("Error"));
    EXPECT_FALSE(win.dialogs.shown[0].withCancel) << "not the box whose Cancel ends the program";
    EXPECT_TRUE(win.dialogs.shown[0].text.startsWith(QStringLiteral(
        "A database error has occurred. Technical error message: SQLITE_ERROR - no such table: authors")))
        << win.dialogs.shown[0].text.toStdString();
    // The failure must not leave the window between its modes: the bound controls are back, merely
    // without rows.
    EXPECT_TRUE(win.displayMode());
    EXPECT_FALSE(win.rs()->isActive());
}

} // namespace

namespace {

// The rows of a table as text, to compare the file before and after.
QStringList tableRows(const Window& win)
{
    // No order by is needed, since the tests compare one reading with another of the same
    // unchanged table. The rows come from the file and not from the record set, so unsaved input
    // does not show in them.
    return win.db.rows(QStringLiteral("select * from ") + QLatin1String(win.v.table));
}

} // namespace

// Input that does not fit its column is refused with a message naming the field, before anything is
// written; the input stays on screen and Cancel brings back the file's row. An integer box takes no such
// text from the keyboard, so those texts are set by code, as a program pastes into the row.
TEST(MaintenanceWindows, BadInputIsRefusedByNameAndKept)
{
    const struct {
        const char* window;
        bool insert;
        // False means the text is put in by code, because the box would refuse it from the
        // keyboard. "-" can be typed, as it may be the start of a number, and is refused only when
        // it is posted.
        bool typed;
        const char* field;
        QString value;
        QString message;
    } cases[] = {
        {"authors", false, false, "pk_authors", QStringLiteral("abc"),
         QStringLiteral("The field \"pk_authors\" takes a whole number: \"abc\" is not one.")},
        {"subjects", false, false, "pk_subjects", QStringLiteral("1 2"),
         QStringLiteral("The field \"pk_subjects\" takes a whole number: \"1 2\" is not one.")},
        {"cross_issue_date", false, false, "year", QStringLiteral("twelve"),
         QStringLiteral("The field \"year\" takes a whole number: \"twelve\" is not one.")},
        {"cross_issue_date", false, true, "year", QStringLiteral("-"),
         QStringLiteral("The field \"year\" takes a whole number: \"-\" is not one.")},
        {"cross_issue_date", true, true, "year", QStringLiteral("1970"),
         QStringLiteral("The field \"volume\" is part of the key and cannot be empty.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.window) + " " + c.field + " " + c.value.toStdString());
        Window win(variant(c.window));
        win.showFromMenu();
        const QStringList before = tableRows(win);
        if (c.insert)
            win.press(DBNavigator::nbInsert);
        // Taken after a possible insert, so for the insert case this is the text of the blank new
        // row.
        const QString shownBefore = Window::text(win.control(c.field));
        if (c.typed) {
            Window::type(win.control(c.field), c.value);
        } else {
            // Puts the set into the Edit state before the text changes by code. setText() does not
            // go through the box's validator, so the bad text gets in and the check at Post is
            // what is tested.
            win.rs()->edit();
            static_cast<QLineEdit*>(win.control(c.field))->setText(c.value);
        }
        win.press(DBNavigator::nbPost);
        ASSERT_EQ(win.dialogs.shown.size(), 1u);
        EXPECT_EQ(win.dialogs.shown[0].title, QStringLiteral("Error"));
        EXPECT_EQ(win.dialogs.shown[0].text, c.message);
        EXPECT_EQ(Window::text(win.control(c.field)), c.value) << "the input stays";
        // Either Edit or Insert is right, depending on the case; Browse would mean that the input
        // had been let go.
        EXPECT_NE(win.rs()->state(), RecordSetState::Browse);
        EXPECT_EQ(tableRows(win), before);
        win.press(DBNavigator::nbCancel);
        // After a cancelled insert the window stands on an existing row again, so the text read
        // from the blank row is no measure there.
        if (!c.insert) {
            EXPECT_EQ(Window::text(win.control(c.field)), shownBefore);
        }
        // A cancelled insert must take its row out of the set as well, which brings the count back
        // to that of the file.
        EXPECT_EQ(win.rs()->recordCount(), int(before.size()));
        EXPECT_EQ(tableRows(win), before);
    }
}

// An integer box takes an optional sign and digits from the keyboard and the clipboard, and nothing else;
// what it took is what the file holds after Post.
TEST(MaintenanceWindows, AnIntegerBoxTakesOnlyASignAndDigits)
{
    Window win(variant("cross_issue_date"));
    win.showFromMenu();
    auto* volume = static_cast<QLineEdit*>(win.control("volume"));
    ASSERT_EQ(volume->text(), QStringLiteral("3"));
    // The cases follow one another in the same box. "abc" leaves the old 3, since no key is
    // accepted and nothing replaces it; "1a2" loses its middle key; "--5" loses the second sign.
    // The last case leaves -12, which is what gets written.
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {{"abc", "3"}, {"1a2", "12"}, {"12-", "12"}, {"--5", "-5"}, {"+7", "+7"}, {"-12", "-12"}};
    for (const auto& c : cases) {
        Window::type(volume, QLatin1String(c.typed));
        EXPECT_EQ(volume->text(), QLatin1String(c.shown)) << c.typed;
    }
    volume->selectAll();
    // The clipboard text is refused as a whole and not cut down to its valid start, 3, so the
    // selected -12 stays.
    QApplication::clipboard()->setText(QStringLiteral("3 a"));
    volume->paste();
    EXPECT_EQ(volume->text(), QStringLiteral("-12")) << "the paste is refused";
    win.press(DBNavigator::nbPost);
    EXPECT_TRUE(win.dialogs.shown.empty());
    // The window stood on 3|2, so that row has the new volume. Ordering by issue puts the
    // untouched 3|1 first.
    EXPECT_EQ(win.db.rows(QStringLiteral("select volume, issue, year from cross_issue_date where year = 1952 "
                                         "order by issue")),
              (QStringList{QStringLiteral("3|1|1952"), QStringLiteral("-12|2|1952")}));
    // SQLite can store text even in a column declared as integer, so the stored type is checked as
    // well as the value.
    EXPECT_EQ(win.db.scalar(QStringLiteral("select typeof(volume) from cross_issue_date where volume = -12")),
              QStringLiteral("integer"));
}

// A memo bound to a VARCHAR(255) column takes 255 characters, typed or pasted, as an edit box does.
TEST(MaintenanceWindows, AMemoTakesNoMoreThanItsColumn)
{
    Window win(variant("cross_issue_date"));
    win.showFromMenu();
    auto* notes = static_cast<QPlainTextEdit*>(win.control("notes"));
    Window::type(notes, QString(256, u'n'));
    EXPECT_EQ(notes->toPlainText(), QString(255, u'n'));
    // Typing replaces the text, which leaves 250 of 255 characters used. The paste of nine digits
    // then has room for five, so a paste that is too long is shortened and not refused.
    Window::type(notes, QString(250, u'm'));
    notes->moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText(QStringLiteral("123456789"));
    notes->paste();
    EXPECT_EQ(notes->toPlainText(), QString(250, u'm') + QStringLiteral("12345")) << "the paste is cut off";
    win.press(DBNavigator::nbPost);
    EXPECT_TRUE(win.dialogs.shown.empty());
    EXPECT_EQ(win.db.scalar(QStringLiteral("select length(notes) from cross_issue_date where volume = 3 and "
                                           "issue = 2")),
              QStringLiteral("255"));
}

namespace {

// A character outside the Basic Multilingual Plane: two UTF-16 units, one character, four UTF-8 bytes.
const QString locomotive = QString::fromUtf8("\xF0\x9F\x9A\x82");

// Types text into a box as one key press, as an input method or a keyboard with that character does.
void typeKey(QWidget* box, const QString& text)
{
    // Sends both UTF-16 units in a single key event. Sent one by one they would be two halves of a
    // character, and a length check could let in the first without the second.
    QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text, Qt::NoModifier);
}

} // namespace

// Characters are code points: an emoji typed as the 255th character of the Date and of the notes is stored
// as typed, in UTF-8, and one more is not taken.
TEST(MaintenanceWindows, AnEmojiIsOneCharacterAndStoredAsTyped)
{
    Window win(variant("cross_issue_date"));
    win.showFromMenu();
    for (const char* name : {"date", "notes"}) {
        SCOPED_TRACE(name);
        QWidget* box = win.control(name);
        // 254 letters leave room for one character. The first emoji fills it although it takes two
        // units, 256 in all, and the second must be refused whole.
        Window::type(box, QString(254, u'd'));
        typeKey(box, locomotive);
        typeKey(box, locomotive);
        EXPECT_EQ(Window::text(box), QString(254, u'd') + locomotive) << "the 256th character is not taken";
    }
    win.press(DBNavigator::nbPost);
    EXPECT_TRUE(win.dialogs.shown.empty()) << win.dialogs.lastText().toStdString();
    // SQLite's length() counts characters of a text, not bytes, and substr from 255 gives the last
    // one. Its hex form shows the four UTF-8 bytes of the emoji, so it was not stored as two
    // surrogates.
    EXPECT_EQ(win.db.rows(QStringLiteral("select length(date), hex(substr(date, 255)), length(notes), "
                                         "hex(substr(notes, 255)) from cross_issue_date where volume = 3 and "
                                         "issue = 2")),
              QStringList{QStringLiteral("255|F09F9A82|255|F09F9A82")});
    // 255 of them pasted are 255 characters, every one stored.
    auto* date = static_cast<QLineEdit*>(win.control("date"));
    QString many;
    // 256 emoji are 512 units. The box keeps 255 of them, 510 units, so the expected text is the
    // whole less one emoji of two units.
    for (int i = 0; i < 256; ++i)
        many += locomotive;
    QApplication::clipboard()->setText(many);
    date->selectAll();
    date->paste();
    EXPECT_EQ(date->text(), many.chopped(locomotive.size()));
    win.press(DBNavigator::nbPost);
    // A lossy conversion would leave question marks at an unchanged length, so their absence is
    // tested too: "255 0" means 255 characters and no question mark.
    EXPECT_EQ(win.db.scalar(QStringLiteral("select length(date) || ' ' || (instr(date, '?') > 0) from "
                                           "cross_issue_date where volume = 3 and issue = 2")),
              QStringLiteral("255 0"));
}

// A name memo is one line: Enter moves on instead of typing a hidden line break, and a pasted line break
// becomes a space. A no-break space stays one, in the row and in a criterion.
TEST(MaintenanceWindows, AOneLineMemoTakesNoLineBreakAndSpacesStayAsTyped)
{
    // char(160) is the no-break space, so this author can be told apart from a name with an
    // ordinary blank.
    Window win(variant("authors"),
               {QStringLiteral("insert into authors values (20, 'Nb' || char(160) || 'sp', NULL)")});
    win.showFromMenu();
    auto* name = static_cast<QPlainTextEdit*>(win.control("author_name"));
    Window::type(name, QStringLiteral("Ferrous Busy Jr"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(name->toPlainText(), QStringLiteral("Ferrous Busy Jr"));
    win.press(DBNavigator::nbPost);
    EXPECT_EQ(win.db.scalar(QStringLiteral("select author_name from authors where pk_authors = 1")),
              QStringLiteral("Ferrous Busy Jr"));
    win.rs()->next();
    name->selectAll();
    // Holds both kinds of line break; the pair \r\n must give one blank, not two.
    QApplication::clipboard()->setText(QStringLiteral("Two\nlines\r\nthree"));
    name->paste();
    EXPECT_EQ(name->toPlainText(), QStringLiteral("Two lines three"));
    auto* notes = static_cast<QPlainTextEdit*>(win.control("notes"));
    Window::type(notes, QStringLiteral("5\u00A0mm"));
    win.press(DBNavigator::nbPost);
    // Checked as bytes, because toPlainText() gives a no-break space back as an ordinary blank and
    // would hide the difference. 35 is the 5, C2A0 the no-break space and 6D6D the two letters.
    EXPECT_EQ(win.db.rows(QStringLiteral("select author_name, hex(notes) from authors where pk_authors = 2")),
              QStringList{QStringLiteral("Two lines three|35C2A06D6D")});

    win.query({"", QStringLiteral("b\u00A0s")});
    EXPECT_EQ(win.rows(), QStringList{QStringLiteral("20")});
    // The same search with an ordinary blank must find nothing; it would find author 20 if either
    // side had its no-break space replaced.
    win.query({"", QStringLiteral("b s")});
    EXPECT_TRUE(win.rows().isEmpty());
    EXPECT_TRUE(win.dialogs.shown.empty()) << win.dialogs.lastText().toStdString();
}

// Index entries use author 2, subject 5 and the issue volume 3, issue 1, two entries each: none of them can
// be deleted or given another key, and the refusal says why.
TEST(MaintenanceWindows, ARowThatIndexEntriesUseIsNeitherDeletedNorRenumbered)
{
    const QStringList entries = {
        QStringLiteral("insert into vek_idx values (1, 10, 3, 1, 5, 1, 5, 2, 'A', NULL, NULL),"
                       " (2, 11, 3, 1, 7, 1, 5, 2, 'B', NULL, NULL)")};
    const struct {
        const char* window;
        // Index in the set as first read, counted from 0: 1 is author 2, 2 is subject 5, and in
        // the calendar 2 is the row 3|1.
        int row;
        const char* keyField;
        const char* deleteRefusal;
        const char* renumberRefusal;
    } cases[] = {
        {"authors", 1, "pk_authors",
         "The author \"A. O'Brien\" is used by 2 index entries and cannot be deleted.",
         "The author \"A. O'Brien\" is used by 2 index entries, so its code cannot be changed."},
        {"subjects", 2, "pk_subjects",
         "The subject \"Lathes\" is used by 2 index entries and cannot be deleted.",
         "The subject \"Lathes\" is used by 2 index entries, so its code cannot be changed."},
        {"cross_issue_date", 2, "issue",
         "The calendar row of volume 3, issue 1 is used by 2 index entries and cannot be deleted.",
         "The calendar row of volume 3, issue 1 is used by 2 index entries, so its volume and issue cannot "
         "be "
         "changed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        Window win(variant(c.window), entries);
        win.showFromMenu();
        const QString table = QStringLiteral("select * from ") + QLatin1String(win.v.table);
        const QStringList before = win.db.rows(table);
        win.rs()->moveTo(c.row);
        win.dialogs.answers = {Dialogs::Answer::Ok};
        win.press(DBNavigator::nbDelete);
        // The user agrees to the question first, then the refusal appears as the second box.
        ASSERT_EQ(win.dialogs.shown.size(), 2u);
        EXPECT_EQ(win.dialogs.shown[1].title, QStringLiteral("Error"));
        EXPECT_EQ(win.dialogs.shown[1].text, QLatin1String(c.deleteRefusal));
        EXPECT_EQ(win.rs()->recordCount(), before.size());
        // No row uses 5000, so the refusal can only come from the index entries and not from a
        // duplicate key.
        Window::type(win.control(c.keyField), QStringLiteral("5000"));
        win.press(DBNavigator::nbPost);
        ASSERT_EQ(win.dialogs.shown.size(), 3u);
        EXPECT_EQ(win.dialogs.shown[2].text, QLatin1String(c.renumberRefusal));
        EXPECT_EQ(Window::text(win.control(c.keyField)), QStringLiteral("5000")) << "the input stays";
        EXPECT_EQ(win.db.rows(table), before);
        // Counts the schema objects, to show that the refused changes left nothing extra in the
        // file.
        EXPECT_EQ(win.db.scalar(QStringLiteral("select count(*) from sqlite_master")), QStringLiteral("10"));
        win.press(DBNavigator::nbCancel);
    }
}

// At exit an edit in progress is written; when that is refused the user is asked, and can stay on the row.
TEST(MaintenanceWindows, ExitWritesTypedInputOrAsksBeforeDroppingIt)
{
    {
        Window win(variant("authors"));
        win.showFromMenu();
        Window::type(win.control("notes"), QStringLiteral("typed before exit"));
        // A change that can be written goes to the file as the main window closes, without a
        // question.
        EXPECT_TRUE(VeK_menu->close());
        EXPECT_EQ(win.db.scalar(QStringLiteral("select notes from authors where pk_authors = 1")),
                  QStringLiteral("typed before exit"));
        EXPECT_TRUE(win.dialogs.shown.empty());
    }
    Window win(variant("cross_issue_date"));
    win.showFromMenu();
    const QStringList before = tableRows(win);
    // The window stands on 3|2, so issue 1 makes the key of an existing row and the write at exit
    // has to fail.
    Window::type(win.control("issue"), QStringLiteral("1")); // the key of the row 3|1
    win.dialogs.answers = {Dialogs::Answer::Cancel};
    EXPECT_FALSE(VeK_menu->close()) << "the user stays";
    // The failed write is told first, and the question whether to drop the change follows it.
    ASSERT_EQ(win.dialogs.shown.size(), 2u);
    EXPECT_EQ(win.dialogs.shown[0].title, QStringLiteral("Error"));
    EXPECT_EQ(win.dialogs.shown[1].text, QStringLiteral("The change to this row could not be written. Leave "
                                                        "the program and drop the change?"));
    EXPECT_TRUE(win.dialogs.shown[1].withCancel);
    EXPECT_EQ(win.rs()->state(), RecordSetState::Edit);
    EXPECT_EQ(Window::text(win.control("issue")), QStringLiteral("1"));

    win.dialogs.answers = {Dialogs::Answer::Ok};
    EXPECT_TRUE(VeK_menu->close()) << "left after the second question";
    // The second attempt tries the write again, so it adds another error and another question to
    // the first two.
    EXPECT_EQ(win.dialogs.shown.size(), 4u);
    // Agreeing to leave cancels the edit, and the file keeps its rows.
    EXPECT_EQ(win.rs()->state(), RecordSetState::Browse);
    EXPECT_EQ(tableRows(win), before);
}

TEST(MaintenanceWindows, EnterQueryFocusesTheFirstBoxAndCtrlEnterRunsTheQuery)
{
    for (const Variant& v : variants()) {
        SCOPED_TRACE(v.name);
        Window win(v);
        VeK_menu->show();
        VeK_menu->activateWindow();
        // Keyboard focus is given only within an active window, so the test has to wait here
        // before it can ask for the focus widget.
        ASSERT_TRUE(QTest::qWaitForWindowActive(VeK_menu));
        win.showFromMenu();
        win.click("Btn_EntQry");
        EXPECT_EQ(QApplication::focusWidget(), win.box(v.fields.front()));
        QWidget* last = win.box(v.fields.back());
        last->setFocus();
        QTest::keyClicks(last, QStringLiteral("zzz-nothing"));
        // The last box is a memo, where Enter could be taken as text. With Ctrl it has to run the
        // query, just as the button does.
        QTest::keyClick(last, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_TRUE(win.displayMode());
        EXPECT_EQ(win.rs()->recordCount(), 0);
        // The criterion travels as a bound value, so even a search that finds nothing leaves it in
        // the parameters.
        EXPECT_FALSE(win.rs()->sqlParams().isEmpty());
        EXPECT_TRUE(win.dialogs.shown.empty());
    }
}

// A full disk, a read-only file and a lock that another program holds past the busy timeout: each refused
// write is told with SQLite's reason, the row stays being edited, and the file holds what it held. Once the
// fault is gone, Post writes the row.
TEST(MaintenanceWindows, FaultsDuringAWriteKeepTheRowAndTheFile)
{
    const struct {
        const char* what;
        const char* reason;
        std::function<void(FaultVfs&, const Window&)> inject;
    } cases[] = {
        {"full disk", "SQLITE_FULL - database or disk is full",
         [](FaultVfs& vfs, const Window&) { vfs.failWritesAfter(0); }},
        {"read-only file", "SQLITE_READONLY - attempt to write a readonly database",
         [](FaultVfs& vfs, const Window& win) {
             vfs.setReadOnly(true);
             // The file is read-only from the moment the window connects to it.
             win.rs()->close();
             // The name is set again between closing and opening so that the set connects anew and
             // meets the read-only file, instead of going on with the connection it had.
             win.rs()->setFileName(win.rs()->fileName());
             win.rs()->open();
         }},
        {"lock held past the busy timeout", "SQLITE_BUSY - database is locked",
         [](FaultVfs& vfs, const Window&) { vfs.setInstantSleep(true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the window, so it exists before the window opens its file and is
        // destroyed after the window has let go of it.
        FaultVfs vfs;
        Window win(variant("authors"));
        win.showFromMenu();
        // The faults start only after the window has been created and shown, so the first reading
        // succeeds and the write alone meets them.
        vfs.watch(win.db.path());
        sqlite3* other = nullptr;
        if (qstrcmp(c.what, "lock held past the busy timeout") == 0) {
            ASSERT_EQ(sqlite3_open(win.db.path().toUtf8().constData(), &other), SQLITE_OK);
            // "begin immediate" takes the write lock at once and leaves reading open to others, so
            // the window's write is blocked while the table can still be read for comparison.
            ASSERT_EQ(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        c.inject(vfs, win);
        bool waitCursor = false;
        // The cursor can only be seen while the write runs, so it is noted from the signal and
        // checked after the Post.
        QObject::connect(win.rs(), &RecordSet::writeStarted, win.w, [&] {
            waitCursor = QGuiApplication::overrideCursor() &&
                         QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
        });
        const QStringList before = tableRows(win);
        Window::type(win.control("notes"), QStringLiteral("kept"));
        win.press(DBNavigator::nbPost);
        ASSERT_EQ(win.dialogs.shown.size(), 1u);
        EXPECT_EQ(win.dialogs.shown[0].title, QStringLiteral("Error"));
        EXPECT_TRUE(win.dialogs.shown[0].text.startsWith(
            QStringLiteral("A database error has occurred. Technical error message: ") +
            QLatin1String(c.reason)))
            << win.dialogs.shown[0].text.toStdString();
        EXPECT_TRUE(win.dialogs.shown[0].text.contains(QDir::toNativeSeparators(win.db.path())));
        EXPECT_EQ(win.rs()->state(), RecordSetState::Edit);
        EXPECT_EQ(Window::text(win.control("notes")), QStringLiteral("kept"));
        EXPECT_TRUE(waitCursor) << "the wait cursor shows while the write runs";
        // overrideCursor() is null when no override is left, so this also catches a cursor that is
        // not restored after a failed write.
        EXPECT_FALSE(QGuiApplication::overrideCursor()) << "and goes after it";
        if (other) {
            // SQLite waits for a lock through the sleep call of its VFS, where the time asked for
            // is added up: at least 4 million microseconds, or four seconds.
            EXPECT_GE(vfs.sleptMicroseconds(), 4'000'000) << "the busy timeout was waited for";
            // Gives the lock back before the second Post, which would otherwise run into the same
            // refusal.
            sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        }
        vfs.clear();
        EXPECT_EQ(tableRows(win), before);
        // A connection opened on a read-only file stays read-only after the fault is cleared. The
        // edit is dropped, the set connects again, and the text is typed anew. In the other two
        // cases the row is still being edited, so Post simply tries again.
        if (qstrcmp(c.what, "read-only file") == 0) {
            win.rs()->cancel();
            win.rs()->close();
            win.rs()->setFileName(win.rs()->fileName());
            win.rs()->open();
            Window::type(win.control("notes"), QStringLiteral("kept"));
        }
        win.press(DBNavigator::nbPost);
        // Still the single box of the first attempt, so the second Post went through without a
        // message.
        EXPECT_EQ(win.dialogs.shown.size(), 1u);
        EXPECT_EQ(win.db.scalar(QStringLiteral("select notes from authors where pk_authors = 1")),
                  QStringLiteral("kept"));
    }
}
