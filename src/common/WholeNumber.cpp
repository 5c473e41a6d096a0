#include "common/WholeNumber.h"

#include <algorithm>

bool isDigitsOnly(QStringView text)
{
    return !text.isEmpty() && std::ranges::all_of(text, [](QChar c) { return c >= u'0' && c <= u'9'; });
}

std::optional<qint64> readInteger(QStringView text, Blanks blanks)
{
    const QStringView number = blanks == Blanks::Allowed ? text.trimmed() : text;
    const QStringView digits = number.startsWith(u'+') || number.startsWith(u'-') ? number.sliced(1) : number;
    if (!isDigitsOnly(digits))
        return std::nullopt;
    bool ok = false;
    const qint64 value = number.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}
