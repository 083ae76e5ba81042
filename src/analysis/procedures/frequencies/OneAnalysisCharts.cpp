/*
 * Turns the row means, counts and percents of a one-analysis table into chart blocks for the graph
 * output. OneAnalysisChartBlocks reads the settings, picks the combinations wanted and calls one
 * builder for the means and another for the percents and counts. The builders share no state: each
 * reads the chart data and settings and returns a finished block. The order in which blocks are
 * pushed is the order of the result.
 */
#include "analysis/procedures/frequencies/OneAnalysisCharts.h"

#include "analysis/procedures/TableFormats.h"
#include "base/NumberText.h"

namespace {

// Builds a single data row with one mean per table row. The questions name the points in a
// vertical chart but the sets in a horizontal one, so the other label list is filled with blanks
// to keep both lists the same length. A row without a mean is charted as 0. Unlike ValuesBlock,
// the data row has no label in front.
GraphBlock MeansBlock(const OneAnalysisChartData& d, const FrequencyChartSettings& s, bool horizontal) {
    GraphBlock b;
    b.Name = horizontal ? "Horizontal Bar Chart of Means" : "Vertical Bar Chart of Means";
    b.GraphType = s.Use3D ? 4 : 3;
    b.Style = horizontal ? 1 : 0;
    b.ValueKind = 0;
    b.Title = s.FavorTitle ? d.TitleText : std::string();
    b.BottomTitle = horizontal ? "Mean Average" : "";
    b.LeftTitle = horizontal ? "" : "Mean Average";
    b.ChartNumber = horizontal ? 2 : 1;
    b.RowCount = 1;
    b.ValuesPerRow = static_cast<int>(d.RowQuestions.size());
    std::vector<std::string> values;
    for (std::size_t r = 0; r < d.RowQuestions.size(); ++r) {
        b.PointLabels.push_back(horizontal ? std::string() : d.RowQuestions[r]);
        b.SetLabels.push_back(horizontal ? d.RowQuestions[r] : std::string(" "));
        values.push_back(
            Format(r < d.RowMeans.size() ? d.RowMeans[r] : 0.0, ChartValueFormat(d.MeanDecimals)));
    }
    b.DataRows.push_back(std::move(values));
    return b;
}

GraphBlock ValuesBlock(const OneAnalysisChartData& d, const FrequencyChartSettings& s, bool horizontal,
                       bool counts, bool byVariables) {
    GraphBlock b;
    b.Name = std::string(horizontal ? "Horizontal" : "Vertical") +
             " Bar - Legend: " + (byVariables ? "Variables" : "Value Labels") + " - (" +
             (counts ? "Counts" : "Percents") + ")";
    b.GraphType = s.Use3D ? 4 : 3;
    b.Style = horizontal ? 1 : 0;
    b.ValueKind = counts ? 0 : 1;
    b.Title = s.FavorTitle ? d.TitleText : std::string();
    const std::string word = counts ? s.WordCount : s.WordPercent;
    b.BottomTitle = horizontal ? word : "";
    b.LeftTitle = horizontal ? "" : word;
    b.ChartNumber = horizontal ? 2 : 1;
    const std::size_t rows = d.RowQuestions.size();
    const std::size_t columns = d.ChartLabels.size();
    // The tables are indexed by column first, then row; a cell outside them counts as 0, so short
    // tables still fill the chart.
    const auto value = [&](std::size_t column, std::size_t row) {
        const auto& table = counts ? d.Counts : d.Percents;
        const double v = column < table.size() && row < table[column].size() ? table[column][row] : 0.0;
        return counts ? NumberToTextSingle(ToSingle(v)) : Format(v, ChartValueFormat(d.DecimalPlaces));
    };
    // With the "Variables" legend the categories become the sets and the questions the points;
    // otherwise the reverse. For 4 rows and 3 categories that gives 3 sets of 4 points, or 4 sets
    // of 3.
    const std::size_t sets = byVariables ? columns : rows;
    const std::size_t points = byVariables ? rows : columns;
    b.RowCount = static_cast<int>(sets);
    b.ValuesPerRow = static_cast<int>(points);
    b.PointLabels = byVariables ? d.RowQuestions : d.ChartLabels;
    b.SetLabels.assign(points, std::string());
    for (std::size_t set = 0; set < sets; ++set) {
        // The set's label leads its line, so a line holds one entry more than ValuesPerRow.
        std::vector<std::string> line{byVariables ? d.ChartLabels[set] : d.RowQuestions[set]};
        for (std::size_t p = 0; p < points; ++p)
            line.push_back(byVariables ? value(set, p) : value(p, set));
        b.DataRows.push_back(std::move(line));
    }
    return b;
}

} // namespace

std::vector<GraphBlock> OneAnalysisChartBlocks(const OneAnalysisChartData& d,
                                               const FrequencyChartSettings& s) {
    // 0 is vertical, 1 horizontal and 2 both; another value yields no blocks at all.
    const bool vertical = s.VerticalHorizontal == 0 || s.VerticalHorizontal == 2;
    const bool horizontal = s.VerticalHorizontal == 1 || s.VerticalHorizontal == 2;
    std::vector<GraphBlock> blocks;
    if (vertical) blocks.push_back(MeansBlock(d, s, false));
    if (horizontal) blocks.push_back(MeansBlock(d, s, true));
    for (const bool counts : {false, true}) {
        // 0 leaves out the counts and 1 the percents, while other values keep both. The means
        // charts above don't depend on this setting. With both directions and both measures the
        // result is 2 means blocks and 2 x 2 x 2 value blocks, 10 in all.
        if (counts && s.PercentCountBoth == 0) continue;
        if (!counts && s.PercentCountBoth == 1) continue;
        for (const bool across : {false, true}) {
            if (across ? !horizontal : !vertical) continue;
            for (const bool byVariables : {false, true})
                blocks.push_back(ValuesBlock(d, s, across, counts, byVariables));
        }
    }
    return blocks;
}
