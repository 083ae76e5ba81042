#pragma once
// Least squares shared by the regression procedures: the sums of a straight
// line fit accumulated in one pass, matrix inversion by Gauss-Jordan
// elimination with full pivoting, the half-width of a confidence or
// prediction interval, the critical t of a confidence level, the lagged
// autocorrelations of a residual series and the Durbin-Watson statistic.
// Pure computations: no state, no messages.

#include <optional>
#include <vector>

#include "analysis/stats/Matrix.h"

namespace stats {

// Sums of one pass over (x, y) pairs, each pair counting once. The centred
// sums are accumulated about the running means, so a variable far from 0
// loses no digits to cancellation; the raw sums serve the fit through the
// origin.
class LineSums {
public:
    void Add(double x, double y);

    double Count() const { return n_; }
    double MeanX() const { return meanX_; }
    double MeanY() const { return meanY_; }
    // Sums of squares and products about the means.
    double Cxx() const { return cxx_; }
    double Cyy() const { return cyy_; }
    double Cxy() const { return cxy_; }
    // Raw sums.
    double Sxx() const { return sxx_; }
    double Syy() const { return syy_; }
    double Sxy() const { return sxy_; }
    // Sample variances (divisor n - 1); 0 below two pairs.
    double VarianceX() const { return n_ > 1 ? cxx_ / (n_ - 1) : 0; }
    double VarianceY() const { return n_ > 1 ? cyy_ / (n_ - 1) : 0; }

private:
    double n_ = 0;
    double meanX_ = 0, meanY_ = 0;
    double cxx_ = 0, cyy_ = 0, cxy_ = 0;
    double sxx_ = 0, syy_ = 0, sxy_ = 0;
};

// Inverts a square matrix in place by Gauss-Jordan elimination with full
// pivoting (the largest remaining entry, first of equal ones in row then
// column order). False, with the matrix unusable, when a pivot is 0 (a
// singular matrix).
bool InvertMatrix(Matrix& a);

enum class IntervalKind { None = 0, Confidence = 1, Prediction = 2 };

// Half-width of the interval of the fitted value at x of a model with the
// inverse cross-product matrix `inverse` (about the means) of its
// independent variables: t × se × sqrt(1/n + (x - m)' C (x - m)), with 1
// added under the root for a prediction interval. 0 for IntervalKind::None.
double IntervalHalfWidth(const Matrix& inverse, const Vector& x, const Vector& means, double n,
                         double criticalT, double estimateSE, IntervalKind kind);
// The same for one independent variable whose sample variance (divisor
// n - 1) is `variance`.
double LineIntervalHalfWidth(double x, double mean, double variance, double n, double criticalT,
                             double estimateSE, IntervalKind kind);

// The two-tailed critical t of a confidence level in percent (95 for 95 %)
// with df degrees of freedom: the t whose two-tailed significance
// (ProbabilityOfT) is 1 - level / 100, to about 1e-12, however large. 0 for
// a level of 0; nothing when df is below 1 or the level is not in [0, 100).
std::optional<double> CriticalTOfPercent(double level, double df);

// Autocorrelations of the series e at lags 1 .. lagCount, each the
// correlation of e(1..n-j) with e(j+1..n) whose means and variances are
// downdated lag by lag from `mean` and `variance` (the whole series' mean
// and sample variance): a part without variance (1e-14 or less) gives 0 for
// that lag, every value is limited to [-1, 1], and at length 3 the lag's
// value is 0.
std::vector<double> LaggedAutocorrelations(const std::vector<double>& e, double mean, double variance,
                                           int lagCount);

// The same from the series given value by value, keeping only the first and
// last lagCount values and the sums of lagged products: the figures are
// those of LaggedAutocorrelations to the bit.
class LaggedAutocorrelationSums {
public:
    explicit LaggedAutocorrelationSums(int lagCount);
    void Add(double e);
    std::vector<double> Autocorrelations(double mean, double variance) const;

private:
    std::size_t lags_ = 0;
    long n_ = 0;
    std::vector<double> first_;
    std::vector<double> last_;     // a ring of the last `lags_` values
    std::vector<double> products_; // per lag j: the sum of e(t) e(t + j), t = 1, 2, ...
};

// Durbin-Watson statistic: the sum of squared successive differences over
// the sum of squares; nothing for fewer than two values or a zero series.
std::optional<double> DurbinWatson(const std::vector<double>& e);

} // namespace stats
