/*
 * Checks the chart blocks built for descriptive statistics: histogram, distribution curve, bar and
 * box-and-whisker. Two helpers supply shared settings and a five-class sample, and each test
 * passes data to a block builder. The result is compared as the full text from GraphBlockText,
 * where spacing and line ends count, or field by field. Box plots take a longer path: the settings
 * string is parsed into items, the items name the quantiles to compute, and the computed measures
 * are evaluated into the row that is charted.
 */
#include "analysis/procedures/descriptives/ChartBlocks.h"

#include <gtest/gtest.h>

#include "analysis/procedures/descriptives/BoxPlotItems.h"
#include "analysis/stats/Distributions.h"

namespace {

ChartSettings Settings(bool use3D, bool favorTitle) {
    ChartSettings s;
    s.Use3D = use3D;
    s.FavorTitle = favorTitle;
    s.HistoDistribBoth = 2;
    s.WordCount = "Count";
    s.WordMean = "Mean";
    s.WordMedian = "Median";
    return s;
}

// Counts start at index 1: the five classes hold 5, 3, 3, 4 and 10, while the zeros at index 0 and
// after index 5 never reach the block. Only the first and last rows carry a value, Low and High.
ChartData FiveClasses() {
    ChartData d;
    d.Low = 1.5f;
    d.High = 9;
    d.ClassCount = 5;
    d.HistogramCounts = {0, 5, 3, 3, 4, 10, 0, 0};
    return d;
}

TEST(ChartBlocks, HistogramLinesAndDataRows) {
    EXPECT_EQ(GraphBlockText(HistogramBlock(FiveClasses(), "Age", Settings(false, true))),
              "Histogram: Age\r\n 3 \r\n 0 \r\n 0 \r\nAge\r\n\r\nCount\r\n 1 \r\n 5 \r\n 1 \r\n \r\n \r\n"
              "1.5\t 5 \r\n\t 3 \r\n\t 3 \r\n\t 4 \r\n9\t 10 \r\n..\r\n");
    // Without GraphFavorTitle the title moves to the bottom line; 3-D types.
    const auto block = HistogramBlock(FiveClasses(), "Age", Settings(true, false));
    EXPECT_EQ(block.GraphType, 4);
    EXPECT_EQ(block.Title, "");
    EXPECT_EQ(block.BottomTitle, "Age");
    // One class: the count first, then the value.
    ChartData one;
    one.Low = 7;
    one.High = 7;
    one.ClassCount = 1;
    one.HistogramCounts = {0, 12, 0, 0};
    // The count is padded with spaces as a number, but the value is a bare label.
    EXPECT_EQ(HistogramBlock(one, "X", Settings(false, true)).DataRows,
              (std::vector<std::vector<std::string>>{{" 12 ", "7"}}));
}

// Points also count from index 1, at CurveStart + (i - 1) * CurveStep, so the heights 0, 1.38 and
// 0 stand at -.5, -.25 and 0.
TEST(ChartBlocks, DistributionRowsArePairsOfHeightAndPosition) {
    ChartData d;
    d.CurveStart = -0.5f;
    d.CurveStep = 0.25f;
    d.CurvePointCount = 3;
    d.CurveCounts = {0, 0, 1.38f, 0};
    const auto block = DistributionBlock(d, "Score", Settings(false, true));
    EXPECT_EQ(GraphBlockText(block),
              "Distribution: Score\r\n 8 \r\n 1 \r\n 99 \r\nScore\r\n\r\nCount\r\n 1 \r\n"
              " 3 \r\n 1 \r\n \r\n \r\n\t 0 \t-.5 \r\n\t 1.38 \t-.25 \r\n\t 0 \t 0 \r\n..\r\n");
    EXPECT_EQ(DistributionBlock(d, "Score", Settings(true, true)).GraphType, 14);
}

// A cell that is no number, such as "n/a", becomes an empty field instead of being dropped, which
// keeps "12" under label C. Numeric cells keep their text, so "3.50" retains its last zero.
TEST(ChartBlocks, BarsOfMeansAndMediansOverTheRun) {
    const std::vector<std::string> labels = {"A", "B", "C"};
    const std::vector<std::string> cells = {"3.50", "n/a", "12"};
    const auto vertical = BarBlock(false, false, "Run", labels, cells, Settings(false, true));
    EXPECT_EQ(GraphBlockText(vertical),
              "Vertical Bar (Mean)\r\n 3 \r\n 0 \r\n 2 \r\nRun\r\n\r\nMean\r\n 1 \r\n 1 \r\n"
              " 3 \r\nA\tB\tC\r\n\t\t\r\n3.50\t\t12\r\n..\r\n");
    const auto horizontal = BarBlock(true, true, "Run", labels, cells, Settings(false, true));
    EXPECT_EQ(GraphBlockText(horizontal),
              "Horizontal Bar (Median)\r\n 3 \r\n 1 \r\n 2 \r\nRun\r\nMedian\r\n\r\n"
              " 2 \r\n 1 \r\n 3 \r\n \t \t \r\nA\tB\tC\r\n3.50\t\t12\r\n..\r\n");
    // Without GraphFavorTitle the word of a horizontal chart stays only in its name.
    const auto moved = BarBlock(true, true, "Run", labels, cells, Settings(false, false));
    EXPECT_EQ(moved.Title, "");
    // The run title takes the bottom line, where "Median" stood in the block above.
    EXPECT_EQ(moved.BottomTitle, "Run");
    EXPECT_EQ(moved.LeftTitle, "");
}

TEST(ChartBlocks, BoxAndWhiskerFromTheSettingsItems) {
    const auto items = ParseBoxPlotItems("L,4:1,2:1,4:3,H,M,U2.5");
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(BoxPlotQuantiles(items).size(), 3u);

    // Values 1..20: quartiles 5 and 15, median 10.5, mean 10.5; the band
    // point is mean + t(0.05, 19) x sd.
    std::vector<ValueRun> runs;
    for (int i = 1; i <= 20; ++i)
        runs.push_back({static_cast<double>(i), 1, 1, 1});
    MeasureOptions options;
    // The quantile requests must be set before the measures are computed, since the items for 4:1,
    // 2:1 and 4:3 are evaluated from that result.
    options.ExtraQuantileRequests = BoxPlotQuantiles(items);
    const auto m = ComputeDescriptiveMeasures(runs, 0, options);
    const BoxPlotRow row = EvaluateBoxPlotItems(items, m);
    EXPECT_EQ(row[0], 1.0f);
    EXPECT_EQ(row[1], 5.0f);
    EXPECT_EQ(row[2], 10.5f);
    EXPECT_EQ(row[3], 15.0f);
    EXPECT_EQ(row[4], 20.0f);
    EXPECT_EQ(row[5], 10.5f);
    const float t = *FindCriticalTSingle(0.05, 19);
    EXPECT_NEAR(t, 2.0931f, 1e-4);
    // The comparison is exact, so the expected value widens t to double and rounds to float only
    // once, at the end. The result is about 10.5 + 2.0931 * 5.916 = 22.88.
    EXPECT_EQ(row[6], static_cast<float>(10.5 + static_cast<double>(t) * *m.UnbiasedStdDeviation));

    const auto block = BoxWhiskerBlock("Run", {"V1"}, {row}, Settings(false, true));
    EXPECT_EQ(block.GraphType, 17);
    EXPECT_EQ(block.Style, 34);
    EXPECT_EQ(block.ValueKind, 3);
    EXPECT_EQ(block.RowCount, 1);
    EXPECT_EQ(block.ValuesPerRow, 7);
    ASSERT_EQ(block.DataRows.size(), 1u);
    EXPECT_EQ(block.DataRows[0].size(), 8u);
    EXPECT_EQ(block.DataRows[0][0], "V1");
    // The label takes field 0, so field 3 is row[2], the median.
    EXPECT_EQ(block.DataRows[0][3], " 10.5 ");
}

TEST(ChartBlocks, BoxPlotItemEdgeCases) {
    // An empty setting is one item of 0; other letters and bands outside
    // their range are 0; items beyond the seventh are not charted.
    EXPECT_EQ(ParseBoxPlotItems("").size(), 1u);
    // A trailing comma adds no item, although an empty string gives one.
    EXPECT_EQ(ParseBoxPlotItems("L,H,").size(), 2u);
    const auto items = ParseBoxPlotItems("X5,U0,l,h,L50,L25,U2,M,M");
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(items[0].What, BoxPlotItem::Kind::Zero);
    EXPECT_EQ(items[1].What, BoxPlotItem::Kind::Zero);
    EXPECT_EQ(items[2].What, BoxPlotItem::Kind::Minimum);
    EXPECT_EQ(items[4].What, BoxPlotItem::Kind::Zero) << "a band of 100 %";
    EXPECT_EQ(items[5].What, BoxPlotItem::Kind::LowerBand);
    // The number after the letter is the percentage in one tail, and Alpha covers both: 2 * 25 /
    // 100 = 0.5. L50 would reach 1, hence Zero above.
    EXPECT_DOUBLE_EQ(items[5].Alpha, 0.5);
    EXPECT_EQ(items[6].What, BoxPlotItem::Kind::UpperBand);

    // One case: no band (fewer than one degree of freedom) and no unbiased spread.
    MeasureOptions options;
    const auto m = ComputeDescriptiveMeasures(std::vector<ValueRun>{{4, 1, 1, 1}}, 0, options);
    const auto row = EvaluateBoxPlotItems(ParseBoxPlotItems("U2.5,L,X"), m);
    // Empty and 0 differ: the band that cannot be computed has no value, whereas the unknown
    // letter X yields a real 0.
    EXPECT_FALSE(row[0]);
    EXPECT_EQ(row[1], 4.0f);
    EXPECT_EQ(row[2], 0.0f);
    EXPECT_FALSE(row[3]) << "items not in the setting stay empty";
}

} // namespace
