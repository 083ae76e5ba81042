/*
 * Joins and reads out the running sums of a cell. Merge folds in a second cell, and Mean and
 * Variance undo the shift by the first value under which the sums are held; StdDeviation and
 * StdError build on Variance. PooledVarianceTTest works on plain counts, means and deviations
 * instead of cells.
 */
#include "analysis/stats/CellMoments.h"

#include <algorithm>
#include <cmath>

#include "analysis/stats/Distributions.h"

void CellMoments::Merge(const CellMoments& other) {
    if (other.countSum_[0] <= 0) return;
    if (countSum_[0] <= 0) {
        *this = other;
        return;
    }
    // The other's sums moved to this shift.
    const double move = other.shift_ - shift_;
    countSum_[1] += other.countSum_[1] + other.countSum_[0] * move;
    // Each deviation grows by `move`, so its square gains 2 * move * d + move², here weighted and
    // summed.
    squares_ += other.squares_ + 2 * move * other.countSum_[1] + other.countSum_[0] * move * move;
    countSum_[0] += other.countSum_[0];
    lowHigh_[0] = std::min(lowHigh_[0], other.lowHigh_[0]);
    lowHigh_[1] = -std::max(-lowHigh_[1], -other.lowHigh_[1]);
}

std::optional<double> CellMoments::Mean() const {
    if (countSum_[0] <= 0) return std::nullopt;
    return shift_ + countSum_[1] / countSum_[0];
}

double CellMoments::Variance() const {
    const double count = countSum_[0];
    if (count <= 1) return 0;
    // Values 4 and 6 give shift 4, sum 2 and squares 4, so (4 - 2 * 2 / 2) / 1 = 2. Rounding can
    // push the difference below 0, which would make the square root NaN.
    return std::max(0.0, (squares_ - countSum_[1] * countSum_[1] / count) / (count - 1));
}

double CellMoments::StdDeviation() const {
    return std::sqrt(Variance());
}

double CellMoments::StdError() const {
    return countSum_[0] > 0 ? std::sqrt(Variance() / countSum_[0]) : 0;
}

std::optional<PooledTTest> PooledVarianceTTest(double count1, double mean1, double sd1, double count2,
                                               double mean2, double sd2) {
    if (sd1 == 0 || count1 < 2 || sd2 == 0 || count2 < 2) return std::nullopt;
    PooledTTest test;
    test.Df = count1 + count2 - 2;
    const double pooled = ((count1 - 1) * sd1 * sd1 + (count2 - 1) * sd2 * sd2) / test.Df;
    const double error = pooled * (1 / count1 + 1 / count2);
    // Negated so that a NaN error returns nothing as well.
    if (!(error > 0)) return std::nullopt;
    test.T = std::fabs(mean1 - mean2) / std::sqrt(error);
    test.P = ProbabilityOfT(test.T, test.Df);
    return test;
}
