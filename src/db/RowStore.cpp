/*
 * Packs the text of rows into chunks and keeps, for each row, only an offset and an id. A write
 * measures the encoded row, takes that much room through reserve() and fills it, so a row lies
 * whole in one chunk; a read splits the offset into chunk and position and walks the cell lengths
 * from there. Changed rows leave their old bytes behind, which release() counts until compact()
 * copies the live rows into new chunks. Snapshots share the chunks, so bytes already written must
 * not move or change under them.
 */
#include "db/RowStore.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace {

// A new chunk holds half of what is stored so far, within these bounds: small tables stay small, big
// ones grow in few steps.
constexpr size_t kMinChunkSize = 256;
constexpr size_t kMaxChunkSize = size_t(4) << 20;

size_t varintSize(uint64_t n)
{
    size_t size = 1;
    while (n >= 0x80) {
        n >>= 7;
        ++size;
    }
    return size;
}

// Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC 0x02.
// varintSize() must count the same bytes, as callers reserve room by it.
char* putVarint(char* out, uint64_t n)
{
    while (n >= 0x80) {
        *out++ = char((n & 0x7f) | 0x80);
        n >>= 7;
    }
    *out++ = char(n);
    return out;
}

// Leaves p behind the length, at the first byte of the cell's text. There is no end check, so p
// must stand at a length written by putVarint(). For 0xAC 0x02 it adds 0x2C and 2 << 7, which
// gives 300.
uint64_t getVarint(const char*& p)
{
    uint64_t n = 0;
    int shift = 0;
    for (;;) {
        const auto byte = static_cast<unsigned char>(*p++);
        // Widened before the shift: from the fifth byte on (shift 28) seven bits no longer fit an
        // int.
        n |= uint64_t(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return n;
        shift += 7;
    }
}

// The bytes of a row of that many columns that starts at from.
size_t rowBytes(const char* from, size_t columns)
{
    const char* p = from;
    // getVarint() moves p past the length before its result is added, since the right side of +=
    // is evaluated first; p then stands at the next cell.
    for (size_t i = 0; i < columns; ++i)
        p += getVarint(p);
    return size_t(p - from);
}

// Writes one cell; a cell without bytes copies nothing (its text may be null).
char* putCell(char* dest, const char* text, size_t size)
{
    dest = putVarint(dest, size);
    if (size > 0)
        std::memcpy(dest, text, size);
    return dest + size;
}

QByteArrayView viewAt(const char* p, size_t col)
{
    for (size_t i = 0; i < col; ++i)
        p += getVarint(p);
    const uint64_t n = getVarint(p);
    return {p, qsizetype(n)};
}

void viewsAt(const char* p, std::vector<QByteArrayView>& cells)
{
    for (QByteArrayView& cell : cells) {
        const uint64_t n = getVarint(p);
        cell = QByteArrayView(p, qsizetype(n));
        p += n;
    }
}

} // namespace

// Snapshots taken earlier keep their chunks alive. m_nextId is not reset, so an id from before is
// not given out again.
void RowStore::clear()
{
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_stored = m_released = 0;
}

int RowStore::find(RowId id) const
{
    const auto it = std::find_if(m_rows.begin(), m_rows.end(), [id](const Row& r) { return r.id == id; });
    return it == m_rows.end() ? -1 : int(it - m_rows.begin());
}

void RowStore::appendRead(const char* const* texts, const size_t* sizes)
{
    size_t total = 0;
    for (size_t i = 0; i < m_columns; ++i)
        total += varintSize(sizes[i]) + sizes[i];
    char* dest = nullptr;
    const Offset offset = reserve(total, &dest);
    for (size_t i = 0; i < m_columns; ++i)
        dest = putCell(dest, texts[i], sizes[i]);
    m_rows.push_back({offset, m_nextId++});
}

void RowStore::append(const std::vector<QString>& values)
{
    m_rows.push_back({store(values), m_nextId++});
}

RowStore::RowId RowStore::insertEmpty(int pos)
{
    const RowId id = m_nextId++;
    m_rows.insert(m_rows.begin() + pos, Row{kNone, id});
    return id;
}

void RowStore::insertRow(int pos, Row row)
{
    m_rows.insert(m_rows.begin() + pos, row);
}

// The values stay in the arena and are not counted as released, so the row can come back through
// insertRow(); a caller that drops it for good has to release() its offset.
void RowStore::erase(int pos)
{
    m_rows.erase(m_rows.begin() + pos);
}

// Rows that order does not name are dropped: an empty order, such as sortedOrder() returns when
// stopped, would empty the store.
void RowStore::reorder(const std::vector<int>& order)
{
    std::vector<Row> rows;
    rows.reserve(m_rows.size());
    for (const int from : order)
        rows.push_back(m_rows[size_t(from)]);
    m_rows.swap(rows);
}

RowStore::Offset RowStore::setValues(int pos, const std::vector<QString>& values)
{
    const Offset offset = store(values);
    m_rows[size_t(pos)].values = offset;
    return offset;
}

RowStore::Offset RowStore::store(const std::vector<QString>& values)
{
    std::vector<QByteArray> bytes;
    bytes.reserve(values.size());
    for (const QString& v : values)
        bytes.push_back(v.toUtf8());
    return storeBytes(bytes);
}

// values needs one entry for each column: no count is stored, and readers walk m_columns lengths
// from the offset.
RowStore::Offset RowStore::storeBytes(const std::vector<QByteArray>& values)
{
    size_t total = 0;
    for (const QByteArray& b : values)
        total += varintSize(size_t(b.size())) + size_t(b.size());
    char* dest = nullptr;
    const Offset offset = reserve(total, &dest);
    for (const QByteArray& b : values)
        dest = putCell(dest, b.constData(), size_t(b.size()));
    return offset;
}

void RowStore::replaceBytes(int pos, const std::vector<QByteArray>& values)
{
    const Offset old = m_rows[size_t(pos)].values;
    m_rows[size_t(pos)].values = storeBytes(values);
    release(old);
}

// Only counts; the bytes stay readable until compact(). Releasing one copy twice would count it
// twice and make compact() run too early.
void RowStore::release(Offset offset)
{
    if (offset != kNone)
        m_released += byteSize(offset);
}

void RowStore::compact()
{
    // With 1000 bytes stored, 499 released are left alone and 500 start the copying.
    if (m_released == 0 || m_released < m_stored / 2)
        return;
    // The old chunks stay alive in this local list until the copying ends; data() can't be used
    // for them, as it looks into m_chunks, which now fills anew.
    std::vector<std::shared_ptr<std::string>> old;
    old.swap(m_chunks);
    const auto oldData = [&old](Offset offset) {
        return old[size_t(offset >> 32)]->data() + (offset & 0xffffffffu);
    };
    // Zeroed before the loop because reserve() adds to m_stored and sizes new chunks by it.
    m_stored = m_released = 0;
    for (Row& r : m_rows) {
        if (r.values == kNone)
            continue;
        const char* from = oldData(r.values);
        const size_t bytes = rowBytes(from, m_columns);
        char* dest = nullptr;
        r.values = reserve(bytes, &dest);
        if (bytes > 0)
            std::memcpy(dest, from, bytes);
    }
    finishReading();
}

void RowStore::finishReading()
{
    // Only the last chunk has room to spare. Shrinking moves its bytes: a snapshot that holds the chunk keeps
    // the old bytes, and the store goes on with a trimmed copy.
    if (!m_chunks.empty() && m_chunks.back()->capacity() > m_chunks.back()->size()) {
        if (m_chunks.back().use_count() == 1)
            m_chunks.back()->shrink_to_fit();
        else
            m_chunks.back() = std::make_shared<std::string>(*m_chunks.back());
    }
    m_rows.shrink_to_fit();
}

RowStore::Offset RowStore::reserve(size_t bytes, char** dest)
{
    if (m_chunks.empty() || m_chunks.back()->capacity() - m_chunks.back()->size() < bytes) {
        // With 1000 bytes stored a new chunk gets 500, or more if the row itself is larger; room
        // left in the chunk before it stays unused.
        const size_t capacity = std::max(bytes, std::clamp(m_stored / 2, kMinChunkSize, kMaxChunkSize));
        m_chunks.push_back(std::make_shared<std::string>());
        m_chunks.back()->reserve(capacity);
    }
    // Growing within the capacity moves nothing: bytes that a snapshot refers to stay where they are.
    std::string& chunk = *m_chunks.back();
    const size_t position = chunk.size();
    chunk.resize(position + bytes);
    *dest = chunk.data() + position;
    m_stored += bytes;
    // Chunk 2, position 5 gives 0x200000005.
    return (Offset(m_chunks.size() - 1) << 32) | position;
}

const char* RowStore::data(Offset offset) const
{
    return m_chunks[size_t(offset >> 32)]->data() + (offset & 0xffffffffu);
}

size_t RowStore::byteSize(Offset offset) const
{
    return rowBytes(data(offset), m_columns);
}

QString RowStore::cell(Offset offset, size_t col) const
{
    return QString::fromUtf8(cellView(offset, col));
}

QByteArray RowStore::cellBytes(Offset offset, size_t col) const
{
    const QByteArrayView v = cellView(offset, col);
    // The array points into the chunk and has no terminating zero: the next cell's length may
    // follow directly.
    return QByteArray::fromRawData(v.data(), v.size());
}

std::vector<QString> RowStore::values(Offset offset) const
{
    std::vector<QString> out;
    out.reserve(m_columns);
    if (offset == kNone) {
        out.resize(m_columns);
        return out;
    }
    const char* p = data(offset);
    for (size_t i = 0; i < m_columns; ++i) {
        const uint64_t n = getVarint(p);
        out.push_back(QString::fromUtf8(p, qsizetype(n)));
        p += n;
    }
    return out;
}

std::vector<QByteArray> RowStore::bytes(Offset offset) const
{
    std::vector<QByteArray> out(m_columns);
    if (offset == kNone)
        return out;
    const char* p = data(offset);
    for (size_t i = 0; i < m_columns; ++i) {
        const uint64_t n = getVarint(p);
        out[i] = QByteArray(p, qsizetype(n));
        p += n;
    }
    return out;
}

void RowStore::cellViews(Offset offset, std::vector<QByteArrayView>& cells) const
{
    cells.resize(m_columns);
    if (offset == kNone) {
        // resize() keeps the views of an earlier row in a reused list, so they are cleared here.
        std::fill(cells.begin(), cells.end(), QByteArrayView());
        return;
    }
    viewsAt(data(offset), cells);
}

QByteArrayView RowStore::cellView(Offset offset, size_t col) const
{
    if (offset == kNone)
        return {};
    return viewAt(data(offset), col);
}

size_t RowStore::memoryUsed() const
{
    size_t bytes = m_rows.capacity() * sizeof(Row);
    for (const std::shared_ptr<std::string>& chunk : m_chunks)
        bytes += chunk->capacity();
    return bytes;
}

RowStore::Snapshot RowStore::snapshot() const
{
    Snapshot s;
    s.m_columns = m_columns;
    s.m_owners.assign(m_chunks.begin(), m_chunks.end());
    // The base addresses are taken now so that a reader on another thread does not touch the
    // string objects, whose size the store changes as it appends.
    s.m_bases.reserve(m_chunks.size());
    for (const std::shared_ptr<std::string>& chunk : m_chunks)
        s.m_bases.push_back(chunk->data());
    s.m_rows = m_rows;
    return s;
}

QByteArrayView RowStore::Snapshot::cellView(int pos, size_t col) const
{
    const Offset offset = m_rows[size_t(pos)].values;
    if (offset == kNone)
        return {};
    return viewAt(m_bases[size_t(offset >> 32)] + (offset & 0xffffffffu), col);
}

void RowStore::Snapshot::cellViews(int pos, std::vector<QByteArrayView>& cells) const
{
    cells.resize(m_columns);
    const Offset offset = m_rows[size_t(pos)].values;
    if (offset == kNone) {
        std::fill(cells.begin(), cells.end(), QByteArrayView());
        return;
    }
    viewsAt(m_bases[size_t(offset >> 32)] + (offset & 0xffffffffu), cells);
}
