#pragma once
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

// The kind of a column, from its declared type: INT... -> Integer, VARCHAR(n) -> VarChar of n characters,
// anything else (or none, as for expressions) -> Text.
enum class FieldKind { Integer, VarChar, Text };

struct FieldDef {
    QString name;
    FieldKind kind = FieldKind::Text;
    int size = 0; // the n of VARCHAR(n); 0 otherwise
};

// Parses a declared column type into its kind and size.
FieldDef fieldDefFromDeclType(const QString& name, const QString& declType);

enum class RecordSetState { Inactive, Browse, Edit, Insert };

// An SQL-backed, editable, cursor-style set of rows over one database file. Opening reads the whole result
// into memory; edits stay pending beside the loaded rows until applyUpdates() writes them in one transaction.
// Values are text; an empty text and NULL are the same. Every failure raises DbError, except applyUpdates().
class RecordSet : public QObject {
    Q_OBJECT
public:
    using Event = std::function<void(RecordSet&)>;
    using Bookmark = qint64;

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
    void setSaveOnRefetch(bool on) { m_saveOnRefetch = on; }
    void setAfterPost(Event e) { m_afterPost = std::move(e); }
    void setAfterDelete(Event e) { m_afterDelete = std::move(e); }

    // Lifecycle. open() does nothing when already open; a failed open leaves the set closed.
    void open();
    void close();
    bool isActive() const { return m_state != RecordSetState::Inactive; }
    RecordSetState state() const { return m_state; }

    // Cursor. Moving while a row is edited posts it (or cancels it when nothing was modified).
    void first();
    void prior();
    void next();
    void last();
    void moveTo(int row);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    int recordCount() const { return int(m_rows.size()); }
    int recNo() const { return m_cursor; } // 0-based index of the current row, -1 without rows

    // Editing of the current row in memory.
    void insert();
    void edit();
    void post();
    void cancel();
    void deleteRecord();
    bool isModified() const { return m_modified; }
    // Writes every pending change in one transaction; false (with lastError()) when SQLite refuses one,
    // in which case everything stays pending.
    bool applyUpdates();
    bool hasPendingChanges() const;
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
    // The row whose field col equals value, or -1.
    int locate(int col, const QString& value) const;

    // Memory held for the loaded rows, in bytes.
    size_t memoryUsed() const;

signals:
    void activeChanged(bool active);
    void stateChanged();
    // The cursor moved, or the current row's values changed.
    void currentChanged();
    // The rows were replaced as a whole (open, close, refresh, cancelUpdates).
    void rowsReset();
    void rowInserted(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    // One field of the current row was set through setValue() while editing.
    void fieldChanged(int col);
    // Asked at the start of post(): bound controls write their texts into the fields now.
    void updateRecordRequested();

private:
    static constexpr uint64_t kNone = ~uint64_t(0);
    struct Row {
        uint64_t cur;  // offset of the current values in the arena
        uint64_t orig; // offset of the values as read, kNone for an added row
    };
    struct Deleted {
        uint64_t orig;
        int position;
    };

    void connect();
    void readAll();
    void readRows(SqliteStmt& stmt);
    void resolveKey();
    void startCounter();
    void checkActive() const;
    void checkBrowseMode();
    void setCursor(int row);
    void setState(RecordSetState s);
    void clearRows();
    void writePending();

    // Room for a row of the given size at the end of the chunks; returns its offset.
    uint64_t reserveRow(size_t bytes, char** dest);
    const char* rowData(uint64_t offset) const;
    uint64_t appendRow(const std::vector<QString>& values);
    QString cellAt(uint64_t offset, int col) const;
    std::vector<QString> rowValues(uint64_t offset) const;
    QVariant sqlValue(int col, const QString& value) const;
    QString keyWhere() const;

    QString m_fileName, m_tableName, m_sql, m_primaryKey;
    QVariantList m_params;
    bool m_autoIncrement = false, m_saveOnClose = false, m_saveOnRefetch = false;
    Event m_afterPost, m_afterDelete;

    std::unique_ptr<SqliteDb> m_db;
    RecordSetState m_state = RecordSetState::Inactive;
    std::vector<FieldDef> m_fields;
    std::vector<int> m_keyCols;
    // Values of all rows, each row a run of cells, each cell a varint length and its UTF-8 bytes. Rows lie
    // whole in chunks that never move, so growing copies nothing; an offset is chunk index << 32 | position.
    std::vector<std::string> m_chunks;
    std::vector<Row> m_rows;
    std::vector<Deleted> m_deleted;
    int m_cursor = -1;
    bool m_eof = true, m_bof = true;
    std::vector<QString> m_buffer; // the edit buffer of the current row
    bool m_modified = false;
    qint64 m_counter = 0;
    bool m_counting = false;
    bool m_dirty = false; // changes are pending
    QString m_lastError;
};
