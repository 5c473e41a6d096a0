#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A small editor of an INI text file: section lines "[name]" followed by "key=value" lines.
// It keeps the file as its lines, each with its own line end, and changes only the lines of the keys
// it sets, so every other section, key, comment, blank line and line end stays exactly as it was.
// Section and key names compare without regard to letter case; values are UTF-8 text with the blanks
// around them dropped.
class IniFile {
public:
    // The largest settings file read: a settings file of a few keys is far smaller.
    static constexpr qint64 kMaxBytes = 1024 * 1024;

    // Reads the file; a missing file reads as empty. An existing file that cannot be read, that is no
    // regular file (a folder, a device, a pipe) or that is larger than kMaxBytes raises AppError naming it;
    // none of these is read at all, so that neither a pipe nor an endless device can hold the program.
    explicit IniFile(const QString& path);

    const QString& path() const { return m_path; }
    // The value of key in section, or def when there is no such key.
    QString value(const QString& section, const QString& key, const QString& def = {}) const;
    // The keys of the first section of that name, in file order.
    QStringList keys(const QString& section) const;
    // Sets the value, replacing the key's line, adding the key at the end of its section, or adding the
    // section at the end of the file.
    void setValue(const QString& section, const QString& key, const QString& value);
    // Writes the file atomically; raises AppError naming the file and the reason when it cannot.
    void save() const;

private:
    struct Location {
        qsizetype sectionEnd = -1; // index after the section's last non-blank line; -1: no section
        qsizetype keyLine = -1;    // index of the key's line; -1: no key
    };
    Location find(const QString& section, const QString& key) const;
    QByteArray lineEnd() const;

    QString m_path;
    QByteArray m_byteOrderMark; // a UTF-8 byte order mark before the first line, written back as it was
    QList<QByteArray> m_lines;  // each line with its line end (the last one may have none)
};
