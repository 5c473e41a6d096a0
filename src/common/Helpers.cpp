/*
 * Searches, counts and cuts text held as UTF-16 units.
 */
#include "common/Helpers.h"

int InStr(const QString& text, const QString& pattern, int occurrence)
{
    if (occurrence != 1 || text.isEmpty() || pattern.size() > text.size())
        return 0;
    // indexOf gives -1 for no match, which becomes 0; a match at index 2 becomes 3.
    return int(text.indexOf(pattern, 0, Qt::CaseSensitive)) + 1;
}

qsizetype codePoints(const QString& text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A lone surrogate counts as one character, as it does in leftCodePoints().
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++n;
    }
    return n;
}

QString leftCodePoints(const QString& text, qsizetype n)
{
    qsizetype at = 0;
    for (qsizetype count = 0; at < text.size() && count < n; ++count)
        at +=
            text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate() ? 2 : 1;
    return text.left(at);
}
