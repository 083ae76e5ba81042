#include "analysis/stats/CrossProducts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/CpuClones.h"

namespace stats {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double Divisor(double weight, CovarianceDivisor divisor) {
    return divisor == CovarianceDivisor::WeightLessOne ? weight - 1 : weight;
}

} // namespace

std::optional<CrossProducts> CrossProductsFromSums(double weight, const Vector& sums,
                                                   const Matrix& rawCrossProducts) {
    const Index k = sums.size();
    if (!(weight > 0) || rawCrossProducts.rows() != k || rawCrossProducts.cols() != k) return std::nullopt;
    CrossProducts result;
    result.Weight = weight;
    result.Means = sums / weight;
    result.Deviations = rawCrossProducts - sums * sums.transpose() / weight;
    return result;
}

namespace {

using Quad = double __attribute__((vector_size(32)));

// Four doubles from memory and back, at any alignment.
[[gnu::always_inline]] inline void Load(Quad& q, const double* p) {
    std::memcpy(&q, p, sizeof q);
}
[[gnu::always_inline]] inline void Store(double* p, const Quad& q) {
    std::memcpy(p, &q, sizeof q);
}

// One case: `x` the values, `share` the case's weight over the new total and
// `spread` its weight times the old total over the new. The means move by
// share * d and the lower triangle by spread * d d' (d = x - old means), one
// symmetric update, every element with the same operations as one at a time.
// Row i of `lower` is added four at a time from the four that hold k = i, so
// the places before i of those four take sums no one reads.
ORVALIS_AVX2_CLONES void AddListwiseCase(std::size_t count, std::size_t stride, const double* x, double share,
                                         double spread, double* means, double* deviation, double* lower) {
    const Quad shares = {share, share, share, share};
    for (std::size_t k = 0; k < count; k += 4) {
        Quad value, mean;
        Load(value, x + k);
        Load(mean, means + k);
        const Quad d = value - mean;
        Store(deviation + k, d);
        Store(means + k, mean + shares * d);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const double scale = spread * deviation[i];
        const Quad scales = {scale, scale, scale, scale};
        double* const column = lower + i * stride;
        for (std::size_t k = i / 4 * 4; k < count; k += 4) {
            Quad d, sum;
            Load(d, deviation + k);
            Load(sum, column + k);
            Store(column + k, sum + scales * d);
        }
    }
}

} // namespace

CrossProductAccumulator::CrossProductAccumulator(Index variables)
    : count_(static_cast<std::size_t>(std::max<Index>(variables, 0))), stride_((count_ + 3) / 4 * 4),
      values_(stride_), means_(stride_), deviation_(stride_), lower_(count_ * stride_) {}

void CrossProductAccumulator::Add(std::span<const double> values, double weight) {
    if (!(weight > 0) || values.size() != count_) return;
    std::copy(values.begin(), values.end(), values_.begin());
    AddValues(weight);
}

void CrossProductAccumulator::AddValues(double weight) {
    if (!(weight > 0)) return;
    const double before = weight_;
    weight_ += weight;
    ++cases_;
    AddListwiseCase(count_, stride_, values_.data(), weight / weight_, weight * before / weight_,
                    means_.data(), deviation_.data(), lower_.data());
}

CrossProducts CrossProductAccumulator::Sums() const {
    const auto p = static_cast<Index>(count_);
    CrossProducts result;
    result.Weight = weight_;
    result.Means = Vector(p);
    result.Deviations = Matrix(p, p);
    for (Index i = 0; i < p; ++i) {
        result.Means(i) = means_[static_cast<std::size_t>(i)];
        for (Index k = i; k < p; ++k)
            result.Deviations(k, i) = result.Deviations(i, k) =
                lower_[static_cast<std::size_t>(i) * stride_ + static_cast<std::size_t>(k)];
    }
    result.Cases = cases_;
    return result;
}

PairwiseAccumulator::PairwiseAccumulator(Index variables) {
    sums_.Weight = Matrix::Zero(variables, variables);
    sums_.Means = Matrix::Zero(variables, variables);
    sums_.Squares = Matrix::Zero(variables, variables);
    sums_.Deviations = Matrix::Zero(variables, variables);
    present_.reserve(static_cast<size_t>(variables));
}

void PairwiseAccumulator::Add(std::span<const double> values, double weight) {
    if (!(weight > 0) || static_cast<Index>(values.size()) != sums_.Weight.rows()) return;
    present_.clear();
    for (Index j = 0; j < static_cast<Index>(values.size()); ++j)
        if (!std::isnan(values[static_cast<size_t>(j)])) present_.push_back(j);
    PairwiseCrossProducts& s = sums_;
    // The same update as the listwise sums, pair by pair: each pair has its
    // own weight and its own means.
    for (size_t a = 0; a < present_.size(); ++a) {
        const Index j = present_[a];
        const double xj = values[static_cast<size_t>(j)];
        for (size_t b = 0; b <= a; ++b) {
            const Index k = present_[b];
            const double xk = values[static_cast<size_t>(k)];
            const double before = s.Weight(j, k);
            const double after = before + weight;
            const double share = weight / after;
            const double spread = weight * before / after;
            const double dj = xj - s.Means(j, k);
            s.Weight(j, k) = after;
            s.Means(j, k) += share * dj;
            s.Squares(j, k) += spread * dj * dj;
            if (j == k) {
                s.Deviations(j, j) = s.Squares(j, j);
                continue;
            }
            const double dk = xk - s.Means(k, j);
            s.Weight(k, j) = after;
            s.Means(k, j) += share * dk;
            s.Squares(k, j) += spread * dk * dk;
            s.Deviations(j, k) += spread * dj * dk;
            s.Deviations(k, j) = s.Deviations(j, k);
        }
    }
}

std::optional<Matrix> CovarianceOf(const CrossProducts& sums, CovarianceDivisor divisor) {
    const double d = Divisor(sums.Weight, divisor);
    if (!(d > 0)) return std::nullopt;
    return Matrix(sums.Deviations / d);
}

Matrix CovarianceOf(const PairwiseCrossProducts& sums, CovarianceDivisor divisor) {
    const Index k = sums.Deviations.rows();
    Matrix result(k, k);
    for (Index j = 0; j < k; ++j) {
        for (Index i = 0; i < k; ++i) {
            const double d = Divisor(sums.Weight(i, j), divisor);
            result(i, j) = d > 0 ? sums.Deviations(i, j) / d : kNaN;
        }
    }
    return result;
}

Matrix CorrelationFromCovariance(const Matrix& covariance) {
    const Index k = covariance.rows();
    // NaN without spread, so that the variable's row and column follow.
    Vector deviation(k);
    for (Index j = 0; j < k; ++j)
        deviation(j) = covariance(j, j) > 0 ? std::sqrt(covariance(j, j)) : kNaN;
    // s_i s_j is the same product both ways round: the result stays exactly
    // symmetric.
    Matrix result = covariance.array() / (deviation * deviation.transpose()).array();
    for (Index j = 0; j < k; ++j)
        if (!std::isnan(deviation(j))) result(j, j) = 1;
    return result;
}

Matrix CorrelationOf(const CrossProducts& sums) {
    return CorrelationFromCovariance(sums.Deviations);
}

Matrix CorrelationOf(const PairwiseCrossProducts& sums) {
    const Index k = sums.Deviations.rows();
    Matrix result(k, k);
    for (Index j = 0; j < k; ++j) {
        for (Index i = 0; i < k; ++i) {
            const double spread = sums.Squares(i, j) * sums.Squares(j, i);
            if (!(spread > 0))
                result(i, j) = kNaN;
            else
                result(i, j) = i == j ? 1 : sums.Deviations(i, j) / std::sqrt(spread);
        }
    }
    return result;
}

} // namespace stats
