/*
 * Computes sort orders without moving the data: both functions start from the positions 0, 1, 2
 * and so on, and sort those by keys looked up in the caller's lists. The caller applies the result
 * to all its parallel lists.
 */
#include "analysis/procedures/means/MeansSort.h"

#include <algorithm>
#include <numeric>

#include "base/NumberText.h"

namespace {

std::vector<std::size_t> Identity(std::size_t n) {
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    return order;
}

} // namespace

std::vector<std::size_t> StubOrder(const std::vector<double>& means, const std::vector<std::string>& labels,
                                   const std::string& totalLabel, bool descending) {
    std::vector<std::size_t> order = Identity(means.size());
    if (order.size() < 2) return order;
    auto first = order.begin();
    auto last = order.end();
    // A total entry at either end is taken out of the sorted range. With labels Total, A, B and
    // means 3, 5, 4, the ascending order is 0, 2, 1.
    if (labels.front() == totalLabel) ++first;
    if (labels.back() == totalLabel && last - first > 0) --last;
    if (last - first < 2) return order;
    // Descending order turns the comparison round instead of reversing the result, which would
    // also reverse entries with equal means.
    std::stable_sort(first, last, [&](std::size_t a, std::size_t b) {
        return descending ? means[a] > means[b] : means[a] < means[b];
    });
    return order;
}

std::vector<std::size_t> CategoryOrder(const std::vector<std::string>& entries,
                                       const std::vector<double>& counts, CategoryKey key, bool alphanumeric,
                                       bool descending) {
    std::vector<std::size_t> order = Identity(entries.size());
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (key == CategoryKey::Frequency) return descending ? counts[a] > counts[b] : counts[a] < counts[b];
        // Numeric codes compare by value, so "2=" comes before "10="; as text, "10=" would come
        // first.
        if (!alphanumeric) {
            const double x = Val(entries[a]);
            const double y = Val(entries[b]);
            return descending ? x > y : x < y;
        }
        return descending ? entries[b] < entries[a] : entries[a] < entries[b];
    });
    return order;
}
