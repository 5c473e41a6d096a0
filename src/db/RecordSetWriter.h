#pragma once
#include "common/AppError.h"
#include "db/FieldDef.h"
#include "db/Sqlite.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <vector>

enum class RowWrite; // the kinds of write the change history tells apart (db/ChangeJournal.h)

// A value the record set refuses before any statement runs: a text that does not fit its column, or a key
// that is blank. Its text names the field.
class ValueError : public AppError {
public:
    using AppError::AppError;
};

// A write refused because of what the file holds now: the row was changed or deleted by another program
// since it was read, or index entries still use it. Its text says so; nothing was written.
class WriteConflict : public AppError {
public:
    using AppError::AppError;
};

// The row was changed or deleted by another program since it was read.
class ChangedElsewhere : public WriteConflict {
public:
    using WriteConflict::WriteConflict;
};

// One row as posted: what the file held when it was read and what is to be written.
struct PostedRow {
    bool added = false;
    std::vector<QByteArray> read; // the bytes of every column as read; empty for an added row
    std::vector<QString> values;  // every column as posted
    std::vector<bool> changed;    // the columns whose value was changed (all of an added row)
};

// The write-back of a record set: the statements that put one posted or deleted row into its table, on a
// connection given with each write. It holds its own copy of the table, the fields and the key columns.
//
// A row is found by its key columns, each equal to the value read. An UPDATE sets only the changed columns,
// and only when each of them still holds the value read (compared as text); a DELETE only when every
// column does. When the row holds anything else, or is gone, nothing is written and WriteConflict says so.
// A key part that is blank identifies nothing and is refused. A single integer key that is numbered by the
// set and left empty gets the file's largest key + 1, taken inside the transaction that writes the row.
// A row of authors, subjects or the calendar that index entries use is neither deleted nor given another
// key (IndexLinks). Errors are raised: DbError for what SQLite refuses (naming the file through where()),
// ValueError for what is refused before any statement runs, WriteConflict for the state of the file.
class RecordSetWriter {
public:
    RecordSetWriter() = default;
    RecordSetWriter(QString table, std::vector<FieldDef> fields, std::vector<int> keyCols, bool numbersKey);

    const QString& table() const { return m_table; }
    // The key is one integer column that the writer numbers when a new row leaves it empty.
    bool numbersKey() const { return m_numbersKey; }

    // Raises ValueError when a value does not fit its column: an integer column takes a whole number
    // (optionally signed) or nothing, a VARCHAR(n) column at most n characters (Unicode code points).
    void checkValues(const std::vector<QString>& values) const;

    // Writes one posted row in one transaction of its own on db and returns the bytes the row holds in the
    // file now: the columns read, with the changed ones replaced, and the key given to a new row. Raises
    // when the write is refused; then nothing is written.
    std::vector<QByteArray> writePost(SqliteDb& db, const PostedRow& row) const;
    // Deletes one row, as read, in one transaction of its own on db; raises when that is refused. A row
    // that another program deleted already counts as deleted.
    void writeDelete(SqliteDb& db, const std::vector<QByteArray>& read) const;

    // The bytes a posted row holds once written, without a file to write to (the key as posted).
    static std::vector<QByteArray> storedBytes(const PostedRow& row);
    // The key of a row read as these bytes, as SQL values in the order of the key columns.
    QVariantList readKey(const std::vector<QByteArray>& read) const;
    const std::vector<int>& keyColumns() const { return m_keyCols; }

private:
    std::vector<QByteArray> post(SqliteDb& db, const PostedRow& row) const;
    void remove(SqliteDb& db, const std::vector<QByteArray>& read) const;
    void checkKey(const std::vector<QString>& keyValues, bool inserting) const;
    QVariant sqlValue(int col, const QString& value) const;
    void refuseIfInUse(SqliteDb& db, const QVariantList& key, bool deleting) const;
    QString nextKey(SqliteDb& db) const;
    void insert(SqliteDb& db, const std::vector<QString>& values) const;
    void update(SqliteDb& db, const PostedRow& row) const;
    [[noreturn]] void raise(const SqliteDb& db, const QString& text) const;
    // The change history's text for a write of the row with these values.
    QString describe(RowWrite kind, const std::vector<QString>& values) const;

    QString m_table;
    std::vector<FieldDef> m_fields;
    std::vector<int> m_keyCols;
    bool m_numbersKey = false;
};
