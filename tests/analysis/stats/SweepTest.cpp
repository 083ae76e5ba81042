// The sweep operator against Eigen's inverse and R on the cement data's
// correlation matrix.

#include "analysis/stats/Sweep.h"

#include <gtest/gtest.h>

#include <Eigen/LU>

namespace {

// cor(d[, c("x1", "x2", "y")]) of the cement data (see StepwiseRunTest).
stats::Matrix Correlations() {
    stats::Matrix r(3, 3);
    r << 1, 0.2285794703, 0.7307174720, 0.2285794703, 1, 0.8162525698, 0.7307174720, 0.8162525698, 1;
    return r;
}

TEST(Sweep, EnteringGivesInverseBetasAndResidualAndRemovingRestores) {
    const stats::Matrix r = Correlations();
    stats::Matrix m = r.triangularView<Eigen::Upper>();
    ASSERT_TRUE(stats::SweepVariable(m, 0, -1));
    ASSERT_TRUE(stats::SweepVariable(m, 1, -1));
    // The swept block is minus the inverse of the independents' block.
    const stats::Matrix inverse = r.topLeftCorner(2, 2).inverse();
    EXPECT_NEAR(m(0, 0), -inverse(0, 0), 1e-12);
    EXPECT_NEAR(m(0, 1), -inverse(0, 1), 1e-12);
    EXPECT_NEAR(m(1, 1), -inverse(1, 1), 1e-12);
    // coef(lm(scale(y) ~ scale(x1) + scale(x2))): 0.5741367 0.6850167;
    // 1 - summary(lm(y ~ x1 + x2, d))$r.squared = 0.0213216255
    EXPECT_NEAR(m(0, 2), 0.5741367, 1e-6);
    EXPECT_NEAR(m(1, 2), 0.6850167, 1e-6);
    EXPECT_NEAR(m(2, 2), 0.0213216, 1e-6);
    ASSERT_TRUE(stats::SweepVariable(m, 1, 1));
    ASSERT_TRUE(stats::SweepVariable(m, 0, 1));
    const stats::Matrix upper = r.triangularView<Eigen::Upper>();
    EXPECT_LT((m - upper).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_EQ(m(1, 0), 0.0) << "the lower triangle stays untouched";
}

TEST(Sweep, ZeroPivotLeavesTheMatrix) {
    stats::Matrix m = stats::Matrix::Zero(2, 2);
    m(1, 1) = 1;
    const stats::Matrix before = m;
    EXPECT_FALSE(stats::SweepVariable(m, 0, -1));
    EXPECT_EQ(m, before);
}

} // namespace
