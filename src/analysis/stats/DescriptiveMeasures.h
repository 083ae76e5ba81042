#pragma once
// Summary measures of one variable's weighted values: moments, standard error
// with an optional finite-population correction, order statistics, mode,
// skewness, kurtosis and a Kolmogorov-Smirnov statistic against the normal
// curve, and the confidence interval of the mean.
//
// The values come as runs: each distinct valid value once, in ascending
// order, with the weight its cases add up to and the number of copies they
// stand for among the order statistics (a case of weight w stands for
// Fix(w + 0.5) copies, so one below 0.5 counts in the moments only). Working
// on runs keeps memory to the number of distinct values, not of records.
//
// A measure that cannot be computed from the values (too few cases, no
// spread, no copies left for the order statistics) is left empty, never 0.

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct ValueRun {
    double Value = 0;
    double Weight = 0;  // sum of the weights of the cases with this value
    int64_t Stored = 0; // copies among the order statistics
    int64_t Cases = 0;  // records with this value
};

// Copies among the order statistics for one case of this weight: Fix(w + 0.5),
// none for a weight below 0.5.
int64_t StoredCopies(double weight);

// Sorts entries by value and adds up the entries of equal value into one run.
std::vector<ValueRun> MergeValueRuns(std::vector<ValueRun> entries);

// The k-th of q division points (the median is q = 2, k = 1).
struct QuantileRequest {
    double Divisions = 0;
    double Point = 0;
};

struct MeasureOptions {
    // Size of the population the cases were drawn from; 0 for an infinite one.
    // A size below the valid weight is not applied to that variable.
    double PopulationSize = 0;
    // Equal-count groups: IleCount - 1 division points (none below 2).
    int IleCount = 0;
    // Further division points wanted, answered in ExtraQuantiles.
    std::vector<QuantileRequest> ExtraQuantileRequests;
};

struct DescriptiveMeasures {
    double ValidWeight = 0;   // W
    double MissingWeight = 0; // weight of the blank or non-numeric cases
    int64_t ValidCases = 0;   // records with a valid value
    int64_t StoredCount = 0;  // n: copies among the order statistics
    int64_t DistinctCount = 0;

    std::optional<double> ValueSum; // sum of weight x value
    std::optional<double> MeanValue;
    std::optional<double> Variance; // divisor W
    std::optional<double> StdDeviation;
    std::optional<double> UnbiasedVariance; // divisor W - 1
    std::optional<double> UnbiasedStdDeviation;
    std::optional<double> StdError; // of the mean
    bool StdErrorCorrected = false; // the finite-population correction was applied

    std::optional<double> MinimumValue; // extremes of the stored copies
    std::optional<double> MaximumValue;
    std::optional<double> MedianValue;
    std::array<std::optional<double>, 3> QuartileValues;
    std::vector<std::optional<double>> IleValues; // points 1 .. IleCount - 1
    std::vector<std::optional<double>> ExtraQuantiles;

    std::optional<double> ModeValue; // the smallest of the most frequent values
    int64_t ModeCount = 0;
    std::optional<double> SecondMode; // the next value as frequent, when there is one
    int64_t SecondModeCount = 0;
    bool MultiModal = false; // three or more values share the highest count

    // Over the stored copies, with the weighted mean and biased deviation.
    std::optional<double> Skewness;
    std::optional<double> Kurtosis;           // m4 / m2 squared: about 3 for a normal sample
    std::optional<double> LargestDeviation;   // Kolmogorov-Smirnov D
    std::optional<double> NormalityStatistic; // D x (sqrt(n) - 0.01 + 0.85 / sqrt(n))

    std::optional<double> Range() const;
};

// Every measure of the runs (ascending, distinct values). `missingWeight` is
// only carried into the result.
DescriptiveMeasures ComputeDescriptiveMeasures(std::span<const ValueRun> runs, double missingWeight,
                                               const MeasureOptions& options);

// The k-th of q division points of n sorted copies, read through `at`
// (1-based position -> value): position p = k n / q; for q = 2 the middle
// copy (odd n) or the mean of the two middle ones (even n); otherwise the
// copy at Fix(p) moved towards the next one by the fraction of p. A position
// below 1 takes the smallest copy, one at or above n the largest.
template <typename At> std::optional<double> DivisionPoint(double q, double k, int64_t n, At&& at);

// Normal distribution function by the polynomial approximation with
// coefficients 0.436184, -0.120168, 0.937298 (error below 1e-5).
double NormalDistributionApprox(double z);

// Two-tailed critical t for `alpha` and df degrees of freedom, searched on a
// grid that narrows tenfold from steps of 1 (5 when df is below 3) down to
// 0.0001 (0.00005): the first grid point whose significance is at most alpha.
// Empty when df is below 1 or alpha outside (0, 1).
std::optional<double> FindCriticalT(double alpha, double df);
// The same search in single precision from 0 with steps of 1 whatever df is
// (the box-and-whisker chart's bands).
std::optional<float> FindCriticalTSingle(double alpha, double df);

struct ConfidenceInterval {
    double Lower = 0;
    double Upper = 0;
};
// The interval of the mean at 95 or 99 percent (`percent`): above 20 valid
// weight the normal multipliers 1.96 and 2.575, else the searched critical t
// with W - 1 degrees of freedom. Empty when the standard error is, or when the
// search has fewer than one degree of freedom.
std::optional<ConfidenceInterval> MeanConfidenceInterval(const DescriptiveMeasures& measures, int percent);

// ---------------------------------------------------------------------------

template <typename At> std::optional<double> DivisionPoint(double q, double k, int64_t n, At&& at) {
    if (n < 1 || !(q > 0)) return std::nullopt;
    const double p = k * static_cast<double>(n) / q;
    if (!std::isfinite(p)) return std::nullopt;
    if (q == 2) {
        if (p <= 0) return at(1);
        if (p >= static_cast<double>(n)) return at(n);
        int64_t j = static_cast<int64_t>(p);
        if (n % 2 == 0 && j >= 1 && j < n) {
            const double a = at(j);
            return a + (at(j + 1) - a) * 0.5;
        }
        if (n % 2 != 0) j += 1;
        if (j < 1) j = 1;
        if (j > n) j = n;
        return at(j);
    }
    if (!(p >= 1)) return at(1);
    if (p >= static_cast<double>(n)) return at(n);
    const auto j = static_cast<int64_t>(p);
    const double f = p - static_cast<double>(j);
    const double a = at(j);
    if (f == 0) return a;
    return a + (at(j + 1) - a) * f;
}
