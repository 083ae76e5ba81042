#include "analysis/stats/Distributions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr double kPi = 3.14159265358979;
// The repeat counts of the exact F series were 16-bit; a longer series is
// treated as the arithmetic failure it was and answered by the incomplete
// beta.
constexpr double kMaxSeriesCount = 32767.0;
constexpr double kTinyY = 1e-36;
// The critical-value searches are cut off here; a normal search takes well
// under a hundred steps.
constexpr int kMaxSearchSteps = 1000000;

bool IsWhole(double v) {
    return v == std::floor(v);
}

// The exact upper tail of F for whole degrees of freedom; nothing when the
// arithmetic overflows or the series would be too long.
std::optional<double> ExactFSeries(double f, double df1, double df2) {
    double a = df1 / 2.0;
    double b = df2 / 2.0;
    double c = b + a - 1.0;
    double x = f * df1 / (f * df1 + df2);
    if (!std::isfinite(x)) return std::nullopt;
    double y = 1.0 - x;
    if (y < kTinyY) y = kTinyY;

    double t = 0.0, k = 1.0, s1 = 0.0, s2 = 0.0, r = 1.0, z = 1.0, w = 0.0;
    double m = b;

    auto update = [&]() {
        s1 = s1 * t + k;
        b = b - 1.0;
        c = c - 1.0;
        t = y * c / b;
        s2 = (y / b + t) * s2;
        return std::isfinite(s1) && std::isfinite(t) && std::isfinite(s2);
    };

    for (int pass = 0; pass < 2; ++pass) {
        if (IsWhole(m)) {
            const double count = m - 1.0;
            if (count > kMaxSeriesCount) return std::nullopt;
            for (double i = 1.0; i <= count; i += 1.0) {
                if (!update()) return std::nullopt;
            }
            s1 = s1 * t + k;
            k = 0.0;
            w = -1.0;
            c = -1.0;
            s2 = x * s2;
        } else {
            const double count = std::floor(m);
            if (count > kMaxSeriesCount) return std::nullopt;
            for (double i = 1.0; i <= count; i += 1.0) {
                if (!update()) return std::nullopt;
            }
            s1 = z * s1;
            s2 = z * s2;
            r = r * std::sqrt(y);
            w = (r - std::sqrt(y)) / y;
            c = -0.5;
            z = 2.0 / kPi;
        }
        if (pass == 0) {
            b = a;
            c = c + a;
            s2 = s1;
            s1 = 0.0;
            m = a;
            y = x;
        }
        if (y < kTinyY) y = kTinyY;
        if (!std::isfinite(s1) || !std::isfinite(s2) || !std::isfinite(r) || !std::isfinite(w))
            return std::nullopt;
    }

    if (!IsWhole(df2 / 2.0)) k = (4.0 / kPi) * std::atan(w);
    double result = 1.0 - ((s2 - s1) * r - k);
    if (!std::isfinite(result)) return std::nullopt;
    if (result < 0.0) result = 0.0;
    if (result > 1.0) result = 1.0;
    return result;
}

// Q(a, x), the regularized upper incomplete gamma function: series below
// a + 1, Lentz's continued fraction above.
double UpperRegularizedGamma(double a, double x) {
    if (x <= 0.0) return 1.0;
    if (std::isinf(x)) return 0.0;
    const double logPrefix = a * std::log(x) - x - std::lgamma(a);
    if (x < a + 1.0) {
        double ap = a;
        double term = 1.0 / a;
        double sum = term;
        for (int n = 0; n < 100000; ++n) {
            ap += 1.0;
            term *= x / ap;
            sum += term;
            if (std::fabs(term) < std::fabs(sum) * 1e-16) break;
        }
        return 1.0 - sum * std::exp(logPrefix);
    }
    constexpr double kFloor = 1e-300;
    double b = x + 1.0 - a;
    double c = 1.0 / kFloor;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i < 100000; ++i) {
        const double an = -i * (i - a);
        b += 2.0;
        d = an * d + b;
        if (std::fabs(d) < kFloor) d = kFloor;
        c = b + an / c;
        if (std::fabs(c) < kFloor) c = kFloor;
        d = 1.0 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1.0) < 1e-16) break;
    }
    return std::exp(logPrefix) * h;
}

} // namespace

double ProbabilityOfT(double t, double df) {
    // No cap on df: at a million records a df taken as 1000 moved p in the
    // third decimal.
    double df1 = 1.0;
    double df2 = df;
    return ProbabilityOfF(t * t, df1, df2);
}

double ProbabilityOfF(double f, double& df1, double& df2) {
    df1 = std::floor(df1 + 0.5);
    df2 = std::floor(df2 + 0.5);
    if (f <= 0.0) return 1.0;
    // Beyond every tail; the series and the beta would make NaN of it.
    if (std::isinf(f)) return 0.0;
    // The series agrees with the incomplete beta to 1e-10 wherever it runs to
    // the end; where it overflows or would be too long, the beta gives the
    // same tail (Paulson's normal approximation was wrong in the first
    // decimal for a small df1 and a large df2).
    if (auto exact = ExactFSeries(f, df1, df2)) return *exact;
    return FUpperTailExact(f, df1, df2);
}

double ProbabilityOfChiSquare(double x, double df) {
    if (x == 0.0) return 1.0;
    if (df > 30.0) {
        // Fisher's square-root approximation is off by up to 0.003 at the 5 %
        // point just above 30 df (0.0469 at df 31, against 0.0500 at df 30),
        // enough to flip a decision; the exact tail costs nothing here.
        return UpperRegularizedGamma(df / 2.0, x / 2.0);
    }
    double d = 1.0;
    for (double factor = df; factor >= 2.0; factor -= 2.0)
        d *= factor;
    if (-x / 2.0 < -88.0) return 0.0;
    const double n = std::floor((df + 1.0) / 2.0);
    const double q = std::pow(x, n) * std::exp(-x / 2.0) / d;
    const double g = IsWhole(df / 2.0) ? 1.0 : std::sqrt(2.0 / (x * 3.141593));
    double term = 1.0;
    double sum = 1.0;
    double j = df;
    for (;;) {
        j = j + 2.0;
        term = x * term / j;
        // A df of -2 divides by zero here: no distribution, no value, and the
        // infinite terms would never fall below the limit.
        if (std::isinf(term)) return std::numeric_limits<double>::quiet_NaN();
        if (!(term >= 1e-7)) break; // also ends on a NaN term
        sum = sum + term;
    }
    return std::fabs(1.0 - g * q * sum);
}

double ChiSquareUpperTail(double x, double df) {
    if (!(x > 0.0)) return 1.0;
    return UpperRegularizedGamma(df / 2.0, x / 2.0);
}

double NormalTwoTailed(double z) {
    return std::erfc(std::fabs(z) / std::sqrt(2.0));
}

double ProbabilityOfZ(double z) {
    if (std::fabs(z) > 6.0) return 0.0;
    const double phi = 1.0 / std::sqrt(6.283185307 * std::exp(z * z));
    const double t = 1.0 / (1.0 + 0.2316419 * std::fabs(z));
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double t4 = t3 * t;
    const double t5 = t4 * t;
    double result = std::fabs(
        2.0 * phi *
        (0.31938153 * t - 0.356563782 * t2 + 1.781477937 * t3 - 1.821255978 * t4 + 1.330274429 * t5));
    if (result > 0.9999) result = 0.9999;
    return result;
}

double NormalDistributionApprox(double z) {
    const double density = 0.398942280401432 * std::exp(-z * z / 2);
    const double t = 1 / (1 + 0.33267 * std::abs(z));
    double p = 1 - density * (0.436184 * t - 0.120168 * t * t + 0.937298 * t * t * t);
    if (z < 0) p = 1 - p;
    return p;
}

std::optional<double> FindCriticalT(double alpha, double df) {
    if (!(df >= 1) || !(alpha > 0 && alpha < 1)) return std::nullopt;
    double t0 = 0.0001;
    double step = df >= 3 ? 1 : 5;
    double t = t0;
    int steps = 0;
    while (step >= 0.00005) {
        t = t0;
        while (ProbabilityOfT(t, df) > alpha) {
            t += step;
            if (++steps > kMaxSearchSteps) return std::nullopt;
        }
        t0 = t - step;
        step /= 10;
    }
    return t;
}

std::optional<float> FindCriticalTSingle(double alpha, double df) {
    if (!(df >= 1) || !(alpha >= 0.0001 && alpha <= 0.9999)) return std::nullopt;
    float t0 = 0;
    float step = 1;
    float t = t0;
    int steps = 0;
    while (static_cast<double>(step) >= 0.00005) {
        t = t0;
        while (ProbabilityOfT(static_cast<double>(t), df) > alpha) {
            t += step;
            if (++steps > kMaxSearchSteps) return std::nullopt;
        }
        t0 = t - step;
        step /= 10;
    }
    return t;
}

std::optional<double> CriticalTOfLevel(double level, double df) {
    return FindCriticalT(1.0 - level, df);
}

namespace {

// The continued fraction of the incomplete beta function (modified Lentz).
double BetaContinuedFraction(double a, double b, double x) {
    constexpr double kFloor = 1e-300;
    const double qab = a + b;
    const double qap = a + 1.0;
    const double qam = a - 1.0;
    double c = 1.0;
    double d = 1.0 - qab * x / qap;
    if (std::fabs(d) < kFloor) d = kFloor;
    d = 1.0 / d;
    double h = d;
    for (int m = 1; m < 100000; ++m) {
        const double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < kFloor) d = kFloor;
        c = 1.0 + aa / c;
        if (std::fabs(c) < kFloor) c = kFloor;
        d = 1.0 / d;
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < kFloor) d = kFloor;
        c = 1.0 + aa / c;
        if (std::fabs(c) < kFloor) c = kFloor;
        d = 1.0 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1.0) < 1e-16) break;
    }
    return h;
}

double LogBeta(double a, double b) {
    return std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b);
}

// The x at which a falling tail function reaches alpha, by bisection: the
// bracket grows until the tail is below alpha, then halves to the last bit.
template <typename Tail> double FallingTailRoot(Tail tail, double alpha) {
    if (!(alpha > 0.0 && alpha < 1.0)) return std::numeric_limits<double>::quiet_NaN();
    double lo = 0.0;
    double hi = 1.0;
    while (tail(hi) > alpha) {
        lo = hi;
        hi *= 2.0;
        if (hi > 1e300) return std::numeric_limits<double>::infinity();
    }
    for (int i = 0; i < 2000; ++i) {
        const double mid = lo + (hi - lo) / 2.0;
        if (mid <= lo || mid >= hi) break;
        if (tail(mid) > alpha)
            lo = mid;
        else
            hi = mid;
    }
    return lo + (hi - lo) / 2.0;
}

double LogChoose(double n, double k) {
    return std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0);
}

} // namespace

double RegularizedIncompleteBeta(double a, double b, double x) {
    if (!(a > 0.0) || !(b > 0.0) || std::isnan(x)) return std::numeric_limits<double>::quiet_NaN();
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    const double logFront = a * std::log(x) + b * std::log1p(-x) - LogBeta(a, b);
    // The fraction converges fast on the side of the mean; the other side by
    // the symmetry I_x(a, b) = 1 - I_(1-x)(b, a).
    if (x < (a + 1.0) / (a + b + 2.0)) return std::exp(logFront) * BetaContinuedFraction(a, b, x) / a;
    return 1.0 - std::exp(logFront) * BetaContinuedFraction(b, a, 1.0 - x) / b;
}

double TTwoTailedExact(double t, double df) {
    if (!(df > 0.0) || std::isnan(t)) return std::numeric_limits<double>::quiet_NaN();
    if (std::isinf(t)) return 0.0;
    if (t == 0.0) return 1.0;
    // Beyond this the t is the normal to double precision.
    if (df > 1e10) return NormalTwoTailed(t);
    const double t2 = t * t;
    // For small t the other side of the beta keeps its digits.
    if (t2 < df) return 1.0 - RegularizedIncompleteBeta(0.5, df / 2.0, t2 / (df + t2));
    return RegularizedIncompleteBeta(df / 2.0, 0.5, df / (df + t2));
}

double FUpperTailExact(double f, double df1, double df2) {
    if (!(df1 > 0.0) || !(df2 > 0.0) || std::isnan(f)) return std::numeric_limits<double>::quiet_NaN();
    if (f <= 0.0) return 1.0;
    if (std::isinf(f)) return 0.0;
    // Beyond this many degrees of freedom the beta's logarithms lose their
    // digits; a chi-square over its df stands for the side that is that large.
    constexpr double kHuge = 1e8;
    if (df1 > kHuge && df2 > kHuge)
        return 0.5 * std::erfc(std::log(f) / std::sqrt(2.0 / df1 + 2.0 / df2) / std::sqrt(2.0));
    if (df2 > kHuge) return ChiSquareUpperTail(f * df1, df1);
    if (df1 > kHuge) return 1.0 - ChiSquareUpperTail(df2 / f, df2);
    const double x = df2 / (df2 + df1 * f);
    if (x > 0.5) return 1.0 - RegularizedIncompleteBeta(df1 / 2.0, df2 / 2.0, df1 * f / (df2 + df1 * f));
    return RegularizedIncompleteBeta(df2 / 2.0, df1 / 2.0, x);
}

double NormalTwoTailedCritical(double alpha) {
    return FallingTailRoot([](double z) { return NormalTwoTailed(z); }, alpha);
}

double TTwoTailedCritical(double alpha, double df) {
    if (!(df > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    return FallingTailRoot([df](double t) { return TTwoTailedExact(t, df); }, alpha);
}

double FUpperCritical(double alpha, double df1, double df2) {
    if (!(df1 > 0.0) || !(df2 > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    return FallingTailRoot([df1, df2](double f) { return FUpperTailExact(f, df1, df2); }, alpha);
}

double ChiSquareUpperCritical(double alpha, double df) {
    if (!(df > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    return FallingTailRoot([df](double x) { return ChiSquareUpperTail(x, df); }, alpha);
}

double BinomialLowerTail(double k, double n, double p) {
    if (k < 0.0) return 0.0;
    if (k >= n) return 1.0;
    if (p <= 0.0) return 1.0;
    if (p >= 1.0) return 0.0;
    return RegularizedIncompleteBeta(n - k, k + 1.0, 1.0 - p);
}

double PoissonLowerTail(double k, double m) {
    if (k < 0.0) return 0.0;
    if (!(m > 0.0)) return 1.0;
    return ChiSquareUpperTail(2.0 * m, 2.0 * (k + 1.0));
}

FisherExactResult FisherExact2x2(long long a, long long b, long long c, long long d) {
    FisherExactResult result;
    const double row1 = static_cast<double>(a + b);
    const double row2 = static_cast<double>(c + d);
    const double col1 = static_cast<double>(a + c);
    const double n = row1 + row2;
    if (a < 0 || b < 0 || c < 0 || d < 0 || n <= 0.0) {
        result.observed = result.lessTail = result.greaterTail = result.twoSided =
            std::numeric_limits<double>::quiet_NaN();
        return result;
    }
    const long long low = std::max(0LL, a + c - (c + d));
    const long long high = std::min(a + b, a + c);
    auto logDensity = [&](long long x) {
        return LogChoose(row1, static_cast<double>(x)) + LogChoose(row2, col1 - static_cast<double>(x)) -
               LogChoose(n, col1);
    };
    // Relative densities over the support, normalised by their own sum, as
    // R's fisher.test does; tables as probable as the observed one within a
    // relative 1e-7 count as no more probable.
    double logMax = -std::numeric_limits<double>::infinity();
    for (long long x = low; x <= high; ++x)
        logMax = std::max(logMax, logDensity(x));
    double total = 0.0;
    for (long long x = low; x <= high; ++x)
        total += std::exp(logDensity(x) - logMax);
    const double observed = std::exp(logDensity(a) - logMax);
    double less = 0.0, greater = 0.0, two = 0.0;
    for (long long x = low; x <= high; ++x) {
        const double dx = std::exp(logDensity(x) - logMax);
        if (x <= a) less += dx;
        if (x >= a) greater += dx;
        if (dx <= observed * (1.0 + 1e-7)) two += dx;
    }
    result.observed = observed / total;
    result.lessTail = std::min(1.0, less / total);
    result.greaterTail = std::min(1.0, greater / total);
    result.twoSided = std::min(1.0, two / total);
    return result;
}
