/*
 * Checks sortedOrder(), which returns the indexes of the values in sorted order and leaves the
 * values where they are. Small cases compare it with orders written out by hand, and a large
 * generated list compares it with std::stable_sort over sortsBefore(), so the two functions must
 * agree.
 */
#include "db/RowOrder.h"

#include <QByteArray>
#include <QList>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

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
    // Descending is not ascending reversed. In "numbers" the two 9s, at 1 and 5, keep that order
    // both ways, and the empty value at 2 stays last. The split literal ends the hex escape before
    // the "c" of "cole", which would otherwise be read as another hex digit.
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
        for (const bool descending : {false, true}) {
            const std::vector<int> o = order(c.values, descending);
            // Starting at 1 skips empty and single-value orders. Equal neighbours pass too, so
            // stability rests on the written orders above.
            for (size_t i = 1; i < o.size(); ++i) // sortsBefore() says the same
                EXPECT_FALSE(sortsBefore(c.values[o[i]], c.values[o[i - 1]], descending)) << i;
        }
    }
}

// Many values, sorted in parts on several threads and merged, give the order of one stable sort by
// sortsBefore(); the table's values too.
TEST(RowOrder, PartsSortedAtOnceGiveTheOrderOfOneStableSort)
{
    QList<QByteArray> values;
    uint32_t seed = 1;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    const char* words[] = {"steam", "Steam", "steam engines", "Crane", "", "12", "-3", "007", "\u00C9cole"};
    for (int i = 0; i < 300000; ++i) {
        QByteArray v = words[next() % std::size(words)];
        // About a third get a number from 0 to 49 appended, so "12" may become "127" and stay a
        // number. At most 9 * 51 = 459 different values fill 300000 places, which makes ties
        // common and stability matter.
        if (next() % 3 == 0)
            v += QByteArray::number(next() % 50);
        values.push_back(v);
    }
    const std::vector<QByteArrayView> views(values.begin(), values.end());
    for (const bool descending : {false, true}) {
        SCOPED_TRACE(descending ? "descending" : "ascending");
        std::vector<int> expected(views.size());
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] = int(i);
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            return sortsBefore(views[size_t(a)], views[size_t(b)], descending);
        });
        EXPECT_TRUE(sortedOrder(views, descending) == expected);
    }
    // Set before the call, so the sort finds the request already made.
    const std::atomic<bool> stop{true};
    EXPECT_TRUE(sortedOrder(views, false, &stop).empty()) << "a sort asked to stop gives no order";
}
