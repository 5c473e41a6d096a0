/*
 * Reads signed 64-bit decimal numbers from UTF-16 text or UTF-8 bytes. The text overload leaves
 * the range check to Qt; the byte overload parses ASCII by hand and passes everything else to the
 * text overload.
 */
#include "common/WholeNumber.h"

#include <algorithm>

namespace {

// The blanks that QString::trimmed() takes away, as far as ASCII goes.
bool isAsciiBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

bool isDigitsOnly(QStringView text)
{
    return !text.isEmpty() && std::ranges::all_of(text, [](QChar c) { return c >= u'0' && c <= u'9'; });
}

std::optional<qint64> readInteger(QStringView text, Blanks blanks)
{
    const QStringView number = blanks == Blanks::Allowed ? text.trimmed() : text;
    const QStringView digits = number.startsWith(u'+') || number.startsWith(u'-') ? number.sliced(1) : number;
    // toLongLong() skips blanks itself, so this check is what makes Blanks::Refused hold; it also
    // stops a second sign, as in "+-5".
    if (!isDigitsOnly(digits))
        return std::nullopt;
    bool ok = false;
    const qint64 value = number.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<qint64> readInteger(QByteArrayView utf8, Blanks blanks)
{
    // Blanks beyond ASCII, such as the no-break space, are left to QString::trimmed().
    if (std::any_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return readInteger(QString::fromUtf8(utf8), blanks);
    while (blanks == Blanks::Allowed && !utf8.isEmpty() && isAsciiBlank(utf8.front()))
        utf8 = utf8.sliced(1);
    while (blanks == Blanks::Allowed && !utf8.isEmpty() && isAsciiBlank(utf8.back()))
        utf8.chop(1);
    const bool negative = utf8.startsWith('-');
    if (negative || utf8.startsWith('+'))
        utf8 = utf8.sliced(1);
    if (utf8.isEmpty() || !std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // The magnitude of the most negative number is one more than the largest positive one.
    quint64 magnitude = 0;
    for (const char c : utf8) {
        // Up to 922337203685477580 passes, and ten times that plus 9 still fits in quint64.
        if (magnitude > (quint64(1) << 63) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + quint64(c - '0');
    }
    if (magnitude > (quint64(1) << 63) - (negative ? 0 : 1))
        return std::nullopt;
    // Negating while unsigned turns 9223372036854775808 into the lowest qint64 without signed
    // overflow.
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}
