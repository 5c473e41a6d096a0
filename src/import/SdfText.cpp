#include "import/SdfText.h"

namespace {

bool isBlankOrControl(QChar c)
{
    return c.unicode() <= u' ';
}

QString dropTrailingBlanks(QString value)
{
    qsizetype end = value.size();
    while (end > 0 && value[end - 1] == u' ')
        --end;
    value.truncate(end);
    return value;
}

} // namespace

std::vector<QStringList> splitSdfRecords(const QString& text, QChar delimiter)
{
    std::vector<QStringList> records;
    const qsizetype n = text.size();
    const auto atLineEnd = [&](qsizetype i) {
        return text[i] == u'\n' || (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n');
    };
    qsizetype i = 0;
    QStringList values;
    while (i < n) {
        // Blanks and control characters before a value, but not the delimiter or the line end.
        while (i < n && isBlankOrControl(text[i]) && text[i] != delimiter && !atLineEnd(i))
            ++i;
        QString value;
        if (i < n && text[i] == u'"') {
            // A quoted value runs to the double quote followed by the delimiter, a line end or the end of
            // the text, across line ends; a doubled double quote inside stands for one.
            ++i;
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 >= n || text[i + 1] == delimiter || text[i + 1] == u'\r' ||
                        text[i + 1] == u'\n') {
                        ++i;
                        break;
                    }
                    if (text[i + 1] == u'"')
                        ++i;
                }
                value += text[i];
                ++i;
            }
            while (i < n && text[i] != delimiter && !atLineEnd(i))
                ++i;
        } else {
            const qsizetype from = i;
            while (i < n && text[i] != delimiter && !atLineEnd(i))
                ++i;
            value = text.mid(from, i - from);
        }
        values << dropTrailingBlanks(value);
        if (i < n && text[i] == delimiter) {
            ++i;
            // A delimiter at the very end still opens an empty last value.
            if (i == n)
                values << QString();
            continue;
        }
        // The line end (or the end of the text) closes the record.
        if (i < n)
            i += text[i] == u'\r' ? 2 : 1;
        records.push_back(values);
        values.clear();
    }
    if (!values.isEmpty())
        records.push_back(values);
    return records;
}

QString cutToBytes(const QString& text, int maxBytes)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= maxBytes)
        return text;
    qsizetype cut = maxBytes;
    // Back off over continuation bytes so that no character is split.
    while (cut > 0 && (uchar(bytes[cut]) & 0xC0) == 0x80)
        --cut;
    bytes.truncate(cut);
    return QString::fromUtf8(bytes);
}

