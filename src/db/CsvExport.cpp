#include "db/CsvExport.h"

#include "common/AppError.h"
#include "common/FileCalls.h"
#include "common/Progress.h"
#include "db/RecordSet.h"

#include <QDir>
#include <QFile>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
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

template <typename Out> void appendValue(Out& out, QByteArrayView v, const Specials& special)
{
    const bool formula = startsFormula(v);
    bool quote = false;
    for (const char c : v)
        if (special[static_cast<unsigned char>(c)]) {
            quote = true;
            break;
        }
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
void appendRecordTo(Out& out, const std::vector<QByteArrayView>& values, char sep, const char* lineEnd)
{
    const Specials& special = specials(sep);
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out.put(sep);
        appendValue(out, values[i], special);
    }
    out.put(lineEnd, std::strlen(lineEnd));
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

// A file written through a buffer that keeps its room, into a temporary file beside the target that
// replaces the target at commit(). Without commit() the temporary file is removed.
class FileOut {
public:
    explicit FileOut(const QString& path) : m_path(path), m_buffer(new char[bufferSize])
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
    }
    ~FileOut()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_committed)
            ::unlink(m_temp.constData());
    }
    FileOut(const FileOut&) = delete;
    FileOut& operator=(const FileOut&) = delete;

    void put(char c)
    {
        if (m_used == bufferSize)
            flush();
        m_buffer[m_used++] = c;
    }
    void put(const char* p, size_t n)
    {
        if (bufferSize - m_used < n) {
            flush();
            if (n > bufferSize) {
                writeAll(p, n);
                return;
            }
        }
        std::memcpy(m_buffer.get() + m_used, p, n);
        m_used += n;
    }
    void commit()
    {
        flush();
        if (::fsync(m_fd) != 0)
            cannotWrite(m_path, reason(errno));
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0)
            cannotWrite(m_path, reason(errno));
        if (::rename(m_temp.constData(), QFile::encodeName(m_path).constData()) != 0)
            cannotWrite(m_path, reason(errno));
        m_committed = true;
    }

private:
    void flush()
    {
        writeAll(m_buffer.get(), m_used);
        m_used = 0;
    }
    void writeAll(const char* p, size_t n)
    {
        FileCalls& calls = FileCalls::current();
        while (n > 0) {
            const qint64 done = calls.write(m_fd, p, qint64(n));
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                cannotWrite(m_path, reason(done < 0 ? errno : ENOSPC)); // nothing taken: the device is full
            p += done;
            n -= size_t(done);
        }
    }

    QString m_path;
    QByteArray m_temp;
    int m_fd = -1;
    bool m_committed = false;
    std::unique_ptr<char[]> m_buffer;
    size_t m_used = 0;
};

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

void RecordSetRows::cells(qsizetype row, std::vector<QByteArrayView>& cells, std::vector<QByteArray>& keep) const
{
    const int r = m_order.empty() ? int(row) : m_order[size_t(row)];
    const size_t n = m_columns.fields.size();
    cells.resize(n);
    keep.resize(n);
    for (size_t i = 0; i < n; ++i) {
        keep[i] = m_rs.valueAt(r, m_columns.fields[i]).toUtf8();
        cells[i] = keep[i];
    }
}

void appendRecord(QByteArray& out, const std::vector<QByteArrayView>& values, char sep, const char* lineEnd)
{
    ArrayOut to{out};
    appendRecordTo(to, values, sep, lineEnd);
}

bool exportCsv(const QString& path, const CsvRows& rows, Progress* progress)
{
    FileOut file(path);
    file.put("\xEF\xBB\xBF", 3);
    const std::vector<QByteArray> titles = utf8(rows.titles());
    appendRecordTo(file, views(titles), ',', "\r\n");
    std::vector<QByteArrayView> cells;
    std::vector<QByteArray> keep;
    const qsizetype total = rows.rowCount();
    for (qsizetype row = 0; row < total; ++row) {
        if (progress && row % rowsPerReport == 0 && !progress->update(row, total))
            return false;
        rows.cells(row, cells, keep);
        appendRecordTo(file, cells, ',', "\r\n");
    }
    if (progress && !progress->update(total, total))
        return false;
    file.commit();
    return true;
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
