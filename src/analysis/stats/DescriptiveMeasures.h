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
// The order statistics need the runs in ascending order but not all at once:
// OrderedMeasures takes them one after another, so that a caller may produce
// them a value range at a time when a variable has too many distinct values
// to hold.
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

// A sum of many terms kept with its rounding error (Neumaier's compensated
// summation), so that sums of the same weights taken in another order or
// grouping agree to the last printed digit.
class CompensatedSum {
public:
    void Add(double x) {
        const double t = sum_ + x;
        if (std::fabs(sum_) >= std::fabs(x))
            error_ += (sum_ - t) + x;
        else
            error_ += (x - t) + sum_;
        sum_ = t;
    }
    double Value() const { return sum_ + error_; }

private:
    double sum_ = 0;
    double error_ = 0;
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

// What the ordered pass needs to know beforehand: the weights and counts of
// the valid cases, the weighted mean and the weighted sum of squared
// deviations from it, and the extremes of the stored copies.
struct ValueTotals {
    double ValidWeight = 0;
    double MissingWeight = 0;
    int64_t ValidCases = 0;
    int64_t StoredCount = 0;
    double ValueSum = 0;
    double Mean = 0;
    double Squares = 0; // sum of weight x (value - Mean) squared
    std::optional<double> Minimum;
    std::optional<double> Maximum;
};

// The totals of ascending runs (the mean first, then the squares about it).
ValueTotals TotalsOfRuns(std::span<const ValueRun> runs, double missingWeight);

// The totals case by case: the mean and the squares are updated as each
// case comes (the weighted form of Welford's update).
class RunningTotals {
public:
    void Add(double value, double weight);
    void AddMissing(double weight) {
        missingWeight_.Add(weight);
        totals_.MissingWeight = missingWeight_.Value();
    }
    const ValueTotals& Totals() const { return totals_; }

private:
    ValueTotals totals_;
    CompensatedSum validWeight_;
    CompensatedSum missingWeight_;
};

// The measures from the totals and the runs in ascending order.
class OrderedMeasures {
public:
    OrderedMeasures(const ValueTotals& totals, const MeasureOptions& options);
    // The next run, its value above every earlier one; a run without stored
    // copies adds nothing.
    void Add(const ValueRun& run);
    DescriptiveMeasures Finish();

private:
    struct Wanted {
        int64_t Position = 0;
        double Value = 0;
    };
    std::optional<double> Point(const QuantileRequest& request) const;
    double ValueAt(int64_t position) const;

    DescriptiveMeasures m_;
    MeasureOptions options_;
    std::vector<Wanted> wanted_; // positions the division points read, ascending
    std::size_t nextWanted_ = 0;
    int64_t position_ = 0;
    double cubed_ = 0;
    double fourth_ = 0;
    double largest_ = 0;
};

// Every measure of the runs (ascending, distinct values). `missingWeight` is
// only carried into the result.
DescriptiveMeasures ComputeDescriptiveMeasures(std::span<const ValueRun> runs, double missingWeight,
                                               const MeasureOptions& options);

// Where the k-th of q division points of n sorted copies lies: the copy at
// First, moved towards the next copy by Fraction. The position p is k n / q;
// for q = 2 the point is the middle copy (odd n) or halfway between the two
// middle ones (even n), otherwise the copy at Fix(p) moved by the fraction of
// p. A position below 1 takes the smallest copy, one at or above n the
// largest. Empty without copies or for a division into no groups.
struct DivisionPlan {
    int64_t First = 0;
    double Fraction = 0; // 0: the copy at First alone
};
std::optional<DivisionPlan> PlanDivisionPoint(double q, double k, int64_t n);

struct ConfidenceInterval {
    double Lower = 0;
    double Upper = 0;
};
// The interval of the mean at 95 or 99 percent (`percent`): above 20 valid
// weight the normal multipliers 1.96 and 2.575, else the searched critical t
// with W - 1 degrees of freedom. Empty when the standard error is, or when the
// search has fewer than one degree of freedom.
std::optional<ConfidenceInterval> MeanConfidenceInterval(const DescriptiveMeasures& measures, int percent);
