/*
 * Tests the change journal kept in a file beside the index database: what it records of a change,
 * how an entry is undone, and what happens when the journal is damaged, full or left half-settled.
 * The pattern in most tests is the same: take a dump of the rows, write through a journalled call,
 * read the entries back newest first, undo one by its id and compare the dumps. The first group
 * makes changes with plain SQL on a connection of its own, the second goes through the record sets
 * and the import. The last group starts this same program again as a child, kills it during an
 * import and checks that index and journal tell the same story. Reading the journal settles
 * entries left pending, so it has to come before the entries are counted after a kill.
 */
#include "db/ChangeJournal.h"

#include "db/RecordSet.h"
#include "import/ImportRun.h"
#include "import/SdfRecordSet.h"
#include "support/Errors.h"
#include "support/FaultVfs.h"
#include "support/Files.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <random>

namespace {

// Every row of the index's tables (but the work table), every value quoted with its type, ordered by rowid:
// two files with the same dump hold the same rows byte for byte.
QString dump(const TestDb& db)
{
    // The work table is left out because it is not journalled: after an undo it still differs from
    // before, and dumps that held it would not compare equal.
    QStringList out;
    for (const QString& table : db.rows(QStringLiteral(
             "select name from sqlite_master where type = 'table' and name <> 'csv_index' order by name"))) {
        // The column list is built from the table as it is now, so a column added between two
        // dumps shows as a difference too. Selecting the rowid as well makes a row that came back
        // under another rowid count as changed.
        QStringList columns;
        for (const QString& column :
             db.rows(QStringLiteral("select name from pragma_table_info('%1') order by cid").arg(table)))
            columns << QStringLiteral("quote(\"%1\")").arg(column);
        out << table;
        out << db.rows(QStringLiteral("select rowid, %1 from \"%2\" order by rowid")
                           .arg(columns.join(QStringLiteral(", ")), table));
    }
    return out.join(u'\n');
}

// The rows of the journal beside db, read by a connection of their own.
QStringList journalRows(const TestDb& db, const QString& sql)
{
    QStringList out;
    // Opened read-only, so looking at the journal cannot create it. When the open or the statement
    // fails, the SQLite message is returned as the one row, and a failed comparison then prints
    // the reason, not just an empty list. A NULL column comes out as empty text.
    sqlite3* h = nullptr;
    sqlite3_open_v2(QFile::encodeName(journalPathFor(db.path())).constData(), &h, SQLITE_OPEN_READONLY,
                    nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList cols;
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                cols << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            out << cols.join(u'|');
        }
    } else {
        out << QString::fromUtf8(sqlite3_errmsg(h));
    }
    // The statement has to be finalized before the close, or sqlite3_close refuses with
    // SQLITE_BUSY and the handle stays open. Finalizing a null statement, as after a failed
    // prepare, does nothing.
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

// Holds one sample database, a connection to it and the notices heard while a test runs. A write
// whose journal fails still succeeds, so the notices are how a test learns that no entry was made.
class ChangeJournalTest : public ::testing::Test {
protected:
    ChangeJournalTest() : db(sampleRows())
    {
        conn.open(db.path());
        // The notices object is shared by the whole process and outlives the test. Passing
        // receiver as the context ends the connection when the fixture goes, otherwise a later
        // test's notice would call into a destroyed list.
        QObject::connect(&JournalNotices::instance(), &JournalNotices::unavailable, &receiver,
                         [this](const QString& path, const QString& reason) {
                             notices << QFileInfo(path).fileName() + QStringLiteral(": ") + reason;
                         });
    }

    // One journalled change of the program's own.
    void change(const QString& sql, const QString& what = QStringLiteral("a change"))
    {
        runJournalled(
            conn, [&] { conn.exec(sql); },
            [&] {
                return EntryText{QStringLiteral("Test"), what};
            });
    }
    // Entries come newest first, so the front one is the last change. An empty journal is reported
    // with the notices and the raw rows, and 0 is returned. EXPECT is used because the ASSERT
    // macros return without a value and so do not compile in a function that returns one.
    qint64 newest()
    {
        const std::vector<JournalEntry> entries = readJournal(conn);
        EXPECT_FALSE(entries.empty())
            << notices.join(u'\n').toStdString() << " "
            << journalRows(db, QStringLiteral("select id, what from entries")).join(u'\n').toStdString();
        return entries.empty() ? 0 : entries.front().id;
    }
    // Gives the text of the entry that the undo itself writes, such as "Undid: Edited".
    QString undo(qint64 id) { return undoChange(conn, id, QStringLiteral("Change history")).what; }
    // Counts through a separate connection, so an entry shows here once it is committed and not
    // before.
    QString entryCount() const
    {
        return journalRows(db, QStringLiteral("select count(*) from entries")).value(0);
    }

    // Members are destroyed in reverse order: the connection goes before the database it has open,
    // and receiver before conn, so a notice sent while conn closes reaches nobody.
    TestDb db;
    SqliteDb conn;
    QObject receiver;
    QStringList notices;
};

TEST_F(ChangeJournalTest, EachKindOfChangeIsUndoneToTheSameRows)
{
    const char* const changes[] = {
        "update authors set author_name = 'J. Smythe', notes = 'renamed' where pk_authors = 1",
        "delete from vek_idx where pk_vek_idx = 2",
        "insert into subjects values (3, 'Steam cranes', NULL)",
        "update vek_idx set user_notes = 'It''s mine' where pk_vek_idx = 4",
        // A renumbering, which the session records as a deletion and an insertion.
        "update authors set pk_authors = 5000 where pk_authors = 2",
        // A change large enough to be stored in several compressed blocks.
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000) "
        "insert into vek_idx select 100000 + i, 100000 + i, 1, 1, 1, 1, 1, 1, "
        "'A steam crane in the yard, part ' || i, NULL, NULL from n",
    };
    // Each statement starts from the sample rows, because the one before it has been undone. The
    // check that the dump changed comes first: for a statement that touched no row, equal dumps
    // after the undo would prove nothing.
    for (const char* sql : changes) {
        const QString before = dump(db);
        change(QString::fromLatin1(sql), QStringLiteral("Edited"));
        ASSERT_NE(dump(db), before) << sql;
        EXPECT_EQ(undo(newest()), QStringLiteral("Undid: Edited")) << sql;
        EXPECT_EQ(dump(db), before) << sql;
    }
    // A journal that failed on the way would have been announced here, even with the changes
    // themselves written.
    EXPECT_TRUE(notices.isEmpty()) << notices.join(u'\n').toStdString();
}

TEST_F(ChangeJournalTest, EntryHoldsTimeWindowTextAndTheUndoItsOwnEntry)
{
    // One second of slack on either side lets an entry time of whole seconds pass: a change at
    // 12:00:05.7 stored as 12:00:05 is still later than 12:00:04.7.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
    // Taken before the first journalled write, so that anything the journal might add to the
    // index's own schema shows up in the comparison at the end.
    const QStringList schema = db.rows(QStringLiteral("select sql from sqlite_master order by name"));
    change(QStringLiteral("update authors set notes = 'x' where pk_authors = 1"),
           QStringLiteral("Edited author 1 \"J. Smith\""));
    const std::vector<JournalEntry> one = readJournal(conn);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].window, QStringLiteral("Test"));
    EXPECT_EQ(one[0].what, QStringLiteral("Edited author 1 \"J. Smith\""));
    EXPECT_GE(one[0].when, start);
    EXPECT_LE(one[0].when, QDateTime::currentDateTime().addSecs(1));
    undo(one[0].id);
    const std::vector<JournalEntry> two = readJournal(conn);
    // The undo adds a second entry and leaves the first in place. The two point at each other:
    // undoes in the newer one holds the older id, undoneBy in the older one holds the newer id.
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].what, QStringLiteral("Undid: Edited author 1 \"J. Smith\""));
    EXPECT_EQ(two[0].window, QStringLiteral("Change history"));
    EXPECT_EQ(two[0].undoes, one[0].id);
    EXPECT_EQ(two[1].undoneBy, two[0].id);
    // The index file gains nothing: no table, trigger or row of the journal.
    EXPECT_EQ(db.rows(QStringLiteral("select sql from sqlite_master order by name")), schema);
}

// With entry 1 the deletion, entry 2 undoes 1 and the row is back, entry 3 undoes 2 and the row is
// gone, entry 4 undoes 3 and the row is back. The prefix "Undid: " is added once per step, so
// entry 3 carries it twice.
TEST_F(ChangeJournalTest, UndoOfAnUndoBringsTheChangeBack)
{
    const QString before = dump(db);
    change(QStringLiteral("delete from vek_idx where pk_vek_idx = 3"));
    const QString after = dump(db);
    undo(newest());
    EXPECT_EQ(dump(db), before);
    EXPECT_EQ(undo(newest()), QStringLiteral("Undid: Undid: a change"));
    EXPECT_EQ(dump(db), after);
    // The last change not taken back is the redo: undone, the row is back again.
    const std::vector<JournalEntry> entries = readJournal(conn);
    // An undo of an undo is offered as the next change to take back, while the undo of an ordinary
    // change is passed over, as the next test shows.
    EXPECT_EQ(lastUndoable(entries), entries.front().id);
    undo(lastUndoable(entries));
    EXPECT_EQ(dump(db), before);
}

TEST_F(ChangeJournalTest, LastUndoableWalksBackPastWhatWasUndone)
{
    change(QStringLiteral("update authors set notes = '1' where pk_authors = 1"));
    change(QStringLiteral("update authors set notes = '2' where pk_authors = 2"));
    undo(lastUndoable(readJournal(conn)));
    const std::vector<JournalEntry> entries = readJournal(conn);
    // Newest first, the list is: the undo of change 2, change 2, change 1. The first is an undo
    // and the second has been undone, so the walk stops at index 2.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(lastUndoable(entries), entries[2].id);
    undo(lastUndoable(entries));
    // Sorted by the value and not by the key, with NULL shown as "-", so "-" comes before "bench
    // work" whichever author holds it.
    EXPECT_EQ(db.rows(QStringLiteral("select ifnull(notes, '-') from authors order by 1")),
              QStringList({"-", "bench work"}));
    // Zero means that nothing is left to undo. Both changes are taken back by now, and their undos
    // are not offered.
    EXPECT_EQ(lastUndoable(readJournal(conn)), 0);
}

TEST_F(ChangeJournalTest, RefusedWhenALaterChangeTouchedTheRowsAndNothingIsWritten)
{
    // The cases differ in who made the later change and what it did to the row. In the first, the
    // later change is to page while the undone one set article_title: a row touched in another
    // column is refused as well.
    struct Case {
        const char* name;
        std::function<void()> later;
        const char* message;
    } cases[] = {
        {"this program, another column",
         [&] { change(QStringLiteral("update vek_idx set page = 99 where pk_vek_idx = 1")); },
         "Index entry 1 was changed after this change; undo the later changes first."},
        {"another program, the same column",
         [&] { db.exec(QStringLiteral("update vek_idx set article_title = 'Other' where pk_vek_idx = 1")); },
         "Index entry 1 was changed after this change; undo the later changes first."},
        {"another program deleted it",
         [&] { db.exec(QStringLiteral("delete from vek_idx where pk_vek_idx = 1")); },
         "Index entry 1 is no longer in the index: it was deleted after this change, so this change cannot "
         "be undone."},
    };
    for (Case& c : cases) {
        // Puts the sample rows back without the journal, so each case starts from the same index.
        // The entries of earlier cases stay, which is why the id of this case's change is read
        // right after it is made.
        db.exec(QStringLiteral("delete from vek_idx; delete from authors; delete from subjects; "
                               "delete from cross_issue_date; ") +
                sampleRows().join(u';'));
        change(QStringLiteral("update vek_idx set article_title = 'Mine' where pk_vek_idx = 1"));
        const qint64 id = newest();
        // A later change to another table, which must not be the cause of the refusal; it also
        // makes the entry under test no longer the newest one.
        change(QStringLiteral("update authors set notes = 'elsewhere' where pk_authors = 2"));
        c.later();
        // Both are taken after the later change, so that they show what the refused undo itself
        // did: no row altered and no entry added.
        const QString before = dump(db);
        const QString entries = entryCount();
        EXPECT_EQ(errorOf([&] { undo(id); }), QString::fromLatin1(c.message)) << c.name;
        EXPECT_EQ(dump(db), before) << c.name;
        EXPECT_EQ(entryCount(), entries) << c.name;
    }
}

// Page of row 1 goes from 5 to 1, then to 3, and the undo of that last step brings it back to 1.
// That is the value the first change left, so the first change can be undone too and the page is 5
// again. Row 2 keeps its later value 2 throughout.
TEST_F(ChangeJournalTest, OlderChangeIsUndoneWhenLaterOnesTouchedOtherRows)
{
    change(QStringLiteral("update vek_idx set page = 1 where pk_vek_idx = 1"));
    const qint64 id = newest();
    change(QStringLiteral("update vek_idx set page = 2 where pk_vek_idx = 2"));
    // A later change and its undo cancel out.
    change(QStringLiteral("update vek_idx set page = 3 where pk_vek_idx = 1"));
    undo(newest());
    undo(id);
    EXPECT_EQ(db.rows(QStringLiteral("select page from vek_idx order by pk_vek_idx")),
              QStringList({"5", "2", "3", "9"}));
    // Undoing the same entry twice is refused with a message of its own; taking an undo back goes
    // through the undo's entry.
    EXPECT_EQ(errorOf([&] { undo(id); }), QStringLiteral("This change has been undone already."));
}

TEST_F(ChangeJournalTest, TheWorkTableIsNotJournalled)
{
    // One journalled change writes to both tables. The undo removes subject 9, leaving the two
    // sample subjects, but the row in the work table stays.
    change(QStringLiteral(
        "insert into csv_index (line) values (7); insert into subjects values (9, 'X', NULL)"));
    undo(newest());
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from csv_index")), QStringLiteral("1"));
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from subjects")), QStringLiteral("2"));
}

TEST_F(ChangeJournalTest, SurvivesARestart)
{
    const QString before = dump(db);
    change(QStringLiteral("delete from authors where pk_authors = 2"), QStringLiteral("Deleted author 2"));
    // Closed first, so that the second connection finds the entry in the journal file and nothing
    // is carried over from the one that wrote it.
    conn.close();
    SqliteDb again;
    again.open(db.path());
    const std::vector<JournalEntry> entries = readJournal(again);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].what, QStringLiteral("Deleted author 2"));
    undoChange(again, entries[0].id, QStringLiteral("Change history"));
    EXPECT_EQ(dump(db), before);
}

TEST_F(ChangeJournalTest, KeepsTheNewestThousandEntries)
{
    // Without syncs, a thousand commits take no time; the journal stays attached after the first.
    for (int i = 1; i <= kJournalKeeps + 5; ++i) {
        change(QStringLiteral("update authors set notes = '%1' where pk_authors = 1").arg(i));
        if (i == 1)
            conn.exec(QStringLiteral("pragma synchronous = off; pragma change_journal.synchronous = off"));
    }
    // Five more changes than the journal keeps are written, with ids from 1 up. The five oldest
    // go, so the smallest id left is 6 whatever the limit is, and the largest is the limit plus 5.
    EXPECT_EQ(journalRows(db, QStringLiteral("select count(*), min(id), max(id) from entries")),
              QStringList({QStringLiteral("%1|6|%2").arg(kJournalKeeps).arg(kJournalKeeps + 5)}));
}

TEST_F(ChangeJournalTest, AChangeOfNoRowWritesNoEntry)
{
    // No author has key 99, so the statement succeeds without changing a row. The count reads "0"
    // and not an error text, which shows that the journal and its table exist all the same.
    change(QStringLiteral("update authors set notes = 'x' where pk_authors = 99"));
    EXPECT_EQ(entryCount(), QStringLiteral("0"));
}

TEST_F(ChangeJournalTest, TableWithoutKeyGetsAnEntryThatCannotBeUndone)
{
    {
        // The write object is used directly because the entry has to be asked for with
        // Entry::Always: SQLite's session extension records nothing for a table without a primary
        // key, and a change with nothing recorded gets no entry by default. The block ends the
        // write before the journal is read.
        JournalledWrite write(conn);
        conn.exec(QStringLiteral("update cross_issue_date set notes = 'x' where volume = 1 and issue = 1"));
        write.commit(QStringLiteral("Cross issue/date"), QStringLiteral("Edited issue 1 of volume 1"),
                     JournalledWrite::Entry::Always);
    }
    const std::vector<JournalEntry> entries = readJournal(conn);
    ASSERT_EQ(entries.size(), 1u);
    // The entry is there to be listed, but recorded is false. It is therefore not offered as the
    // last undoable change, and asking for its undo by id gives the reason.
    EXPECT_FALSE(entries[0].recorded);
    EXPECT_EQ(lastUndoable(entries), 0);
    EXPECT_EQ(errorOf([&] { undo(entries[0].id); }),
              QStringLiteral("This change cannot be undone: the history holds none of its rows (the table it "
                             "changed has no primary key)."));
}

TEST_F(ChangeJournalTest, ChangedTableIsRefusedWithNothingWritten)
{
    change(QStringLiteral("update subjects set notes = 'x' where pk_subjects = 1"));
    // The column is added by another connection after the change was recorded. The recorded row
    // has three values and the table now has four columns, so the undo is refused before it
    // writes.
    db.exec(QStringLiteral("alter table subjects add column shelf text"));
    const QString before = dump(db);
    EXPECT_EQ(
        errorOf([&] { undo(newest()); }),
        QStringLiteral("The table \"subjects\" has changed since this change was made (it had 3 columns "
                       "and has 4), so this change cannot be undone."));
    EXPECT_EQ(dump(db), before);
    EXPECT_EQ(entryCount(), QStringLiteral("1"));
}

// A journal that cannot be used: the change is written alone, and the user is told once which file and why.
TEST_F(ChangeJournalTest, UnusableJournalLeavesTheChangeWrittenAndIsToldOnce)
{
    // Each case spoils the journal's path before the index is opened. Bytes that lack SQLite's
    // file header give SQLITE_NOTADB, and a folder standing where the file should be gives
    // SQLITE_CANTOPEN.
    struct Case {
        const char* name;
        std::function<void(TestDb&)> spoil;
        const char* reason;
    } cases[] = {
        {"damaged", [](TestDb& t) { writeBytes(journalPathFor(t.path()), QByteArray(4096, 'x')); },
         "SQLITE_NOTADB - file is not a database"},
        {"cannot be opened", [](TestDb& t) { QDir(t.dir()).mkdir(QStringLiteral("VeK_idx.journal.db")); },
         "SQLITE_CANTOPEN - unable to open database: "},
    };
    for (Case& c : cases) {
        TestDb t(sampleRows());
        c.spoil(t);
        SqliteDb other;
        other.open(t.path());
        notices.clear();
        // Two writes on one connection: both must reach the index, so the notes end as "n1", and
        // the second must not repeat the notice.
        for (int i = 0; i < 2; ++i)
            runJournalled(
                other, [&] { other.exec(QStringLiteral("update authors set notes = 'n%1'").arg(i)); },
                [] {
                    return EntryText{QStringLiteral("Test"), QStringLiteral("x")};
                });
        EXPECT_EQ(t.scalar(QStringLiteral("select notes from authors where pk_authors = 1")),
                  QStringLiteral("n1"))
            << c.name;
        // ASSERT, because the next check reads notices[0], which has to exist.
        ASSERT_EQ(notices.size(), 1) << c.name;
        EXPECT_TRUE(notices[0].startsWith(QStringLiteral("VeK_idx.journal.db: ") + QLatin1String(c.reason)))
            << c.name << ": " << notices[0].toStdString();
        // Reading is stricter than writing: with an unusable journal a change goes through, but a
        // request for the history fails and names the file.
        EXPECT_TRUE(errorOf([&] { readJournal(other); }).contains(QStringLiteral("VeK_idx.journal.db")))
            << c.name;
    }
}

TEST_F(ChangeJournalTest, ReadOnlyOrFullJournalLeavesTheChangeWritten)
{
    // The first round makes the journal read-only, the second makes writes to it fail as on a full
    // disk. In both, a working connection first creates the journal with one entry, so the fault
    // meets a journal that already exists.
    for (int full = 0; full < 2; ++full) {
        TestDb t(sampleRows());
        SqliteDb other;
        other.open(t.path());
        runJournalled(
            other, [&] { other.exec(QStringLiteral("update authors set notes = 'first'")); },
            [] {
                return EntryText{QStringLiteral("Test"), QStringLiteral("first")};
            });
        other.close();
        notices.clear();
        {
            // Declared before the connection, so that the connection is closed while the VFS is
            // still there. Both are gone at the end of the block, and the checks after it read the
            // files without the fault.
            FaultVfs vfs;
            vfs.watch(journalPathFor(t.path()));
            if (full)
                vfs.failWritesAfter(0);
            else
                vfs.setReadOnly(true);
            SqliteDb faulty;
            faulty.open(t.path());
            runJournalled(
                faulty, [&] { faulty.exec(QStringLiteral("update subjects set notes = 'second'")); },
                [] {
                    return EntryText{QStringLiteral("Test"), QStringLiteral("second")};
                });
        }
        // Both sample subjects carry the new note, so the change was written whole although its
        // entry could not be. The journal still holds "first" alone.
        EXPECT_EQ(t.scalar(QStringLiteral("select count(*) from subjects where notes = 'second'")),
                  QStringLiteral("2"))
            << full;
        EXPECT_EQ(notices.size(), 1) << full;
        EXPECT_EQ(journalRows(t, QStringLiteral("select what from entries")), QStringList({"first"})) << full;
    }
}

TEST_F(ChangeJournalTest, MissingJournalIsCreated)
{
    // The order matters: the file must be absent before the history is read, and an absent journal
    // reads as an empty history and not as an error. The first write then creates it.
    ASSERT_FALSE(QFileInfo::exists(journalPathFor(db.path())));
    EXPECT_TRUE(readJournal(conn).empty());
    change(QStringLiteral("update authors set notes = 'x'"));
    EXPECT_TRUE(QFileInfo::exists(journalPathFor(db.path())));
    EXPECT_EQ(entryCount(), QStringLiteral("1"));
}

// The entry is committed before the change's commit ends, marked pending. A stop in between leaves pending
// entries, some of whose changes are in the file and some not; the next run settles them when it opens the
// journal. With the index in rollback-journal mode the journal is attached; in WAL mode it has a connection
// of its own. Earlier versions marked the entries themselves; their marks are settled the same way.
TEST_F(ChangeJournalTest, PendingEntriesAreSettledByTheNextRun)
{
    // Two ways of marking are tried: ids listed in the table pending, and the column pending in
    // entries, where the comparison gives 1 for every entry but "in".
    for (const auto& [mode, marking] :
         {std::pair{"delete", "insert into pending select id from entries where what <> 'in'"},
          std::pair{"wal", "insert into pending select id from entries where what <> 'in'"},
          std::pair{"delete", "delete from pending; update entries set pending = (what <> 'in')"}}) {
        TestDb t(sampleRows());
        t.exec(QStringLiteral("pragma journal_mode = %1").arg(QLatin1String(mode)));
        SqliteDb first;
        first.open(t.path());
        const auto write = [](SqliteDb& on, const QString& sql, const QString& what) {
            runJournalled(
                on, [&] { on.exec(sql); },
                [&] {
                    return EntryText{QStringLiteral("Test"), what};
                });
        };
        // Three changes for three outcomes. "in" stays unmarked, "written" is marked and its page
        // 88 is in the file, and "lost" is marked while its page is put back to 3 below. Settling
        // keeps the first two and drops "lost".
        write(first, QStringLiteral("update vek_idx set page = 77 where pk_vek_idx = 1"),
              QStringLiteral("in"));
        write(first, QStringLiteral("update vek_idx set page = 88 where pk_vek_idx = 2"),
              QStringLiteral("written"));
        write(first, QStringLiteral("update vek_idx set page = 99 where pk_vek_idx = 3"),
              QStringLiteral("lost"));
        first.close();
        // As a stop before the index's commit point leaves them: "lost" is not in the file.
        t.exec(QStringLiteral("update vek_idx set page = 3 where pk_vek_idx = 3"));
        sqlite3* j = nullptr;
        // A plain connection sets the marks, after the program's own is closed, to leave the
        // journal as an interrupted run would.
        sqlite3_open(QFile::encodeName(journalPathFor(t.path())).constData(), &j);
        sqlite3_exec(j, marking, nullptr, nullptr, nullptr);
        sqlite3_close(j);
        // The next run is another program: the file is copied to a folder this run has not written.
        TestDb copy;
        // TestDb makes an index of its own at that path, and QFile::copy does not overwrite, so it
        // is removed first.
        QFile::remove(copy.path());
        ASSERT_TRUE(QFile::copy(t.path(), copy.path()));
        ASSERT_TRUE(QFile::copy(journalPathFor(t.path()), journalPathFor(copy.path())));
        SqliteDb next;
        next.open(copy.path());
        std::vector<QString> listed;
        // This first read of the journal in the new folder is what settles the marked entries. The
        // loop keeps the newest-first order.
        for (const JournalEntry& e : readJournal(next))
            listed.push_back(e.what);
        EXPECT_EQ(listed, std::vector<QString>({QStringLiteral("written"), QStringLiteral("in")}))
            << mode << marking;
        // Two writes are needed to see a mark go. In rollback mode "next" is cleared when "after"
        // is written, and "after" keeps its own mark for now, hence the 1. The query adds up both
        // forms of mark, so 0 means that neither is set.
        write(next, QStringLiteral("update authors set notes = 'n'"), QStringLiteral("next"));
        write(next, QStringLiteral("update authors set notes = 'm'"), QStringLiteral("after"));
        // This run's entries lose their mark with its next write (in WAL mode at once).
        EXPECT_EQ(journalRows(copy, QStringLiteral("select what, pending + (id in (select id from pending)) "
                                                   "from entries order by id")),
                  QStringList({"in|0", "written|0", "next|0",
                               QLatin1String(mode) == QLatin1String("wal") ? "after|0" : "after|1"}))
            << mode << marking;
    }
}

TEST(DescribeRowWrite, NamesTheRowInTheUsersWords)
{
    const std::vector<FieldDef> authors = {{QStringLiteral("pk_authors"), FieldKind::Integer, 0},
                                           {QStringLiteral("author_name"), FieldKind::Text, 0},
                                           {QStringLiteral("notes"), FieldKind::Text, 0}};
    const std::vector<FieldDef> entries = {{QStringLiteral("pk_vek_idx"), FieldKind::Integer, 0},
                                           {QStringLiteral("article_title"), FieldKind::Text, 0}};
    const std::vector<FieldDef> calendar = {{QStringLiteral("volume"), FieldKind::Integer, 0},
                                            {QStringLiteral("year"), FieldKind::Integer, 0},
                                            {QStringLiteral("issue"), FieldKind::Integer, 0},
                                            {QStringLiteral("date"), FieldKind::VarChar, 255}};
    // The values come in the order of the field definitions. The row is named by the key and, in
    // quotes, by its name or title; the empty notes value plays no part in the text.
    EXPECT_EQ(describeRowWrite(RowWrite::Edited, QStringLiteral("authors"), authors, {"12", "Walker, K.", ""},
                               QStringLiteral("12")),
              QStringLiteral("Edited author 12 \"Walker, K.\""));
    EXPECT_EQ(describeRowWrite(RowWrite::Deleted, QStringLiteral("vek_idx"), entries,
                               {"16004", "A steam crane"}, QStringLiteral("16004")),
              QStringLiteral("Deleted index entry 16004 \"A steam crane\""));
    // This table's key is two numbers, volume and issue, given as "33, 5". The text turns them
    // round to "issue 5 of volume 33" and quotes the date, not the year that stands between them
    // in the row.
    EXPECT_EQ(describeRowWrite(RowWrite::Added, QStringLiteral("cross_issue_date"), calendar,
                               {"33", "1960", "5", "1960-03-12"}, QStringLiteral("33, 5")),
              QStringLiteral("Added issue 5 of volume 33 \"1960-03-12\""));
    // A long title is cut to 60 characters: 59 of the 70 letters and the ellipsis. The line break
    // after them falls in the part cut off.
    EXPECT_EQ(describeRowWrite(RowWrite::Added, QStringLiteral("vek_idx"), entries,
                               {"9", QString(70, u'a') + QStringLiteral("\nb")}, QStringLiteral("9")),
              QStringLiteral("Added index entry 9 \"") + QString(59, u'a') + QChar(0x2026) + u'"');
    // With an empty name the quotes are left out too, not shown around nothing.
    EXPECT_EQ(describeRowWrite(RowWrite::Edited, QStringLiteral("authors"), authors, {"3", "", ""},
                               QStringLiteral("3")),
              QStringLiteral("Edited author 3"));
    EXPECT_EQ(windowOfTable(QStringLiteral("vek_idx")), QStringLiteral("Index entries"));
}

} // namespace

namespace {

// The writes of the windows and of the import, as the program makes them, each one entry undone to the
// rows from before.
class JournalledWritesTest : public ::testing::Test {
protected:
    // No journal connection is kept here: newest and undoNewest each open one and close it again,
    // so they see what the record sets and the import have committed.
    JournalledWritesTest() : db(sampleRows()) {}

    // File, table and key have to be set before open. The caller owns the record set and gets the
    // same one back.
    RecordSet& open(RecordSet& rs, const char* table, const char* key)
    {
        rs.setFileName(db.path());
        rs.setTableName(QLatin1String(table));
        rs.setPrimaryKey(QLatin1String(key));
        rs.setAutoIncrementKey(true);
        rs.open();
        return rs;
    }
    JournalEntry newest()
    {
        SqliteDb conn;
        conn.open(db.path());
        const std::vector<JournalEntry> entries = readJournal(conn);
        EXPECT_FALSE(entries.empty());
        return entries.empty() ? JournalEntry() : entries.front();
    }
    // An undo is an entry as well, so a second call in a row takes the first undo back and brings
    // the change in again.
    void undoNewest()
    {
        SqliteDb conn;
        conn.open(db.path());
        undoChange(conn, newest().id, QStringLiteral("Change history"));
    }

    TestDb db;
};

TEST_F(JournalledWritesTest, PostInsertAndDeleteOfTheWindowsAreEachOneEntryUndone)
{
    // The three record sets stay open on the same file while the cases run, and the undo in
    // between goes through yet another connection.
    RecordSet authors, subjects, entries;
    open(authors, "authors", "pk_authors");
    open(subjects, "subjects", "pk_subjects");
    open(entries, "vek_idx", "pk_vek_idx");
    struct Case {
        const char* name;
        std::function<bool()> write;
        const char* window;
        const char* what;
    } cases[] = {
        {"post",
         [&] {
             authors.first();
             authors.edit();
             authors.setValue(QStringLiteral("author_name"), QStringLiteral("J. Smythe"));
             return authors.post();
         },
         "Authors", "Edited author 1 \"J. Smythe\""},
        {"insert",
         [&] {
             // No key is set, yet the entry names subject 3: the new key follows the two sample
             // subjects and is known by the time the text is made.
             subjects.insert();
             subjects.setValue(QStringLiteral("subject"), QStringLiteral("Steam cranes"));
             return subjects.post();
         },
         "Subjects", "Added subject 3 \"Steam cranes\""},
        {"delete",
         [&] {
             // Positions count from 0, so position 1 is index entry 2.
             entries.moveTo(1);
             return entries.deleteRecord();
         },
         "Index entries", "Deleted index entry 2 \"Regulator clock escapement\""},
    };
    for (Case& c : cases) {
        // Every case ends with its undo, so the next one starts from the sample rows again.
        const QString before = dump(db);
        ASSERT_TRUE(c.write()) << c.name;
        ASSERT_NE(dump(db), before) << c.name;
        const JournalEntry entry = newest();
        EXPECT_EQ(entry.window, QLatin1String(c.window)) << c.name;
        EXPECT_EQ(entry.what, QLatin1String(c.what)) << c.name;
        undoNewest();
        EXPECT_EQ(dump(db), before) << c.name;
    }
}

// First line of the rows.csv files written below, in the same form as the converter's title row:
// nine columns, quoted from the sixth on.
const QByteArray csvHeader =
    "Line|Volume|Issue|Page|Part|\"Subject\"|\"Author\"|\"Article_Title\"|\"Notes\"\r\n";

// Imports dir's rows.csv into the index, by way of the work table csv_index. The log path and the
// source set here replace those in given; the rest, such as a progress callback, is passed on. The
// source need not exist: the journal's entry shows its file name alone.
ImportSummary importRows(const QString& dir, const QString& index, const ImportSettings& given = {})
{
    RecordSet csvIndex;
    csvIndex.setFileName(index);
    csvIndex.setTableName(QStringLiteral("csv_index"));
    csvIndex.open();
    SdfRecordSet sdf(QStringLiteral("SdfDS_import"), kImportFields);
    sdf.setFileName(dir + QStringLiteral("/rows.csv"));
    sdf.open();
    ImportSettings settings = given;
    settings.logPath = dir + u'/' + kImportLogName;
    settings.source = QStringLiteral("/somewhere/VeK_sample_download.xls");
    return runImport(*sdf.rows(), csvIndex, QStringLiteral("2"), QStringLiteral("3"), settings);
}

TEST_F(JournalledWritesTest, AWholeImportIsOneEntryUndoneInOneStep)
{
    writeBytes(db.dir() + QStringLiteral("/rows.csv"),
               csvHeader + "20|3|4|1||\"Cranes\"|\"K. Walker\"|\"A steam crane\"|\"\"\r\n"
                           "21|3|4|5||\"Clocks\"|\"J. Smith\"|\"A clock's face\"|\"\"\r\n");
    const QString before = dump(db);
    importRows(db.dir(), db.path());
    // Four sample articles and the two imported ones. J. Smith is already in the index, so the
    // entry speaks of one new author, and of the two subjects one is new as well.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from vek_idx")), QStringLiteral("6"));
    const JournalEntry entry = newest();
    EXPECT_EQ(entry.window, QStringLiteral("Import"));
    EXPECT_EQ(entry.what,
              QStringLiteral("Imported 2 articles, 1 author, 1 subject from VeK_sample_download.xls"));
    undoNewest();
    EXPECT_EQ(dump(db), before);
    // The work table is the import's own: it keeps the rows of the run.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from csv_index")), QStringLiteral("2"));
    // The undo undone brings the import back; importing the same rows again adds nothing and is no change.
    undoNewest();
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from vek_idx")), QStringLiteral("6"));
    importRows(db.dir(), db.path());
    SqliteDb conn;
    conn.open(db.path());
    // Three entries: the import, its undo and the undo of that. The repeated import finds its rows
    // present and adds no fourth.
    EXPECT_EQ(readJournal(conn).size(), 3u);
}

// Runs the import of the folder named by the environment, telling its progress on standard output; the
// other half of the kill test below, which starts this program again to run only this test.
TEST(JournalKill, Child)
{
    const QString dir = qEnvironmentVariable("VEK_JOURNAL_KILL_DIR");
    // Without the variable, as in an ordinary run of the tests, there is nothing to do and the
    // test is skipped; the parent sets it for the child.
    if (dir.isEmpty())
        GTEST_SKIP() << "run by JournalKill.KilledDuringAnImportLeavesIndexAndJournalAgreeing";
    ImportSettings settings;
    // Standard output is a pipe here and would be buffered in blocks. Without the flush the parent
    // would see the steps long after they were made and kill at the wrong moment.
    settings.progress = [](qint64 done, qint64) {
        std::printf("%lld\n", static_cast<long long>(done));
        std::fflush(stdout);
    };
    importRows(dir, dir + QStringLiteral("/VeK_idx.db"), settings);
    // Printed after importRows has returned, so a parent that has read this line knows that the
    // import is over.
    std::printf("done\n");
    std::fflush(stdout);
}

// The first column of the first row of sql on the file at path (empty when there is none), through a
// connection that can write, so that what a killed run left in a rollback journal is rolled back first, as
// the next program to open the file does.
QString firstValue(const QString& path, const char* sql)
{
    // A statement that yields no row, such as a delete, gives an empty string, and a failing one
    // gives SQLite's message, which then appears in the compared text. The handle is closed after
    // a failed open too, as SQLite asks.
    sqlite3* h = nullptr;
    QString value;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        const int rc =
            sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK ? sqlite3_step(st) : SQLITE_ERROR;
        if (rc == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        else if (rc != SQLITE_DONE)
            value = QString::fromUtf8(sqlite3_errmsg(h));
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return value;
}

// Both files whole, and the import either in the index with its one entry or in neither, once the program
// has opened them again (which settles an entry left pending by the kill).
QString agreement(const TestDb& db)
{
    // Checked first, through a plain connection, so that the index is rolled back if need be
    // before the program's own code opens it.
    const QString index = firstValue(db.path(), "pragma integrity_check");
    {
        // Opening and reading is the step that settles a pending entry. The counts come after this
        // block, when the connection is closed again.
        SqliteDb conn;
        conn.open(db.path());
        readJournal(conn);
    }
    // The sample rows have no article in volume 3 and every imported row is in it, so this counts
    // the import alone: 0 or 10000.
    const QString articles = firstValue(db.path(), "select count(*) from vek_idx where volume = 3");
    const QString journalPath = journalPathFor(db.path());
    // A child killed before its first journalled write may leave no journal. That counts as whole
    // and without entries, which agrees with an index that has no imported article.
    const bool journal = QFileInfo::exists(journalPath);
    const QString whole = journal ? firstValue(journalPath, "pragma integrity_check") : QStringLiteral("ok");
    const QString entries =
        journal ? firstValue(journalPath, "select count(*) from entries where what like 'Imported%'")
                : QStringLiteral("0");
    return QStringLiteral("%1 %2 %3 %4").arg(index, whole, articles, entries);
}

TEST(JournalKill, KilledDuringAnImportLeavesIndexAndJournalAgreeing)
{
    TestDb db(sampleRows());
    QByteArray rows = csvHeader;
    for (int i = 0; i < 10000; ++i)
        rows += QStringLiteral("%1|3|%2|%3||\"Subject %4\"|\"Author %5\"|\"Title %1\"|\"\"\r\n")
                    .arg(100 + i)
                    .arg(4 + i / 100)
                    .arg(1 + i % 100)
                    .arg(i % 200)
                    .arg(i % 500)
                    .toUtf8();
    writeBytes(db.dir() + QStringLiteral("/rows.csv"), rows);
    const QString before = dump(db);
    // The fixed seed gives the same steps and delays each time the test runs; where exactly the
    // kill lands still depends on the machine.
    std::mt19937 random(20261221);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VEK_JOURNAL_KILL_DIR"), db.dir());
    int imported = 0;
    // Of the 20 runs, 4, 9, 14 and 19 get a step that no progress reaches and so wait for "done";
    // 0, 8, 12 and 16 stop in the row loop; the other twelve stop at a step from 10000 to 10005.
    for (int kill = 0; kill < 20; ++kill) {
        // Mostly in the final stage and its commit (the steps from 10,000 on, and up to a quarter of a second
        // after the last), where the entry is written; a few in the row loop; and every fifth run killed only
        // once it is done, however slow the machine.
        const qint64 step = kill % 5 == 4   ? std::numeric_limits<qint64>::max()
                            : kill % 4 == 0 ? std::uniform_int_distribution<qint64>(0, 9999)(random)
                                            : std::uniform_int_distribution<qint64>(10000, 10005)(random);
        // Added after the chosen step is seen, so that kills also fall between two reported steps
        // and into the commit, which reports none.
        const unsigned long delayUs = std::uniform_int_distribution<unsigned long>(0, 250000)(random);
        // The last run waits for the commit whatever the machine's speed, so that a commit is always
        // among the states checked.
        const bool toTheEnd = kill == 19;
        QProcess child;
        child.setProcessEnvironment(environment);
        // Starts this same test program, narrowed to the one test that does the import.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=JournalKill.Child")});
        ASSERT_TRUE(child.waitForStarted());
        bool reached = false;
        // Ends when the step is reached, when the child has finished, or after 30 seconds without
        // output. Only whole lines are read. The test framework's own lines convert to 0, so they
        // count as reaching the step only when the step is 0.
        while (!reached && child.waitForReadyRead(30000)) {
            while (child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                reached = reached || line == "done" || (!toTheEnd && line.toLongLong() >= step);
            }
        }
        QThread::usleep(delayUs);
        // On Unix this is SIGKILL: the child runs no destructor and closes no file, so the files
        // stay as its last write left them.
        child.kill();
        ASSERT_TRUE(child.waitForFinished(30000));
        const QString state = agreement(db);
        // The four parts are the index's check, the journal's check, the imported articles and the
        // import entries. Articles without an entry, an entry without articles or a part of the
        // rows would each give another text.
        EXPECT_TRUE(state == QStringLiteral("ok ok 0 0") || state == QStringLiteral("ok ok 10000 1"))
            << kill << ": " << state.toStdString();
        // Keeps the first run that got its import in, counted from 1, so that the very first run
        // does not look like none.
        if (state.endsWith(QStringLiteral(" 1")) && !imported)
            imported = kill + 1;
        // Once in, the import is taken back, so that the next run imports again.
        if (state == QStringLiteral("ok ok 10000 1")) {
            SqliteDb conn;
            conn.open(db.path());
            // The front entry is the import, as it is the newest. The undo is compared with the
            // dump from before the first run, so nothing may pile up over the runs.
            undoChange(conn, readJournal(conn).front().id, QStringLiteral("Change history"));
            EXPECT_EQ(dump(db), before) << kill;
            // Undoing leaves the import's entry in the journal. Without clearing it, a next run
            // killed early would show 0 articles and 1 entry and look like a disagreement. A
            // delete yields no row, hence the empty string.
            EXPECT_EQ(firstValue(journalPathFor(db.path()), "delete from entries"), QString());
        }
    }
    // If no import had got in, the loop would have checked one of the two permitted states only.
    EXPECT_GT(imported, 0) << "no run got as far as its commit";
}

} // namespace
