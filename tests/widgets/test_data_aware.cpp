/*
 * Runs the data-aware controls against a real database file and checks three things after user
 * actions: what the controls show, what the record set holds and what the file holds. Mouse clicks
 * and key presses go to the widgets through QTest. A data source links the widgets to a record
 * set, whose post and delete hooks write changes back at once, so a test can query the file right
 * after a Post. Dialogs are scripted: a test queues the answers before the action and reads the
 * recorded texts afterwards. The fixtures open their tables before binding the controls, and each
 * test gets a fresh fixture with its own database.
 */
#include "common/AppError.h"
#include "db/RecordSet.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "widgets/DBEdit.h"
#include "widgets/DBGrid.h"
#include "widgets/DBLookupComboBox.h"
#include "widgets/DBMemo.h"
#include "widgets/DBNavigator.h"
#include "widgets/DataSource.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Failures show texts as texts.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Writes every post and delete back at once, as the maintenance windows do.
void writeBack(RecordSet& rs)
{
    // Without this a post would change only the record set, and the tests that query the file
    // straight after a Post or Delete would still find the old rows.
    rs.applyUpdates();
}

// Configures the set completely before opening it. The key may name several columns separated by
// commas, as "volume, issue" does below. With the auto-increment key on, tests can post a new row
// without giving it a key: after authors 1 to 3 the next one is stored under 4.
void openTable(RecordSet& rs, const TestDb& db, const QString& table, const QString& key)
{
    rs.setFileName(db.path());
    rs.setTableName(table);
    rs.setPrimaryKey(key);
    rs.setAutoIncrementKey(true);
    rs.setAfterPost(writeBack);
    rs.setAfterDelete(writeBack);
    rs.open();
}

// The authors table with three rows, its record set and data source, and a form holding a navigator.
class AuthorsForm : public ::testing::Test {
protected:
    // The navigator is a child made before show(), so it appears with the form. Controls that
    // tests or derived fixtures add later stay hidden until they are shown themselves.
    AuthorsForm()
    {
        openTable(rs, db, QStringLiteral("authors"), QStringLiteral("pk_authors"));
        nav->setDataSource(&ds);
        form.resize(800, 400);
        form.show();
    }

    // The click is delivered synchronously, so the action and any scripted dialog it raises are
    // finished when this returns.
    void press(DBNavigator::Button b) { QTest::mouseClick(nav->button(b), Qt::LeftButton); }
    // Reads through the test database and not through the record set, so a match proves that the
    // row was written back and not merely posted in memory.
    QString nameInFile(int key) const
    {
        return db.scalar(QStringLiteral("select author_name from authors where pk_authors = %1").arg(key));
    }
    // The names of the enabled buttons, in bar order.
    QString enabledButtons() const
    {
        // The names come out in enum order, joined by single spaces, so expected strings must list
        // the buttons in that order too. With no button enabled the result is empty.
        QStringList names;
        for (int i = 0; i < DBNavigator::kButtonCount; ++i) {
            if (nav->button(DBNavigator::Button(i))->isEnabled())
                names << nav->button(DBNavigator::Button(i))->objectName();
        }
        return names.join(u' ');
    }

    // The order of these members matters. They are destroyed in reverse, so the form goes first
    // and deletes its child controls while the data source, the record set and the database they
    // use still exist.
    TestDb db{sampleRows() << QStringLiteral("insert into authors values (3, 'C. Brown', NULL)")};
    ScriptedDialogs dialogs;
    RecordSet rs;
    DataSource ds{&rs};
    QWidget form;
    DBNavigator* nav = new DBNavigator(&form);
};

} // namespace

TEST_F(AuthorsForm, NavigatorButtonsFollowTheRecordSet)
{
    struct Case {
        const char* name;
        std::function<void(RecordSet&)> setUp;
        const char* enabled;
    };
    // Row numbers start at 0, so with three authors moveTo(1) is the middle row and two calls of
    // next() from the first row reach row 2, the last. There Next and Last must already be off,
    // without a further step past the end. An insert on the first row puts the new row on top,
    // which leaves Next and Last on but First and Prior off.
    const Case cases[] = {
        {"closed", [](RecordSet& r) { r.close(); }, ""},
        {"first row", [](RecordSet& r) { r.first(); }, "nbNext nbLast nbInsert nbDelete nbEdit nbRefresh"},
        {"middle row", [](RecordSet& r) { r.moveTo(1); },
         "nbFirst nbPrior nbNext nbLast nbInsert nbDelete nbEdit nbRefresh"},
        {"last row", [](RecordSet& r) { r.last(); }, "nbFirst nbPrior nbInsert nbDelete nbEdit nbRefresh"},
        {"last row reached by Next",
         [](RecordSet& r) {
             r.next();
             r.next();
         },
         "nbFirst nbPrior nbInsert nbDelete nbEdit nbRefresh"},
        {"editing the middle row",
         [](RecordSet& r) {
             r.moveTo(1);
             r.edit();
         },
         "nbFirst nbPrior nbNext nbLast nbPost nbCancel nbRefresh"},
        {"inserting at the top", [](RecordSet& r) { r.insert(); }, "nbNext nbLast nbPost nbCancel nbRefresh"},
        {"no rows",
         [](RecordSet& r) {
             r.close();
             r.setSql(QStringLiteral("select * from authors where 1 = 0"));
             r.open();
         },
         "nbInsert nbRefresh"},
    };
    for (const Case& c : cases) {
        // Gives each case a newly opened set on its first row, so that a closed set or an
        // unfinished edit from the case before cannot influence the next one.
        rs.close();
        rs.setSql({});
        rs.open();
        c.setUp(rs);
        EXPECT_EQ(enabledButtons(), c.enabled) << c.name;
    }
}

TEST_F(AuthorsForm, NavigatorButtonsActOnTheRecordSetAndReportTheClick)
{
    // The spy must exist before the first press, since it records only signals sent after its
    // creation.
    QSignalSpy clicks(nav, &DBNavigator::clicked);
    // From row 0 the four moves go to 2, 1, 0 and 1, so every one of them changes the row and a
    // button without effect would be noticed.
    press(DBNavigator::nbLast);
    EXPECT_EQ(rs.recNo(), 2);
    press(DBNavigator::nbPrior);
    EXPECT_EQ(rs.recNo(), 1);
    press(DBNavigator::nbFirst);
    EXPECT_EQ(rs.recNo(), 0);
    press(DBNavigator::nbNext);
    EXPECT_EQ(rs.recNo(), 1);
    press(DBNavigator::nbEdit);
    EXPECT_EQ(rs.state(), RecordSetState::Edit);
    press(DBNavigator::nbCancel);
    EXPECT_EQ(rs.state(), RecordSetState::Browse);
    press(DBNavigator::nbInsert);
    EXPECT_EQ(rs.state(), RecordSetState::Insert);
    press(DBNavigator::nbPost);
    EXPECT_EQ(rs.state(), RecordSetState::Browse);
    // The three rows of the fixture plus the inserted one, counted in the file. The row is posted
    // with no field filled in.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from authors")), "4");
    press(DBNavigator::nbRefresh);
    // Nine presses, nine signals. This is an ASSERT because the lines below index into the list,
    // and the first and last entries show that the signal carries the button pressed.
    ASSERT_EQ(clicks.size(), 9);
    EXPECT_EQ(clicks[0][0].value<DBNavigator::Button>(), DBNavigator::nbLast);
    EXPECT_EQ(clicks[8][0].value<DBNavigator::Button>(), DBNavigator::nbRefresh);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(AuthorsForm, DeleteAsksFirstAndDeletesOnlyOnOk)
{
    rs.moveTo(2); // an author no entry uses
    // The answers are used in order, one per question, so the first press is refused and the
    // second one goes through.
    dialogs.answers = {Dialogs::Answer::Cancel, Dialogs::Answer::Ok};
    press(DBNavigator::nbDelete);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Delete the author \"C. Brown\"?") << "the question names the row";
    EXPECT_TRUE(dialogs.shown[0].withCancel);
    // After the refusal both the row count and the current row must be unchanged, because the
    // second press deletes whatever row is current.
    EXPECT_EQ(rs.recordCount(), 3);
    EXPECT_EQ(rs.asString(QStringLiteral("pk_authors")), "3");

    press(DBNavigator::nbDelete);
    EXPECT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(rs.recordCount(), 2);
    // Reads the file, where the row is gone only because the delete hook applied the change.
    EXPECT_EQ(db.rows(QStringLiteral("select pk_authors from authors")), QStringList({"1", "2"}));
}

// The keys of the bar work from any control of its window, a box being typed into included.
TEST_F(AuthorsForm, KeysPressTheButtonsFromEveryControlOfTheWindow)
{
    auto* name = new DBEdit(&form);
    name->setDataSource(&ds);
    name->setDataField(QStringLiteral("author_name"));
    name->setGeometry(10, 50, 300, 28);
    // The form is already visible, so a child added now has to be shown explicitly. Focus takes
    // effect only in the active window, hence the activation and the wait before any key is sent.
    name->show();
    name->setFocus();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Each step starts where the previous one ended: from row 0 to 2, 1, 0 and 1. The test
    // therefore goes on at row 1, which holds the author with key 2.
    const struct {
        Qt::Key key;
        int row;
    } moves[] = {{Qt::Key_End, 2}, {Qt::Key_PageUp, 1}, {Qt::Key_Home, 0}, {Qt::Key_PageDown, 1}};
    for (const auto& m : moves) {
        QTest::keyClick(name, m.key, Qt::ControlModifier);
        EXPECT_EQ(rs.recNo(), m.row) << m.key;
    }
    // Escape cancels the edit in progress, Ctrl+S posts it.
    QTest::keyClick(name, Qt::Key_End);
    // The plain End before this moves the text cursor and not the record, since Ctrl is not held,
    // so the typed letters are appended to the name.
    QTest::keyClicks(name, QStringLiteral(" Jr"));
    EXPECT_NE(rs.state(), RecordSetState::Browse);
    QTest::keyClick(name, Qt::Key_Escape);
    EXPECT_EQ(rs.state(), RecordSetState::Browse);
    // The box must show the stored name again, and the file must not have received the cancelled
    // text.
    EXPECT_EQ(name->text(), nameInFile(2));
    QTest::keyClick(name, Qt::Key_End);
    QTest::keyClicks(name, QStringLiteral(" Jr"));
    QTest::keyClick(name, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(rs.state(), RecordSetState::Browse);
    EXPECT_TRUE(nameInFile(2).endsWith(QStringLiteral(" Jr"))) << nameInFile(2).toStdString();
    // A key whose button is disabled does what it does in the box: Escape in browse state is the box's.
    QTest::keyClick(name, Qt::Key_Escape);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(AuthorsForm, AnErrorOfAnActionShowsTheStandardErrorBox)
{
    QSignalSpy clicks(nav, &DBNavigator::clicked);
    // Replaces the write-back hook set by openTable, so the failure arises inside the post started
    // by the button. The navigator has to catch it and show it, as an exception must not escape
    // into Qt's event handling.
    rs.setAfterPost([](RecordSet&) { throw DbError(QStringLiteral("SQLITE_ERROR - refused")); });
    press(DBNavigator::nbEdit);
    press(DBNavigator::nbPost);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    // Only the beginning is compared, which leaves the error box free to add text after the
    // message.
    EXPECT_TRUE(dialogs.lastText().startsWith("SQLITE_ERROR - refused")) << dialogs.lastText().toStdString();
    ASSERT_EQ(clicks.size(), 1); // Edit only: the failed Post reports no click
}

TEST_F(AuthorsForm, NavigatorShowsTheChosenButtonsInOneRowSharingItsWidth)
{
    const QList<DBNavigator::Button> shown = {DBNavigator::nbFirst,  DBNavigator::nbPrior,
                                              DBNavigator::nbNext,   DBNavigator::nbLast,
                                              DBNavigator::nbCancel, DBNavigator::nbRefresh};
    nav->setVisibleButtons(shown);
    // The bar lies below the 400 pixels of the form's height. That does not disturb the checks,
    // because isVisible() tells whether a widget is shown and not whether it lies inside its
    // parent's area.
    nav->setGeometry(96, 440, 230, 33);
    // Lets pending layout and resize events run before the geometry is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(nav->visibleButtons(), shown);
    int width = 0;
    for (DBNavigator::Button b : shown) {
        const QToolButton* button = nav->button(b);
        EXPECT_TRUE(button->isVisible());
        EXPECT_EQ(button->y(), 0);
        EXPECT_EQ(button->height(), 33);
        // Six buttons share 230 pixels: 230 / 6 is 38 in whole numbers, and one pixel of tolerance
        // gives 37. Six times 38 is only 228, so the 2 pixels left over must also be handed out
        // for the sum below to be exactly 230.
        EXPECT_GE(button->width(), 230 / 6 - 1);
        width += button->width();
    }
    EXPECT_EQ(width, 230);
    EXPECT_FALSE(nav->button(DBNavigator::nbInsert)->isVisible());

    // Indexed by button number, so the rows must stand in enum order and there must be one for
    // each of the kButtonCount buttons. The first column holds the object names that
    // enabledButtons() returns.
    const char* tips[][2] = {{"nbFirst", "First record (Ctrl+Home)"},
                             {"nbPrior", "Prior record (Ctrl+PgUp)"},
                             {"nbNext", "Next record (Ctrl+PgDn)"},
                             {"nbLast", "Last record (Ctrl+End)"},
                             {"nbInsert", "Insert record"},
                             {"nbDelete", "Delete record"},
                             {"nbEdit", "Edit record"},
                             {"nbPost", "Post edit (Ctrl+S)"},
                             {"nbCancel", "Cancel edit (Esc)"},
                             {"nbRefresh", "Refresh data"}};
    for (int i = 0; i < DBNavigator::kButtonCount; ++i) {
        EXPECT_EQ(nav->button(DBNavigator::Button(i))->objectName(), tips[i][0]);
        EXPECT_EQ(nav->button(DBNavigator::Button(i))->toolTip(), tips[i][1]);
    }
}

namespace {

// An edit box on the author's name and a memo on the notes, beside the navigator.
class AuthorsEdit : public AuthorsForm {
protected:
    AuthorsEdit()
    {
        name->setDataSource(&ds);
        name->setDataField(QStringLiteral("author_name"));
        notes->setDataSource(&ds);
        // Written "Notes" here and "notes" in other tests; both have to find the same field, so
        // field names match regardless of case.
        notes->setDataField(QStringLiteral("Notes"));
    }

    // Shows the controls (made after the form was shown) and makes the form the active window.
    void focusTheForm()
    {
        name->setGeometry(10, 40, 200, 25);
        notes->setGeometry(10, 70, 400, 60);
        name->show();
        notes->show();
        form.activateWindow();
        // ASSERT_TRUE returns from the function it stands in, so it needs a void function and
        // could not be used in the constructor.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    // The base fixture is complete before these are created, so the form can be their parent. It
    // also owns them and deletes them. Tests can type into them while they are hidden, since QTest
    // sends the keys directly to the widget it is given; only tests about focus need
    // focusTheForm().
    DBEdit* name = new DBEdit(&form);
    DBMemo* notes = new DBMemo(&form);
};

} // namespace

TEST_F(AuthorsEdit, ControlsShowTheCurrentRow)
{
    EXPECT_EQ(name->text(), "J. Smith");
    EXPECT_EQ(notes->toPlainText(), "");
    press(DBNavigator::nbNext);
    EXPECT_EQ(name->text(), "A. O'Brien");
    EXPECT_EQ(notes->toPlainText(), "bench work");
    rs.close();
    EXPECT_EQ(name->text(), "");
    EXPECT_EQ(notes->toPlainText(), "");
    rs.open();
    EXPECT_EQ(name->text(), "J. Smith");

    // A local set that ends with the test body, while the data source lives on in the fixture.
    // This is why the source is set back to null at the end.
    RecordSet other;
    openTable(other, db, QStringLiteral("subjects"), QStringLiteral("pk_subjects"));
    ds.setRecordSet(&other);
    name->setDataField(QStringLiteral("subject"));
    EXPECT_EQ(name->text(), "Locomotives");
    EXPECT_EQ(notes->toPlainText(), "");
    ds.setRecordSet(nullptr);
}

TEST_F(AuthorsEdit, TypingEditsTheRowAndPostStoresIt)
{
    name->end(false); // where a click behind the name puts the cursor
    QTest::keyClicks(name, QStringLiteral("-Jones"));
    EXPECT_EQ(rs.state(), RecordSetState::Edit);
    EXPECT_TRUE(name->isFieldModified());
    EXPECT_EQ(name->text(), "J. Smith-Jones");
    // The memo never has the focus here and neither does the name box, so nothing is written by
    // leaving a control. The Post itself must collect the pending texts of both.
    QTest::keyClicks(notes, QStringLiteral("lathes"));
    EXPECT_EQ(notes->toPlainText(), "lathes");
    press(DBNavigator::nbPost);
    EXPECT_EQ(rs.state(), RecordSetState::Browse);
    EXPECT_EQ(rs.asString(QStringLiteral("author_name")), "J. Smith-Jones");
    EXPECT_EQ(nameInFile(1), "J. Smith-Jones");
    EXPECT_EQ(db.scalar(QStringLiteral("select notes from authors where pk_authors = 1")), "lathes");
    // The post clears the mark, so that the next row or edit does not begin with a box that counts
    // as changed.
    EXPECT_FALSE(name->isFieldModified());
}

TEST_F(AuthorsEdit, CancelShowsTheRowAgain)
{
    QTest::keyClicks(name, QStringLiteral("xyz"));
    QTest::keyClicks(notes, QStringLiteral("abc"));
    press(DBNavigator::nbCancel);
    EXPECT_EQ(rs.state(), RecordSetState::Browse);
    EXPECT_EQ(name->text(), "J. Smith");
    EXPECT_EQ(notes->toPlainText(), "");
    EXPECT_EQ(nameInFile(1), "J. Smith");
}

TEST_F(AuthorsEdit, MovingAwayFromATypedRowStoresIt)
{
    name->end(false); // where a click behind the name puts the cursor
    QTest::keyClicks(name, QStringLiteral("!"));
    // There is no explicit Post: moving to the next row stores the typed one first. The file then
    // holds "J. Smith!" under key 1 while the box already shows author 2.
    press(DBNavigator::nbNext);
    EXPECT_EQ(name->text(), "A. O'Brien");
    EXPECT_EQ(nameInFile(1), "J. Smith!");
}

TEST_F(AuthorsEdit, InsertTakesTheTypedTextsIntoTheNewRow)
{
    press(DBNavigator::nbInsert);
    EXPECT_EQ(name->text(), "");
    QTest::keyClicks(name, QStringLiteral("D. New"));
    press(DBNavigator::nbPost);
    // Authors 1 to 3 exist, so the automatic key of the new row is 4.
    EXPECT_EQ(nameInFile(4), "D. New");
}

TEST_F(AuthorsEdit, TextSetByCodeIsStoredOnlyInEditOrInsertState)
{
    // Unlike typing, setting a text by code does not start an edit. In browse state the text is
    // dropped when the row changes, while after Edit it is stored by the Post like a typed one.
    name->setText(QStringLiteral("not stored"));
    notes->setPlainText(QStringLiteral("not stored"));
    EXPECT_EQ(rs.state(), RecordSetState::Browse);
    press(DBNavigator::nbNext);
    EXPECT_EQ(name->text(), "A. O'Brien");
    EXPECT_EQ(nameInFile(1), "J. Smith");

    press(DBNavigator::nbEdit);
    name->setText(QStringLiteral("B. Picked"));
    notes->setPlainText(QStringLiteral("picked"));
    press(DBNavigator::nbPost);
    EXPECT_EQ(nameInFile(2), "B. Picked");
    EXPECT_EQ(db.scalar(QStringLiteral("select notes from authors where pk_authors = 2")), "picked");
}

// The signals a record set sends together when it opens or closes show each field once, and a text set by
// code still gives way to the row when the set shows it again.
TEST_F(AuthorsEdit, OpeningOrClosingShowsEachFieldOnce)
{
    // Starts on the second author because that row has both a name and notes, so closing the set
    // changes both controls.
    press(DBNavigator::nbNext);
    QSignalSpy nameShown(name, &QLineEdit::textChanged);
    QSignalSpy notesShown(notes, &QPlainTextEdit::textChanged);
    rs.close();
    EXPECT_EQ(name->text(), "");
    rs.open();
    EXPECT_EQ(name->text(), "J. Smith");
    // The name goes from "A. O'Brien" to empty on close and to "J. Smith" on open, two changes.
    // The memo goes from "bench work" to empty and then stays empty, one change. A control that
    // set its text again for each signal of the record set could exceed these counts.
    EXPECT_EQ(nameShown.count(), 2);
    EXPECT_EQ(notesShown.count(), 1) << "the first author has no notes";

    name->setText(QStringLiteral("not stored"));
    // The field still has the value shown before, yet the box holds another text. Skipping the
    // update because the field did not change would leave "not stored" on display, so the
    // comparison has to be with the text in the box.
    rs.refresh();
    EXPECT_EQ(name->text(), "J. Smith");
}

TEST_F(AuthorsEdit, TypingIntoAClosedOrEmptySetOnlyChangesTheControl)
{
    rs.close();
    // With no current row there is nothing to edit, so the keys must neither start an edit or
    // insert nor raise an error box. The text simply stays in the control, where it can serve as a
    // search criterion.
    QTest::keyClicks(name, QStringLiteral("criteria"));
    EXPECT_EQ(name->text(), "criteria");
    EXPECT_EQ(rs.state(), RecordSetState::Inactive);

    rs.setSql(QStringLiteral("select * from authors where 1 = 0"));
    rs.open();
    QTest::keyClicks(notes, QStringLiteral("typed"));
    EXPECT_EQ(notes->toPlainText(), "typed");
    EXPECT_EQ(rs.state(), RecordSetState::Browse);
    EXPECT_EQ(rs.recordCount(), 0);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(AuthorsEdit, LeavingAnEditedControlWritesItsTextIntoTheRow)
{
    focusTheForm();
    name->setFocus();
    name->end(false); // where a click behind the name puts the cursor
    QTest::keyClicks(name, QStringLiteral("-Jones"));
    // Typing alone does not touch the field. The text reaches the row when the focus leaves the
    // box, which is what the next line causes, and this needs the active window set up by
    // focusTheForm().
    EXPECT_EQ(rs.asString(QStringLiteral("author_name")), "J. Smith");
    notes->setFocus();
    EXPECT_EQ(rs.state(), RecordSetState::Edit);
    EXPECT_EQ(rs.asString(QStringLiteral("author_name")), "J. Smith-Jones");
    EXPECT_EQ(name->text(), "J. Smith-Jones");
    QTest::keyClicks(notes, QStringLiteral("lathes"));
    name->setFocus();
    EXPECT_EQ(rs.asString(QStringLiteral("notes")), "lathes");
    // Both texts are already in the row by now, so Cancel must restore the row's old values and
    // not just clear the controls.
    press(DBNavigator::nbCancel);
    EXPECT_EQ(name->text(), "J. Smith");
    EXPECT_EQ(notes->toPlainText(), "");
    EXPECT_EQ(nameInFile(1), "J. Smith");
}

TEST_F(AuthorsEdit, TabMovesOnFromTheMemoToTheNavigator)
{
    focusTheForm();
    name->setFocus();
    QTest::keyClick(name, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), notes);
    QTest::keyClick(notes, Qt::Key_Tab);
    // The memo must pass Tab on as a focus move; a plain text edit would by default insert a tab
    // character and thereby start an edit.
    EXPECT_EQ(notes->toPlainText(), "");
    EXPECT_EQ(rs.state(), RecordSetState::Browse);
    // The navigator comes first in the tab order; its first enabled button takes the focus.
    EXPECT_EQ(QApplication::focusWidget(), nav->button(DBNavigator::nbNext));
    // Space clicks the focused button, so the set moves from row 0 to row 1 without the mouse.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(rs.recNo(), 1);
}

TEST(DBEditLimits, AVarCharFieldLimitsTheText)
{
    const TestDb db(sampleRows());
    RecordSet rs;
    openTable(rs, db, QStringLiteral("cross_issue_date"), QStringLiteral("volume, issue"));
    DataSource ds(&rs);
    DBEdit edit;
    edit.setDataSource(&ds);
    edit.setDataField(QStringLiteral("date"));
    // maxLength counts UTF-16 units, and a character outside the basic plane takes two, so 255
    // characters need up to 510 units. That alone would let 510 plain letters in, so the box must
    // also count characters itself.
    EXPECT_EQ(edit.maxLength(), 510) << "room for 255 characters of two UTF-16 units each";
    EXPECT_EQ(edit.text(), "1950-01-05");
    // 255 characters, counted as code points: an emoji is one character, and never cut in half.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x9A\x82");
    // Sends both halves of the surrogate pair in one key event. keyClicks works through a string
    // one unit at a time and would split the emoji.
    const auto typeEmoji = [&] { QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_unknown, emoji, {}); };
    edit.selectAll();
    // 254 letters and one emoji are 255 characters in 256 units, which fits. With 255 letters the
    // emoji would be character 256 and is refused whole, although 257 units are still below
    // maxLength.
    QTest::keyClicks(&edit, QString(254, u'd'));
    typeEmoji();
    EXPECT_EQ(edit.text(), QString(254, u'd') + emoji);
    edit.selectAll();
    QTest::keyClicks(&edit, QString(255, u'd'));
    typeEmoji();
    EXPECT_EQ(edit.text(), QString(255, u'd'));
    QApplication::clipboard()->setText(QString(300, u'p'));
    edit.selectAll();
    edit.paste();
    // 300 letters are below the 510 units as well, so it is the character count that cuts the
    // pasted text to 255.
    EXPECT_EQ(edit.text(), QString(255, u'p'));
    edit.setDataField(QStringLiteral("volume"));
    // 32767 is QLineEdit's own default: changing to a field without a text limit must lift the
    // limit of the previous field.
    EXPECT_EQ(edit.maxLength(), 32767);
}

namespace {

// The index entries with the author look-up over the authors' record set.
class EntryLookup : public ::testing::Test {
protected:
    // The combo box works with two sets. The data source supplies the entry whose cod_author is
    // shown and written, and the list source supplies the items, with pk_authors as the key and
    // author_name as the text.
    EntryLookup()
    {
        openTable(authors, db, QStringLiteral("authors"), QStringLiteral("pk_authors"));
        openTable(entries, db, QStringLiteral("vek_idx"), QStringLiteral("pk_vek_idx"));
        combo.setDataSource(&entriesDs);
        combo.setDataField(QStringLiteral("cod_author"));
        combo.setListSource(&authorsDs);
        combo.setKeyField(QStringLiteral("pk_authors"));
        combo.setListField(QStringLiteral("author_name"));
    }

    TestDb db{sampleRows()};
    ScriptedDialogs dialogs;
    RecordSet authors, entries;
    DataSource authorsDs{&authors}, entriesDs{&entries};
    // Declared last and so destroyed first, while both data sources and record sets still exist.
    DBLookupComboBox combo;
};

} // namespace

TEST_F(EntryLookup, ShowsTheNameOfTheEntrysKey)
{
    EXPECT_EQ(combo.maxVisibleItems(), 12);
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.currentText(), "J. Smith");
    EXPECT_EQ(combo.keyValue(), QVariant(qint64(1)));
    entries.next();
    EXPECT_EQ(combo.currentText(), "A. O'Brien");
    // Reads the key through Qt's property system, which must give the same value as the getter.
    EXPECT_EQ(combo.property("keyValue"), QVariant(qint64(2)));

    entries.edit();
    entries.setValue(QStringLiteral("cod_author"), QStringLiteral("0")); // no author has the key 0
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_TRUE(combo.keyValue().isNull());
}

TEST_F(EntryLookup, ChoosingAnItemWritesItsKey)
{
    // A choice by the user starts the edit and writes the key into the field at once; it does not
    // wait for a Post or for the focus to leave, as the text controls do.
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.currentText(), "A. O'Brien");
    EXPECT_EQ(entries.state(), RecordSetState::Edit);
    EXPECT_EQ(entries.asString(QStringLiteral("cod_author")), "2");
    entries.post();
    EXPECT_EQ(db.scalar(QStringLiteral("select cod_author from vek_idx where pk_vek_idx = 1")), "2");
}

TEST_F(EntryLookup, TheKeyValueSelectsAnItemWithoutWritingIt)
{
    // Selecting by code leaves the entry alone: the set stays in browse state and cod_author keeps
    // 1. A key without an item, such as 0, clears the selection.
    combo.setKeyValue(qint64(2));
    EXPECT_EQ(combo.currentText(), "A. O'Brien");
    EXPECT_EQ(entries.state(), RecordSetState::Browse);
    combo.setKeyValue(0);
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_TRUE(combo.keyValue().isNull());
    EXPECT_EQ(entries.asString(QStringLiteral("cod_author")), "1");
}

TEST_F(EntryLookup, WithTheEntriesClosedAChoiceIsOnlyACriterion)
{
    entries.close();
    // Clears the selection, so that the Down key below lands on the first item, key 1.
    combo.setKeyValue(0);
    combo.setPromptText(QStringLiteral("Select an author"));
    EXPECT_EQ(combo.placeholderText(), "Select an author");
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.keyValue(), QVariant(qint64(1)));
    EXPECT_TRUE(dialogs.shown.empty());
    // With an entry to show again, the prompt disappears and the entry's own author is selected.
    entries.open();
    EXPECT_EQ(combo.placeholderText(), "");
    EXPECT_EQ(combo.currentText(), "J. Smith");
}

TEST_F(EntryLookup, AChosenCriterionSurvivesAChangeOfTheList)
{
    entries.close();
    // The list has two items, so two Downs end on the second one whether the selection starts out
    // empty or on the first.
    QTest::keyClick(&combo, Qt::Key_Down);
    QTest::keyClick(&combo, Qt::Key_Down);
    ASSERT_EQ(combo.keyValue(), QVariant(qint64(2)));
    // The new row goes in above the current first one, so positions in the list can shift. The
    // choice has to be kept by its key, 2, and not by its index.
    authors.insert();
    authors.setValue(QStringLiteral("author_name"), QStringLiteral("C. Brown"));
    authors.post();
    EXPECT_EQ(combo.keyValue(), QVariant(qint64(2)));
    EXPECT_EQ(combo.currentText(), "A. O'Brien");
    // Closing the authors takes the items away. The key must be remembered meanwhile and looked up
    // again when the list returns.
    authors.close();
    authors.open();
    EXPECT_EQ(combo.currentText(), "A. O'Brien");
}

TEST(LookupDropDown, ShowsTwelveRowsOfALongList)
{
    QStringList statements = sampleRows();
    // Keys 3 to 40 add 38 authors to the two sample ones, 40 in all and well over the 12 rows the
    // drop-down may show.
    for (int key = 3; key <= 40; ++key)
        statements << QStringLiteral("insert into authors values (%1, 'Author %1', NULL)").arg(key);
    const TestDb db(statements);
    RecordSet authors;
    openTable(authors, db, QStringLiteral("authors"), QStringLiteral("pk_authors"));
    DataSource ds(&authors);
    QWidget form;
    auto* combo = new DBLookupComboBox(&form);
    combo->setGeometry(10, 10, 500, 25);
    combo->setListSource(&ds);
    combo->setKeyField(QStringLiteral("pk_authors"));
    combo->setListField(QStringLiteral("author_name"));
    form.show();
    combo->showPopup();
    const QAbstractItemView* list = combo->view();
    EXPECT_EQ(list->viewport()->height(), 12 * list->sizeHintForRow(0));
    combo->hidePopup();
}

TEST_F(EntryLookup, TheListFollowsTheListRecordSet)
{
    authors.insert();
    authors.setValue(QStringLiteral("author_name"), QStringLiteral("C. Brown"));
    authors.post();
    EXPECT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.currentText(), "J. Smith");
    // Looks up the row whose first column holds key 1 instead of assuming row 0, because the
    // insert above changed the row order.
    authors.moveTo(authors.locate(0, QStringLiteral("1")));
    authors.edit();
    authors.setValue(QStringLiteral("author_name"), QStringLiteral("J. Smithson"));
    authors.post();
    EXPECT_EQ(combo.currentText(), "J. Smithson");

    // A search in the authors' window narrows the list; an entry whose author is not listed shows nothing.
    authors.close();
    authors.setSql(QStringLiteral("select * from authors where pk_authors = 2"));
    authors.open();
    EXPECT_EQ(combo.count(), 1);
    EXPECT_EQ(combo.currentIndex(), -1);
    // The second entry refers to author 2, the one still listed, so the name appears again without
    // the list being reloaded.
    entries.next();
    EXPECT_EQ(combo.currentText(), "A. O'Brien");
}

namespace {

// Adds a grid over the same record set as the navigator, so a move made in one must show in the
// other.
class AuthorsGrid : public AuthorsForm {
protected:
    AuthorsGrid()
    {
        grid->setDataSource(&ds);
        // Each column gives a field, a title, a width and optionally a minimum width. Without a
        // title the header shows the field name, as for author_name.
        grid->setColumns({{QStringLiteral("pk_authors"), QStringLiteral("code"), 45},
                          {QStringLiteral("author_name"), {}, 200},
                          {QStringLiteral("notes"), QStringLiteral("user notes"), 200, 120}});
        grid->setGeometry(0, 0, 600, 300);
    }

    void clickRow(int row)
    {
        // visualRect gives viewport coordinates, so the click must go to the viewport and not to
        // the grid, whose headers would offset it.
        const QRect cell = grid->visualRect(grid->model()->index(row, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    DBGrid* grid = new DBGrid(&form);
};

} // namespace

TEST_F(AuthorsGrid, ShowsTheColumnsWithTheirTitlesAndWidths)
{
    const QAbstractItemModel* m = grid->model();
    ASSERT_EQ(m->columnCount(), 3);
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "code");
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "author_name");
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), "user notes");
    EXPECT_EQ(m->index(1, 1).data().toString(), "A. O'Brien");
    EXPECT_EQ(grid->columnWidth(0), 45);
    EXPECT_EQ(grid->columnWidth(1), 200);
    // 30 is below the column's minimum of 120, so the width stops there.
    grid->setColumnWidth(2, 30);
    EXPECT_EQ(grid->columnWidth(2), 120);
    EXPECT_EQ(grid->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);

    rs.close(); // the widths survive a new query
    rs.open();
    EXPECT_EQ(grid->columnWidth(1), 200);
}

TEST_F(AuthorsGrid, TheGridRowAndTheCursorFollowEachOther)
{
    EXPECT_EQ(grid->currentIndex().row(), 0);
    press(DBNavigator::nbLast);
    EXPECT_EQ(grid->currentIndex().row(), 2);
    clickRow(1);
    EXPECT_EQ(rs.recNo(), 1);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(rs.recNo(), 0);

    press(DBNavigator::nbNext);
    // The cursor is on row 1, and the new row takes that place: the grid has 4 rows and stays on
    // row 1. After Cancel it is back to 3 rows and must agree with the record set's position.
    press(DBNavigator::nbInsert);
    EXPECT_EQ(grid->model()->rowCount(), 4);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    press(DBNavigator::nbCancel);
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(grid->currentIndex().row(), rs.recNo());
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(AuthorsGrid, TabLeavesAReadOnlyGridForTheNavigator)
{
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    grid->show();
    grid->setFocus();
    // A table view normally uses Tab to go from cell to cell. Here it must leave the grid instead,
    // and the cursor must stay on row 0.
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), nav->button(DBNavigator::nbNext));
    EXPECT_EQ(rs.recNo(), 0);
}

TEST_F(AuthorsGrid, AnEditableGridEditsTheRecordSet)
{
    grid->setReadOnly(false);
    QAbstractItemModel* m = grid->model();
    // Edits row 2 while the cursor is on row 0. The set has to move there before the value is
    // written, otherwise the new name would go to the first author.
    ASSERT_TRUE(m->setData(m->index(2, 1), QStringLiteral("C. Green")));
    EXPECT_EQ(rs.recNo(), 2);
    EXPECT_EQ(grid->currentIndex().row(), 2);
    press(DBNavigator::nbPost);
    EXPECT_EQ(nameInFile(3), "C. Green");
}
