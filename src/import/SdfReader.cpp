#include "import/SdfReader.h"

#include <QString>

#include <cstring>

namespace {

bool isBlankOrControl(char c)
{
    return uchar(c) <= ' ';
}

// The length of the longest start of the bytes that holds at most maxBytes bytes and ends on a whole
// character.
qsizetype cutLength(const char* bytes, qsizetype size, int maxBytes)
{
    if (size <= maxBytes)
        return size;
    qsizetype cut = maxBytes;
    while (cut > 0 && (uchar(bytes[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

bool isAscii(const char* bytes, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i)
        if (uchar(bytes[i]) >= 0x80)
            return false;
    return true;
}

} // namespace

SdfReader::SdfReader(QByteArray text, char delimiter, int maxBytes)
    : m_text(std::move(text)), m_delimiter(delimiter), m_maxBytes(maxBytes)
{
}

bool SdfReader::atLineEnd(qsizetype i) const
{
    const char* data = m_text.constData();
    return data[i] == '\n' || (data[i] == '\r' && i + 1 < m_text.size() && data[i + 1] == '\n');
}

void SdfReader::takeValue(std::vector<QByteArray>& values, size_t index, const char* bytes, qsizetype size)
{
    while (size > 0 && bytes[size - 1] == ' ')
        --size;
    if (index >= values.size())
        values.resize(index + 1);
    QByteArray& value = values[index];
    if (m_maxBytes > 0)
        size = cutLength(bytes, size, m_maxBytes);
    // The value's own buffer is reused from record to record.
    value.resize(size);
    if (size > 0)
        std::memcpy(value.data(), bytes, size_t(size));
    if (m_maxBytes <= 0)
        return;
    // Bytes that are no UTF-8 become replacement characters of three bytes each: cut the value as shown.
    // A value of at most a third of the width stays within it whatever its bytes.
    if (value.size() * 3 > m_maxBytes && !isAscii(value.constData(), value.size())) {
        const QString text = QString::fromUtf8(value);
        if (text.contains(QChar::ReplacementCharacter)) {
            value = text.toUtf8();
            value.truncate(cutLength(value.constData(), value.size(), m_maxBytes));
        }
    }
}

bool SdfReader::next(std::vector<QByteArray>& values)
{
    const char* const data = m_text.constData();
    const qsizetype n = m_text.size();
    if (m_at >= n)
        return false;
    size_t count = 0;
    qsizetype& i = m_at;
    while (true) {
        // Blanks and control characters before a value, but not the delimiter or the line end.
        while (i < n && isBlankOrControl(data[i]) && data[i] != m_delimiter && !atLineEnd(i))
            ++i;
        if (i < n && data[i] == '"') {
            // A quoted value runs to the double quote followed by the delimiter, a line end or the end of
            // the text, across line ends; a doubled double quote inside stands for one.
            m_unquoted.resize(0); // keeps its buffer
            ++i;
            while (i < n) {
                // The run up to the next double quote is taken whole.
                const char* quote = static_cast<const char*>(std::memchr(data + i, '"', size_t(n - i)));
                const qsizetype at = quote ? quote - data : n;
                m_unquoted.append(data + i, at - i);
                i = at;
                if (i >= n)
                    break;
                if (i + 1 >= n || data[i + 1] == m_delimiter || data[i + 1] == '\r' || data[i + 1] == '\n') {
                    ++i;
                    break;
                }
                m_unquoted += '"';
                i += data[i + 1] == '"' ? 2 : 1;
            }
            while (i < n && data[i] != m_delimiter && !atLineEnd(i))
                ++i;
            takeValue(values, count++, m_unquoted.constData(), m_unquoted.size());
        } else {
            const qsizetype from = i;
            while (i < n && data[i] != m_delimiter && !atLineEnd(i))
                ++i;
            takeValue(values, count++, data + from, i - from);
        }
        if (i < n && data[i] == m_delimiter) {
            ++i;
            // A delimiter at the very end still opens an empty last value.
            if (i == n)
                takeValue(values, count++, data, 0);
            else
                continue;
        }
        // The line end (or the end of the text) closes the record.
        if (i < n)
            i += data[i] == '\r' ? 2 : 1;
        values.resize(count);
        return true;
    }
}
