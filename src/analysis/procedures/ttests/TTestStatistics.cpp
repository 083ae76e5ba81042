/*
 * Computes the figures of the paired and independent t-tests and of their rank tests. The sums are
 * filled one case at a time and then handed to a compute function, while the rank tests take a
 * list of stored entries and work on their own copy. Sums are kept about the first value, and the
 * means add that shift back; variances do not need it. Figures that cannot be given are left empty
 * for the caller to show as it likes.
 */
#include "analysis/procedures/ttests/TTestStatistics.h"

#include <algorithm>
#include <cmath>

#include "analysis/stats/Distributions.h"

namespace {

// A variance from sums about a shift; never below 0 (rounding).
double SpreadOf(double n, double s, double ss) {
    // This is the sum of squared deviations, not yet divided by n - 1. Values 1 and 3 about 1 give
    // s = 2 and ss = 4, so 4 - 4 / 2 = 2.
    return std::max(0.0, ss - s * s / n);
}

// Sums of ranks of a sorted run: positions from..to (1-based) averaged.
double MidRank(int64_t from, int64_t to) {
    return (static_cast<double>(from) + static_cast<double>(to)) / 2.0;
}

} // namespace

int32_t RankCopies(double weight) {
    const double copies = std::trunc(weight + 0.5);
    // Written as a negation so that NaN gives 0 too, like weights below 0.5. The cap on the next
    // line comes before the cast, which is undefined for a double outside int32_t.
    if (!(copies >= 1)) return 0;
    return copies > 1e9 ? 1000000000 : static_cast<int32_t>(copies);
}

void AssignMidRanks(std::vector<RankEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const RankEntry& a, const RankEntry& b) { return a.Value < b.Value; });
    int64_t position = 0;
    std::size_t i = 0;
    while (i < entries.size()) {
        std::size_t j = i;
        int64_t run = 0;
        // Finds the whole run before a value is overwritten, since the comparison reads
        // entries[i]. Values 5, 5, 8 with counts 1, 2, 1 put the run of 5 at positions 1 to 3 with
        // rank 2, and 8 at position 4.
        while (j < entries.size() && entries[j].Value == entries[i].Value)
            run += entries[j++].Count;
        const auto rank = static_cast<float>(MidRank(position + 1, position + run));
        for (std::size_t k = i; k < j; ++k)
            entries[k].Value = rank;
        position += run;
        i = j;
    }
}

void PairedSums::Add(double x1, double x2, double weight) {
    if (!Started) {
        K1 = x1;
        K2 = x2;
        Started = true;
    }
    const double y1 = x1 - K1;
    const double y2 = x2 - K2;
    // The difference is also taken about the first pair's difference. Pairs (5, 3) and (7, 5) both
    // give d = 0, so a constant difference shows no spread.
    const double d = y1 - y2;
    N += weight;
    S1 += weight * y1;
    S2 += weight * y2;
    S11 += weight * y1 * y1;
    S22 += weight * y2 * y2;
    S12 += weight * y1 * y2;
    Sd += weight * d;
    Sdd += weight * d * d;
}

PairedResult ComputePairedTTest(const PairedSums& s) {
    PairedResult r;
    const double n = s.N;
    r.N = n;
    r.Mean1 = s.K1 + s.S1 / n;
    r.Mean2 = s.K2 + s.S2 / n;
    const double spread1 = SpreadOf(n, s.S1, s.S11);
    const double spread2 = SpreadOf(n, s.S2, s.S22);
    r.SD1 = std::sqrt(spread1 / (n - 1));
    r.SD2 = std::sqrt(spread2 / (n - 1));
    if (spread1 > 0 && spread2 > 0) {
        const double cross = s.S12 - s.S1 * s.S2 / n;
        // Taking the roots separately keeps the product of two large or tiny spreads in range; the
        // clamp removes rounding beyond 1 or -1.
        r.R = std::clamp(cross / (std::sqrt(spread1) * std::sqrt(spread2)), -1.0, 1.0);
    }
    r.DF = n - 1;
    const double sdDifference = std::sqrt(SpreadOf(n, s.Sd, s.Sdd) / (n - 1));
    const double se = sdDifference / std::sqrt(n);
    const double difference = r.Mean1 - r.Mean2;
    // Differences 1 and 3 have mean 2 and standard error 1, so t is 2. Without spread, t is 0 for
    // equal means and stays empty otherwise, and P follows it.
    if (se > 0) {
        r.T = std::fabs(difference) / se;
    } else if (difference == 0) {
        r.T = 0.0;
    }
    if (r.T) r.P = ProbabilityOfT(*r.T, r.DF);
    return r;
}

SignedRankResult ComputeSignedRanks(std::vector<RankEntry> entries) {
    SignedRankResult r;
    // All magnitudes are ranked together before the ranks are split by sign: differences 1, -2, 3
    // give sums 4 and 2, so T is 2. A Group of 0 would count as negative, so zero differences must
    // be left out beforehand.
    AssignMidRanks(entries);
    for (const RankEntry& e : entries) {
        r.Entries += e.Count;
        if (e.Group > 0) {
            r.Positives += e.Count;
            r.PositiveSum += static_cast<double>(e.Value) * e.Count;
        } else {
            r.Negatives += e.Count;
            r.NegativeSum += static_cast<double>(e.Value) * e.Count;
        }
    }
    r.T = std::min(r.PositiveSum, r.NegativeSum);
    if (r.Entries >= 11) {
        const auto n = static_cast<double>(r.Entries);
        // T is compared with its expected value n(n + 1) / 4; for 11 entries that is 33, with
        // variance 126.5.
        const double z = std::fabs(r.T - n * (n + 1) / 4) / std::sqrt(n * (n + 1) * (2 * n + 1) / 24);
        r.Z = z;
        r.P = NormalTwoTailed(z);
    }
    return r;
}

void GroupSums::Add(double x, double weight) {
    if (!started_) {
        k_ = x;
        started_ = true;
    }
    const double y = x - k_;
    n_ += weight;
    s_ += weight * y;
    ss_ += weight * y * y;
}

double GroupSums::Mean() const {
    return k_ + s_ / n_;
}

// Needs a weight above 1; ComputeIndependentTTest relies on its caller having checked this.
double GroupSums::Variance() const {
    return SpreadOf(n_, s_, ss_) / (n_ - 1);
}

IndependentResult ComputeIndependentTTest(const GroupSums& g1, const GroupSums& g2) {
    IndependentResult r;
    r.N1 = g1.Weight();
    r.N2 = g2.Weight();
    r.Mean1 = g1.Mean();
    r.Mean2 = g2.Mean();
    const double v1 = g1.Variance();
    const double v2 = g2.Variance();
    r.SD1 = std::sqrt(v1);
    r.SD2 = std::sqrt(v2);
    r.DF = r.N1 + r.N2 - 2;
    // Each variance counts by its degrees of freedom: sizes 3 and 2 with variances 4 and 1 give (8
    // + 1) / 3 = 3.
    const double pooled = (v1 * (r.N1 - 1) + v2 * (r.N2 - 1)) / r.DF;
    const double se = std::sqrt(pooled / r.N1 + pooled / r.N2);
    const double difference = r.Mean1 - r.Mean2;
    if (se > 0) {
        r.T = std::fabs(difference) / se;
    } else if (difference == 0) {
        r.T = 0.0;
    }
    if (r.T) r.P = ProbabilityOfT(*r.T, r.DF);
    return r;
}

// The medians must be found before AssignMidRanks, which replaces the values by ranks.
MannWhitneyResult ComputeMannWhitney(std::vector<RankEntry> entries) {
    MannWhitneyResult r;
    // Medians from the entries in value order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const RankEntry& a, const RankEntry& b) { return a.Value < b.Value; });
    int64_t counts[2] = {0, 0};
    for (const RankEntry& e : entries)
        counts[e.Group != 0 ? 1 : 0] += e.Count;
    for (int g = 0; g < 2; ++g) {
        const int64_t n = counts[g];
        if (n == 0) continue;
        // The middle position(s) of the group's entries, from 1.
        const int64_t low = (n + 1) / 2;
        // Four entries have middle positions 2 and 3; five have 3 for both.
        const int64_t high = n / 2 + 1;
        std::optional<double> lowValue, highValue;
        int64_t seen = 0;
        for (const RankEntry& e : entries) {
            if ((e.Group != 0 ? 1 : 0) != g) continue;
            seen += e.Count;
            if (!lowValue && seen >= low) lowValue = e.Value;
            if (seen >= high) {
                highValue = e.Value;
                break;
            }
        }
        // Both values are set by now, because the group's counts add up to n and `high` is at most
        // n.
        const double median = n % 2 == 0 ? (*lowValue + *highValue) / 2 : *lowValue;
        (g == 0 ? r.Median1 : r.Median2) = median;
    }
    r.N1 = counts[0];
    r.N2 = counts[1];
    AssignMidRanks(entries);
    for (const RankEntry& e : entries)
        (e.Group != 0 ? r.RankSum2 : r.RankSum1) += static_cast<double>(e.Value) * e.Count;
    const auto n1 = static_cast<double>(r.N1);
    const auto n2 = static_cast<double>(r.N2);
    // Values 1, 2 against 3, 4 give a first rank sum of 3 and U = 4 + 3 - 3 = 4, the number of
    // pairs in which the second group is higher.
    r.U = n1 * n2 + n1 * (n1 + 1) / 2 - r.RankSum1;
    if (!(r.N1 < 7 && r.N2 < 7)) {
        const double expected = n1 * (n1 + n2 + 1) / 2;
        const double variance = n1 * n2 * (n1 + n2 + 1) / 12;
        // The variance is 0 when one group has no entries; Z and P then stay empty.
        if (variance > 0) {
            r.Z = std::fabs(r.RankSum1 - expected) / std::sqrt(variance);
            r.P = NormalTwoTailed(*r.Z);
        }
    }
    return r;
}
