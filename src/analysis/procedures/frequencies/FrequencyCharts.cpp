/*
 * Turns the categories of a frequency table into blocks for the graph file: a pie first, then up
 * to four bar charts. FrequencyChartBlocks fills in missing labels once, builds the pie itself and
 * calls Block for each bar chart the settings ask for; both take the data labels from
 * ChartDataLabel. A block holds parallel lists with one point label, one data label and one value
 * text per category, so all three must follow the order of the categories.
 */
#include "analysis/procedures/frequencies/FrequencyCharts.h"

#include "analysis/procedures/TableFormats.h"
#include "analysis/stats/FrequencyStatistics.h"
#include "base/NumberText.h"
#include "startup/Settings.h"

// The labelling modes and the two "which charts" numbers pass through unchecked. ChartDataLabel
// and FrequencyChartBlocks deal with values outside their ranges.
FrequencyChartSettings ChartSettingsOf(const SettingsValues& s) {
    FrequencyChartSettings c;
    c.Use3D = s.GraphUse3D != 0;
    c.FavorTitle = s.GraphFavorTitle != 0;
    c.PercentCountBoth = s.GraphPctCntBoth;
    c.VerticalHorizontal = s.GraphVerHorBoth;
    c.PieLabeling = s.GraphPieChartLabeling;
    c.VerticalLabeling = s.GraphVBarChartLabeling;
    c.HorizontalLabeling = s.GraphHBarChartLabeling;
    c.WordPercent = s.GraphWordPercent;
    c.WordCount = s.GraphWordCount;
    c.NEquals = s.GraphNEquals;
    return c;
}

// Modes 1 to 3 show a percent and 4 to 6 a count, in the same three layouts: after the label,
// before it, or alone. For "Yes" with a count of 25, a divisor of 200 and one decimal, mode 1
// gives "Yes (12.5%)"; mode 4 with nEquals "N=" gives "Yes (N=25)".
std::string ChartDataLabel(int mode, const std::string& label, double count, double divisor, int decimals,
                           const std::string& nEquals) {
    // Must come before the test for counts: a mode of 9 would otherwise pass as a count mode.
    if (mode < 0 || mode > 7) mode = 0;
    const bool counts = mode >= 4;
    const std::string prefix = counts ? nEquals : std::string();
    const std::string suffix = counts ? std::string() : "%";
    const double value = counts ? count : PercentOf(count, divisor);
    // Counts take 0 decimals whatever the caller passes; `decimals` matters to percents only.
    const std::string text = prefix + Format(value, ChartValueFormat(counts ? 0 : decimals)) + suffix;
    switch (mode) {
    case 1:
    case 4:
        return label + " (" + text + ")";
    case 2:
    case 5:
        return "(" + text + ") " + label;
    case 3:
    case 6:
        return text;
    // The category's name is not lost in this mode: the callers put it in PointLabels.
    case 7:
        return " ";
    default:
        return label;
    }
}

namespace {

// Two independent choices, so four bar charts. The calls fill it by position, as {Horizontal,
// Counts}, so the order of the fields matters.
struct BlockKind {
    bool Horizontal = false;
    bool Counts = false;
};

GraphBlock Block(const FrequencyChartInput& in, const FrequencyChartSettings& s, BlockKind kind,
                 double divisor, int decimals) {
    GraphBlock b;
    const std::string orientation = kind.Horizontal ? "Horizontal" : "Vertical";
    b.Name = orientation + " Bar Chart of " + in.ShortName + (kind.Counts ? " (Counts)" : " (Percents)");
    b.GraphType = s.Use3D ? 4 : 3;
    b.Style = kind.Horizontal ? 1 : 0;
    b.ValueKind = kind.Counts ? 0 : 1;
    // The title and the axis label exclude each other: the variable is named above the chart when
    // the title is favoured, else along the category axis.
    const std::string favoured = s.FavorTitle ? in.TitleText : std::string();
    const std::string axisLabel = s.FavorTitle ? std::string() : in.HeadingLabel;
    const std::string word = kind.Counts ? s.WordCount : (in.MultipleResponse ? "Percent" : s.WordPercent);
    b.Title = favoured;
    // Horizontal bars swap the axes, so the word for the values moves to the bottom and the
    // variable's label to the left.
    b.BottomTitle = kind.Horizontal ? word : axisLabel;
    b.LeftTitle = kind.Horizontal ? axisLabel : word;
    b.ChartNumber = kind.Horizontal ? 2 : 1;
    b.RowCount = 1;
    b.ValuesPerRow = static_cast<int>(in.Categories.size());
    const int mode = kind.Horizontal ? s.HorizontalLabeling : s.VerticalLabeling;
    std::vector<std::string> values;
    for (const Category& c : in.Categories) {
        // Modes 3, 6 and 7 leave the name out of the data label, so it goes here. In other modes
        // an empty text still holds the place, which keeps the lists in step.
        b.PointLabels.push_back(mode == 3 || mode == 6 || mode == 7 ? c.Label : std::string());
        b.SetLabels.push_back(ChartDataLabel(mode, c.Label, c.Count, divisor, decimals, s.NEquals));
        // The values follow the kind of the block, not the labelling mode: a percent chart may
        // carry count labels, and a count chart percent labels.
        values.push_back(kind.Counts ? NumberToTextSingle(ToSingle(c.Count))
                                     : Format(PercentOf(c.Count, divisor), ChartValueFormat(decimals)));
    }
    b.DataRows.push_back(std::move(values));
    return b;
}

} // namespace

std::vector<GraphBlock> FrequencyChartBlocks(FrequencyChartInput in, const FrequencyChartSettings& s) {
    // A category without a label shows its code wherever a label is asked for.
    for (Category& c : in.Categories)
        if (c.Label.empty()) c.Label = c.Code;

    std::vector<GraphBlock> blocks;
    GraphBlock pie;
    pie.Name = "Pie Chart of " + in.ShortName;
    pie.GraphType = s.Use3D ? 2 : 1;
    pie.Style = 0;
    pie.ValueKind = 0;
    pie.ChartNumber = 0; // the orientation line: 0 for a pie
    // The pie has no axis to name the variable, so it takes the title text whatever FavorTitle
    // says.
    pie.Title = in.TitleText;
    pie.RowCount = 1;
    pie.ValuesPerRow = static_cast<int>(in.Categories.size());
    const int mode = s.PieLabeling;
    std::vector<std::string> values;
    // The pie divides by PieDivisor and the percent bars by PercentBase. With 50 answers, a
    // divisor of 200 and a base of 250, the slice is 25 % and the bar 20 %.
    for (const Category& c : in.Categories) {
        pie.PointLabels.push_back(mode == 3 || mode == 6 || mode == 7 ? c.Label : std::string());
        pie.SetLabels.push_back(
            ChartDataLabel(mode, c.Label, c.Count, in.PieDivisor, in.Decimals, s.NEquals));
        values.push_back(Format(PercentOf(c.Count, in.PieDivisor), ChartValueFormat(in.Decimals)));
    }
    pie.DataRows.push_back(std::move(values));
    blocks.push_back(std::move(pie));

    // A setting outside 0 to 2 turns on neither side of its pair, and then the pie is the only
    // block.
    const bool vertical = s.VerticalHorizontal == 0 || s.VerticalHorizontal == 2;
    const bool horizontal = s.VerticalHorizontal == 1 || s.VerticalHorizontal == 2;
    const bool percents = s.PercentCountBoth == 0 || s.PercentCountBoth == 2;
    const bool counts = s.PercentCountBoth == 1 || s.PercentCountBoth == 2;
    // A count block's percent data labels use the divisor of the block before it.
    double divisor = in.PieDivisor;
    if (percents) {
        // Set only when percent bars are asked for. With counts alone, percent labels on the count
        // bars divide by PieDivisor, as the pie's do.
        divisor = in.PercentBase;
        if (vertical) blocks.push_back(Block(in, s, {false, false}, divisor, in.Decimals));
        if (horizontal) blocks.push_back(Block(in, s, {true, false}, divisor, in.Decimals));
    }
    if (counts) {
        // The 0 gives percent labels on count bars no decimals, even where the percent bars show
        // some.
        if (vertical) blocks.push_back(Block(in, s, {false, true}, divisor, 0));
        if (horizontal) blocks.push_back(Block(in, s, {true, true}, divisor, 0));
    }
    return blocks;
}
