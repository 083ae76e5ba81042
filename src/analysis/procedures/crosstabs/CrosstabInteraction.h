#pragma once
// The interaction analysis of a crosstab: for every 2x2 sub-table two rows
// and two columns can form, the log odds ratio, its standard error, the
// standardized value and its two-tailed probability.

#include <string>
#include <vector>

#include "analysis/procedures/crosstabs/CrosstabTable.h"

// "Absolute and Standardized Values of Interaction Effects  (DF = 9)": the
// count of 2x2 sub-tables r(r-1)c(c-1)/4 stands after "DF =".
std::string InteractionHeading(int rows, int columns);

struct InteractionLine {
    std::string Specification; // "1 & 2  With  1 & 3" (category codes, not RTF)
    std::string Lambda;
    std::string StandardError;
    std::string Z;
    std::string Probability;
};
// One line per sub-table in the order rows 1&2 with columns 1&2, 1&3, ...,
// then rows 1&3, ...; an all-empty sub-table has no line. Values print with
// DP decimals and a leading blank, probabilities with at least three
// decimals and no zero before the point.
std::vector<InteractionLine> InteractionLines(const CrosstabTable& table, int decimalPlaces);
