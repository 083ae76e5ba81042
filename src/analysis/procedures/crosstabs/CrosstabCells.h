#pragma once
// What the cells of a crosstab show: the stack of content lines of each cell
// (count, row %, column %, total % in the count and percent table; the
// residual analysis; observed and expected values), their number formats,
// the Totals column and rows, and the key in the table's corner.

#include <string>
#include <vector>

#include "analysis/procedures/crosstabs/CrosstabTable.h"
#include "analysis/procedures/crosstabs/CrosstabsFormatting.h"

enum class TableKind { CountPercent = 0, Residual = 1, Interaction = 2, ObservedExpected = 3 };

// Which content lines (1 N, 2 R, 3 C, 4 T) a table shows and where the
// stub label and the Totals column's values stand.
struct CellLayout {
    int PrintFormat = 0; // kCell... bits
    int LineCount = 0;
    int RowLabelLine = 0;
    int TotalCountLine = 0;   // 1 or 2; 0 none
    int TotalPercentLine = 0; // 3 or 4; 0 none

    bool Shows(int line) const { return (PrintFormat & (1 << line)) != 0; }
};

// The layout of the count and percent table for the PF mask; values the
// mask does not decide are kept from `previous`.
CellLayout SetCellLines(int printFormat, const CellLayout& previous);
// All four lines: the residual analysis and the contingency table.
CellLayout AllCellLines();

// The names of the lines shown, joined by "\line "; empty without KY.
std::string BuildCellKey(TableKind kind, const CellLayout& layout, bool printKey);

// The texts of one table's cells. For the contingency table it holds the
// expected values and contributions; for the residual analysis it computes
// residuals from the counts.
class CellContents {
public:
    // percentMultiplier: 1 with PP=Y (the format multiplies), else 100.
    // yatesAmount: the continuity correction of the table's chi-square.
    CellContents(TableKind kind, const CrosstabTable& table, const CellFormats& formats,
                 double percentMultiplier, double yatesAmount, double chiSquareSum);

    // Value of content line `line` (1..4) in row i, column j (from 0).
    std::string Cell(int i, int j, int line) const;
    // The Totals column of row i on `line`; empty when it shows nothing.
    std::string RowTotal(int i, int line, const CellLayout& layout) const;

    struct TotalsRow {
        std::string Stub;
        std::vector<std::string> Cells; // one per column
        std::string Total;
    };
    // The rows under the last data row (none for the residual analysis).
    std::vector<TotalsRow> TotalsRows(const CellLayout& layout) const;

    // Numbers behind the texts (tests, charts).
    double Expected(int i, int j) const;
    double Contribution(int i, int j) const;

private:
    std::string Percent(double part, double base) const;

    TableKind kind_;
    const CrosstabTable& table_;
    CellFormats formats_;
    double percentMultiplier_;
    double yatesAmount_;
    double chiSquareSum_;
    ContingencyTable expected_;
};
