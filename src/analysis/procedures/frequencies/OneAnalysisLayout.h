#pragma once
// The geometry of a one-analysis table (twips): the row-label column, the
// cells and the gaps before them, the tab stops of the column headings and
// of the numbers, and the column headings wrapped to at most five lines,
// bottom-aligned, with the codes on a sixth line. Pure computations; the
// writer is given the positions.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analysis/procedures/frequencies/OneAnalysisOptions.h"

// The most columns one set of tab stops takes: a panel of a wider table.
inline constexpr int kPanelColumns = 13;

struct OneAnalysisGeometry {
    int32_t LabelColumnWidth = 0;
    int32_t CellWidth = 0;
    int32_t ColumnGap = 0;
    int ShownColumns = 0;
    int32_t TableWidth = 0; // ShownColumns x (CellWidth + ColumnGap)
    int32_t PercentTextWidth = 0;
};

// LW, CS and CW in twips; with EW=N the label column takes the room the
// columns leave (at most LW and the widest label), and when not even one
// more cell would fit it becomes the widest label / 1.7 and the cells share
// what is left; with EW=Y the label column keeps LW and the cells narrow when
// the table is wider than the page.
OneAnalysisGeometry ComputeColumnWidths(const OneAnalysisOptions& options, int shownColumns,
                                        int32_t printableWidth, int32_t rowLabelWidth,
                                        int32_t percentTextWidth);

// Heading stops of the shown columns by justification ('l', 'r', 'c'; any
// other reads as 'r'), and one more, right-aligned, at the table's right
// edge.
std::vector<int32_t> HeadingStopPositions(const OneAnalysisGeometry& g, char justification);
// The 14 right-aligned stops of the numbers, placed so that they stand under
// their headings.
std::vector<int32_t> BodyStopPositions(const OneAnalysisGeometry& g, char justification);

// Lines 1..6 of each shown column's heading (entry 0 unused): the wrapped
// label on lines 5, 4, ... (its last line on line 5; a label of more than
// five lines keeps four and joins the fifth and sixth, cut with dots), the
// code on line 6 when codes are printed.
struct ColumnHeadings {
    std::vector<std::array<std::string, 7>> Lines;
    int FirstHeadLine = 6;
    int LastHeadLine = 5;
};
using WrapText = std::function<std::vector<std::string>(const std::string& text)>;
using ShortenText = std::function<std::string(const std::string& text)>;
ColumnHeadings WrapColumnHeadings(const std::vector<std::string>& labels,
                                  const std::vector<std::string>& codes, bool printCodes,
                                  const WrapText& wrap, const ShortenText& shorten);

// The shown columns split into panels of at most kPanelColumns.
std::vector<std::vector<int>> ColumnPanels(const std::vector<int>& shownColumns);
