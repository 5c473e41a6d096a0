#include "db/RowOrder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

unsigned char fold(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// The first eight bytes folded, as a number that orders as the bytes do.
uint64_t prefixKey(QByteArrayView v)
{
    uint64_t key = 0;
    const qsizetype n = std::min<qsizetype>(v.size(), 8);
    for (qsizetype i = 0; i < 8; ++i)
        key = key << 8 | (i < n ? fold(static_cast<unsigned char>(v[i])) : 0u);
    return key;
}

int compareFolded(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char x = fold(static_cast<unsigned char>(a[i]));
        const unsigned char y = fold(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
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
    uint64_t key;
    int row;
};

template <typename Less> void stableSort(std::vector<Keyed>& rows, bool descending, Less less)
{
    if (descending)
        std::stable_sort(rows.begin(), rows.end(), [&](const Keyed& a, const Keyed& b) { return less(b, a); });
    else
        std::stable_sort(rows.begin(), rows.end(), less);
}

} // namespace

std::vector<int> sortedOrder(const std::vector<QByteArrayView>& values, bool descending)
{
    std::vector<Keyed> numbers, texts;
    std::vector<int> empties;
    for (int row = 0; row < int(values.size()); ++row) {
        const QByteArrayView v = values[size_t(row)];
        int64_t n = 0;
        if (v.isEmpty())
            empties.push_back(row);
        else if (wholeNumber(v, &n))
            numbers.push_back({uint64_t(n) ^ (uint64_t(1) << 63), row}); // orders as the signed number
        else
            texts.push_back({prefixKey(v), row});
    }
    stableSort(numbers, descending, [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    stableSort(texts, descending, [&values](const Keyed& a, const Keyed& b) {
        if (a.key != b.key)
            return a.key < b.key;
        return compareFolded(values[size_t(a.row)], values[size_t(b.row)]) < 0;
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
