#include "analysis/stats/CrossProducts.h"

#include <cmath>
#include <limits>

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

CrossProductAccumulator::CrossProductAccumulator(Index variables)
    : means_(Vector::Zero(variables)), lower_(Matrix::Zero(variables, variables)), deviation_(variables) {}

void CrossProductAccumulator::Add(std::span<const double> values, double weight) {
    if (!(weight > 0) || static_cast<Index>(values.size()) != means_.size()) return;
    const Eigen::Map<const Vector> x(values.data(), static_cast<Index>(values.size()));
    const double before = weight_;
    weight_ += weight;
    ++cases_;
    deviation_ = x - means_;
    means_ += (weight / weight_) * deviation_;
    // w (x - old mean)(x - new mean)' = w W_old / W_new d d': one symmetric
    // update of the lower triangle keeps the matrix exactly symmetric.
    lower_.selfadjointView<Eigen::Lower>().rankUpdate(deviation_, weight * before / weight_);
}

CrossProducts CrossProductAccumulator::Sums() const {
    CrossProducts result;
    result.Weight = weight_;
    result.Means = means_;
    result.Deviations = lower_.selfadjointView<Eigen::Lower>();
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
