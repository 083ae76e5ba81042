#include "analysis/procedures/descriptives/ChartData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace {

std::vector<ValueRun> Runs(const std::vector<double>& values, double weight = 1) {
    std::vector<ValueRun> entries;
    for (double v : values)
        entries.push_back({v, weight, StoredCopies(weight), 1});
    return MergeValueRuns(entries);
}

ChartData Prepare(const std::vector<double>& values, double weight = 1) {
    const auto runs = Runs(values, weight);
    double w = 0;
    for (const auto& r : runs)
        w += r.Weight;
    return PrepareChartData(runs, runs.front().Value, runs.back().Value, w);
}

std::vector<double> Repeat(double value, int times) {
    return std::vector<double>(static_cast<std::size_t>(times), value);
}

TEST(ChartData, CurveSizeFollowsTheValidWeight) {
    // P = Fix(ln(W)^3 / 4) between 3 and 500, tails a twentieth of it (at least 1).
    struct SizeCase {
        double weight;
        int planned, tail;
    };
    const SizeCase cases[] = {{2, 3, 1},       {16, 5, 1},        {100, 24, 1},     {1000, 82, 4},
                              {10000, 195, 9}, {296324, 499, 24}, {296325, 500, 25}};
    for (const auto& c : cases) {
        const std::vector<ValueRun> runs = {{1, c.weight / 2, 1, 1}, {2, c.weight / 2, 1, 1}};
        const auto data = PrepareChartData(runs, 1, 2, c.weight);
        EXPECT_EQ(data.PlannedPoints, c.planned) << c.weight;
        EXPECT_EQ(data.TailLength, c.tail) << c.weight;
        EXPECT_EQ(data.CurveStep, 1.1f / static_cast<float>(c.planned));
        EXPECT_EQ(data.CurveStart, 1.0f - 0.05f * 1.1f);
    }
}

TEST(ChartData, ClassCountFollowsWeightDistinctValuesAndTwentyAtMost) {
    struct ClassCase {
        std::vector<double> values;
        int classes;
    };
    std::vector<double> hundred(100);
    std::iota(hundred.begin(), hundred.end(), 1.0);
    const ClassCase cases[] = {
        {{1, 2}, 1},                               // two cases
        {{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}, 2}, // 12 cases, 3 values: min(2, 3)
        {{1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1, 2}, 2}, // 12 / 5
        {Repeat(7, 40), 1},                        // one value
        {hundred, 20},                             // at most 20 classes
    };
    for (const auto& c : cases) {
        const auto data = Prepare(c.values);
        EXPECT_EQ(data.ClassCount, c.classes);
        const float total = std::accumulate(data.HistogramCounts.begin(), data.HistogramCounts.end(), 0.0f);
        EXPECT_EQ(total, static_cast<float>(c.values.size()));
    }
    // Weighted: classes follow the weight, tallies the stored copies (2.4 -> 2).
    const auto weighted = Prepare({1, 2, 3, 4, 5}, 2.4);
    EXPECT_EQ(weighted.ClassCount, 2);
    EXPECT_EQ(weighted.HistogramCounts[1] + weighted.HistogramCounts[2], 10.0f);
}

TEST(ChartData, HistogramClassesHoldValuesUpToTheirTop) {
    // 25 values from 1.5 to 9: five classes of width 1.5 with tops 3, 4.5, 6, 7.5.
    const std::vector<double> values = {1.5, 1.5, 1.5, 2,   3, 3.5, 4, 4.5, 5, 5.5, 6, 6.5, 7,
                                        7.5, 7.5, 8,   8.5, 9, 9,   9, 9,   9, 9,   9, 9};
    const auto data = Prepare(values);
    ASSERT_EQ(data.ClassCount, 5);
    EXPECT_EQ(data.ClassWidth, 1.5f);
    const std::vector<float> counts(data.HistogramCounts.begin() + 1, data.HistogramCounts.begin() + 6);
    EXPECT_EQ(counts, (std::vector<float>{5, 3, 3, 4, 10}));

    // In single precision 0.1 + 5 x (0.2 - 0.1) / 5 falls below 0.2: the
    // maximum still counts in the last class.
    std::vector<double> narrow;
    for (int i = 0; i < 5; ++i)
        for (double v : {0.1, 0.13, 0.15, 0.17, 0.2})
            narrow.push_back(v);
    const auto small = Prepare(narrow);
    ASSERT_EQ(small.ClassCount, 5);
    EXPECT_LT(small.Low + 5.0f * small.ClassWidth, small.High);
    EXPECT_EQ(small.HistogramCounts[5], 5.0f);
    const float total = std::accumulate(small.HistogramCounts.begin(), small.HistogramCounts.end(), 0.0f);
    EXPECT_EQ(total, 25.0f);
}

TEST(ChartData, ConstantValuesMakeAFourPointCurveWithTails) {
    // Sixteen equal values: P = 5, one tail point; every value falls into
    // point 2, its tail is sqrt(16) = 4, and four points are only gap-filled.
    const auto data = Prepare(Repeat(3, 16));
    EXPECT_EQ(data.ClassCount, 1);
    EXPECT_EQ(data.HistogramCounts[1], 16.0f);
    EXPECT_EQ(data.CurveStep, 0.0f);
    ASSERT_EQ(data.CurvePointCount, 4);
    EXPECT_EQ(std::vector<float>(data.CurveCounts.begin() + 1, data.CurveCounts.begin() + 5),
              (std::vector<float>{0, 16, 4, 0}));
    EXPECT_EQ(data.CurveX(1), 3.0f);
    EXPECT_EQ(data.CurveX(4), 3.0f);
    // Two values of weight 1 each: the halving tail (height 2 or less).
    const auto two = Prepare({5, 5});
    ASSERT_EQ(two.CurvePointCount, 4);
    EXPECT_EQ(std::vector<float>(two.CurveCounts.begin() + 1, two.CurveCounts.begin() + 5),
              (std::vector<float>{0, 2, 1, 0}));
}

TEST(ChartData, SpreadValuesGiveASmoothedCurveWithTwoDecimalHeights) {
    std::vector<double> values;
    for (int i = 0; i < 1000; ++i)
        values.push_back(std::round(50 + 15 * std::sin(i * 0.37) * std::cos(i * 0.11)));
    const auto data = Prepare(values);
    EXPECT_EQ(data.PlannedPoints, 82);
    EXPECT_EQ(data.TailLength, 4);
    ASSERT_GE(data.CurvePointCount, 5);
    EXPECT_EQ(data.CurveCounts[1], 0.0f);
    EXPECT_EQ(data.CurveCounts[static_cast<std::size_t>(data.CurvePointCount)], 0.0f);
    for (int i = 2; i < data.CurvePointCount; ++i) {
        const float h = data.CurveCounts[static_cast<std::size_t>(i)];
        EXPECT_GE(h, 0.0f);
        const double hundredths = static_cast<double>(h) * 100;
        EXPECT_NEAR(hundredths, std::round(hundredths), 1e-3) << i;
    }
    // The curve spans the data with 5 % to spare on the left.
    EXPECT_LT(data.CurveX(1), data.Low);
    EXPECT_GT(data.CurveX(data.CurvePointCount), data.High);
}

TEST(ChartData, SmoothingOnAHandComputedCurve) {
    // Worked by hand: medians of 4 -> 0 1 2.5 4 4 0; of 2 -> 0 1.75 3.25 4 2 0;
    // of 5 (ends by medians of three) -> 0 1.75 2 2 2 0; of 3 unchanged;
    // hanning -> 0 1.375 1.9375 2 1.5 0; two decimals, halves up.
    std::vector<float> y = {0, 0, 2, 6, 3, 5, 0};
    SmoothDistribution(y, 6);
    EXPECT_EQ(std::vector<float>(y.begin() + 1, y.end()), (std::vector<float>{0, 1.38f, 1.94f, 2, 1.5f, 0}));

    // Gaps become straight lines towards the next positive height; fewer than
    // five points are not smoothed further, and their filled heights round.
    std::vector<float> gaps = {0, 1, 0, 0, 4};
    SmoothDistribution(gaps, 4);
    EXPECT_EQ(std::vector<float>(gaps.begin() + 1, gaps.end()), (std::vector<float>{1, 2, 3, 4}));
    std::vector<float> thirds = {0, 0, 0, 0, 1};
    SmoothDistribution(thirds, 4);
    EXPECT_EQ(thirds[2], 0.33f);
    // 0.33 + (1 - 0.33) / 2 in single precision is just below 0.665.
    EXPECT_EQ(thirds[3], 0.66f);
    std::vector<float> tiny = {0, 5, 0};
    SmoothDistribution(tiny, 2);
    EXPECT_EQ(tiny[2], 0.0f);
}

TEST(ChartData, RoundToDecimalsRoundsHalvesUp) {
    const struct {
        double x;
        int d;
        const char* text;
    } cases[] = {{2.3456, 2, " 2.35"}, {2.3, 2, " 2.30"},      {7, 2, " 7.00"},    {1.375, 2, " 1.38"},
                 {1.9375, 2, " 1.94"}, {0.004, 2, " 0.00"},    {0.125, 2, " .13"}, {-2.375, 2, "-2.37"},
                 {2.5, 0, " 3"},       {12.3456, 3, " 12.346"}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundToDecimals(c.x, c.d), c.text) << c.x;
}

} // namespace
