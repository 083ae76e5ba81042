/*
 * Turns the finished statistics of a breakdown into graph blocks. BreakdownChartBlocks decides
 * which charts are made and in what order, while BarBlock and BoxBlock each build one chart for
 * one subgroup variable, with StartBlock placing the titles. Bars print cell means; boxes go
 * through BoxElements, which reads the cell's moments and, for division points, its sorted values
 * through DivisionPoint. The input's pointers are dereferenced unchecked: Variables must be set on
 * every call, and the pointers for the entire sample whenever Overall is on.
 */
#include "analysis/procedures/means/BreakdownCharts.h"

#include <algorithm>
#include <cmath>

#include "analysis/procedures/descriptives/BoxPlotItems.h"
#include "analysis/stats/Distributions.h"
#include "base/NumberText.h"

namespace {

constexpr const char* kValuePicture = "#######0.0";

GraphBlock StartBlock(std::string name, std::string bottom, std::string left, const std::string& title,
                      const BreakdownChartSettings& settings) {
    GraphBlock block;
    block.Name = std::move(name);
    block.ValueKind = 0;
    block.BottomTitle = std::move(bottom);
    block.LeftTitle = std::move(left);
    // Without FavorTitle the title overwrites the bottom title passed in, so a horizontal bar
    // chart then no longer shows WordMean there.
    if (settings.FavorTitle)
        block.Title = title;
    else
        block.BottomTitle = title;
    return block;
}

// A cell without a mean prints as zero rather than as an empty text, so every label keeps a number
// beside it.
std::string MeanText(const CellMoments& moments) {
    return Format(moments.Mean().value_or(0), kValuePicture);
}

GraphBlock BarBlock(bool horizontal, const BreakdownChartInput& in, const SubgroupVariable& variable,
                    const BreakdownChartSettings& settings) {
    const std::string name = std::string(horizontal ? "Horizontal Bar - " : "Vertical Bar - ") +
                             in.CriterionName + " -BY- " + variable.Label + " (Means)";
    // The word for the mean follows the direction of the bars: bottom title when horizontal, left
    // title when vertical.
    GraphBlock block = horizontal ? StartBlock(name, settings.WordMean, "", in.Title, settings)
                                  : StartBlock(name, "", settings.WordMean, in.Title, settings);
    block.GraphType = settings.Use3D ? 4 : 3;
    block.Style = horizontal ? 1 : 0;
    block.ChartNumber = horizontal ? 2 : 1;
    block.RowCount = 1;
    std::vector<std::string> labels;
    std::vector<std::string> values;
    if (settings.Overall) {
        labels.push_back("Overall");
        values.push_back(MeanText(*in.Entire));
    }
    for (const Subgroup& group : variable.Groups) {
        labels.push_back(EntryLabel(group.Entry));
        values.push_back(MeanText(group.Moments));
    }
    // The count and the point labels are taken from labels before the move below, which leaves
    // that vector without its contents.
    block.ValuesPerRow = static_cast<int>(labels.size());
    block.PointLabels.assign(labels.size(), "");
    block.SetLabels = std::move(labels);
    block.DataRows.push_back(std::move(values));
    return block;
}

GraphBlock BoxBlock(const BreakdownChartInput& in, const SubgroupVariable& variable,
                    const BreakdownChartSettings& settings) {
    GraphBlock block = StartBlock("Box & Whisker - " + in.CriterionName + " -BY- " + variable.Label, "",
                                  in.CriterionName, in.Title, settings);
    block.GraphType = 17;
    block.Style = 34;
    block.ChartNumber = 1;
    block.ValuesPerRow = 7;
    // A row holds the label followed by the seven elements, eight texts in all; ValuesPerRow
    // leaves the label out.
    const auto addSet = [&](const std::string& label, const CellMoments& moments,
                            const std::vector<float>& values) {
        std::vector<std::string> line = {label};
        for (std::string& element : BoxElements(settings.BoxItems, moments, values))
            line.push_back(std::move(element));
        block.DataRows.push_back(std::move(line));
    };
    if (settings.Overall) addSet("Overall", *in.Entire, *in.EntireValues);
    for (const Subgroup& group : variable.Groups)
        addSet(EntryLabel(group.Entry), group.Moments, group.Values);
    // Counted from the rows built, so the Overall box is included when there is one.
    block.RowCount = static_cast<int>(block.DataRows.size());
    block.PointLabels.assign(block.DataRows.size(), " ");
    block.SetLabels.assign(block.DataRows.size(), " ");
    return block;
}

} // namespace

// Finds the position q = b * n / a and interpolates between the values on either side of it. For
// 4:1 over ten values q is 2.5 and r is 2, so the result is v(2) plus half the step to v(3). The
// values must already be in ascending order; nothing here sorts them.
std::optional<double> DivisionPoint(double a, double b, const std::vector<float>& sorted) {
    const auto n = static_cast<double>(sorted.size());
    // Must come before the clamp, whose bounds would be reversed with n = 0, and before the
    // division by a.
    if (sorted.empty() || a == 0) return std::nullopt;
    const auto v = [&](double r) {
        // Keeps r + 1 inside the values: for 4:4 over ten values, v(11) reads the tenth.
        const double at = std::clamp(r, 1.0, n);
        return static_cast<double>(sorted[static_cast<std::size_t>(at) - 1]);
    };
    const double q = b * n / a;
    const double r = Fix(q);
    // Halves use the usual median rule instead of interpolation. For 2:1, four values give the
    // average of the second and third; five values give q = 2.5, r = 2 and so the third, the
    // middle one.
    if (a == 2) return sorted.size() % 2 == 0 ? (v(r) + v(r + 1)) / 2 : v(r + 1);
    return v(r) + (q - r) * (v(r + 1) - v(r));
}

// Element k belongs to item k of the setting. Items past the seventh are ignored, and with fewer
// items the remaining elements stay empty.
std::vector<std::string> BoxElements(const std::string& items, const CellMoments& moments,
                                     const std::vector<float>& sorted) {
    std::vector<std::string> elements(7);
    const std::vector<BoxPlotItem> parsed = ParseBoxPlotItems(items);
    const double mean = moments.Mean().value_or(0);
    for (std::size_t k = 0; k < parsed.size() && k < elements.size(); ++k) {
        const BoxPlotItem& item = parsed[k];
        // Zero is the starting value, so a Zero item, or a band for which no critical t is found,
        // prints as 0. Only a division point can clear it and leave the element empty.
        std::optional<double> value = 0.0;
        switch (item.What) {
        case BoxPlotItem::Kind::Zero:
            break;
        case BoxPlotItem::Kind::Minimum:
            // A cell without cases shows 0 instead of whatever extremes its moments hold.
            value = moments.Count() > 0 ? moments.Minimum() : 0;
            break;
        case BoxPlotItem::Kind::Maximum:
            value = moments.Count() > 0 ? moments.Maximum() : 0;
            break;
        case BoxPlotItem::Kind::Mean:
            value = mean;
            break;
        case BoxPlotItem::Kind::DivisionPoint:
            value = DivisionPoint(item.Point.Divisions, item.Point.Point, sorted);
            break;
        case BoxPlotItem::Kind::UpperBand:
        case BoxPlotItem::Kind::LowerBand:
            // The band reaches t standard deviations to each side of the mean, with count minus
            // one degrees of freedom. With mean 10, deviation 2 and t = 2.5, the limits are 5 and
            // 15.
            if (const auto t = FindCriticalTSingle(item.Alpha, moments.Count() - 1)) {
                const double h = static_cast<double>(*t) * moments.StdDeviation();
                value = item.What == BoxPlotItem::Kind::UpperBand ? mean + h : mean - h;
            }
            break;
        }
        if (value) elements[k] = PrintNumberSingle(ToSingle(*value));
    }
    return elements;
}

// The chart of all variables comes first and is made under every setting, without an Overall bar.
// The vertical bars, the horizontal bars and the boxes follow, each kind running through all
// variables before the next begins.
std::vector<GraphBlock> BreakdownChartBlocks(const BreakdownChartInput& in,
                                             const BreakdownChartSettings& settings) {
    std::vector<GraphBlock> blocks;
    const std::vector<SubgroupVariable>& variables = *in.Variables;

    GraphBlock all = StartBlock("Horizontal Bar - " + in.CriterionName + " -BY- All Variables (Means)",
                                settings.WordMean, "", in.Title, settings);
    all.GraphType = settings.Use3D ? 4 : 3;
    all.Style = 1;
    all.ChartNumber = 2;
    all.RowCount = 1;
    std::vector<std::string> values;
    for (std::size_t j = 0; j < variables.size(); ++j) {
        // An empty label and an empty value separate one variable's bars from the next. Both lists
        // must grow together, since they are matched by position: variables with two and three
        // subgroups give 2 + 1 + 3 = 6 places.
        if (j > 0) {
            all.SetLabels.emplace_back();
            values.emplace_back();
        }
        for (const Subgroup& group : variables[j].Groups) {
            all.SetLabels.push_back(EntryLabel(group.Entry));
            values.push_back(MeanText(group.Moments));
        }
    }
    all.ValuesPerRow = static_cast<int>(all.SetLabels.size());
    all.PointLabels.assign(all.SetLabels.size(), " ");
    all.DataRows.push_back(std::move(values));
    blocks.push_back(std::move(all));

    // The value 2 satisfies this test and the next one, which is how both directions are produced.
    if (settings.VerHorBoth == 0 || settings.VerHorBoth == 2)
        for (const SubgroupVariable& variable : variables)
            blocks.push_back(BarBlock(false, in, variable, settings));
    if (settings.VerHorBoth == 1 || settings.VerHorBoth == 2)
        for (const SubgroupVariable& variable : variables)
            blocks.push_back(BarBlock(true, in, variable, settings));
    if (settings.BoxWhisker)
        for (const SubgroupVariable& variable : variables)
            blocks.push_back(BoxBlock(in, variable, settings));
    return blocks;
}
