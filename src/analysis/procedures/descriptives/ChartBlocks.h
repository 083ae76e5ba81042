#pragma once
// The graph-file blocks of the descriptive statistics: a histogram and a
// distribution curve per variable, and over a one-table run bars of the
// means and medians and a box-and-whisker chart.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/output/GraphFileWriter.h"
#include "analysis/procedures/descriptives/ChartData.h"

// The chart settings a run reads.
struct ChartSettings {
    bool Use3D = false;       // GraphUse3D not 0
    bool FavorTitle = false;  // GraphFavorTitle not 0; otherwise titles go to the bottom line
    int HistoDistribBoth = 0; // 0 histogram, 1 distribution, 2 both, other: neither
    std::string WordCount;
    std::string WordMean;
    std::string WordMedian;
};

inline constexpr int kBoxPlotItems = 7;
// A variable's box-and-whisker figures; an empty item is written as an empty field.
using BoxPlotRow = std::array<std::optional<float>, kBoxPlotItems>;

GraphBlock HistogramBlock(const ChartData& data, std::string_view label, const ChartSettings& settings);
GraphBlock DistributionBlock(const ChartData& data, std::string_view label, const ChartSettings& settings);

// Bars of the means (or medians) of a one-table run: one data line of the
// cells as the table shows them (a cell that holds no number stays empty).
GraphBlock BarBlock(bool horizontal, bool medians, std::string_view runTitle,
                    const std::vector<std::string>& labels, const std::vector<std::string>& cells,
                    const ChartSettings& settings);

GraphBlock BoxWhiskerBlock(std::string_view runTitle, const std::vector<std::string>& labels,
                           const std::vector<BoxPlotRow>& rows, const ChartSettings& settings);
