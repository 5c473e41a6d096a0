#include "import/SdfText.h"

namespace {

bool isBlankOrControl(char c)
{
    return uchar(c) <= ' ';
}

// One value: its bytes without trailing blanks, cut to maxBytes, as text. Bytes that are no UTF-8 become
// replacement characters of three bytes each, so such a text is cut again as it is stored.
QString valueText(const char* bytes, qsizetype size, int maxBytes)
{
    while (size > 0 && bytes[size - 1] == ' ')
        --size;
    if (maxBytes <= 0)
        return QString::fromUtf8(bytes, size);
    QString text = QString::fromUtf8(bytes, utf8CutLength(bytes, size, maxBytes));
    if (text.contains(QChar::ReplacementCharacter)) {
        const QByteArray stored = text.toUtf8();
        text =
            QString::fromUtf8(stored.constData(), utf8CutLength(stored.constData(), stored.size(), maxBytes));
    }
    return text;
}

} // namespace

qsizetype utf8CutLength(const char* bytes, qsizetype size, int maxBytes)
{
    if (size <= maxBytes)
        return size;
    qsizetype cut = maxBytes;
    // Back off over continuation bytes so that no character is split.
    while (cut > 0 && (uchar(bytes[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

std::vector<QStringList> splitSdfRecords(const QByteArray& text, char delimiter, int maxBytes)
{
    std::vector<QStringList> records;
    const char* const data = text.constData();
    const qsizetype n = text.size();
    const auto atLineEnd = [&](qsizetype i) {
        return data[i] == '\n' || (data[i] == '\r' && i + 1 < n && data[i + 1] == '\n');
    };
    QByteArray unquoted;
    QStringList values;
    qsizetype i = 0;
    while (i < n) {
        // Blanks and control characters before a value, but not the delimiter or the line end.
        while (i < n && isBlankOrControl(data[i]) && data[i] != delimiter && !atLineEnd(i))
            ++i;
        if (i < n && data[i] == '"') {
            // A quoted value runs to the double quote followed by the delimiter, a line end or the end of
            // the text, across line ends; a doubled double quote inside stands for one.
            unquoted.clear();
            ++i;
            while (i < n) {
                if (data[i] == '"') {
                    if (i + 1 >= n || data[i + 1] == delimiter || data[i + 1] == '\r' ||
                        data[i + 1] == '\n') {
                        ++i;
                        break;
                    }
                    if (data[i + 1] == '"')
                        ++i;
                }
                unquoted += data[i];
                ++i;
            }
            while (i < n && data[i] != delimiter && !atLineEnd(i))
                ++i;
            values << valueText(unquoted.constData(), unquoted.size(), maxBytes);
        } else {
            const qsizetype from = i;
            while (i < n && data[i] != delimiter && !atLineEnd(i))
                ++i;
            values << valueText(data + from, i - from, maxBytes);
        }
        if (i < n && data[i] == delimiter) {
            ++i;
            // A delimiter at the very end still opens an empty last value.
            if (i == n)
                values << QString();
            continue;
        }
        // The line end (or the end of the text) closes the record.
        if (i < n)
            i += data[i] == '\r' ? 2 : 1;
        records.push_back(values);
        values.clear();
    }
    if (!values.isEmpty())
        records.push_back(values);
    return records;
}
