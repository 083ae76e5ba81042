// The statistics of a banner table against R: the proportion test between
// columns (pt), the pooled t-test of means (t.test var.equal = TRUE), the
// standard deviation and standard error of a mean, the chi-square of a
// variable pair (chisq.test), and the letters that name columns.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/procedures/banners/BannerTests.h"
#include "analysis/stats/Distributions.h"

TEST(BannerStatisticsTest, ProportionTestAgainstR) {
    // R: p<-(p1*n1+p2*n2)/(n1+n2); t<-abs(p1-p2)/sqrt(p*(1-p)*(1/n1+1/n2)); 2*pt(-t, n1+n2-2)
    struct Case {
        double p1, n1, p2, n2, probability;
    } cases[] = {
        {0.30, 100, 0.50, 100, 0.004324624097},       // t = 2.886751345948, df 198
        {10.0 / 26, 26, 3.0 / 25, 25, 0.03507037217}, // t = 2.16767107336, df 49
        {3.0 / 26, 26, 6.0 / 25, 25, 0.2488619349},
    };
    for (const Case& c : cases) {
        const auto p = ProportionDifferenceProbability(c.p1, c.n1, c.p2, c.n2);
        ASSERT_TRUE(p.has_value());
        EXPECT_NEAR(*p, c.probability, 2e-6) << c.p1 << " vs " << c.p2;
    }
    // No comparison: a base of 0, both at 0 %, both at 100 % (no variance),
    // a proportion above 1.
    EXPECT_FALSE(ProportionDifferenceProbability(0.3, 0, 0.5, 10));
    EXPECT_FALSE(ProportionDifferenceProbability(0, 10, 0, 10));
    EXPECT_FALSE(ProportionDifferenceProbability(1, 10, 1, 10));
    EXPECT_FALSE(ProportionDifferenceProbability(1.2, 10, 0.5, 10));
    EXPECT_NEAR(*ProportionDifferenceProbability(0.4, 10, 0.4, 12), 1.0, 1e-12);
}

TEST(BannerStatisticsTest, MeanTestAndMomentsAgainstR) {
    // R: a <- c(3,5,4,6,7,5,4); b <- c(6,7,8,6,9,7); t.test(a, b, var.equal=TRUE)
    //    t = -3.273422, df = 11, p-value = 0.007419946
    //    c(mean(a), sd(a), mean(b), sd(b)) = 4.857142857 1.345185418 7.166666667 1.169045194
    MeanMoments a, b;
    for (double x : {3, 5, 4, 6, 7, 5, 4})
        a.N += 1, a.Sum += x, a.Squares += x * x;
    for (double x : {6, 7, 8, 6, 9, 7})
        b.N += 1, b.Sum += x, b.Squares += x * x;
    FinishMoments(a, 0);
    FinishMoments(b, 0);
    EXPECT_NEAR(a.Mean, 4.857142857, 1e-9);
    EXPECT_NEAR(a.StdDev, 1.345185418, 1e-9);
    EXPECT_NEAR(b.StdDev, 1.169045194, 1e-9);
    const auto p = MeanDifferenceProbability(a.Mean, a.StdDev, a.N, b.Mean, b.StdDev, b.N);
    ASSERT_TRUE(p.has_value());
    EXPECT_NEAR(*p, 0.007419946, 1e-7);
    EXPECT_FALSE(MeanDifferenceProbability(4, 0, 7, 5, 1, 6)); // no spread in the tested cell
    EXPECT_FALSE(MeanDifferenceProbability(4, 1, 1, 5, 1, 6)); // one case

    // The standard error is s / sqrt(n), with sqrt(1 - n/N) for a finite
    // population. R: x <- 1:5; sd(x) 1.58113883; sd(x)/sqrt(5) 0.7071067812;
    // sqrt(var(x)*(1-5/1000)/5) 0.705336799
    MeanMoments m;
    for (double x : {1, 2, 3, 4, 5})
        m.N += 1, m.Sum += x, m.Squares += x * x;
    MeanMoments finite = m;
    FinishMoments(m, 0);
    FinishMoments(finite, 1000);
    EXPECT_NEAR(m.StdDev, 1.58113883, 1e-8);
    EXPECT_NEAR(m.StdError, 0.7071067812, 1e-9);
    EXPECT_NEAR(finite.StdError, 0.705336799, 1e-9);
    // Weights summing to exactly 1, and equal values: no spread.
    MeanMoments one{1, 4.5, 20.25};
    FinishMoments(one, 0);
    EXPECT_EQ(one.Mean, 4.5);
    EXPECT_EQ(one.StdDev, 0);
    MeanMoments equal{3, 6, 12};
    FinishMoments(equal, 0);
    EXPECT_EQ(equal.StdDev, 0);
}

TEST(BannerStatisticsTest, ChiSquareOfABlockAgainstR) {
    struct Case {
        std::vector<std::vector<double>> block;
        bool yates;
        double statistic, df, probability;
    } cases[] = {
        // R: m <- matrix(c(10,30,20,40),2); chisq.test(m, correct=FALSE / TRUE):
        // 0.7936507937 (p 0.3729984836) and 0.4464285714 (p 0.5040358665)
        {{{10, 20}, {30, 40}}, false, 0.7936507937, 1, 0.3729984836},
        {{{10, 20}, {30, 40}}, true, 0.4464285714, 1, 0.5040358665},
        // R: chisq.test(matrix(c(5,5,5,6),2), correct=TRUE) gives X-squared 0:
        // every |O - E| is below 0.5 and the correction never adds.
        {{{5, 5}, {5, 6}}, true, 0, 1, 1},
        // R: chisq.test(matrix(c(5,5,5,6),2), correct=FALSE): 0.04338842975, p 0.8349955942
        {{{5, 5}, {5, 6}}, false, 0.04338842975, 1, 0.8349955942},
        // R: chisq.test(c(10,20,30)): X-squared 10, df 2, p 0.006737946999
        {{{10, 20, 30}}, false, 10, 2, 0.006737946999},
        // An empty column is left out: two rows by one column, DF 1, every
        // cell expecting the same share. R: chisq.test(c(10,30)): 10, p 0.001565402258
        {{{0, 10}, {0, 30}}, false, 10, 1, 0.001565402},
        // R: chisq.test(xtabs(w ~ rating + region, d), correct=FALSE): 9.5477, df 8, p 0.2982
        {{{0, 3, 6}, {4, 0, 9}, {2, 2, 5}, {3, 3, 2}, {3, 3, 6}}, false, 9.5477, 8, 0.2982161715},
    };
    for (const Case& c : cases) {
        const auto line = BlockChiSquare(c.block, c.yates);
        ASSERT_TRUE(line.has_value());
        EXPECT_NEAR(line->Statistic, c.statistic, 1e-4);
        EXPECT_EQ(line->DegreesOfFreedom, c.df);
        EXPECT_NEAR(line->Probability, c.probability, 1e-4);
    }
    // One row and one column left: no line. No positive count: 0, DF 1, p 1.
    EXPECT_FALSE(BlockChiSquare({{0, 7}, {0, 0}}, false));
    const auto empty = BlockChiSquare({{0, 0}, {0, 0}}, true);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->Statistic, 0);
    EXPECT_EQ(empty->DegreesOfFreedom, 1);
    EXPECT_EQ(empty->Probability, 1);
}

TEST(BannerStatisticsTest, LettersAndTheirCase) {
    EXPECT_EQ(ColumnLetter(0), "A");
    EXPECT_EQ(ColumnLetter(25), "Z");
    // Past Z no character of the document's syntax ("[", "\", "]").
    EXPECT_EQ(ColumnLetter(26), "AA");
    EXPECT_EQ(ColumnLetter(27), "AB");
    EXPECT_EQ(ColumnLetter(52), "BA");
    struct Case {
        double p;
        const char* letter;
    } cases[] = {{0.0043, "B"}, {0.01, "B"}, {0.03, "b"}, {0.05, ""}, {0.2, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(LetterFor(c.p, 0.05f, 0.01f, "B"), c.letter) << c.p;
    EXPECT_EQ(LetterFor(0.001, 0.05f, 0.01f, "AB"), "AB");
    EXPECT_EQ(LetterFor(0.02, 0.05f, 0.01f, "AB"), "ab");
}

// The level comes from the exact tail unless it lies close to a level; it
// must be the level of the series the letters are read from, also for
// statistics a hair either side of each critical value, and the two tails
// must agree far closer than the margin that decides between them.
TEST(BannerStatisticsTest, LevelOfTIsTheLevelOfTheSeries) {
    const double dfs[] = {1, 2, 3, 5, 10, 29.6, 30, 120, 998.7, 999.2, 5000, 1e6};
    const float levels[][2] = {{0.05f, 0.01f}, {0.1f, 0.05f}, {0.2f, 0.001f}};
    for (const double df : dfs) {
        const double rounded = std::floor(df + 0.5);
        std::vector<double> ts;
        for (double t = 0.05; t < 60; t *= 1.07)
            ts.push_back(t);
        for (const auto& level : levels)
            for (const float c : level) {
                const double critical = TTwoTailedCritical(static_cast<double>(c), rounded);
                for (double step = 1e-3; step > 1e-15; step /= 10) {
                    ts.push_back(critical * (1 + step));
                    ts.push_back(critical * (1 - step));
                }
                ts.push_back(critical);
            }
        for (const double t : ts) {
            const double series = ProbabilityOfT(t, df);
            ASSERT_NEAR(series, TTwoTailedExact(t, rounded), 1e-11) << "t " << t << " df " << df;
            for (const auto& level : levels)
                ASSERT_EQ(LevelOfT({t, df}, level[0], level[1]), LevelOf(series, level[0], level[1]))
                    << "t " << t << " df " << df << " levels " << level[0] << " " << level[1];
        }
    }
}
