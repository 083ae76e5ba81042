/*
 * Checks the text reported for one variable, from a list of values to finished lines. Values
 * become runs, runs become measures and measures become statistics; from these come either report
 * blocks or the raw cells of a table row, while too few cases give a single short line. A block
 * carries its lines and the number of lines of room it needs, and that number tells a statistic
 * from a quartile, ile or count block. Several expected numbers come from the R commands quoted
 * beside them.
 */
#include "analysis/procedures/descriptives/ReportContent.h"

#include <gtest/gtest.h>

#include "analysis/procedures/descriptives/ValueFormatting.h"

namespace {

// Each value enters as one unweighted case, and MergeValueRuns then joins equal values, so 3, 3, 3
// ends as one run.
std::vector<ValueRun> Runs(const std::vector<double>& values) {
    std::vector<ValueRun> entries;
    for (double v : values)
        entries.push_back({v, 1, 1, 1});
    return MergeValueRuns(entries);
}

// The ile count and population given here steer the computation. The report has its own settings
// in DescriptiveOptions, so a test that prints iles sets both.
VariableStatistics Statistics(const std::vector<double>& values, double missing = 0, int ileCount = 0,
                              double population = 0) {
    MeasureOptions options;
    options.IleCount = ileCount;
    options.PopulationSize = population;
    return ComputeVariableStatistics(ComputeDescriptiveMeasures(Runs(values), missing, options));
}

// These are flags, so the order of the list is lost; ReportBlocks decides the order of the lines.
DescriptiveOptions Show(std::initializer_list<int> indexes, int decimals = 2) {
    DescriptiveOptions o;
    for (int k : indexes)
        o.Show[static_cast<std::size_t>(k)] = true;
    o.DecimalPlaces = decimals;
    return o;
}

// Two lines of room mark a single statistic: a blank line, then the text at index 1. Quartile, ile
// and count blocks ask for more room and drop out.
std::vector<std::string> StatisticLines(const std::vector<ReportBlock>& blocks) {
    std::vector<std::string> lines;
    for (const auto& b : blocks)
        if (b.RoomLines == 2) lines.push_back(b.Lines.at(1));
    return lines;
}

TEST(ReportContent, StatisticLinesInTheirOrderWithWholeNumbers) {
    // The squared deviations from 4.25 add up to 9.5, so the variance is 9.5 / 8 = 1.19 and the
    // unbiased one 9.5 / 7 = 1.36. The median lies midway between 4 and 5.
    const auto s = Statistics({3, 3, 3, 4, 5, 5, 5, 6});
    const auto o = Show({kStatMean, kStatMinimum, kStatMode, kStatStdError, kStatRange, kStatSum, kStatMedian,
                         kStatMaximum, kStatConfidence95, kStatUnbiasedVariance, kStatVariance});
    const auto blocks = ReportBlocks(s, o);
    const std::vector<std::string> expected = {
        "\\tab Minimum = 3",
        "\\tab Maximum = 6",
        "\\tab Range = 3",
        "\\tab Sum = 34",
        "\\tab Mean = 4.25",
        "\\tab Median = 4.50",
        "\\tab Modes  (Bimodal) = 3 & 5",
        "\\tab Variance = 1.19",
        "\\tab Variance (Unbiased) = 1.36",
        "\\tab Standard Error Of The Mean  = 0.41",
        // Rscript -e 'x<-c(3,3,3,4,5,5,5,6); m<-mean(x); s<-sd(x)/sqrt(8); round(m+c(-1,1)*qt(.975,7)*s,4);
        //   c(var(x)*7/8, var(x), s)'
        //   3.2761 5.2239;  1.1875000 1.3571429 0.4118772
        // (the searched t lies within 0.0001 above qt)
        "\\tab 95 Percent Confidence Interval Around The Mean = 3.28 - 5.22",
    };
    EXPECT_EQ(StatisticLines(blocks), expected);
    for (const auto& b : blocks) {
        if (b.RoomLines == 2) {
            EXPECT_EQ(b.Lines.front(), "") << "statistics are double-spaced";
        }
    }
}

TEST(ReportContent, ModeLinesAndShapeRows) {
    // Three values tie here. A tie of two would name both, as "3 & 5" does above, and a single
    // mode prints plainly.
    EXPECT_EQ(StatisticLines(ReportBlocks(Statistics({1, 1, 2, 2, 3, 3}), Show({kStatMode}))),
              std::vector<std::string>{"\\tab Mode = Multi-Modal"});
    EXPECT_EQ(StatisticLines(ReportBlocks(Statistics({5, 7, 7, 7}), Show({kStatMode}))),
              std::vector<std::string>{"\\tab Mode = 7"});
    // No spread: no shape or normality lines.
    const auto flat = Statistics({4, 4, 4});
    // Skewness and kurtosis divide by powers of the variance, which is zero here, so their lines
    // are left out instead of showing a marker. The mean keeps its decimals although it is whole.
    EXPECT_EQ(StatisticLines(
                  ReportBlocks(flat, Show({kStatSkewness, kStatKurtosis, kStatNormalityTest, kStatMean}))),
              std::vector<std::string>{"\\tab Mean = 4.00"});
    // Spread: Rscript -e 'x<-c(1,2,2,3,9); m<-mean(x); v<-mean((x-m)^2); round(c(mean((x-m)^3)/v^1.5,
    //   mean((x-m)^4)/v^2),2)'  ->  1.32 3.02
    EXPECT_EQ(StatisticLines(ReportBlocks(Statistics({1, 2, 2, 3, 9}), Show({kStatSkewness, kStatKurtosis}))),
              (std::vector<std::string>{"\\tab Skewness = 1.32", "\\tab Kurtosis = 3.02"}));
}

TEST(ReportContent, QuartilesIlesAndCounts) {
    auto o = Show({});
    o.ShowQuartiles = true;
    o.ShowIles = true;
    o.IleCount = 4;
    o.DecimalPlaces = 2;
    // Rscript -e 'quantile(1:10, c(.25,.5,.75), type=4)'  ->  2.5 5.0 7.5
    const auto blocks = ReportBlocks(Statistics({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 2, 4), o);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].RoomLines, 5);
    EXPECT_EQ(blocks[0].Lines, (std::vector<std::string>{"", "\\ul Quartiles\\ulnone ", "\\tab  1 = 2.50",
                                                         "\\tab  2 = 5", "\\tab  3 = 7.50"}));
    // One more than the five lines the block holds, whereas the quartile block asks for exactly
    // its own size, so the room cannot be taken from the line count.
    EXPECT_EQ(blocks[1].RoomLines, 6);
    EXPECT_EQ(blocks[1].Lines, (std::vector<std::string>{"", "\\ul 4 Groups\\ulnone ", "\\tab  1 = 2.50",
                                                         "\\tab  2 = 5", "\\tab  3 = 7.50"}));
    // The percentage is 10 valid cases out of 10 + 2.
    EXPECT_EQ(blocks[2].RoomLines, 4);
    EXPECT_EQ(blocks[2].Lines, (std::vector<std::string>{"", "Valid Cases = 10 ", "Missing Cases = 2 ",
                                                         "Response Percent = 83.3%"}));

    // Deciles with extra spacing; DC=Y alone gives deciles too.
    o.ExtraSpacing = true;
    o.ShowQuartiles = false;
    o.IleCount = 0;
    // The points must be computed for the same number of groups as the report prints, so
    // EffectiveIleCount first turns the 0 into 10.
    const auto deciles = ReportBlocks(Statistics({1, 2, 3}, 0, EffectiveIleCount(o)), o);
    EXPECT_EQ(deciles[0].RoomLines, 13);
    EXPECT_EQ(deciles[0].Lines[1], "\\ul Deciles\\ulnone ");
    EXPECT_EQ(deciles[0].Lines[2], "");
    // A blank line, the heading, the extra blank line and nine cut points.
    EXPECT_EQ(deciles[0].Lines.size(), 12u);
    EXPECT_EQ(deciles[0].Lines[3], "\\tab  1 = 1") << "a point below the first value takes it";
    // Quartiles need spread; iles do not.
    o.ShowQuartiles = true;
    // Two equal values have no spread, so the quartile block goes and the deciles and counts
    // remain.
    EXPECT_EQ(ReportBlocks(Statistics({4, 4}, 0, 10), o).size(), 2u);
}

TEST(ReportContent, PopulationAndPercentForms) {
    auto o = Show({kStatStdError});
    o.PopulationSize = 5000;
    std::vector<double> values(199, 1.0);
    // The single 2 gives the sample some spread; without it the standard error would be zero.
    values.push_back(2);
    const auto blocks = ReportBlocks(Statistics(values, 40000, 0, 5000), o);
    EXPECT_EQ(blocks[0].Lines[1].substr(0, 15), "\\tab Corrected ");
    EXPECT_EQ(blocks.back().RoomLines, 5);
    // 200 of 40200 cases is 0.4975 percent, which rounds to one decimal and prints without a zero
    // before the point.
    EXPECT_EQ(blocks.back().Lines[3], "Response Percent = .5%");
    EXPECT_EQ(blocks.back().Lines[4], "Population Size  = 5000 ");
    // A population below the sample: the correction is not applied, the size still shown.
    const auto small = ReportBlocks(Statistics(values, 0, 0, 150), o);
    EXPECT_EQ(small[0].Lines[1].substr(0, 37), "\\tab Standard Error Of The Mean  = 0.");
    EXPECT_EQ(small.back().Lines[3], "Response Percent = 100.0%");
}

TEST(ReportContent, WhatCannotBeComputedShowsTheMarker) {
    // Two cases weighing 0.4 each: mean and biased spread, nothing else.
    const auto s = ComputeVariableStatistics(
        ComputeDescriptiveMeasures(std::vector<ValueRun>{{2, 0.4, 0, 1}, {4, 0.4, 0, 1}}, 0, {}));
    EXPECT_TRUE(HasReport(s.Measures));
    const auto lines =
        StatisticLines(ReportBlocks(s, Show({kStatMinimum, kStatMean, kStatMedian, kStatMode, kStatStdError,
                                             kStatConfidence99, kStatUnbiasedStdDeviation, kStatSkewness})));
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "\\tab Minimum = n/a", "\\tab Mean = 3.00", "\\tab Median = n/a", "\\tab Mode = n/a",
                  "\\tab Standard Deviation (Unbiased) = n/a", "\\tab Standard Error Of The Mean  = n/a",
                  "\\tab 99 Percent Confidence Interval Around The Mean = n/a", "\\tab Skewness = n/a"}));
}

TEST(ReportContent, ShortCases) {
    const auto none = ComputeDescriptiveMeasures({}, 4, {});
    EXPECT_FALSE(HasReport(none));
    EXPECT_EQ(ShortCaseLine(none, 0), "No Valid Cases");
    const auto one = ComputeDescriptiveMeasures(Runs({7}), 0, {});
    EXPECT_FALSE(HasReport(one));
    EXPECT_EQ(ShortCaseLine(one, 7), "Only One Case Selected  -  Value = 7 ");
    // The minus sign takes the place of the space that stands before a positive value.
    EXPECT_EQ(ShortCaseLine(one, -2.5), "Only One Case Selected  -  Value =-2.5 ");
}

TEST(ReportContent, TableRowsHoldEveryStatistic) {
    auto o = Show({});
    o.DecimalPlaces = 2;
    // No statistic is switched on, yet the cells are filled. They are in the raw form that
    // FormatTableCells takes, with a slash in the interval and a space before the count.
    const auto row = TableRowCells(Statistics({3, 3, 3, 4, 5, 5, 5, 6}), o);
    EXPECT_EQ(row[kStatMinimum], "3");
    EXPECT_EQ(row[kStatMean], "4.25");
    EXPECT_EQ(row[kStatMode], "3 & 5");
    EXPECT_EQ(row[kStatConfidence95], "3.28 / 5.22");
    EXPECT_EQ(row[kStatValidCount], " 8");
    EXPECT_EQ(row[18], "");
    const auto flat = TableRowCells(Statistics({4, 4}), o);
    EXPECT_EQ(flat[kStatSkewness], kNotComputed);
    EXPECT_EQ(flat[kStatMean], "4") << "a whole mean without decimals in a cell";
    EXPECT_EQ(TableRowCells(Statistics({1, 1, 2, 2, 3, 3}), o)[kStatMode], "Multi-Modal");
    // A variable without valid cases still gets a full row, with markers and a count of 0.
    const auto empty = TableRowCells(ComputeVariableStatistics(ComputeDescriptiveMeasures({}, 3, {})), o);
    EXPECT_EQ(empty[kStatMean], kNotComputed);
    EXPECT_EQ(empty[kStatConfidence95], kNotComputed);
    EXPECT_EQ(empty[kStatValidCount], " 0");
}

} // namespace
