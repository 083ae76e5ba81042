/*
 * Builds, matches and orders the categories of a crosstab variable. ValueLabelItems cuts the label
 * text into code and label pairs. CrosstabCategoryList holds such pairs in items_, with the
 * numeric value of each code at the same index of values_. Match compares a field value with these
 * two lists, and MatchOrAdd appends the value when nothing matches. The two sorts then move both
 * lists together and report the old index of each place, so that counts made under the old indexes
 * can still be found.
 */
#include "analysis/procedures/crosstabs/CrosstabCategories.h"

#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"

namespace {

// Greater for the sorts: numeric value, or the codes' bytes.
bool Greater(bool numeric, double a, double b, const std::string& codeA, const std::string& codeB) {
    return numeric ? a > b : codeA.compare(codeB) > 0;
}

} // namespace

std::string DisplayLabelOf(const CrosstabVariable& variable, Labeling labeling) {
    const std::string numberForm = "V" + IntegerText(variable.OriginalNumber);
    std::string chosen;
    switch (labeling) {
    case Labeling::Expanded:
        chosen = variable.Question;
        break;
    case Labeling::Normal:
        chosen = variable.Name;
        break;
    case Labeling::Compressed:
        chosen = numberForm;
        break;
    case Labeling::Unset:
        break;
    }
    if (!chosen.empty()) return chosen;
    if (!variable.Question.empty()) return variable.Question;
    if (!variable.Name.empty()) return variable.Name;
    return numberForm;
}

// Tests the characters, not the form: "1-2" passes whole and is left to Val, while "12A" becomes
// empty. An empty value comes back empty.
std::string_view BlankNonNumeric(std::string_view value) {
    return value.find_first_not_of("0123456789.+-ED ") == std::string_view::npos ? value : std::string_view();
}

std::string CanonicalNumberText(std::string_view value) {
    return NumberToText(Val(value));
}

// "1=Yes;x^^2=No^^3=Maybe" gives 1/Yes and 2/No: the ";x" is cut off, and the last piece has no
// marker after it, so the loop ends before reading it.
std::vector<LabelItem> ValueLabelItems(std::string_view responses, bool trimLabel) {
    std::vector<LabelItem> items;
    for (;;) {
        const size_t marker = responses.find(LineBreakMarker);
        if (marker == std::string_view::npos) break;
        std::string_view item = responses.substr(0, marker);
        responses.remove_prefix(marker + LineBreakMarker.size());
        const size_t semicolon = item.find(';');
        if (semicolon != std::string_view::npos) item = item.substr(0, semicolon);
        const size_t equals = item.find('=');
        // An item whose ";" comes before its "=" has no code left: passed over.
        if (item.empty() || equals == std::string_view::npos) continue;
        LabelItem entry;
        entry.Code = std::string(TrimBlanks(item.substr(0, equals)));
        std::string_view label = item.substr(equals + 1);
        if (trimLabel) {
            label = TrimRightBlanks(label);
        }
        entry.Label = std::string(label);
        items.push_back(std::move(entry));
    }
    return items;
}

void CrosstabCategoryList::Add(std::string code, std::string label) {
    // Reads the code before the next line moves it away. Both vectors must grow together, because
    // Match pairs them by index.
    values_.push_back(numeric_ ? Val(code) : 0.0);
    items_.push_back({std::move(code), std::move(label)});
}

bool CrosstabCategoryList::Matches(const CrosstabCategory& category, double categoryValue,
                                   std::string_view value, double numericValue) const {
    if (!numeric_) return category.Code == value;
    // Emptiness is settled before the numbers are compared. Match gives an empty value the number
    // 0.0, which would otherwise fall into the category with code "0".
    if (category.Code.empty() || value.empty()) return category.Code.empty() && value.empty();
    return categoryValue == numericValue;
}

int CrosstabCategoryList::Match(std::string_view value) const {
    if (numeric_) value = BlankNonNumeric(value);
    const double number = numeric_ && !value.empty() ? Val(value) : 0.0;
    for (size_t i = 0; i < items_.size(); ++i)
        if (Matches(items_[i], values_[i], value, number)) return static_cast<int>(i);
    return -1;
}

int CrosstabCategoryList::MatchOrAdd(std::string_view value, bool keepEmpty) {
    const int found = Match(value);
    if (found >= 0) return found;
    if (keepEmpty) {
        // The text is kept as it came, without canonical form: a numeric control value "007" stays
        // "007", though a later "7" still matches it by value.
        Add(std::string(numeric_ ? BlankNonNumeric(value) : value), std::string());
        return Count() - 1;
    }
    if (numeric_) value = BlankNonNumeric(value);
    if (value.empty()) return -1;
    Add(numeric_ ? CanonicalNumberText(value) : std::string(value), std::string());
    return Count() - 1;
}

void CrosstabCategoryList::Sort(std::vector<int>& order) {
    const int n = Count();
    order.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[static_cast<size_t>(i)] = i;
    // Items, values and old indexes have to be swapped as one, or later matches and the caller's
    // reordering would point to the wrong category.
    auto swapEntries = [&](size_t a, size_t b) {
        std::swap(items_[a], items_[b]);
        std::swap(values_[a], values_[b]);
        std::swap(order[a], order[b]);
    };
    // Entries counted from 1 as the gaps are.
    for (int gap = n / 2; gap > 0; gap /= 2) {
        for (int j = 1; j <= n - gap; ++j) {
            for (int i = j; i >= 1; i -= gap) {
                const size_t a = static_cast<size_t>(i - 1);
                const size_t b = static_cast<size_t>(i - 1 + gap);
                if (!Greater(numeric_, values_[a], values_[b], items_[a].Code, items_[b].Code)) break;
                swapEntries(a, b);
            }
        }
    }
}

// Numeric codes "2", "1", "01" come out with order {2, 1, 0}: "01" ties with "1" and stands later,
// so it is taken first and written as "1".
void CrosstabCategoryList::SortSelecting(std::vector<int>& order) {
    std::vector<CrosstabCategory> items;
    std::vector<double> values;
    std::vector<int> left(items_.size());
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = static_cast<int>(i);
    order.clear();
    while (!left.empty()) {
        size_t best = 0;
        for (size_t k = 1; k < left.size(); ++k) {
            const size_t a = static_cast<size_t>(left[k]);
            const size_t b = static_cast<size_t>(left[best]);
            // "Not greater" takes the later of equal codes.
            if (!Greater(numeric_, values_[a], values_[b], items_[a].Code, items_[b].Code)) best = k;
        }
        const size_t chosen = static_cast<size_t>(left[best]);
        // A copy, since items_ is still read by index in the following rounds. The numeric value
        // is carried over unchanged beside the rewritten code.
        CrosstabCategory category = items_[chosen];
        if (numeric_ && !category.Code.empty()) category.Code = CanonicalNumberText(category.Code);
        items.push_back(std::move(category));
        values.push_back(values_[chosen]);
        order.push_back(static_cast<int>(chosen));
        // Erasing keeps the remaining indexes ascending, which the rule for equal codes depends
        // on.
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(best));
    }
    items_ = std::move(items);
    values_ = std::move(values);
}
