// Sums of cross-products, covariance and correlation matrices against R and
// against Eigen's own arithmetic on the whole data matrix.

#include "analysis/stats/CrossProducts.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using stats::Index;
using stats::Matrix;
using stats::Vector;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Eight cases of three variables; R:
//   X <- cbind(c(2,4,4,5,7,9,3,6), c(10,12,11,15,18,21,9,14), c(1.5,0.5,2.5,2,3.5,1,4,0))
//   w <- c(1,2,1,3,1,2,1,1)                    (whole weights: E <- X[rep(1:8, w),] repeats the cases)
//   v <- c(0.5,1.5,1,2.5,1,0.75,1.25,1)        (fractional weights)
//   f <- function(m) print(formatC(m, digits=12, format="g"), quote=FALSE)
const std::vector<std::array<double, 3>> kRows = {
    {2, 10, 1.5}, {4, 12, 0.5}, {4, 11, 2.5}, {5, 15, 2}, {7, 18, 3.5}, {9, 21, 1}, {3, 9, 4}, {6, 14, 0},
};
const std::vector<double> kWholeWeights = {1, 2, 1, 3, 1, 2, 1, 1};
const std::vector<double> kFractionalWeights = {0.5, 1.5, 1, 2.5, 1, 0.75, 1.25, 1};

Matrix Of(std::initializer_list<std::initializer_list<double>> rows) {
    Matrix m(static_cast<Index>(rows.size()), static_cast<Index>(rows.begin()->size()));
    Index i = 0;
    for (const auto& row : rows) {
        Index j = 0;
        for (double v : row)
            m(i, j++) = v;
        ++i;
    }
    return m;
}

stats::CrossProducts Accumulate(const std::vector<std::array<double, 3>>& rows,
                                const std::vector<double>& weights, double shift = 0) {
    stats::CrossProductAccumulator sums(3);
    for (size_t i = 0; i < rows.size(); ++i) {
        std::array<double, 3> row = rows[i];
        for (double& v : row)
            v += shift;
        sums.Add(row, weights[i]);
    }
    return sums.Sums();
}

void ExpectMatrixNear(const Matrix& actual, const Matrix& expected, double tolerance) {
    ASSERT_EQ(actual.rows(), expected.rows());
    ASSERT_EQ(actual.cols(), expected.cols());
    for (Index i = 0; i < expected.rows(); ++i)
        for (Index j = 0; j < expected.cols(); ++j)
            EXPECT_NEAR(actual(i, j), expected(i, j), tolerance) << "(" << i << ", " << j << ")";
}

TEST(CrossProducts, WholeWeightsCountAsRepeatedCases) {
    // f(colMeans(E)); f(cov(E)); f(cor(E))
    const auto sums = Accumulate(kRows, kWholeWeights);
    EXPECT_EQ(sums.Weight, 12);
    EXPECT_EQ(sums.Cases, 8);
    ExpectMatrixNear(sums.Means, Of({{5.25}, {14.4166666667}, {1.70833333333}}), 1e-9);
    const auto covariance = stats::CovarianceOf(sums);
    ASSERT_TRUE(covariance);
    ExpectMatrixNear(*covariance,
                     Of({{4.75, 8.34090909091, -0.556818181818},
                         {8.34090909091, 15.7196969697, -0.912878787879},
                         {-0.556818181818, -0.912878787879, 1.47537878788}}),
                     1e-9);
    const Matrix correlation = stats::CorrelationOf(sums);
    ExpectMatrixNear(correlation,
                     Of({{1, 0.965260418879, -0.210336593238},
                         {0.965260418879, 1, -0.189556754022},
                         {-0.210336593238, -0.189556754022, 1}}),
                     1e-10);
    EXPECT_TRUE(correlation == Matrix(correlation.transpose())) << "exactly symmetric";
    EXPECT_TRUE(sums.Deviations == Matrix(sums.Deviations.transpose())) << "exactly symmetric";
}

TEST(CrossProducts, FractionalWeightsAgreeWithRAndWithEigenOnTheWholeMatrix) {
    // m <- colSums(v*X)/sum(v); D <- sweep(X, 2, m); f(m)
    // f(crossprod(sqrt(v)*D)/(sum(v)-1)); f(crossprod(sqrt(v)*D)/sum(v)); f(cov.wt(X, v, cor=TRUE)$cor)
    const auto sums = Accumulate(kRows, kFractionalWeights);
    EXPECT_DOUBLE_EQ(sums.Weight, 9.5);
    ExpectMatrixNear(sums.Means, Of({{4.94736842105}, {13.7368421053}, {1.92105263158}}), 1e-9);
    ExpectMatrixNear(*stats::CovarianceOf(sums),
                     Of({{3.40866873065, 6.2786377709, -0.534055727554},
                         {6.2786377709, 12.8049535604, -0.934984520124},
                         {-0.534055727554, -0.934984520124, 1.8459752322}}),
                     1e-9);
    ExpectMatrixNear(*stats::CovarianceOf(sums, stats::CovarianceDivisor::Weight),
                     Of({{3.04986149584, 5.61772853186, -0.47783933518},
                         {5.61772853186, 11.4570637119, -0.836565096953},
                         {-0.47783933518, -0.836565096953, 1.65166204986}}),
                     1e-9);
    ExpectMatrixNear(stats::CorrelationOf(sums),
                     Of({{1, 0.95035097833, -0.212902736654},
                         {0.95035097833, 1, -0.192310271896},
                         {-0.212902736654, -0.192310271896, 1}}),
                     1e-10);

    // Eigen on the data matrix: raw sums X'V1, X'VX into CrossProductsFromSums,
    // and the centred product (X - 1m')'V(X - 1m') directly.
    Matrix x(8, 3);
    for (Index i = 0; i < 8; ++i)
        for (Index j = 0; j < 3; ++j)
            x(i, j) = kRows[static_cast<size_t>(i)][static_cast<size_t>(j)];
    const Vector v = Eigen::Map<const Vector>(kFractionalWeights.data(), 8);
    const auto fromSums =
        stats::CrossProductsFromSums(v.sum(), x.transpose() * v, x.transpose() * v.asDiagonal() * x);
    ASSERT_TRUE(fromSums);
    ExpectMatrixNear(fromSums->Means, sums.Means, 1e-12);
    ExpectMatrixNear(fromSums->Deviations, sums.Deviations, 1e-10);
    const Matrix centred = x.rowwise() - sums.Means.transpose();
    ExpectMatrixNear(sums.Deviations, centred.transpose() * v.asDiagonal() * centred, 1e-10);
}

TEST(CrossProducts, LargeMeansKeepTheirSpread) {
    // Raw sums of squares of values near 1e8 are near 1e17, where a double has
    // no digit left for a spread of a few units; the running sums keep it.
    // S <- 1e8 + X; f(cov(S[rep(1:8, w),]))
    const auto sums = Accumulate(kRows, kWholeWeights, 1e8);
    ExpectMatrixNear(*stats::CovarianceOf(sums),
                     Of({{4.75, 8.34090909091, -0.556818181818},
                         {8.34090909091, 15.7196969697, -0.912878787879},
                         {-0.556818181818, -0.912878787879, 1.47537878788}}),
                     1e-6);
}

TEST(CrossProducts, WeightsNotAboveZeroAndVariablesWithoutSpread) {
    stats::CrossProductAccumulator sums(3);
    const std::array<double, 3> first{1, 5, 2};
    const std::array<double, 3> second{3, 5, 8};
    sums.Add(first, 1);
    for (double weight : {0.0, -2.0, kNaN})
        sums.Add(std::array<double, 3>{100, 100, 100}, weight);
    sums.Add(std::array<double, 2>{100, 100}, 1);
    EXPECT_EQ(sums.Sums().Cases, 1) << "weights not above 0 and short rows add nothing";
    // One case: no sample covariance, but a covariance over W.
    EXPECT_FALSE(stats::CovarianceOf(sums.Sums()));
    ASSERT_TRUE(stats::CovarianceOf(sums.Sums(), stats::CovarianceDivisor::Weight));

    sums.Add(second, 1);
    const auto result = sums.Sums();
    ExpectMatrixNear(result.Means, Of({{2}, {5}, {5}}), 0);
    // The second variable does not vary: its row and column are NaN, the
    // others still correlate (two points: exactly 1).
    const Matrix r = stats::CorrelationOf(result);
    EXPECT_EQ(r(0, 0), 1);
    EXPECT_NEAR(r(0, 2), 1, 1e-15);
    EXPECT_NEAR(r(2, 0), 1, 1e-15);
    for (Index j = 0; j < 3; ++j) {
        EXPECT_TRUE(std::isnan(r(1, j))) << j;
        EXPECT_TRUE(std::isnan(r(j, 1))) << j;
    }

    EXPECT_FALSE(stats::CrossProductsFromSums(0, Vector::Zero(2), Matrix::Zero(2, 2)));
    EXPECT_FALSE(stats::CrossProductsFromSums(3, Vector::Zero(2), Matrix::Zero(3, 3)));
}

TEST(CrossProducts, PairwiseDeletionMatchesRPairwiseCompleteObservations) {
    // P <- X; P[2,1] <- NA; P[5,2] <- NA; P[7,3] <- NA; P[8,1] <- NA; PE <- P[rep(1:8, w),]
    // f(cov(PE, use="pairwise.complete.obs")); f(cor(PE, use="pairwise.complete.obs"))
    auto rows = kRows;
    rows[1][0] = kNaN;
    rows[4][1] = kNaN;
    rows[6][2] = kNaN;
    rows[7][0] = kNaN;
    stats::PairwiseAccumulator pairs(3);
    for (size_t i = 0; i < rows.size(); ++i)
        pairs.Add(rows[i], kWholeWeights[i]);
    const auto& sums = pairs.Sums();
    // Weight of the cases with x1: 12 less cases 2 (weight 2) and 8 (1); with
    // x1 and x2: also less case 5 (1).
    EXPECT_EQ(sums.Weight(0, 0), 9);
    EXPECT_EQ(sums.Weight(0, 1), 8);
    EXPECT_EQ(sums.Weight(1, 0), 8);
    ExpectMatrixNear(stats::CovarianceOf(sums),
                     Of({{6.02777777778, 11.3928571429, -0.517857142857},
                         {11.3928571429, 15.8909090909, -0.366666666667},
                         {-0.517857142857, -0.366666666667, 1.05}}),
                     1e-9);
    const Matrix correlation = stats::CorrelationOf(sums);
    ExpectMatrixNear(correlation,
                     Of({{1, 0.972249245032, -0.259042175099},
                         {0.972249245032, 1, -0.117006564156},
                         {-0.259042175099, -0.117006564156, 1}}),
                     1e-10);
    EXPECT_TRUE(correlation == Matrix(correlation.transpose()));

    // Without a missing value the pairs are the listwise sums.
    stats::PairwiseAccumulator complete(3);
    for (size_t i = 0; i < kRows.size(); ++i)
        complete.Add(kRows[i], kFractionalWeights[i]);
    const auto listwise = Accumulate(kRows, kFractionalWeights);
    ExpectMatrixNear(complete.Sums().Deviations, listwise.Deviations, 1e-12);
    ExpectMatrixNear(stats::CorrelationOf(complete.Sums()), stats::CorrelationOf(listwise), 1e-12);

    // A pair without cases, or with one case, has no covariance.
    stats::PairwiseAccumulator apart(2);
    apart.Add(std::array<double, 3>{7, 7, 7}, 1); // a row of another length
    apart.Add(std::array<double, 2>{1, kNaN}, 1);
    apart.Add(std::array<double, 2>{kNaN, 2}, 1);
    apart.Add(std::array<double, 2>{3, 4}, 1);
    const Matrix c = stats::CovarianceOf(apart.Sums());
    EXPECT_EQ(c(0, 0), 2);
    EXPECT_TRUE(std::isnan(c(0, 1)));
    EXPECT_TRUE(std::isnan(stats::CorrelationOf(apart.Sums())(0, 1)));
}

TEST(CrossProducts, SolversOnTheSumsGiveRsRegressionAndEigenvalues) {
    // What regression and components will do with the sums, through Eigen's
    // own solvers. f(coef(lm(X[,3] ~ X[,1] + X[,2], weights=v)))
    // f(eigen(cov.wt(X, v, cor=TRUE)$cor)$values)
    const auto sums = Accumulate(kRows, kFractionalWeights);
    const Matrix& d = sums.Deviations;
    const Vector slopes = d.topLeftCorner(2, 2).ldlt().solve(d.topRightCorner(2, 1));
    const double intercept = sums.Means(2) - slopes.dot(sums.Means.head(2));
    EXPECT_NEAR(intercept, 2.51447776629, 1e-9);
    EXPECT_NEAR(slopes(0), -0.229058945191, 1e-10);
    EXPECT_NEAR(slopes(1), 0.0392967942089, 1e-10);

    const Eigen::SelfAdjointEigenSolver<Matrix> solver(stats::CorrelationOf(sums));
    ASSERT_EQ(solver.info(), Eigen::Success);
    // Eigen lists them ascending, R descending.
    ExpectMatrixNear(solver.eigenvalues(), Of({{0.0494153587513}, {0.920522613602}, {2.03006202765}}), 1e-10);
}

} // namespace
