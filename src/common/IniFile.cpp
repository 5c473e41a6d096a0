/*
 * Reads an INI file into memory as raw lines, answers and changes keys there, and writes the lines
 * back on save(). Each line keeps its own line end, so comments, blank lines and unknown entries
 * come back unchanged. find() does the searching for both value() and setValue(), while keys()
 * walks the lines itself by the same section rules. Changes reach the disk only through save(),
 * and failures to read or write arrive as AppError.
 */
#include "common/IniFile.h"

#include "common/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

QString fileError(const QString& path, const QString& what, const QString& reason)
{
    // The arg() with several texts fills the places in one pass, so a path that contains "%2" is
    // shown as it is.
    return QStringLiteral("The settings file \"%1\" cannot be %2: %3.")
        .arg(QDir::toNativeSeparators(path), what, reason);
}

// The line without its line end.
QByteArray content(const QByteArray& line)
{
    qsizetype n = line.size();
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        --n;
    return line.left(n);
}

// The name of a section line "[name]", or a null string for any other line.
QString sectionName(const QByteArray& line)
{
    const QByteArray t = content(line).trimmed();
    if (t.size() < 2 || !t.startsWith('[') || !t.endsWith(']'))
        return {};
    return QString::fromUtf8(t.mid(1, t.size() - 2)).trimmed();
}

bool isComment(const QByteArray& t)
{
    return t.startsWith(';') || t.startsWith('#');
}

// The whole content of a regular file of at most IniFile::kMaxBytes, or AppError. The file is opened without
// waiting (a pipe would otherwise block the open) and checked on the opened file itself.
QByteArray readBounded(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw AppError(fileError(path, QStringLiteral("read"), QString::fromLocal8Bit(std::strerror(errno))));
    QFile file;
    // Once this open succeeds, the QFile owns the descriptor and closes it on every throw below;
    // when it fails, the descriptor must be closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw AppError(fileError(path, QStringLiteral("read"), file.errorString()));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw AppError(fileError(path, QStringLiteral("read"), QStringLiteral("it is not a regular file")));
    if (st.st_size > IniFile::kMaxBytes)
        throw AppError(fileError(path, QStringLiteral("read"), QStringLiteral("it is larger than 1 MiB")));
    // A file that grows while it is read is cut at the limit and then refused as well.
    const QByteArray data = file.read(IniFile::kMaxBytes + 1);
    if (data.size() > IniFile::kMaxBytes)
        throw AppError(fileError(path, QStringLiteral("read"), QStringLiteral("it is larger than 1 MiB")));
    if (file.error() != QFileDevice::NoError)
        throw AppError(fileError(path, QStringLiteral("read"), file.errorString()));
    return data;
}

} // namespace

IniFile::IniFile(const QString& path) : m_path(path)
{
    const QFileInfo info(path);
    // A missing file is no error and leaves the object without lines. A link whose target is
    // missing goes on to readBounded(), which reports it.
    if (!info.exists() && !info.isSymLink())
        return;
    const QByteArray data = readBounded(path);
    const QByteArray bom = QByteArrayLiteral("\xEF\xBB\xBF");
    qsizetype start = 0;
    if (data.startsWith(bom)) {
        m_byteOrderMark = bom;
        start = bom.size();
    }
    for (qsizetype i = start; i < data.size(); ++i) {
        if (data[i] == '\n' || data[i] == '\r') {
            // "\r\n" is taken as one line end: "a=1\r\nb=2" becomes the lines "a=1\r\n" and "b=2".
            if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n')
                ++i;
            m_lines.append(data.mid(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < data.size())
        m_lines.append(data.mid(start));
}

// Finds the line of the key and the place where a new key of the section belongs; a negative index
// means not found. Section and key names are compared without regard to case.
IniFile::Location IniFile::find(const QString& section, const QString& key) const
{
    Location loc;
    bool inSection = false;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QString name = sectionName(m_lines[i]);
        if (!name.isNull()) {
            if (loc.sectionEnd >= 0)
                break; // only the first section of that name counts
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection)
                loc.sectionEnd = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        const QByteArray t = content(m_lines[i]).trimmed();
        if (t.isEmpty())
            continue;
        // Comments move the end along but blank lines do not. With "[A]", "x=1", a blank line and
        // "[B]", the end of A is 2, so a new key lands before the blank line.
        loc.sectionEnd = i + 1;
        const qsizetype eq = t.indexOf('=');
        if (isComment(t) || eq < 0)
            continue;
        // The first of several equal keys counts. The loop still runs on, because the end of the
        // section is needed too.
        if (loc.keyLine < 0 && QString::fromUtf8(t.left(eq)).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            loc.keyLine = i;
    }
    return loc;
}

QString IniFile::value(const QString& section, const QString& key, const QString& def) const
{
    const Location loc = find(section, key);
    // The default stands in only for a missing key; a key with nothing after its "=" gives an
    // empty text.
    if (loc.keyLine < 0)
        return def;
    const QByteArray t = content(m_lines[loc.keyLine]);
    // The split is at the first "=", as in find(), so "a=b=c" gives "b=c".
    return QString::fromUtf8(t.mid(t.indexOf('=') + 1)).trimmed();
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    bool inSection = false;
    for (const QByteArray& line : m_lines) {
        const QString name = sectionName(line);
        if (!name.isNull()) {
            if (inSection)
                break; // only the first section of that name counts
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        const QByteArray t = content(line).trimmed();
        const qsizetype eq = t.indexOf('=');
        // A line that starts with "=" has no key name and is left out; a repeated key is listed
        // each time it occurs.
        if (inSection && !t.isEmpty() && !isComment(t) && eq > 0)
            out << QString::fromUtf8(t.left(eq)).trimmed();
    }
    return out;
}

// New lines take the style of the first line in the file that has an end; the platform's style
// serves only when there is none.
QByteArray IniFile::lineEnd() const
{
    for (const QByteArray& line : m_lines) {
        const qsizetype n = content(line).size();
        if (n < line.size())
            return line.mid(n);
    }
#ifdef Q_OS_WIN
    return QByteArrayLiteral("\r\n");
#else
    return QByteArrayLiteral("\n");
#endif
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    const Location loc = find(section, key);
    const QByteArray eol = lineEnd();
    if (loc.keyLine >= 0) {
        QByteArray& line = m_lines[loc.keyLine];
        const QByteArray ending = line.mid(content(line).size());
        // Everything up to the "=" stays as the user wrote it, and so does the line end. Blanks
        // after the "=" go: "Size = 10" set to 12 becomes "Size =12".
        line = line.left(line.indexOf('=') + 1) + value.toUtf8() + ending;
        return;
    }
    // The line a new line follows must end with a line end of its own.
    auto insertAt = [&](qsizetype at, const QByteArray& text) {
        if (at > 0 && content(m_lines[at - 1]).size() == m_lines[at - 1].size())
            m_lines[at - 1] += eol;
        m_lines.insert(at, text + eol);
    };
    const QByteArray keyLine = key.toUtf8() + '=' + value.toUtf8();
    if (loc.sectionEnd >= 0) {
        insertAt(loc.sectionEnd, keyLine);
        return;
    }
    // The section line must go in first; the size is then read again, so the key lands right below
    // it at the end of the file.
    insertAt(m_lines.size(), '[' + section.toUtf8() + ']');
    insertAt(m_lines.size(), keyLine);
}

void IniFile::save() const
{
    // QSaveFile writes to a temporary file and replaces the real one only in commit(), so a
    // failure leaves the old settings in place. It also remembers a failed write and lets commit()
    // fail, which is why the single writes are not checked.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(fileError(m_path, QStringLiteral("written"), file.errorString()));
    file.write(m_byteOrderMark);
    for (const QByteArray& line : m_lines)
        file.write(line);
    if (!file.commit())
        throw AppError(fileError(m_path, QStringLiteral("written"), file.errorString()));
}
