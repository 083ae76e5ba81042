#include "analysis/stats/CellMoments.h"

#include <algorithm>
#include <cmath>

#include "analysis/stats/Distributions.h"

void CellMoments::Add(double x, double weight) {
    if (!(weight > 0)) return;
    minimum_ = std::min(minimum_, x);
    maximum_ = std::max(maximum_, x);
    const double total = count_ + weight;
    const double delta = x - mean_;
    // West's weighted update: the same figures as summing w(x - mean)² at the end.
    mean_ += delta * weight / total;
    squares_ += weight * delta * (x - mean_);
    count_ = total;
}

void CellMoments::Merge(const CellMoments& other) {
    if (other.count_ <= 0) return;
    if (count_ <= 0) {
        *this = other;
        return;
    }
    const double total = count_ + other.count_;
    const double delta = other.mean_ - mean_;
    squares_ += other.squares_ + delta * delta * count_ * other.count_ / total;
    mean_ += delta * other.count_ / total;
    count_ = total;
    minimum_ = std::min(minimum_, other.minimum_);
    maximum_ = std::max(maximum_, other.maximum_);
}

std::optional<double> CellMoments::Mean() const {
    if (count_ <= 0) return std::nullopt;
    return mean_;
}

double CellMoments::Variance() const {
    if (count_ <= 1) return 0;
    return std::max(0.0, squares_ / (count_ - 1));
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
