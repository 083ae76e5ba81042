#pragma once
// The statistics of CORRELATE apart from any output: Pearson's r with
// pairwise deletion, its standard error, t and significance; Spearman's rank
// correlation; and the reliability of the variables taken as one scale.
// A missing value is NaN.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Weighted sums over every pair of variables, each taken about the
// variable's first value, so that a constant variable has no spread at all.
// The variables' own weights, means and variances are kept with `moments`
// (they cost three divisions per value and only the descriptives show them).
class PearsonSums {
public:
    explicit PearsonSums(std::size_t variables, bool moments = true);
    void Add(const double* values, double weight);

    std::size_t Count() const { return count_; }
    // The variable's weight, mean and variance (denominator weight - 1);
    // 0 without moments.
    double ValidWeight(std::size_t i) const { return valid_[i]; }
    double Mean(std::size_t i) const { return mean_[i]; }
    double Variance(std::size_t i) const { return variance_[i]; }
    // The pair's weight, and r when it has 3 cases and both variables vary.
    double PairWeight(std::size_t i, std::size_t j) const;
    std::optional<double> R(std::size_t i, std::size_t j) const;

private:
    std::size_t PairAt(std::size_t i, std::size_t j) const;
    // A record with a missing value, or one that gives a variable its
    // first value: variable by variable and pair by pair.
    void AddSome(const double* values, double weight);
    // A record with every value, once every variable has its first one:
    // the same operations on every variable and every pair, four at a time.
    // Its pair sums wait for a few more such records, to be added with them.
    void AddComplete(const double* values, double weight);
    // Adds the pair sums of the records that wait (before a record with a
    // missing value and before the sums are read).
    void AddPending() const;

    static constexpr std::size_t kPending = 4;

    std::size_t count_;
    std::size_t stride_;     // the variables padded to a multiple of four
    std::size_t pairStride_; // the pairs i < j so padded
    bool moments_;
    bool allStarted_ = false;
    // Per variable (stride_ of them).
    std::vector<double> shift_;
    std::vector<char> started_;
    std::vector<double> valid_, mean_, variance_;
    std::vector<double> current_, shifted_;
    // Per pair i < j, row by row: the weights, then the sums of x, y, x², y²
    // and xy, each pairStride_ long. They take the records that wait when
    // they are read, so they change in a const reader.
    mutable std::vector<double> sums_;
    // The records that wait: their shifted values (stride_ + 4 each) and
    // weights, and their pairs' values when they are added.
    mutable std::size_t pendingCount_ = 0;
    std::vector<double> pending_;
    std::array<double, kPending> pendingWeights_{};
    mutable std::vector<double> pairX_, pairY_;
};

// The figures of one cell of the Pearson matrix. t and its significance
// need a coefficient: a pair without one shows neither.
struct PearsonCell {
    std::optional<double> R;
    double N = 0;
    std::optional<double> StandardError;
    std::optional<double> T, Significance;
};
PearsonCell PearsonCellOf(double n, std::optional<double> r);

// Spearman's coefficient of a pair: Pearson's r of the mid-ranks of the
// cases where both values are given, each case counted `counts` times. With
// no ties this is 1 - 6 D² / (N³ - N).
struct SpearmanCell {
    double N = 0;
    std::optional<double> Rs; // from 2 cases on, when neither variable is constant
    std::optional<double> T;  // from 3 cases on
    std::optional<double> P;  // from 25 cases on
};
SpearmanCell SpearmanOf(const std::vector<double>& x, const std::vector<double>& y,
                        const std::vector<int32_t>& counts);

// Spearman's coefficients of every pair of a set of variables (columns of
// values by record). Each variable is sorted once; a pair then ranks each
// of its two variables in one walk of that order, leaving out the records
// where the other one is missing.
class SpearmanRanks {
public:
    SpearmanRanks(const std::vector<std::vector<double>>& columns, const std::vector<int32_t>& counts);
    SpearmanCell Pair(std::size_t i, std::size_t j);

private:
    void RankWithin(std::size_t k, const std::vector<double>& other, std::vector<double>& ranks) const;

    const std::vector<std::vector<double>>& columns_;
    const std::vector<int32_t>& counts_;
    std::vector<std::vector<uint32_t>> orders_; // per variable: its records by value
    std::vector<double> ranksI_, ranksJ_;
};

// The reliability sums of one scale: per record the total of its given
// values, and the totals of the items at odd and at even positions.
class ScaleSums {
public:
    void Add(const double* values, std::size_t count, double weight);

    double TotalWeight() const { return weight_; }
    double TotalMean() const { return mean_; }
    double TotalVariance() const { return variance_; }

private:
    friend struct ReliabilityResult ComputeReliability(const ScaleSums&, std::size_t, std::optional<double>);
    double weight_ = 0, mean_ = 0, variance_ = 0;
    double sw_ = 0, sb_ = 0, sa_ = 0, sbb_ = 0, saa_ = 0, sab_ = 0;
};

struct ReliabilityResult {
    std::optional<double> Alpha;     // standardized, from the mean inter-item r
    std::optional<double> KR21;      // for items scored 0 or 1
    std::optional<double> SplitHalf; // Spearman-Brown, odd against even items
};
// `meanR`: the mean of the items' coefficients (with their signs), when any.
ReliabilityResult ComputeReliability(const ScaleSums& sums, std::size_t items, std::optional<double> meanR);
