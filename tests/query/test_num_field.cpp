#include "query/NumField.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* typed;
    const char* boxText;
    bool passes;
    const char* result;
};

class NumFieldCases : public ::testing::TestWithParam<Case> {};

TEST_P(NumFieldCases, BoxTextVerdictAndResult)
{
    const Case& c = GetParam();
    const NumFieldResult r = parseNumField(QString::fromUtf8(c.typed));
    EXPECT_EQ(r.boxText, QString::fromUtf8(c.boxText));
    EXPECT_EQ(r.passes, c.passes);
    EXPECT_EQ(r.result, QString::fromUtf8(c.result));
}

INSTANTIATE_TEST_SUITE_P(WorkedInputs, NumFieldCases,
                         ::testing::Values(Case{"5", "5", true, "5"}, Case{" 12 ", "12", true, "12"},
                                           Case{"> 3", "> 3", true, "> 3"},
                                           Case{"Between 3 And 5", " between  3  and  5", true, "  3   5"},
                                           Case{"null", " null ", true, " "},
                                           Case{"not null", " not   null ", true, "   "},
                                           Case{"in (3,4)", "in (3,4)", false, ""},
                                           Case{"abc", "abc", false, ""}, Case{"nota", "nota", false, ""},
                                           Case{"   ", "", true, ""}, Case{"", "", true, ""}));

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, NumFieldCases,
    ::testing::Values(
        // keywords are plain substrings, also inside longer words
        Case{"ornament", "ornament", false, ""}, Case{"notnull", " not  null ", true, "  "},
        Case{"3or4", "3 or 4", true, "3 4"}, Case{"in3 4", " in 3 4", true, " 3 4"},
        // only A to Z are lower-cased; other letters fail
        Case{"NOT NULL", " not   null ", true, "   "}, Case{"\xc3\x84nd", "\xc3\x84nd", false, ""},
        // control characters are trimmed like blanks, but not accepted inside
        Case{"\t5\r\n", "5", true, "5"}, Case{"3\t4", "3\t4", false, ""},
        // commas, brackets, minus signs and points fail
        Case{"-3", "-3", false, ""}, Case{"3.5", "3.5", false, ""}, Case{"3,4", "3,4", false, ""},
        Case{"<>3", "<>3", true, "<>3"}, Case{"<= 3", "<= 3", false, ""},
        // characters outside the BMP are never accepted
        Case{"5\xf0\x9f\x98\x80", "5\xf0\x9f\x98\x80", false, ""}));

// Running the same criteria again feeds the routine its own output: each run adds a blank on each side of
// every keyword inside the text; keywords at the ends keep one outer blank.
TEST(NumField, RepeatedRunsAddBlanksAroundInnerKeywords)
{
    const char* const runs[] = {" between  3  and  5", " between   3   and   5", " between    3    and    5"};
    QString box = QStringLiteral("Between 3 And 5");
    for (const char* expected : runs) {
        const NumFieldResult r = parseNumField(box);
        EXPECT_TRUE(r.passes);
        box = r.boxText;
        EXPECT_EQ(box, QString::fromLatin1(expected));
    }
}

TEST(NumField, FailingTextStaysAsNormalisedAcrossRuns)
{
    const NumFieldResult first = parseNumField(QStringLiteral("  In (3,4) "));
    const NumFieldResult second = parseNumField(first.boxText);
    EXPECT_EQ(first.boxText, QStringLiteral("in (3,4)"));
    EXPECT_EQ(second.boxText, first.boxText);
    EXPECT_FALSE(second.passes);
}

} // namespace
