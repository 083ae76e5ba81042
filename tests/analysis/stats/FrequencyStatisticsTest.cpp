// Figures of frequency tables against R and GNU PSPP.

#include "analysis/stats/FrequencyStatistics.h"

#include <gtest/gtest.h>

#include <vector>

#include "analysis/stats/Distributions.h"

namespace {

// The ten records used throughout: q = 1 2 1 3 . 2 1 4 2 1 with weights
// w = 1.5 1 2 .5 1 1 1 2.5 .5 1 (one blank field).
//   Rscript -e 'q <- c(1,2,1,3,NA,2,1,4,2,1); w <- c(1.5,1,2,.5,1,1,1,2.5,.5,1)
//     print(round(100*prop.table(table(q, useNA="ifany")),4)); print(round(100*prop.table(table(q)),4))
//     print(round(cumsum(100*prop.table(table(q))),4)); x <- xtabs(w ~ q, addNA=TRUE); print(x)
//     print(round(100*prop.table(x),4)); print(round(100*prop.table(xtabs(w~q)),4))
//     print(round(cumsum(100*prop.table(xtabs(w~q))),4))'
//   unweighted:  1 2 3 4 NA = 4 3 1 1 1; percent of all 40 30 10 10 10; of valid 44.4444 33.3333 11.1111
//     11.1111; cumulative 44.4444 77.7778 88.8889 100
//   weighted:    5.5 2.5 0.5 2.5 1.0; percent of all 45.8333 20.8333 4.1667 20.8333 8.3333;
//     of valid 50 22.7273 4.5455 22.7273; cumulative 50 72.7273 77.2727 100
// pspp a.sps (DATA LIST LIST /q (F1) w (F8.2), the same records, WEIGHT BY w.
//   FREQUENCIES /VARIABLES=q /STATISTICS=MEAN STDDEV.):
//   N Valid 11.00, Missing 1.00, Mean 2.00, Std Dev 1.26;
//   1,5.50,45.8%,50.0%,50.0%  2,2.50,20.8%,22.7%,72.7%  3,.50,4.2%,4.5%,77.3%  4,2.50,20.8%,22.7%,100.0%
TEST(FrequencyStatistics, PercentsAndCumulativePercentsAgreeWithRAndPspp) {
    struct Case {
        std::vector<double> counts;
        double total;
        double valid;
        std::vector<double> ofTotal;
        std::vector<double> ofValid;
        std::vector<double> cumulative;
    };
    const Case cases[] = {
        {{4, 3, 1, 1},
         10,
         9,
         {40, 30, 10, 10},
         {44.4444, 33.3333, 11.1111, 11.1111},
         {44.4444, 77.7778, 88.8889, 100}},
        {{5.5, 2.5, 0.5, 2.5},
         12,
         11,
         {45.8333, 20.8333, 4.1667, 20.8333},
         {50, 22.7273, 4.5455, 22.7273},
         {50, 72.7273, 77.2727, 100}},
    };
    for (const Case& c : cases) {
        std::vector<double> ofValid;
        for (std::size_t i = 0; i < c.counts.size(); ++i) {
            EXPECT_NEAR(PercentOf(c.counts[i], c.total), c.ofTotal[i], 5e-5);
            ofValid.push_back(PercentOf(c.counts[i], c.valid));
            EXPECT_NEAR(ofValid.back(), c.ofValid[i], 5e-5);
        }
        const std::vector<double> sums = RunningSums(ofValid);
        for (std::size_t i = 0; i < sums.size(); ++i)
            EXPECT_NEAR(sums[i], c.cumulative[i], 5e-5);
    }
    // A base of 0 gives 0, never a division.
    EXPECT_EQ(PercentOf(3, 0), 0);
    EXPECT_EQ(PercentOf(3, -2), 0);
}

TEST(FrequencyStatistics, MeanAndDeviationOfCodesWeightedAndNot) {
    // Weighted: R weighted.mean(q[ok], w[ok]) and sqrt(sum(w*(q-m)^2)/(sum(w)-1)) -> 2.000000 1.264911
    // (PSPP above: Mean 2.00, Std Dev 1.26). Unweighted: mean(q[ok]), sd(q[ok]) -> 1.888889 1.054093.
    const std::vector<CodeCount> weighted{{1, 5.5}, {2, 2.5}, {3, 0.5}, {4, 2.5}};
    const auto w = MomentsOfCodes(weighted);
    ASSERT_TRUE(w);
    EXPECT_NEAR(w->Weight, 11, 1e-12);
    EXPECT_NEAR(w->Mean, 2.0, 1e-6);
    EXPECT_NEAR(w->StdDeviation, 1.264911, 1e-6);

    const std::vector<CodeCount> plain{{1, 4}, {2, 3}, {3, 1}, {4, 1}};
    const auto u = MomentsOfCodes(plain);
    ASSERT_TRUE(u);
    EXPECT_NEAR(u->Mean, 1.888889, 1e-6);
    EXPECT_NEAR(u->StdDeviation, 1.054093, 1e-6);

    // Codes 1, 2, 3 once each: mean 2, SD 1; codes 1 and 5 weighing 1 and 3:
    // mean 4, SD sqrt((1 x 9 + 3 x 1) / 3) = 2.
    const std::vector<CodeCount> three{{1, 1}, {2, 1}, {3, 1}};
    EXPECT_NEAR(MomentsOfCodes(three)->Mean, 2, 1e-12);
    EXPECT_NEAR(MomentsOfCodes(three)->StdDeviation, 1, 1e-12);
    const std::vector<CodeCount> oneAndFive{{1, 1}, {5, 3}};
    EXPECT_NEAR(MomentsOfCodes(oneAndFive)->Mean, 4, 1e-12);
    EXPECT_NEAR(MomentsOfCodes(oneAndFive)->StdDeviation, 2, 1e-12);

    // One case: no spread; no counts: no mean at all.
    const std::vector<CodeCount> single{{7, 1}};
    EXPECT_EQ(MomentsOfCodes(single)->StdDeviation, 0);
    const std::vector<CodeCount> empty{{1, 0}, {2, 0}};
    EXPECT_FALSE(MomentsOfCodes(empty));
}

TEST(FrequencyStatistics, ConfidenceIntervalOfAPercentUsesPercentUnitsThroughout) {
    // hw <- function(cnt, n, lvl, fp=0) { p <- cnt/n; f <- if (fp > 0) 1 - n/fp else 1;
    //   qt(1-(1-lvl)/2, n-1)*100*sqrt(p*(1-p)/(n-1)*f) + 100/(2*n) }
    // Rscript: cat(sprintf("%.6f\n", c(qt(.975,99), hw(30,100,.95), hw(5.5,12,.95), hw(5.5,11,.95),
    //   hw(4,10,.95), hw(4,9,.90), hw(30,100,.95,1000))))
    //   1.984217 9.638632 37.232354 39.775423 41.940872 38.224485 9.169668
    struct Case {
        double count, n, level, population, expected;
    };
    const Case cases[] = {
        {30, 100, 0.95, 0, 9.638632}, // the continuity term is 100/(2n) = 0.5, not 1/(2n)
        {5.5, 12, 0.95, 0, 37.232354}, {5.5, 11, 0.95, 0, 39.775423},   {4, 10, 0.95, 0, 41.940872},
        {4, 9, 0.90, 0, 38.224485},    {30, 100, 0.95, 1000, 9.169668},
    };
    for (const Case& c : cases) {
        const auto t = CriticalTOfLevel(c.level, c.n - 1);
        ASSERT_TRUE(t);
        const auto half = PercentHalfWidth(c.count, c.n, *t, c.population);
        ASSERT_TRUE(half);
        // The critical t is searched on a grid of 1e-4 (within 2e-3 of the
        // half width); tables print at most two decimals.
        EXPECT_NEAR(*half, c.expected, 2e-3) << c.count << " of " << c.n;
    }
    // The critical t against qt: qt(.975, 99) 1.984217, qt(.995, 11) 3.105807, qt(.95, 8) 1.859548.
    EXPECT_NEAR(*CriticalTOfLevel(0.95, 99), 1.984217, 5e-4);
    EXPECT_NEAR(*CriticalTOfLevel(0.99, 11), 3.105807, 5e-4);
    EXPECT_NEAR(*CriticalTOfLevel(0.90, 8), 1.859548, 5e-4);
    // No interval without room for one.
    EXPECT_FALSE(PercentHalfWidth(1, 2, 12.7));
    EXPECT_FALSE(PercentHalfWidth(5, 4, 3.18)); // a count above its base
    EXPECT_FALSE(CriticalTOfLevel(1.0, 10));
    // A sample that is the whole population keeps only the continuity term.
    EXPECT_NEAR(*PercentHalfWidth(30, 100, 1.98, 100), 0.5, 1e-12);
}

TEST(FrequencyStatistics, PercentTTestsAgreeWithR) {
    // tt <- function(a,b,n,df){ p1<-a/n; p2<-b/n; d<-abs(p1-p2); t<-d/sqrt((p1+p2-d^2)/n); c(t, 2*pt(-t,df))
    // } Rscript: sprintf("%.6f", c(tt(50,30,100,99), tt(50,20,100,99), tt(30,20,100,99), tt(40,20,100,98),
    //   tt(5.5,2.5,12,10), tt(5.5,.5,12,10), tt(2.5,.5,12,10)))
    //   2.294157 0.023894  3.841106 0.000216  1.428571 0.156275  2.672612 0.008816
    //   1.114172 0.291267  2.526456 0.030053  1.224745 0.248738
    struct Case {
        double a, b, n, df, t, p;
    };
    const Case cases[] = {
        {50, 30, 100, 99, 2.294157, 0.023894},  {50, 20, 100, 99, 3.841106, 0.000216},
        {30, 20, 100, 99, 1.428571, 0.156275},  {40, 20, 100, 98, 2.672612, 0.008816},
        {5.5, 2.5, 12, 10, 1.114172, 0.291267}, {5.5, 0.5, 12, 10, 2.526456, 0.030053},
        {2.5, 0.5, 12, 10, 1.224745, 0.248738},
    };
    for (const Case& c : cases) {
        const auto test = TestPercentDifference(c.a / c.n, c.b / c.n, c.n, c.df);
        ASSERT_TRUE(test);
        EXPECT_NEAR(test->T, c.t, 5e-6);
        EXPECT_NEAR(test->P, c.p, 5e-5) << c.a << " vs " << c.b;
    }
    // Pairs that cannot be tested.
    EXPECT_FALSE(TestPercentDifference(0, 0, 100, 99));
    EXPECT_FALSE(TestPercentDifference(0.3, 0.3, 100, 99));
    EXPECT_FALSE(TestPercentDifference(1, 0, 100, 99));  // one category holds every record: no variance
    EXPECT_FALSE(TestPercentDifference(0.5, 0.2, 1, 0)); // no degrees of freedom
}

TEST(FrequencyStatistics, ResponsePercentAndMultipleResponseSummary) {
    // 40 records, 10 missing: 75.0; all missing: 0; 2 of 3: 66.7.
    EXPECT_DOUBLE_EQ(ResponsePercent(30, 40), 75.0);
    EXPECT_DOUBLE_EQ(ResponsePercent(0, 40), 0.0);
    EXPECT_DOUBLE_EQ(ResponsePercent(0, 0), 0.0);
    EXPECT_DOUBLE_EQ(ResponsePercent(2, 3), 66.7);

    // Records {1,2}, {3}, {}: R on the stacked answers
    //   long <- data.frame(case=c(1,1,2), code=c(1,2,3)); cases <- 3
    //   cat(nrow(long), length(unique(long$case)), nrow(long)/cases,
    //   round(100*length(unique(long$case))/cases,1)) 3 2 1 66.7
    ResponseSummary s{3, 3, 1};
    EXPECT_EQ(s.ValidCases(), 2);
    EXPECT_DOUBLE_EQ(s.ResponsesPerCase(), 1.0);
    EXPECT_DOUBLE_EQ(s.ResponsePercent(), 66.7);
    // Weighted cases 2.5, 1 and 0.5 answering 2, 0 and 1 codes:
    //   w <- c(2.5,1,.5); r <- c(2,0,1); cat(sum(w), sum(w*r), sum(w*r)/sum(w),
    //   round(100*sum(w[r>0])/sum(w),1)) 4 5.5 1.375 75
    ResponseSummary weighted{4, 5.5, 1};
    EXPECT_DOUBLE_EQ(weighted.ResponsesPerCase(), 1.375);
    EXPECT_DOUBLE_EQ(weighted.ResponsePercent(), 75.0);
    EXPECT_EQ(ResponseSummary{}.ResponsesPerCase(), 0);
}

} // namespace
