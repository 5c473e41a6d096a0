/*
 * Lets ConvertError report the rejected text when readInteger() finds no number.
 */
#include "common/AppError.h"

#include "common/WholeNumber.h"

qint64 toInteger(const QString& text)
{
    if (const std::optional<qint64> value = readInteger(text))
        return *value;
    throw ConvertError(text);
}
