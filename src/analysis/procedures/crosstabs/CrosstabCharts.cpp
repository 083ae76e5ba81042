/*
 * Turns one crosstab level into chart blocks for the graph file. Three nested loops run over value
 * kind, orientation and legend side, and Skipped drops the combinations the settings exclude, so a
 * table yields at most twelve blocks. Each block gets its titles first, then the labels of its
 * legend series, then its values as text. The same counts serve every block; the legend side
 * decides whether rows or columns become the axis.
 */
#include "analysis/procedures/crosstabs/CrosstabCharts.h"

#include <cmath>

#include "base/NumberText.h"

namespace {

// The values give the order of the blocks and index kKindWords, so the two must be changed
// together.
enum ValueKind { kPercents = 0, kCounts = 1, kResiduals = 2 };

// A setting of 0 or 1 drops the other choice, and any other value drops neither: with
// VerticalHorizontalBoth = 2 both orientations are drawn. Residuals depend on their own switch and
// are not affected by PercentCountBoth.
bool Skipped(const CrosstabChartSettings& s, int kind, int orientation) {
    if (orientation == 0 && s.VerticalHorizontalBoth == 1) return true;
    if (orientation == 1 && s.VerticalHorizontalBoth == 0) return true;
    if (kind == kPercents && s.PercentCountBoth == 1) return true;
    if (kind == kCounts && s.PercentCountBoth == 0) return true;
    return kind == kResiduals && !s.Residuals;
}

} // namespace

std::vector<GraphBlock> CrosstabChartBlocks(const CrosstabTable& table, const CrosstabHeadings& headings,
                                            const CrosstabChartSettings& settings,
                                            const std::string& expandedTitle, int decimalPlaces) {
    std::vector<GraphBlock> blocks;
    // Computed once for the table, before the loops; the residual blocks subtract it from the
    // counts.
    const ContingencyTable expected = ExpectedCounts(table.Counts);
    // Two decimal places give "#######0.00"; zero or fewer give the pattern without a point.
    const std::string percentPattern =
        decimalPlaces > 0 ? "#######0." + std::string(static_cast<size_t>(decimalPlaces), '0') : "#######0";
    const std::string controlSuffix =
        headings.HasControl ? " - " + headings.ControlLabel + ": " + headings.ControlCategoryLabel : "";

    for (int kind = kPercents; kind <= kResiduals; ++kind) {
        for (int orientation = 0; orientation <= 1; ++orientation) {
            if (Skipped(settings, kind, orientation)) continue;
            for (int legendRows = 0; legendRows <= 1; ++legendRows) {
                // The residual branch yields a temporary, so the whole expression is a new string.
                // Binding it to a const reference keeps it alive to the end of this pass.
                const std::string& word = kind == kPercents ? settings.WordPercent
                                          : kind == kCounts ? settings.WordCount
                                                            : std::string("Residual");
                static const char* const kKindWords[] = {"Percents", "Counts", "Residuals"};
                const std::string legend =
                    (legendRows ? headings.RowLabel : headings.ColumnLabel) + controlSuffix;

                GraphBlock block;
                block.Name = std::string(orientation == 0 ? "Vertical" : "Horizontal") +
                             " Bar - Legend: " + legend + " - (" + kKindWords[kind] + ")";
                block.GraphType = settings.Use3D ? 4 : 3;
                block.Style = orientation;
                block.ValueKind = kind == kPercents ? 1 : 0;
                // A title supplied by the caller wins; otherwise the axis variable is named before
                // the legend variable. The control category is added in both cases, so that the
                // charts of different levels can be told apart.
                std::string title = expandedTitle;
                if (title.empty())
                    title = legendRows ? headings.ColumnLabel + " - By - " + headings.RowLabel
                                       : headings.RowLabel + " - By - " + headings.ColumnLabel;
                if (headings.HasControl)
                    title += "   " + headings.ControlLabel + ": " + headings.ControlCategoryLabel;
                block.Title = title;
                block.BottomTitle = orientation == 1 ? word : "";
                block.LeftTitle = orientation == 0 ? word : "";
                // Has to follow the axis words, because the title takes over BottomTitle, where a
                // horizontal chart has just put its word. A vertical chart keeps its word on the
                // left.
                if (!settings.FavorTitle) {
                    block.BottomTitle = title;
                    block.Title.clear();
                }
                block.ChartNumber = orientation == 0 ? 1 : 2;

                // Axis categories become the data rows and series categories the legend, so
                // legendRows turns the table round without copying the counts.
                const auto& axis = legendRows ? table.ColumnCategories : table.RowCategories;
                const auto& series = legendRows ? table.RowCategories : table.ColumnCategories;
                const int r = static_cast<int>(axis.size());
                const int c = static_cast<int>(series.size());
                block.RowCount = r;
                block.ValuesPerRow = c;
                for (const CrosstabCategory& s : series)
                    block.PointLabels.push_back(s.Label);
                // Takes axis and legend positions and turns them back into table row i and column
                // j. With rows in the legend, a = 2 and l = 0 read row 0, column 2.
                auto valueText = [&](int a, int l) {
                    const int i = legendRows ? l : a;
                    const int j = legendRows ? a : l;
                    const double cell = table.Counts.At(i, j);
                    if (kind == kPercents) {
                        // The base follows the table's own row or column, whichever side is in the
                        // legend: 5 in a column with total 20 is 25 under method 1. An empty base
                        // gives 0.
                        const double base =
                            settings.PercentMethod == 1   ? table.ColumnTotals[static_cast<size_t>(j)]
                            : settings.PercentMethod == 2 ? table.RowTotals[static_cast<size_t>(i)]
                                                          : table.ValidTotal;
                        return Format(base > 0 ? ToSingle(100.0 * cell / base) : 0.0, percentPattern);
                    }
                    if (kind == kCounts) return NumberToTextSingle(ToSingle(std::fabs(cell)));
                    return NumberToTextSingle(ToSingle(cell - expected.At(i, j)));
                };
                if (r == 1) {
                    // One axis category: the single-row layout the chart reader
                    // expects (values from field 0, the points named by the
                    // legend categories).
                    block.SetLabels = block.PointLabels;
                    std::vector<std::string> values;
                    for (int l = 0; l < c; ++l)
                        values.push_back(valueText(0, l));
                    block.DataRows.push_back(std::move(values));
                } else {
                    // With several axis categories, field 0 of each row is the axis label and the
                    // values follow it, so a row has c + 1 fields. The set labels are c empty
                    // texts. A table without axis categories also comes here and gets no data
                    // rows.
                    block.SetLabels.assign(static_cast<size_t>(c), std::string());
                    for (int a = 0; a < r; ++a) {
                        std::vector<std::string> line{axis[static_cast<size_t>(a)].Label};
                        for (int l = 0; l < c; ++l)
                            line.push_back(valueText(a, l));
                        block.DataRows.push_back(std::move(line));
                    }
                }
                blocks.push_back(std::move(block));
            }
        }
    }
    return blocks;
}
