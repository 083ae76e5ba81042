// The merging engine of CLUSTER against R's hclust and a naive reference,
// its tie rules, the tree order and diagram, the cut, the k-means passes
// against a script of the same iterations, and the decomposition of the sums
// of squares.

#include "analysis/procedures/cluster/ClusterMerging.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

// R: set.seed(7); X <- matrix(round(runif(36, 0, 50), 1), 12, 3)
const std::vector<double> kX = {49.4, 38.6, 49.4, 19.9, 4.8,  3.3,  5.8,  22.7, 31.4, 3.5,  4.2,  24.5,
                                12.2, 28.0, 48.6, 39.6, 0.4,  18.1, 17.0, 49.3, 34.0, 48.6, 15.8, 13.2,
                                8.3,  32.0, 9.3,  23.0, 14.8, 9.3,  8.6,  49.8, 19.0, 11.6, 45.3, 42.4};

using Pairs = std::vector<std::pair<int, int>>;

MergeHistory Merge(std::vector<double> rows, int variables, MergeMethod method) {
    MergeHistory h;
    EXPECT_TRUE(MergeClusters(rows, static_cast<int>(rows.size()) / variables, variables, method, h));
    return h;
}

Pairs PairsOf(const MergeHistory& h) {
    Pairs pairs;
    for (int d = 1; d <= h.Steps(); ++d)
        pairs.emplace_back(h.Kept[static_cast<std::size_t>(d)], h.Absorbed[static_cast<std::size_t>(d)]);
    return pairs;
}

TEST(ClusterMergingTest, WardAndCentroidFollowHclust) {
    const struct {
        MergeMethod method;
        Pairs pairs;
        std::vector<double> totals;
    } cases[] = {
        // hc <- hclust(dist(X)^2, method = "ward.D"); hc$merge, as (lowest
        // case of each side); cumsum(hc$height) / 2 is the total within SS.
        {MergeMethod::Ward,
         {{7, 12}, {2, 10}, {6, 8}, {3, 5}, {9, 11}, {2, 4}, {3, 7}, {3, 9}, {2, 6}, {1, 3}, {1, 2}},
         {57.86, 130.665, 301.75, 484.195, 689.705, 1146.24, 1659.3725, 2530.9366666667, 3527.7476666667,
          5116.7845714286, 9213.1141666667}},
        // hc <- hclust(dist(X)^2, method = "centroid"); the recorded total
        // is cumsum(na * nb / (na + nb) * hc$height).
        {MergeMethod::Centroid,
         {{7, 12}, {2, 10}, {6, 8}, {3, 5}, {7, 11}, {3, 7}, {2, 6}, {3, 9}, {2, 4}, {2, 3}, {1, 2}},
         {57.86, 130.665, 301.75, 484.195, 755.7816666667, 1473.238, 2076.573, 2677.7366666667,
          3527.7476666667, 7483.4745454545, 9213.1141666667}},
    };
    for (const auto& c : cases) {
        const MergeHistory h = Merge(kX, 3, c.method);
        EXPECT_EQ(PairsOf(h), c.pairs);
        for (int d = 1; d <= h.Steps(); ++d)
            EXPECT_NEAR(h.Criterion[static_cast<std::size_t>(d)], c.totals[static_cast<std::size_t>(d - 1)],
                        1e-7)
                << d;
        // The history is a tree: each step but the last has a parent.
        for (int d = 1; d < h.Steps(); ++d)
            EXPECT_GT(h.ParentStep[static_cast<std::size_t>(d)], d);
        EXPECT_EQ(h.ParentStep[static_cast<std::size_t>(h.Steps())], 0);
    }
}

// Every pair evaluated afresh at every step: the smallest merged within sum
// of squares per case.
Pairs NaiveMinimumAverage(const std::vector<double>& x, int nv, std::vector<double>& recorded) {
    const int n = static_cast<int>(x.size()) / nv;
    std::vector<std::vector<int>> members(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i)
        members[static_cast<std::size_t>(i)] = {i};
    const auto average = [&](const std::vector<int>& m) {
        double within = 0;
        for (int v = 0; v < nv; ++v) {
            double mean = 0;
            for (int i : m)
                mean += x[static_cast<std::size_t>((i - 1) * nv + v)];
            mean /= static_cast<double>(m.size());
            for (int i : m) {
                const double d = x[static_cast<std::size_t>((i - 1) * nv + v)] - mean;
                within += d * d;
            }
        }
        return within / static_cast<double>(m.size());
    };
    Pairs pairs;
    for (int step = 1; step < n; ++step) {
        double best = std::numeric_limits<double>::infinity();
        std::pair<int, int> chosen;
        for (int i = 1; i <= n; ++i)
            for (int j = i + 1; j <= n; ++j) {
                if (members[static_cast<std::size_t>(i)].empty() ||
                    members[static_cast<std::size_t>(j)].empty())
                    continue;
                std::vector<int> m = members[static_cast<std::size_t>(i)];
                m.insert(m.end(), members[static_cast<std::size_t>(j)].begin(),
                         members[static_cast<std::size_t>(j)].end());
                const double a = average(m);
                if (a < best) {
                    best = a;
                    chosen = {i, j};
                }
            }
        auto& kept = members[static_cast<std::size_t>(chosen.first)];
        auto& absorbed = members[static_cast<std::size_t>(chosen.second)];
        kept.insert(kept.end(), absorbed.begin(), absorbed.end());
        absorbed.clear();
        pairs.push_back(chosen);
        recorded.push_back(best);
    }
    return pairs;
}

TEST(ClusterMergingTest, MinimumAverageMatchesEveryPairEvaluatedAfresh) {
    std::vector<double> expected;
    const Pairs pairs = NaiveMinimumAverage(kX, 3, expected);
    const MergeHistory h = Merge(kX, 3, MergeMethod::MinimumAverage);
    EXPECT_EQ(PairsOf(h), pairs);
    for (int d = 1; d <= h.Steps(); ++d)
        EXPECT_NEAR(h.Criterion[static_cast<std::size_t>(d)], expected[static_cast<std::size_t>(d - 1)],
                    1e-8);
}

TEST(ClusterMergingTest, CriteriaOfTwoCasesAndTheCentroidIncrease) {
    // Two cases at distance 5: Ward records |x - y|^2 / 2, the minimum
    // average |x - y|^2 / 4, the centroid method its increase |x - y|^2 / 2.
    const std::vector<double> two = {0, 0, 3, 4};
    EXPECT_DOUBLE_EQ(Merge(two, 2, MergeMethod::MinimumAverage).Criterion[1], 25.0 / 4);
    EXPECT_DOUBLE_EQ(Merge(two, 2, MergeMethod::Ward).Criterion[1], 25.0 / 2);
    EXPECT_DOUBLE_EQ(Merge(two, 2, MergeMethod::Centroid).Criterion[1], 25.0 / 2);
    // A cluster of two at (0, 0) and a case at (3, 4): the pair is chosen at
    // distance 25 and the total grows by 2 * 1 / 3 * 25.
    const MergeHistory h = Merge({-1, 0, 1, 0, 3, 4}, 2, MergeMethod::Centroid);
    EXPECT_EQ(PairsOf(h), (Pairs{{1, 2}, {1, 3}}));
    EXPECT_NEAR(h.Criterion[2], 2 + 50.0 / 3, 1e-12);
}

TEST(ClusterMergingTest, EqualCasesAbsorbTheHighestIdIntoTheFirst) {
    const std::vector<double> same(5 * 2, 3.0);
    for (const MergeMethod m : {MergeMethod::MinimumAverage, MergeMethod::Ward, MergeMethod::Centroid}) {
        const MergeHistory h = Merge(same, 2, m);
        EXPECT_EQ(PairsOf(h), (Pairs{{1, 5}, {1, 4}, {1, 3}, {1, 2}}));
        for (int d = 1; d <= 4; ++d)
            EXPECT_EQ(h.Criterion[static_cast<std::size_t>(d)], 0);
    }
}

TEST(ClusterMergingTest, ManyEqualCasesKeepTheTieRules) {
    // Enough cases for the first neighbours to be found by several threads:
    // each case's nearest lower case is still case 1.
    const int n = 2100;
    const MergeHistory h =
        Merge(std::vector<double>(static_cast<std::size_t>(n) * 2, 7.0), 2, MergeMethod::Ward);
    for (int d = 1; d < n; ++d) {
        ASSERT_EQ(h.Kept[static_cast<std::size_t>(d)], 1) << d;
        ASSERT_EQ(h.Absorbed[static_cast<std::size_t>(d)], n - d + 1) << d;
    }
}

TEST(ClusterMergingTest, AStopEndsTheMerging) {
    std::vector<double> rows(400 * 2);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<double>((i * 7919) % 1000);
    MergeHistory h;
    int polls = 0;
    EXPECT_FALSE(MergeClusters(rows, 400, 2, MergeMethod::Ward, h, [&] { return ++polls >= 1; }));
    // The same when the first neighbours are shared out.
    std::vector<double> many(3000 * 2);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<double>((i * 7919) % 1000);
    polls = 0;
    EXPECT_FALSE(MergeClusters(many, 3000, 2, MergeMethod::Ward, h, [&] { return ++polls >= 1; }));
}

MergeHistory HistoryOf(int cases, const Pairs& pairs, const std::vector<double>& criteria) {
    MergeHistory h;
    h.Cases = cases;
    const auto n = static_cast<std::size_t>(cases) + 1;
    h.Kept.assign(n, 0);
    h.Absorbed.assign(n, 0);
    h.Criterion.assign(n, 0);
    h.KeptStep.assign(n, 0);
    h.AbsorbedStep.assign(n, 0);
    h.ParentStep.assign(n, 0);
    std::vector<int> last(n, 0);
    for (std::size_t d = 1; d <= pairs.size(); ++d) {
        const auto [kept, absorbed] = pairs[d - 1];
        h.Kept[d] = kept;
        h.Absorbed[d] = absorbed;
        h.Criterion[d] = criteria[d - 1];
        h.KeptStep[d] = last[static_cast<std::size_t>(kept)];
        h.AbsorbedStep[d] = last[static_cast<std::size_t>(absorbed)];
        last[static_cast<std::size_t>(kept)] = static_cast<int>(d);
        for (const int child : {h.KeptStep[d], h.AbsorbedStep[d]})
            if (child != 0) h.ParentStep[static_cast<std::size_t>(child)] = static_cast<int>(d);
    }
    return h;
}

std::string Cells(std::initializer_list<std::pair<int, const char*>> runs) {
    std::string text;
    for (const auto& [count, cell] : runs)
        for (int i = 0; i < count; ++i)
            text += cell;
    return text;
}

TEST(ClusterMergingTest, TreeOfFourCasesJoinsMiddleRows) {
    // (1, 2), then (3, 4), then (1, 3): the clusters stand on rows 2 and 4.
    const MergeTree later = BuildMergeTree(HistoryOf(4, {{1, 2}, {3, 4}, {1, 3}}, {1, 2, 10}));
    EXPECT_EQ(later.Order, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(later.StepColumn, (std::vector<int32_t>{0, 1, 2, 18, 0}));
    EXPECT_EQ(later.Rows[1], Cells({{1, "---I"}, {17, "    "}}));
    EXPECT_EQ(later.Rows[2], Cells({{1, "---I"}, {16, "----"}, {1, "---I"}}));
    EXPECT_EQ(later.Rows[3], Cells({{1, "----"}, {1, "---I"}, {15, "    "}, {1, "   I"}}));
    EXPECT_EQ(later.Rows[4], Cells({{1, "----"}, {1, "---I"}, {15, "----"}, {1, "---I"}}));
    // All steps at one value: every step in column 1, nothing drawn after it,
    // and row 3 keeps its own end.
    const MergeTree same = BuildMergeTree(HistoryOf(4, {{1, 2}, {3, 4}, {1, 3}}, {5, 5, 5}));
    for (int r = 1; r <= 4; ++r)
        EXPECT_EQ(same.Rows[static_cast<std::size_t>(r)], Cells({{1, "---I"}, {17, "    "}})) << r;
    const std::vector<std::string> lines = TreeDiagramLines(later);
    ASSERT_EQ(lines.size(), 6U);
    EXPECT_EQ(lines[0], "ID No.   1   2   3   4   5   6   7   8   9  10  11  12  13  14  15  16  17  18");
    EXPECT_EQ(lines[1], "   1---I" + Cells({{17, "    "}}));
    EXPECT_EQ(lines[5], lines[0]);
}

TEST(ClusterMergingTest, TreeKeepsEveryClusterOnConsecutiveRows) {
    // Step 1 merges 5 and 2 (kept 2): case 2 comes first.
    const MergeTree t =
        BuildMergeTree(HistoryOf(6, {{2, 5}, {1, 6}, {3, 4}, {1, 3}, {1, 2}}, {1, 2, 3, 4, 5}));
    EXPECT_EQ(t.Order, (std::vector<int32_t>{0, 2, 5, 1, 6, 3, 4}));
    EXPECT_TRUE(t.Failures.empty());
    const ClusterCut cut =
        CutTree(HistoryOf(6, {{2, 5}, {1, 6}, {3, 4}, {1, 3}, {1, 2}}, {1, 2, 3, 4, 5}), t, 3);
    // After step 3 the clusters are {2, 5}, {1, 6} and {3, 4}, numbered by
    // their rows on the tree.
    EXPECT_EQ(cut.Ids, (std::vector<int32_t>{0, 2, 1, 3}));
    EXPECT_EQ(cut.Sizes, (std::vector<int32_t>{0, 2, 2, 2}));
    EXPECT_EQ(cut.CaseCluster, (std::vector<int32_t>{0, 2, 1, 3, 3, 1, 2}));
    // A decreasing scale (the minimum average criterion can fall) still
    // puts step 1 at column 1.
    const MergeTree down =
        BuildMergeTree(HistoryOf(6, {{2, 5}, {1, 6}, {3, 4}, {1, 3}, {1, 2}}, {9, 7, 5, 3, 1}));
    EXPECT_EQ(down.StepColumn[1], 1);
    for (int d = 2; d <= 5; ++d)
        EXPECT_LE(down.StepColumn[static_cast<std::size_t>(d - 1)],
                  down.StepColumn[static_cast<std::size_t>(d)]);
}

TEST(ClusterMergingTest, CutOfWardSolutionGivesHclustClusters) {
    const MergeHistory h = Merge(kX, 3, MergeMethod::Ward);
    const MergeTree tree = BuildMergeTree(h);
    const ClusterCut cut = CutTree(h, tree, 3);
    // cutree(hc, 3): 1 2 3 2 3 2 3 2 3 2 3 3 (R numbers by first case; ours
    // by the tree, so compare the partition).
    const std::vector<int> r = {1, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 3};
    for (int i = 1; i <= 12; ++i)
        for (int j = 1; j <= 12; ++j)
            EXPECT_EQ(cut.CaseCluster[static_cast<std::size_t>(i)] ==
                          cut.CaseCluster[static_cast<std::size_t>(j)],
                      r[static_cast<std::size_t>(i - 1)] == r[static_cast<std::size_t>(j - 1)]);
    int total = 0;
    for (std::size_t k = 1; k < cut.Sizes.size(); ++k)
        total += cut.Sizes[k];
    EXPECT_EQ(total, 12);
    // The cases of each cluster stand together on the tree.
    for (int row = 2; row <= 12; ++row)
        EXPECT_LE(cut.CaseCluster[static_cast<std::size_t>(tree.Order[static_cast<std::size_t>(row - 1)])],
                  cut.CaseCluster[static_cast<std::size_t>(tree.Order[static_cast<std::size_t>(row)])]);
}

TEST(ClusterMergingTest, KMeansPassesFollowTheScriptOfTheIterations) {
    // The iterations written out in R (assign all to the start centroids,
    // recentre, then move case by case updating both centroids), started at
    // cases 1, 2 and 4: km_spec(X, X[c(1, 2, 4), ], limit). kmeans(X,
    // X[c(1, 2, 4), ], algorithm = "MacQueen") ends at the same partition.
    std::vector<double> start;
    for (int i : {1, 2, 4})
        for (int v = 0; v < 3; ++v)
            start.push_back(kX[static_cast<std::size_t>((i - 1) * 3 + v)]);
    const KMeansResult full = ConvergentKMeans(kX, 12, 3, start, 3, 10);
    EXPECT_EQ(full.Moves, (std::vector<int32_t>{1, 1, 0}));
    EXPECT_EQ(full.Assigned, (std::vector<int32_t>{0, 1, 2, 3, 3, 1, 2, 1, 2, 3, 2, 3, 1}));
    EXPECT_EQ(full.Counts, (std::vector<int32_t>{0, 4, 4, 4}));
    const std::vector<double> centroids = {22.55, 40.3, 43.6, 32.775, 8.95, 10.975, 6.55, 27.175, 21.05};
    for (std::size_t i = 0; i < centroids.size(); ++i)
        EXPECT_NEAR(full.Centroids[i], centroids[i], 1e-9);
    // The limit reached: one pass, with its move.
    const KMeansResult one = ConvergentKMeans(kX, 12, 3, start, 3, 1);
    EXPECT_EQ(one.Moves, (std::vector<int32_t>{1}));
    EXPECT_EQ(one.Assigned, (std::vector<int32_t>{0, 1, 2, 3, 3, 3, 2, 1, 2, 3, 2, 3, 1}));
    // No limit given: one pass.
    EXPECT_EQ(ConvergentKMeans(kX, 12, 3, start, 3, 0).Moves.size(), 1U);

    // GNU PSPP 1.6: QUICK CLUSTER x1 x2 x3 /CRITERIA=CLUSTERS(3) NOINITIAL
    // MXITER(10) starts at cases 1, 2 and 3 and ends at the centres (49.40,
    // 38.60, 49.40), (32.77, 8.95, 10.98), (9.57, 33.04, 29.89) with 1, 4
    // and 7 cases; its default start ends at the Ward solution's centres.
    std::vector<double> first;
    for (int i : {1, 2, 3})
        for (int v = 0; v < 3; ++v)
            first.push_back(kX[static_cast<std::size_t>((i - 1) * 3 + v)]);
    const KMeansResult quick = ConvergentKMeans(kX, 12, 3, first, 3, 10);
    EXPECT_EQ(quick.Counts, (std::vector<int32_t>{0, 1, 4, 7}));
    const std::vector<double> centres = {49.40, 38.60, 49.40, 32.77, 8.95, 10.98, 9.57, 33.04, 29.89};
    for (std::size_t i = 0; i < centres.size(); ++i)
        EXPECT_NEAR(quick.Centroids[i], centres[i], 0.006) << i;
}

TEST(ClusterMergingTest, KMeansTiesAndEmptyClusters) {
    // A case halfway between clusters 2 and 3 goes to 2; one cluster
    // gives one pass without moves.
    const std::vector<double> rows = {0, 2, 4};
    const KMeansResult tie = ConvergentKMeans(rows, 3, 1, {0, 3, 3}, 3, 5);
    EXPECT_EQ(tie.Assigned[2], 2);
    EXPECT_EQ(tie.Assigned[3], 2);
    EXPECT_EQ(tie.Emptied, (std::vector<int32_t>{3}));
    for (const double c : tie.Centroids)
        EXPECT_TRUE(std::isfinite(c));
    EXPECT_DOUBLE_EQ(tie.Centroids[2], 3.0); // an empty cluster keeps its centroid
    const KMeansResult single = ConvergentKMeans(rows, 3, 1, {1}, 1, 5);
    EXPECT_EQ(single.Moves, (std::vector<int32_t>{0}));
    EXPECT_DOUBLE_EQ(single.Centroids[0], 2.0);
}

TEST(ClusterMergingTest, WithinSharesAgreeWithCutree) {
    const MergeHistory h = Merge(kX, 3, MergeMethod::Ward);
    const std::vector<double> shares = WithinShares(kX, 3, h);
    ASSERT_EQ(shares.size(), 11U * 3);
    // cl <- cutree(hc, k); per variable sum of within SS / total SS
    const struct {
        int clusters;
        double v1, v2, v3;
    } levels[] = {{11, 0.004939, 0.002287, 0.012766}, {3, 0.447433, 0.251508, 0.480283}, {1, 1, 1, 1}};
    for (const auto& l : levels) {
        const auto row = static_cast<std::size_t>(12 - l.clusters - 1) * 3;
        EXPECT_NEAR(shares[row], l.v1, 5e-7) << l.clusters;
        EXPECT_NEAR(shares[row + 1], l.v2, 5e-7);
        EXPECT_NEAR(shares[row + 2], l.v3, 5e-7);
    }
    // A constant variable has no share.
    const std::vector<double> flat = {1, 5, 2, 5, 4, 5};
    EXPECT_TRUE(std::isnan(WithinShares(flat, 2, Merge(flat, 2, MergeMethod::Ward))[1]));
}

} // namespace
