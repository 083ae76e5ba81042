/*
 * Computes straight-line sums, matrix inverses, interval half-widths, critical t values and the
 * serial correlation figures of a residual series. The half-width functions take an inverse matrix
 * or a variance, and a critical t, that the caller has worked out beforehand. The lagged sums hold
 * the only state that outlives a call besides the line sums: values go in one by one in series
 * order, and the correlations are then read without changing it.
 */
#include "analysis/stats/LeastSquares.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "analysis/stats/Distributions.h"

namespace stats {

void LineSums::Add(double x, double y) {
    n_ += 1;
    // The deviations are taken before the means move, and each product pairs an old deviation with
    // a new one. For x = 2 then 4, dx is 2, the mean becomes 3 and cxx_ grows by 2 x 1 = 2, which
    // is (2 - 3)^2 + (4 - 3)^2.
    const double dx = x - meanX_;
    const double dy = y - meanY_;
    meanX_ += dx / n_;
    meanY_ += dy / n_;
    // Co-moments about the updated means (Welford).
    cxx_ += dx * (x - meanX_);
    cyy_ += dy * (y - meanY_);
    cxy_ += dx * (y - meanY_);
    sxx_ += x * x;
    syy_ += y * y;
    sxy_ += x * y;
}

bool InvertMatrix(Matrix& a) {
    const Index n = a.rows();
    if (a.cols() != n) return false;
    std::vector<int> used(static_cast<std::size_t>(n), 0);
    std::vector<Index> rowOf(static_cast<std::size_t>(n)), colOf(static_cast<std::size_t>(n));
    for (Index pass = 0; pass < n; ++pass) {
        double largest = -1;
        Index row = 0, col = 0;
        for (Index i = 0; i < n; ++i) {
            if (used[static_cast<std::size_t>(i)] == 1) continue;
            for (Index k = 0; k < n; ++k) {
                if (used[static_cast<std::size_t>(k)] != 0) continue;
                if (std::abs(a(i, k)) > largest) {
                    largest = std::abs(a(i, k));
                    row = i;
                    col = k;
                }
            }
        }
        // The negated test also stops when every remaining entry is NaN, since largest then stays
        // at -1.
        if (!(largest > 0)) return false;
        ++used[static_cast<std::size_t>(col)];
        // Moves the pivot onto the diagonal, so that marking col as used retires both its row and
        // its column.
        if (row != col) a.row(row).swap(a.row(col));
        rowOf[static_cast<std::size_t>(pass)] = row;
        colOf[static_cast<std::size_t>(pass)] = col;
        const double pivot = a(col, col);
        // The inverse grows in the place of the eliminated column: the 1 set here becomes 1 /
        // pivot in the division below.
        a(col, col) = 1;
        a.row(col) /= pivot;
        for (Index r = 0; r < n; ++r) {
            if (r == col) continue;
            const double factor = a(r, col);
            a(r, col) = 0;
            a.row(r) -= factor * a.row(col);
        }
    }
    // Row swaps made on the way in come back as column swaps of the inverse, undone last first.
    for (Index pass = n - 1; pass >= 0; --pass) {
        const auto p = static_cast<std::size_t>(pass);
        if (rowOf[p] != colOf[p]) a.col(rowOf[p]).swap(a.col(colOf[p]));
    }
    return true;
}

double IntervalHalfWidth(const Matrix& inverse, const Vector& x, const Vector& means, double n,
                         double criticalT, double estimateSE, IntervalKind kind) {
    if (kind == IntervalKind::None) return 0;
    const Vector d = x - means;
    const double q = d.dot(inverse * d);
    const double extra = kind == IntervalKind::Prediction ? 1.0 : 0.0;
    return criticalT * estimateSE * std::sqrt(1.0 / n + q + extra);
}

double LineIntervalHalfWidth(double x, double mean, double variance, double n, double criticalT,
                             double estimateSE, IntervalKind kind) {
    if (kind == IntervalKind::None) return 0;
    // Recovers the sum of squares about the mean. With n = 5 and variance 2.5 it is 10, so x two
    // units from the mean gives q = 0.4 and a root of sqrt(0.2 + 0.4). Without spread the term is
    // dropped rather than divided by 0.
    const double spread = (n - 1) * variance;
    const double q = spread > 0 ? (x - mean) * (x - mean) / spread : 0.0;
    const double extra = kind == IntervalKind::Prediction ? 1.0 : 0.0;
    return criticalT * estimateSE * std::sqrt(1.0 / n + q + extra);
}

std::optional<double> CriticalTOfPercent(double level, double df) {
    if (!(df >= 1) || !(level >= 0 && level < 100)) return std::nullopt;
    if (level == 0) return 0.0;
    const double alpha = 1.0 - level / 100.0;
    // The significance falls as t grows: widen the bracket until it holds
    // the level, then halve it.
    double lo = 0, hi = 1;
    // For 95 % and 10 degrees of freedom the bracket goes from 0..1 to 1..2 to 2..4, which holds
    // 2.228.
    while (ProbabilityOfT(hi, df) > alpha) {
        lo = hi;
        hi *= 2;
        if (hi > 1e15) return std::nullopt;
    }
    for (int i = 0; i < 200 && hi - lo > 1e-13 * hi; ++i) {
        const double mid = (lo + hi) / 2;
        if (ProbabilityOfT(mid, df) > alpha)
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) / 2;
}

std::vector<double> LaggedAutocorrelations(const std::vector<double>& e, double mean, double variance,
                                           int lagCount) {
    LaggedAutocorrelationSums sums(lagCount);
    for (double value : e)
        sums.Add(value);
    return sums.Autocorrelations(mean, variance);
}

// A negative count is taken as 0. lags_ is declared first in the class, so it is set before the
// vectors are sized from it.
LaggedAutocorrelationSums::LaggedAutocorrelationSums(int lagCount)
    : lags_(static_cast<std::size_t>(std::max(lagCount, 0))), last_(lags_, 0.0), products_(lags_, 0.0) {}

void LaggedAutocorrelationSums::Add(double e) {
    // e is value n + 1; the ring holds values n, n - 1, ... at (n - j) % lags.
    const std::size_t count = std::min(static_cast<std::size_t>(n_), lags_);
    for (std::size_t j = 1; j <= count; ++j)
        products_[j - 1] += last_[static_cast<std::size_t>(n_ - static_cast<long>(j)) % lags_] * e;
    if (first_.size() < lags_) first_.push_back(e);
    // Stored after the products, because this slot holds the value that the longest lag has just
    // read. With 2 lags, value 6 goes to slot 1, over value 4.
    if (lags_ > 0) last_[static_cast<std::size_t>(n_) % lags_] = e;
    ++n_;
}

std::vector<double> LaggedAutocorrelationSums::Autocorrelations(double mean, double variance) const {
    std::vector<double> out;
    const long n = n_;
    double mL = mean, mT = mean, vL = variance, vT = variance;
    long m = n + 1;
    for (long j = 1; j <= static_cast<long>(lags_); ++j) {
        --m;
        double r = 0;
        // At length 3 the lag's value is 0 and nothing moves on.
        if (m > 3) {
            const double md = static_cast<double>(m);
            // Value j of the series, and value m = n + 1 - j (one of the last).
            const double eT = first_[static_cast<std::size_t>(j - 1)];
            const double eL = last_[static_cast<std::size_t>(m - 1) % lags_];
            // Takes one value out of a mean of m values: 1, 2, 3, 4 with mean 2.5 lose the 1 and
            // give (10 - 1) / 3 = 3.
            const double mT2 = (md * mT - eT) / (md - 1);
            const double mL2 = (md * mL - eL) / (md - 1);
            const double vT2 = (md * vT - (eT - mT) * (eT - mT)) / (md - 1) - (mT2 - mT) * (mT2 - mT);
            if (vT2 > 1e-14) {
                const double vL2 = (md * vL - (eL - mL) * (eL - mL)) / (md - 1) - (mL2 - mL) * (mL2 - mL);
                if (vL2 > 1e-14) {
                    const double c = products_[static_cast<std::size_t>(j - 1)] / (md - 1);
                    // Mean product less the product of the means, over the root of both variances;
                    // the clamp catches rounding past 1.
                    r = std::clamp((c - mT2 * mL2) / std::sqrt(vT2 * vL2), -1.0, 1.0);
                }
                vL = vL2;
            }
            // A trailing part without variance leaves the leading variance as it was.
            mT = mT2;
            mL = mL2;
            vT = vT2;
        }
        out.push_back(r);
    }
    return out;
}

// The residuals must be in series order. For 1, -1, 1 the result is (4 + 4) / 3 = 2.67; equal
// neighbours pull it towards 0, alternating signs towards 4.
std::optional<double> DurbinWatson(const std::vector<double>& e) {
    if (e.size() < 2) return std::nullopt;
    double differences = 0, squares = 0;
    for (std::size_t i = 0; i < e.size(); ++i) {
        squares += e[i] * e[i];
        if (i > 0) differences += (e[i] - e[i - 1]) * (e[i] - e[i - 1]);
    }
    if (!(squares > 0)) return std::nullopt;
    return differences / squares;
}

} // namespace stats
