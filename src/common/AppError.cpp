#include "common/AppError.h"

qint64 toInteger(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        throw ConvertError(text);
    return value;
}
