#pragma once
// The one-table report's layout: the cells formatted again so that each
// column is uniform, the column widths, the width check, the label column,
// the order of the rows and the columns of the table.
// Widths are twips measured in the results font by the caller's measurer.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/procedures/ResultsTable.h"
#include "analysis/procedures/descriptives/DescriptiveOptions.h"
#include "analysis/procedures/descriptives/ReportContent.h"

using TextWidth = std::function<int32_t(std::string_view)>;

// Rows 1..n of the table (row 0 holds the column labels).
struct OneTableRows {
    TableRow Labels; // the chosen columns' labels by statistic index
    std::vector<TableRow> Cells;
};

// Formats every chosen cell again: whole values of the whole-number columns
// (minimum, maximum, range, sum, median, mode, total) without decimals,
// every other value with the decimals of DP; a mode cell of several modes
// becomes "----", an interval "lower - upper". A cell of kNotComputed stays.
void FormatTableCells(OneTableRows& rows, const DescriptiveOptions& options);

struct TableGeometry {
    std::array<int32_t, kStatisticCount> ColumnWidths{}; // widest text, label included
    std::array<int32_t, kStatisticCount> ValueWidths{};  // widest value
    double ColumnGap = 0;                                // CS x 1440
    double TableWidth = 0; // gap + width over the chosen columns, each counted once
    int32_t LabelColumnWidth = 0;
    bool TooWide = false; // "Report is too wide for the paper."
};

// A label that takes more lines than this in the label column is written
// across the page instead, its values on the line below: a table of many
// statistics leaves the labels little room, and a question cut into five
// lines of two words each is hard to read.
inline constexpr int kLabelColumnLines = 2;

// Measures the columns and sizes the label column (to the widest label
// unless EW=Y keeps LW). Too wide when the columns (with LW under EW=Y) pass
// the printable width, or when more stops are needed than a paragraph holds.
TableGeometry MeasureOneTable(const OneTableRows& rows, const DescriptiveOptions& options,
                              int32_t widestLabel, int32_t printableWidth, const TextWidth& width);

// The order of the rows (indexes into Cells) after sorting by the first
// chosen column, ascending or descending as SV says, the last SortFixedRows
// rows staying in place; numbers are read from the formatted cells.
std::vector<std::size_t> SortedRowOrder(const OneTableRows& rows, const DescriptiveOptions& options);

// The table's columns for the table builder: the label column, the gap, a
// column per chosen statistic, the headings set as LJ asks; a heading not
// right-justified gets a stop at the table's right edge when the last
// column's values fill it.
ColumnLayout OneTableLayout(const OneTableRows& rows, const TableGeometry& geometry,
                            const DescriptiveOptions& options);

// The cells of a row after its label, each after a stop.
std::string RowCellsText(const TableRow& cells, const DescriptiveOptions& options);

// The justification of the table's labels: LJ, or "r" when not given.
std::string TableJustification(const DescriptiveOptions& options);
