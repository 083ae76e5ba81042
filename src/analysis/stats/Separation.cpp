#include "analysis/stats/Separation.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace stats {

namespace {

// A reduced cost or a pivot entry this near 0 counts as 0 (the columns are
// scaled so that no entry exceeds 1).
constexpr double kZero = 1e-9;
// Consecutive steps that leave the point where it is before the steps take
// the least index (which cannot cycle) instead of the steepest.
constexpr int kDegenerateSteps = 20;

} // namespace

Separation OutcomeSeparation(std::size_t m, const CasePass& pass) {
    if (m == 0) return Separation::Undecided;
    // Each column scaled to a largest magnitude of 1: separation does not
    // depend on the scale, the tolerances do.
    std::vector<double> scale(m, 0.0);
    std::size_t n = 0;
    const bool scanned = pass([&](const double* x, bool) {
        for (std::size_t j = 0; j < m; ++j)
            if (std::isfinite(x[j])) scale[j] = std::max(scale[j], std::abs(x[j]));
        ++n;
    });
    if (!scanned || n == 0) return Separation::Undecided;
    for (double& s : scale)
        if (!(s > 0)) s = 1;
    // c = sum of a_i, a_i = s_i x_i scaled; total = sum of |a_ij|.
    std::vector<double> c(m, 0.0);
    double total = 0;
    if (!pass([&](const double* x, bool one) {
            for (std::size_t j = 0; j < m; ++j) {
                const double a = (one ? x[j] : -x[j]) / scale[j];
                c[j] += a;
                total += std::abs(a);
            }
        }))
        return Separation::Undecided;
    if (!std::isfinite(total)) return Separation::Undecided;

    // Weights mu_i = 1 + lambda_i, lambda >= 0: sum_i lambda_i a_i = -c. Each
    // equation j is signed (sigma_j) so that its right side |c_j| is not
    // negative, and starts with an artificial variable of its own as its
    // basic variable; the first phase drives the artificials' sum down.
    std::vector<double> sigma(m), right(m);
    for (std::size_t j = 0; j < m; ++j) {
        sigma[j] = -c[j] >= 0 ? 1 : -1;
        right[j] = std::abs(c[j]);
    }
    // The basis: at each position the case whose weight is basic, or -1 for
    // the position's artificial (an artificial that leaves never returns).
    std::vector<long long> basic(m, -1);
    std::vector<char> inBasis(n, 0);
    std::vector<double> inverse(m * m, 0.0); // the basis inverse, row by row
    for (std::size_t j = 0; j < m; ++j)
        inverse[j * m + j] = 1;
    std::vector<double> values = right, prices(m), entering(m), column(m);
    int degenerate = 0;
    const std::size_t limit = 20 * m + 200;
    for (std::size_t step = 0;; ++step) {
        if (step == limit) return Separation::Undecided;
        // Prices: the artificials cost 1, the weights 0.
        std::fill(prices.begin(), prices.end(), 0.0);
        for (std::size_t r = 0; r < m; ++r)
            if (basic[r] < 0)
                for (std::size_t k = 0; k < m; ++k)
                    prices[k] += inverse[r * m + k];
        // The entering weight: a negative reduced cost -prices'(sigma a_i),
        // the steepest, or the first after a run of steps that moved nothing.
        const bool leastIndex = degenerate >= kDegenerateSteps;
        long long chosen = -1;
        double best = -kZero;
        long long i = -1;
        const bool priced = pass([&](const double* x, bool one) {
            ++i;
            if (inBasis[static_cast<std::size_t>(i)] || (leastIndex && chosen >= 0)) return;
            double reduced = 0;
            for (std::size_t k = 0; k < m; ++k)
                reduced -= prices[k] * sigma[k] * (one ? x[k] : -x[k]) / scale[k];
            if (reduced < best) {
                best = leastIndex ? -kZero : reduced;
                chosen = i;
                for (std::size_t k = 0; k < m; ++k)
                    entering[k] = sigma[k] * (one ? x[k] : -x[k]) / scale[k];
            }
        });
        if (!priced) return Separation::Undecided;
        if (chosen < 0) break;
        for (std::size_t r = 0; r < m; ++r) {
            double sum = 0;
            for (std::size_t k = 0; k < m; ++k)
                sum += inverse[r * m + k] * entering[k];
            column[r] = sum;
        }
        // The leaving position: the least ratio; among ties an artificial
        // first, then the least index.
        std::size_t leave = m;
        double ratio = 0;
        for (std::size_t r = 0; r < m; ++r) {
            if (!(column[r] > kZero)) continue;
            const double t = std::max(values[r], 0.0) / column[r];
            if (leave == m || t < ratio - 1e-12 * (1 + ratio)) {
                leave = r;
                ratio = t;
                continue;
            }
            if (t <= ratio + 1e-12 * (1 + ratio)) {
                const bool artificial = basic[r] < 0, leaveArtificial = basic[leave] < 0;
                if ((artificial && !leaveArtificial) ||
                    (artificial == leaveArtificial && basic[r] < basic[leave])) {
                    leave = r;
                    ratio = std::min(ratio, t);
                }
            }
        }
        // The artificials' sum is bounded below by 0: no bounded ratio means
        // the arithmetic has gone wrong.
        if (leave == m) return Separation::Undecided;
        degenerate = ratio > kZero ? 0 : degenerate + 1;
        const double pivot = column[leave];
        for (std::size_t k = 0; k < m; ++k)
            inverse[leave * m + k] /= pivot;
        for (std::size_t r = 0; r < m; ++r) {
            if (r == leave || column[r] == 0) continue;
            const double f = column[r];
            for (std::size_t k = 0; k < m; ++k)
                inverse[r * m + k] -= f * inverse[leave * m + k];
        }
        if (basic[leave] >= 0) inBasis[static_cast<std::size_t>(basic[leave])] = 0;
        basic[leave] = chosen;
        inBasis[static_cast<std::size_t>(chosen)] = 1;
        // The basic values afresh from the inverse, so that no error gathers.
        for (std::size_t r = 0; r < m; ++r) {
            double sum = 0;
            for (std::size_t k = 0; k < m; ++k)
                sum += inverse[r * m + k] * right[k];
            values[r] = sum;
        }
    }
    double artificials = 0;
    for (std::size_t r = 0; r < m; ++r)
        if (basic[r] < 0) artificials += std::max(values[r], 0.0);
    return artificials > 1e-9 * std::max(1.0, total) ? Separation::Separated : Separation::Overlap;
}

} // namespace stats
