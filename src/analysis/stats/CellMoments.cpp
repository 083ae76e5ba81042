#include "analysis/stats/CellMoments.h"

#include <algorithm>
#include <cmath>

#include "analysis/stats/Distributions.h"

void CellMoments::Merge(const CellMoments& other) {
    if (other.count_ <= 0) return;
    if (count_ <= 0) {
        *this = other;
        return;
    }
    // The other's sums moved to this shift.
    const double move = other.shift_ - shift_;
    sum_ += other.sum_ + other.count_ * move;
    squares_ += other.squares_ + 2 * move * other.sum_ + other.count_ * move * move;
    count_ += other.count_;
    minimum_ = std::min(minimum_, other.minimum_);
    maximum_ = std::max(maximum_, other.maximum_);
}

std::optional<double> CellMoments::Mean() const {
    if (count_ <= 0) return std::nullopt;
    return shift_ + sum_ / count_;
}

double CellMoments::Variance() const {
    if (count_ <= 1) return 0;
    return std::max(0.0, (squares_ - sum_ * sum_ / count_) / (count_ - 1));
}

double CellMoments::StdDeviation() const {
    return std::sqrt(Variance());
}

double CellMoments::StdError() const {
    return count_ > 0 ? std::sqrt(Variance() / count_) : 0;
}

std::optional<PooledTTest> PooledVarianceTTest(double count1, double mean1, double sd1, double count2,
                                               double mean2, double sd2) {
    if (sd1 == 0 || count1 < 2 || sd2 == 0 || count2 < 2) return std::nullopt;
    PooledTTest test;
    test.Df = count1 + count2 - 2;
    const double pooled = ((count1 - 1) * sd1 * sd1 + (count2 - 1) * sd2 * sd2) / test.Df;
    const double error = pooled * (1 / count1 + 1 / count2);
    if (!(error > 0)) return std::nullopt;
    test.T = std::fabs(mean1 - mean2) / std::sqrt(error);
    test.P = ProbabilityOfT(test.T, test.Df);
    return test;
}
