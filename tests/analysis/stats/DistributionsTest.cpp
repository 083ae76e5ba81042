#include "analysis/stats/Distributions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr double kTolerance = 1e-6;

struct TCase {
    double t, df, expected;
};
struct FCase {
    double f, df1, df2, expected;
};
struct ChiCase {
    double x, df, expected;
};
struct ZCase {
    double z, expected;
};

TEST(ProbabilityOfT, MatchesRTwoTailedT) {
    // Rscript -e 't <- c(2.228,2,2.5,0.5,1,3.5,12.706,1.96,2.5,-2.1,8,4,0.01);
    //   d <- c(10,10,3,1,2,5,1,120,999,25,30,200,7); formatC(2*pt(-abs(t), d), digits=10, format="g")'
    const TCase cases[] = {
        {2.228, 10, 0.05001177182}, {2, 10, 0.07338803477},     {2.5, 3, 0.08770664701},
        {0.5, 1, 0.7048327647},     {1, 2, 0.4226497308},       {3.5, 5, 0.01728443179},
        {12.706, 1, 0.05000080236}, {1.96, 120, 0.05231367645}, {2.5, 999, 0.01257872758},
        {-2.1, 25, 0.04598428419},  {8, 30, 6.265822476e-09},   {4, 200, 8.913095219e-05},
        {0.01, 7, 0.9923003176},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ProbabilityOfT(c.t, c.df), c.expected, kTolerance) << "t=" << c.t << " df=" << c.df;
}

TEST(ProbabilityOfT, DegreesOfFreedomAreRoundedAndNeverCapped) {
    // Rscript -e 'print(c(2*pt(-2,1000), 2*pt(-2,5000), 2*pt(-2,10), 2*pt(-2,11)), digits=15)'
    // 0.0457703464932517 0.0455542599882940 0.0733880347707404 0.0708039550713231
    for (double df : {1000.0, 1000.4}) {
        double caller = df;
        EXPECT_NEAR(ProbabilityOfT(2, caller), 0.0457703464932517, kTolerance) << df;
        EXPECT_EQ(caller, df) << "the caller's df stays as it was";
    }
    // A df of 5000 is no longer taken as 1000.
    EXPECT_NEAR(ProbabilityOfT(2, 5000), 0.0455542599882940, 1e-9);
    EXPECT_NEAR(ProbabilityOfT(2, 10.4), 0.0733880347707404, kTolerance);
    EXPECT_NEAR(ProbabilityOfT(2, 10.6), 0.0708039550713231, kTolerance);
}

// The tails the procedures print, against R at degrees of freedom from 1 to
// ten million: the exact series where it runs, the incomplete beta where it
// overflows or would be too long (a df above 65536), never an approximation.
TEST(Probability, TailsMatchRAtAnyDegreesOfFreedom) {
    // Rscript -e 't <- c(2,2,2,2,1.96,2.5,0.5,3,-1.5); d <- c(1,10,1000,5000,1e5,1e6,1e7,1e7,123456);
    //   print(2*pt(-abs(t), d), digits=15)'
    const TCase tCases[] = {
        {2, 1, 0.29516723530086642},         {2, 10, 0.07338803477074039},
        {2, 1000, 0.04577034649325166},      {2, 5000, 0.04555425998829396},
        {1.96, 1e5, 0.04999856319430168},    {2.5, 1e6, 0.01241948950216323},
        {0.5, 1e7, 0.61707508845401504},     {3, 1e7, 0.00269980271103716},
        {-1.5, 123456, 0.13361695971299123},
    };
    for (const auto& c : tCases)
        EXPECT_NEAR(ProbabilityOfT(c.t, c.df), c.expected, 1e-8) << "t=" << c.t << " df=" << c.df;

    // Rscript -e 'F <- c(0.8515,2.5,1.05,1.1,1.02,3,1.01,1.002,1.5,0.5,4,0.98,1.2);
    //   a <- c(1,1,2000,2,70000,5,1e5,1e6,10,3,1,3000,1e7);
    //   b <- c(999990,1e6,3000,70000,10,1e7,1e5,1e6,1e7,1e6,1e7,2000,1e7);
    //   print(pf(F,a,b,lower.tail=FALSE), digits=15)'
    const FCase fCases[] = {
        {0.8515, 1, 999990, 0.3561285637731163},
        {2.5, 1, 1e6, 0.1138466142707986},
        {1.05, 2000, 3000, 0.1151474638913398},
        {1.1, 2, 70000, 0.3328768375416993},
        {1.02, 70000, 10, 0.5421274953517379},
        {3, 5, 1e7, 0.0103623763714168},
        {1.01, 1e5, 1e5, 0.0578271993271537},
        {1.002, 1e6, 1e6, 0.1588971037914952},
        {1.5, 10, 1e7, 0.1320620476931816},
        {0.5, 3, 1e6, 0.6822704168859852},
        {4, 1, 1e7, 0.0455002908918429},
        {0.98, 3000, 2000, 0.6907100652075788},
        {1.2, 1e7, 1e7, 0.0},
    };
    for (const auto& c : fCases) {
        double df1 = c.df1, df2 = c.df2;
        EXPECT_NEAR(ProbabilityOfF(c.f, df1, df2), c.expected, 1e-7)
            << "F=" << c.f << " df=" << c.df1 << "," << c.df2;
    }

    // Rscript -e 'x <- c(3.84,40,1050,100500,1002000,10005000,9990000,35,176);
    //   d <- c(1,30,1000,1e5,1e6,1e7,1e7,31,10); print(pchisq(x,d,lower.tail=FALSE), digits=15)'
    const ChiCase chiCases[] = {
        {3.84, 1, 5.00435212487052e-02},      {40, 30, 1.04864281107985e-01},
        {1050, 1000, 1.32474056821477e-01},   {100500, 1e5, 1.31854811603384e-01},
        {1002000, 1e6, 7.87186613861296e-02}, {10005000, 1e7, 1.31784186638164e-01},
        {9990000, 1e7, 9.87345868114225e-01}, {35, 31, 2.83801387394100e-01},
        {176, 10, 1.58404753190819e-32},
    };
    for (const auto& c : chiCases)
        EXPECT_NEAR(ProbabilityOfChiSquare(c.x, c.df), c.expected, 2e-7) << "x=" << c.x << " df=" << c.df;
}

TEST(ProbabilityOfF, MatchesRUpperTailOnTheExactSeries) {
    // Rscript -e 'F <- c(2.5,3.5,4,0.5,5,1,0.2,10,3,2,1.5,1.2,0.9,25,0.01,1.05,30);
    //   a <- c(2,3,5,3,3,1,1,1,4,7,30,100,500,3,5,2,1); b <-
    //   c(10,20,7,8,1,1,1,2,4,9,40,200,999,30,5,65535,3); formatC(pf(F,a,b,lower=FALSE), digits=10,
    //   format="g")'
    const FCase cases[] = {
        {2.5, 2, 10, 0.1316872428},     {3.5, 3, 20, 0.03449310389},  {4, 5, 7, 0.04918115299},
        {0.5, 3, 8, 0.6926248669},      {5, 3, 1, 0.3149623575},      {1, 1, 1, 0.5},
        {0.2, 1, 1, 0.7322795272},      {10, 1, 2, 0.08712907082},    {3, 4, 4, 0.15625},
        {2, 7, 9, 0.164270481},         {1.5, 30, 40, 0.1146221836},  {1.2, 100, 200, 0.1400433575},
        {0.9, 500, 999, 0.910318932},   {25, 3, 30, 2.644672759e-08}, {0.01, 5, 5, 0.9999475709},
        {1.05, 2, 65535, 0.3499436361}, {30, 1, 3, 0.0119669123},
    };
    for (const auto& c : cases) {
        double df1 = c.df1, df2 = c.df2;
        EXPECT_NEAR(ProbabilityOfF(c.f, df1, df2), c.expected, kTolerance)
            << "F=" << c.f << " df=" << c.df1 << "," << c.df2;
    }
}

TEST(ProbabilityOfF, RoundsDegreesOfFreedomIntoTheCallersVariables) {
    double df1 = 2.4, df2 = 9.6;
    // Rscript -e 'formatC(pf(2.5,2,10,lower=FALSE), digits=10, format="g")'
    EXPECT_NEAR(ProbabilityOfF(2.5, df1, df2), 0.1316872428, kTolerance);
    EXPECT_EQ(df1, 2.0);
    EXPECT_EQ(df2, 10.0);

    double a = 3.5, b = 7.49;
    ProbabilityOfF(1, a, b);
    EXPECT_EQ(a, 4.0);
    EXPECT_EQ(b, 7.0);
}

TEST(ProbabilityOfF, ZeroOrNegativeRatioIsOne) {
    for (double f : {0.0, -1.0, -1e300}) {
        double df1 = 3, df2 = 12;
        EXPECT_EQ(ProbabilityOfF(f, df1, df2), 1.0) << f;
    }
}

TEST(ProbabilityOfChiSquare, MatchesRUpperTail) {
    // Up to 30 df the series; above 30 df the exact regularized incomplete
    // gamma (Fisher's approximation gave 0.0469 at the 5 % point of 31 df).
    // Rscript -e 'x <-
    // c(3.84,5.99,18.31,43.77,0.5,1,30,60,100,0.001,44.99,20,55.76,124.34,250,1000,1100,60,5,176);
    //   d <- c(1,2,10,30,3,1,5,20,30,1,31,40,40,100,200,1000,1000,31,31,10);
    //   formatC(pchisq(x, d, lower=FALSE), digits=10, format="g")'
    const ChiCase cases[] = {
        {3.84, 1, 0.05004352125},   {5.99, 2, 0.05003662709},     {18.31, 10, 0.04995416634},
        {43.77, 30, 0.05003083087}, {0.5, 3, 0.9188914117},       {1, 1, 0.3173105079},
        {30, 5, 1.474858104e-05},   {60, 20, 7.121750863e-06},    {100, 30, 1.856802337e-09},
        {0.001, 1, 0.9747728794},   {44.99, 31, 0.0499523364},    {20, 40, 0.996545658},
        {55.76, 40, 0.04998592624}, {124.34, 100, 0.05001334055}, {250, 200, 0.009379131669},
        {1000, 1000, 0.4940528538}, {1100, 1000, 0.01461440813},  {60, 31, 0.001349785979},
        {5, 31, 0.9999999726},      {176, 10, 1.584047532e-32},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ProbabilityOfChiSquare(c.x, c.df), c.expected, kTolerance)
            << "x=" << c.x << " df=" << c.df;
}

TEST(ProbabilityOfChiSquare, NoJumpAtThe5PercentPointAcross30DegreesOfFreedom) {
    // Rscript -e 'formatC(qchisq(0.95, 28:34), digits=12, format="g")'
    const double points[] = {41.3371381514, 42.5569678043, 43.7729718257, 44.9853432804,
                             46.1942595203, 47.3998839191, 48.6023673673};
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(ProbabilityOfChiSquare(points[i], 28 + i), 0.05, kTolerance) << "df " << 28 + i;
}

TEST(ProbabilityOfChiSquare, ZeroIsOneAndTheFarTailIsCut) {
    for (double df : {1.0, 10.0, 30.0, 31.0, 500.0})
        EXPECT_EQ(ProbabilityOfChiSquare(0, df), 1.0) << df;
    // Below e^-88 the series stops: 177 with 10 df is exactly 0, 176 not.
    EXPECT_EQ(ProbabilityOfChiSquare(177, 10), 0.0);
    EXPECT_GT(ProbabilityOfChiSquare(176, 10), 0.0);
}

// Statistics too large for a double (a t whose square overflows, a zero
// variance upstream) lie beyond every tail: probability 0, never NaN.
TEST(Probability, StatisticsBeyondTheDoubleRangeGiveZero) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double df : {1.0, 10.0, 999.0, 5000.0}) {
        EXPECT_EQ(ProbabilityOfT(1e200, df), 0.0) << df;
        EXPECT_EQ(ProbabilityOfT(-inf, df), 0.0) << df;
    }
    struct Case {
        double df1, df2;
    };
    for (const Case c : {Case{1, 1}, Case{3, 12}, Case{2, 70000}, Case{70000, 70000}}) {
        double df1 = c.df1, df2 = c.df2;
        EXPECT_EQ(ProbabilityOfF(inf, df1, df2), 0.0) << c.df1 << " " << c.df2;
    }
    for (double df : {1.0, 10.0, 30.0, 31.0, 40.0, 1000.0}) {
        EXPECT_EQ(ProbabilityOfChiSquare(inf, df), 0.0) << df;
        EXPECT_NEAR(ProbabilityOfChiSquare(1e300, df), 0.0, 1e-300) << df;
    }
}

// A degree of freedom of -2 made the series divide by zero and add infinite
// terms for ever; there is no chi-square distribution to give a value for.
TEST(ProbabilityOfChiSquare, ImpossibleDegreesOfFreedomEnd) {
    EXPECT_TRUE(std::isnan(ProbabilityOfChiSquare(3.0, -2.0)));
    EXPECT_TRUE(std::isnan(ProbabilityOfChiSquare(0.5, -2.0)));
}

TEST(ProbabilityOfZ, MatchesRTwoTailedNormal) {
    // Rscript -e 'z <- c(0.5,1,1.96,-1.96,2.5758,3,4,5,6,-0.3); formatC(2*pnorm(-abs(z)), digits=10,
    // format="g")'
    const ZCase cases[] = {
        {0.5, 0.6170750775},     {1, 0.3173105079},    {1.96, 0.0499957903}, {-1.96, 0.0499957903},
        {2.5758, 0.01000084748}, {3, 0.002699796063},  {4, 6.334248367e-05}, {5, 5.733031438e-07},
        {6, 1.97317529e-09},     {-0.3, 0.7641771556},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ProbabilityOfZ(c.z), c.expected, kTolerance) << "z=" << c.z;
}

TEST(ProbabilityOfZ, CappedAt09999AndZeroBeyondSix) {
    // 2*pnorm(-1e-4) is 0.99992: above the cap.
    for (double z : {0.0, 1e-4, -1e-4})
        EXPECT_EQ(ProbabilityOfZ(z), 0.9999) << z;
    EXPECT_LT(ProbabilityOfZ(0.01), 0.9999);
    for (double z : {6.01, -6.01, 7.0, 40.0})
        EXPECT_EQ(ProbabilityOfZ(z), 0.0) << z;
    EXPECT_GT(ProbabilityOfZ(6.0), 0.0);
}

TEST(NormalDistributionApprox, MatchesRWithinTheErrorOfThePolynomial) {
    // Rscript -e 'z <- c(-4,-2.5,-1.96,-1,-0.526,-0.5,0,0.3,1,1.645,2.326,3,5); formatC(pnorm(z), digits=10,
    //   format="g")'
    const ZCase cases[] = {{-4, 3.167124183e-05},
                           {-2.5, 0.006209665326},
                           {-1.96, 0.02499789515},
                           {-1, 0.1586552539},
                           {-0.526, 0.2994441035},
                           {-0.5, 0.3085375387},
                           {0, 0.5},
                           {0.3, 0.6179114222},
                           {1, 0.8413447461},
                           {1.645, 0.9500150945},
                           {2.326, 0.9899907247},
                           {3, 0.998650102},
                           {5, 0.9999997133}};
    // The largest error of the polynomial on a fine grid, 1.15433e-05 at z = -0.526:
    // Rscript -e 'z <- seq(-8, 8, by=0.0005); t <- 1/(1+0.33267*abs(z));
    //   p <- 1 - 0.398942280401432*exp(-z^2/2)*(0.436184*t - 0.120168*t^2 + 0.937298*t^3);
    //   p <- ifelse(z<0, 1-p, p); e <- abs(p - pnorm(z)); print(max(e), digits=6); print(z[which.max(e)])'
    for (const auto& c : cases)
        EXPECT_NEAR(NormalDistributionApprox(c.z), c.expected, 1.16e-5) << "z=" << c.z;
}

// The searches stop at the first point of their last grid whose two-tailed
// probability is at most alpha: that point lies on or above the quantile and
// less than one step beyond it, and one step back is still above alpha.
TEST(CriticalT, SearchesStopAtTheFirstGridPointAtOrBeyondRsQuantile) {
    // Rscript -e 'a <- c(0.05,0.01,0.10,0.05,0.01,0.001,0.05,0.20,0.05,0.01); d <-
    //   c(1,2,2,4,7,10,30,60,200,1000); formatC(qt(1-a/2, d), digits=10, format="g")'
    struct Case {
        double alpha, df, quantile;
        double lastStep; // of the double search: 5e-5 below 3 df (it starts from steps of 5)
    };
    const Case cases[] = {
        {0.05, 1, 12.70620474, 5e-5},    {0.01, 2, 9.924843201, 5e-5},  {0.10, 2, 2.91998558, 5e-5},
        {0.05, 4, 2.776445105, 1e-4},    {0.01, 7, 3.499483297, 1e-4},  {0.001, 10, 4.586893859, 1e-4},
        {0.05, 30, 2.042272456, 1e-4},   {0.20, 60, 1.295821094, 1e-4}, {0.05, 200, 1.971896224, 1e-4},
        {0.01, 1000, 2.580754698, 1e-4},
    };
    for (const auto& c : cases) {
        const auto t = FindCriticalT(c.alpha, c.df);
        ASSERT_TRUE(t) << c.df;
        EXPECT_GE(*t, c.quantile - 1e-6) << c.df;
        EXPECT_LT(*t, c.quantile + c.lastStep) << c.df;
        EXPECT_LE(ProbabilityOfT(*t, c.df), c.alpha) << c.df;
        EXPECT_GT(ProbabilityOfT(*t - c.lastStep, c.df), c.alpha) << c.df;

        // Single precision, from 0 with steps of 1 down to 1e-4 for every df.
        const std::optional<float> single = FindCriticalTSingle(c.alpha, c.df);
        ASSERT_TRUE(single) << c.df;
        const double s = static_cast<double>(*single);
        EXPECT_GE(s, c.quantile - 1e-5) << c.df;
        EXPECT_LT(s, c.quantile + 1.001e-4) << c.df;
        EXPECT_GT(ProbabilityOfT(s - 1e-4, c.df), c.alpha) << c.df;
    }
}

TEST(CriticalT, OfAConfidenceLevelMatchesRsQuantile) {
    // Rscript -e 'formatC(qt(c(.95,.975,.995), 15), digits=10, format="g")'
    struct Case {
        double level, quantile;
    };
    for (const Case c : {Case{0.90, 1.753050356}, Case{0.95, 2.131449546}, Case{0.99, 2.946712883}}) {
        const auto t = CriticalTOfLevel(c.level, 15);
        ASSERT_TRUE(t) << c.level;
        EXPECT_GE(*t, c.quantile - 1e-6) << c.level;
        EXPECT_LT(*t, c.quantile + 1e-4) << c.level;
    }
    for (double level : {0.0, 1.0, -0.5, 1.5})
        EXPECT_FALSE(CriticalTOfLevel(level, 15)) << level;
    EXPECT_FALSE(CriticalTOfLevel(0.95, 0.9));
    EXPECT_FALSE(FindCriticalTSingle(0.05, 0.9));
    EXPECT_FALSE(FindCriticalTSingle(0.99995, 5));
}

TEST(Distributions, UpperTailsAtRsQuantilesGiveTheirLevels) {
    // Rscript -e 'a <- c(0.2,0.05,0.01,0.001,1e-4); formatC(qnorm(1-a/2), digits=12, format="g")'
    const ZCase normal[] = {{1.28155156554, 0.2},
                            {1.95996398454, 0.05},
                            {2.57582930355, 0.01},
                            {3.29052673149, 0.001},
                            {3.89059188641, 1e-4}};
    for (const auto& c : normal) {
        EXPECT_NEAR(ProbabilityOfZ(c.z), c.expected, 2e-7) << "z=" << c.z;
        EXPECT_NEAR(ProbabilityOfZ(-c.z), c.expected, 2e-7) << "z=" << -c.z;
    }
    // Rscript -e 'formatC(c(qf(0.95,2,10), qf(0.99,3,20), qf(0.95,5,7), qf(0.95,1,1), qf(0.9,4,40),
    //   qf(0.95,10,100)), digits=12, format="g")'
    const FCase f[] = {
        {4.10282101513, 2, 10, 0.05}, {4.93819338231, 3, 20, 0.01}, {3.97152315061, 5, 7, 0.05},
        {161.447638798, 1, 1, 0.05},  {2.09094999886, 4, 40, 0.1},  {1.92669248875, 10, 100, 0.05},
    };
    for (const auto& c : f) {
        double df1 = c.df1, df2 = c.df2;
        EXPECT_NEAR(ProbabilityOfF(c.f, df1, df2), c.expected, kTolerance)
            << "F=" << c.f << " df=" << c.df1 << "," << c.df2;
    }
}

TEST(ChiSquareUpperTail, MatchesRForAnyStatistic) {
    // Rscript -e 'options(digits=15); x <- c(3.841459, 5.991465, 10, 50, 2000, 2000);
    //   df <- c(1, 2, 3, 5, 8, 1); pchisq(x, df, lower.tail=FALSE)'
    //   4.99999946531957e-02 4.99999886777008e-02 1.85661354630432e-02 1.38579733670096e-09 0 0
    const struct {
        double x, df, p;
    } cases[] = {
        {3.841459, 1, 4.99999946531957e-02},
        {5.991465, 2, 4.99999886777008e-02},
        {10, 3, 1.85661354630432e-02},
        {50, 5, 1.38579733670096e-09},
        {2000, 8, 0},
        {2000, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(ChiSquareUpperTail(c.x, c.df), c.p, 1e-13 + 1e-9 * c.p);
    }
    // No statistic: nothing against the constant-only model, for odd and even df.
    EXPECT_EQ(ChiSquareUpperTail(0, 1), 1);
    EXPECT_EQ(ChiSquareUpperTail(0, 2), 1);
}

} // namespace
