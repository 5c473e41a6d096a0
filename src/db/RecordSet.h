#pragma once
#include "db/FieldDef.h"
#include "db/RecordSetWriter.h"
#include "db/RowStore.h"
#include "db/Sqlite.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum class RecordSetState { Inactive, Browse, Edit, Insert };

// An editable, cursor-style set of rows, read from one database file or filled from memory. Opening reads
// the whole result into memory. Values are text; an empty text and NULL are the same.
//
// Three parts work together: the rows with their values (RowStore), the cursor and the edit states (this
// class), and the write-back (RecordSetWriter).
//
// Writing. By default a post or a delete only records the change, and applyUpdates() writes every pending
// change in one transaction. With setImmediateWrite(true), post() and deleteRecord() write their one row
// at once, each in a transaction of its own, and nothing stays pending. A write that is refused leaves the
// set as it was before: the row is still being edited or inserted with the values given, or the row to
// delete is still there; post() can be tried again and cancel() takes the row back to what the file holds.
// Before a row is written its values are checked against their columns (RecordSetWriter::checkValues).
// A refusal goes to the refusal handler when one is set, and otherwise is raised.
//
// Change protocol. Every change of the rows is announced before it is made and reported after it:
// rowAboutToBeInserted(row) / rowInserted(row) and rowAboutToBeRemoved(row) / rowRemoved(row) bracket the
// insertion or removal of one row. While the "about to" signal runs, the set still shows the rows as they
// were; the "done" signal comes when the rows, the cursor and the state are all up to date. A moveTo() asked
// for in between (a view that follows its rows) is ignored. rowChanged(row) follows a change of the values of
// one row, rowsReset() a replacement of all rows (open, close, refresh, cancelUpdates). stateChanged() and
// currentChanged() follow these.
class RecordSet : public QObject {
    Q_OBJECT
public:
    using Event = std::function<void(RecordSet&)>;
    // Called with a refused write (DbError from SQLite, ValueError from the checks) instead of raising it.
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
    void setAutoIncrementKey(bool on) { m_autoIncrement = on; }
    void setSaveOnClose(bool on) { m_saveOnClose = on; }
    // Post and delete write their row at once (see Writing, above).
    void setImmediateWrite(bool on) { m_immediate = on; }
    bool immediateWrite() const { return m_immediate; }
    void setRefusalHandler(RefusalHandler h) { m_onRefused = std::move(h); }
    // Run after a row was posted or deleted (and, with immediate writing, written).
    void setAfterPost(Event e) { m_afterPost = std::move(e); }
    void setAfterDelete(Event e) { m_afterDelete = std::move(e); }

    // Lifecycle. open() does nothing when already open; a failed open leaves the set closed.
    void open();
    // Opens the set on rows given from memory, with no database file: rows are read from next until it
    // returns false. Such a set browses, edits and posts in memory; it has nothing to write, so
    // applyUpdates() succeeds at once. The key and auto-increment settings apply as for a table. close()
    // drops the rows; a later open() reads the file again.
    void openInMemory(std::vector<FieldDef> fields, const RowSource& next);
    void openInMemory(std::vector<FieldDef> fields, const std::vector<std::vector<QString>>& rows);
    bool isInMemory() const { return isActive() && !m_db; }
    void close();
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

    // Editing of the current row.
    void insert();
    void edit();
    // False when the write was refused (and handled); the row then stays in edit or insert state.
    bool post();
    void cancel();
    // False when the deletion was refused (and handled); the row then stays.
    bool deleteRecord();
    bool isModified() const { return m_modified; }
    // Posts a row being edited, or cancels it when nothing was modified; false when the post was refused
    // (and handled).
    bool finishEditing();
    // Posts a row being edited and writes every pending change in one transaction; false (with lastError())
    // when one is refused, in which case everything stays pending.
    bool applyUpdates();
    bool hasPendingChanges() const { return m_writer.hasPending(); }
    // Drops the pending changes and brings back the rows as they were read.
    void cancelUpdates();
    const QString& lastError() const { return m_lastError; }
    // Runs one statement without rows: only its first statement is compiled; a failed preparation raises,
    // a failed step does not: its result code is returned (SQLITE_DONE when all went well) and lastError()
    // holds its message.
    int execSql(const QString& sql, const QVariantList& params = {});
    // Posts a row being edited, then shows the rows in memory again (no re-read).
    void refresh();

    Bookmark bookmark() const;
    // Moves to the row of the bookmark; nothing happens when that row is gone.
    void gotoBookmark(Bookmark b);

    // Fields of the current row (the edit buffer while editing).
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

    // Any row by index, for grids and look-up lists; the edited row shows its edit buffer.
    QString valueAt(int row, int col) const;
    // The row whose field col equals value, or -1; a scan over the rows.
    int locate(int col, const QString& value) const;
    // True for the row being inserted, which the file does not hold yet.
    bool isUnsavedRow(int row) const { return m_state == RecordSetState::Insert && row == m_cursor; }

    // Memory held for the rows and their values, in bytes.
    size_t memoryUsed() const;

signals:
    void activeChanged(bool active);
    void stateChanged();
    // The cursor moved, or the current row's values changed.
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
    // A change was written to the file (a row posted or deleted with immediate writing, or applyUpdates());
    // rowsAddedOrRemoved when it inserted or deleted rows.
    void changesWritten(bool rowsAddedOrRemoved);

private:
    void connectToFile();
    void readAll();
    void readRows(SqliteStmt& stmt);
    void opened();
    void resolveKey();
    void startCounter();
    void checkActive() const;
    void setCursor(int row);
    void setState(RecordSetState s);
    void clearRows();
    // Hands a refused write to the handler, or raises it.
    bool refused(const AppError& e);
    void writeRow(const std::vector<QString>& values);
    // Runs a write between writeStarted() and writeFinished().
    template <typename F> void signalled(F&& write);
    void recordPosted(int pos, bool added);
    void afterWrite();

    QString m_fileName, m_tableName, m_sql, m_primaryKey;
    QVariantList m_params;
    bool m_autoIncrement = false, m_saveOnClose = false, m_immediate = false;
    Event m_afterPost, m_afterDelete;
    RefusalHandler m_onRefused;

    std::unique_ptr<SqliteDb> m_db;
    RecordSetState m_state = RecordSetState::Inactive;
    std::vector<FieldDef> m_fields;
    std::vector<int> m_keyCols;
    RowStore m_store;
    RecordSetWriter m_writer;
    int m_cursor = -1;
    bool m_changing = false; // between the "about to" and "done" signals of an insertion or removal
    bool m_eof = true, m_bof = true;
    std::vector<QString> m_buffer; // the edit buffer of the current row
    bool m_modified = false;
    qint64 m_counter = 0;
    bool m_counting = false;
    QString m_lastError;
};
