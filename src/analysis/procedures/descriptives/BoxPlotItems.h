#pragma once
// The items of the box-and-whisker chart, as the GraphBoxWhisker setting
// lists them: "L", "H", "M" (minimum, maximum, mean), "q:k" (the k-th of q
// division points) or "U" / "L" and a percentage (the upper or lower point of
// a normal-theory band around the mean: U2.5 is the mean plus the two-tailed
// critical t for 5 % times the unbiased standard deviation).

#include <string_view>
#include <vector>

#include "analysis/procedures/descriptives/ChartBlocks.h"
#include "analysis/stats/DescriptiveMeasures.h"

struct BoxPlotItem {
    enum class Kind { Zero, Minimum, Maximum, Mean, DivisionPoint, UpperBand, LowerBand };
    Kind What = Kind::Zero;
    QuantileRequest Point; // DivisionPoint
    double Alpha = 0;      // bands: twice the percentage, as a fraction
    int QuantileSlot = -1; // DivisionPoint: its place among the extra quantiles
};

// The items of the setting, in order; an empty setting is one item of value
// 0. Only the first seven are charted (the chart holds seven per variable).
std::vector<BoxPlotItem> ParseBoxPlotItems(std::string_view setting);

// The division points the items need, in the order of their QuantileSlot.
std::vector<QuantileRequest> BoxPlotQuantiles(const std::vector<BoxPlotItem>& items);

// The row of the chart for a variable's measures (computed with the
// requests of BoxPlotQuantiles); an item that cannot be computed is empty.
BoxPlotRow EvaluateBoxPlotItems(const std::vector<BoxPlotItem>& items, const DescriptiveMeasures& measures);
