#pragma once
// The data of a variable's two charts: a histogram of up to 20 equal-width
// classes between the minimum and the maximum, and a distribution curve (a
// frequency polygon over a range 10 % wider than the data, with decaying
// tails, gaps filled, and smoothed twice by running medians of 4, 2, 5 and 3
// and hanning). Class tops, curve positions and heights are single precision,
// computed and compared as such, so every machine draws the same chart.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "analysis/stats/DescriptiveMeasures.h"

struct ChartData {
    float Low = 0;  // the minimum in single precision
    float High = 0; // the maximum
    int DistinctValueCount = 0;
    int ClassCount = 0; // 1 to 20
    float ClassWidth = 0;
    std::vector<float> HistogramCounts; // classes 1 .. ClassCount at [1] .. [ClassCount]

    int PlannedPoints = 0; // P
    int TailLength = 0;
    float CurveStep = 0;
    float CurveStart = 0;           // x of curve point 1
    int CurvePointCount = 0;        // points 1 .. CurvePointCount
    std::vector<float> CurveCounts; // heights at [1] .. [CurvePointCount]
    float CurveX(int point) const;  // CurveStart + (point - 1) x CurveStep
};

// Counts both charts in one pass over the variable's runs in ascending
// order, given the minimum and maximum of the stored copies and the valid
// weight beforehand. The number of classes depends on the number of distinct
// values, known only at the end, so every class count it may come to is
// counted.
class ChartTally {
public:
    ChartTally(double minimum, double maximum, double validWeight);
    void Add(const ValueRun& run);
    // The histogram and the finished curve (tails, gaps filled, smoothed).
    ChartData Finish();

private:
    struct Histogram {
        int Classes = 0;
        float Width = 0;
        int Current = 1;
        float Top = 0;
        int64_t Count = 0;
        std::vector<float> Counts;
    };
    ChartData c_;
    std::vector<Histogram> histograms_; // class counts 1 .. the most the weight allows
    bool anyValue_ = false;
    double previous_ = 0;
    int lastBin_ = 0;
    int point_ = 0;
    float edge_ = 0;
    int64_t tally_ = 0;
};

// The same for runs held whole. Needs at least one stored copy and a valid
// weight above 0.
ChartData PrepareChartData(std::span<const ValueRun> runs, double minimum, double maximum,
                           double validWeight);

// Smooths heights y[1..n] in place: gaps (heights of 0 or less) filled by
// straight lines, then, for five points or more, running medians of 4, 2, 5
// and 3 and hanning, inner heights rounded to two decimals. The first and
// last heights keep their values.
void SmoothDistribution(std::vector<float>& y, int n);

// The text of x rounded half up to d decimals ("2.3456", 2 -> " 2.35";
// 7, 2 -> " 7.00"), with the leading blank of a number that is not negative.
std::string RoundToDecimals(double x, int d);
