#include "db/CsvExport.h"

#include "common/AppError.h"
#include "common/FileCalls.h"
#include "common/Progress.h"
#include "db/RecordSet.h"

#include <QDir>
#include <QFile>

#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Rows written between two reports of progress, and the bytes gathered before they go to the file.
constexpr qsizetype rowsPerReport = 4096;
constexpr size_t bufferSize = size_t(1) << 20;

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

// A file written through two buffers that keep their room: while one is filled, a thread of its own
// writes the other, so that forming the lines and writing them overlap. The bytes go into a temporary file
// beside the target, which is synced on that thread and replaces the target at commit(). Without commit()
// the temporary file is removed.
class FileOut {
public:
    explicit FileOut(const QString& path) : m_path(path)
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
        for (auto& b : m_buffers)
            b.reset(new char[bufferSize]);
        m_writer = std::thread([this] { writeLoop(); });
    }
    ~FileOut()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_finish = true;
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

    // Room for n bytes at the end of the buffer (nullptr when n is more than a buffer holds); advance()
    // then takes the bytes written there.
    char* room(size_t n)
    {
        if (n > bufferSize)
            return nullptr;
        if (bufferSize - m_used < n)
            handOver();
        return m_buffers[m_current].get() + m_used;
    }
    void advance(const char* to) { m_used = size_t(to - m_buffers[m_current].get()); }

    void put(char c)
    {
        if (m_used == bufferSize)
            handOver();
        m_buffers[m_current][m_used++] = c;
    }
    void put(const char* p, size_t n)
    {
        if (n == 0)
            return;
        while (bufferSize - m_used < n) {
            const size_t part = bufferSize - m_used;
            std::memcpy(m_buffers[m_current].get() + m_used, p, part);
            m_used = bufferSize;
            p += part;
            n -= part;
            handOver();
        }
        std::memcpy(m_buffers[m_current].get() + m_used, p, n);
        m_used += n;
    }
    // Asked while the file waits for the writing thread (a disk can hold a write back for a while), so that
    // the window stays responsive: progress->update(done, total) with the rows formed so far.
    void setProgress(Progress* progress, qint64 total)
    {
        m_progress = progress;
        m_total = total;
    }
    void setDone(qint64 done) { m_done = done; }

    // Writes the rest and waits while the writing thread syncs the file and puts it in place of the target
    // (replacing a large file takes the file system a while too). False when progress asked to stop before
    // the file was synced.
    bool commit()
    {
        handOver();
        std::unique_lock lock(m_mutex);
        m_finish = true;
        m_wake.notify_all();
        if (!waitFor(lock, m_synced, true))
            return false;
        if (m_error != 0)
            cannotWrite(m_path, reason(m_error));
        m_replace = true;
        m_wake.notify_all();
        waitFor(lock, m_replaced, false);
        if (m_error != 0)
            cannotWrite(m_path, reason(m_error));
        m_committed = true;
        return true;
    }

private:
    // Waits until flag is set, asking progress every few milliseconds; false when it asked to stop and
    // mayStop.
    bool waitFor(std::unique_lock<std::mutex>& lock, const bool& flag, bool mayStop)
    {
        while (!flag) {
            m_wake.wait_for(lock, std::chrono::milliseconds(5));
            if (!flag && m_progress) {
                lock.unlock();
                const bool goOn = m_progress->update(m_done, m_total);
                lock.lock();
                if (!goOn && mayStop)
                    return false;
            }
        }
        return true;
    }
    // Gives the full buffer to the writing thread and goes on with the other one, once that is written.
    void handOver()
    {
        std::unique_lock lock(m_mutex);
        waitFor(lock, m_writerFree, false);
        if (m_error != 0)
            cannotWrite(m_path, reason(m_error));
        m_pending = int(m_current);
        m_pendingSize = m_used;
        m_writerFree = false;
        m_wake.notify_all();
        m_current ^= 1;
        m_used = 0;
    }
    void writeLoop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_pending >= 0 || m_finish; });
            if (m_pending >= 0) {
                const char* p = m_buffers[size_t(m_pending)].get();
                const size_t n = m_pendingSize;
                const bool failed = m_error != 0;
                lock.unlock();
                const int error = failed ? 0 : writeAll(p, n);
                lock.lock();
                if (error != 0)
                    m_error = error;
                m_pending = -1;
                m_writerFree = true;
                m_wake.notify_all();
                continue;
            }
            // Finished: the bytes reach the disk before the file takes the target's place, once commit()
            // says so; without it the file stays for the destructor to remove.
            if (m_error == 0) {
                lock.unlock();
                const int error = ::fsync(m_fd) == 0 ? 0 : errno;
                lock.lock();
                m_error = error;
            }
            m_synced = true;
            m_wake.notify_all();
            m_wake.wait(lock, [this] { return m_replace || m_drop; });
            if (m_replace) {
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
            return;
        }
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
    std::array<std::unique_ptr<char[]>, 2> m_buffers;
    size_t m_current = 0;
    size_t m_used = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_writer;
    int m_pending = -1; // the buffer being written, or -1
    bool m_writerFree = true;
    Progress* m_progress = nullptr;
    qint64 m_total = 0, m_done = 0;
    size_t m_pendingSize = 0;
    bool m_finish = false;
    bool m_synced = false;
    bool m_replace = false, m_drop = false, m_replaced = false;
    int m_error = 0;
};

// Whether the record formed in [from, to) is plain: it holds exactly commas commas (its separators) and no
// double quote, carriage return or line feed, so that none of its values needed quotes.
bool plainRecord(const char* from, const char* to, size_t commas)
{
    size_t seen = 0;
    const char* p = from;
#if defined(__SSE2__)
    const __m128i comma = _mm_set1_epi8(','), quote = _mm_set1_epi8('"'), cr = _mm_set1_epi8('\r'),
                  lf = _mm_set1_epi8('\n');
    for (; to - p >= 16; p += 16) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i bad = _mm_or_si128(_mm_cmpeq_epi8(w, quote),
                                         _mm_or_si128(_mm_cmpeq_epi8(w, cr), _mm_cmpeq_epi8(w, lf)));
        if (_mm_movemask_epi8(bad) != 0)
            return false;
        unsigned commaBits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(w, comma)));
        for (; commaBits != 0; commaBits &= commaBits - 1)
            ++seen;
    }
#endif
    for (; p < to; ++p) {
        if (*p == '"' || *p == '\r' || *p == '\n')
            return false;
        seen += *p == ',';
    }
    return seen == commas;
}

// The common case at its fastest: the record is formed with one check of room and copies of whole values,
// then checked in one pass. False when a value needs quotes: nothing is then taken from the buffer, and the
// record is to be written the careful way.
bool appendPlainRecord(FileOut& file, const std::vector<QByteArrayView>& values)
{
    if (values.empty())
        return false;
    size_t bytes = 0;
    for (const QByteArrayView v : values)
        bytes += size_t(v.size());
    char* const start = file.room(bytes + 2 * values.size() + 2);
    if (!start)
        return false;
    char* out = start;
    for (size_t i = 0; i < values.size(); ++i) {
        const QByteArrayView v = values[i];
        if (i > 0)
            *out++ = ',';
        if (startsFormula(v))
            *out++ = '\'';
        if (!v.isEmpty()) // an empty value may have no bytes at all
            std::memcpy(out, v.data(), size_t(v.size()));
        out += v.size();
    }
    if (!plainRecord(start, out, values.size() - 1))
        return false;
    *out++ = '\r';
    *out++ = '\n';
    file.advance(out);
    return true;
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
    : m_rs(rs), m_columns(std::move(columns)), m_order(std::move(order))
{
}

qsizetype RecordSetRows::rowCount() const
{
    return m_order.empty() ? m_rs.recordCount() : qsizetype(m_order.size());
}

void RecordSetRows::cells(qsizetype row, std::vector<QByteArrayView>& cells,
                          std::vector<QByteArray>& keep) const
{
    const int r = m_order.empty() ? int(row) : m_order[size_t(row)];
    const size_t n = m_columns.fields.size();
    cells.resize(n);
    if (m_rs.isEditedRow(r)) {
        keep.resize(n);
        for (size_t i = 0; i < n; ++i) {
            keep[i] = m_rs.valueAt(r, m_columns.fields[i]).toUtf8();
            cells[i] = keep[i];
        }
        return;
    }
    m_rs.savedBytesAt(r, m_all);
    for (size_t i = 0; i < n; ++i)
        cells[i] = m_all[size_t(m_columns.fields[i])];
}

void appendRecord(QByteArray& out, const std::vector<QByteArrayView>& values, char sep, const char* lineEnd)
{
    ArrayOut to{out};
    appendRecordTo(to, values, sep, lineEnd);
}

bool exportCsv(const QString& path, const CsvRows& rows, Progress* progress)
{
    FileOut file(path);
    const qsizetype total = rows.rowCount();
    file.setProgress(progress, total);
    file.put("\xEF\xBB\xBF", 3);
    const std::vector<QByteArray> titles = utf8(rows.titles());
    appendRecordTo(file, views(titles), ',', "\r\n");
    std::vector<QByteArrayView> cells;
    std::vector<QByteArray> keep;
    for (qsizetype row = 0; row < total; ++row) {
        if (row % rowsPerReport == 0) {
            if (progress && !progress->update(row, total))
                return false;
            file.setDone(row);
        }
        rows.cells(row, cells, keep);
        if (!appendPlainRecord(file, cells))
            appendRecordTo(file, cells, ',', "\r\n");
    }
    if (progress && !progress->update(total, total))
        return false;
    file.setDone(total);
    return file.commit();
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
