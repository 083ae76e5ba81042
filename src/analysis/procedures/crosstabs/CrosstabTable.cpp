/*
 * Builds the table that the statistics and printing work on, and keeps its cells, categories and
 * totals in step. MakeCrosstabTable puts the counted cells in display order, ReduceTable then
 * drops the categories that do not count, and both end in RetotalTable so that the totals match
 * the cells. MatchingDiagonal reads the codes as they stand in the table, so it belongs after the
 * reduction: its indexes no longer fit once rows or columns are dropped.
 */
#include "analysis/procedures/crosstabs/CrosstabTable.h"

#include "base/NumberText.h"

CrosstabTable MakeCrosstabTable(const CrosstabCounts& counts, const CrosstabCategoryList& rows,
                                const CrosstabCategoryList& columns, const std::vector<int>& rowOrder,
                                const std::vector<int>& columnOrder) {
    CrosstabTable table;
    // The categories are copied as they come, while the cells are reordered below, so the lists
    // must already be sorted in the way the order vectors describe.
    table.RowCategories = rows.Items();
    table.ColumnCategories = columns.Items();
    table.Counts = ContingencyTable(counts.Rows, counts.Columns);
    for (int i = 0; i < counts.Rows; ++i) {
        // With rowOrder {2, 0, 1}, the first row of the table takes its cells from counted row 2.
        const int from = rowOrder.empty() ? i : rowOrder[static_cast<size_t>(i)];
        for (int j = 0; j < counts.Columns; ++j)
            table.Counts.At(i, j) =
                counts.At(from, columnOrder.empty() ? j : columnOrder[static_cast<size_t>(j)]);
    }
    table.Missing = counts.Missing;
    RetotalTable(table);
    return table;
}

// Categories and Missing are not touched. Code that replaces Counts has to call this before the
// totals are read again.
void RetotalTable(CrosstabTable& table) {
    const ContingencyTable& t = table.Counts;
    table.RowTotals.assign(static_cast<size_t>(t.Rows), 0.0);
    table.ColumnTotals.assign(static_cast<size_t>(t.Columns), 0.0);
    table.ValidTotal = 0.0;
    for (int i = 0; i < t.Rows; ++i) {
        table.RowTotals[static_cast<size_t>(i)] = t.RowTotal(i);
        table.ValidTotal += table.RowTotals[static_cast<size_t>(i)];
    }
    for (int j = 0; j < t.Columns; ++j)
        table.ColumnTotals[static_cast<size_t>(j)] = t.ColumnTotal(j);
}

void ReduceTable(CrosstabTable& table, bool keepZeroCategories) {
    const ContingencyTable& in = table.Counts;
    table.ZeroRowsKept = 0;
    table.ZeroColumnsKept = 0;
    std::vector<int> keptRows;
    for (int i = 0; i < in.Rows; ++i) {
        const double total = in.RowTotal(i);
        // Negative weights can bring a total below 0; such a row is dropped even when zero
        // categories are kept.
        if (total == 0.0 && keepZeroCategories) {
            ++table.ZeroRowsKept;
            keptRows.push_back(i);
        } else if (total > 0.0) {
            keptRows.push_back(i);
        }
    }
    // Columns are totalled over the rows that stay.
    std::vector<int> keptColumns;
    // With rows (0, 5) and (2, -6), the second row totals -4 and goes. The first column then
    // totals 0, not 2, and is dropped too unless zero categories are kept.
    for (int j = 0; j < in.Columns; ++j) {
        double total = 0.0;
        for (const int i : keptRows)
            total += in.At(i, j);
        if (total == 0.0 && keepZeroCategories) {
            ++table.ZeroColumnsKept;
            keptColumns.push_back(j);
        } else if (total > 0.0) {
            keptColumns.push_back(j);
        }
    }
    ContingencyTable out(static_cast<int>(keptRows.size()), static_cast<int>(keptColumns.size()));
    std::vector<CrosstabCategory> rows;
    std::vector<CrosstabCategory> columns;
    for (size_t a = 0; a < keptRows.size(); ++a) {
        rows.push_back(table.RowCategories[static_cast<size_t>(keptRows[a])]);
        for (size_t b = 0; b < keptColumns.size(); ++b)
            out.At(static_cast<int>(a), static_cast<int>(b)) = in.At(keptRows[a], keptColumns[b]);
    }
    for (const int j : keptColumns)
        columns.push_back(table.ColumnCategories[static_cast<size_t>(j)]);
    // The name "in" refers to table.Counts itself, so all cells must have been copied before this
    // move.
    table.Counts = std::move(out);
    table.RowCategories = std::move(rows);
    table.ColumnCategories = std::move(columns);
    RetotalTable(table);
}

// Rows coded 1, 2, 3 against columns coded 3, 1, 2 give {1, 2, 0}: the order may differ, but each
// row needs exactly one column.
std::vector<int> MatchingDiagonal(const CrosstabTable& table, bool numericCodes) {
    const int n = table.Rows();
    if (n != table.Columns()) return {};
    auto same = [&](const std::string& a, const std::string& b) {
        // An empty code is compared as text even for numeric variables, so that it does not match
        // a code of 0.
        if (!numericCodes || a.empty() || b.empty()) return a == b;
        return Val(a) == Val(b);
    };
    std::vector<int> diagonal(static_cast<size_t>(n), -1);
    std::vector<bool> taken(static_cast<size_t>(n), false);
    for (int i = 0; i < n; ++i) {
        // The search goes on after a match, because only then is a second column with the same
        // code noticed.
        for (int j = 0; j < n; ++j) {
            if (!same(table.RowCategories[static_cast<size_t>(i)].Code,
                      table.ColumnCategories[static_cast<size_t>(j)].Code))
                continue;
            // A category listed twice on either side cannot be paired.
            if (taken[static_cast<size_t>(j)] || diagonal[static_cast<size_t>(i)] >= 0) return {};
            diagonal[static_cast<size_t>(i)] = j;
            taken[static_cast<size_t>(j)] = true;
        }
        if (diagonal[static_cast<size_t>(i)] < 0) return {};
    }
    return diagonal;
}
