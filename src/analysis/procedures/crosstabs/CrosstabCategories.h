#pragma once
// The categories of a crosstab's row, column and control variables: made
// from the value labels and, with CC=D, from the values found in the data,
// matched against field values, and ordered by code.

#include <string>
#include <string_view>
#include <vector>

#include "analysis/procedures/crosstabs/CrosstabsOptions.h"

// What the procedure knows of one variable of the table.
struct CrosstabVariable {
    int Number = 0;         // in the codebook the procedure reads
    int OriginalNumber = 0; // as the user knows it in the study
    std::string Name;
    std::string Question;
    std::string Responses; // value labels: "code=label^^" items
    int StartColumn = 0;   // from 1
    int Width = 0;
    bool Numeric = false; // format letter "N"; anything else is text
    std::string DisplayLabel;
};

// The name used in headings by the LB option; the first of question, name
// and "V" with the study number that is not empty when LB was never given or
// the chosen text is empty.
std::string DisplayLabelOf(const CrosstabVariable& variable, Labeling labeling);

// The value when it only holds characters of a number ("0123456789.+-ED "),
// else the empty text: what a numeric field is matched by.
std::string_view BlankNonNumeric(std::string_view value);

// The text under which a numeric code found in the data is kept: its value
// with up to 15 digits, no zero before the point, no trailing zeros, a sign
// only when negative ("007" -> "7", "1.50" -> "1.5", "-2" -> "-2").
std::string CanonicalNumberText(std::string_view value);

struct CrosstabCategory {
    std::string Code;
    std::string Label; // empty for a category found only in the data
};

// One value-label item: code and label.
struct LabelItem {
    std::string Code;
    std::string Label;
};
// The items of a value-label text: pieces ended by "^^" (a last piece without
// one is not read), each cut before its first ";"; pieces without "=" are
// passed over. The code is the trimmed text before the first "=", the label
// the text after it (trailing blanks removed when trimLabel).
std::vector<LabelItem> ValueLabelItems(std::string_view responses, bool trimLabel);

// The categories of one variable in index order, and the matching rule: the
// first category that matches a value wins. Text variables match codes
// exactly (case counts); numeric variables match by numeric value, after
// BlankNonNumeric, and an empty code collects the empty (and non-numeric)
// values.
class CrosstabCategoryList {
public:
    explicit CrosstabCategoryList(bool numeric = false) : numeric_(numeric) {}

    bool Numeric() const { return numeric_; }
    int Count() const { return static_cast<int>(items_.size()); }
    const CrosstabCategory& operator[](int index) const { return items_[static_cast<size_t>(index)]; }
    CrosstabCategory& operator[](int index) { return items_[static_cast<size_t>(index)]; }
    const std::vector<CrosstabCategory>& Items() const { return items_; }

    void Add(std::string code, std::string label);
    // Index of the first category matching the (trimmed) field value, or -1.
    int Match(std::string_view value) const;
    // With CC=D: the value becomes a category of its own when none matches,
    // numeric codes written canonically. A row or column value that is empty
    // (after BlankNonNumeric for numeric variables) becomes none; a control
    // value (keepEmpty) becomes one with an empty code, and keeps its text.
    // Returns the category's index or -1.
    int MatchOrAdd(std::string_view value, bool keepEmpty = false);

    // Ascending order of codes (numeric value or character codes) by the
    // program's Shell sort; `order` receives the old index of each new place.
    void Sort(std::vector<int>& order);
    // Lowest code first, the last of equal codes first among them; numeric
    // codes then written canonically (an empty code stays empty).
    void SortSelecting(std::vector<int>& order);

private:
    bool Matches(const CrosstabCategory& category, double categoryValue, std::string_view value,
                 double numericValue) const;
    bool numeric_ = false;
    std::vector<CrosstabCategory> items_;
    std::vector<double> values_; // numeric value of each code
};

// The crosstabs' own name for it. The class has a name of its own because
// the shared procedure module has a CategoryList too: two classes of one name
// in one program break the one-definition rule (the linker keeps one
// destructor for both, which frees the wrong members).
using CategoryList = CrosstabCategoryList;
