#pragma once
#include "common/AppError.h"
#include "db/FieldDef.h"
#include "db/Sqlite.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <set>
#include <vector>

struct sqlite3_session;

// The change journal: an SQLite file of its own beside the index ("VeK_idx.db" -> "VeK_idx.journal.db")
// that holds one entry per change the program writes, with the change itself as a changeset of SQLite's
// session extension, so that any entry can be taken back later. The index file gains nothing.
//
// Atomicity. The journal is attached to the writing connection and the entry is written in the change's own
// transaction, marked pending (a row of its table pending). The journal is in WAL mode; SQLite commits the
// files of a transaction in turn, the index's pages first (written and synced, its rollback journal still
// there), then the journal's commit (one write), and only then the index's commit point (its rollback
// journal goes). A kill therefore never leaves a change without its entry; it can leave an entry whose
// change the index rolls back. Such an entry is still pending, and it is settled when the journal is next
// opened: it stays when the file holds the change's new rows and goes when it holds the old ones (rows that
// match neither, changed since by another program, keep the entry). The mark of an entry that this run
// committed is cleared by its next write. The journal's commits are not synced: a power loss can lose the
// newest entries (their changes stay in the index but cannot be undone), never a change, and undo of an
// older entry still finds the rows that those changes touched, since it compares every row with the entry's
// new values. SQLite's own super-journal would make the two files atomic as a whole, at more than twice the
// syncs of the change alone.
// With the index itself in WAL mode (another tool may set it), the index commits first within a
// transaction, so the order is made by hand: the entry is written and committed first, pending, through a
// connection of the journal's own, then the change is committed, then the mark is cleared; a stop in
// between is settled the same way.
//
// The work table csv_index is not journalled. Tables without a primary key (the issue calendar) are not
// recorded by the session extension: their changes get an entry that cannot be undone.

// The journal beside an index file.
QString journalPathFor(const QString& indexPath);

// How many entries the journal keeps; older ones are dropped.
constexpr int kJournalKeeps = 1000;

// One entry as the history shows it.
struct JournalEntry {
    qint64 id = 0;
    QDateTime when; // local time
    QString window;
    QString what;
    qint64 undoes = 0;    // the entry this one took back; 0 when none
    qint64 undoneBy = 0;  // the later entry that took this one back; 0 when none
    bool recorded = true; // false when the journal holds none of its rows (it cannot be undone)
};

// An undo that was refused; its text tells the user why. Nothing was written.
class UndoRefused : public AppError {
public:
    using AppError::AppError;
};

// Tells the program, once per run and journal file, that a journal cannot be used, and why. Emitted on the
// thread of the write; the change itself was written without its entry.
class JournalNotices : public QObject {
    Q_OBJECT
public:
    static JournalNotices& instance();
    // The user's message for such a notice.
    static QString messageFor(const QString& journalPath, const QString& reason);

signals:
    void unavailable(const QString& journalPath, const QString& reason);
};

// One journalled change: the constructor starts a transaction on db that takes the write lock at once and
// starts recording; commit() writes the change's entry and commits. The destructor rolls back unless
// committed. A journal that cannot be opened or written leaves the change to be written alone: the
// notice above tells of it.
class JournalledWrite {
public:
    // With useJournal false the change is written alone, as without a journal.
    explicit JournalledWrite(SqliteDb& db, bool useJournal = true);
    ~JournalledWrite();
    JournalledWrite(const JournalledWrite&) = delete;
    JournalledWrite& operator=(const JournalledWrite&) = delete;

    // Whether the journal records this change.
    bool journalled() const { return m_session != nullptr; }
    // Records the writes that follow (on) or leaves them out of the entry (off): for a work table that the
    // change fills and reads within its transaction.
    void setRecording(bool on);
    // When to write an entry: only when the journal recorded rows, or always, for a change that wrote rows
    // the journal cannot record (a table without primary key): such an entry cannot be undone.
    enum class Entry { IfRecorded, Always };
    // Writes the entry and commits; undoes names the entry
    // this change takes back (0: none). When the commit fails with the entry but the change can be written
    // alone, it is, and the journal is left out for the rest of the run (the notice tells why); otherwise
    // nothing is written and the commit's error is raised.
    void commit(const QString& window, const QString& what, Entry entry = Entry::IfRecorded,
                qint64 undoes = 0);

    // For undo: the journal's connection and the name of its table of entries.
    sqlite3* journalDb() const { return m_journal; }
    const QString& entries() const { return m_entries; }

private:
    void startRecording();
    void stopRecording();
    // Leaves the journal once the commit is over; the session goes with this object.
    void closeJournal();
    // Clears, in this transaction, the pending mark of the entries this run committed before.
    void clearOwnMarks();
    // Drops the entry of a change whose commit failed.
    void dropEntry(qint64 id) noexcept;
    // Writes changes again, alone, after the commit with the entry failed; false when that fails too.
    bool writeAlone(const QByteArray& changes);
    void commitWithEntry(const QString& window, const QString& what, qint64 undoes, const QByteArray& stored);
    qint64 insertEntry(const QString& window, const QString& what, qint64 undoes, const QByteArray& stored,
                       bool pending);

    SqliteDb& m_db;
    QString m_journalPath;
    sqlite3* m_journal = nullptr; // the index's own connection (journal attached) or the journal's own
    sqlite3* m_own = nullptr;     // the journal's own connection, in WAL mode
    QString m_entries;
    QString m_pending;
    sqlite3_session* m_session = nullptr;
    std::optional<SqliteTransaction> m_tx;
    std::set<qint64> m_cleared; // the marks clearOwnMarks() cleared
};

// A commit of a change together with its entry that failed; nothing was written.
class JournalCommitError : public DbError {
public:
    using DbError::DbError;
};

// Runs work (the statements of one change on db) as one journalled change; describe() gives the entry's
// window and text, asked after work, inside the transaction. Raises what work or the commit raise.
struct EntryText {
    QString window;
    QString what;
};
void runJournalled(SqliteDb& db, const std::function<void()>& work,
                   const std::function<EntryText()>& describe);

// The entries of the journal of db's file, newest first; empty when there is no journal. Raises an error
// naming the journal when it cannot be read.
std::vector<JournalEntry> readJournal(SqliteDb& db);

// The newest entry that has not been taken back (an undo entry counts as a change like any other); 0 when
// there is none.
qint64 lastUndoable(const std::vector<JournalEntry>& entries);

// Takes entry id back in one transaction, itself journalled as "Undid: " and the entry's text, written by
// window. Raises UndoRefused when a later change (of this program, journalled) touched the same rows, when
// the file's rows are no longer those the change left (another program), when the tables changed, or when
// the journal cannot be used; nothing is written then.
struct UndoDone {
    QString what;       // the new entry's text
    QStringList tables; // the tables it wrote
};
UndoDone undoChange(SqliteDb& db, qint64 id, const QString& window);

// The one-line text of a change of one row written through a record set: "Edited author 12 "Walker, K."",
// "Deleted index entry 16004 "A steam crane"", "Added subject 7 "Clocks"". values are the row's values in
// field order (for a deletion, those it had); key is the row's key as written.
enum class RowWrite { Added, Edited, Deleted };
QString describeRowWrite(RowWrite kind, const QString& table, const std::vector<FieldDef>& fields,
                         const std::vector<QString>& values, const QString& key);
// The window that writes a table, as the history names it ("Authors", "Index entries", ...).
QString windowOfTable(const QString& table);
