/*
 * Keeps three parallel lists for one row: the bytes read, their text, and the edited text. begin()
 * fills them, set() alters only the last, and posted() compares the last two to find what changed,
 * for post() to write.
 */
#include "db/RowEdit.h"

void RowEdit::begin(bool adding, std::vector<QByteArray> read, size_t columns)
{
    m_active = true;
    m_adding = adding;
    m_modified = false;
    m_read = adding ? std::vector<QByteArray>(columns) : std::move(read);
    m_shown.clear();
    m_shown.reserve(columns);
    for (const QByteArray& bytes : m_read)
        m_shown.push_back(QString::fromUtf8(bytes));
    m_values = m_shown;
}

void RowEdit::clear()
{
    m_active = m_adding = m_modified = false;
    m_read.clear();
    m_shown.clear();
    m_values.clear();
}

bool RowEdit::set(size_t col, const QString& value)
{
    if (m_values[col] == value)
        return false;
    m_values[col] = value;
    // Setting the old value again leaves the row modified, though posted() then counts the column
    // as unchanged.
    m_modified = true;
    return true;
}

PostedRow RowEdit::posted() const
{
    PostedRow row;
    row.added = m_adding;
    row.values = m_values;
    row.changed.resize(m_values.size());
    for (size_t i = 0; i < m_values.size(); ++i)
        row.changed[i] = m_adding || m_values[i] != m_shown[i];
    if (!m_adding)
        row.read = m_read;
    return row;
}

std::vector<QByteArray> RowEdit::post(SqliteDb* db, const RecordSetWriter& writer) const
{
    const PostedRow row = posted();
    if (!db) {
        // Only the values are checked here; the key is checked in writePost().
        writer.checkValues(row.values);
        return RecordSetWriter::storedBytes(row);
    }
    return writer.writePost(*db, row);
}

void RowEdit::remove(SqliteDb* db, const RecordSetWriter& writer, const std::vector<QByteArray>& read)
{
    if (db)
        writer.writeDelete(*db, read);
}
