#pragma once
// The category list of a tabulated variable: first its value labels, in
// label order, then (when categories are created from the data) every other
// value met, in order of first appearance. Fields are assigned to the first
// category whose code they match (CategoryCodes.h); a blank field, or with
// categories from labels only an unlabelled one, belongs to none.
//
// The list has no fixed capacity: a caller that needs a limit gives it, and
// is told when the data would pass it.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/procedures/CategoryCodes.h"
#include "analysis/procedures/FieldTally.h"

struct Category {
    std::string Code;
    std::string Label; // empty for a category made from the data
    double Count = 0;  // weighted
};

enum class CategoryCreation { FromLabels, FromLabelsAndData };

class CategoryList {
public:
    CategoryList(CodeMatching matching, CategoryCreation creation, std::size_t limit);

    // Appends a category of a value label (or of anything else the caller
    // names, such as the variables of a dichotomy group).
    void AddLabelled(std::string code, std::string label);
    // The value labels of a value-label text.
    void AddValueLabels(std::string_view responses);

    // The category a field belongs to (a new one from the data when the
    // list creates them); empty when the field belongs to none, or when a new
    // category would pass the limit (Overflowed() then tells).
    std::optional<std::size_t> Assign(std::string_view field);
    bool Overflowed() const { return overflowed_; }

    // Counts the tallied texts of one variable: each adds its weight to its
    // category or to the missing weight, and to the total.
    void CountTally(std::span<const TalliedText> texts);

    std::vector<Category>& Categories() { return categories_; }
    const std::vector<Category>& Categories() const { return categories_; }
    std::size_t LabelCount() const { return labelCount_; }
    double Total = 0;   // weight of every field counted
    double Missing = 0; // weight of the fields that belong to no category
    double Valid() const { return Total - Missing; }

private:
    CategoryCreation creation_;
    std::size_t limit_;
    bool overflowed_ = false;
    std::size_t labelCount_ = 0;
    std::vector<Category> categories_;
    CodeLookup lookup_;
};

// The Shell sort the tables use (gaps halving from n, gap insertion within
// each), over positions 0..n-1: `outOfOrder(j, k)` (j before k) asks whether
// two positions must change places, `swap` exchanges them. Equal keys are
// never swapped. `stop` is asked before every comparison; the sort ends at
// once (false) when it says so.
bool ShellSort(std::size_t n, const std::function<bool(std::size_t, std::size_t)>& outOfOrder,
               const std::function<void(std::size_t, std::size_t)>& swap, const std::function<bool()>& stop);

// How categories are sorted: by their counts, or by their codes (as numbers
// for a numeric variable, as text, by character code, otherwise).
enum class CategorySortKey { Count, Code };

// Sorts the categories but the last `kept` ones; false when stopped.
bool SortCategories(std::vector<Category>& categories, CategorySortKey key, CodeMatching matching,
                    bool descending, std::size_t kept, const std::function<bool()>& stop);

// Removes the categories whose count is not above 0.
void RemoveEmptyCategories(std::vector<Category>& categories);
