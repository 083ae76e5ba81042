/*
 * Turns prepared chart figures into GraphBlock records made of text fields. The public builders go
 * through StartBlock for the name, value kind and titles, then set the type, style and row shape
 * and append the data rows. Numbers become text here, either as printed fields or as labels. No
 * state is kept between calls and no statistics are computed. A missing figure goes out as an
 * empty field, so the fields after it keep their places.
 */
#include "analysis/procedures/descriptives/ChartBlocks.h"

#include "analysis/procedures/descriptives/ValueFormatting.h"
#include "base/NumberText.h"

namespace {

enum ChartKind { kHistogram = 0, kDistribution = 1, kBars = 2, kBoxWhisker = 3 };

// What every block shares: the value kind, and the titles (a chart over the
// run carries the run's title; without GraphFavorTitle the title moves to
// the bottom line).
GraphBlock StartBlock(ChartKind kind, std::string name, std::string title, std::string bottom,
                      std::string left, const ChartSettings& settings) {
    GraphBlock block;
    block.Name = std::move(name);
    // The distribution goes out as 99 instead of its enum value 1; the other kinds go out as their
    // enum value.
    block.ValueKind = kind == kDistribution ? 99 : kind;
    block.Title = std::move(title);
    block.BottomTitle = std::move(bottom);
    block.LeftTitle = std::move(left);
    // The title overwrites a bottom title passed in, so the word that horizontal bars put there
    // survives only with FavorTitle.
    if (!settings.FavorTitle) {
        block.BottomTitle = block.Title;
        block.Title.clear();
    }
    return block;
}

std::string PrintSingle(float value) {
    return PrintNumberSingle(value);
}

std::string LabelSingle(float value) {
    return NumberToTextSingle(value);
}

} // namespace

GraphBlock HistogramBlock(const ChartData& data, std::string_view label, const ChartSettings& settings) {
    GraphBlock block = StartBlock(kHistogram, "Histogram: " + std::string(label), std::string(label), "",
                                  settings.WordCount, settings);
    block.GraphType = settings.Use3D ? 4 : 3;
    block.Style = 0;
    block.ChartNumber = 1;
    block.RowCount = data.ClassCount;
    block.ValuesPerRow = 1;
    block.PointLabels = {" "};
    block.SetLabels = {" "};
    // Counts start at [1], so k is the class number and not an offset.
    const auto count = [&](int k) { return PrintSingle(data.HistogramCounts[static_cast<std::size_t>(k)]); };
    // A single class gets one row. The path below writes the low end and the high end separately,
    // which for one class would make two rows against a RowCount of 1.
    if (data.ClassCount == 1) {
        block.DataRows.push_back({count(1), LabelSingle(data.Low)});
        return block;
    }
    block.DataRows.push_back({LabelSingle(data.Low), count(1)});
    for (int k = 2; k < data.ClassCount; ++k)
        block.DataRows.push_back({"", count(k)});
    // The last class carries the maximum as its label: three classes are labelled with the
    // minimum, an empty text and the maximum.
    block.DataRows.push_back({LabelSingle(data.High), count(data.ClassCount)});
    return block;
}

GraphBlock DistributionBlock(const ChartData& data, std::string_view label, const ChartSettings& settings) {
    GraphBlock block = StartBlock(kDistribution, "Distribution: " + std::string(label), std::string(label),
                                  "", settings.WordCount, settings);
    block.GraphType = settings.Use3D ? 14 : 8;
    block.Style = 1;
    block.ChartNumber = 1;
    block.RowCount = data.CurvePointCount;
    block.ValuesPerRow = 1;
    block.PointLabels = {" "};
    block.SetLabels = {" "};
    // Heights and positions share the curve's numbering from 1, so the row of point 1 has an x
    // equal to CurveStart.
    for (int i = 1; i <= data.CurvePointCount; ++i)
        block.DataRows.push_back(
            {"", PrintSingle(data.CurveCounts[static_cast<std::size_t>(i)]), PrintSingle(data.CurveX(i))});
    return block;
}

GraphBlock BarBlock(bool horizontal, bool medians, std::string_view runTitle,
                    const std::vector<std::string>& labels, const std::vector<std::string>& cells,
                    const ChartSettings& settings) {
    const std::string& word = medians ? settings.WordMedian : settings.WordMean;
    const std::string name = (horizontal ? "Horizontal Bar (" : "Vertical Bar (") + word + ")";
    GraphBlock block = horizontal ? StartBlock(kBars, name, std::string(runTitle), word, "", settings)
                                  : StartBlock(kBars, name, std::string(runTitle), "", word, settings);
    block.GraphType = settings.Use3D ? 4 : 3;
    block.Style = horizontal ? 1 : 0;
    block.ChartNumber = horizontal ? 2 : 1;
    block.RowCount = 1;
    // The count comes from the labels, so the caller must pass the cells in the same number and
    // order.
    block.ValuesPerRow = static_cast<int>(labels.size());
    for (const auto& label : labels) {
        block.PointLabels.push_back(horizontal ? " " : label);
        block.SetLabels.push_back(horizontal ? label : "");
    }
    std::vector<std::string> row;
    for (const auto& cell : cells)
        row.push_back(cell == kNotComputed ? std::string() : cell);
    block.DataRows.push_back(std::move(row));
    return block;
}

GraphBlock BoxWhiskerBlock(std::string_view runTitle, const std::vector<std::string>& labels,
                           const std::vector<BoxPlotRow>& rows, const ChartSettings& settings) {
    GraphBlock block = StartBlock(kBoxWhisker, "Box & Whisker", std::string(runTitle), "", "", settings);
    block.GraphType = 17;
    block.Style = 34;
    block.ChartNumber = 1;
    block.RowCount = static_cast<int>(labels.size());
    block.ValuesPerRow = kBoxPlotItems;
    block.PointLabels.assign(labels.size(), " ");
    block.SetLabels.assign(labels.size(), " ");
    // The rows are indexed by the label's position and must be at least as many as the labels. A
    // line is the label followed by seven fields, empty ones included.
    for (std::size_t v = 0; v < labels.size(); ++v) {
        std::vector<std::string> line = {labels[v]};
        for (const auto& item : rows[v])
            line.push_back(item ? PrintSingle(*item) : std::string());
        block.DataRows.push_back(std::move(line));
    }
    return block;
}
