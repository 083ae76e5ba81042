#include "analysis/procedures/ttests/CorrelationStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "analysis/stats/Distributions.h"
#include "base/CpuClones.h"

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

namespace {

using Quad = double __attribute__((vector_size(32)));
using QuadMask = long long __attribute__((vector_size(32)));

// Four doubles from memory and back, at any alignment.
[[gnu::always_inline]] inline void Load(Quad& q, const double* p) {
    std::memcpy(&q, p, sizeof q);
}
[[gnu::always_inline]] inline void Store(double* p, const Quad& q) {
    std::memcpy(p, &q, sizeof q);
}

std::size_t PaddedToQuads(std::size_t n) {
    return (n + 3) / 4 * 4;
}

// The running weighted means and variances of `count` variables (a multiple
// of four) at one record with every value, each variable with the same
// operations as one at a time, so that the figures do not change by a bit.
ORVALIS_AVX2_CLONES void AddMoments(const double* x, const double* shift, std::size_t count, double w,
                                    double* valid, double* mean, double* variance, double* shifted) {
    const Quad weight = {w, w, w, w};
    const Quad one = {1, 1, 1, 1};
    for (std::size_t k = 0; k < count; k += 4) {
        Quad value, origin, n, m, v;
        Load(value, x + k);
        Load(origin, shift + k);
        Load(n, valid + k);
        Load(m, mean + k);
        Load(v, variance + k);
        Store(shifted + k, value - origin);
        n += weight;
        const Quad before = n - weight;
        const Quad d = value - m;
        const Quad updated = (v * (before - one) + before * weight * d * d / n) / (n - one);
        // The variance moves only once the variable had a weight before.
        const QuadMask moves = n != weight;
        Store(variance + k, (Quad)(((QuadMask)updated & moves) | ((QuadMask)v & ~moves)));
        Store(mean + k, (weight * value + m * before) / n);
        Store(valid + k, n);
    }
}

// The pair sums at `records` records with every value, in their order.
// `sums` holds six arrays of `pairStride` (a multiple of four): the
// weights, then the sums of x, y, x², y² and xy of pair (i < j) row by row,
// x the shifted value of i and y that of j. Record r's shifted values are
// at shifted + r * rowStride and its weight at weights[r]; its pairs' x and
// y are laid out at x and y + r * (pairStride + 4) four at a time (each
// row's last four run into the next row, which overwrites them). Then each
// group of four pairs takes the records one after the other, so every sum
// gets the same operations in the same order as one record at a time, read
// and written once for them all. A record's shifted values are read up to
// three places past the last variable.
ORVALIS_AVX2_CLONES void AddPairs(const double* shifted, std::size_t rowStride, const double* weights,
                                  std::size_t records, std::size_t count, double* x, double* y, double* sums,
                                  std::size_t pairStride) {
    const std::size_t pairRow = pairStride + 4;
    std::size_t pairs = 0;
    for (std::size_t r = 0; r < records; ++r) {
        const double* const values = shifted + r * rowStride;
        double* const rowX = x + r * pairRow;
        double* const rowY = y + r * pairRow;
        std::size_t p = 0;
        for (std::size_t i = 0; i + 1 < count; ++i) {
            const std::size_t length = count - i - 1;
            const Quad xi = {values[i], values[i], values[i], values[i]};
            for (std::size_t q = 0; q < length; q += 4) {
                Quad xj;
                Load(xj, values + i + 1 + q);
                Store(rowX + p + q, xi);
                Store(rowY + p + q, xj);
            }
            p += length;
        }
        pairs = p;
    }
    double* const sumN = sums;
    double* const sumX = sums + pairStride;
    double* const sumY = sums + 2 * pairStride;
    double* const sumXX = sums + 3 * pairStride;
    double* const sumYY = sums + 4 * pairStride;
    double* const sumXY = sums + 5 * pairStride;
    for (std::size_t q = 0; q < pairs; q += 4) {
        Quad n, sx, sy, sxx, syy, sxy;
        Load(n, sumN + q);
        Load(sx, sumX + q);
        Load(sy, sumY + q);
        Load(sxx, sumXX + q);
        Load(syy, sumYY + q);
        Load(sxy, sumXY + q);
        for (std::size_t r = 0; r < records; ++r) {
            const double w = weights[r];
            const Quad weight = {w, w, w, w};
            Quad xi, xj;
            Load(xi, x + r * pairRow + q);
            Load(xj, y + r * pairRow + q);
            const Quad wx = weight * xi;
            const Quad wy = weight * xj;
            n += weight;
            sx += wx;
            sy += wy;
            sxx += wx * xi;
            syy += wy * xj;
            sxy += wx * xj;
        }
        Store(sumN + q, n);
        Store(sumX + q, sx);
        Store(sumY + q, sy);
        Store(sumXX + q, sxx);
        Store(sumYY + q, syy);
        Store(sumXY + q, sxy);
    }
}

} // namespace

PearsonSums::PearsonSums(std::size_t variables, bool moments)
    : count_(variables), stride_(PaddedToQuads(variables)),
      pairStride_(PaddedToQuads(variables * (variables > 0 ? variables - 1 : 0) / 2)), moments_(moments),
      allStarted_(variables == 0), shift_(stride_), started_(variables), valid_(stride_), mean_(stride_),
      variance_(stride_), current_(stride_), shifted_(stride_), sums_(6 * pairStride_),
      pending_(kPending * (stride_ + 4)), pairX_(kPending * (pairStride_ + 4)),
      pairY_(kPending * (pairStride_ + 4)) {}

std::size_t PearsonSums::PairAt(std::size_t i, std::size_t j) const {
    if (i > j) std::swap(i, j);
    // Rows 0 .. i - 1 hold count - 1, count - 2, ... pairs.
    const std::size_t row = i * count_ - i * (i + 1) / 2;
    return row + (j - i - 1);
}

void PearsonSums::Add(const double* values, double w) {
    bool complete = allStarted_;
    for (std::size_t k = 0; k < count_; ++k)
        complete &= !std::isnan(values[k]);
    if (complete)
        AddComplete(values, w);
    else
        AddSome(values, w);
}

void PearsonSums::AddSome(const double* values, double w) {
    AddPending();
    for (std::size_t k = 0; k < count_; ++k) {
        const double x = values[k];
        if (std::isnan(x)) continue;
        if (!started_[k]) {
            started_[k] = 1;
            shift_[k] = x;
        }
        shifted_[k] = x - shift_[k];
        if (!moments_) continue;
        // The running weighted mean and variance of the variable.
        const double n = valid_[k] + w;
        if (n != w)
            variance_[k] =
                (variance_[k] * (n - w - 1) + (n - w) * w * (x - mean_[k]) * (x - mean_[k]) / n) / (n - 1);
        mean_[k] = (w * x + mean_[k] * (n - w)) / n;
        valid_[k] = n;
    }
    double* const sumN = sums_.data();
    double* const sumX = sumN + pairStride_;
    double* const sumY = sumX + pairStride_;
    double* const sumXX = sumY + pairStride_;
    double* const sumYY = sumXX + pairStride_;
    double* const sumXY = sumYY + pairStride_;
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
            sumN[p] += w;
            sumX[p] += wx;
            sumY[p] += w * xj;
            sumXX[p] += wx * xi;
            sumYY[p] += w * xj * xj;
            sumXY[p] += wx * xj;
        }
    }
    if (!allStarted_)
        allStarted_ = std::all_of(started_.begin(), started_.end(), [](char s) { return s != 0; });
}

void PearsonSums::AddComplete(const double* values, double w) {
    double* const shifted = pending_.data() + pendingCount_ * (stride_ + 4);
    if (moments_) {
        std::copy(values, values + count_, current_.begin());
        AddMoments(current_.data(), shift_.data(), current_.size(), w, valid_.data(), mean_.data(),
                   variance_.data(), shifted);
    } else {
        for (std::size_t k = 0; k < count_; ++k)
            shifted[k] = values[k] - shift_[k];
    }
    pendingWeights_[pendingCount_++] = w;
    if (pendingCount_ == kPending) AddPending();
}

void PearsonSums::AddPending() const {
    if (pendingCount_ == 0) return;
    AddPairs(pending_.data(), stride_ + 4, pendingWeights_.data(), pendingCount_, count_, pairX_.data(),
             pairY_.data(), sums_.data(), pairStride_);
    pendingCount_ = 0;
}

double PearsonSums::PairWeight(std::size_t i, std::size_t j) const {
    AddPending();
    return sums_[PairAt(i, j)];
}

std::optional<double> PearsonSums::R(std::size_t i, std::size_t j) const {
    AddPending();
    const double* const s = sums_.data() + PairAt(i, j);
    const std::size_t k = pairStride_;
    if (s[0] < 3) return std::nullopt;
    return RFromSums(s[0], s[k], s[2 * k], s[3 * k], s[4 * k], s[5 * k]);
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
    // Positions count from 1: index 0 is the first, an odd position.
    std::size_t k = 0;
    for (; k + 1 < count; k += 2) {
        if (const double x = values[k]; !std::isnan(x)) {
            total += x;
            odd += x;
        }
        if (const double x = values[k + 1]; !std::isnan(x)) {
            total += x;
            even += x;
        }
    }
    if (k < count && !std::isnan(values[k])) {
        total += values[k];
        odd += values[k];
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
