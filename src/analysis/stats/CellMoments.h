#pragma once
// Weighted count, mean, variance, minimum and maximum of the values of one
// cell (a subgroup, a banner column), updated value by value: frequency
// weights, so a value of weight 2 counts as the same value twice. Kept in
// double precision whatever the tables print.

#include <algorithm>
#include <limits>
#include <optional>

class CellMoments {
public:
    // Adds a value of a positive weight; other weights change nothing.
    // Inline: a pass adds every value of a file.
    void Add(double x, double weight = 1.0) {
        if (!(weight > 0)) return;
        if (count_ == 0) shift_ = x;
        minimum_ = std::min(minimum_, x);
        maximum_ = std::max(maximum_, x);
        const double d = x - shift_;
        count_ += weight;
        sum_ += weight * d;
        squares_ += weight * d * d;
    }
    // Adds the values of another cell (parts of one pass).
    void Merge(const CellMoments& other);

    double Count() const { return count_; }
    // Nothing before the first value.
    std::optional<double> Mean() const;
    // Divisor count − 1; 0 while the count is 1 or less (one case has no spread).
    double Variance() const;
    double StdDeviation() const;
    // The standard error of the mean, sqrt(variance / count); 0 without values.
    double StdError() const;
    double Minimum() const { return minimum_; }
    double Maximum() const { return maximum_; }

private:
    // Sums of the values less the first value (a shift that keeps the sum of
    // squares free of cancellation while the values lie near each other).
    double count_ = 0;
    double shift_ = 0;
    double sum_ = 0;     // Σ w (x − shift)
    double squares_ = 0; // Σ w (x − shift)²
    double minimum_ = std::numeric_limits<double>::infinity();
    double maximum_ = -std::numeric_limits<double>::infinity();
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
