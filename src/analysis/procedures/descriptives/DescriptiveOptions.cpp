/*
 * Turns option texts into the fields of DescriptiveOptions. ApplyDescriptiveOptionText builds a
 * reader that ties each key to a field or a small handler and runs it over one text, so several
 * texts can be applied in turn to the same options, a later one changing what an earlier one set.
 * ParseStatisticsList resolves the two-letter codes to statistic indexes, which also select the
 * column labels here.
 */
#include "analysis/procedures/descriptives/DescriptiveOptions.h"

#include <algorithm>

#include "analysis/options/OptionReader.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

// Placed by statistic index. "Variance" and "SD" occur twice, at 7 and 8 and again for the
// unbiased forms at 12 and 13, so a label alone does not identify a statistic.
constexpr std::string_view kColumnLabels[kStatisticCount] = {
    "Minimum", "Maximum", "Range",  "Sum",      "Mean", "Median",   "Mode",     "Variance",  "SD",
    "SE",      "95% CI",  "99% CI", "Variance", "SD",   "Skewness", "Kurtosis", "Kol/Smir.", "Total"};

// SV: a letter, then the count of last rows kept in place.
void ReadSortOrder(DescriptiveOptions& o, std::string_view value) {
    // The value must not be empty, because its first character is read. "D2" gives descending
    // order with two fixed rows; a letter other than a capital A or D leaves the rows unsorted.
    o.SortOrder = 0;
    o.SortFixedRows = 0;
    if (value.front() == 'A') o.SortOrder = 1;
    if (value.front() == 'D') o.SortOrder = 2;
    if (value.size() > 1) {
        const double rows = Fix(Val(value.substr(1)));
        // The upper bound keeps the conversion to int within range; a negative or huge count
        // becomes 0.
        o.SortFixedRows = rows > 0 && rows < 1e9 ? static_cast<int>(rows) : 0;
    }
}

// The codes in the order they are applied: "ST" after the show switches it
// overrides, "IL" after "DC".
OptionReader<DescriptiveOptions> DescriptiveReader(const OptionTextContext& context) {
    OptionReader<DescriptiveOptions> reader(kDescriptivesOptionTable);
    // Each key takes three characters of kStatisticKeys, so switch k reads the two at 3 * k. The
    // lambda must capture k by value, since it runs after the loop has moved on.
    for (int k = 0; k < kShowSwitchCount; ++k)
        reader.YesNo(kStatisticKeys.substr(static_cast<std::size_t>(3 * k), 2),
                     [k](DescriptiveOptions& o) -> bool& { return o.Show[static_cast<std::size_t>(k)]; });
    reader.YesNo("QT", &DescriptiveOptions::ShowQuartiles)
        .YesNo("DC", &DescriptiveOptions::ShowIles)
        .FirstDigit("DP", &DescriptiveOptions::DecimalPlaces)
        .YesNo("OA", &DescriptiveOptions::OneAnalysis)
        .Labeling("LB", &DescriptiveOptions::Labeling)
        .Own("ST",
             [applies = context.StatisticsListApplies](DescriptiveOptions& o, std::string_view value) {
                 // The list text is kept even when it does not apply; the show switches and
                 // columns change only for a one-table run.
                 o.StatisticsList = std::string(value);
                 if (applies) ParseStatisticsList(o, value);
             })
        .Own("SV", ReadSortOrder)
        .InRange(
            "IL",
            [](DescriptiveOptions& o, double n) {
                o.IleCount = static_cast<int>(n);
                o.ShowIles = o.IleCount > 1;
            },
            // Any IL turns the iles block on or off by the count that stands.
            [](DescriptiveOptions& o) { o.ShowIles = o.IleCount > 1; })
        .InRange("FP", &DescriptiveOptions::PopulationSize)
        .YesNo("ES", &DescriptiveOptions::ExtraSpacing)
        .InRange("CS", &DescriptiveOptions::ColumnSpacing)
        .Letter("LJ", [](DescriptiveOptions& o,
                         char c) { o.LabelJustification = std::string(1, static_cast<char>(c - 'A' + 'a')); })
        .InRange("LW", &DescriptiveOptions::LabelWidth)
        .YesNo("EW", &DescriptiveOptions::ExactWidth)
        .InRange("ZF", [](DescriptiveOptions& o, double zoom) { o.ZoomRatio = zoom / 100; });
    return reader;
}

} // namespace

std::string_view StatisticColumnLabel(int index) {
    return index >= 0 && index < kStatisticCount ? kColumnLabels[index] : std::string_view();
}

void ApplyDescriptiveOptionText(DescriptiveOptions& options, std::string_view text,
                                const OptionTextContext& context) {
    DescriptiveReader(context).Read(options, text, context.LocalZoom ? 1 : 0);
}

void ParseStatisticsList(DescriptiveOptions& options, std::string_view list) {
    // The switches are cleared before the blank check, so a blank list turns them off but leaves
    // the table's columns as they were.
    std::fill(options.Show.begin(), options.Show.end(), false);
    const auto open = list.find('(');
    if (open != std::string_view::npos) {
        const auto close = list.find(')', open + 1);
        // With a ")" only before the "(", the list runs from the "(" to the end. With no ")" at
        // all the whole value is read, "(" included, so "(MI MA" yields just MA.
        if (close != std::string_view::npos || list.find(')') != std::string_view::npos)
            list = list.substr(open + 1,
                               close == std::string_view::npos ? std::string_view::npos : close - open - 1);
    }
    if (IsAllBlanks(list)) return;
    options.TableColumns.clear();
    for (;;) {
        const auto code = list.substr(0, 2);
        const auto at = code.size() == 2 ? kStatisticKeys.find(code) : std::string_view::npos;
        // A match must start on a key. In "MI, MA" the text after the comma begins with a blank,
        // and " M" is found at position 2, which is no multiple of 3, so it is passed over and MA
        // is read next.
        if (at != std::string_view::npos && at % 3 == 0) {
            const int index = static_cast<int>(at / 3);
            options.TableColumns.push_back(index);
            // NC, index 17, can be a column but has no show switch.
            if (index < kShowSwitchCount) options.Show[static_cast<std::size_t>(index)] = true;
        }
        const auto blank = list.find(' ');
        const auto comma = list.find(',');
        // npos is the largest value, so the minimum is the nearer separator, or npos when neither
        // is left.
        const auto separator = std::min(blank, comma);
        if (separator == std::string_view::npos) return;
        list.remove_prefix(separator + 1);
    }
}

int EffectiveIleCount(const DescriptiveOptions& options) {
    // While the block is off, the stored count is returned unchanged, even if it is 0 or 1.
    if (!options.ShowIles) return options.IleCount;
    return options.IleCount >= 2 ? options.IleCount : 10;
}
