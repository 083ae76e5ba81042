/*
 * Turns one variable's computed measures into text: blocks of lines for its own report, or a row
 * of cells for the one-table report. ComputeVariableStatistics adds the confidence intervals
 * first; ReportBlocks and TableRowCells then draw on the same helpers, so a missing value shows
 * the same marker in both. HasReport decides between the full report and ShortCaseLine. The
 * statistic index ties the table of lines, the option switches and the row's cells together.
 */
#include "analysis/procedures/descriptives/ReportContent.h"

#include "analysis/procedures/ResultsTable.h"
#include "analysis/procedures/TableFormats.h"
#include "analysis/procedures/descriptives/ValueFormatting.h"
#include "base/NumberText.h"

namespace {

// The statistic lines of the report, in their order.
struct StatisticLine {
    int Index;
    const char* Text;
    bool WholeTest;
};
// A null text marks a line whose words depend on the data; ReportBlocks builds those for the mode
// and the standard error, and must test for them before it appends Text.
constexpr StatisticLine kStatisticLines[] = {
    {kStatMinimum, "Minimum = ", true},
    {kStatMaximum, "Maximum = ", true},
    {kStatRange, "Range = ", true},
    {kStatSum, "Sum = ", true},
    {kStatMean, "Mean = ", false},
    {kStatMedian, "Median = ", true},
    {kStatMode, nullptr, true},
    {kStatVariance, "Variance = ", false},
    {kStatUnbiasedVariance, "Variance (Unbiased) = ", false},
    {kStatStdDeviation, "Standard Deviation = ", false},
    {kStatUnbiasedStdDeviation, "Standard Deviation (Unbiased) = ", false},
    {kStatStdError, nullptr, false},
    {kStatConfidence95, "95 Percent Confidence Interval Around The Mean = ", false},
    {kStatConfidence99, "99 Percent Confidence Interval Around The Mean = ", false},
    {kStatSkewness, "Skewness = ", false},
    {kStatKurtosis, "Kurtosis = ", false},
    {kStatNormalityTest, "Kolmogorov-Smirnov Statistic For Normality = ", false},
};

// The mode and the two intervals are no single number and fall through to nullopt, so callers
// handle them before they ask here.
std::optional<double> SingleValue(const VariableStatistics& s, int index) {
    const auto& m = s.Measures;
    switch (index) {
    case kStatMinimum:
        return m.MinimumValue;
    case kStatMaximum:
        return m.MaximumValue;
    case kStatRange:
        return m.Range();
    case kStatSum:
        return m.ValueSum;
    case kStatMean:
        return m.MeanValue;
    case kStatMedian:
        return m.MedianValue;
    case kStatVariance:
        return m.Variance;
    case kStatStdDeviation:
        return m.StdDeviation;
    case kStatStdError:
        return m.StdError;
    case kStatUnbiasedVariance:
        return m.UnbiasedVariance;
    case kStatUnbiasedStdDeviation:
        return m.UnbiasedStdDeviation;
    case kStatSkewness:
        return m.Skewness;
    case kStatKurtosis:
        return m.Kurtosis;
    case kStatNormalityTest:
        return m.NormalityStatistic;
    default:
        return std::nullopt;
    }
}

// The formatted value, or the marker of a statistic that cannot be computed.
template <typename Formatter> std::string Shown(const std::optional<double>& value, Formatter&& format) {
    return value ? format(*value) : std::string(kNotComputed);
}

// With modes 3 and 7 the line reads "Modes  (Bimodal) = 3 & 7" and the table cell "3 & 7". The
// multi-modal case returns first, so the second mode is not looked at then.
std::string ModeText(const DescriptiveMeasures& m, bool lineText, auto&& format) {
    std::string text;
    if (lineText) {
        text = "Mode";
        if (!m.MultiModal && m.SecondModeCount > 0) text += "s  (Bimodal)";
        text += " = ";
    }
    if (m.MultiModal) return text + "Multi-Modal";
    text += Shown(m.ModeValue, format);
    if (m.SecondModeCount != 0 && m.SecondMode) text += " & " + format(*m.SecondMode);
    return text;
}

std::string IntervalText(const std::optional<ConfidenceInterval>& ci, std::string_view separator,
                         auto&& format) {
    if (!ci) return std::string(kNotComputed);
    return format(ci->Lower) + std::string(separator) + format(ci->Upper);
}

// Without spread the shape measures have nothing to describe. An absent standard deviation does
// not leave the line out.
bool ShapeLeftOut(const DescriptiveMeasures& m, int index) {
    const bool shape = index == kStatSkewness || index == kStatKurtosis || index == kStatNormalityTest;
    return shape && m.StdDeviation && *m.StdDeviation == 0;
}

std::string DivisionRow(int i, const std::optional<double>& value, int decimals) {
    return Indented(PrintNumber(i) + "= " +
                    Shown(value, [&](double v) { return FormatReportValue(v, true, decimals); }));
}

} // namespace

VariableStatistics ComputeVariableStatistics(DescriptiveMeasures measures) {
    VariableStatistics s;
    // The intervals are taken before measures is moved from; the other way round they would be
    // computed from an emptied object.
    s.Confidence95 = MeanConfidenceInterval(measures, 95);
    s.Confidence99 = MeanConfidenceInterval(measures, 99);
    s.Measures = std::move(measures);
    return s;
}

bool HasReport(const DescriptiveMeasures& measures) {
    return measures.ValidCases >= 2;
}

// Meant for a variable HasReport turns down: past zero cases it takes for granted that there is
// exactly one.
std::string ShortCaseLine(const DescriptiveMeasures& measures, double singleValue) {
    if (measures.ValidCases == 0) return "No Valid Cases";
    return "Only One Case Selected  -  Value =" + PrintNumber(singleValue);
}

std::vector<ReportBlock> ReportBlocks(const VariableStatistics& s, const DescriptiveOptions& o) {
    const auto& m = s.Measures;
    const int dp = o.DecimalPlaces;
    std::vector<ReportBlock> blocks;
    for (const auto& line : kStatisticLines) {
        if (!o.Show[static_cast<std::size_t>(line.Index)] || ShapeLeftOut(m, line.Index)) continue;
        const auto format = [&](double v) { return FormatReportValue(v, line.WholeTest, dp); };
        std::string text;
        if (line.Index == kStatMode) {
            text += ModeText(m, true, format);
        } else if (line.Index == kStatStdError) {
            if (m.StdErrorCorrected) text += "Corrected ";
            text += "Standard Error Of The Mean  = " + Shown(m.StdError, format);
        } else if (line.Index == kStatConfidence95 || line.Index == kStatConfidence99) {
            text += line.Text;
            text += IntervalText(line.Index == kStatConfidence95 ? s.Confidence95 : s.Confidence99, " - ",
                                 format);
        } else {
            text += line.Text;
            text += Shown(SingleValue(s, line.Index), format);
        }
        // Two lines of room: the blank one and the statistic.
        blocks.push_back({2, {"", Indented(text)}});
    }

    const int extra = o.ExtraSpacing ? 1 : 0;
    if (o.ShowQuartiles && !(m.StdDeviation && *m.StdDeviation == 0)) {
        // Blank line, heading and three rows make the 5; extra spacing adds one more blank.
        ReportBlock block{5 + extra, {"", Underlined("Quartiles")}};
        if (extra) block.Lines.emplace_back();
        for (int i = 1; i <= 3; ++i)
            block.Lines.push_back(DivisionRow(i, m.QuartileValues[static_cast<std::size_t>(i - 1)], dp));
        blocks.push_back(std::move(block));
    }
    if (o.ShowIles) {
        const int count = EffectiveIleCount(o);
        const std::string heading = count == 10 ? "Deciles" : NumberToText(count) + " Groups";
        ReportBlock block{count + extra + 2, {"", Underlined(heading)}};
        if (extra) block.Lines.emplace_back();
        // Ten groups are parted by nine values, so the loop stops at count - 1. IleValues may be
        // shorter than that, and the rows past its end show the marker.
        for (int i = 1; i < count; ++i)
            block.Lines.push_back(DivisionRow(i,
                                              static_cast<std::size_t>(i) <= m.IleValues.size()
                                                  ? m.IleValues[static_cast<std::size_t>(i - 1)]
                                                  : std::nullopt,
                                              dp));
        blocks.push_back(std::move(block));
    }

    ReportBlock counts{o.PopulationSize > 0 ? 5 : 4, {""}};
    counts.Lines.push_back("Valid Cases =" + PrintCount(m.ValidWeight));
    counts.Lines.push_back("Missing Cases =" + PrintCount(m.MissingWeight));
    // The percentage is of weight, not of records: 40 valid and 10 missing give 80. With no weight
    // at all the division is skipped.
    const double all = m.ValidWeight + m.MissingWeight;
    counts.Lines.push_back("Response Percent =" + (all > 0 ? Format(100 * m.ValidWeight / all, " ###.0") + "%"
                                                           : " " + std::string(kNotComputed)));
    if (o.PopulationSize > 0)
        counts.Lines.push_back("Population Size  =" + PrintNumberSingle(o.PopulationSize));
    blocks.push_back(std::move(counts));
    return blocks;
}

TableRow TableRowCells(const VariableStatistics& s, const DescriptiveOptions& o) {
    const auto& m = s.Measures;
    const int dp = o.DecimalPlaces;
    // Here the whole test applies to each statistic, so a mean of 4 shows as 4, while the report
    // line, whose WholeTest is false, keeps the decimals.
    const auto format = [&](double v) { return FormatReportValue(v, true, dp); };
    TableRow row;
    for (int k = 0; k < kShowSwitchCount; ++k) {
        // The loop index serves as statistic index and as column, so the order of the kStat values
        // is the order of the cells.
        auto& cell = row[static_cast<std::size_t>(k)];
        if (k == kStatMode)
            cell = ModeText(m, false, format);
        else if (k == kStatConfidence95)
            cell = IntervalText(s.Confidence95, " / ", format);
        else if (k == kStatConfidence99)
            cell = IntervalText(s.Confidence99, " / ", format);
        else
            cell = Shown(SingleValue(s, k), format);
    }
    row[kStatValidCount] = Str(m.ValidWeight);
    return row;
}
