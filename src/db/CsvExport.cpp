#include "db/CsvExport.h"

#include "common/AppError.h"
#include "common/FileCalls.h"
#include "common/Progress.h"
#include "db/RecordSet.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <atomic>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Rows written between two reports of progress, and the bytes gathered before they go to the file.
constexpr qsizetype rowsPerReport = 4096;
constexpr size_t bufferSize = size_t(1) << 20;
// Rows formed together on one thread when several form them: about a buffer's worth of index entries.
constexpr qsizetype rowsPerBlock = 8192;

// The bytes that make a value quoted, for a separator: the separator, a double quote, CR and LF.
using Specials = std::array<bool, 256>;
constexpr Specials specialsFor(char sep)
{
    Specials s{};
    for (const char c : {sep, '"', '\r', '\n'})
        s[static_cast<unsigned char>(c)] = true;
    return s;
}
constexpr Specials commaSpecials = specialsFor(',');
constexpr Specials tabSpecials = specialsFor('\t');

const Specials& specials(char sep)
{
    if (sep == ',')
        return commaSpecials;
    if (sep == '\t')
        return tabSpecials;
    static thread_local Specials other;
    other = specialsFor(sep);
    return other;
}

// A value that a spreadsheet would take for a formula or a command.
bool startsFormula(QByteArrayView v)
{
    if (v.isEmpty())
        return false;
    switch (v.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

// Whether any byte of v is special: sixteen bytes at a time where the processor compares them at once,
// else eight at a time (a byte equal to c makes (w ^ c...c) hold a zero byte, which the classic
// has-zero-byte test finds).
bool holdsSpecial(QByteArrayView v, char sep, const Specials& special)
{
    const char* p = v.data();
    const char* const end = p + v.size();
#if defined(__SSE2__)
    const __m128i s = _mm_set1_epi8(sep), q = _mm_set1_epi8('"'), cr = _mm_set1_epi8('\r'),
                  lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(w, s), _mm_cmpeq_epi8(w, q)),
                                         _mm_or_si128(_mm_cmpeq_epi8(w, cr), _mm_cmpeq_epi8(w, lf)));
        if (_mm_movemask_epi8(hit) != 0)
            return true;
    }
#endif
    constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    const auto zeroByte = [](uint64_t w) { return (w - ones) & ~w & highs; };
    const uint64_t ws = ones * static_cast<unsigned char>(sep), wq = ones * '"', wcr = ones * '\r',
                   wlf = ones * '\n';
    for (; end - p >= 8; p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if (zeroByte(w ^ ws) | zeroByte(w ^ wq) | zeroByte(w ^ wcr) | zeroByte(w ^ wlf))
            return true;
    }
    for (; p < end; ++p)
        if (special[static_cast<unsigned char>(*p)])
            return true;
    return false;
}

template <typename Out> void appendValue(Out& out, QByteArrayView v, char sep, const Specials& special)
{
    const bool formula = startsFormula(v);
    const bool quote = holdsSpecial(v, sep, special);
    if (!quote) {
        if (formula)
            out.put('\'');
        out.put(v.data(), size_t(v.size()));
        return;
    }
    out.put('"');
    if (formula)
        out.put('\'');
    const char* p = v.data();
    const char* const end = p + v.size();
    while (p < end) {
        const auto* q = static_cast<const char*>(std::memchr(p, '"', size_t(end - p)));
        if (!q) {
            out.put(p, size_t(end - p));
            break;
        }
        out.put(p, size_t(q - p + 1));
        out.put('"');
        p = q + 1;
    }
    out.put('"');
}

template <typename Out>
void appendRecordTo(Out& out, const std::vector<QByteArrayView>& values, char sep, QByteArrayView lineEnd)
{
    const Specials& special = specials(sep);
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out.put(sep);
        appendValue(out, values[i], sep, special);
    }
    out.put(lineEnd.data(), size_t(lineEnd.size()));
}

// Appends to a byte array.
struct ArrayOut {
    QByteArray& bytes;
    void put(char c) { bytes.append(c); }
    void put(const char* p, size_t n) { bytes.append(p, qsizetype(n)); }
};

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void cannotWrite(const QString& path, const QString& why)
{
    throw AppError(
        QStringLiteral("The file \"%1\" cannot be written: %2").arg(QDir::toNativeSeparators(path), why));
}

// Bytes gathered for the file: it grows when a record does not fit and keeps its room from one use to the
// next, so that forming records allocates nothing once it has started.
class Buffer {
public:
    char* room(size_t n)
    {
        if (m_capacity - m_used < n)
            grow(m_used + n);
        return m_data.get() + m_used;
    }
    void advance(const char* to) { m_used = size_t(to - m_data.get()); }
    void put(char c)
    {
        *room(1) = c;
        ++m_used;
    }
    void put(const char* p, size_t n)
    {
        if (n == 0)
            return;
        std::memcpy(room(n), p, n);
        m_used += n;
    }
    const char* data() const { return m_data.get(); }
    size_t size() const { return m_used; }
    void clear() { m_used = 0; }

private:
    void grow(size_t need)
    {
        const size_t capacity = std::max({need, 2 * m_capacity, bufferSize + (size_t(64) << 10)});
        std::unique_ptr<char[]> data(new char[capacity]);
        if (m_used > 0)
            std::memcpy(data.get(), m_data.get(), m_used);
        m_data = std::move(data);
        m_capacity = capacity;
    }

    std::unique_ptr<char[]> m_data;
    size_t m_capacity = 0;
    size_t m_used = 0;
};

// A file written in numbered blocks, in their order, by a thread of its own, while the blocks after them are
// being formed (by the caller, or by several threads at once). Each block is formed in one of a few slots
// whose buffers keep their room; block i takes the slot of block i - slots once that is written. The bytes
// go into a temporary file beside the target, which is synced on the writing thread and replaces the
// target at commit(). Without commit() the temporary file is removed.
class FileOut {
public:
    FileOut(const QString& path, size_t slotCount) : m_path(path), m_slots(slotCount)
    {
        m_temp = QFile::encodeName(path) + ".XXXXXX";
        m_fd = ::mkstemp(m_temp.data());
        if (m_fd < 0)
            cannotWrite(m_path, reason(errno));
        // The file gets the rights the one it replaces had, or those of a new file.
        struct stat former {};
        mode_t mode = 0;
        if (::stat(QFile::encodeName(path).constData(), &former) == 0) {
            mode = former.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        ::fchmod(m_fd, mode);
        m_writer = std::thread([this] { writeLoop(); });
    }
    ~FileOut()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
            m_drop = !m_replace;
        }
        m_wake.notify_all();
        m_writer.join();
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_committed)
            ::unlink(m_temp.constData());
    }
    FileOut(const FileOut&) = delete;
    FileOut& operator=(const FileOut&) = delete;

    // Asked while the caller's thread waits for the writing thread (a disk can hold a write back for a
    // while), so that the window stays responsive: progress->update(done, total) with the rows written.
    void setProgress(Progress* progress, qint64 total)
    {
        m_progress = progress;
        m_total = total;
    }

    // The empty buffer of the block, once its slot is free. On the caller's thread (byCaller), progress is
    // asked meanwhile and a failed write raises its error; elsewhere a failed write or stop() gives nullptr.
    Buffer* acquire(size_t block, bool byCaller)
    {
        std::unique_lock lock(m_mutex);
        const auto free = [&] { return m_error != 0 || m_stop || block < m_written + m_slots.size(); };
        if (byCaller)
            waitFor(lock, free, false);
        else
            m_wake.wait(lock, free);
        if (m_error != 0 && byCaller)
            cannotWrite(m_path, reason(m_error));
        if (m_error != 0 || m_stop)
            return nullptr;
        Slot& slot = m_slots[block % m_slots.size()];
        slot.buffer.clear();
        return &slot.buffer;
    }
    // The block is formed; once written, rowsEnd rows are done.
    void release(size_t block, qint64 rowsEnd)
    {
        {
            const std::lock_guard lock(m_mutex);
            Slot& slot = m_slots[block % m_slots.size()];
            slot.ready = true;
            slot.rowsEnd = rowsEnd;
        }
        m_wake.notify_all();
    }
    // No more blocks are written: the threads waiting in acquire() get nullptr.
    void stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
    }

    // Waits, on the caller's thread, while the writing thread writes the blocks up to blocks, syncs the file
    // and puts it in place of the target (replacing a large file takes the file system a while too). False
    // when progress asked to stop before the file was synced.
    bool commit(size_t blocks)
    {
        std::unique_lock lock(m_mutex);
        m_blocks = blocks;
        m_wake.notify_all();
        if (!waitFor(
                lock, [this] { return m_synced; }, true))
            return false;
        if (m_error != 0)
            cannotWrite(m_path, reason(m_error));
        m_replace = true;
        m_wake.notify_all();
        waitFor(
            lock, [this] { return m_replaced; }, false);
        if (m_error != 0)
            cannotWrite(m_path, reason(m_error));
        m_committed = true;
        return true;
    }

private:
    // A slot to a cache line, so that threads forming neighbouring blocks do not slow each other down.
    struct alignas(64) Slot {
        Buffer buffer;
        bool ready = false; // formed and not yet written
        qint64 rowsEnd = 0;
    };

    // Waits until done() holds, asking progress every few milliseconds; false when it asked to stop and
    // mayStop.
    template <typename Done> bool waitFor(std::unique_lock<std::mutex>& lock, Done done, bool mayStop)
    {
        while (!done()) {
            m_wake.wait_for(lock, std::chrono::milliseconds(5));
            if (!done() && m_progress) {
                const qint64 rows = m_done;
                lock.unlock();
                const bool goOn = m_progress->update(rows, m_total);
                lock.lock();
                if (!goOn && mayStop)
                    return false;
            }
        }
        return true;
    }
    void writeLoop()
    {
        std::unique_lock lock(m_mutex);
        while (m_error == 0 && !m_stop && m_written < m_blocks) {
            Slot& slot = m_slots[m_written % m_slots.size()];
            m_wake.wait(lock, [&] { return slot.ready || m_stop || m_written >= m_blocks; });
            if (!slot.ready || m_stop)
                continue;
            lock.unlock();
            const int error = writeAll(slot.buffer.data(), slot.buffer.size());
            lock.lock();
            slot.ready = false;
            if (error != 0) {
                m_error = error;
            } else {
                ++m_written;
                m_done = slot.rowsEnd;
            }
            m_wake.notify_all();
        }
        // Every block written: the bytes reach the disk before the file takes the target's place, once
        // commit() says so; otherwise the file stays for the destructor to remove.
        if (m_error == 0 && !m_stop) {
            lock.unlock();
            const int error = ::fsync(m_fd) == 0 ? 0 : errno;
            lock.lock();
            m_error = error;
        }
        m_synced = true;
        m_wake.notify_all();
        m_wake.wait(lock, [this] { return m_replace || m_drop; });
        if (!m_replace)
            return;
        const int fd = std::exchange(m_fd, -1);
        lock.unlock();
        int error = ::close(fd) == 0 ? 0 : errno;
        if (error == 0 && ::rename(m_temp.constData(), QFile::encodeName(m_path).constData()) != 0)
            error = errno;
        lock.lock();
        m_error = error;
        m_replaced = true;
        m_wake.notify_all();
    }
    // 0, or the errno of a failed write.
    int writeAll(const char* p, size_t n)
    {
        FileCalls& calls = FileCalls::current();
        while (n > 0) {
            const qint64 done = calls.write(m_fd, p, qint64(n));
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                return done < 0 ? errno : ENOSPC; // nothing taken: the device is full
            p += done;
            n -= size_t(done);
        }
        return 0;
    }

    QString m_path;
    QByteArray m_temp;
    int m_fd = -1;
    bool m_committed = false;
    std::vector<Slot> m_slots;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_writer;
    size_t m_written = 0;                                 // blocks written
    size_t m_blocks = std::numeric_limits<size_t>::max(); // blocks to write, known at commit()
    Progress* m_progress = nullptr;
    qint64 m_total = 0, m_done = 0;
    bool m_stop = false;
    bool m_synced = false;
    bool m_replace = false, m_drop = false, m_replaced = false;
    int m_error = 0;
};

// Copies the n bytes at from to to and tells whether any of them makes a comma-separated value quoted (a
// comma, a double quote, CR or LF): one pass over the bytes, sixteen at a time where the processor compares
// them at once. Up to 15 bytes after to + n may be overwritten.
bool copyFindingSpecial(const char* from, size_t n, char* to)
{
    const char* const end = from + n;
#if defined(__SSE2__)
    const __m128i comma = _mm_set1_epi8(','), quote = _mm_set1_epi8('"'), cr = _mm_set1_epi8('\r'),
                  lf = _mm_set1_epi8('\n');
    __m128i hits = _mm_setzero_si128();
    for (; end - from >= 16; from += 16, to += 16) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), w);
        hits =
            _mm_or_si128(hits, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(w, comma), _mm_cmpeq_epi8(w, quote)),
                                            _mm_or_si128(_mm_cmpeq_epi8(w, cr), _mm_cmpeq_epi8(w, lf))));
    }
    bool special = _mm_movemask_epi8(hits) != 0;
#else
    bool special = false;
#endif
    for (; from < end; ++from, ++to) {
        *to = *from;
        special |= commaSpecials[static_cast<unsigned char>(*from)];
    }
    return special;
}

// Writes v at to between double quotes, its quotes doubled, after an apostrophe when formula; returns the
// end. As appendValue() writes a quoted value.
char* putQuoted(char* to, QByteArrayView v, bool formula)
{
    *to++ = '"';
    if (formula)
        *to++ = '\'';
    const char* p = v.data();
    const char* const end = p + v.size();
    while (p < end) {
        const auto* q = static_cast<const char*>(std::memchr(p, '"', size_t(end - p)));
        const size_t n = size_t((q ? q + 1 : end) - p);
        std::memcpy(to, p, n);
        to += n;
        if (!q)
            break;
        *to++ = '"';
        p = q + 1;
    }
    *to++ = '"';
    return to;
}

// One record of the file, the same bytes as appendRecordTo() with a comma and CR LF gives, formed in one
// pass: each value is copied while its bytes are checked, and only a value that needs quotes is written
// again, quoted.
void appendFileRecord(Buffer& out, const std::vector<QByteArrayView>& values)
{
    size_t bytes = 0;
    for (const QByteArrayView v : values)
        bytes += size_t(v.size());
    // At worst every byte is a doubled quote, and each value gets two quotes, an apostrophe and a separator.
    char* to = out.room(2 * bytes + 4 * values.size() + 2 + 16);
    for (size_t i = 0; i < values.size(); ++i) {
        const QByteArrayView v = values[i];
        if (i > 0)
            *to++ = ',';
        const bool formula = startsFormula(v);
        if (v.isEmpty()) // an empty value may have no bytes at all
            continue;
        char* const start = to;
        if (formula)
            *to++ = '\'';
        if (copyFindingSpecial(v.data(), size_t(v.size()), to))
            to = putQuoted(start, v, formula);
        else
            to += v.size();
    }
    *to++ = '\r';
    *to++ = '\n';
    out.advance(to);
}

std::vector<QByteArray> utf8(const QStringList& texts)
{
    std::vector<QByteArray> out;
    out.reserve(size_t(texts.size()));
    for (const QString& t : texts)
        out.push_back(t.toUtf8());
    return out;
}

std::vector<QByteArrayView> views(const std::vector<QByteArray>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

} // namespace

RecordSetRows::RecordSetRows(const RecordSet& rs, ExportColumns columns, std::vector<int> order)
    : m_rows(rs.rowsSnapshot()), m_columns(std::move(columns)), m_order(std::move(order))
{
    if (rs.isEditing() && rs.recNo() >= 0) {
        m_edited = rs.recNo();
        for (const int field : m_columns.fields)
            m_editedValues.push_back(rs.valueAt(m_edited, field).toUtf8());
    }
}

qsizetype RecordSetRows::rowCount() const
{
    return m_order.empty() ? m_rows.size() : qsizetype(m_order.size());
}

void RecordSetRows::cells(qsizetype row, std::vector<QByteArrayView>& cells, std::vector<QByteArray>&) const
{
    const int r = m_order.empty() ? int(row) : m_order[size_t(row)];
    const size_t n = m_columns.fields.size();
    cells.resize(n);
    if (r == m_edited) {
        for (size_t i = 0; i < n; ++i)
            cells[i] = m_editedValues[i];
        return;
    }
    thread_local std::vector<QByteArrayView> all; // every value of the row being taken
    m_rows.cellViews(r, all);
    for (size_t i = 0; i < n; ++i)
        cells[i] = all[size_t(m_columns.fields[i])];
}

void appendRecord(QByteArray& out, const std::vector<QByteArrayView>& values, char sep, const char* lineEnd)
{
    ArrayOut to{out};
    appendRecordTo(to, values, sep, lineEnd);
}

namespace {

// The byte-order mark and the titles, the start of every file.
void appendHead(Buffer& out, const CsvRows& rows)
{
    out.put("\xEF\xBB\xBF", 3);
    appendRecordTo(out, views(utf8(rows.titles())), ',', "\r\n");
}

void appendRow(Buffer& out, const CsvRows& rows, qsizetype row, std::vector<QByteArrayView>& cells,
               std::vector<QByteArray>& keep)
{
    rows.cells(row, cells, keep);
    appendFileRecord(out, cells);
}

// The rows formed one after another on the caller's thread, while the file's thread writes the buffer before.
bool exportInTurn(const QString& path, const CsvRows& rows, Progress* progress)
{
    FileOut file(path, 2);
    const qsizetype total = rows.rowCount();
    file.setProgress(progress, total);
    size_t block = 0;
    Buffer* out = file.acquire(block, true);
    appendHead(*out, rows);
    std::vector<QByteArrayView> cells;
    std::vector<QByteArray> keep;
    for (qsizetype row = 0; row < total; ++row) {
        if (row % rowsPerReport == 0 && progress && !progress->update(row, total))
            return false;
        appendRow(*out, rows, row, cells, keep);
        if (out->size() >= bufferSize) {
            file.release(block, row + 1);
            out = file.acquire(++block, true);
        }
    }
    if (progress && !progress->update(total, total))
        return false;
    file.release(block, total);
    return file.commit(block + 1);
}

// The threads that form blocks of rows at once: enough to keep ahead of one thread writing, leaving the
// machine's other cores alone.
int formingThreads()
{
    return int(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u));
}

// The rows formed in blocks of rowsPerBlock on several threads at once, each block into a buffer of its
// own, and written in their order by the file's thread; the caller's thread only waits and asks progress.
// The file holds the same bytes as one formed in turn.
bool exportInBlocks(const QString& path, const CsvRows& rows, Progress* progress)
{
    const qsizetype total = rows.rowCount();
    const int threads = formingThreads();
    FileOut file(path, size_t(threads) * 2 + 2);
    file.setProgress(progress, total);
    if (progress && !progress->update(0, total))
        return false;
    appendHead(*file.acquire(0, true), rows);
    file.release(0, 0);
    const size_t blocks = size_t((total + rowsPerBlock - 1) / rowsPerBlock);
    std::atomic<size_t> next{0};
    std::vector<std::thread> formers;
    // However the wait ends, the forming threads stop and are gone before the file is.
    const auto joinFormers = qScopeGuard([&] {
        file.stop();
        for (std::thread& t : formers)
            t.join();
    });
    for (int t = 0; t < threads; ++t) {
        formers.emplace_back([&] {
            std::vector<QByteArrayView> cells;
            std::vector<QByteArray> keep;
            for (size_t b = next++; b < blocks; b = next++) {
                Buffer* out = file.acquire(b + 1, false);
                if (!out)
                    return;
                const qsizetype end = std::min(total, qsizetype(b + 1) * rowsPerBlock);
                for (qsizetype row = qsizetype(b) * rowsPerBlock; row < end; ++row)
                    appendRow(*out, rows, row, cells, keep);
                file.release(b + 1, end);
            }
        });
    }
    return file.commit(blocks + 1);
}

} // namespace

bool exportCsv(const QString& path, const CsvRows& rows, Progress* progress)
{
    if (rows.threadSafe() && rows.rowCount() > rowsPerBlock)
        return exportInBlocks(path, rows, progress);
    return exportInTurn(path, rows, progress);
}

bool exportCsv(const QString& path, const RecordSet& rs, const ExportColumns& columns, Progress* progress)
{
    return exportCsv(path, RecordSetRows(rs, columns), progress);
}

QString tabSeparatedRows(const CsvRows& rows, const std::vector<qsizetype>& chosen)
{
    QByteArray out;
    appendRecord(out, views(utf8(rows.titles())), '\t', "\n");
    std::vector<QByteArrayView> cells;
    std::vector<QByteArray> keep;
    for (const qsizetype row : chosen) {
        rows.cells(row, cells, keep);
        appendRecord(out, cells, '\t', "\n");
    }
    return QString::fromUtf8(out);
}

QString tabSeparatedRows(const RecordSet& rs, const std::vector<int>& rows, const ExportColumns& columns)
{
    return tabSeparatedRows(RecordSetRows(rs, columns), std::vector<qsizetype>(rows.begin(), rows.end()));
}
