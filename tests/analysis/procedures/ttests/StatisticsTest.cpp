// The statistics of the t-tests and of CORRELATE apart from their output.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "analysis/procedures/ttests/CorrelationStatistics.h"
#include "analysis/procedures/ttests/TTestStatistics.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(RankTest, TiesShareTheirMeanPositionAndCopiesCount) {
    // Values 3, 5, 5, 8 rank 1, 2.5, 2.5, 4; a copy counts as a position.
    std::vector<RankEntry> entries = {{8, 1, 0}, {5, 1, 0}, {3, 1, 0}, {5, 1, 0}};
    AssignMidRanks(entries);
    EXPECT_EQ(entries[0].Value, 1.0f);
    EXPECT_EQ(entries[1].Value, 2.5f);
    EXPECT_EQ(entries[2].Value, 2.5f);
    EXPECT_EQ(entries[3].Value, 4.0f);
    std::vector<RankEntry> copies = {{3, 2, 0}, {5, 1, 0}};
    AssignMidRanks(copies);
    EXPECT_EQ(copies[0].Value, 1.5f);
    EXPECT_EQ(copies[1].Value, 3.0f);
    const struct {
        double weight;
        int copies;
    } weights[] = {{2.4, 2}, {2.5, 3}, {0.4, 0}, {-1, 0}, {1, 1}};
    for (const auto& w : weights)
        EXPECT_EQ(RankCopies(w.weight), w.copies) << w.weight;
}

TEST(MannWhitneyTest, MediansFollowTheEntriesAndSmallGroupsHaveNoDeviate) {
    // Group 1: 2, 4, 6, 8 (median 5, the mean of the middle two); group 2: 3, 5, 7 (median 5).
    std::vector<RankEntry> entries = {{2, 1, 0}, {4, 1, 0}, {6, 1, 0}, {8, 1, 0},
                                      {3, 1, 1}, {5, 1, 1}, {7, 1, 1}};
    const MannWhitneyResult r = ComputeMannWhitney(entries);
    EXPECT_DOUBLE_EQ(*r.Median1, 5);
    EXPECT_DOUBLE_EQ(*r.Median2, 5);
    EXPECT_FALSE(r.Z.has_value());
    const MannWhitneyResult empty = ComputeMannWhitney({{2, 1, 0}});
    EXPECT_FALSE(empty.Median2.has_value());
}

TEST(PairedTTestTest, ConstantDifferencesHaveNoTAndEqualPairsGiveZero) {
    PairedSums same;
    for (double x : {1.0, 2.0, 3.0})
        same.Add(x, x, 1);
    const PairedResult zero = ComputePairedTTest(same);
    EXPECT_EQ(*zero.T, 0);
    EXPECT_EQ(*zero.P, 1);
    PairedSums shifted;
    for (double x : {1.0, 2.0, 3.0})
        shifted.Add(x + 1, x, 1);
    EXPECT_FALSE(ComputePairedTTest(shifted).T.has_value());
}

TEST(PearsonCellTest, AMissingCoefficientHasNoTOrSignificance) {
    // A constant variable: no r, and so no t and no significance (not 99.9999 and .000).
    PearsonSums sums(2);
    for (int i = 0; i < 10; ++i) {
        const double row[2] = {0.1 * i, 0.7};
        sums.Add(row, 1);
    }
    EXPECT_FALSE(sums.R(0, 1).has_value());
    const PearsonCell cell = PearsonCellOf(sums.PairWeight(0, 1), sums.R(0, 1));
    EXPECT_FALSE(cell.T.has_value());
    EXPECT_FALSE(cell.Significance.has_value());
    EXPECT_FALSE(cell.StandardError.has_value());
    // r = 1 with n = 10: SE 0, t beyond 99.9999 from r limited to 0.9999999.
    const PearsonCell one = PearsonCellOf(10, 1.0);
    EXPECT_EQ(*one.StandardError, 0);
    EXPECT_GT(*one.T, 99.9999);
    EXPECT_LT(*one.Significance, 1e-6);
}

// Records of `variables` values around different levels, weighted 2 first
// and then 1, 0.5, 0 or 3.25.
struct WeightedRecords {
    std::vector<std::vector<double>> Rows;
    std::vector<double> Weights;
};
WeightedRecords MakeRecords(std::size_t variables, std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> spread(-50, 50);
    const double weights[] = {1, 0.5, 0, 3.25};
    WeightedRecords records;
    for (std::size_t r = 0; r < count; ++r) {
        std::vector<double> row(variables);
        for (std::size_t k = 0; k < variables; ++k)
            row[k] = 1000.0 * static_cast<double>(k) + spread(random) / 7;
        records.Rows.push_back(row);
        records.Weights.push_back(r == 0 ? 2 : weights[random() % 4]);
    }
    return records;
}

uint64_t Bits(double x) {
    return std::bit_cast<uint64_t>(x);
}

// Every figure of variables `keep` and of the pairs among them, bit for bit
// (the variables' own figures only with `moments`).
void ExpectSameSums(const PearsonSums& a, const PearsonSums& b, const std::vector<std::size_t>& keep,
                    bool moments = true) {
    for (std::size_t i : keep) {
        if (moments) {
            EXPECT_EQ(Bits(a.ValidWeight(i)), Bits(b.ValidWeight(i))) << "variable " << i;
            EXPECT_EQ(Bits(a.Mean(i)), Bits(b.Mean(i))) << "variable " << i;
            EXPECT_EQ(Bits(a.Variance(i)), Bits(b.Variance(i))) << "variable " << i;
        }
        for (std::size_t j : keep) {
            if (j <= i) continue;
            EXPECT_EQ(Bits(a.PairWeight(i, j)), Bits(b.PairWeight(i, j))) << i << ", " << j;
            ASSERT_EQ(a.R(i, j).has_value(), b.R(i, j).has_value()) << i << ", " << j;
            ASSERT_EQ(a.R(i, j).has_value(), b.R(j, i).has_value()) << i << ", " << j;
            if (a.R(i, j)) {
                EXPECT_EQ(Bits(*a.R(i, j)), Bits(*b.R(i, j))) << i << ", " << j;
                EXPECT_EQ(Bits(*a.R(i, j)), Bits(*b.R(j, i))) << i << ", " << j;
            }
        }
    }
}

TEST(PearsonSumsTest, RecordsWithEveryValueAddAsRecordsWithAMissingOne) {
    // A record with every value takes the sums four variables and four
    // pairs at a time; one with a missing value takes them one by one.
    // Both must give the same bits for the values they share.
    for (const std::size_t variables : {2u, 3u, 4u, 5u, 8u, 9u, 13u}) {
        SCOPED_TRACE(variables);
        const WeightedRecords records = MakeRecords(variables, 200, static_cast<unsigned>(variables));
        std::vector<std::size_t> all(variables);
        for (std::size_t k = 0; k < variables; ++k)
            all[k] = k;

        // The same records with one more variable, missing throughout: every
        // record goes one value at a time.
        // And the same records read part of the way through: the pairs of
        // the records that wait for others are added then.
        PearsonSums whole(variables), oneByOne(variables + 1), readOnTheWay(variables);
        for (std::size_t r = 0; r < records.Rows.size(); ++r) {
            std::vector<double> longer = records.Rows[r];
            longer.push_back(kNaN);
            whole.Add(records.Rows[r].data(), records.Weights[r]);
            oneByOne.Add(longer.data(), records.Weights[r]);
            readOnTheWay.Add(records.Rows[r].data(), records.Weights[r]);
            if (r == 101) {
                EXPECT_EQ(readOnTheWay.PairWeight(0, 1), oneByOne.PairWeight(0, 1));
            }
        }
        ExpectSameSums(whole, oneByOne, all);
        ExpectSameSums(whole, readOnTheWay, all);
        EXPECT_FALSE(oneByOne.R(0, variables).has_value());
        EXPECT_EQ(oneByOne.PairWeight(0, variables), 0);

        // A missing value in the last variable of every fifth record, and
        // the first variable missing in the first three: the other
        // variables and their pairs keep their bits.
        PearsonSums gaps(variables);
        PearsonSums pairsOnly(variables, false);
        for (std::size_t r = 0; r < records.Rows.size(); ++r) {
            std::vector<double> row = records.Rows[r];
            if (r % 5 == 1) row[variables - 1] = kNaN;
            if (r < 3) row[0] = kNaN;
            gaps.Add(row.data(), records.Weights[r]);
            pairsOnly.Add(row.data(), records.Weights[r]);
        }
        std::vector<std::size_t> kept(all.begin() + 1, all.end() - 1);
        ExpectSameSums(whole, gaps, kept);
        // Without the variables' own moments the pairs are the same.
        ExpectSameSums(gaps, pairsOnly, all, false);
        // And the figures that do take the gaps differ from those without.
        EXPECT_NE(Bits(whole.ValidWeight(0)), Bits(gaps.ValidWeight(0)));
        EXPECT_NE(Bits(whole.PairWeight(0, variables - 1)), Bits(gaps.PairWeight(0, variables - 1)));
    }
}

TEST(PearsonSumsTest, SumsMatchTheDefinitionOfR) {
    // r from the sums against r from the centred products.
    const WeightedRecords records = MakeRecords(6, 50, 7);
    PearsonSums sums(6);
    for (std::size_t r = 0; r < records.Rows.size(); ++r)
        sums.Add(records.Rows[r].data(), records.Weights[r]);
    for (std::size_t i = 0; i < 6; ++i)
        for (std::size_t j = i + 1; j < 6; ++j) {
            double w = 0, mi = 0, mj = 0;
            for (std::size_t r = 0; r < records.Rows.size(); ++r) {
                w += records.Weights[r];
                mi += records.Weights[r] * records.Rows[r][i];
                mj += records.Weights[r] * records.Rows[r][j];
            }
            mi /= w;
            mj /= w;
            double sij = 0, sii = 0, sjj = 0;
            for (std::size_t r = 0; r < records.Rows.size(); ++r) {
                const double a = records.Rows[r][i] - mi, b = records.Rows[r][j] - mj;
                sij += records.Weights[r] * a * b;
                sii += records.Weights[r] * a * a;
                sjj += records.Weights[r] * b * b;
            }
            EXPECT_EQ(sums.PairWeight(i, j), w);
            EXPECT_NEAR(*sums.R(i, j), sij / std::sqrt(sii * sjj), 1e-12) << i << ", " << j;
            EXPECT_NEAR(sums.Mean(i), mi, 1e-9);
            EXPECT_NEAR(sums.Variance(j), sjj / (w - 1), 1e-9);
        }
}

TEST(SpearmanTest, MidRanksGiveRsAsRAndConstantsGiveNone) {
    // i <- 1:30; x <- ((7*i) %% 31) %/% 3; y <- (11*i) %% 29; y[30] <- NA
    // cor.test(x, y, method="spearman", exact=FALSE): rho = -0.03116525201, p = 0.8724979947
    //   (t = sqrt(27) rho / sqrt(1 - rho^2) = -0.1620181007). With its ties
    //   1 - 6 D^2 / (N^3 - N) gives -0.02684729064 instead.
    std::vector<double> x, y, flat;
    std::vector<int32_t> counts;
    for (int i = 1; i <= 30; ++i) {
        x.push_back(((7 * i) % 31) / 3);
        y.push_back(i == 30 ? kNaN : (11 * i) % 29);
        flat.push_back(5);
        counts.push_back(1);
    }
    const SpearmanCell cell = SpearmanOf(x, y, counts);
    EXPECT_EQ(cell.N, 29);
    EXPECT_NEAR(*cell.Rs, -0.03116525201, 1e-10);
    EXPECT_NEAR(*cell.T, -0.1620181007, 1e-9);
    EXPECT_NEAR(*cell.P, 0.8724979947, 1e-6);
    const SpearmanCell constant = SpearmanOf(x, flat, counts);
    EXPECT_FALSE(constant.Rs.has_value());
    // Ten cases: t without p.
    // cor.test(x[1:10], y[1:10], method="spearman", exact=FALSE): rho = -0.4255338806; t = -1.3300199504
    const std::vector<double> x10(x.begin(), x.begin() + 10), y10(y.begin(), y.begin() + 10);
    const SpearmanCell small = SpearmanOf(x10, y10, std::vector<int32_t>(10, 1));
    EXPECT_NEAR(*small.Rs, -0.4255338806, 1e-10);
    EXPECT_NEAR(*small.T, -1.3300199504, 1e-9);
    EXPECT_FALSE(small.P.has_value());
    // Two cases: rs without t.
    const SpearmanCell two = SpearmanOf({1, 2}, {2, 1}, {1, 1});
    EXPECT_EQ(*two.Rs, -1);
    EXPECT_FALSE(two.T.has_value());
}

TEST(SpearmanTest, CopiesOfACaseRankLikeRepeatedCases) {
    // Weights 2, 1.5 and 0.4 give 2, 2 and 0 copies (RankCopies): the same as
    // the first two cases written twice and the third left out.
    const std::vector<double> x = {1, 4, 2, 3, 5, 9}, y = {2, 1, 7, 3, 3, 0};
    std::vector<int32_t> counts = {RankCopies(2), RankCopies(1.5), 1, 1, 1, RankCopies(0.4)};
    const SpearmanCell weighted = SpearmanOf(x, y, counts);
    const SpearmanCell repeated =
        SpearmanOf({1, 1, 4, 4, 2, 3, 5}, {2, 2, 1, 1, 7, 3, 3}, std::vector<int32_t>(7, 1));
    EXPECT_EQ(weighted.N, 7);
    EXPECT_DOUBLE_EQ(*weighted.Rs, *repeated.Rs);
    // x <- c(1,1,4,4,2,3,5); y <- c(2,2,1,1,7,3,3); cor(x, y, method="spearman") = -0.130846836
    EXPECT_NEAR(*repeated.Rs, -0.130846836, 1e-9);
}

TEST(ReliabilityTest, AlphaKeepsTheSignsOfTheCoefficients) {
    // I <- cbind(c(1,1,0,1,0,1,1,0,1,1), c(1,0,0,1,0,1,1,0,1,0), c(0,1,0,1,0,1,1,1,1,0),
    //            c(1,1,0,1,1,1,0,0,1,1)); k <- 4; R <- cor(I); rbar <- mean(R[upper.tri(R)])
    // k*rbar/(1+(k-1)*rbar) = 0.6784851405 (the mean of |r| would give 0.7059)
    // T <- rowSums(I); M <- mean(T); V <- var(T); (k/(k-1))*(1-M*(k-M)/(k*V)) = 0.7252252252
    // h <- cor(I[,1]+I[,3], I[,2]+I[,4]); 2*h/(1+h) = 0.7355601156
    const double items[10][4] = {{1, 1, 0, 1}, {1, 0, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 1},
                                 {1, 1, 1, 1}, {1, 1, 1, 0}, {0, 0, 1, 0}, {1, 1, 1, 1}, {1, 0, 0, 1}};
    PearsonSums pearson(4);
    ScaleSums scale;
    for (const auto& row : items) {
        pearson.Add(row, 1);
        scale.Add(row, 4, 1);
    }
    double sum = 0;
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = i + 1; j < 4; ++j)
            sum += *pearson.R(i, j);
    const ReliabilityResult r = ComputeReliability(scale, 4, sum / 6);
    EXPECT_NEAR(*r.Alpha, 0.6784851405, 1e-9);
    EXPECT_NEAR(*r.KR21, 0.7252252252, 1e-9);
    EXPECT_NEAR(*r.SplitHalf, 0.7355601156, 1e-9);
    // One item: no alpha, no KR21.
    const ReliabilityResult single = ComputeReliability(scale, 1, std::nullopt);
    EXPECT_FALSE(single.Alpha.has_value());
    EXPECT_FALSE(single.KR21.has_value());
}

} // namespace
