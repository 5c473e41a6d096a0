#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The rows of a record set, in order, with their values kept compactly: one text arena with offsets, not a
// heap string per value. Every row carries an id that stays with it while rows are inserted and removed
// around it. A row's values are written once and never changed in place: a changed row gets a new copy,
// and the old copy is released. Released bytes are reclaimed by compact(), which the record set calls when
// nothing refers to old copies any more. A snapshot() of the rows can be read on another thread while the
// store goes on changing: the bytes it refers to are never moved or overwritten while it holds them.
class RowStore {
public:
    using Offset = uint64_t;
    using RowId = uint64_t;
    static constexpr Offset kNone = ~Offset(0);

    struct Row {
        Offset values; // kNone for a row that has no values yet (one being inserted)
        RowId id;
    };

    // Drops every row and the arena; the column count stays.
    void clear();
    void setColumnCount(size_t columns) { m_columns = columns; }
    size_t columnCount() const { return m_columns; }

    int size() const { return int(m_rows.size()); }
    bool empty() const { return m_rows.empty(); }
    const Row& row(int pos) const { return m_rows[size_t(pos)]; }
    // The position of the row with that id, or -1; a scan over the rows.
    int find(RowId id) const;

    // Appends a row read from the database: texts[i] holds sizes[i] bytes of UTF-8; a null text is empty.
    void appendRead(const char* const* texts, const size_t* sizes);
    // Appends a row with these values.
    void append(const std::vector<QString>& values);
    // Inserts a row without values at pos; returns its id.
    RowId insertEmpty(int pos);
    // Inserts a row with values already stored, keeping its id (bringing back a removed row).
    void insertRow(int pos, Row row);
    void erase(int pos);
    // Puts the rows in this order: order[i] is the position now of the row that is to be at i.
    void reorder(const std::vector<int>& order);
    // Puts these rows in place of the store's: its own rows in another order (a sorted snapshot's).
    void setRows(std::vector<Row> rows) { m_rows = std::move(rows); }
    // Gives the row at pos a new copy of values; the copy it had stays in the arena until released.
    Offset setValues(int pos, const std::vector<QString>& values);
    void setOffset(int pos, Offset values) { m_rows[size_t(pos)].values = values; }
    // Stores values in the arena, for a row or for safekeeping; returns their offset.
    Offset store(const std::vector<QString>& values);
    // Stores the bytes of each value as given (UTF-8, or whatever the file held); returns their offset.
    Offset storeBytes(const std::vector<QByteArray>& values);
    // Gives the row at pos these bytes as its values, releasing the copy it had.
    void replaceBytes(int pos, const std::vector<QByteArray>& values);
    // Marks the copy at offset as no longer needed; its bytes are reclaimed by the next compact().
    void release(Offset offset);
    // When at least half the arena is released, copies the rows' values into a fresh arena. Only the rows'
    // own offsets are carried over: an offset held elsewhere is invalid afterwards.
    void compact();
    // Trims spare room after the rows were read.
    void finishReading();

    QString cell(Offset offset, size_t col) const;
    // The bytes of one value as stored, without a copy: valid until the store next changes.
    QByteArray cellBytes(Offset offset, size_t col) const;
    std::vector<QString> values(Offset offset) const;
    // The bytes of the values as stored, whether or not they are valid UTF-8.
    std::vector<QByteArray> bytes(Offset offset) const;
    // The same without a copy: views into the arena, valid until the store changes. cells gets one view for
    // each column (empty ones for a row without values).
    void cellViews(Offset offset, std::vector<QByteArrayView>& cells) const;
    QByteArrayView cellView(Offset offset, size_t col) const;

    // Bytes held for rows and values.
    size_t memoryUsed() const;

    // The rows as they are at the time it is taken, for reading on any thread while the store changes (or is
    // cleared or compacted): only the list of rows is copied; the chunks of values are shared.
    class Snapshot {
    public:
        int size() const { return int(m_rows.size()); }
        size_t columnCount() const { return m_columns; }
        const Row& row(int pos) const { return m_rows[size_t(pos)]; }
        const std::vector<Row>& rows() const { return m_rows; }
        QByteArrayView cellView(int pos, size_t col) const;
        void cellViews(int pos, std::vector<QByteArrayView>& cells) const;

    private:
        friend class RowStore;
        size_t m_columns = 0;
        std::vector<std::shared_ptr<const std::string>> m_owners;
        std::vector<const char*> m_bases; // of each chunk, taken with the rows
        std::vector<Row> m_rows;
    };
    Snapshot snapshot() const;

private:
    // Room for bytes at the end of the arena; returns its offset and where to write.
    Offset reserve(size_t bytes, char** dest);
    const char* data(Offset offset) const;
    size_t byteSize(Offset offset) const;

    size_t m_columns = 0;
    // Each row a run of cells, each cell a varint length and its UTF-8 bytes. Rows lie whole in chunks that
    // never move, so growing copies nothing; an offset is chunk index << 32 | position in the chunk. The
    // chunks are shared with snapshots: one is only ever appended to, or replaced, never shrunk in place.
    std::vector<std::shared_ptr<std::string>> m_chunks;
    std::vector<Row> m_rows;
    size_t m_stored = 0;   // bytes written into the arena
    size_t m_released = 0; // of those, bytes no longer needed
    RowId m_nextId = 1;
};
