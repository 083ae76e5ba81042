// The shared least-squares mathematics against R: the one-pass line sums,
// Gauss-Jordan inversion, interval half-widths, the critical t of a level,
// the downdated lagged autocorrelations and the Durbin-Watson statistic.

#include "analysis/stats/LeastSquares.h"

#include <gtest/gtest.h>

#include <Eigen/LU>
#include <cmath>
#include <vector>

namespace {

const std::vector<double> kX = {1.5, 2.0, 3.5, 4.0, 5.5, 6.0, 7.5, 8.0, 9.5, 11.5, 12.0, 13.5};
const std::vector<double> kY = {2.10,  3.95,  5.20,  8.10,  9.00,  12.85,
                                14.20, 17.65, 18.30, 24.40, 23.10, 29.90};

TEST(LineSums, SlopeAndInterceptAgreeWithLmEvenFarFromZero) {
    // Rscript -e 'x <- c(1.5,2,3.5,4,5.5,6,7.5,8,9.5,11.5,12,13.5);
    //   y <- c(2.1,3.95,5.2,8.1,9,12.85,14.2,17.65,18.3,24.4,23.1,29.9); print(coef(lm(y ~ x)), digits=10)'
    //   -1.371318708 2.191784905
    // Raw sums would lose every digit of Cxx at an offset of 1e9 (x² near
    // 1e18 against a spread of 170); the centred sums keep seven or more.
    for (double offset : {0.0, 1e9}) {
        const double tolerance = offset == 0 ? 1e-9 : 1e-7;
        stats::LineSums sums;
        for (std::size_t i = 0; i < kX.size(); ++i)
            sums.Add(kX[i] + offset, kY[i]);
        const double slope = sums.Cxy() / sums.Cxx();
        EXPECT_NEAR(slope, 2.191784905, tolerance) << offset;
        EXPECT_NEAR(sums.MeanY() - slope * (sums.MeanX() - offset), -1.371318708, 1e-6) << offset;
    }
}

TEST(InvertMatrix, AgreesWithRSolveAndEigen) {
    // Rscript -e 'A <- matrix(c(4,2,.5, 2,5,1, .5,1,3), 3); print(solve(A), digits=12)'
    stats::Matrix a(3, 3);
    a << 4, 2, 0.5, 2, 5, 1, 0.5, 1, 3;
    stats::Matrix inverse = a;
    ASSERT_TRUE(stats::InvertMatrix(inverse));
    EXPECT_NEAR(inverse(0, 0), 0.3128491620112, 1e-12);
    EXPECT_NEAR(inverse(0, 1), -0.1229050279330, 1e-12);
    EXPECT_NEAR(inverse(2, 2), 0.3575418994413, 1e-12);
    EXPECT_TRUE(inverse.isApprox(a.inverse(), 1e-12));

    // A zero on the diagonal needs the pivot search and the final column swaps.
    // Rscript -e 'print(solve(matrix(c(0,1,2, 1,0,3, 4,-3,8), 3, byrow=TRUE)))'
    stats::Matrix b(3, 3);
    b << 0, 1, 2, 1, 0, 3, 4, -3, 8;
    stats::Matrix expected(3, 3);
    expected << -4.5, 7, -1.5, -2, 4, -1, 1.5, -2, 0.5;
    ASSERT_TRUE(stats::InvertMatrix(b));
    EXPECT_TRUE(b.isApprox(expected, 1e-12)) << b;

    stats::Matrix singular(2, 2);
    singular << 1, 2, 2, 4;
    EXPECT_FALSE(stats::InvertMatrix(singular));
}

TEST(IntervalHalfWidth, AgreesWithPredictAndTheOneVariableForm) {
    // fit <- lm(y ~ x) on kX, kY; predict(fit, data.frame(x=c(1.5, 8)), interval="confidence")
    //   1.91635865 [0.420941419, 3.411775882]; 16.16296053 [15.288526758, 17.037394310]
    // interval="prediction", level=0.90: 1.91635865 [-0.7652223804, 4.597939681]
    // qt(0.975, 10) = 2.22813885199; qt(0.95, 10) = 1.81246112281; sigma 1.318540844
    stats::LineSums sums;
    for (std::size_t i = 0; i < kX.size(); ++i)
        sums.Add(kX[i], kY[i]);
    const double se = 1.318540844;
    struct Case {
        double x, t;
        stats::IntervalKind kind;
        double half;
    } cases[] = {
        {1.5, 2.22813885199, stats::IntervalKind::Confidence, 3.411775882 - 1.91635865},
        {8.0, 2.22813885199, stats::IntervalKind::Confidence, 17.037394310 - 16.16296053},
        {1.5, 1.81246112281, stats::IntervalKind::Prediction, 4.597939681 - 1.91635865},
        {8.0, 1.81246112281, stats::IntervalKind::None, 0.0},
    };
    for (const Case& c : cases) {
        const double h =
            stats::LineIntervalHalfWidth(c.x, sums.MeanX(), sums.VarianceX(), 12, c.t, se, c.kind);
        EXPECT_NEAR(h, c.half, 1e-7) << c.x;
        // The matrix form with the 1 x 1 inverse cross-product gives the same.
        stats::Matrix inverse(1, 1);
        inverse(0, 0) = 1 / sums.Cxx();
        stats::Vector x(1), mean(1);
        x(0) = c.x;
        mean(0) = sums.MeanX();
        EXPECT_NEAR(stats::IntervalHalfWidth(inverse, x, mean, 12, c.t, se, c.kind), h, 1e-12);
    }
}

TEST(CriticalTOfPercent, IsTheTQuantileWithoutAnUpperBound) {
    // Rscript -e 'cat(format(c(qt(0.975,20), qt(0.9995,3), qt(0.9995,1), qt(0.95,10), qt(0.995,500)),
    // digits=12))'
    //   2.08596344727 12.92397863669 636.61924876879 1.81246112281 2.58569783514
    struct Case {
        double level, df, t;
    } cases[] = {{95, 20, 2.08596344727}, {99.9, 3, 12.92397863669}, {99.9, 1, 636.61924876879},
                 {90, 10, 1.81246112281}, {99, 500, 2.58569783514},  {0, 10, 0.0}};
    for (const Case& c : cases) {
        const auto t = stats::CriticalTOfPercent(c.level, c.df);
        ASSERT_TRUE(t.has_value()) << c.level;
        EXPECT_NEAR(*t, c.t, 1e-9 * std::max(1.0, c.t)) << c.level << " " << c.df;
    }
    EXPECT_FALSE(stats::CriticalTOfPercent(95, 0.5).has_value());
    EXPECT_FALSE(stats::CriticalTOfPercent(100, 10).has_value());
}

TEST(LaggedAutocorrelations, FollowTheDowndatingAlgorithm) {
    // The residuals of lm(y ~ x) on kX, kY and this R transcription of the
    // downdating:
    //   acfd <- function(e, L) { n <- length(e); mL <- mT <- mean(e); vL <- vT <- var(e); m <- n + 1
    //     out <- c(); for (j in 1:L) { m <- m - 1; r <- 0
    //       if (m > 3) { eT <- e[j]; mT2 <- (m*mT - eT)/(m-1); eL <- e[m]; mL2 <- (m*mL - eL)/(m-1)
    //         vT2 <- (m*vT - (eT-mT)^2)/(m-1) - (mT2-mT)^2
    //         if (vT2 > 1e-14) { vL2 <- (m*vL - (eL-mL)^2)/(m-1) - (mL2-mL)^2
    //           if (vL2 > 1e-14) { C <- sum(e[1:(m-1)]*e[(1+j):(m-1+j)])/(m-1)
    //             r <- max(-1, min(1, (C - mT2*mL2)/sqrt(vT2*vL2))) }
    //           vL <- vL2 }
    //         mT <- mT2; mL <- mL2; vT <- vT2 }
    //       out <- c(out, r) }; out }
    //   e <- resid(lm(y ~ x)); acfd(e, 4) = -0.7696534887 0.7285047081 -0.8371595319 0.6995010708
    //   cor(e[1:11], e[2:12]) = -0.8472165 (the plain correlation differs: the
    //   start uses the whole series' sample variance)
    //   sum(diff(e)^2)/sum(e^2) = 3.367077479
    stats::LineSums sums;
    for (std::size_t i = 0; i < kX.size(); ++i)
        sums.Add(kX[i], kY[i]);
    const double slope = sums.Cxy() / sums.Cxx();
    const double intercept = sums.MeanY() - slope * sums.MeanX();
    std::vector<double> e;
    double mean = 0;
    for (std::size_t i = 0; i < kX.size(); ++i) {
        e.push_back(kY[i] - (slope * kX[i] + intercept));
        mean += e.back() / 12;
    }
    double variance = 0;
    for (double v : e)
        variance += (v - mean) * (v - mean) / 11;
    const std::vector<double> r = stats::LaggedAutocorrelations(e, mean, variance, 4);
    const double expected[] = {-0.7696534887, 0.7285047081, -0.8371595319, 0.6995010708};
    ASSERT_EQ(r.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(r[k], expected[k], 1e-9) << k;
    EXPECT_NEAR(*stats::DurbinWatson(e), 3.367077479, 1e-9);

    // Three values: the only lag is 0. A constant series has no statistic.
    EXPECT_EQ(stats::LaggedAutocorrelations({1, -1, 1}, 1.0 / 3, 4.0 / 3, 1), std::vector<double>{0.0});
    // R: e <- c(1,-1,1); sum(diff(e)^2)/sum(e^2) = 2.666667
    EXPECT_NEAR(*stats::DurbinWatson({1, -1, 1}), 8.0 / 3, 1e-12);
    EXPECT_FALSE(stats::DurbinWatson({0, 0, 0}).has_value());
}

} // namespace
