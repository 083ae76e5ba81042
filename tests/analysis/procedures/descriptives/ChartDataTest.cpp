/*
 * Checks the histogram classes and the smoothed distribution curve that PrepareChartData derives
 * from runs of equal values, along with SmoothDistribution and RoundToDecimals on their own.
 * Several tests pass plain values through Prepare, which merges them into runs and takes the range
 * and the total weight from these. A later test generates samples and compares the result with
 * CountCopyByCopy, a slower count of the same charts. Classes and curve points are numbered from
 * 1, so index 0 is skipped where single heights are listed.
 */
#include "analysis/procedures/descriptives/ChartData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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
    // The values must not be empty and the merged runs must be in ascending order, because the
    // first and last run supply the minimum and maximum.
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
    // The weights reach both limits: ln(2)^3 / 4 is about 0.08 and is raised to 3, while 296325 is
    // the first whole weight to give 500. For 1000 the formula gives 82.4, so 82 points, and 82 /
    // 20 leaves a tail of 4.
    const SizeCase cases[] = {{2, 3, 1},       {16, 5, 1},        {100, 24, 1},     {1000, 82, 4},
                              {10000, 195, 9}, {296324, 499, 24}, {296325, 500, 25}};
    for (const auto& c : cases) {
        const std::vector<ValueRun> runs = {{1, c.weight / 2, 1, 1}, {2, c.weight / 2, 1, 1}};
        const auto data = PrepareChartData(runs, 1, 2, c.weight);
        EXPECT_EQ(data.PlannedPoints, c.planned) << c.weight;
        EXPECT_EQ(data.TailLength, c.tail) << c.weight;
        // The values 1 and 2 have a range of 1, widened by a tenth to 1.1. The comparison is
        // exact, so the expected value is worked out in single precision too.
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
        // The sum takes in the unused slots as well, so a tally left outside the classes would
        // show.
        const float total = std::accumulate(data.HistogramCounts.begin(), data.HistogramCounts.end(), 0.0f);
        EXPECT_EQ(total, static_cast<float>(c.values.size()));
    }
    // Weighted: classes follow the weight, tallies the stored copies (2.4 -> 2).
    const auto weighted = Prepare({1, 2, 3, 4, 5}, 2.4);
    // Five values of weight 2.4 weigh 12, and 12 / 5 cut to a whole number is 2; the tallies add
    // up to 5 x 2 copies, not to 12.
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
    // A value equal to a top stays in the class below it: 1.5 three times, 2 and 3 make the first
    // 5. The last class takes what lies above 7.5, that is 8, 8.5 and eight 9s.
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
    // Rounding leaves at most 31 distinct values (35 to 65), so the 1000 cases form runs with many
    // copies.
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
        // A float cannot hold most hundredths exactly, hence the scaling in double and the small
        // tolerance.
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
    // Hanning weighs a point by a half and its neighbours by a quarter: point 2 becomes 0 / 4 +
    // 1.75 / 2 + 2 / 4 = 1.375, which rounds to 1.38.
    EXPECT_EQ(std::vector<float>(y.begin() + 1, y.end()), (std::vector<float>{0, 1.38f, 1.94f, 2, 1.5f, 0}));

    // Gaps become straight lines towards the next positive height; fewer than
    // five points are not smoothed further, and their filled heights round.
    std::vector<float> gaps = {0, 1, 0, 0, 4};
    SmoothDistribution(gaps, 4);
    EXPECT_EQ(std::vector<float>(gaps.begin() + 1, gaps.end()), (std::vector<float>{1, 2, 3, 4}));
    std::vector<float> thirds = {0, 0, 0, 0, 1};
    SmoothDistribution(thirds, 4);
    // The line rises from 0 to 1 in three steps, so point 2 is 1 / 3, rounded to 0.33. Point 3
    // continues from that rounded height; from the unrounded one it would be 0.67.
    EXPECT_EQ(thirds[2], 0.33f);
    // 0.33 + (1 - 0.33) / 2 in single precision is just below 0.665.
    EXPECT_EQ(thirds[3], 0.66f);
    std::vector<float> tiny = {0, 5, 0};
    SmoothDistribution(tiny, 2);
    // No positive height follows the 5, so there is no line to draw and the zero stays.
    EXPECT_EQ(tiny[2], 0.0f);
}

// The charts counted the plain way, as a check on the tally by runs: every
// stored copy on its own, in ascending order, with the number of classes
// known before the count starts.
ChartData CountCopyByCopy(const std::vector<ValueRun>& runs, double minimum, double maximum,
                          double validWeight) {
    // A run without a stored copy adds nothing here and is no distinct value, though its weight is
    // still part of validWeight.
    std::vector<double> copies;
    for (const auto& run : runs)
        copies.insert(copies.end(), static_cast<std::size_t>(run.Stored), run.Value);
    ChartData c;
    c.Low = static_cast<float>(minimum);
    c.High = static_cast<float>(maximum);
    const float r = c.High - c.Low;
    // Starting at 1 presumes at least one copy; the caller skips samples that have none.
    c.DistinctValueCount = 1;
    for (std::size_t i = 1; i < copies.size(); ++i)
        if (copies[i] != copies[i - 1]) ++c.DistinctValueCount;
    const double classes = std::trunc(validWeight / 5);
    c.ClassCount = static_cast<int>(std::max(1.0, std::min({classes, 20.0, c.DistinctValueCount * 1.0})));
    c.ClassWidth = r / static_cast<float>(c.ClassCount);
    const double l = std::log(validWeight);
    c.PlannedPoints = static_cast<int>(std::clamp(std::trunc(l * l * l / 4), 3.0, 500.0));
    const float span = r + 0.1f * r;
    c.CurveStep = span / static_cast<float>(c.PlannedPoints);
    c.CurveStart = c.Low - 0.05f * span;
    c.TailLength = std::max(1, c.PlannedPoints / 20);
    c.HistogramCounts.assign(static_cast<std::size_t>(c.ClassCount + 3), 0.0f);
    // Room for the planned points, a tail on both sides, the zero end points and the unused index
    // 0.
    c.CurveCounts.assign(static_cast<std::size_t>(c.PlannedPoints + 2 * c.TailLength + 3), 0.0f);

    // Counting starts behind the points kept for the left tail. Point j is the open one, tally
    // holds its copies so far and edge is the highest value it takes.
    int j = c.TailLength + 1;
    float edge = c.CurveStart;
    float tally = 0;
    int k = 1;
    float top = c.Low + c.ClassWidth;
    float count = 0;
    for (double copy : copies) {
        const auto v = static_cast<float>(copy);
        // A gap in the values can pass several points, which are then closed with a height of 0.
        // The edge is set before j moves on: with a tail of 1, leaving point 2 gives point 3 the
        // edge CurveStart + 2 steps.
        while (v > edge) {
            c.CurveCounts.at(static_cast<std::size_t>(j)) = tally;
            edge = c.CurveStart + static_cast<float>(j) * c.CurveStep;
            ++j;
            tally = 0;
        }
        tally += 1;
        // The test on k keeps the last class open at the top, so a maximum above its rounded top
        // is still counted there.
        while (k < c.ClassCount && v > top) {
            c.HistogramCounts[static_cast<std::size_t>(k)] = count;
            ++k;
            // Worked out from Low each time, since adding ClassWidth again and again would pile up
            // rounding errors and could shift values that lie on a top.
            top = c.Low + static_cast<float>(k) * c.ClassWidth;
            count = 0;
        }
        count += 1;
    }
    // Tallies are stored only on leaving a class or point, so the two still open after the last
    // copy are stored here.
    c.HistogramCounts[static_cast<std::size_t>(k)] = count;
    c.CurveCounts.at(static_cast<std::size_t>(j)) = tally;
    const int last = j;
    auto y = [&](int i) -> float& { return c.CurveCounts.at(static_cast<std::size_t>(i)); };
    int first = 0;
    for (int i = c.TailLength + 1; i <= last && first == 0; ++i)
        if (y(i) != 0) first = i;
    // Fills down to point 2 and leaves point 1 at zero. From a first height of 16 the tail reads
    // 4, 2, 1, 0.5: square roots while the neighbour is above 2, then halves.
    for (int i = first; i >= 3; --i)
        y(i - 1) = y(i) > 2 ? std::sqrt(y(i)) : y(i) / 2;
    for (int i = last + 1; i <= last + c.TailLength; ++i)
        y(i) = y(i - 1) > 2 ? std::sqrt(y(i - 1)) : y(i - 1) / 2;
    // Counts one point beyond the right tail, which stays zero and closes the curve.
    c.CurvePointCount = last + c.TailLength + 1;
    // The second pass starts from the smoothed and rounded heights of the first, so the number of
    // passes is part of the result.
    SmoothDistribution(c.CurveCounts, c.CurvePointCount);
    SmoothDistribution(c.CurveCounts, c.CurvePointCount);
    return c;
}

TEST(ChartData, TallyByRunsEqualsTheCountCopyByCopy) {
    // Samples of many shapes: few and many distinct values, repeats, weights
    // (copies from rounding, some below 0.5), values on class tops and
    // curve edges, a narrow range where single precision decides.
    uint32_t state = 2024;
    // The fixed seed repeats the same samples on every run. The shift drops the low bits, which
    // have short cycles in a generator of this kind.
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int sample = 0; sample < 60; ++sample) {
        SCOPED_TRACE(sample);
        const int size = 2 + static_cast<int>(next() % (sample < 30 ? 60 : 3000));
        const int distinct = 1 + static_cast<int>(next() % (sample % 3 == 0 ? 4 : 400));
        const double scale = sample % 4 == 0 ? 1e-4 : sample % 4 == 1 ? 0.5 : 37.25;
        std::vector<ValueRun> entries;
        for (int i = 0; i < size; ++i) {
            const double value = 3 + scale * static_cast<double>(next() % static_cast<uint32_t>(distinct));
            // Odd samples draw weights from 0.3 to 4.2 in tenths.
            const double weight = sample % 2 == 0 ? 1 : 0.3 + static_cast<double>(next() % 40) / 10;
            entries.push_back({value, weight, StoredCopies(weight), 1});
        }
        const auto runs = MergeValueRuns(entries);
        double w = 0;
        double low = 0;
        double high = 0;
        bool any = false;
        for (const auto& run : runs) {
            // Added before the check for copies: the valid weight includes runs without a copy,
            // while minimum and maximum come from stored values only.
            w += run.Weight;
            if (run.Stored < 1) continue;
            if (!any) low = run.Value;
            high = run.Value;
            any = true;
        }
        if (!any) continue;
        const ChartData a = PrepareChartData(runs, low, high, w);
        const ChartData b = CountCopyByCopy(runs, low, high, w);
        EXPECT_EQ(a.DistinctValueCount, b.DistinctValueCount);
        ASSERT_EQ(a.ClassCount, b.ClassCount);
        EXPECT_EQ(a.ClassWidth, b.ClassWidth);
        EXPECT_EQ(a.HistogramCounts, b.HistogramCounts);
        EXPECT_EQ(a.PlannedPoints, b.PlannedPoints);
        EXPECT_EQ(a.CurveStep, b.CurveStep);
        // A mismatch must end the test here, because this count sets how much of both vectors is
        // copied below.
        ASSERT_EQ(a.CurvePointCount, b.CurvePointCount);
        const auto points = static_cast<std::size_t>(a.CurvePointCount) + 1;
        EXPECT_EQ(std::vector<float>(a.CurveCounts.begin(), a.CurveCounts.begin() + points),
                  std::vector<float>(b.CurveCounts.begin(), b.CurveCounts.begin() + points));
    }
}

// Halves go towards the larger number, so -2.375 becomes -2.37. A blank stands where a minus sign
// would, and 0.125 loses its leading zero while 0.004 is written as 0.00.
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
