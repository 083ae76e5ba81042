#pragma once
// Weighted sums of squares and cross-products of several variables and the
// covariance and correlation matrices made from them: what regression,
// discriminant, factor, components, canonical and cluster analysis start
// from. The weights count cases (a case of weight 2 stands for two), so the
// sample covariance divides by the total weight less one.
//
// Sums are kept about the running means (the weighted form of Welford's
// update): raw sums lose every digit of the spread when the means are large
// against it. Procedures that are handed raw sums convert them with
// CrossProductsFromSums.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "analysis/stats/Matrix.h"

namespace stats {

// Listwise: every variable over the same cases.
struct CrossProducts {
    double Weight = 0; // W: the sum of the case weights
    Vector Means;      // weighted means
    Matrix Deviations; // sum of w (x - mean)(x - mean)': symmetric
    int64_t Cases = 0; // records that added to the sums
};

// From raw sums: W, s = sum of w x and C = sum of w x x'. The means are s / W,
// the deviations C - s s' / W (Cases stays 0: the sums do not tell). Empty
// when W is not above 0 or the sizes disagree.
std::optional<CrossProducts> CrossProductsFromSums(double weight, const Vector& sums,
                                                   const Matrix& rawCrossProducts);

class CrossProductAccumulator {
public:
    explicit CrossProductAccumulator(Index variables);
    // One case, a value for every variable (the caller leaves out incomplete
    // rows). A weight not above 0 adds nothing: the weight rule of the case
    // reader has already said what a case counts for. A row of another length
    // adds nothing either.
    void Add(std::span<const double> values, double weight);
    // The same for a case whose values the caller wrote into Values() (one
    // for every variable), without a copy.
    double* Values() { return values_.data(); }
    void AddValues(double weight);
    CrossProducts Sums() const;

private:
    // The variables padded to a multiple of four (zeros after the last), so
    // that a case is added four variables at a time.
    std::size_t count_, stride_;
    double weight_ = 0;
    int64_t cases_ = 0;
    std::vector<double> values_, means_, deviation_;
    // Column i of the lower triangle of the deviations: (k >= i, i) at
    // i * stride_ + k.
    std::vector<double> lower_;
};

// Pairwise: each pair of variables over the cases that have both; a missing
// value is NaN in the row.
struct PairwiseCrossProducts {
    Matrix Weight;     // (j, k): weight of the cases with both; (j, j): with j
    Matrix Means;      // (j, k): mean of j over the cases with both j and k
    Matrix Squares;    // (j, k): sum of w (x_j - mean)^2 over those cases
    Matrix Deviations; // (j, k): sum of w (x_j - mean_j)(x_k - mean_k) over them; symmetric
};

class PairwiseAccumulator {
public:
    explicit PairwiseAccumulator(Index variables);
    // One case; NaN values are missing. A weight not above 0, or a row of
    // another length, adds nothing.
    void Add(std::span<const double> values, double weight);
    const PairwiseCrossProducts& Sums() const { return sums_; }

private:
    PairwiseCrossProducts sums_;
    std::vector<Index> present_;
};

enum class CovarianceDivisor {
    WeightLessOne, // the sample covariance: W - 1
    Weight,        // W
};

// Deviations over the divisor. Empty when the divisor is not above 0.
std::optional<Matrix> CovarianceOf(const CrossProducts& sums,
                                   CovarianceDivisor divisor = CovarianceDivisor::WeightLessOne);
// Each pair over its own divisor; NaN where that is not above 0.
Matrix CovarianceOf(const PairwiseCrossProducts& sums,
                    CovarianceDivisor divisor = CovarianceDivisor::WeightLessOne);

// Correlations: c_jk / sqrt(c_jj c_kk), exactly 1 on the diagonal. A variable
// without spread has NaN in its row and column, diagonal included (R's NA).
Matrix CorrelationFromCovariance(const Matrix& covariance);
Matrix CorrelationOf(const CrossProducts& sums);
// Each pair with the spreads of its own cases.
Matrix CorrelationOf(const PairwiseCrossProducts& sums);

} // namespace stats
