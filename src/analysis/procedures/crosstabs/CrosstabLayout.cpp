/*
 * Works out the measures and cuts of a crosstab page by plain arithmetic, without writing
 * anything. Option lengths are multiplied by 1440, the twips in an inch, and Fix drops the
 * fraction. The geometry comes first; its stub width, pitch and columns per block then feed the
 * functions that cut blocks and define rows.
 */
#include "analysis/procedures/crosstabs/CrosstabLayout.h"

#include <algorithm>
#include <cmath>

#include "analysis/procedures/ResultsTable.h"
#include "base/NumberText.h"

TableGeometry ComputeTableGeometry(const CrosstabsOptions& options, int widestStubLabel, int printableWidth) {
    TableGeometry g;
    g.StubWidth = static_cast<int>(Fix(options.LabelingWidth * 1440.0));
    g.ColumnGap = static_cast<int>(Fix(options.ColumnSpacing * 1440.0));
    g.ColumnPitch = static_cast<int>(Fix(g.ColumnGap + options.ColumnWidth * 1440.0));
    if (!options.ExactWidth && widestStubLabel + g.ColumnGap < g.StubWidth)
        g.StubWidth = widestStubLabel + g.ColumnGap;
    // This replaces whatever width was set above, even under ExactWidth, when the widest label is
    // narrower than one zoomed inch.
    if (options.PrintKey && widestStubLabel < options.ZoomFactor * 1440.0)
        g.StubWidth = static_cast<int>(std::lround(options.ZoomFactor * 1440.0));
    if (g.ColumnPitch < 1) g.ColumnPitch = 1;
    // A stub as wide as the page still leaves one column per block; the
    // block then runs past the margin instead of never advancing.
    g.ColumnsPerBlock =
        std::max(1, static_cast<int>(Fix(static_cast<double>(printableWidth - g.StubWidth) / g.ColumnPitch)));
    return g;
}

int LastColumnOfBlock(int firstColumn, int columnsPerBlock, int columnCount) {
    int last = firstColumn + std::max(columnsPerBlock, 1) - 1;
    // With 10 columns and 5 per block the blocks are 0-4, 5-8 and 9. A block with more places than
    // columns left keeps the last column, since Totals still fits.
    if (last == columnCount - 1 && last - 1 >= firstColumn) return last - 1;
    return std::min(last, columnCount - 1);
}

int StatsReserveLines(TableKind kind, bool printStatistics, int rows, int columns) {
    if (kind == TableKind::Residual) return 0;
    if (!printStatistics) return 5;
    if (rows != columns) return 11;
    return rows == 2 ? 13 : 12;
}

int LastRowOfBlock(int firstRow, int rowCount, int available, int lineHeight, int cellLineCount,
                   bool ecology) {
    if (ecology) return rowCount - 1;
    const int rowHeight = std::max(1, lineHeight * (cellLineCount + 1));
    const int fit = std::max(1, available / rowHeight);
    int last = std::min(firstRow + fit - 1, rowCount - 1);
    if (last == rowCount - 1) {
        // With 3000 twips, lines of 240 and 2 cell lines, a row takes 720 and 4 fit. If the table
        // ends there, 120 are left, less than 720, so the fourth row moves on.
        const int remaining = available - (last - firstRow + 1) * rowHeight;
        if (remaining < 3 * lineHeight && last - 1 >= firstRow) --last;
    }
    return last;
}

std::string TableRowDefinition(int stubWidth, int columnPitch, int cells, bool ruleBelow) {
    std::vector<CellBoundary> boundaries{{stubWidth, false, false}};
    // Edges are running positions, not widths: stub 1440 and pitch 1000 give 1440, 2440, 3440.
    int x = stubWidth;
    for (int k = 0; k < cells; ++k) {
        x += columnPitch;
        boundaries.push_back({x, false, ruleBelow});
    }
    return CellRowDefinition(boundaries);
}

int PadLineCount(int headerHeight, int labelHeight, int lineHeight) {
    if (lineHeight <= 0) return 0;
    // A header of 720 over a label of 240 with lines of 240 gives 3 - 1 = 2 breaks.
    const double lines =
        static_cast<double>(headerHeight) / lineHeight - static_cast<double>(labelHeight) / lineHeight;
    return std::max(0, static_cast<int>(Fix(lines)));
}
