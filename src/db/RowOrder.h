#pragma once
#include <QByteArrayView>

#include <atomic>
#include <vector>

// The order of rows sorted by the values of one column, as a grid sorts when its column title is clicked.
// The sort is stable in both directions (rows with equal values keep their order) and empty values come
// last in both. Whole numbers compare as numbers and come before other texts; texts compare by their
// UTF-8 bytes with the ASCII letters folded to lower case, so "apple" and "Apple" are equal and "B" follows
// "a". Returns the positions of the values in their new order. Many values are sorted in parts on several
// threads, then merged. When stop is given and becomes true meanwhile, the sort gives up early and returns
// an empty order.
std::vector<int> sortedOrder(const std::vector<QByteArrayView>& values, bool descending,
                             const std::atomic<bool>* stop = nullptr);

// Whether a comes before b in that order (false for equal values, which keep their order).
bool sortsBefore(QByteArrayView a, QByteArrayView b, bool descending);
