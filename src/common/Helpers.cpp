#include "common/Helpers.h"

int InStr(const QString& text, const QString& pattern, int occurrence)
{
    if (occurrence != 1 || text.isEmpty() || pattern.size() > text.size())
        return 0;
    return int(text.indexOf(pattern, 0, Qt::CaseSensitive)) + 1;
}
