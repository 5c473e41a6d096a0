#pragma once
#include <QString>

// x / 2 with the fraction dropped: the rounding of every layout formula that centres something.
constexpr int half(int x)
{
    return x / 2;
}

// 1-based position of the first occurrence of pattern in text, comparing case-sensitively; 0 when there is
// none, when the pattern is longer than the text, when the text is empty, or when occurrence is not 1.
int InStr(const QString& text, const QString& pattern, int occurrence);

// The number of characters (Unicode code points) of a text: a surrogate pair counts once.
qsizetype codePoints(const QString& text);
// The first n characters of a text, never splitting a surrogate pair.
QString leftCodePoints(const QString& text, qsizetype n);
