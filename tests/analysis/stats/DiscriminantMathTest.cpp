// The mathematics of discriminant analysis against R: group moments and the
// within-groups and total matrices, the stepwise selection step by step,
// Rao's F with the real s, the classification functions, the canonical
// functions, and the Cholesky factor they start from.
//
// The sample: 21 cases in three groups of seven, variables x1 x2 x3 (in R:
// d <- read.table(text = kSample), g the first column).

#include "analysis/stats/DiscriminantMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/stats/Cholesky.h"

namespace {

using stats::Index;
using stats::Matrix;
using stats::Vector;

const double kSample[21][4] = {
    {1, 18, 32, 39}, {1, 18, 29, 41}, {1, 24, 30, 41}, {1, 20, 34, 41}, {1, 16, 26, 44}, {1, 22, 31, 39},
    {1, 19, 32, 42}, {2, 28, 32, 47}, {2, 22, 31, 45}, {2, 26, 23, 44}, {2, 17, 29, 42}, {2, 28, 27, 41},
    {2, 17, 26, 43}, {2, 22, 31, 46}, {3, 33, 38, 46}, {3, 32, 33, 44}, {3, 27, 32, 46}, {3, 22, 34, 39},
    {3, 23, 24, 42}, {3, 28, 37, 38}, {3, 27, 39, 38}};

stats::GroupMoments SampleMoments(int from = 0, int to = 21) {
    stats::GroupMoments m(3, 3);
    for (int i = from; i < to; ++i)
        m.Add(static_cast<Index>(kSample[i][0]) - 1, &kSample[i][1], 1.0);
    return m;
}

TEST(DiscriminantMathTest, GroupMomentsGiveWithinAndTotalMatrices) {
    const stats::GroupStatistics s = stats::StatisticsOf(SampleMoments());
    // R: X <- as.matrix(d[, 2:4]); W <- crossprod(residuals(lm(X ~ factor(d$g))))
    const double within[3][3] = {
        {278.28571, 78.57143, 47.42857}, {78.57143, 258.28571, -18.14286}, {47.42857, -18.14286, 122.85714}};
    // R: T <- crossprod(scale(X, scale = FALSE))
    const double total[3][3] = {{496.28571, 180.28571, 63.28571},
                                {180.28571, 362.95238, -53.71429},
                                {63.28571, -53.71429, 156.28571}};
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(s.Within(j, k), within[j][k], 1e-5) << j << k;
            EXPECT_NEAR(s.Total(j, k), total[j][k], 1e-5) << j << k;
        }
    // R: aggregate(X, list(d$g), mean)[3, 4]; var(d$x1[d$g == 1])
    EXPECT_NEAR(s.Means(2, 2), 41.8571428571, 1e-9);
    EXPECT_NEAR(s.Variances(0, 0), 7.28571428571, 1e-9);
    EXPECT_DOUBLE_EQ(s.N, 21);

    // Parts of a pass merge to the same sums.
    stats::GroupMoments first = SampleMoments(0, 9);
    first.Merge(SampleMoments(9, 21));
    const stats::GroupStatistics merged = stats::StatisticsOf(first);
    EXPECT_LT((merged.Within - s.Within).cwiseAbs().maxCoeff(), 1e-9);
    EXPECT_LT((merged.Total - s.Total).cwiseAbs().maxCoeff(), 1e-9);

    // A weight of 2 counts as two cases.
    stats::GroupMoments twice(1, 1);
    stats::GroupMoments weighted(1, 1);
    const double a = 3, b = 8;
    twice.Add(0, &a, 1);
    twice.Add(0, &a, 1);
    twice.Add(0, &b, 1);
    weighted.Add(0, &a, 2);
    weighted.Add(0, &b, 1);
    EXPECT_NEAR(weighted.Deviation(0, 0, 0), twice.Deviation(0, 0, 0), 1e-12);
    EXPECT_DOUBLE_EQ(weighted.Weight(0), 3);
}

TEST(DiscriminantMathTest, SelectionFollowsTheEntryRuleStepByStep) {
    const stats::GroupStatistics s = stats::StatisticsOf(SampleMoments());
    stats::SelectionSettings settings;
    settings.FEnter = 2;
    settings.FRemove = 1.9;
    const stats::SelectionResult r = stats::SelectVariables(s.Within, s.Total, s.N, 3, settings);
    // R loop (lam(S) = det(W[S, S]) / det(T[S, S]); each step the smallest
    // partial lambda enters while ((1 - e) / e) (N - q - G) / (G - 1) >= FE):
    //   step 1 Fin 7.050308 3.647124 2.448837 -> x1, lambda 0.5607369
    //   step 2 Fin 2.208982 2.476654 -> x3, lambda 0.4342183, Rao F 4.399262 (4, 34)
    //   step 3 Fin 1.066714 -> none
    ASSERT_EQ(r.Steps.size(), 2u);
    EXPECT_EQ(r.End, stats::SelectionEnd::NothingQualifies);
    EXPECT_EQ(r.Steps[0].Variable, 0);
    EXPECT_NEAR(r.Steps[0].F, 7.050308, 1e-6);
    EXPECT_NEAR(r.Steps[0].Lambda, 0.5607369, 1e-7);
    // After step 1: the F-to-enter of x2 and x3 given x1 (step 2's Fin).
    EXPECT_NEAR(r.Steps[0].FValues[1], 2.208982, 1e-6);
    EXPECT_NEAR(r.Steps[0].FValues[2], 2.476654, 1e-6);
    EXPECT_EQ(r.Steps[1].Variable, 2);
    EXPECT_NEAR(r.Steps[1].F, 2.476654, 1e-6);
    EXPECT_NEAR(r.Steps[1].Lambda, 0.4342183, 1e-7);
    EXPECT_NEAR(r.Steps[1].Rao.F, 4.399262, 1e-6);
    EXPECT_DOUBLE_EQ(r.Steps[1].Rao.Df1, 4);
    EXPECT_NEAR(r.Steps[1].Rao.Df2, 34, 1e-12);
    // R: F-to-remove of x1 and x3 in the model, F-to-enter of x2
    EXPECT_NEAR(r.Steps[1].FValues[0], 6.888346, 1e-6);
    EXPECT_NEAR(r.Steps[1].FValues[2], 2.476654, 1e-6);
    EXPECT_NEAR(r.Steps[1].FValues[1], 1.066714, 1e-6);
    EXPECT_EQ(r.Model, (std::vector<int>{0, 2}));
    EXPECT_LT(r.Within(0, 0), 0);

    // The same rule at the default level takes x1 only; the step limit and
    // forcing end it sooner or later.
    const stats::SelectionResult one = stats::SelectVariables(s.Within, s.Total, s.N, 3, {});
    EXPECT_EQ(one.Model, std::vector<int>{0});
    settings.StepLimit = 1;
    EXPECT_EQ(stats::SelectVariables(s.Within, s.Total, s.N, 3, settings).End,
              stats::SelectionEnd::MaximumSteps);
    stats::SelectionSettings all;
    all.Forced = 3;
    const stats::SelectionResult forced = stats::SelectVariables(s.Within, s.Total, s.N, 3, all);
    EXPECT_EQ(forced.Model, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(forced.Steps[2].Kind, stats::StepKind::Forced);
    // R: summary(manova(X ~ factor(d$g)), test = "Wilks"): 0.38313, F 3.283 (6, 32)
    EXPECT_NEAR(forced.Lambda, 0.38313, 5e-6);
    EXPECT_NEAR(forced.Steps[2].Rao.F, 3.283, 5e-4);
    EXPECT_NEAR(forced.Steps[2].Rao.Df2, 32, 1e-12);
    // Nothing reaches a high entry level.
    stats::SelectionSettings strict;
    strict.FEnter = 10;
    EXPECT_EQ(stats::SelectVariables(s.Within, s.Total, s.N, 3, strict).End,
              stats::SelectionEnd::NoneEntered);
}

// Three groups of twelve where x1 = a + b + noise, x2 ~ a, x3 ~ b: x1 enters
// first and leaves once x2 and x3 carry what it held (drawn in R, set.seed(20);
// g, x1, x2, x3 in the columns).
const double kRemoval[36][4] = {
    {1, 56, 60, 42}, {1, 53, 44, 60}, {1, 69, 65, 51},  {1, 44, 41, 55}, {1, 39, 45, 43}, {1, 40, 53, 37},
    {1, 26, 26, 56}, {1, 40, 42, 46}, {1, 37, 45, 42},  {1, 53, 47, 49}, {1, 57, 50, 58}, {1, 56, 48, 58},
    {2, 84, 56, 78}, {2, 85, 71, 67}, {2, 76, 49, 79},  {2, 77, 58, 71}, {2, 94, 69, 73}, {2, 97, 61, 81},
    {2, 94, 60, 77}, {2, 76, 61, 71}, {2, 95, 61, 82},  {2, 75, 58, 65}, {2, 79, 65, 63}, {2, 87, 64, 74},
    {3, 84, 67, 62}, {3, 72, 60, 60}, {3, 70, 64, 57},  {3, 64, 60, 54}, {3, 72, 50, 70}, {3, 61, 65, 46},
    {3, 92, 67, 68}, {3, 87, 84, 50}, {3, 103, 82, 66}, {3, 79, 79, 50}, {3, 76, 62, 67}, {3, 58, 57, 54}};

TEST(DiscriminantMathTest, AVariableLeavesWhenOthersCarryItsPart) {
    stats::GroupMoments m(3, 3);
    for (const auto& row : kRemoval)
        m.Add(static_cast<Index>(row[0]) - 1, &row[1], 1.0);
    const stats::GroupStatistics s = stats::StatisticsOf(m);
    const stats::SelectionResult r = stats::SelectVariables(s.Within, s.Total, s.N, 3, {});
    // R loop with FE 4, FR 3.9 (Fout = (lam(S - v) / lam(S) - 1) (N - q - G + 1) / (G - 1)):
    //   enter x1 (F 36.01248943, lambda 0.3142109654), enter x3 (9.406506438, 0.1978774791),
    //   enter x2 (5.284529, 0.147566535), remove x1 (1.990420377, 0.1665161762), then x1's Fin 1.99 < 4
    ASSERT_EQ(r.Steps.size(), 4u);
    const int variables[] = {0, 2, 1, 0};
    const double f[] = {36.01248943, 9.406506438, 5.284529, 1.990420377};
    const double lambda[] = {0.3142109654, 0.1978774791, 0.147566535, 0.1665161762};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(r.Steps[k].Variable, variables[k]) << k;
        EXPECT_NEAR(r.Steps[k].F, f[k], 1e-6) << k;
        EXPECT_NEAR(r.Steps[k].Lambda, lambda[k], 1e-9) << k;
    }
    EXPECT_EQ(r.Steps[3].Kind, stats::StepKind::Removed);
    EXPECT_EQ(r.Steps[3].InModel, 2);
    EXPECT_EQ(r.Model, (std::vector<int>{1, 2}));
    EXPECT_EQ(r.End, stats::SelectionEnd::NothingQualifies);
}

TEST(DiscriminantMathTest, FToRemoveStaysBelowFToEnterAndAtLeastZero) {
    const stats::GroupStatistics s = stats::StatisticsOf(SampleMoments());
    // FR 8 above FE 7 is lowered to 6.9: x1 (F 7.05) enters and stays.
    stats::SelectionSettings settings;
    settings.FEnter = 7;
    settings.FRemove = 8;
    const stats::SelectionResult r = stats::SelectVariables(s.Within, s.Total, s.N, 3, settings);
    EXPECT_DOUBLE_EQ(r.FRemove, 6.9);
    EXPECT_EQ(r.Model, std::vector<int>{0});
    // FE 0 would make FR negative: it is kept at 0, and every variable enters.
    settings.FEnter = 0;
    settings.FRemove = 0;
    const stats::SelectionResult all = stats::SelectVariables(s.Within, s.Total, s.N, 3, settings);
    EXPECT_DOUBLE_EQ(all.FRemove, 0);
    EXPECT_EQ(all.Model, (std::vector<int>{0, 1, 2}));
}

TEST(DiscriminantMathTest, RaoFUsesTheRealS) {
    // R: f <- summary(manova(as.matrix(mtcars[, c("mpg", "disp", "hp")]) ~
    //   factor(mtcars$carb > 2):factor(mtcars$am)), test = "Wilks")$stats
    //   Wilks 0.1599344498, approx F 7.919298053, df 9 and 63.42777393
    // (q = 3 variables, G = 4 groups: s = 2.434, not 2)
    const stats::RaoF r = stats::RaoApproximation(0.1599344498, 3, 4, 32);
    EXPECT_NEAR(r.F, 7.919298053, 1e-8);
    EXPECT_DOUBLE_EQ(r.Df1, 9);
    EXPECT_NEAR(r.Df2, 63.42777393, 1e-7);
    // One variable or two groups: the exact F with s = 1.
    const stats::RaoF one = stats::RaoApproximation(0.5607369, 1, 3, 21);
    EXPECT_NEAR(one.F, 7.050308, 1e-5);
    EXPECT_DOUBLE_EQ(one.Df2, 18);
}

TEST(DiscriminantMathTest, ClassificationAndCanonicalFunctionsAgreeWithR) {
    const stats::GroupStatistics s = stats::StatisticsOf(SampleMoments());
    stats::SelectionSettings all;
    all.Forced = 3;
    const stats::SelectionResult r = stats::SelectVariables(s.Within, s.Total, s.N, 3, all);
    Vector priors(3);
    priors << 0.5, 0.3, 0.2;
    const stats::ClassificationFunctions f = stats::ClassificationFunctionsOf(r, s.Means, priors, s.N);
    // R: S <- W / (N - G); M <- group means; t(solve(S) %*% t(M));
    //    -0.5 * rowSums((M %*% solve(S)) * M) + log(c(.5, .3, .2))
    const double coefficients[3][3] = {{-0.662855966720, 2.80115595781, 6.67652905534},
                                       {-0.453022080411, 2.61120133604, 7.00700686090},
                                       {-0.166115478183, 2.87514660540, 6.62127204377}};
    const double constants[3] = {-173.893143353, -187.297090387, -186.577172376};
    for (int g = 0; g < 3; ++g) {
        EXPECT_NEAR(f.Constants(g), constants[g], 1e-7) << g;
        for (int v = 0; v < 3; ++v)
            EXPECT_NEAR(f.Coefficients(g, v), coefficients[g][v], 1e-9) << g << v;
    }

    const stats::CanonicalFunctions c = stats::CanonicalFunctionsOf(s.Within, s.Total, r.Model, 3, s.N);
    ASSERT_EQ(c.Failed, stats::CanonicalFunctions::Failure::None);
    // R: fit <- lda(factor(g) ~ x1 + x2 + x3, data = d); fit$svd^2 * 2 / 18;
    //    eigen(solve(W) %*% (T - W))$values; fit$scaling (up to sign)
    ASSERT_EQ(c.Eigenvalues.size(), 2);
    EXPECT_NEAR(c.Eigenvalues(0), 0.866512891527, 1e-10);
    EXPECT_NEAR(c.Eigenvalues(1), 0.398365924895, 1e-10);
    const double scaling[3][2] = {{0.2252544597190, -0.105070729768},
                                  {0.0801875058589, 0.149018168858},
                                  {-0.0996491524419, -0.251695413475}};
    for (int k = 0; k < 2; ++k) {
        const double sign = c.Coefficients(0, k) * scaling[0][k] < 0 ? -1 : 1;
        for (int v = 0; v < 3; ++v)
            EXPECT_NEAR(sign * c.Coefficients(v, k), scaling[v][k], 1e-10) << v << k;
    }
    // One model variable: one function whatever the number of groups.
    const stats::CanonicalFunctions single = stats::CanonicalFunctionsOf(s.Within, s.Total, {0}, 3, s.N);
    EXPECT_EQ(single.Eigenvalues.size(), 1);
    EXPECT_EQ(single.Coefficients.cols(), 1);
    // A within matrix that is not positive definite cannot be decomposed.
    Matrix w = s.Within;
    w.row(1) = w.row(0);
    w.col(1) = w.col(0);
    EXPECT_EQ(stats::CanonicalFunctionsOf(w, s.Total, {0, 1}, 3, s.N).Failed,
              stats::CanonicalFunctions::Failure::Decomposition);
}

TEST(DiscriminantMathTest, CholeskyFactorAndTriangularInverse) {
    Matrix a(3, 3);
    a << 4, 2, -2, 2, 10, 4, -2, 4, 9;
    const auto u = stats::UpperCholesky(a);
    ASSERT_TRUE(u.has_value());
    EXPECT_LT((u->transpose() * *u - a).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_EQ((*u)(1, 0), 0);
    const Matrix inverse = stats::InvertUpperTriangular(*u);
    EXPECT_LT((inverse * *u - Matrix::Identity(3, 3)).cwiseAbs().maxCoeff(), 1e-12);
    Matrix singular(2, 2);
    singular << 1, 2, 2, 4;
    EXPECT_FALSE(stats::UpperCholesky(singular).has_value());
}

} // namespace
