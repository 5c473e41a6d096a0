#pragma once
#include "common/AppError.h"
#include "db/FieldDef.h"
#include "db/RowStore.h"
#include "db/Sqlite.h"

#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

// A value the record set refuses before any statement runs: a text that does not fit its column, or a key
// that is blank. Its text names the field.
class ValueError : public AppError {
public:
    using AppError::AppError;
};

// The write-back of a record set: the statements that put its changes into its table, each prepared once
// per connection and reset for every row, and the list of changes not written yet.
//
// A row is identified by its key columns, each equal (=) to the value the file holds; a key part that is
// blank identifies nothing and is refused. Every UPDATE and DELETE must change exactly one row, or its
// transaction is rolled back. Errors are raised: DbError for what SQLite refuses (naming the file through
// where()), ValueError for what is refused before any statement runs.
class RecordSetWriter {
public:
    struct Change {
        enum class Kind { Added, Changed, Deleted };
        Kind kind;
        RowStore::RowId id;
        RowStore::Offset before; // the values as the file holds them; kNone for an added row
        RowStore::Offset after;  // the values to write; kNone for a deleted row
        int position;            // where a deleted row stood
    };

    // The connection, table, fields and key columns written to; drops the prepared statements.
    void setTarget(SqliteDb* db, const QString& table, const std::vector<FieldDef>* fields,
                   const std::vector<int>* keyCols);
    // Drops the statements and the pending changes.
    void reset();

    // Raises ValueError when a value does not fit its column: an integer column takes a whole number
    // (optionally signed) or nothing, a VARCHAR(n) column at most n characters.
    void checkValues(const std::vector<QString>& values) const;

    // Each of these writes one row in a transaction of its own and raises when it is refused.
    void insertRow(const std::vector<QString>& values);
    void updateRow(const std::vector<QString>& values, const std::vector<QString>& before);
    void deleteRow(const std::vector<QString>& before);

    // The pending changes, in the order they were made (one entry per row).
    const std::vector<Change>& pending() const { return m_pending; }
    bool hasPending() const { return !m_pending.empty(); }
    // The entry of the row with that id, or nullptr.
    Change* pendingOf(RowStore::RowId id);
    void addPending(const Change& change) { m_pending.push_back(change); }
    void removePending(RowStore::RowId id);
    void clearPending() { m_pending.clear(); }
    // Writes every pending change in one transaction, reading the values from store; raises when one is
    // refused, and then nothing is written and everything stays pending.
    void writePending(const RowStore& store);

private:
    enum class Op { Insert, Update, Delete };
    void write(Op op, const std::vector<QString>* values, const std::vector<QString>* before);
    SqliteStmt& statement(Op op);
    void checkKey(const std::vector<QString>& values, Op op) const;
    QVariant sqlValue(int col, const QString& value) const;
    [[noreturn]] void raise(const QString& text) const;

    SqliteDb* m_db = nullptr;
    QString m_table;
    const std::vector<FieldDef>* m_fields = nullptr;
    const std::vector<int>* m_keyCols = nullptr;
    std::optional<SqliteStmt> m_statements[3];
    std::vector<Change> m_pending;
};
