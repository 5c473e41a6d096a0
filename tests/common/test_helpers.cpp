/*
 * Pins down two small helpers by tables of cases: InStr(), which counts positions from 1 and
 * returns 0 for no match, and half(), which divides by two toward zero.
 */
#include "common/Helpers.h"

#include <gtest/gtest.h>

namespace {

TEST(InStr, FindsTheFirstOccurrenceComparingCase)
{
    const struct {
        const char* text;
        const char* pattern;
        int occurrence;
        int position;
    } cases[] = {
        {"abcabc", "abc", 1, 1},
        {"abcabc", "cab", 1, 3},
        {"abcabc", "bc", 1, 2},
        {"abcabc", "c", 1, 3},
        {"abcabc", "abcabc", 1, 1},
        {"abcabc", "ABC", 1, 0},
        {"Volume", "volume", 1, 0},
        {"abc", "abcd", 1, 0},
        {"abc", "x", 1, 0},
        {"abc", "", 1, 1},
        {"", "", 1, 0},
        {"", "a", 1, 0},
        {"abcabc", "abc", 2, 0},
        {"abcabc", "abc", 0, 0},
        {"abcabc", "abc", -1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InStr(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern), c.occurrence), c.position)
            << '"' << c.text << "\" \"" << c.pattern << "\" " << c.occurrence;
}

TEST(InStr, CountsPositionsInCharactersBeyondAscii)
{
    // Counted in characters, M is the seventh; in UTF-8 bytes it would be the ninth, since ö and ß
    // take two each.
    EXPECT_EQ(InStr(QStringLiteral("Größe Maß"), QStringLiteral("Maß"), 1), 7);
    EXPECT_EQ(InStr(QStringLiteral("Größe"), QStringLiteral("GRÖSSE"), 1), 0);
}

TEST(Half, DropsTheFraction)
{
    // The negative cases fix the direction of rounding: -3 gives -1, where a right shift would
    // give -2.
    const int cases[][2] = {{0, 0}, {1, 0}, {2, 1}, {7, 3}, {880, 440}, {-1, 0}, {-3, -1}};
    for (const auto& [x, half_x] : cases)
        EXPECT_EQ(half(x), half_x) << x;
}

} // namespace
