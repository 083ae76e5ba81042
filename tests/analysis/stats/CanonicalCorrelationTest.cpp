// Canonical correlation from a correlation matrix against R's cancor, lm and
// the textbook Wilks' lambda and Rao's F; the in-order Gauss-Jordan
// inversion and its signed pivot test; zero and perfect roots.

#include "analysis/stats/CanonicalCorrelation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace stats {
namespace {

// R: set.seed(11); n <- 20; a <- round(rnorm(n, 50, 10)); b <- round(rnorm(n,
// 40, 8)); c <- round(rnorm(n, 30, 6)); d <- round(0.5*a + 0.3*b + rnorm(n,
// 0, 6)); e <- round(0.4*c - 0.2*a + rnorm(n, 20, 5)); X <- cbind(a, b, c);
// Y <- cbind(d, e)
const double kData[20][5] = {
    {44, 35, 20, 27, 19}, {50, 40, 30, 51, 24}, {35, 36, 35, 28, 24}, {36, 43, 25, 19, 18},
    {62, 41, 35, 47, 33}, {41, 40, 28, 43, 20}, {63, 38, 17, 38, 8},  {56, 34, 35, 32, 25},
    {50, 38, 34, 33, 19}, {40, 32, 31, 34, 17}, {42, 31, 35, 33, 32}, {47, 32, 29, 32, 17},
    {35, 45, 25, 26, 28}, {47, 27, 33, 33, 21}, {39, 33, 31, 36, 27}, {50, 44, 33, 39, 21},
    {48, 39, 29, 32, 29}, {59, 52, 33, 48, 16}, {44, 35, 39, 26, 34}, {43, 37, 30, 35, 20},
};

Matrix Correlations() {
    Matrix x(20, 5);
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 5; ++j)
            x(i, j) = kData[i][j];
    const Matrix centred = x.rowwise() - x.colwise().mean();
    const Matrix cov = centred.transpose() * centred;
    const Vector sd = cov.diagonal().cwiseSqrt();
    return cov.cwiseQuotient(sd * sd.transpose());
}

// Columns are fixed only up to their sign.
void ExpectColumnsUpToSign(const Matrix& got, const std::vector<double>& byColumn) {
    const Index rows = got.rows();
    for (Index c = 0; c < got.cols(); ++c) {
        const double sign = got(0, c) * byColumn[static_cast<std::size_t>(c * rows)] < 0 ? -1 : 1;
        for (Index r = 0; r < rows; ++r)
            EXPECT_NEAR(sign * got(r, c), byColumn[static_cast<std::size_t>(c * rows + r)], 5e-6)
                << r << "," << c;
    }
}

TEST(CanonicalCorrelationTest, SolutionAgreesWithCancor) {
    const CanonicalSolution s = SolveCanonical(Correlations(), 3, 2);
    ASSERT_FALSE(s.Singular);
    // cancor(X, Y)$cor
    EXPECT_NEAR(s.Correlations(0), 0.657409, 5e-7);
    EXPECT_NEAR(s.Correlations(1), 0.634887, 5e-7);
    EXPECT_NEAR(s.Roots(0), 0.657409 * 0.657409, 1e-6);
    // cs <- cancor(scale(X), scale(Y)); cs$xcoef[, 1:2] * sqrt(n - 1);
    // cs$ycoef * sqrt(n - 1)
    ExpectColumnsUpToSign(s.SetOneWeights, {-0.882515, -0.306047, -0.120320, 0.127908, -0.092921, -1.004264});
    ExpectColumnsUpToSign(s.SetTwoWeights, {-0.978553, 0.144378, -0.219785, -0.992485});
    // The first variate of set 1 points the way of its set-2 partner.
    EXPECT_EQ(s.SetOneWeights(0, 0) * -0.882515 > 0, s.SetTwoWeights(0, 0) * -0.978553 > 0);
    // cor(X, scale(X) %*% A); cor(Y, scale(Y) %*% B)
    ExpectColumnsUpToSign(s.SetOneLoadings, {-0.952756, -0.490236, -0.075988, 0.105287, 0.085714, -0.990275});
    ExpectColumnsUpToSign(s.SetTwoLoadings, {-0.989584, 0.219142, -0.143956, -0.975693});
    // colMeans(L^2) and times cancor(X, Y)$cor^2
    const struct {
        const Vector& got;
        double first, second;
    } shares[] = {{s.SetOneExtracted, 0.384617, 0.333025},
                  {s.SetOneRedundancy, 0.166226, 0.134236},
                  {s.SetTwoExtracted, 0.513650, 0.486350},
                  {s.SetTwoRedundancy, 0.221993, 0.196039}};
    for (const auto& share : shares) {
        EXPECT_NEAR(share.got(0), share.first, 5e-7);
        EXPECT_NEAR(share.got(1), share.second, 5e-7);
    }
}

TEST(CanonicalCorrelationTest, SquaredMultipleCorrelationsAgreeWithLm) {
    // summary(lm(X[, v] ~ Y))$r.squared, then summary(lm(Y[, v] ~ X))$r.squared
    const std::vector<double> r2 = SquaredMultipleCorrelations(Correlations(), 3, 2);
    const std::vector<double> expected = {0.396783, 0.106829, 0.397775, 0.431584, 0.404479};
    ASSERT_EQ(r2.size(), expected.size());
    for (std::size_t i = 0; i < r2.size(); ++i)
        EXPECT_NEAR(r2[i], expected[i], 5e-7) << i;
}

TEST(CanonicalCorrelationTest, RaoTestsFollowTheFormula) {
    // lam <- rev(cumprod(rev(1 - r2))); the F approximation by hand and
    // pf(F, df1, floor(df2), lower.tail = FALSE)
    const CanonicalSolution s = SolveCanonical(Correlations(), 3, 2);
    const std::vector<RaoTest> t = RaoTests(s.Roots, 3, 2, 20);
    ASSERT_EQ(t.size(), 2U);
    EXPECT_NEAR(t[0].Lambda, 0.338938, 5e-7);
    EXPECT_NEAR(t[0].F, 3.588351, 5e-6);
    EXPECT_EQ(t[0].Df1, 6);
    EXPECT_NEAR(t[0].Df2, 30, 1e-12);
    EXPECT_NEAR(t[0].Probability, 0.008441, 5e-7);
    EXPECT_NEAR(t[1].Lambda, 0.596918, 5e-7);
    EXPECT_NEAR(t[1].F, 5.402168, 5e-6);
    EXPECT_NEAR(t[1].Df2, 16, 1e-12);
    EXPECT_NEAR(t[1].Probability, 0.016118, 5e-7);

    // The worked case: k1 = 3, k2 = 2, N = 50, roots 0.5 and 0.2.
    Vector roots(2);
    roots << 0.5, 0.2;
    const std::vector<RaoTest> w = RaoTests(roots, 3, 2, 50);
    EXPECT_NEAR(w[0].Lambda, 0.4, 1e-15);
    EXPECT_NEAR(w[0].Df2, 90, 1e-12);
    EXPECT_NEAR(w[0].F, (1 - std::sqrt(0.4)) / std::sqrt(0.4) * 15, 1e-12);
    EXPECT_NEAR(w[1].Df2, 46, 1e-12);
    EXPECT_NEAR(w[1].F, 5.75, 1e-12);

    // A perfect correlation leaves no F to compute, and never a NaN lambda.
    roots << 1.0000000000000002, 0.2;
    const std::vector<RaoTest> perfect = RaoTests(roots, 3, 2, 50);
    EXPECT_EQ(perfect[0].Lambda, 0);
    EXPECT_TRUE(std::isnan(perfect[0].F));
    EXPECT_EQ(perfect[0].Probability, 0);
}

TEST(CanonicalCorrelationTest, UncorrelatedSetsGiveZeroRootsNotAFailure) {
    // R12 = 0: both roots are 0, a result rather than a singular matrix.
    Matrix r = Matrix::Identity(4, 4);
    r(0, 1) = r(1, 0) = 0.3;
    r(2, 3) = r(3, 2) = -0.2;
    const CanonicalSolution s = SolveCanonical(r, 2, 2);
    ASSERT_FALSE(s.Singular);
    EXPECT_EQ(s.Roots(0), 0);
    EXPECT_EQ(s.Roots(1), 0);
    EXPECT_TRUE(std::isnan(s.SetOneWeights(0, 0)));
    for (Index k = 0; k < 2; ++k)
        EXPECT_NEAR(
            (s.SetTwoWeights.col(k).transpose() * r.bottomRightCorner(2, 2) * s.SetTwoWeights.col(k))(0), 1,
            1e-12);
    const std::vector<RaoTest> t = RaoTests(s.Roots, 2, 2, 30);
    EXPECT_EQ(t[0].Lambda, 1);
    EXPECT_EQ(t[0].F, 0);
    EXPECT_EQ(t[0].Probability, 1);
}

TEST(CanonicalCorrelationTest, SingularSetsAndTheInversion) {
    // Two identical variables in set 1 or in set 2.
    Matrix r = Matrix::Identity(4, 4);
    r(0, 1) = r(1, 0) = 1;
    r(0, 2) = r(2, 0) = r(1, 2) = r(2, 1) = 0.5;
    EXPECT_TRUE(SolveCanonical(r, 2, 2).Singular);
    EXPECT_TRUE(SquaredMultipleCorrelations(r, 2, 2).empty());
    Matrix r2 = Matrix::Identity(4, 4);
    r2(2, 3) = r2(3, 2) = 1;
    r2(0, 2) = r2(2, 0) = r2(0, 3) = r2(3, 0) = 0.5;
    EXPECT_TRUE(SolveCanonical(r2, 2, 2).Singular);

    // The inverse of a positive definite matrix.
    Matrix a(3, 3);
    a << 4, 1, 0.5, 1, 3, 0.2, 0.5, 0.2, 2;
    Matrix inverse = a;
    ASSERT_TRUE(InvertInOrder(inverse, 1e-12));
    EXPECT_TRUE((inverse * a).isIdentity(1e-12));
    // The pivot test is signed: a negative first pivot fails although a
    // search for a pivot would have found one.
    Matrix negative(2, 2);
    negative << -1, 0, 0, 1;
    EXPECT_FALSE(InvertInOrder(negative, 1e-12));
}

} // namespace
} // namespace stats
