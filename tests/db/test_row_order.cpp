#include "db/RowOrder.h"

#include <QByteArray>
#include <QList>
#include <gtest/gtest.h>

namespace {

std::vector<int> order(const QList<QByteArray>& values, bool descending)
{
    std::vector<QByteArrayView> views(values.begin(), values.end());
    return sortedOrder(views, descending);
}

} // namespace

// The order of a column's values, both ways: stable for equal values, empty values last, whole numbers as
// numbers and before texts, texts with the ASCII letters folded.
TEST(RowOrder, SortsStablyWithEmptyValuesLast)
{
    const struct {
        const char* name;
        QList<QByteArray> values;
        std::vector<int> ascending, descending;
    } cases[] = {
        {"numbers", {"10", "9", "", "100", "-3", "9"}, {4, 1, 5, 0, 3, 2}, {3, 0, 1, 5, 4, 2}},
        {"letter case", {"beta", "Alpha", "alpha", "Beta", ""}, {1, 2, 0, 3, 4}, {0, 3, 1, 2, 4}},
        {"long equal prefixes",
         {"steam engines b", "Steam engines a", "steam engines"},
         {2, 1, 0},
         {0, 1, 2}},
        {"numbers before texts", {"x", "12", "", "3"}, {3, 1, 0, 2}, {0, 1, 3, 2}},
        {"bytes past ASCII",
         {"\xC3\x89"
          "cole",
          "zoo", "Ecole"},
         {2, 1, 0},
         {0, 1, 2}},
        {"all empty", {"", ""}, {0, 1}, {0, 1}},
        {"none", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(order(c.values, false), c.ascending);
        EXPECT_EQ(order(c.values, true), c.descending);
    }
}
