// The sums of squares, degrees of freedom, F ratios and probabilities of the
// eleven designs, checked against R 4.2. The data of each case were drawn by
// set.seed(31); sample(1:30, n, replace = TRUE) in the order a, b, c,
// replicate (replicate fastest), and each figure sits beside the R call
// that printed it.

#include "analysis/procedures/anova/AnovaDesigns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// y in the order level of A (slowest), B, C, replicate (fastest).
AnovaCells Balanced(int la, int lb, int lc, int reps, const std::vector<double>& y) {
    AnovaCells cells(la, lb, lc);
    std::size_t i = 0;
    for (int a = 1; a <= la; ++a)
        for (int b = 1; b <= lb; ++b)
            for (int c = 1; c <= lc; ++c)
                for (int r = 0; r < reps; ++r)
                    cells.Add(a, b, c, y.at(i++), 1.0);
    EXPECT_EQ(i, y.size());
    cells.Complete();
    return cells;
}

constexpr double kNA = -1; // no F ratio printed (error, replication and total rows)
constexpr double kNoTest = -2;

struct ExpectedRow {
    const char* name;
    long long df;
    double ss;
    double f;
    double p;
};

void ExpectRows(const AnovaResult& r, const std::vector<ExpectedRow>& rows, const std::string& label) {
    SCOPED_TRACE(label);
    ASSERT_TRUE(r.Failure.empty()) << r.Failure;
    ASSERT_EQ(r.Rows.size(), rows.size() + 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const AnovaRow& got = r.Rows[i + 1];
        const ExpectedRow& want = rows[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(got.Name, want.name);
        EXPECT_EQ(got.DF, want.df);
        EXPECT_NEAR(got.SS, want.ss, 1e-4 * std::max(1.0, std::fabs(want.ss)));
        if (i + 1 < rows.size())
            EXPECT_NEAR(got.MS, want.ss / static_cast<double>(want.df), 1e-4);
        else
            EXPECT_EQ(got.MS, kNotApplicable);
        if (want.f == kNA) {
            EXPECT_EQ(got.F, kNotApplicable);
            EXPECT_FALSE(got.NoTest);
        } else if (want.f == kNoTest) {
            EXPECT_TRUE(got.NoTest);
            EXPECT_FALSE(Significant(got, 1.0f));
        } else {
            EXPECT_FALSE(got.NoTest);
            EXPECT_NEAR(got.F, want.f, 1e-4 * std::max(1.0, want.f));
            EXPECT_NEAR(got.P, want.p, 2e-6);
        }
    }
}

AnovaFactorTypes Types(const char* letters) {
    AnovaFactorTypes t;
    for (int k = 0; k < 3 && letters[k]; ++k)
        t.Letter[static_cast<std::size_t>(k)] = letters[k];
    return t;
}

const std::vector<double> kD2 = {13, 17, 11, 8, 26, 11, 23, 27, 30, 9, 11, 1};
const std::vector<double> kD3 = {29, 14, 26, 12, 20, 2, 17, 30, 14, 13, 17, 12, 28, 5, 7, 23, 6, 16};
const std::vector<double> kD4 = {2, 30, 26, 29, 7, 4, 26, 22, 6, 5, 14, 23};
const std::vector<double> kD4u = {25, 3, 10, 24, 5, 22, 18, 16, 11, 7, 10, 28};
const std::vector<double> kD5 = {20, 21, 25, 23, 28, 13, 10, 18, 9, 30, 5, 13, 12, 1, 27, 4, 5, 3};
const std::vector<double> kD6 = {3,  9,  28, 29, 21, 5,  23, 18, 25, 1,  1, 21,
                                 12, 13, 2,  19, 20, 24, 26, 11, 17, 16, 2, 5};
const std::vector<double> kD7 = {5, 26, 20, 1, 24, 2, 26, 17, 14, 15, 19, 11, 25, 13, 15, 4};
const std::vector<double> kD8 = {29, 23, 22, 22, 18, 24, 22, 19, 23, 29, 3, 3, 10, 10, 5, 8, 13, 7};
const std::vector<double> kD9 = {16, 26, 22, 15, 20, 19, 17, 14, 11, 3, 21, 17, 11, 1, 8, 9, 2, 2};
const std::vector<double> kD10 = {11, 8, 27, 19, 30, 10, 9, 11, 27, 23, 6, 23, 14, 14, 17, 26, 27, 14};

TEST(AnovaDesigns, BalancedDesignsWithFixedFactorsMatchAov) {
    struct Case {
        const char* label;
        int design, la, lb, lc, reps;
        const std::vector<double>* y;
        std::vector<ExpectedRow> rows;
    };
    const std::vector<Case> cases = {
        // summary(aov(y ~ A + B)), B the blocks
        {"design 2",
         2,
         3,
         4,
         1,
         1,
         &kD2,
         {{"Replications", 3, 236.25, kNA, 0},
          {"A", 2, 228.6666667, 1.6255924, 0.27281087},
          {"Error", 6, 422.0, kNA, 0},
          {"Total", 11, 886.9166667, kNA, 0}}},
        // summary(aov(y ~ A * B))
        {"design 4",
         4,
         2,
         3,
         1,
         2,
         &kD4,
         {{"A", 1, 0.3333333, 0.0044444444, 0.94901302},
          {"B", 2, 128.6666667, 0.85777778, 0.47027527},
          {"AB (Interaction)", 2, 716.6666667, 4.7777778, 0.05738484},
          {"Error", 6, 450.0, kNA, 0},
          {"Total", 11, 1295.6666667, kNA, 0}}},
        // summary(aov(y ~ A + B)) on one case per cell: the interaction is the error
        {"design 4 unreplicated",
         4,
         3,
         4,
         1,
         1,
         &kD4u,
         {{"A", 2, 5.1666667, 0.029608405, 0.97096656},
          {"B", 3, 254.25, 0.9713467, 0.46560214},
          {"Error", 6, 523.5, kNA, 0},
          {"Total", 11, 782.9166667, kNA, 0}}},
        // summary(aov(y ~ C + A * B)), C the blocks
        {"design 5",
         5,
         2,
         3,
         3,
         1,
         &kD5,
         {{"Replications", 2, 37.0, kNA, 0},
          {"A", 1, 249.3888889, 3.0750788, 0.11003983},
          {"B", 2, 408.3333333, 2.5174681, 0.13016435},
          {"AB (Interaction)", 2, 4.7777778, 0.02945609, 0.97105743},
          {"Error", 10, 811.0, kNA, 0},
          {"Total", 17, 1510.5, kNA, 0}}},
        // summary(aov(y ~ A * B * C))
        {"design 6",
         6,
         2,
         2,
         3,
         2,
         &kD6,
         {{"A", 1, 12.0416667, 0.15749319, 0.69844238},
          {"B", 1, 15.0416667, 0.19673025, 0.66526454},
          {"C", 2, 91.0, 0.59509537, 0.56699734},
          {"AB (Interaction)", 1, 2.0416667, 0.026702997, 0.87291503},
          {"BC (Interaction)", 2, 450.3333333, 2.9449591, 0.091083003},
          {"AC (Interaction)", 2, 104.3333333, 0.68228883, 0.52402987},
          {"ABC (Interaction)", 2, 401.3333333, 2.6245232, 0.11336969},
          {"Error", 12, 917.5, kNA, 0},
          {"Total", 23, 1993.625, kNA, 0}}},
        // summary(aov(y ~ A / B / C))
        {"design 7",
         7,
         2,
         2,
         2,
         2,
         &kD7,
         {{"A", 1, 1.5625, 0.01473188, 0.90638736},
          {"B within A", 2, 36.625, 0.17265763, 0.8444792},
          {"C within B", 4, 187.75, 0.44254567, 0.77530034},
          {"Experimental Error", 8, 848.5, kNA, 0},
          {"Total", 15, 1074.4375, kNA, 0}}},
        // summary(aov(y ~ A * B + Error(A:C))), C the replicates
        {"design 8",
         8,
         2,
         3,
         3,
         1,
         &kD8,
         {{"A", 1, 722.0, 14.034557, 0.020011724},
          {"Error A", 4, 205.7777778, kNA, 0},
          {"B", 2, 38.7777778, 0.4586071, 0.6478033},
          {"AB ", 2, 1.0, 0.011826544, 0.98826036},
          {"Error B", 8, 338.2222222, kNA, 0},
          {"Total", 17, 1305.7777778, kNA, 0}}},
        // summary(aov(y ~ C + A * B + Error(C:A))), C the blocks
        {"design 9",
         9,
         2,
         3,
         3,
         1,
         &kD9,
         {{"A", 1, 410.8888889, 61.123967, 0.015969354},
          {"Replications", 2, 14.3333333, kNA, 0},
          {"Error A", 2, 13.4444444, kNA, 0},
          {"B", 2, 212.3333333, 2.6634146, 0.12985319},
          {"AB (Interaction)", 2, 10.1111111, 0.12682927, 0.88262039},
          {"Error B", 8, 318.8888889, kNA, 0},
          {"Total", 17, 980.0, kNA, 0}}},
        // summary(aov(y ~ C + A * B + Error(C:A + C:B))), C the blocks
        {"design 10",
         10,
         3,
         2,
         3,
         1,
         &kD10,
         {{"A", 2, 14.1111111, 0.10107441, 0.90610207},
          {"Replications", 2, 43.1111111, kNA, 0},
          {"Error A", 4, 279.2222222, kNA, 0},
          {"B", 1, 88.8888889, 0.50825921, 0.54985086},
          {"Error B", 2, 349.7777778, kNA, 0},
          {"AB (Interaction)", 2, 24.1111111, 0.20500709, 0.82269719},
          {"Residual", 4, 235.2222222, kNA, 0},
          {"Total", 17, 1034.4444444, kNA, 0}}},
    };
    for (const Case& c : cases) {
        const AnovaCells cells = Balanced(c.la, c.lb, c.lc, c.reps, *c.y);
        ExpectRows(AnalyseDesign(c.design, cells, Types("FFF"), 0.05f), c.rows, c.label);
    }
}

TEST(AnovaDesigns, SamplingDesignPoolsANonSignificantExperimentalError) {
    // summary(aov(y ~ B + A + Error(B:A))): A and the experimental error in
    // stratum B:A, the sampling error within. The experimental error over
    // the sampling error: F = 16.16667 / 101.3889 = 0.159452,
    // pf(0.159452, 4, 9, lower.tail = FALSE) = 0.953667, not significant,
    // so A goes over the pooled term (64.6667 + 912.5) / 13:
    // F = 0.239468, pf(0.239468, 2, 13, lower.tail = FALSE) = 0.790443.
    const AnovaResult r = AnalyseDesign(3, Balanced(3, 3, 2, 1, kD3), Types("FFF"), 0.05f);
    ExpectRows(r,
               {{"Replications", 2, 209.3333333, kNA, 0},
                {"A", 2, 36.0, 0.2394678, 0.7904427},
                {"Experimental Error", 4, 64.6666667, 0.1594521, 0.9536669},
                {"Sampling Error", 9, 912.5, kNA, 0},
                {"Total", 17, 1222.5, kNA, 0}},
               "design 3");
    EXPECT_EQ(r.Note, "F-test For Factor A Pools Experimental & Sampling Errors.");
    EXPECT_EQ(r.Rows[0].DF, 13);
}

TEST(AnovaDesigns, RandomFactorsChooseTheirDenominators) {
    struct Case {
        const char* label;
        int design, la, lb, lc, reps;
        const std::vector<double>* y;
        const char* types;
        float cf;
        int row;
        double f, p;
        const char* note;
    };
    const std::vector<Case> cases = {
        // Both random, interaction p 0.057 above 0.05: A over the pooled
        // interaction and error, (716.6667 + 450) / 8:
        // pf(0.3333 / 145.8333, 1, 8, lower.tail = FALSE) = 0.9630403
        {"design 4 RR pooled", 4, 2, 3, 1, 2, &kD4, "RR", 0.05f, 1, 0.0022857, 0.9630403,
         "F-tests for Factors A & B pool interaction & error terms."},
        // pf((128.6667 / 2) / 145.8333, 2, 8, lower.tail = FALSE) = 0.6580532
        {"design 4 RR pooled B", 4, 2, 3, 1, 2, &kD4, "RR", 0.05f, 2, 0.4411429, 0.6580532,
         "F-tests for Factors A & B pool interaction & error terms."},
        // Interaction significant at 0.10: A over it,
        // pf(0.3333 / 358.3333, 1, 2, lower.tail = FALSE) = 0.9784385
        {"design 4 RR over interaction", 4, 2, 3, 1, 2, &kD4, "RR", 0.10f, 1, 0.000930233, 0.9784385, ""},
        // A fixed, B random: A over AB, pf(249.3889 / 2.388889, 1, 2,
        // lower.tail = FALSE) = 0.009443497; B over the error (as aov)
        {"design 5 FR A", 5, 2, 3, 3, 1, &kD5, "FR", 0.05f, 2, 104.3953, 0.009443497, ""},
        {"design 5 FR B", 5, 2, 3, 3, 1, &kD5, "FR", 0.05f, 3, 2.5174681, 0.13016435, ""},
        // A random, B and C fixed: B over AB, pf(15.04167 / 2.041667, 1, 1,
        // lower.tail = FALSE) = 0.2247207
        {"design 6 RFF B", 6, 2, 2, 3, 2, &kD6, "RFF", 0.05f, 2, 7.367347, 0.2247207, ""},
        // C over AC: pf(45.5 / 52.16667, 2, 2, lower.tail = FALSE) = 0.5341297
        {"design 6 RFF C", 6, 2, 2, 3, 2, &kD6, "RFF", 0.05f, 3, 0.8722045, 0.5341297, ""},
        // BC over ABC: pf(225.1667 / 200.6667, 2, 2, lower.tail = FALSE) = 0.4712329
        {"design 6 RFF BC", 6, 2, 2, 3, 2, &kD6, "RFF", 0.05f, 5, 1.1220930, 0.4712329, ""},
        // Both random, AB not significant: B over AB,
        // pf(19.38889 / 0.5, 2, 2, lower.tail = FALSE) = 0.02513966
        {"design 8 RR B", 8, 2, 3, 3, 1, &kD8, "RR", 0.05f, 3, 38.777778, 0.02513966, ""},
        // ... and A over Error A as in aov
        {"design 8 RR A", 8, 2, 3, 3, 1, &kD8, "RR", 0.05f, 1, 14.034557, 0.020011724, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const AnovaResult r =
            AnalyseDesign(c.design, Balanced(c.la, c.lb, c.lc, c.reps, *c.y), Types(c.types), c.cf);
        ASSERT_TRUE(r.Failure.empty()) << r.Failure;
        const AnovaRow& row = r.Rows[static_cast<std::size_t>(c.row)];
        EXPECT_FALSE(row.NoTest);
        EXPECT_NEAR(row.F, c.f, 1e-4 * std::max(1.0, c.f));
        EXPECT_NEAR(row.P, c.p, 2e-6);
        EXPECT_EQ(r.Note, c.note);
    }
}

TEST(AnovaDesigns, UntestableEffectsAreNeverSignificant) {
    // Three random factors: the main effects have no exact test. They must
    // neither show F 0 and p 0 nor start comparisons of their levels.
    const AnovaResult r = AnalyseDesign(6, Balanced(2, 2, 3, 2, kD6), Types("RRR"), 0.99f);
    ASSERT_TRUE(r.Failure.empty());
    for (int row = 1; row <= 3; ++row) {
        EXPECT_TRUE(r.Rows[static_cast<std::size_t>(row)].NoTest) << row;
        EXPECT_EQ(r.Lsd.ErrorTerm[static_cast<std::size_t>(row - 1)], 0) << row;
    }
    // The interactions over ABC: pf(2.041667 / 200.6667, 1, 2, lower.tail = FALSE) = 0.92885606
    EXPECT_NEAR(r.Rows[4].P, 0.92885606, 2e-6);

    // Split plot, both random, AB significant at CF 0.99: A has no test.
    const AnovaResult split = AnalyseDesign(8, Balanced(2, 3, 3, 1, kD8), Types("RR"), 0.99f);
    EXPECT_TRUE(split.Rows[1].NoTest);
    EXPECT_EQ(split.Lsd.ErrorTerm[0], 0);

    // A denominator without variance (identical values in every cell of
    // a group design) gives no ratio rather than a division by zero.
    AnovaCells flat(2, 1, 1);
    for (double v : {3.0, 3.0})
        flat.Add(1, 1, 1, v, 1);
    for (double v : {5.0, 5.0})
        flat.Add(2, 1, 1, v, 1);
    flat.Complete();
    const AnovaResult one = AnalyseDesign(1, flat, Types("F"), 0.05f);
    EXPECT_TRUE(one.Rows[1].NoTest);
    EXPECT_FALSE(one.Lsd.Run);
}

TEST(AnovaDesigns, OneFactorLatinSquareAndLsdInput) {
    // y <- c(4,6,5,7, 8,9,7,10,11, 3,2,4); g <- factor(rep(1:3, c(4,5,3)))
    // summary(aov(y ~ g)): g 2 71.66667 F 18.97059 p 0.0005917, residual 9 17
    AnovaCells cells(3, 1, 1);
    const std::vector<std::vector<double>> groups = {{4, 6, 5, 7}, {8, 9, 7, 10, 11}, {3, 2, 4}};
    for (int a = 1; a <= 3; ++a)
        for (double v : groups[static_cast<std::size_t>(a - 1)])
            cells.Add(a, 1, 1, v, 1);
    cells.Complete();
    const AnovaResult one = AnalyseDesign(1, cells, Types("F"), 0.05f);
    ExpectRows(one,
               {{"A", 2, 71.6666667, 18.970588, 0.00059169572},
                {"Error", 9, 17.0, kNA, 0},
                {"Total", 11, 88.6666667, kNA, 0}},
               "design 1");
    // pairwise.t.test(y, g, pool.sd = TRUE, p.adjust.method = "none") pools
    // with the error's 9 degrees of freedom, not the two groups' counts.
    EXPECT_TRUE(one.Lsd.Run);
    EXPECT_FALSE(one.Lsd.PerLevel);
    EXPECT_NEAR(one.Lsd.ErrorTerm[0], 17.0 / 9, 1e-12);
    EXPECT_EQ(one.Lsd.ErrorDF[0], 9);

    // 4 x 4 Latin square, rows A, columns B, treatments C; cells of the
    // a x a x a cube that the square leaves empty are allowed.
    // summary(aov(y ~ A + B + C))
    const int square[4][4] = {{1, 2, 3, 4}, {2, 1, 4, 3}, {3, 4, 1, 2}, {4, 3, 2, 1}};
    const double y[16] = {12, 15, 11, 19, 14, 10, 18, 13, 9, 17, 16, 20, 21, 13, 8, 11};
    AnovaCells latin(4, 4, 4);
    for (int a = 1; a <= 4; ++a)
        for (int b = 1; b <= 4; ++b)
            latin.Add(a, b, square[a - 1][b - 1], y[(a - 1) * 4 + b - 1], 1);
    latin.Complete();
    const AnovaResult ls = AnalyseDesign(11, latin, Types("FFF"), 0.2f);
    ExpectRows(ls,
               {{"A", 3, 11.1875, 0.25462304, 0.85555392},
                {"B", 3, 14.1875, 0.32290185, 0.80920054},
                {"C", 3, 127.1875, 2.8947368, 0.12408183},
                {"Error", 6, 87.875, kNA, 0},
                {"Total", 15, 240.4375, kNA, 0}},
               "design 11");
    // Only C is significant at 0.2: its levels are compared, with
    // 2 * MS[Error] / a on the error's 6 degrees of freedom.
    EXPECT_TRUE(ls.Lsd.Run);
    EXPECT_EQ(ls.Lsd.ErrorTerm[0], 0);
    EXPECT_EQ(ls.Lsd.ErrorTerm[1], 0);
    EXPECT_NEAR(ls.Lsd.ErrorTerm[2], 2 * 87.875 / 6 / 4, 1e-9);
    EXPECT_EQ(ls.Lsd.ErrorDF[2], 6);
}

TEST(AnovaDesigns, UnbalancedCellsUseUnweightedMeansAndTheHarmonicCount) {
    // A small R script of the unweighted-means method:
    //   m <- cell means; n <- cell counts; H <- 6 / sum(1 / n)
    //   K <- sum(m)^2 / 6; SSA <- H * (sum(rowSums(m)^2) / 3 - K), ...
    // gives H 2.666667, SSA 9, SSB 10.88889, SSAB 108.6667, within 10.5,
    // total 139.0556; F of A over within / (17 - 6):
    // pf(9 / (10.5 / 11), 1, 11, lower.tail = FALSE) = 0.01064854
    const std::vector<std::vector<double>> y = {{3, 5, 4},    {8, 9}, {6, 7, 5, 6},
                                                {10, 12, 11}, {2, 4}, {9, 8, 10}};
    AnovaCells cells(2, 3, 1);
    for (int a = 1; a <= 2; ++a)
        for (int b = 1; b <= 3; ++b)
            for (double v : y[static_cast<std::size_t>((a - 1) * 3 + b - 1)])
                cells.Add(a, b, 1, v, 1);
    cells.Complete();
    EXPECT_NEAR(cells.HarmonicMean(), 2.6666667, 1e-6);
    ExpectRows(AnalyseDesign(4, cells, Types("FF"), 0.05f),
               {{"A", 1, 9.0, 9.4285714, 0.01064854},
                {"B", 2, 10.8888889, 5.7037037, 0.01997588},
                {"AB (Interaction)", 2, 108.6666667, 56.920635, 1.576485e-06},
                {"Error", 11, 10.5, kNA, 0},
                {"Total", 16, 139.0555556, kNA, 0}},
               "unbalanced design 4");
}

TEST(AnovaDesigns, DesignsThatCannotBeAnalysedSaySo) {
    struct Case {
        const char* label;
        int design;
        AnovaCells cells;
        const char* failure;
    };
    const auto cellsOf = [](int la, int lb, int lc, int reps, std::vector<double> y) {
        return Balanced(la, lb, lc, reps, y);
    };
    std::vector<Case> cases;
    cases.push_back({"design 1, one case a level", 1, cellsOf(2, 1, 1, 1, {1, 3}),
                     "Error - Design Requires Replications In The Data."});
    cases.push_back({"design 2, one treatment", 2, cellsOf(1, 3, 1, 1, {1, 3, 4}),
                     "Error - A Factor In The Design Contains Fewer Than Two Levels."});
    cases.push_back({"design 10, one block", 10, cellsOf(2, 2, 1, 1, {1, 3, 4, 7}),
                     "Error - A Factor In The Design Contains Fewer Than Two Levels."});
    // A 2 x 2 square leaves the error no degrees of freedom.
    AnovaCells square(2, 2, 2);
    square.Add(1, 1, 1, 3, 1);
    square.Add(1, 2, 2, 5, 1);
    square.Add(2, 1, 2, 4, 1);
    square.Add(2, 2, 1, 9, 1);
    square.Complete();
    cases.push_back({"Latin square 2 x 2", 11, square, "Error - Design Requires Replications In The Data."});
    // Several different values in a cell of a one-per-cell design.
    cases.push_back({"design 2 with replicates", 2, cellsOf(2, 2, 1, 2, {1, 2, 3, 5, 4, 4, 6, 9}),
                     "ERROR - This design takes one observation per cell; some cells hold several different "
                     "values."});
    for (const Case& c : cases)
        EXPECT_EQ(AnalyseDesign(c.design, c.cells, Types("FFF"), 0.05f).Failure, c.failure) << c.label;

    // Identical replicates leave no within-cell variation: the design is
    // read as unreplicated, and design 4 makes the interaction its error.
    const AnovaResult same =
        AnalyseDesign(4, cellsOf(2, 2, 1, 2, {1, 1, 3, 3, 4, 4, 8, 8}), Types("FF"), 0.05f);
    ASSERT_TRUE(same.Failure.empty());
    ASSERT_EQ(same.Rows.size(), 5u);
    EXPECT_EQ(same.Rows[3].Name, "Error");
    EXPECT_EQ(same.Rows[4].DF, 7);
}

TEST(AnovaDesigns, KruskalWallisMatchesKruskalTest) {
    // kruskal.test(c(1.5, 3.2, 2.1, 7.4, 6.3, 5.9, 4.4, 8.8, 9.1, 0.7),
    //              factor(c(1, 1, 1, 2, 2, 2, 2, 3, 3, 3)))
    //   chi-squared = 2.9272727, df = 2, p-value = 0.2313933
    KruskalWallisResult r = KruskalWallis({1.5f, 3.2f, 2.1f, 7.4f, 6.3f, 5.9f, 4.4f, 8.8f, 9.1f, 0.7f},
                                          {1, 1, 1, 2, 2, 2, 2, 3, 3, 3}, 3);
    ASSERT_TRUE(r.Valid);
    EXPECT_NEAR(r.H, 2.9272727, 1e-6);
    EXPECT_EQ(r.DF, 2);
    EXPECT_NEAR(r.P, 0.2313933, 1e-6);
    // Ties: kruskal.test(c(1, 2, 2, 3), factor(c(1, 1, 2, 2))) gives 1.5
    // (the uncorrected 1.35 divided by 1 - (2^3 - 2) / (4^3 - 4) = 0.9),
    // p-value = 0.2206714.
    r = KruskalWallis({1, 2, 2, 3}, {1, 1, 2, 2}, 2);
    EXPECT_NEAR(r.H, 1.5, 1e-9);
    EXPECT_NEAR(r.P, 0.2206714, 1e-6);
    // A level without values is left out; all values equal give no test.
    r = KruskalWallis({1, 2, 2, 3}, {1, 1, 3, 3}, 3);
    EXPECT_EQ(r.DF, 1);
    EXPECT_FALSE(KruskalWallis({4, 4, 4}, {1, 2, 2}, 2).Valid);
}

} // namespace
