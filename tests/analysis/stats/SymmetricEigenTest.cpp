// The symmetric eigen decomposition and the sweep inversion against R, with
// the order of equal eigenvalues and the singular matrices they refuse.

#include "analysis/stats/SymmetricEigen.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// cor(X) of the four variables of the components procedure's test study
// (a, b, c, d; see PrincipalComponentsTest.cpp).
stats::Matrix SampleCorrelation() {
    stats::Matrix r(4, 4);
    r << 1.0000000000, 0.9856430509, -0.9763438046, -0.3105854879, //
        0.9856430509, 1.0000000000, -0.9887083198, -0.2529809890,  //
        -0.9763438046, -0.9887083198, 1.0000000000, 0.1856676813,  //
        -0.3105854879, -0.2529809890, 0.1856676813, 1.0000000000;
    return r;
}

TEST(SymmetricEigenTest, EigenvaluesAndVectorsAgreeWithR) {
    const stats::SymmetricEigenResult e = stats::DecomposeSymmetric(SampleCorrelation());
    ASSERT_TRUE(e.PositiveDefinite());
    // R: e <- eigen(cor(X)); e$values; e$vectors
    const double values[] = {3.05815558436462, 0.91749622361731, 0.01579989224179, 0.00854829977628};
    const double vectors[4][4] = {{0.5681430184, 0.05157157542, 0.80182414602, -0.17785365358},
                                  {0.5665219348, 0.11626324161, -0.23565375083, 0.78102693021},
                                  {-0.5602388269, -0.18807463970, 0.54165992678, 0.59780005891},
                                  {-0.2059098462, 0.97388457281, 0.09027664321, 0.03162438545}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(e.Values(k), values[k], 1e-9) << k;
        // Each vector is fixed up to its sign.
        const double sign = e.Vectors(0, k) * vectors[0][k] < 0 ? -1 : 1;
        for (int v = 0; v < 4; ++v)
            EXPECT_NEAR(sign * e.Vectors(v, k), vectors[v][k], 1e-8) << v << "," << k;
    }
    // The upper triangle is never read.
    stats::Matrix lower = SampleCorrelation();
    lower.triangularView<Eigen::StrictlyUpper>().setConstant(99);
    EXPECT_NEAR(stats::DecomposeSymmetric(lower).Values(0), values[0], 1e-9);
}

TEST(SymmetricEigenTest, EqualEigenvaluesTakeTheLaterIndexFirst) {
    const struct {
        int order;
        int firstUnit[3]; // the unit vector in each column
    } cases[] = {{2, {1, 0, 0}}, {3, {2, 0, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        const auto e = stats::DecomposeSymmetric(stats::Matrix::Identity(c.order, c.order));
        ASSERT_TRUE(e.PositiveDefinite());
        for (int k = 0; k < c.order; ++k) {
            EXPECT_EQ(e.Values(k), 1.0);
            EXPECT_EQ(std::abs(e.Vectors(c.firstUnit[k], k)), 1.0);
        }
    }
    stats::Matrix diagonal = stats::Matrix::Zero(3, 3);
    diagonal.diagonal() << 2, 5, 3;
    const auto e = stats::DecomposeSymmetric(diagonal);
    EXPECT_EQ(e.Values, (stats::Vector(3) << 5, 3, 2).finished());
    EXPECT_EQ(std::abs(e.Vectors(1, 0)), 1.0);
}

TEST(SymmetricEigenTest, ZeroOrNegativeSmallestEigenvalueIsRefused) {
    stats::Matrix ones = stats::Matrix::Constant(3, 3, 1.0); // eigenvalues 3, 0, 0
    const auto e = stats::DecomposeSymmetric(ones);
    EXPECT_TRUE(e.Converged);
    EXPECT_NEAR(e.Values(0), 3, 1e-12);
    EXPECT_FALSE(e.PositiveDefinite());
    const stats::Matrix one = stats::Matrix::Constant(1, 1, 2.5);
    EXPECT_TRUE(stats::DecomposeSymmetric(one).PositiveDefinite());
    EXPECT_FALSE(stats::DecomposeSymmetric(stats::Matrix::Constant(1, 1, 0.0)).PositiveDefinite());
}

TEST(SymmetricEigenTest, SweepInverseGivesTheInflationFactorsOfR) {
    const auto inverse = stats::InvertBySweeps(SampleCorrelation());
    ASSERT_TRUE(inverse);
    // R: diag(solve(cor(X)))
    const double vif[] = {44.500364929, 74.994009900, 60.516025188, 1.680415137};
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR((*inverse)(j, j), vif[j], 2e-6 * vif[j]) << j;
    EXPECT_TRUE(((*inverse) * SampleCorrelation()).isIdentity(1e-6));

    EXPECT_EQ(*stats::InvertBySweeps(stats::Matrix::Identity(3, 3)), stats::Matrix::Identity(3, 3));
    // A variable that repeats the first exactly leaves a zero pivot.
    stats::Matrix same = stats::Matrix::Identity(3, 3);
    same(0, 2) = same(2, 0) = 1;
    EXPECT_FALSE(stats::InvertBySweeps(same));
}

} // namespace
