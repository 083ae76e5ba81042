#pragma once
// The orders of the banner tables of means: stub entries by their overall
// means (a total entry at either end keeps its place), and the categories
// of a banner variable by code or by frequency. Each gives the new order as
// old positions; equal keys keep their order.

#include <cstddef>
#include <string>
#include <vector>

std::vector<std::size_t> StubOrder(const std::vector<double>& means, const std::vector<std::string>& labels,
                                   const std::string& totalLabel, bool descending);

enum class CategoryKey { Code, Frequency };
// `entries` are the categories' value-label entries (code "=" label);
// `counts` their counts in the first stub entry.
std::vector<std::size_t> CategoryOrder(const std::vector<std::string>& entries,
                                       const std::vector<double>& counts, CategoryKey key, bool alphanumeric,
                                       bool descending);
