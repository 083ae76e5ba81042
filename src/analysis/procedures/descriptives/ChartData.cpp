/*
 * Builds the histogram and the distribution curve of a variable from its runs of equal values. A
 * ChartTally is set up from the extremes and the valid weight, takes the runs in ascending order
 * through Add, and is closed by Finish, which picks one of the histograms counted side by side,
 * adds the curve's tails and smooths it twice. Add only ever moves forward through classes and
 * curve points, so runs out of order would land in the wrong place. Arrays are used from index 1,
 * with slot 0 left idle.
 */
#include "analysis/procedures/descriptives/ChartData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "base/NumberText.h"

namespace {

constexpr int kCasesPerClass = 5;
constexpr int kMostClasses = 20;
constexpr int kFewestPoints = 3;
constexpr int kMostPoints = 500;

// A tail shrinks by square roots while it is above 2 and by halves after that: 100 is followed by
// 10, 3.16, 1.78 and 0.89.
float TailHeight(float next) {
    return next > 2 ? std::sqrt(next) : next / 2;
}

// A window of the running median: slots 1..w sorted, slots w+1..2w in arrival order.
using MedianWindow = std::array<float, 21>;

// Shell sort, ascending, of slots 1 to n. The slots above n are left alone, because they hold the
// arrival order that RunningMedian needs.
void SortMedianWindow(MedianWindow& slot, int n) {
    int gap = n;
    for (;;) {
        gap /= 2;
        if (gap == 0) return;
        for (int j = 1; j <= n - gap; ++j) {
            int k = j;
            while (k > 0) {
                if (slot[static_cast<std::size_t>(k + gap)] > slot[static_cast<std::size_t>(k)]) break;
                std::swap(slot[static_cast<std::size_t>(k + gap)], slot[static_cast<std::size_t>(k)]);
                k -= gap;
            }
        }
    }
}

// Running median of span w over b[1..n] in place: the median of the window
// starting at point k goes to point Fix((w + 2) / 2) + k - 1. False when the
// value leaving the window is not found in it (a height that is no number).
bool RunningMedian(std::vector<float>& b, int n, int w) {
    MedianWindow slot{};
    auto at = [&](int i) -> float& { return slot[static_cast<std::size_t>(i)]; };
    auto bAt = [&](int i) -> float& { return b[static_cast<std::size_t>(i)]; };
    for (int i = 1; i <= w; ++i) {
        at(i) = bAt(i);
        at(w + i) = bAt(i);
    }
    int ring = w + 1;
    int out = (w + 2) / 2;
    // An even span averages the two middle slots, an odd one reads the same slot twice: for 4, mid
    // is 2.5 and the slots are 2 and 3; for 5, both are 3.
    const float mid = static_cast<float>(w + 1) / 2;
    const int low = static_cast<int>(std::floor(mid));
    const int high = static_cast<int>(std::floor(mid + 0.5f));
    for (int j = w + 1; j <= n; ++j) {
        SortMedianWindow(slot, w);
        // Writing in place is sound because out stays behind j: the values still needed are
        // already in the window, and b[j] has not been overwritten yet.
        bAt(out) = (at(low) + at(high)) / 2;
        // The ring slot holds the oldest value. Its equal in the sorted half is replaced by the
        // new value, and the next sort puts that in order. Which of several equal values is
        // replaced makes no difference.
        const float old = at(ring);
        int found = 0;
        for (int i = 1; i <= w; ++i) {
            if (at(i) == old) {
                found = i;
                break;
            }
        }
        if (found == 0) return false;
        at(found) = bAt(j);
        at(ring) = bAt(j);
        ++ring;
        ++out;
        if (ring > 2 * w) ring = w + 1;
    }
    SortMedianWindow(slot, w);
    bAt(out) = (at(low) + at(high)) / 2;
    return true;
}

// a becomes the median of a, b and c.
void MedianOfThree(float& a, float b, float c) {
    // A product of 0 or more means that a lies between b and c or equals one of them, so it
    // stands. Otherwise a is an extreme and the nearer of the other two is the median: for 1, 5, 3
    // the result is 3.
    const float lean = (a - b) * (c - a);
    if (lean >= 0) return;
    a = (c - b) * (c - a) > 0 ? b : c;
}

float RoundedHeight(float x) {
    return static_cast<float>(Val(RoundToDecimals(static_cast<double>(x), 2)));
}

} // namespace

float ChartData::CurveX(int point) const {
    return CurveStart + static_cast<float>(point - 1) * CurveStep;
}

std::string RoundToDecimals(double x, int d) {
    std::string s = Str(x);
    // Adding half a unit of the last decimal and cutting with floor does the rounding: 2.3456 with
    // d = 2 becomes 2.3506, then 235 / 100. Starting from the printed text keeps binary digits
    // beyond it out of the result.
    x = Val(s) + 5 * std::pow(10.0, -(d + 1));
    const double t = std::trunc(std::pow(10.0, d));
    x = std::floor(x * t) / t;
    s = Str(x);
    if (d == 0) return Str(std::trunc(Val(s)));
    if (s.find('.') == std::string::npos) s += '.';
    const std::size_t point = s.find('.') + 1; // 1-based position of the point
    const std::size_t wanted = point + static_cast<std::size_t>(d);
    if (s.size() > wanted)
        s.resize(wanted);
    else
        s.append(wanted - s.size(), '0');
    return s;
}

void SmoothDistribution(std::vector<float>& y, int n) {
    if (n < 3) return;
    auto yAt = [&](int i) -> float& { return y[static_cast<std::size_t>(i)]; };
    for (int p = 2; p <= n - 1; ++p) {
        if (yAt(p) > 0) continue;
        // Used when no positive height follows: the line then heads for point n - 1.
        int q = n - 1;
        for (int i = p + 1; i <= n; ++i) {
            if (yAt(i) > 0) {
                q = i;
                break;
            }
        }
        // Starting from the point just filled keeps the line straight: between 4 and 10 with two
        // gaps, the first becomes 4 + 6 / 3 = 6 and the second 6 + 4 / 2 = 8.
        yAt(p) = yAt(p - 1) + (yAt(q) - yAt(p - 1)) / static_cast<float>(q - p + 1);
        if (n < 5) yAt(p) = RoundedHeight(yAt(p));
    }
    if (n < 5) return;

    // Smoothing works on a copy, so a return on a failed running median leaves y with its gaps
    // filled but unsmoothed.
    std::vector<float> b(y.begin(), y.begin() + n + 1);
    auto bAt = [&](int i) -> float& { return b[static_cast<std::size_t>(i)]; };
    // Median of 4.
    if (!RunningMedian(b, n, 4)) return;
    bAt(2) = (bAt(1) + bAt(2)) / 2;
    bAt(1) = 0;
    bAt(n) = 0;
    // Median of 2.
    for (int i = 2; i <= n - 1; ++i)
        bAt(i) = (bAt(i) + bAt(i + 1)) / 2;
    bAt(1) = 0;
    bAt(n) = 0;
    // Median of 5, its ends from medians of three.
    const float third = bAt(3);
    const float beforeLast = bAt(n - 2);
    if (!RunningMedian(b, n, 5)) return;
    float second = bAt(1);
    MedianOfThree(second, bAt(2), third);
    bAt(2) = second;
    float last = beforeLast;
    MedianOfThree(last, bAt(n - 1), bAt(n));
    bAt(n - 1) = last;
    bAt(1) = 0;
    bAt(n) = 0;
    // Median of 3.
    float prev = bAt(1);
    for (int i = 2; i <= n - 1; ++i) {
        float m = prev;
        MedianOfThree(m, bAt(i), bAt(i + 1));
        prev = bAt(i);
        bAt(i) = m;
    }
    bAt(1) = 0;
    bAt(n) = 0;
    // Hanning.
    prev = bAt(1);
    for (int i = 2; i <= n - 1; ++i) {
        const float cur = bAt(i);
        bAt(i) = (prev + bAt(i + 1)) / 4 + bAt(i) / 2;
        prev = cur;
    }
    for (int i = 2; i <= n - 1; ++i)
        yAt(i) = RoundedHeight(bAt(i));
}

ChartTally::ChartTally(double minimum, double maximum, double validWeight) {
    ChartData& c = c_;
    c.Low = static_cast<float>(minimum);
    c.High = static_cast<float>(maximum);
    const float r = c.High - c.Low;

    // One class per five cases of weight, from 1 to 20: a weight of 37 allows 7 classes, so seven
    // histograms are counted.
    const double classes = std::trunc(validWeight / kCasesPerClass);
    const int most =
        classes > kMostClasses ? kMostClasses : std::max(1, static_cast<int>(std::max(classes, 0.0)));
    for (int k = 1; k <= most; ++k) {
        Histogram h;
        h.Classes = k;
        h.Width = r / static_cast<float>(k);
        h.Top = c.Low + h.Width;
        h.Counts.assign(static_cast<std::size_t>(k + 3), 0.0f);
        histograms_.push_back(std::move(h));
    }

    const double logWeight = std::log(validWeight);
    // A quarter of the cubed natural logarithm of the weight, held between 3 and 500: a weight of
    // 1000 gives 82 points and tails of 4.
    const double planned = std::trunc(logWeight * logWeight * logWeight / 4);
    c.PlannedPoints = planned > kMostPoints                            ? kMostPoints
                      : planned < kFewestPoints || std::isnan(planned) ? kFewestPoints
                                                                       : static_cast<int>(planned);
    const float span = r + 0.1f * r;
    c.CurveStep = span / static_cast<float>(c.PlannedPoints);
    c.CurveStart = c.Low - 0.05f * span;
    c.TailLength = std::max(1, c.PlannedPoints / 20);
    const int size = c.PlannedPoints + 2 * c.TailLength + 3; // indexes 0 .. P + 2 TailLength + 2
    c.CurveCounts.assign(static_cast<std::size_t>(size), 0.0f);
    lastBin_ = size - 2 - c.TailLength; // room for the right tail and the closing point
    point_ = c.TailLength + 1;
    edge_ = c.CurveStart;
}

void ChartTally::Add(const ValueRun& run) {
    if (run.Stored <= 0) return;
    ChartData& c = c_;
    if (!anyValue_ || run.Value != previous_) ++c.DistinctValueCount;
    anyValue_ = true;
    previous_ = run.Value;

    // Each value is compared in single precision; every copy of a run falls
    // where its first copy falls.
    const auto v = static_cast<float>(run.Value);
    // Passing an edge closes the current point, and points passed without a value get 0. At
    // lastBin_ the advance stops and further values pile up there, which keeps the right tail
    // inside the array.
    while (v > edge_ && point_ < lastBin_) {
        c.CurveCounts[static_cast<std::size_t>(point_)] = static_cast<float>(tally_);
        edge_ = c.CurveStart + static_cast<float>(point_) * c.CurveStep;
        ++point_;
        tally_ = 0;
    }
    tally_ += run.Stored;
    for (Histogram& h : histograms_) {
        // A value equal to a class top stays in the lower class. The last class has no upper
        // check, so a maximum that rounding puts above the last top is still counted.
        while (h.Current < h.Classes && v > h.Top) {
            h.Counts[static_cast<std::size_t>(h.Current)] = static_cast<float>(h.Count);
            ++h.Current;
            h.Top = c.Low + static_cast<float>(h.Current) * h.Width;
            h.Count = 0;
        }
        h.Count += run.Stored;
    }
}

ChartData ChartTally::Finish() {
    ChartData c = c_;
    // There are never more classes than distinct values. The histogram with k classes sits at
    // index k - 1.
    const int classes = std::max(1, std::min(static_cast<int>(histograms_.size()), c.DistinctValueCount));
    Histogram& h = histograms_[static_cast<std::size_t>(classes - 1)];
    h.Counts[static_cast<std::size_t>(h.Current)] = static_cast<float>(h.Count);
    c.ClassCount = classes;
    c.ClassWidth = h.Width;
    c.HistogramCounts = h.Counts;

    c.CurveCounts[static_cast<std::size_t>(point_)] = static_cast<float>(tally_);
    const int last = point_;
    auto height = [&](int i) -> float& { return c.CurveCounts[static_cast<std::size_t>(i)]; };
    int firstFilled = 0;
    for (int i = c.TailLength + 1; i <= last; ++i) {
        if (height(i) != 0) {
            firstFilled = i;
            break;
        }
    }
    // Fills points 2 up to the one before the first filled point, working outward. Point 1 stays
    // 0, as does the closing point after the right tail, so the curve starts and ends at zero.
    for (int i = firstFilled; i >= 3; --i)
        height(i - 1) = TailHeight(height(i));
    for (int i = last + 1; i <= last + c.TailLength; ++i)
        height(i) = TailHeight(height(i - 1));
    c.CurvePointCount = last + c.TailLength + 1;

    SmoothDistribution(c.CurveCounts, c.CurvePointCount);
    SmoothDistribution(c.CurveCounts, c.CurvePointCount);
    return c;
}

ChartData PrepareChartData(std::span<const ValueRun> runs, double minimum, double maximum,
                           double validWeight) {
    ChartTally tally(minimum, maximum, validWeight);
    for (const auto& run : runs)
        tally.Add(run);
    return tally.Finish();
}
