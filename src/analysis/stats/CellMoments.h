#pragma once
// Weighted count, mean, variance, minimum and maximum of the values of one
// cell (a subgroup, a banner column), updated value by value: frequency
// weights, so a value of weight 2 counts as the same value twice. Kept in
// double precision whatever the tables print.

#include <algorithm>
#include <limits>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class CellMoments {
public:
    // Adds a value of a positive weight; other weights change nothing.
    // Inline: a pass adds every value of a file, most often to a few cells
    // in a row with the same value; the count and the sum, and the minimum
    // and the negated maximum, are each updated as one pair.
    void Add(double x, double weight = 1.0) {
        if (!(weight > 0)) return;
        if (countSum_[0] == 0) shift_ = x;
        const double d = x - shift_;
        const double wd = weight * d;
#if defined(__SSE2__)
        // (x < minimum ? x : minimum, −x < −maximum ? −x : −maximum): what
        // std::min and std::max give, for every value and zero sign.
        const __m128d value = _mm_xor_pd(_mm_set1_pd(x), _mm_set_pd(-0.0, 0.0));
        _mm_store_pd(lowHigh_, _mm_min_pd(value, _mm_load_pd(lowHigh_)));
        _mm_store_pd(countSum_, _mm_add_pd(_mm_load_pd(countSum_), _mm_set_pd(wd, weight)));
#else
        lowHigh_[0] = std::min(lowHigh_[0], x);
        lowHigh_[1] = -std::max(-lowHigh_[1], x);
        countSum_[0] += weight;
        countSum_[1] += wd;
#endif
        squares_ += wd * d;
    }
    // Adds the values of another cell (parts of one pass).
    void Merge(const CellMoments& other);

    double Count() const {
        return countSum_[0];
    }
    // Nothing before the first value.
    std::optional<double> Mean() const;
    // Divisor count − 1; 0 while the count is 1 or less (one case has no spread).
    double Variance() const;
    double StdDeviation() const;
    // The standard error of the mean, sqrt(variance / count); 0 without values.
    double StdError() const;
    double Minimum() const {
        return lowHigh_[0];
    }
    double Maximum() const {
        return -lowHigh_[1];
    }

private:
    // Sums of the values less the first value (a shift that keeps the sum of
    // squares free of cancellation while the values lie near each other).
    alignas(16) double countSum_[2] = {0, 0}; // Σ w, Σ w (x − shift)
    // The minimum and the maximum negated (−∞ before the first value).
    alignas(16) double lowHigh_[2] = {std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::infinity()};
    double shift_ = 0;
    double squares_ = 0; // Σ w (x − shift)²
};

// Two-sample t test with pooled variance from two cells' counts, means and
// standard deviations (counts may be sums of weights).
struct PooledTTest {
    double T = 0;
    double Df = 0;
    double P = 1; // two-tailed
};
// Nothing when either side has no spread or fewer than two cases, or the
// standard error is 0.
std::optional<PooledTTest> PooledVarianceTTest(double count1, double mean1, double sd1, double count2,
                                               double mean2, double sd2);
