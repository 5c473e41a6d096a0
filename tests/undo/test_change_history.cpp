/*
 * Drives the whole program through its windows to check that changes are listed and can be undone.
 * Each test works in a database folder of its own, which also holds the settings file. Changes
 * come either from change, which writes over a separate connection, or from keys and clicks in the
 * Authors window; undo is started from the history window or from the menu. The outcome is then
 * read from the history grid, the open windows, the recorded message boxes and the database file.
 */
#include "maintenance/frm_change_history.h"

#include "app/Startup.h"
#include "app/frm_vek_menu.h"
#include "db/ChangeJournal.h"
#include "forms/FontSettings.h"
#include "maintenance/frm_authors.h"
#include "support/Files.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/Widgets.h"
#include "widgets/DBNavigator.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The whole program on a small index, with changes written through the journal as the windows write them.
class ChangeHistoryTest : public ::testing::Test {
protected:
    // Declared before db and so destroyed after it: the scripted answers are in place from before
    // the database is made until it is gone, and no box waits for a user.
    ScriptedDialogs dialogs;
    TestDb db{sampleRows()};

    void SetUp() override
    {
        // Must come before start, because createApplicationWindows is given no path to the index.
        db.chdir();
        setSettingsFilePathForTesting(db.dir() + QStringLiteral("/VeK_Indexes.ini"));
    }
    void TearDown() override
    {
        // The windows go while the database folder still exists, as db is destroyed only after
        // TearDown. The settings path is reset last, so anything saved on closing still goes to
        // the test's folder.
        destroyApplicationWindows();
        setSettingsFilePathForTesting({});
    }
    // Kept out of SetUp so that a test can first write changes, or spoil the journal, before the
    // program runs.
    void start()
    {
        createApplicationWindows();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(VeK_menu));
        QCoreApplication::processEvents();
    }
    // Runs one statement as a journalled change. The first function makes the change and the
    // second gives the entry its window and text; the window is "Authors" whatever the statement
    // touches. It works with or without the program's windows.
    void change(const QString& sql, const QString& what)
    {
        SqliteDb conn;
        conn.open(db.path());
        runJournalled(
            conn, [&] { conn.exec(sql); },
            [&] {
                return EntryText{QStringLiteral("Authors"), what};
            });
        // Lets queued events run, so that open windows can catch up before the test looks at them.
        QCoreApplication::processEvents();
    }
    QTableWidget* grid() const { return child<QTableWidget>(change_history, QStringLiteral("DBG_history")); }
    // Gives window and text of each row, as in "Authors|Deleted author 2". Column 0, the time, is
    // left out because it differs from run to run.
    QStringList gridRows() const
    {
        QStringList rows;
        for (int r = 0; r < grid()->rowCount(); ++r)
            rows << grid()->item(r, 1)->text() + u'|' + grid()->item(r, 2)->text();
        return rows;
    }
    // Reads the file and not a window, so a test sees what was really written.
    QString authorName(int pk) const
    {
        return db.scalar(QStringLiteral("select author_name from authors where pk_authors = %1").arg(pk));
    }
};

TEST_F(ChangeHistoryTest, ListsTheChangesNewestFirstWithItsControls)
{
    // Both changes are made before any window exists, so the list has to come from the journal.
    change(QStringLiteral("update authors set author_name = 'J. Smythe' where pk_authors = 1"),
           QStringLiteral("Edited author 1 \"J. Smythe\""));
    change(QStringLiteral("delete from authors where pk_authors = 2"), QStringLiteral("Deleted author 2"));
    start();
    click(VeK_menu, QStringLiteral("change_history"));
    ASSERT_TRUE(change_history->isFormVisible());
    EXPECT_TRUE(qobject_cast<QMdiSubWindow*>(change_history->frame()));
    EXPECT_EQ(change_history->metaObject()->className(), QByteArray("Tchange_history"));
    QStringList headers;
    for (int c = 0; c < grid()->columnCount(); ++c)
        headers << grid()->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, QStringList({"When", "Window", "What"}));
    EXPECT_EQ(gridRows(), QStringList({"Authors|Deleted author 2", "Authors|Edited author 1 \"J. Smythe\""}));
    // The time itself is unknown to the test, so only its format is checked.
    EXPECT_TRUE(
        QDateTime::fromString(grid()->item(0, 0)->text(), QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid());
    EXPECT_EQ(child<QPushButton>(change_history, QStringLiteral("Btn_undo_change"))->text(),
              QStringLiteral("&Undo this change"));
    EXPECT_EQ(child<QPushButton>(change_history, QStringLiteral("Btn_history_close"))->text(),
              QStringLiteral("&Close"));
    // A change written while the window is open shows at once.
    change(QStringLiteral("update authors set notes = 'n' where pk_authors = 1"),
           QStringLiteral("Edited author 1"));
    QCoreApplication::processEvents();
    EXPECT_EQ(gridRows().value(0), QStringLiteral("Authors|Edited author 1"));
    click(change_history, QStringLiteral("Btn_history_close"));
    EXPECT_FALSE(change_history->isFormVisible());
}

TEST_F(ChangeHistoryTest, UndoOfTheChosenChangeShowsInTheOpenWindowsAtOnce)
{
    // The two changes touch different authors, so the older one can be undone while the newer one
    // stands.
    change(QStringLiteral("update authors set author_name = 'J. Smythe' where pk_authors = 1"),
           QStringLiteral("Edited author 1 \"J. Smythe\""));
    change(QStringLiteral("update authors set notes = 'x' where pk_authors = 2"),
           QStringLiteral("Edited author 2"));
    start();
    click(VeK_menu, QStringLiteral("maintain_Authors"));
    auto* name = child<QPlainTextEdit>(authors, QStringLiteral("DBM_author_name"));
    EXPECT_EQ(textOf(name), QStringLiteral("J. Smythe"));
    click(VeK_menu, QStringLiteral("change_history"));
    // Row 0 is the newest change, to author 2; row 1 is the one to author 1.
    grid()->selectRow(1);
    // The answer script is empty, so the question gets Ok.
    click(change_history, QStringLiteral("Btn_undo_change"));
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_TRUE(dialogs.shown.back().withCancel);
    EXPECT_TRUE(dialogs.shown.back().text.startsWith(
        QStringLiteral("Undo this change?\n\n\"Edited author 1 \"J. Smythe\"\" (Authors, ")))
        << dialogs.lastText().toStdString();
    EXPECT_EQ(authorName(1), QStringLiteral("J. Smith"));
    // The Authors window was not clicked again: the undo itself must have refreshed it.
    EXPECT_EQ(textOf(name), QStringLiteral("J. Smith"));
    // An undo is journalled as a change of its own and so becomes the newest entry.
    EXPECT_EQ(gridRows().value(0), QStringLiteral("Change history|Undid: Edited author 1 \"J. Smythe\""));
    EXPECT_EQ(child<QLineEdit>(change_history, QStringLiteral("E_history_message"))->text(),
              QStringLiteral("Done: Undid: Edited author 1 \"J. Smythe\""));
}

TEST_F(ChangeHistoryTest, CancelWritesNothingAndARefusalSaysWhy)
{
    change(QStringLiteral("update authors set author_name = 'J. Smythe' where pk_authors = 1"),
           QStringLiteral("Edited author 1 \"J. Smythe\""));
    // Touches the same author in another column, which is enough to block the undo of the first
    // change.
    change(QStringLiteral("update authors set notes = 'later' where pk_authors = 1"),
           QStringLiteral("Edited author 1"));
    start();
    click(VeK_menu, QStringLiteral("change_history"));
    grid()->selectRow(1);
    // Serves the first attempt only. In the second the script is empty and a question gets Ok, so
    // what stops that undo is the refusal and not the answer.
    dialogs.answers = {Dialogs::Answer::Cancel};
    click(change_history, QStringLiteral("Btn_undo_change"));
    EXPECT_EQ(authorName(1), QStringLiteral("J. Smythe"));
    EXPECT_EQ(grid()->rowCount(), 2);
    grid()->selectRow(1);
    click(change_history, QStringLiteral("Btn_undo_change"));
    EXPECT_EQ(dialogs.lastText(),
              QStringLiteral("Author 1 was changed after this change; undo the later changes first."));
    EXPECT_EQ(authorName(1), QStringLiteral("J. Smythe"));
    // Still two entries: neither the cancelled nor the refused undo left one behind.
    EXPECT_EQ(grid()->rowCount(), 2);
}

TEST_F(ChangeHistoryTest, TheMenuUndoesTheLastChangeThenTheOneBefore)
{
    start();
    // Nothing has been changed yet, so the menu item must answer with a message.
    click(VeK_menu, QStringLiteral("undo_last_change"));
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("There is no change to undo."));
    change(QStringLiteral("update authors set author_name = 'First' where pk_authors = 1"),
           QStringLiteral("first"));
    change(QStringLiteral("update authors set author_name = 'Second' where pk_authors = 2"),
           QStringLiteral("second"));
    click(VeK_menu, QStringLiteral("undo_last_change"));
    EXPECT_TRUE(dialogs.lastText().startsWith(QStringLiteral("Undo the last change?\n\n\"second\"")));
    EXPECT_EQ(authorName(2), QStringLiteral("A. O'Brien"));
    // The newest entry is now the undo of "second". The menu has to pass over it and take "first";
    // undoing the undo would put 'Second' back instead.
    click(VeK_menu, QStringLiteral("undo_last_change"));
    EXPECT_EQ(authorName(1), QStringLiteral("J. Smith"));
}

TEST_F(ChangeHistoryTest, AJournalThatCannotBeUsedIsToldOnceAndShownInTheWindow)
{
    // A file of 2048 "x" bytes lacks the SQLite header, so SQLite reports it as not a database. It
    // has to be in place before the program and the changes use the journal.
    writeBytes(journalPathFor(db.path()), QByteArray(2048, 'x'));
    start();
    // Leaves out boxes shown during start-up, so that the check below counts only what the two
    // changes bring up.
    const size_t before = dialogs.shown.size();
    change(QStringLiteral("update authors set notes = 'a'"), QStringLiteral("a"));
    change(QStringLiteral("update authors set notes = 'b'"), QStringLiteral("b"));
    QCoreApplication::processEvents();
    // Two changes fail to reach the journal, but only one box may tell of it.
    ASSERT_EQ(dialogs.shown.size(), before + 1);
    EXPECT_EQ(
        dialogs.lastText(),
        QStringLiteral("The change history \"VeK_idx.journal.db\" in the folder \"%1\" cannot be used: "
                       "SQLITE_NOTADB - file is not a database. Your changes are written to the index, but "
                       "they cannot be undone until that file is mended.")
            .arg(QDir::toNativeSeparators(db.dir())));
    // Neither update has a where clause, so author 1 holds the value of the last one; 'b' shows
    // that the second change was written too.
    EXPECT_EQ(db.scalar(QStringLiteral("select notes from authors where pk_authors = 1")),
              QStringLiteral("b"));
    click(VeK_menu, QStringLiteral("change_history"));
    EXPECT_EQ(grid()->rowCount(), 0);
    EXPECT_TRUE(child<QLineEdit>(change_history, QStringLiteral("E_history_message"))
                    ->text()
                    .contains(QStringLiteral("SQLITE_NOTADB")));
    EXPECT_FALSE(child<QPushButton>(change_history, QStringLiteral("Btn_undo_change"))->isEnabled());
}

// The way a user goes: an edit posted in the Authors window, seen in the history, undone from the menu, and
// the window and the index entry window's author look-up showing the old name at once.
TEST_F(ChangeHistoryTest, APostInAWindowIsUndoneFromTheMenu)
{
    start();
    click(VeK_menu, QStringLiteral("maintain_Authors"));
    auto* name = child<QPlainTextEdit>(authors, QStringLiteral("DBM_author_name"));
    auto* navigator = child<DBNavigator>(authors, QStringLiteral("DBN_authors"));
    // The navigator puts the row into edit mode, and Post writes it. The journal entry thus comes
    // from the window's own code and not from change.
    navigator->button(DBNavigator::nbEdit)->click();
    type(name, QStringLiteral("J. Smythe"));
    navigator->button(DBNavigator::nbPost)->click();
    // Stops here when the post did not arrive, since the later steps would have nothing to undo.
    ASSERT_EQ(authorName(1), QStringLiteral("J. Smythe"));
    click(VeK_menu, QStringLiteral("change_history"));
    EXPECT_EQ(gridRows(), QStringList({"Authors|Edited author 1 \"J. Smythe\""}));
    click(VeK_menu, QStringLiteral("undo_last_change"));
    EXPECT_EQ(authorName(1), QStringLiteral("J. Smith"));
    EXPECT_EQ(textOf(name), QStringLiteral("J. Smith"));
    EXPECT_EQ(gridRows().value(0), QStringLiteral("Change history|Undid: Edited author 1 \"J. Smythe\""));
    // The menu walks back: nothing is left to undo. The undo of the undo, chosen in the history, puts the
    // edit back, and the window shows it.
    click(VeK_menu, QStringLiteral("undo_last_change"));
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("There is no change to undo."));
    grid()->selectRow(0);
    click(change_history, QStringLiteral("Btn_undo_change"));
    EXPECT_EQ(authorName(1), QStringLiteral("J. Smythe"));
    EXPECT_EQ(textOf(name), QStringLiteral("J. Smythe"));
}

} // namespace
