#pragma once
// Where a crosstab goes on the page: the stub and column widths, how many
// category columns fit beside the stub, how a wide table is cut into column
// blocks and a long one into row blocks, and the RTF row definitions.
// Lengths are twips; columns and rows count from 0.

#include <string>
#include <string_view>

#include "analysis/procedures/crosstabs/CrosstabCells.h"
#include "analysis/procedures/crosstabs/CrosstabsOptions.h"

struct CrosstabTableGeometry {
    int StubWidth = 0;       // the first column, which holds the row labels
    int ColumnGap = 0;       // space between columns
    int ColumnPitch = 0;     // one category column with its gap
    int ColumnsPerBlock = 1; // category columns beside the stub, at least 1
};
// A name of its own: DESCRIPTIVE's TableGeometry is linked into the same
// programs, and two classes of one name break them.
using TableGeometry = CrosstabTableGeometry;

// From LW, CS, CW (already zoomed), EW, KY and the zoom. widestStubLabel is
// the widest stub text the table shows; with EW=N the stub narrows to it.
TableGeometry ComputeTableGeometry(const CrosstabsOptions& options, int widestStubLabel, int printableWidth);

// The last column of the block that starts at firstColumn. The table's last
// column never ends a block on its own when the block could hold it and
// more: it goes to the next block, where the Totals column follows it.
int LastColumnOfBlock(int firstColumn, int columnsPerBlock, int columnCount);

// Lines the statistics block after the table needs on the same page.
int StatsReserveLines(TableKind kind, bool printStatistics, int rows, int columns);

// The last row of the block that starts at firstRow, when `available` twips
// are left below the header rows: each row takes its content lines and a
// spacer line. At least one row goes on every page; the last row moves to
// the next page when it would leave less than three lines for the totals.
// With the ecology option every row goes on.
int LastRowOfBlock(int firstRow, int rowCount, int available, int lineHeight, int cellLineCount,
                   bool ecology);

// The row definition of a block: the stub cell's edge, then each category
// column's edge (and the Totals column's), ruled below when `ruleBelow`.
std::string TableRowDefinition(int stubWidth, int columnPitch, int cells, bool ruleBelow);

// The "\line " count that puts a category label of labelHeight on the
// bottom line of a header row of headerHeight.
int PadLineCount(int headerHeight, int labelHeight, int lineHeight);
