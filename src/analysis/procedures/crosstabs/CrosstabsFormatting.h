#pragma once
// Texts of numbers and lists in the crosstabs tables.

#include <string>
#include <string_view>

// Field n (from 0) of a comma-separated list with the 1-based positions of
// the commas before (0 for field 0) and after it (0 when there is none).
// Joining the first `start` characters with the text after `end` removes the
// field and one comma. A list with fewer than n commas has no field n:
// empty, both positions 0.
struct ListField {
    std::string Text;
    int Start = 0;
    int End = 0;
};
ListField GetListField(std::string_view list, int n);

// A statistic with exactly `decimals` places (0 counts as 1), at least one
// digit before the point, no grouping: 3 -> "3.0", 0.5 at 2 -> "0.50".
std::string FormatFixedDecimals(float value, int decimals);

// The number formats of one table level.
struct CellFormats {
    std::string Count;    // counts and totals of the count and percent table
    std::string Percent;  // percentages, ending in the percent sign with PP=Y
    std::string Expected; // expected values, O - E, contributions
    std::string Observed; // observed counts of the contingency table
    std::string Residual; // the residual analysis
};
// fractionalCounts: a weighting print option is in force together with
// fractional counts, so counts show one decimal.
CellFormats MakeCellFormats(bool fractionalCounts, std::string_view percentSign);
