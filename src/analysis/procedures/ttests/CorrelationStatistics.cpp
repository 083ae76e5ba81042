#include "analysis/procedures/ttests/CorrelationStatistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "analysis/stats/Distributions.h"

namespace {

constexpr double kLargestShown = 99.9999;

// r kept off 0 and off ±1 so that t stays finite.
double LimitedR(double r) {
    if (std::fabs(r) < 1e-14) return 1e-14;
    if (std::fabs(r) > 0.9999999) return r < 0 ? -0.9999999 : 0.9999999;
    return r;
}

// Pearson's r from weighted sums; empty without spread.
std::optional<double> RFromSums(double n, double x, double y, double xx, double yy, double xy) {
    const double dx = n * xx - x * x;
    const double dy = n * yy - y * y;
    if (!(dx > 0) || !(dy > 0)) return std::nullopt;
    return std::clamp((n * xy - x * y) / (std::sqrt(dx) * std::sqrt(dy)), -1.0, 1.0);
}

} // namespace

PearsonSums::PearsonSums(std::size_t variables)
    : count_(variables), shift_(variables), started_(variables), valid_(variables), mean_(variables),
      variance_(variables), pairs_(variables * (variables > 0 ? variables - 1 : 0) / 2), shifted_(variables) {
}

const PearsonSums::Pair& PearsonSums::At(std::size_t i, std::size_t j) const {
    if (i > j) std::swap(i, j);
    // Rows 0 .. i - 1 hold count - 1, count - 2, ... pairs.
    const std::size_t row = i * count_ - i * (i + 1) / 2;
    return pairs_[row + (j - i - 1)];
}

void PearsonSums::Add(const double* values, double w) {
    for (std::size_t k = 0; k < count_; ++k) {
        const double x = values[k];
        if (std::isnan(x)) continue;
        if (!started_[k]) {
            started_[k] = 1;
            shift_[k] = x;
        }
        shifted_[k] = x - shift_[k];
        // The running weighted mean and variance of the variable.
        const double n = valid_[k] + w;
        if (n != w)
            variance_[k] =
                (variance_[k] * (n - w - 1) + (n - w) * w * (x - mean_[k]) * (x - mean_[k]) / n) / (n - 1);
        mean_[k] = (w * x + mean_[k] * (n - w)) / n;
        valid_[k] = n;
    }
    std::size_t p = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        if (std::isnan(values[i])) {
            p += count_ - i - 1;
            continue;
        }
        const double xi = shifted_[i];
        const double wx = w * xi;
        for (std::size_t j = i + 1; j < count_; ++j, ++p) {
            if (std::isnan(values[j])) continue;
            const double xj = shifted_[j];
            Pair& s = pairs_[p];
            s.N += w;
            s.X += wx;
            s.Y += w * xj;
            s.XX += wx * xi;
            s.YY += w * xj * xj;
            s.XY += wx * xj;
        }
    }
}

double PearsonSums::PairWeight(std::size_t i, std::size_t j) const {
    return At(i, j).N;
}

std::optional<double> PearsonSums::R(std::size_t i, std::size_t j) const {
    const Pair& s = At(i, j);
    if (s.N < 3) return std::nullopt;
    return RFromSums(s.N, s.X, s.Y, s.XX, s.YY, s.XY);
}

PearsonCell PearsonCellOf(double n, std::optional<double> r) {
    PearsonCell cell;
    cell.N = n;
    cell.R = r;
    if (!r || !(n > 0)) return cell;
    const double se = (1 - *r * *r) / std::sqrt(n);
    if (std::fabs(se) <= kLargestShown) cell.StandardError = se;
    if (n >= 3) {
        const double limited = LimitedR(*r);
        const double t = limited * std::sqrt((n - 2) / (1 - limited * limited));
        cell.T = t;
        cell.Significance = std::min(1.0, std::fabs(ProbabilityOfT(t, n - 2)));
    }
    return cell;
}

SpearmanRanks::SpearmanRanks(const std::vector<std::vector<double>>& columns,
                             const std::vector<int32_t>& counts)
    : columns_(columns), counts_(counts), orders_(columns.size()), ranksI_(counts.size()),
      ranksJ_(counts.size()) {
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const std::vector<double>& values = columns[k];
        std::vector<uint32_t>& order = orders_[k];
        for (std::size_t q = 0; q < values.size(); ++q)
            if (!std::isnan(values[q]) && counts[q] > 0) order.push_back(static_cast<uint32_t>(q));
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return values[a] < values[b]; });
    }
}

// Mid-ranks of variable k over the records where `other` is given, each
// record `counts` positions long.
void SpearmanRanks::RankWithin(std::size_t k, const std::vector<double>& other,
                               std::vector<double>& ranks) const {
    const std::vector<double>& values = columns_[k];
    const std::vector<uint32_t>& order = orders_[k];
    double position = 0;
    std::size_t i = 0;
    while (i < order.size()) {
        std::size_t j = i;
        double run = 0;
        while (j < order.size() && values[order[j]] == values[order[i]]) {
            if (!std::isnan(other[order[j]])) run += counts_[order[j]];
            ++j;
        }
        const double rank = position + (run + 1) / 2;
        for (std::size_t t = i; t < j; ++t)
            ranks[order[t]] = rank;
        position += run;
        i = j;
    }
}

SpearmanCell SpearmanRanks::Pair(std::size_t i, std::size_t j) {
    SpearmanCell cell;
    const std::vector<double>& x = columns_[i];
    const std::vector<double>& y = columns_[j];
    double n = 0;
    for (uint32_t q : orders_[i])
        if (!std::isnan(y[q])) n += counts_[q];
    cell.N = n;
    if (n < 2) return cell;
    RankWithin(i, y, ranksI_);
    RankWithin(j, x, ranksJ_);
    // Ranks have the known mean (n + 1) / 2: sums about it keep their digits.
    const double middle = (n + 1) / 2;
    double sxx = 0, syy = 0, sxy = 0;
    for (uint32_t q : orders_[i]) {
        if (std::isnan(y[q])) continue;
        const double a = ranksI_[q] - middle;
        const double b = ranksJ_[q] - middle;
        const double c = counts_[q];
        sxx += c * a * a;
        syy += c * b * b;
        sxy += c * a * b;
    }
    if (!(sxx > 0) || !(syy > 0)) return cell;
    const double rs = std::clamp(sxy / std::sqrt(sxx * syy), -1.0, 1.0);
    cell.Rs = rs;
    if (n >= 3) {
        const double limited = LimitedR(rs);
        cell.T = std::sqrt(n - 2) * limited / std::sqrt(1 - limited * limited);
        if (n >= 25) cell.P = ProbabilityOfT(*cell.T, n - 2);
    }
    return cell;
}

SpearmanCell SpearmanOf(const std::vector<double>& x, const std::vector<double>& y,
                        const std::vector<int32_t>& counts) {
    const std::vector<std::vector<double>> columns = {x, y};
    return SpearmanRanks(columns, counts).Pair(0, 1);
}

void ScaleSums::Add(const double* values, std::size_t count, double w) {
    double total = 0, odd = 0, even = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (std::isnan(values[k])) continue;
        total += values[k];
        // Positions count from 1: index 0 is the first, an odd position.
        (k % 2 == 0 ? odd : even) += values[k];
    }
    const double n = weight_ + w;
    if (n > w)
        variance_ = (variance_ * (n - w - 1) + (n - w) * w * (total - mean_) * (total - mean_) / n) / (n - 1);
    if (n != 0) mean_ = (w * total + mean_ * (n - w)) / n;
    weight_ = n;
    sab_ += w * odd * even;
    sb_ += w * odd;
    sa_ += w * even;
    sbb_ += w * odd * odd;
    saa_ += w * even * even;
    sw_ += w;
}

ReliabilityResult ComputeReliability(const ScaleSums& s, std::size_t items, std::optional<double> meanR) {
    ReliabilityResult r;
    const auto k = static_cast<double>(items);
    if (meanR && items > 1) {
        const double denominator = (k - 1) * *meanR + 1;
        if (denominator != 0) r.Alpha = *meanR * k / denominator;
    }
    if (items > 1 && s.variance_ > 0)
        r.KR21 = (k / (k - 1)) * (1 - s.mean_ * (k - s.mean_) / (k * s.variance_));
    if (const std::optional<double> h = RFromSums(s.sw_, s.sb_, s.sa_, s.sbb_, s.saa_, s.sab_); h && *h != -1)
        r.SplitHalf = 2 * *h / (*h + 1);
    return r;
}
