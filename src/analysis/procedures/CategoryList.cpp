/*
 * Builds a variable's categories, adds up weights in them, and sorts or prunes category vectors.
 * Labels go in first; CountTally then sends each text through Assign, which finds a category or
 * may append one. The lookup stores positions in the category vector, so reordering or removing
 * entries belongs after the last Assign, or later fields would be counted in the wrong place.
 */
#include "analysis/procedures/CategoryList.h"

#include <utility>

#include "base/NumberText.h"
#include "base/StringFunctions.h"

CategoryList::CategoryList(CodeMatching matching, CategoryCreation creation, std::size_t limit)
    : creation_(creation), limit_(limit), lookup_(matching) {}

void CategoryList::AddLabelled(std::string code, std::string label) {
    // The size before the push is the new position, and the code must be read before it is moved.
    // A repeated code still gets its own category, but fields go to the first one.
    lookup_.Add(code, categories_.size());
    categories_.push_back({std::move(code), std::move(label), 0});
    ++labelCount_;
}

void CategoryList::AddValueLabels(std::string_view responses) {
    for (ValueLabelEntry& entry : ReadValueLabelEntries(responses))
        AddLabelled(std::move(entry.Code), std::move(entry.Label));
}

std::optional<std::size_t> CategoryList::Assign(std::string_view field) {
    field = TrimBlanks(field);
    if (const auto at = lookup_.Find(field)) return at;
    if (field.empty() || creation_ == CategoryCreation::FromLabels) return std::nullopt;
    // Labelled categories use up the limit too: with a limit of 3 and 2 labels, one new value is
    // accepted and the next refused.
    if (categories_.size() + 1 > limit_) {
        overflowed_ = true;
        return std::nullopt;
    }
    lookup_.Add(field, categories_.size());
    categories_.push_back({std::string(field), std::string(), 0});
    return categories_.size() - 1;
}

void CategoryList::CountTally(std::span<const TalliedText> texts) {
    for (const TalliedText& t : texts) {
        Total += t.Weight;
        if (const auto at = Assign(t.Text))
            categories_[*at].Count += t.Weight;
        else
            Missing += t.Weight;
    }
}

bool ShellSort(std::size_t n, const std::function<bool(std::size_t, std::size_t)>& outOfOrder,
               const std::function<void(std::size_t, std::size_t)>& swap, const std::function<bool()>& stop) {
    std::size_t gap = n;
    for (;;) {
        // For n = 5 the gaps are 2, then 1; for n below 2 the first halving gives 0 and nothing is
        // compared.
        gap /= 2;
        if (gap == 0) return true;
        for (std::size_t i = 0; i + gap < n; ++i) {
            std::size_t j = i;
            for (;;) {
                if (stop && stop()) return false;
                if (!outOfOrder(j, j + gap)) break;
                swap(j, j + gap);
                // j is unsigned, so this test must come before the subtraction.
                if (j < gap) break;
                j -= gap;
            }
        }
    }
}

bool SortCategories(std::vector<Category>& categories, CategorySortKey key, CodeMatching matching,
                    bool descending, std::size_t kept, const std::function<bool()>& stop) {
    if (kept >= categories.size()) return true;
    const std::size_t n = categories.size() - kept;
    if (n < 2) return true;
    std::vector<double> values;
    if (key == CategorySortKey::Code && matching == CodeMatching::Numeric) {
        values.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            values.push_back(Val(categories[i].Code));
    }
    auto greater = [&](std::size_t a, std::size_t b) {
        if (key == CategorySortKey::Count) return categories[a].Count > categories[b].Count;
        if (!values.empty()) return values[a] > values[b];
        return categories[a].Code > categories[b].Code;
    };
    auto outOfOrder = [&](std::size_t j, std::size_t k) {
        // Exchanging the arguments instead of negating the result keeps equal keys from counting
        // as out of order.
        return descending ? greater(k, j) : greater(j, k);
    };
    auto swap = [&](std::size_t j, std::size_t k) {
        std::swap(categories[j], categories[k]);
        // The parsed numbers must move with their categories, since greater reads both by
        // position.
        if (!values.empty()) std::swap(values[j], values[k]);
    };
    return ShellSort(n, outOfOrder, swap, stop);
}

void RemoveEmptyCategories(std::vector<Category>& categories) {
    // The negated test also removes a NaN count.
    std::erase_if(categories, [](const Category& c) { return !(c.Count > 0); });
}
