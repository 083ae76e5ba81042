#pragma once
// One crosstab as the tables, statistics and charts see it: the categories
// kept after empty ones are dropped, the weighted counts, their totals and
// the valid and missing totals.

#include <string>
#include <vector>

#include "analysis/procedures/crosstabs/CrosstabCategories.h"
#include "analysis/procedures/crosstabs/CrosstabCounter.h"
#include "analysis/stats/ContingencyTable.h"

struct CrosstabTable {
    std::vector<CrosstabCategory> RowCategories;
    std::vector<CrosstabCategory> ColumnCategories;
    ContingencyTable Counts;
    std::vector<double> RowTotals;
    std::vector<double> ColumnTotals;
    double ValidTotal = 0.0; // N: the sum of the kept row totals
    double Missing = 0.0;
    int ZeroRowsKept = 0;
    int ZeroColumnsKept = 0;

    int Rows() const { return Counts.Rows; }
    int Columns() const { return Counts.Columns; }
};

// The counted table with its categories. rowOrder and columnOrder give the
// counted index of each place (as the category sorts leave them); empty
// keeps the counted order.
CrosstabTable MakeCrosstabTable(const CrosstabCounts& counts, const CrosstabCategoryList& rows,
                                const CrosstabCategoryList& columns, const std::vector<int>& rowOrder = {},
                                const std::vector<int>& columnOrder = {});

// Totals the rows and columns and drops those whose total is not above 0;
// with keepZeroCategories a total of exactly 0 stays (and is counted as a
// kept zero row or column). N is the sum of the kept rows' totals.
void ReduceTable(CrosstabTable& table, bool keepZeroCategories);

// Totals again after the cells changed (equiweighting).
void RetotalTable(CrosstabTable& table);

// For each row, the column of the same category, when the rows and the
// columns list the same categories (compared by value for two numeric
// variables, by text otherwise) each once; nothing otherwise.
std::vector<int> MatchingDiagonal(const CrosstabTable& table, bool numericCodes);
