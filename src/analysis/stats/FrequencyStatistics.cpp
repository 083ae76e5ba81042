/*
 * Turns counts into the figures of a frequency table: percentages, running sums, moments,
 * confidence half-widths and a test between two shares. Each function works from its arguments
 * alone. Where a figure is undefined, the percentages fall back to 0 and the optional results come
 * back empty.
 */
#include "analysis/stats/FrequencyStatistics.h"

#include <algorithm>
#include <cmath>

#include "analysis/stats/Distributions.h"

double PercentOf(double count, double base) {
    return base > 0 ? count / base * 100.0 : 0.0;
}

std::vector<double> RunningSums(std::span<const double> values) {
    std::vector<double> sums;
    sums.reserve(values.size());
    double sum = 0;
    for (double v : values) {
        sum += v;
        sums.push_back(sum);
    }
    return sums;
}

std::optional<CodeMoments> MomentsOfCodes(std::span<const CodeCount> codes) {
    CodeMoments m;
    double sum = 0;
    for (const CodeCount& c : codes) {
        m.Weight += c.Count;
        sum += c.Count * c.Code;
    }
    if (!(m.Weight > 0)) return std::nullopt;
    m.Mean = sum / m.Weight;
    // A total weight of 1 or less leaves the deviation at its initial value. Code 1 twice and code
    // 4 once give mean 2, squares 6 and sqrt(6 / 2).
    if (m.Weight > 1) {
        double squares = 0;
        for (const CodeCount& c : codes)
            squares += c.Count * (c.Code - m.Mean) * (c.Code - m.Mean);
        m.StdDeviation = std::sqrt(std::max(0.0, squares / (m.Weight - 1)));
    }
    return m;
}

std::optional<double> PercentHalfWidth(double count, double n, double criticalT, double population) {
    if (!(n > 2)) return std::nullopt;
    const double p = count / n;
    if (!(p >= 0 && p <= 1)) return std::nullopt;
    double fpc = 1;
    // A sample as large as the population leaves only the continuity term 100 / (2n).
    if (population > 0) fpc = std::max(0.0, 1 - n / population);
    const double se = std::sqrt(p * (1 - p) / (n - 1) * fpc);
    return criticalT * 100.0 * se + 100.0 / (2.0 * n);
}

std::optional<PercentTTest> TestPercentDifference(double p1, double p2, double n, double df) {
    if ((p1 == 0 && p2 == 0) || p1 == p2 || !(n > 0)) return std::nullopt;
    // The probability takes whole degrees of freedom, at least one.
    if (!(std::floor(df + 0.5) >= 1)) return std::nullopt;
    const double d = std::fabs(p1 - p2);
    // Both shares are fractions of one sample: 0.5 and 0.3 with n = 100 give 0.76 / 100 = 0.0076.
    const double variance = (p1 + p2 - d * d) / n;
    if (!(variance > 0)) return std::nullopt;
    PercentTTest test;
    test.T = d / std::sqrt(variance);
    if (!std::isfinite(test.T)) return std::nullopt;
    test.P = ProbabilityOfT(test.T, df);
    if (!(test.P >= 0 && test.P <= 1)) return std::nullopt;
    return test;
}

double ResponsePercent(double valid, double total) {
    if (!(total > 0) || !(valid > 0)) return 0;
    // Rounds to one decimal: 2 of 3 gives 667 / 10 = 66.7.
    return std::floor(1000.0 * valid / total + 0.5) / 10.0;
}

double ResponseSummary::ResponsePercent() const {
    // The qualifier is needed because the member hides the free function of the same name.
    return ::ResponsePercent(ValidCases(), Cases);
}
