#pragma once
#include "db/RecordSetWriter.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The change of the one row that a record set is editing or inserting, until it is posted or cancelled:
// the row's bytes as read, its values as edited, and so which columns the user changed. It owns the write of
// a post and of a delete, through the set's writer; a value the user did not change is never written, so
// the file keeps its bytes as they were (a leading byte-order mark, invalid UTF-8).
class RowEdit {
public:
    // Starts editing a row read as these bytes, or (adding) a new row of that many empty columns.
    void begin(bool adding, std::vector<QByteArray> read, size_t columns);
    void clear();
    bool isActive() const { return m_active; }
    bool isAdding() const { return m_adding; }
    // Some value was set since begin().
    bool isModified() const { return m_modified; }

    const QString& value(size_t col) const { return m_values[col]; }
    const std::vector<QString>& values() const { return m_values; }
    // False when the column held that value already.
    bool set(size_t col, const QString& value);
    // The row as it is to be written: only columns whose value differs from what was read count as changed.
    PostedRow posted() const;

    // Posts the row: checks its values, writes it on db (without a file, nothing is written) and returns the
    // bytes the row holds now. Raises when the write is refused; the edit stays as it is.
    std::vector<QByteArray> post(SqliteDb* db, const RecordSetWriter& writer) const;
    // Deletes a row read as these bytes; raises when that is refused.
    static void remove(SqliteDb* db, const RecordSetWriter& writer, const std::vector<QByteArray>& read);

private:
    bool m_active = false;
    bool m_adding = false;
    bool m_modified = false;
    std::vector<QByteArray> m_read;
    std::vector<QString> m_shown; // the values read, as text
    std::vector<QString> m_values;
};
