#include "db/RowOrder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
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

// Values sorted on one thread below this; above, in parts on several threads.
constexpr size_t kPartSize = 65536;

bool stopped(const std::atomic<bool>* stop)
{
    return stop && stop->load(std::memory_order_relaxed);
}

// Sorts rows stably by less: in parts, each on a thread of its own, then merged pairwise (a merge takes the
// earlier part's row first among equals, so the whole stays stable). False when stop was asked for.
template <typename Less>
bool stableSortParts(std::vector<Keyed>& rows, const Less& less, const std::atomic<bool>* stop)
{
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
    const size_t parts = std::min(threads, std::max<size_t>(1, rows.size() / kPartSize));
    if (parts <= 1) {
        std::stable_sort(rows.begin(), rows.end(), less);
        return !stopped(stop);
    }
    std::vector<size_t> bounds;
    for (size_t p = 0; p <= parts; ++p)
        bounds.push_back(rows.size() * p / parts);
    {
        std::vector<std::thread> sorters;
        for (size_t p = 0; p < parts; ++p)
            sorters.emplace_back([&rows, &less, &bounds, stop, p] {
                if (!stopped(stop))
                    std::stable_sort(rows.begin() + ptrdiff_t(bounds[p]),
                                     rows.begin() + ptrdiff_t(bounds[p + 1]), less);
            });
        for (std::thread& t : sorters)
            t.join();
    }
    std::vector<Keyed> merged(rows.size());
    while (bounds.size() > 2) {
        if (stopped(stop))
            return false;
        std::vector<size_t> next;
        std::vector<std::thread> mergers;
        for (size_t p = 0; p + 1 < bounds.size(); p += 2) {
            next.push_back(bounds[p]);
            if (p + 2 >= bounds.size()) { // an odd part out, carried over
                std::copy(rows.begin() + ptrdiff_t(bounds[p]), rows.begin() + ptrdiff_t(bounds[p + 1]),
                          merged.begin() + ptrdiff_t(bounds[p]));
                continue;
            }
            mergers.emplace_back([&rows, &merged, &less, &bounds, p] {
                std::merge(rows.begin() + ptrdiff_t(bounds[p]), rows.begin() + ptrdiff_t(bounds[p + 1]),
                           rows.begin() + ptrdiff_t(bounds[p + 1]), rows.begin() + ptrdiff_t(bounds[p + 2]),
                           merged.begin() + ptrdiff_t(bounds[p]), less);
            });
        }
        for (std::thread& t : mergers)
            t.join();
        next.push_back(rows.size());
        rows.swap(merged);
        bounds.swap(next);
    }
    return !stopped(stop);
}

template <typename Less>
bool stableSort(std::vector<Keyed>& rows, bool descending, Less less, const std::atomic<bool>* stop)
{
    if (descending)
        return stableSortParts(
            rows, [&less](const Keyed& a, const Keyed& b) { return less(b, a); }, stop);
    return stableSortParts(rows, less, stop);
}

enum class Kind { Number, Text, Empty };

Kind kindOf(QByteArrayView v, int64_t* number)
{
    if (v.isEmpty())
        return Kind::Empty;
    return wholeNumber(v, number) ? Kind::Number : Kind::Text;
}

// The place of a kind: numbers before texts ascending, texts before numbers descending, empty values last.
int rankOf(Kind kind, bool descending)
{
    switch (kind) {
    case Kind::Number:
        return descending ? 1 : 0;
    case Kind::Text:
        return descending ? 0 : 1;
    case Kind::Empty:
        break;
    }
    return 2;
}

// Whether text a comes before text b ascending: their folded bytes compared.
bool textBefore(QByteArrayView a, QByteArrayView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const unsigned char x = fold(static_cast<unsigned char>(a[i])),
                            y = fold(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

} // namespace

std::vector<int> sortedOrder(const std::vector<QByteArrayView>& values, bool descending,
                             const std::atomic<bool>* stop)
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
    if (stopped(stop) ||
        !stableSort(
            numbers, descending, [](const Keyed& a, const Keyed& b) { return a.key < b.key; }, stop))
        return {};
    const char* const base = folded.data();
    const bool sorted = stableSort(
        texts, descending,
        [&spans, base](const Keyed& a, const Keyed& b) {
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
        },
        stop);
    if (!sorted)
        return {};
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

bool sortsBefore(QByteArrayView a, QByteArrayView b, bool descending)
{
    int64_t x = 0, y = 0;
    const Kind kindA = kindOf(a, &x), kindB = kindOf(b, &y);
    if (kindA != kindB)
        return rankOf(kindA, descending) < rankOf(kindB, descending);
    switch (kindA) {
    case Kind::Number:
        return descending ? y < x : x < y;
    case Kind::Text:
        return descending ? textBefore(b, a) : textBefore(a, b);
    case Kind::Empty:
        break;
    }
    return false;
}
