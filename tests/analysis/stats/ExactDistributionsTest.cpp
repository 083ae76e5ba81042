/*
 * Holds tail probabilities, critical values, discrete lower tails and the Fisher test on 2x2
 * tables to figures computed in R. The R command stands above most groups of figures, so an
 * expected value can be recomputed rather than adjusted. Results whose size varies widely go
 * through a relative comparison, the others through an absolute bound suited to their size. Limits
 * known without rounding are compared for equality, and arguments outside the domain must give
 * NaN. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/stats/Distributions.h"

namespace {

// Relative agreement for tails that span many orders of magnitude.
void ExpectRelative(double actual, double expected, double relative, const std::string& what) {
    // The bound scales with the expected value: 1.47e-56 at 1e-8 allows about 1.5e-64, where an
    // absolute 1e-8 would accept 0. The added 1e-300 keeps the bound above zero when the expected
    // value is 0.
    EXPECT_NEAR(actual, expected, std::fabs(expected) * relative + 1e-300) << what;
}

TEST(TTwoTailedExact, MatchesRForWholeFractionalAndExtremeDf) {
    // Rscript -e 't<-c(2.228,1,0.01,12.706,6366.2,2,3.5,2); d<-c(10,1,7,1,1,2.5,10000,0.5);
    //   formatC(2*pt(-t,d),digits=10,format="g")'
    struct Case {
        double t, df, expected;
    };
    const Case cases[] = {
        {2.228, 10, 0.05001177182},    {1, 1, 0.5},
        {0.01, 7, 0.9923003176},       {12.706, 1, 0.05000080236},
        {6366.2, 1, 9.999996342e-05},  {2, 2.5, 0.1573914958},
        {3.5, 10000, 0.0004672844919}, {2, 0.5, 0.4455148902},
    };
    for (const auto& c : cases) {
        ExpectRelative(TTwoTailedExact(c.t, c.df), c.expected, 1e-8, "t=" + std::to_string(c.t));
        // Both tails are counted, so the sign of t must not matter.
        ExpectRelative(TTwoTailedExact(-c.t, c.df), c.expected, 1e-8, "negative t");
    }
    EXPECT_EQ(TTwoTailedExact(0, 5), 1.0);
    // NaN compares unequal even to itself, so isnan is needed instead of EXPECT_EQ.
    EXPECT_TRUE(std::isnan(TTwoTailedExact(2, 0)));
}

TEST(FUpperTailExact, MatchesRForEveryParityAndFractionalDf) {
    // Rscript -e 'f<-c(3.5,3.5,1,2.25,0.5,10,4,1e-3); a<-c(2,3,1,19,2.5,2,1,10000);
    //   b<-c(10,11,1,9,10,27,10000,3.5); formatC(pf(f,a,b,lower=FALSE),digits=10,format="g")'
    struct Case {
        double f, df1, df2, expected;
    };
    // The pairs cover even with even (2, 10), odd with odd (3, 11), both mixed orders (1, 10000
    // and 2, 27) and fractional df on either side.
    const Case cases[] = {
        {3.5, 2, 10, 0.07042962777},  {3.5, 3, 11, 0.05320060315},  {1, 1, 1, 0.5},
        {2.25, 19, 9, 0.1065650467},  {0.5, 2.5, 10, 0.6598317801}, {10, 2, 27, 0.0005624575283},
        {4, 1, 10000, 0.04552726066}, {1e-3, 10000, 3.5, 1.0},
    };
    for (const auto& c : cases)
        ExpectRelative(FUpperTailExact(c.f, c.df1, c.df2), c.expected, 1e-8, "F=" + std::to_string(c.f));
    // Huge degrees of freedom: the limits of F.
    // Rscript -e 'pchisq(3*2,3,lower=FALSE); pchisq(10/0.5,10); pnorm(log(1.001)/sqrt(4e-9),lower=FALSE);
    //   pf(1.001,1e7,1e7,lower=FALSE)'  -> 0.1116102251, 0.9707473119, 1.47184518e-56, 0.0570135147
    ExpectRelative(FUpperTailExact(2, 3, 1e12), 0.1116102251, 1e-8, "df2 huge");
    // With df1 this large F behaves as 10 / chi-square(10), so F > 0.5 means chi-square < 20, a
    // lower tail.
    ExpectRelative(FUpperTailExact(0.5, 1e12, 10), 0.9707473119, 1e-8, "df1 huge");
    // log F is close to normal with variance 2/df1 + 2/df2 = 4e-9, which puts 1.001 about 15.8
    // deviations out.
    ExpectRelative(FUpperTailExact(1.001, 1e9, 1e9), 1.47184518e-56, 1e-8, "both huge");
    ExpectRelative(FUpperTailExact(1.001, 1e7, 1e7), 0.0570135147, 1e-7, "both large");
    // With equal df, F and 1/F have the same distribution, so the upper tail at 1 is one half
    // whatever the df.
    EXPECT_EQ(FUpperTailExact(1, 1e38, 1e38), 0.5);
    EXPECT_EQ(FUpperTailExact(0, 3, 4), 1.0);
    EXPECT_EQ(FUpperTailExact(-2, 3, 4), 1.0);
}

TEST(CriticalValues, InvertTheTailsAsRQuantilesDo) {
    // Rscript -e 'p<-c(.05,.0001,.9999,.5); formatC(qnorm(1-p/2),digits=12,format="g")'
    EXPECT_NEAR(NormalTwoTailedCritical(0.05), 1.95996398454, 1e-9);
    EXPECT_NEAR(NormalTwoTailedCritical(0.0001), 3.89059188641, 1e-9);
    EXPECT_NEAR(NormalTwoTailedCritical(0.9999), 0.00012533141406, 1e-12);
    EXPECT_NEAR(NormalTwoTailedCritical(0.5), 0.674489750196, 1e-9);
    // Rscript -e 'formatC(c(qt(.975,10),qt(.975,1),qt(1-.0001/2,1),qt(.975,10000),qt(1-.9999/2,2.5),
    //   qt(.975,24)),digits=12,format="g")'
    EXPECT_NEAR(TTwoTailedCritical(0.05, 10), 2.22813885199, 1e-9);
    EXPECT_NEAR(TTwoTailedCritical(0.05, 1), 12.7062047362, 1e-8);
    // At this size a relative 1e-10 allows about 6e-7.
    ExpectRelative(TTwoTailedCritical(0.0001, 1), 6366.19767132, 1e-10, "qt at df 1");
    EXPECT_NEAR(TTwoTailedCritical(0.05, 10000), 1.96020123989, 1e-9);
    EXPECT_NEAR(TTwoTailedCritical(0.9999, 2.5), 0.000138194567743, 1e-12);
    EXPECT_NEAR(TTwoTailedCritical(0.05, 24), 2.06389856163, 1e-9);
    // Rscript -e 'formatC(c(qf(.95,3,20),qf(.9999,2,2),qf(.05,1,2),qf(.95,2.5,10)),digits=12,format="g")'
    EXPECT_NEAR(FUpperCritical(0.05, 3, 20), 3.09839121214, 1e-9);
    // For 2 and 2 df the upper tail is 1 / (1 + F), so 0.0001 gives F = 9999.
    ExpectRelative(FUpperCritical(0.0001, 2, 2), 9999, 1e-9, "qf near 10000");
    // The first argument is the upper tail, so 0.95 here corresponds to qf(.05).
    EXPECT_NEAR(FUpperCritical(0.95, 1, 2), 0.00501253132832, 1e-11);
    EXPECT_NEAR(FUpperCritical(0.05, 2.5, 10), 3.87528125291, 1e-9);
    // Rscript -e 'formatC(c(qchisq(.95,1),qchisq(.95,5),qchisq(.95,100),qchisq(.9999,10000),
    //   qchisq(.0001,1)),digits=12,format="g")'
    EXPECT_NEAR(ChiSquareUpperCritical(0.05, 1), 3.84145882069, 1e-9);
    EXPECT_NEAR(ChiSquareUpperCritical(0.05, 5), 11.0704976935, 1e-9);
    EXPECT_NEAR(ChiSquareUpperCritical(0.05, 100), 124.342113404, 1e-8);
    ExpectRelative(ChiSquareUpperCritical(0.0001, 10000), 10534.5220503, 1e-10, "qchisq df 10000");
    ExpectRelative(ChiSquareUpperCritical(0.9999, 1), 1.57079633502e-08, 1e-7, "qchisq near 0");
    // The end points 0 and 1 are rejected too, not only values beyond them.
    for (double bad : {0.0, 1.0, -0.5, 2.0})
        EXPECT_TRUE(std::isnan(TTwoTailedCritical(bad, 10))) << bad;
    EXPECT_TRUE(std::isnan(FUpperCritical(0.05, 0, 10)));
}

TEST(DiscreteTails, BinomialAndPoissonMatchR) {
    // Rscript -e 'formatC(c(pbinom(7,10,.5,lower=FALSE),pbinom(5,10,.5),pbinom(0,2,.0001,lower=FALSE),
    //   pbinom(3,1000,.01)),digits=10,format="g")'
    EXPECT_NEAR(1 - BinomialLowerTail(7, 10, 0.5), 0.0546875, 1e-12);
    EXPECT_NEAR(BinomialLowerTail(5, 10, 0.5), 0.623046875, 1e-12);
    // 1 - 0.9999^2 = 0.00019999.
    EXPECT_NEAR(1 - BinomialLowerTail(0, 2, 0.0001), 0.00019999, 1e-12);
    EXPECT_NEAR(BinomialLowerTail(3, 1000, 0.01), 0.01007265477, 1e-11);
    EXPECT_EQ(BinomialLowerTail(10, 10, 0.3), 1.0);
    EXPECT_EQ(BinomialLowerTail(-1, 10, 0.3), 0.0);
    // Rscript -e 'formatC(c(ppois(9,5,lower=FALSE),ppois(2,5),ppois(0,3),ppois(4,5),ppois(9999,10000)),
    //   digits=10,format="g")'
    EXPECT_NEAR(1 - PoissonLowerTail(9, 5), 0.03182805731, 1e-10);
    EXPECT_NEAR(PoissonLowerTail(2, 5), 0.1246520195, 1e-10);
    EXPECT_NEAR(PoissonLowerTail(0, 3), 0.04978706837, 1e-10);
    EXPECT_NEAR(PoissonLowerTail(4, 5), 0.4404932851, 1e-10);
    // exp(-10000) underflows to 0 in a double, so a plain sum starting from that term would return
    // 0.
    EXPECT_NEAR(PoissonLowerTail(9999, 10000), 0.4986701917, 1e-9);
}

TEST(FisherExact2x2, TailsAndTableProbabilityMatchR) {
    // for (m in list(...)) { f<-fisher.test(matrix(m,2,byrow=TRUE)); l and g with alternative="less" and
    //   "greater"; formatC(c(f$p.value,l$p.value,g$p.value,dhyper(m[1],m[1]+m[2],m[3]+m[4],m[1]+m[3])),
    //   digits=10,format="g") }
    struct Case {
        long long a, b, c, d;
        double two, less, greater, observed;
    };
    // In the first case the table has probability 16/70; "greater" adds the 1/70 of 4,0/0,4 to
    // give 17/70, and two-sided doubles that by symmetry. With an empty row only one table fits
    // the margins, so all four figures are 1.
    const Case cases[] = {
        {3, 1, 1, 3, 0.4857142857, 0.9857142857, 0.2428571429, 0.2285714286},
        {0, 5, 5, 0, 0.007936507937, 0.003968253968, 1, 0.003968253968},
        {10, 20, 30, 40, 0.5044757699, 0.2533310714, 0.8676419648, 0.1209730362},
        {0, 0, 5, 3, 1, 1, 1, 1},
        {1000, 2000, 3000, 4000, 3.160775723e-19, 1.856417167e-19, 1, 6.248331793e-20},
    };
    for (const auto& c : cases) {
        const FisherExactResult r = FisherExact2x2(c.a, c.b, c.c, c.d);
        const std::string what = std::to_string(c.a) + "," + std::to_string(c.b) + "/" + std::to_string(c.c) +
                                 "," + std::to_string(c.d);
        ExpectRelative(r.twoSided, c.two, 1e-7, what + " two-sided");
        ExpectRelative(r.lessTail, c.less, 1e-7, what + " less");
        ExpectRelative(r.greaterTail, c.greater, 1e-7, what + " greater");
        ExpectRelative(r.observed, c.observed, 1e-7, what + " table");
    }
    EXPECT_TRUE(std::isnan(FisherExact2x2(-1, 2, 3, 4).twoSided));
    // An empty row is accepted above, but a table without any counts gives NaN.
    EXPECT_TRUE(std::isnan(FisherExact2x2(0, 0, 0, 0).twoSided));
}

} // namespace
