// The binary-outcome links far into their tails, the normal quantile and
// the sweep inversion with its refusal of (nearly) dependent columns.

#include "analysis/stats/LogitModelMath.h"

#include <gtest/gtest.h>

#include <Eigen/LU>
#include <cmath>

namespace {

using stats::BinaryLink;

TEST(LogitModelMathTest, LinksAgreeWithRIntoTheTails) {
    // Rscript -e 'options(digits=16); c(pnorm(-40, log.p=TRUE), plogis(-800, log.p=TRUE),
    //   plogis(30, log.p=TRUE), pnorm(1.96), dnorm(1.5), plogis(1))'
    //   -804.6084420137538 -800 -9.357622968839737e-14 0.9750021048517796 0.1295175956658917
    //   0.7310585786300049
    const struct {
        BinaryLink link;
        double eta;
        double logP1, logP0, p1;
    } cases[] = {
        {BinaryLink::Probit, -40, -804.6084420137538, 0, 0},
        {BinaryLink::Probit, 40, 0, -804.6084420137538, 1},
        {BinaryLink::Logit, -800, -800, 0, 0},
        {BinaryLink::Logit, 30, -9.357622968839737e-14, -30.00000000000009, 1},
        {BinaryLink::Probit, 1.96, std::log(0.9750021048517796), std::log1p(-0.9750021048517796),
         0.9750021048517796},
        {BinaryLink::Logit, 1, std::log(0.7310585786300049), std::log1p(-0.7310585786300049),
         0.7310585786300049},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eta);
        const stats::LinkValues v = stats::EvaluateBinaryLink(c.link, c.eta);
        EXPECT_NEAR(v.LogP1, c.logP1, 1e-9 * (1 + std::abs(c.logP1)));
        EXPECT_NEAR(v.LogP0, c.logP0, 1e-9 * (1 + std::abs(c.logP0)));
        EXPECT_NEAR(v.P1, c.p1, 1e-12);
        EXPECT_TRUE(std::isfinite(v.ScoreWeight(1)) && std::isfinite(v.ScoreWeight(0)));
    }
    EXPECT_NEAR(stats::EvaluateBinaryLink(BinaryLink::Probit, 1.5).Density, 0.1295175956658917, 1e-15);
    // The logistic score is y - p, its information p(1 - p).
    const stats::LinkValues l = stats::EvaluateBinaryLink(BinaryLink::Logit, 1);
    EXPECT_NEAR(l.ScoreWeight(1), 1 - 0.7310585786300049, 1e-15);
    EXPECT_NEAR(l.ScoreWeight(0), -0.7310585786300049, 1e-15);
    EXPECT_NEAR(l.InformationWeight, 0.7310585786300049 * (1 - 0.7310585786300049), 1e-15);
}

TEST(LogitModelMathTest, NormalQuantileAgreesWithR) {
    // Rscript -e 'options(digits=16); c(qnorm(0.975), qnorm(1e-10))' 1.959963984540054 -6.361340902404056
    EXPECT_NEAR(stats::NormalQuantile(0.975), 1.959963984540054, 1e-13);
    EXPECT_NEAR(stats::NormalQuantile(1e-10), -6.361340902404056, 1e-11);
    EXPECT_NEAR(stats::NormalQuantile(0.5), 0, 1e-15);
    EXPECT_NEAR(stats::LinkOfProbability(BinaryLink::Logit, 0.8), std::log(4.0), 1e-15);
}

TEST(LogitModelMathTest, SweepInvertsAndRefusesDependentColumns) {
    // Rscript -e 'A <- matrix(c(4,2,1, 2,5,3, 1,3,6),3); options(digits=16); solve(A)'
    stats::Matrix a(3, 3);
    a << 4, 2, 1, 2, 5, 3, 1, 3, 6;
    stats::Matrix expected(3, 3);
    expected << 0.31343283582089554, -0.1343283582089552, 0.01492537313432835, -0.13432835820895522,
        0.3432835820895522, -0.14925373134328357, 0.01492537313432836, -0.1492537313432836,
        0.23880597014925373;
    stats::Matrix inverse = a;
    ASSERT_TRUE(stats::SweepInvert(inverse));
    EXPECT_LT((inverse - expected).cwiseAbs().maxCoeff(), 1e-14);
    // A larger one against Eigen's own inverse.
    stats::Matrix x = stats::Matrix::Random(30, 8);
    stats::Matrix big = x.transpose() * x;
    stats::Matrix swept = big;
    ASSERT_TRUE(stats::SweepInvert(swept));
    EXPECT_LT((swept - big.inverse()).cwiseAbs().maxCoeff(), 1e-9 * big.inverse().cwiseAbs().maxCoeff());

    // Exactly and nearly dependent columns (the third is the sum of the
    // first two, up to rounding), and a matrix that is not positive.
    stats::Matrix dependent = x.leftCols(3);
    dependent.col(2) = dependent.col(0) + dependent.col(1) * (1 + 1e-15);
    stats::Matrix singular = dependent.transpose() * dependent;
    EXPECT_FALSE(stats::SweepInvert(singular));
    stats::Matrix negative(2, 2);
    negative << 1, 2, 2, 1;
    EXPECT_FALSE(stats::SweepInvert(negative));
}

} // namespace
