/*
 * Parses a comma-separated box plot setting into items and evaluates them against the measures of
 * one variable. Division points need quantiles computed in between: the parsed items yield a
 * request list, and the results come back in the measures' ExtraQuantiles. Slot numbers given
 * during parsing tie each division point to its result, so the requests must keep their order.
 */
#include "analysis/procedures/descriptives/BoxPlotItems.h"

#include <algorithm>
#include <string>

#include "analysis/stats/Distributions.h"
#include "base/NumberText.h"

std::vector<BoxPlotItem> ParseBoxPlotItems(std::string_view setting) {
    std::vector<BoxPlotItem> items;
    int slot = 0;
    std::size_t start = 0;
    for (;;) {
        const auto comma = setting.find(',', start);
        const auto text =
            setting.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        BoxPlotItem item;
        // Whole-text matches come first, so a bare "L" is the minimum while "L2.5" falls through
        // to the lower band.
        if (text == "L" || text == "l") {
            item.What = BoxPlotItem::Kind::Minimum;
        } else if (text == "H" || text == "h") {
            item.What = BoxPlotItem::Kind::Maximum;
        } else if (text == "M" || text == "m") {
            item.What = BoxPlotItem::Kind::Mean;
        } else if (const auto colon = text.find(':'); colon != std::string_view::npos) {
            item.What = BoxPlotItem::Kind::DivisionPoint;
            item.Point = {Val(text.substr(0, colon)), Val(text.substr(colon + 1))};
            // Slots count division points only: in "L,1:4,M,3:4" the points get slots 0 and 1,
            // matching the order in which BoxPlotQuantiles collects them.
            item.QuantileSlot = slot++;
        } else if (!text.empty() && (text.front() == 'U' || text.front() == 'L')) {
            // The percentage is for one tail and is doubled for both, so "U2.5" gives 0.05.
            // Outside the range below, the item keeps its default kind but still takes its
            // position.
            const double alpha = 2 * Val(text.substr(1)) / 100;
            if (alpha >= 0.0001 && alpha <= 0.9999) {
                item.What = text.front() == 'U' ? BoxPlotItem::Kind::UpperBand : BoxPlotItem::Kind::LowerBand;
                item.Alpha = alpha;
            }
        }
        items.push_back(item);
        // A trailing comma adds no further item, whereas an empty field between two commas does.
        if (comma == std::string_view::npos || comma + 1 >= setting.size()) break;
        start = comma + 1;
    }
    return items;
}

std::vector<QuantileRequest> BoxPlotQuantiles(const std::vector<BoxPlotItem>& items) {
    std::vector<QuantileRequest> requests;
    for (const auto& item : items)
        if (item.What == BoxPlotItem::Kind::DivisionPoint) requests.push_back(item.Point);
    return requests;
}

BoxPlotRow EvaluateBoxPlotItems(const std::vector<BoxPlotItem>& items, const DescriptiveMeasures& m) {
    BoxPlotRow row{};
    // Items beyond kBoxPlotItems are ignored, and with fewer items the remaining entries keep
    // their initial value.
    const std::size_t count = std::min<std::size_t>(items.size(), kBoxPlotItems);
    for (std::size_t j = 0; j < count; ++j) {
        const auto& item = items[j];
        std::optional<double> value;
        switch (item.What) {
        case BoxPlotItem::Kind::Zero:
            value = 0;
            break;
        case BoxPlotItem::Kind::Minimum:
            value = m.MinimumValue;
            break;
        case BoxPlotItem::Kind::Maximum:
            value = m.MaximumValue;
            break;
        case BoxPlotItem::Kind::Mean:
            value = m.MeanValue;
            break;
        case BoxPlotItem::Kind::DivisionPoint:
            if (item.QuantileSlot >= 0 &&
                static_cast<std::size_t>(item.QuantileSlot) < m.ExtraQuantiles.size())
                value = m.ExtraQuantiles[static_cast<std::size_t>(item.QuantileSlot)];
            break;
        case BoxPlotItem::Kind::UpperBand:
        case BoxPlotItem::Kind::LowerBand: {
            const auto t = FindCriticalTSingle(item.Alpha, m.ValidWeight - 1);
            if (t && m.MeanValue && m.UnbiasedStdDeviation) {
                // The band lies t standard deviations from the mean, with t taken at one degree of
                // freedom less than the valid weight.
                const double d = static_cast<double>(*t) * *m.UnbiasedStdDeviation;
                value = item.What == BoxPlotItem::Kind::UpperBand ? *m.MeanValue + d : *m.MeanValue - d;
            }
            break;
        }
        }
        // A measure that is absent leaves its entry at the initial value, so later items keep
        // their positions.
        if (value) row[j] = ToSingle(*value);
    }
    return row;
}
