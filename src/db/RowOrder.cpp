#include "db/RowOrder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace {

unsigned char fold(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Eight bytes from at folded, as a number that orders as the bytes do.
uint64_t prefixKey(QByteArrayView v, qsizetype at = 0)
{
    uint64_t key = 0;
    for (qsizetype i = at; i < at + 8; ++i)
        key = key << 8 | (i < v.size() ? fold(static_cast<unsigned char>(v[i])) : 0u);
    return key;
}

// A whole number in decimal with an optional sign, as SQLite gives integers.
bool wholeNumber(QByteArrayView v, int64_t* out)
{
    qsizetype i = 0;
    const bool negative = !v.isEmpty() && v[0] == '-';
    if (negative || (!v.isEmpty() && v[0] == '+'))
        ++i;
    if (i == v.size() || v.size() - i > 18) // 18 digits always fit
        return false;
    int64_t n = 0;
    for (; i < v.size(); ++i) {
        if (v[i] < '0' || v[i] > '9')
            return false;
        n = n * 10 + (v[i] - '0');
    }
    *out = negative ? -n : n;
    return true;
}

struct Keyed {
    uint64_t key;  // the first eight bytes, or the number
    uint64_t next; // the eight bytes after them
    int row;
};

template <typename Less> void stableSort(std::vector<Keyed>& rows, bool descending, Less less)
{
    if (descending)
        std::stable_sort(rows.begin(), rows.end(),
                         [&](const Keyed& a, const Keyed& b) { return less(b, a); });
    else
        std::stable_sort(rows.begin(), rows.end(), less);
}

} // namespace

std::vector<int> sortedOrder(const std::vector<QByteArrayView>& values, bool descending)
{
    std::vector<Keyed> numbers, texts;
    std::vector<int> empties;
    // The texts folded once, side by side, so that comparing two is a comparison of their first sixteen
    // bytes as two numbers and, only when those are equal, of the rest by memcmp.
    std::string folded;
    std::vector<std::pair<size_t, size_t>> spans(values.size()); // of each text in folded
    for (int row = 0; row < int(values.size()); ++row) {
        const QByteArrayView v = values[size_t(row)];
        int64_t n = 0;
        if (v.isEmpty()) {
            empties.push_back(row);
        } else if (wholeNumber(v, &n)) {
            numbers.push_back({uint64_t(n) ^ (uint64_t(1) << 63), 0, row}); // orders as the signed number
        } else {
            spans[size_t(row)] = {folded.size(), size_t(v.size())};
            for (const char c : v)
                folded.push_back(char(fold(static_cast<unsigned char>(c))));
            texts.push_back({prefixKey(v), prefixKey(v, 8), row});
        }
    }
    stableSort(numbers, descending, [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    const char* const base = folded.data();
    stableSort(texts, descending, [&spans, base](const Keyed& a, const Keyed& b) {
        if (a.key != b.key)
            return a.key < b.key;
        if (a.next != b.next)
            return a.next < b.next;
        const auto [aAt, aSize] = spans[size_t(a.row)];
        const auto [bAt, bSize] = spans[size_t(b.row)];
        const size_t common = std::min(aSize, bSize);
        if (common > 16) {
            const int c = std::memcmp(base + aAt + 16, base + bAt + 16, common - 16);
            if (c != 0)
                return c < 0;
        }
        return aSize < bSize;
    });
    // Numbers before texts ascending, texts before numbers descending; empty values last either way.
    std::vector<int> order;
    order.reserve(values.size());
    const std::vector<Keyed>* parts[] = {&numbers, &texts};
    if (descending)
        std::swap(parts[0], parts[1]);
    for (const std::vector<Keyed>* part : parts)
        for (const Keyed& k : *part)
            order.push_back(k.row);
    order.insert(order.end(), empties.begin(), empties.end());
    return order;
}
