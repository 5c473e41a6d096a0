#pragma once
#include "db/FieldDef.h"
#include "db/RecordSetWriter.h"
#include "db/RowEdit.h"
#include "db/RowStore.h"
#include "db/Sqlite.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

enum class RecordSetState { Inactive, Browse, Edit, Insert };

// An editable, cursor-style set of rows, read from one database file or filled from memory. Opening reads
// the whole result into memory. Values are text; an empty text and NULL are the same.
//
// Four parts work together: the rows with their values as read (RowStore), the cursor and the edit states
// (this class), the change of the row being edited (RowEdit), and the statements that write it
// (RecordSetWriter).
//
// Writing. post() and deleteRecord() write their one row at once, each in a transaction of its own; nothing
// stays pending. Only the columns the user changed are written, and only while the file still holds what
// was read. A write that is refused leaves the set as it was before: the row is still being edited or
// inserted with the values given, or the row to delete is still there; post() can be tried again and
// cancel() takes the row back to what was read. A refusal goes to the refusal handler when one is set, and
// otherwise is raised. After each write the set announces its table on the file's TableNotifier; a set
// that follows a table (followTable()) reads its rows again when another set wrote that table.
//
// Change protocol: each change sends one signal. rowAboutToBeInserted(row) / rowInserted(row) bracket an
// insert(), rowAboutToBeRemoved(row) / rowRemoved(row) the removal of a row (delete, cancel of an insert).
// While the "about to" signal runs, the set still shows the rows as they were; the "done" signal comes when
// the rows, the cursor and the state are all up to date. A moveTo() asked for in between (a view that follows
// its rows) is ignored. rowChanged(row) follows a post, the cancel of an edit and a refresh of the row;
// stateChanged() the start of an edit; currentChanged() a move of the cursor; fieldChanged(col) a value set
// while editing; rowsReset() a replacement of all rows (open, close, reading again).
class RecordSet : public QObject {
    Q_OBJECT
public:
    using Event = std::function<void(RecordSet&)>;
    // Called with a refused write (DbError from SQLite, ValueError from the checks, WriteConflict from the
    // state of the file) instead of raising it.
    using RefusalHandler = std::function<void(const AppError&)>;
    // A bookmark names its row: it stays with the row while rows are inserted or removed before it.
    using Bookmark = RowStore::RowId;
    // Fills the cells of the next row with UTF-8 texts (one per field); false when there are no more rows.
    using RowSource = std::function<bool(std::vector<QByteArray>& cells)>;

    explicit RecordSet(QObject* parent = nullptr);
    ~RecordSet() override;

    // Settings. The file name cannot change while the set is open; setting it drops the connection.
    void setFileName(const QString& path);
    const QString& fileName() const { return m_fileName; }
    void setTableName(const QString& table) { m_tableName = table; }
    const QString& tableName() const { return m_tableName; }
    // The query that fills the set, with its bound parameters; empty means every row of the table.
    // Takes effect at the next open().
    void setSql(const QString& sql, const QVariantList& params = {});
    const QString& sql() const { return m_sql; }
    const QVariantList& sqlParams() const { return m_params; }
    // One key column, or several separated by commas (blanks around names are ignored).
    void setPrimaryKey(const QString& keys) { m_primaryKey = keys; }
    // A single integer key left empty in a new row gets the file's largest key + 1 when the row is written.
    void setAutoIncrementKey(bool on) { m_autoIncrement = on; }
    void setSaveOnClose(bool on) { m_saveOnClose = on; }
    void setRefusalHandler(RefusalHandler h) { m_onRefused = std::move(h); }
    // Run after a row was posted or deleted (and written).
    void setAfterPost(Event e) { m_afterPost = std::move(e); }
    void setAfterDelete(Event e) { m_afterDelete = std::move(e); }
    // Reads the rows again (keeping the cursor's place) whenever another record set of the program writes
    // this table of the file, while this set is open and browsing.
    void followTable(const QString& table);

    // Reading in slices. With reading keys (result columns that together tell one row from another),
    // open() reads the first slice of rows at once and the rest from the event loop, one slice at a time,
    // each in a read transaction of its own lasting at most the slice's time, so that the window stays
    // responsive and another program's write is never kept waiting long. The rows are then ordered by the
    // keys (the statement's own order is replaced), and each slice goes on after the keys of the last row
    // read. Meanwhile isReading() is true and the rows read are appended, each slice announced by
    // rowsAppended(); readingFinished() follows the last slice. A slice that finds the file locked by
    // another program's write is tried again a moment later; another failure stops the reading with
    // readingFailed() and keeps the rows read. close() stops the reading.
    void setReadingKeys(const QStringList& keys) { m_readingKeys = keys; }
    // A slice ends after maxRows rows or maxMs milliseconds of processor time (or twice that on the clock,
    // on a busy machine), whichever comes first (0: no such limit); by default after 15 ms.
    void setSliceLimits(int maxRows, int maxMs)
    {
        m_sliceRows = maxRows;
        m_sliceMs = maxMs;
    }
    bool isReading() const { return m_reading; }
    // Reads every remaining slice now.
    void readToEnd();

    // Lifecycle. open() does nothing when already open; a failed open leaves the set closed.
    void open();
    // Opens the set on rows given from memory, with no database file: rows are read from next until it
    // returns false. Such a set browses, edits and posts in memory; it has nothing to write. The key
    // settings apply as for a table. close() drops the rows; a later open() reads the file again.
    void openInMemory(std::vector<FieldDef> fields, const RowSource& next);
    void openInMemory(std::vector<FieldDef> fields, const std::vector<std::vector<QString>>& rows);
    bool isInMemory() const { return isActive() && !m_db; }
    // With SaveOnClose, a row being edited is posted first (raising when that is refused, and the set then
    // stays open); without, it is cancelled.
    void close();
    // Closes and opens again, on the cursor's place.
    void reread();
    bool isActive() const { return m_state != RecordSetState::Inactive; }
    RecordSetState state() const { return m_state; }
    bool isEditing() const { return m_state == RecordSetState::Edit || m_state == RecordSetState::Insert; }

    // Cursor. Moving while a row is edited posts it (or cancels it when nothing was modified); when that
    // post is refused, the cursor stays on the row.
    void first();
    void prior();
    void next();
    void last();
    void moveTo(int row);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    int recordCount() const { return m_store.size(); }
    int recNo() const { return m_cursor; } // 0-based index of the current row, -1 without rows

    // Editing of the current row. A new row starts empty; its key is given when it is written.
    void insert();
    void edit();
    // False when the write was refused (and handled); the row then stays in edit or insert state.
    bool post();
    void cancel();
    // False when the deletion was refused (and handled); the row then stays.
    bool deleteRecord();
    bool isModified() const { return m_edit.isModified(); }
    // Posts a row being edited, or cancels it when nothing was modified; false when the post was refused
    // (and handled).
    bool finishEditing();
    // Posts a row being edited without raising; false (with lastError()) when that is refused.
    bool applyUpdates();
    const QString& lastError() const { return m_lastError; }
    // Runs one statement without rows: only its first statement is compiled; a failed preparation raises,
    // a failed step does not: its result code is returned (SQLITE_DONE when all went well) and lastError()
    // holds its message.
    int execSql(const QString& sql, const QVariantList& params = {});
    // Posts a row being edited, then reads the current row again from the file (a row that is gone there
    // leaves the set). A row whose post was refused because another program changed it is not posted: its
    // edit is dropped and the file's row shown.
    void refresh();

    // Sorting. startSort() puts the rows in the order of the values of field col (stable, empty values last,
    // whole numbers as numbers: db/RowOrder.h), descending or not, without keeping the set's thread waiting:
    // the order is found on threads of their own from a snapshot of the rows, while the set goes on
    // browsing, reading and writing, and is then applied in one step from the event loop:
    // sortAboutToBeApplied() (the rows still in their former order), the new order with the cursor on its
    // row, rowsReset(), currentChanged(), and sortFinished(order), where element i of order is the position
    // the row now at i had before. Rows added, removed or changed meanwhile are placed by their values among
    // the sorted ones (or, when there are many, the sort is made again). A second startSort() replaces the
    // first; reading the rows afresh or closing drops it, without sortFinished(). Asked for while the rows
    // are still being read in slices, the sort starts once they are all in (or the reading stopped), so that
    // no row read comes after the sorted ones. A row being edited is posted first, as a move would; when that
    // is refused nothing happens and false is returned.
    bool startSort(int col, bool descending);
    // A sort was asked for and its order is not applied yet.
    bool isSorting() const { return m_sort != nullptr || m_sortWanted >= 0; }

    Bookmark bookmark() const;
    // Moves to the row of the bookmark; nothing happens when that row is gone.
    void gotoBookmark(Bookmark b);

    // Fields of the current row (the edited values while editing).
    int fieldCount() const { return int(m_fields.size()); }
    const FieldDef& field(int col) const { return m_fields[size_t(col)]; }
    const std::vector<FieldDef>& fields() const { return m_fields; }
    int fieldIndex(const QString& name) const; // case-insensitive; -1 when absent
    int fieldIndexOrThrow(const QString& name) const;
    QString asString(int col) const;
    QString asString(const QString& name) const { return asString(fieldIndexOrThrow(name)); }
    qint64 asInteger(int col) const;
    qint64 asInteger(const QString& name) const { return asInteger(fieldIndexOrThrow(name)); }
    QVariant asVariant(int col) const;
    QVariant asVariant(const QString& name) const { return asVariant(fieldIndexOrThrow(name)); }
    // Sets a field of the current row; the set must be in edit or insert state.
    void setValue(int col, const QString& value);
    void setValue(const QString& name, const QString& value) { setValue(fieldIndexOrThrow(name), value); }

    // Any row by index, for grids and look-up lists; the edited row shows its edited values.
    QString valueAt(int row, int col) const;
    // The same value as UTF-8 bytes; those of a row not being edited are the stored bytes themselves, without
    // a copy, valid until the rows next change (for a reader of many rows).
    QByteArray bytesAt(int row, int col) const;
    // Any row by index as last read or written: the edited row shows what it held before the edit.
    QString savedValueAt(int row, int col) const;
    // The bytes of every value of a row as last read or written (a leading byte-order mark and bytes that
    // are not UTF-8 as the file held them), without a copy: views valid until the rows change.
    void savedBytesAt(int row, std::vector<QByteArrayView>& cells) const;
    // The rows as last read or written, for reading on any thread while the set goes on (RowStore::Snapshot).
    RowStore::Snapshot rowsSnapshot() const { return m_store.snapshot(); }
    // True for the row whose edited values differ from what savedBytesAt() gives.
    bool isEditedRow(int row) const { return row == m_cursor && isEditing(); }
    // The row whose field col equals value, or -1; a scan over the rows.
    int locate(int col, const QString& value) const;
    // True for the row being inserted, which the file does not hold yet.
    bool isUnsavedRow(int row) const { return m_state == RecordSetState::Insert && row == m_cursor; }

    // Memory held for the rows and their values, in bytes.
    size_t memoryUsed() const;

signals:
    void stateChanged();
    // The cursor moved (or reached an end).
    void currentChanged();
    void rowsReset();
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    // One field of the current row was set through setValue() while editing.
    void fieldChanged(int col);
    // Asked at the start of post(): bound controls write their texts into the fields now.
    void updateRecordRequested();
    // A write to the file starts and ends (it may wait for a file that another program holds).
    void writeStarted();
    void writeFinished();
    // A row was written to the file; rowsAddedOrRemoved when it was inserted or deleted.
    void changesWritten(bool rowsAddedOrRemoved);
    // Reading in slices: the rows first to last were appended; the reading ended, or stopped on an error.
    void rowsAppended(int first, int last);
    void readingFinished();
    void readingFailed(const QString& error);
    // Sorting (startSort()): the order is about to be applied; it was applied.
    void sortAboutToBeApplied();
    void sortFinished(const std::vector<int>& order);

private:
    void connectToFile();
    void readAll();
    // The statement read: the SQL setting (or every row of the table), ordered by the reading keys and
    // limited by the condition where when there are keys.
    QString readingSql(const QString& where = {}) const;
    void openInSlices();
    // Steps st into store until it is done or the slice is full; returns SQLITE_DONE, SQLITE_ROW (full:
    // the keys of the last row are kept) or the failure's code.
    int readSlice(SqliteStmt& st, RowStore& store);
    void readNextSlice();
    void scheduleSlice(int ms);
    void stopReading();
    void readRows(SqliteStmt& stmt);
    void opened();
    void resolveKey();
    void checkActive() const;
    void setCursor(int row);
    void clearRows();
    void removeRow(int pos);
    void numberInMemory();
    // Hands a refused write to the handler, or raises it again.
    bool refused(const AppError& e, const std::exception_ptr& error);
    struct SortJob;
    void sortDone(SortJob* job);
    // Whether the rows are those of the job's snapshot, in its order.
    bool unchangedSince(const SortJob& job) const;
    // The order of the rows now (positions now, in their new place) from the order of the job's snapshot,
    // the rows added or changed since placed by their values; empty when there are too many of those.
    std::vector<int> orderNow(const SortJob& job) const;
    // Drops the sort under way: its order, when it comes, is not applied.
    void dropSort();
    // Stops every sort and waits for its threads, before the set goes.
    void stopSorts();
    // Starts the sort asked for while the rows were being read.
    void startWantedSort();
    // Runs a write between writeStarted() and writeFinished().
    template <typename F> void write(F&& f);
    // Tells that a row was written: changesWritten() and the file's TableNotifier.
    void announceWrite(bool rowsAddedOrRemoved);
    void onTableChanged(const QString& table, const QObject* writer);
    // Reads the current row again from the file; false when the file no longer holds it.
    bool readCurrentRow();

    QString m_fileName, m_tableName, m_sql, m_primaryKey;
    QVariantList m_params;
    bool m_autoIncrement = false, m_saveOnClose = false;
    Event m_afterPost, m_afterDelete;
    RefusalHandler m_onRefused;
    QStringList m_followed;
    QMetaObject::Connection m_following;

    std::unique_ptr<SqliteDb> m_db;
    RecordSetState m_state = RecordSetState::Inactive;
    std::vector<FieldDef> m_fields;
    std::vector<int> m_keyCols;
    RowStore m_store;
    RecordSetWriter m_writer;
    RowEdit m_edit;
    int m_cursor = -1;
    bool m_changing = false; // between the "about to" and "done" signals of an insertion or removal
    bool m_eof = true, m_bof = true;
    bool m_conflict = false; // the last post of the row being edited met a change by another program
    QString m_lastError;

    QStringList m_readingKeys;
    int m_sliceRows = 0, m_sliceMs = 15;
    bool m_reading = false;
    std::vector<int> m_keyFields;           // result columns of the reading keys
    QVariantList m_lastKeys;                // their values in the last row read
    std::unique_ptr<SqliteStmt> m_nextRows; // the statement of the later slices
    std::vector<bool> m_nextNulls;          // which of the last keys it was compiled for as NULL
    class QTimer* m_sliceTimer = nullptr;

    std::shared_ptr<SortJob> m_sort; // the sort whose order is awaited
    int m_sortWanted = -1;           // the field of a sort asked for while the rows are read
    bool m_sortWantedDescending = false;
    std::vector<std::shared_ptr<SortJob>> m_sortJobs; // every sort whose thread is not joined yet
};
