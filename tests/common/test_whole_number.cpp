/*
 * Pins down how whole numbers are read from text and from raw bytes. The first test covers the
 * digits-only check, the second runs one table through both blank policies of readInteger and
 * through toInteger, and the third holds the byte overload against the text overload. The tests
 * share no state and need no order.
 */
#include "common/WholeNumber.h"

#include "common/AppError.h"

#include <gtest/gtest.h>

namespace {

TEST(WholeNumber, DigitsOnlyMeansNoSignNoBlankAnyLength)
{
    for (const char* yes : {"0", "7", "0012", "123456789012345678901234567890"})
        EXPECT_TRUE(isDigitsOnly(QString::fromLatin1(yes))) << yes;
    // These texts go through fromUtf8, since the last one is a digit outside ASCII: a check built
    // on QChar::isDigit() would accept it.
    for (const char* no : {"", " 1", "1 ", "+1", "-1", "1.0", "1e3", "x1", "١"})
        EXPECT_FALSE(isDigitsOnly(QString::fromUtf8(no))) << no;
}

TEST(WholeNumber, ReadsASignAndDigitsWithinSixtyFourBits)
{
    const struct {
        const char* text;
        std::optional<qint64> allowed; // blanks around allowed
        std::optional<qint64> refused; // blanks refused
    } cases[] = {
        {"12", 12, 12},
        {"-12", -12, -12},
        {"+007", 7, 7},
        {" 5\t", 5, std::nullopt},
        {"9223372036854775807", INT64_MAX, INT64_MAX},
        {"-9223372036854775808", INT64_MIN, INT64_MIN},
        {"9223372036854775808", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"1 2", std::nullopt, std::nullopt},
        {"1.0", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"١٢", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(readInteger(text), c.allowed) << c.text;
        EXPECT_EQ(readInteger(text, Blanks::Refused), c.refused) << c.text;
        // toInteger takes blanks as the default readInteger does, but throws where that returns
        // nullopt.
        if (c.allowed)
            EXPECT_EQ(toInteger(text), *c.allowed) << c.text;
        else
            EXPECT_THROW(toInteger(text), ConvertError) << c.text;
    }
}

// The import reads Volume and Issue from the stored bytes: they must read as the text is read everywhere
// else.
TEST(WholeNumber, BytesReadAsTheirTextIsRead)
{
    // The "7" has a literal of its own because a hex escape takes in every hex digit that follows
    // it: "\xa07" would be a single escape.
    for (const char* text :
         {"12", " 12 ", "+5", "-0", "1a", "", " ", "-", "9223372036854775807", "9223372036854775808",
          "-9223372036854775808", "-9223372036854775809", "\xef\xbc\x91\xef\xbc\x92",
          "\xc2\xa0"
          "7",
          "0012", "1 2"}) {
        const std::optional<qint64> fromBytes = readInteger(QByteArrayView(text));
        const std::optional<qint64> fromText = readInteger(QString::fromUtf8(text));
        EXPECT_EQ(fromBytes, fromText) << text;
        EXPECT_EQ(readInteger(QByteArrayView(text), Blanks::Refused),
                  readInteger(QString::fromUtf8(text), Blanks::Refused))
            << text;
    }
}

} // namespace
