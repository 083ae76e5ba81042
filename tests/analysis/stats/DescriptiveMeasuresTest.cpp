#include "analysis/stats/DescriptiveMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/stats/Distributions.h"

namespace {

struct Case {
    double value;
    double weight;
};

std::vector<ValueRun> Runs(const std::vector<Case>& cases) {
    std::vector<ValueRun> entries;
    for (const auto& c : cases)
        entries.push_back({c.value, c.weight, StoredCopies(c.weight), 1});
    return MergeValueRuns(entries);
}

MeasureOptions WithPopulation(double size) {
    MeasureOptions options;
    options.PopulationSize = size;
    return options;
}
MeasureOptions WithIles(int count) {
    MeasureOptions options;
    options.IleCount = count;
    return options;
}
MeasureOptions WithPoints(std::vector<QuantileRequest> points) {
    MeasureOptions options;
    options.ExtraQuantileRequests = std::move(points);
    return options;
}

std::vector<ValueRun> Unweighted(const std::vector<double>& values) {
    std::vector<Case> cases;
    for (double v : values)
        cases.push_back({v, 1});
    return Runs(cases);
}

// What R gives for a weighted sample, from the script below (mean, variances
// and standard error with the real weights; order statistics, skewness,
// kurtosis and the normality statistic over the copies rep(x, floor(w + .5))).
//
// f <- function(x, w, N=0) {
//   W <- sum(w); m <- sum(w*x)/W
//   ss <- sum(w*(x-m)^2); vb <- ss/W; vu <- ss/(W-1)
//   st <- rep(x, floor(w+0.5)); st <- sort(st); n <- length(st)
//   se <- sqrt(vu)/sqrt(W); sec <- se*sqrt(1-W/N)
//   sk <- mean((st-m)^3)/vb^1.5; ku <- mean((st-m)^4)/vb^2
//   P <- pnorm(st, m, sqrt(vb)); i <- seq_len(n)
//   D <- max(abs(i/n-P), abs(P-(i-1)/n))
//   cat(formatC(c(W=W, sum=sum(w*x), mean=m, vb=vb, sdb=sqrt(vb), vu=vu, sdu=sqrt(vu), se=se, sec=sec,
//     q=quantile(st, c(.25,.5,.75), type=4), med=median(st), skew=sk, kurt=ku, D=D,
//     KS=D*(sqrt(n)-0.01+0.85/sqrt(n))), digits=10, format="g"), "\n")
// }
struct Reference {
    const char* name;
    std::vector<Case> cases;
    double population;
    double W, sum, mean, variance, sd, unbiasedVariance, unbiasedSd, se, correctedSe;
    double q1, q2, q3, median, skewness, kurtosis, d, ks;
};

const std::vector<Reference>& References() {
    static const std::vector<Reference> refs = {
        // f(c(12,15,9,22,15,7,30,15,11,18), rep(1,10), 50)
        {"unweighted",
         {{12, 1}, {15, 1}, {9, 1}, {22, 1}, {15, 1}, {7, 1}, {30, 1}, {15, 1}, {11, 1}, {18, 1}},
         50,
         10,
         154,
         15.4,
         40.64,
         6.37495098,
         45.15555556,
         6.719788356,
         2.12498366,
         1.900643166,
         10,
         15,
         16.5,
         15,
         0.9409057991,
         3.302554793,
         0.2250154496,
         0.7697938878},
        // f(c(3,5,8,10,12), c(1,3,3,1,2), 40)
        {"whole weights",
         {{3, 1}, {5, 3}, {8, 3}, {10, 1}, {12, 2}},
         40,
         10,
         76,
         7.6,
         8.64,
         2.939387691,
         9.6,
         3.098386677,
         0.9797958971,
         0.8485281374,
         5,
         8,
         9,
         8,
         0.1351377443,
         1.832175926,
         0.2117970606,
         0.7245728372},
        // f(c(2.5,4,7,9.5,12), c(0.4,1.6,3.6,0.5,3.2), 20)
        {"fractional weights",
         {{2.5, 0.4}, {4, 1.6}, {7, 3.6}, {9.5, 0.5}, {12, 3.2}},
         20,
         9.3,
         75.75,
         8.14516129,
         10.0461325,
         3.169563456,
         11.25650991,
         3.355072266,
         1.100171537,
         0.8047061042,
         5.5,
         7,
         10.75,
         7,
         0.08127275117,
         1.251580513,
         0.2410621689,
         0.8246908583},
    };
    return refs;
}

TEST(DescriptiveMeasures, AgreeWithRWeightedAndUnweighted) {
    constexpr double kTol = 1e-8;
    for (const auto& r : References()) {
        SCOPED_TRACE(r.name);
        const auto runs = Runs(r.cases);
        const auto m = ComputeDescriptiveMeasures(runs, 2.5, {});
        EXPECT_NEAR(m.ValidWeight, r.W, kTol);
        EXPECT_EQ(m.MissingWeight, 2.5);
        EXPECT_NEAR(*m.ValueSum, r.sum, kTol);
        EXPECT_NEAR(*m.MeanValue, r.mean, kTol);
        EXPECT_NEAR(*m.Variance, r.variance, kTol);
        EXPECT_NEAR(*m.StdDeviation, r.sd, kTol);
        EXPECT_NEAR(*m.UnbiasedVariance, r.unbiasedVariance, kTol);
        EXPECT_NEAR(*m.UnbiasedStdDeviation, r.unbiasedSd, kTol);
        EXPECT_NEAR(*m.StdError, r.se, kTol);
        EXPECT_FALSE(m.StdErrorCorrected);
        EXPECT_NEAR(*m.QuartileValues[0], r.q1, kTol);
        EXPECT_NEAR(*m.QuartileValues[1], r.q2, kTol);
        EXPECT_NEAR(*m.QuartileValues[2], r.q3, kTol);
        EXPECT_NEAR(*m.MedianValue, r.median, kTol);
        EXPECT_NEAR(*m.Skewness, r.skewness, kTol);
        EXPECT_NEAR(*m.Kurtosis, r.kurtosis, kTol);
        // The normal curve is the polynomial approximation (error below 1e-5).
        EXPECT_NEAR(*m.LargestDeviation, r.d, 2e-5);
        EXPECT_NEAR(*m.NormalityStatistic, r.ks, 6e-5);

        const auto corrected = ComputeDescriptiveMeasures(runs, 0, WithPopulation(r.population));
        EXPECT_TRUE(corrected.StdErrorCorrected);
        EXPECT_NEAR(*corrected.StdError, r.correctedSe, kTol);
    }
}

TEST(DescriptiveMeasures, AgreeWithPsppToItsPrintedDecimals) {
    // pspp m.sps, where m.sps holds for each sample
    //   DATA LIST LIST /x (F12.6) w (F8.2). BEGIN DATA ... END DATA. WEIGHT BY w.
    //   DESCRIPTIVES /VARIABLES=x /STATISTICS=MEAN SUM STDDEV VARIANCE SEMEAN MIN MAX RANGE.
    //   EXAMINE /VARIABLES=x /PERCENTILES(25,50,75)=WAVERAGE /STATISTICS=NONE.
    // (the unweighted sample without WEIGHT; the fractional one without MIN MAX
    // RANGE and EXAMINE). N, Mean, S.E. Mean, Std Dev, Variance, Sum, then the
    // weighted-average percentiles:
    //   x,10,15.40,2.12,6.72,45.16,23.00,7.000000,30.000000,154.00   10.00,15.00,16.50
    //   x,10.00,7.60,.98,3.10,9.60,9.00,3.000000,12.000000,76.00     5.00,8.00,9.00
    //   x,9.30,8.15,1.10,3.36,11.26,75.75
    struct Pspp {
        double n, mean, se, sd, variance, sum;
        double q1, q2, q3; // NAN: not asked
    };
    const Pspp pspp[] = {
        {10, 15.40, 2.12, 6.72, 45.16, 154.00, 10.00, 15.00, 16.50},
        {10, 7.60, .98, 3.10, 9.60, 76.00, 5.00, 8.00, 9.00},
        {9.30, 8.15, 1.10, 3.36, 11.26, 75.75, NAN, NAN, NAN},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& r = References()[i];
        SCOPED_TRACE(r.name);
        const auto m = ComputeDescriptiveMeasures(Runs(r.cases), 0, {});
        const auto& p = pspp[i];
        EXPECT_NEAR(m.ValidWeight, p.n, 0.005);
        EXPECT_NEAR(*m.MeanValue, p.mean, 0.005);
        EXPECT_NEAR(*m.StdError, p.se, 0.005);
        EXPECT_NEAR(*m.UnbiasedStdDeviation, p.sd, 0.005);
        EXPECT_NEAR(*m.UnbiasedVariance, p.variance, 0.005);
        EXPECT_NEAR(*m.ValueSum, p.sum, 0.005);
        if (!std::isnan(p.q1)) {
            EXPECT_NEAR(*m.QuartileValues[0], p.q1, 0.005);
            EXPECT_NEAR(*m.QuartileValues[1], p.q2, 0.005);
            EXPECT_NEAR(*m.QuartileValues[2], p.q3, 0.005);
        }
    }
}

TEST(DescriptiveMeasures, FiniteCorrectionTendsToTheUncorrectedError) {
    const auto runs = Unweighted({12, 15, 9, 22, 15, 7, 30, 15, 11, 18});
    const double plain = *ComputeDescriptiveMeasures(runs, 0, {}).StdError;
    double previous = 0;
    for (double population : {10.0, 20.0, 100.0, 1e4, 1e8}) {
        const auto m = ComputeDescriptiveMeasures(runs, 0, WithPopulation(population));
        EXPECT_TRUE(m.StdErrorCorrected);
        EXPECT_LE(*m.StdError, plain);
        EXPECT_GT(*m.StdError, previous - 1e-15) << population;
        previous = *m.StdError;
    }
    EXPECT_EQ(*ComputeDescriptiveMeasures(runs, 0, WithPopulation(10)).StdError, 0) << "a census";
    EXPECT_NEAR(previous, plain * std::sqrt(1 - 10 / 1e8), 1e-12);

    // A population smaller than the sample is not applied to this variable.
    const auto small = ComputeDescriptiveMeasures(runs, 0, WithPopulation(9));
    EXPECT_FALSE(small.StdErrorCorrected);
    EXPECT_EQ(*small.StdError, plain);
}

TEST(DescriptiveMeasures, DivisionPointsFollowTheSortedCopies) {
    // Rscript -e 'x<-1:8; print(quantile(x, (1:9)/10, type=4)); x<-1:5; print(quantile(x, (1:9)/10, type=4))'
    //   1.0 1.6 2.4 3.2 4.0 4.8 5.6 6.4 7.2
    //   1.0 1.0 1.5 2.0 2.5 3.0 3.5 4.0 4.5
    // Positions below 1 take the smallest value, as R's type 4 does.
    struct IleCase {
        std::vector<double> values;
        std::vector<double> deciles;
    };
    const IleCase cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8}, {1.0, 1.6, 2.4, 3.2, 4.0, 4.8, 5.6, 6.4, 7.2}},
        {{5, 4, 3, 2, 1}, {1.0, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5}},
    };
    for (const auto& c : cases) {
        const auto m = ComputeDescriptiveMeasures(Unweighted(c.values), 0, WithIles(10));
        ASSERT_EQ(m.IleValues.size(), 9u);
        for (std::size_t k = 0; k < 9; ++k)
            EXPECT_DOUBLE_EQ(*m.IleValues[k], c.deciles[k]) << k;
    }
    EXPECT_TRUE(ComputeDescriptiveMeasures(Unweighted({1, 2}), 0, WithIles(1)).IleValues.empty());

    // Median: the middle value or the mean of the two middle ones; quartile 1
    // of ten values halfway between the second and third, of eight the second.
    struct MedianCase {
        std::vector<double> values;
        double median, q1;
    };
    const MedianCase medians[] = {
        {{9, 1, 5, 3, 7}, 5, 1 + 0.25 * 2},
        {{1, 2, 3, 4, 5, 60}, 3.5, 1.5},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 5.5, 2.5},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 4.5, 2},
        {{7}, 7, 7},
    };
    for (const auto& c : medians) {
        const auto m = ComputeDescriptiveMeasures(Unweighted(c.values), 0, {});
        EXPECT_DOUBLE_EQ(*m.MedianValue, c.median);
        EXPECT_DOUBLE_EQ(*m.QuartileValues[0], c.q1);
    }

    // Further points asked for by the box-and-whisker chart.
    const auto m = ComputeDescriptiveMeasures(Unweighted({1, 2, 3, 4, 5, 6, 7, 8}), 0,
                                              WithPoints({{4, 1}, {2, 1}, {4, 3}, {2, 2}, {10, 0}, {0, 1}}));
    ASSERT_EQ(m.ExtraQuantiles.size(), 6u);
    EXPECT_EQ(*m.ExtraQuantiles[0], 2);
    EXPECT_EQ(*m.ExtraQuantiles[1], 4.5);
    EXPECT_EQ(*m.ExtraQuantiles[2], 6);
    EXPECT_EQ(*m.ExtraQuantiles[3], 8) << "a point at the end takes the largest value";
    EXPECT_EQ(*m.ExtraQuantiles[4], 1);
    EXPECT_FALSE(m.ExtraQuantiles[5]) << "no division into 0 groups";
}

TEST(DescriptiveMeasures, ModeSecondModeAndMultiModal) {
    struct ModeCase {
        std::vector<double> values;
        double mode;
        int64_t count;
        std::optional<double> second;
        bool multi;
    };
    const ModeCase cases[] = {
        {{1, 2, 2, 3, 3, 4}, 2, 2, 3, false},       {{1, 1, 2, 2, 3, 3}, 1, 2, 2, true},
        {{5, 7, 7, 7}, 7, 3, std::nullopt, false},  {{4, 1, 1, 9, 9, 9, 1}, 1, 3, 9, false},
        {{8, 8, 2, 2, 2, 5, 5, 5}, 2, 3, 5, false},
    };
    for (const auto& c : cases) {
        const auto m = ComputeDescriptiveMeasures(Unweighted(c.values), 0, {});
        EXPECT_EQ(*m.ModeValue, c.mode);
        EXPECT_EQ(m.ModeCount, c.count);
        EXPECT_EQ(m.SecondMode, c.second);
        EXPECT_EQ(m.SecondModeCount, c.second ? c.count : 0);
        EXPECT_EQ(m.MultiModal, c.multi);
    }
    // Weights count as copies: 3 with weight 2.6 is stored three times.
    const auto weighted = ComputeDescriptiveMeasures(Runs({{1, 1}, {3, 2.6}, {1, 1}}), 0, {});
    EXPECT_EQ(weighted.StoredCount, 5);
    EXPECT_EQ(*weighted.ModeValue, 3);
    EXPECT_EQ(weighted.ModeCount, 3);
    // One stored copy: the mode is that value with no count.
    const auto one = ComputeDescriptiveMeasures(Unweighted({6}), 0, {});
    EXPECT_EQ(*one.ModeValue, 6);
    EXPECT_EQ(one.ModeCount, 0);
}

TEST(DescriptiveMeasures, GuardsLeaveWhatCannotBeComputedEmpty) {
    // No valid case.
    const auto none = ComputeDescriptiveMeasures({}, 3, WithIles(4));
    EXPECT_EQ(none.ValidWeight, 0);
    EXPECT_EQ(none.MissingWeight, 3);
    EXPECT_FALSE(none.MeanValue || none.ValueSum || none.StdDeviation || none.MinimumValue ||
                 none.MedianValue || none.ModeValue || none.StdError);
    ASSERT_EQ(none.IleValues.size(), 3u);
    EXPECT_FALSE(none.IleValues[0]);

    // One case: the value's own figures, but no unbiased spread or error.
    const auto one = ComputeDescriptiveMeasures(Unweighted({7}), 0, {});
    EXPECT_EQ(*one.MeanValue, 7);
    EXPECT_EQ(*one.MinimumValue, 7);
    EXPECT_EQ(*one.MedianValue, 7);
    EXPECT_EQ(*one.StdDeviation, 0);
    EXPECT_FALSE(one.UnbiasedVariance || one.StdError || one.Skewness || one.Kurtosis ||
                 one.NormalityStatistic);
    EXPECT_FALSE(MeanConfidenceInterval(one, 95));

    // Two cases: Rscript -e 'x<-c(3,8); c(mean(x), var(x), sd(x)/sqrt(2)); quantile(x,c(.25,.5,.75),type=4)'
    //   5.5 12.5 2.5; 3.0 3.0 5.5
    const auto two = ComputeDescriptiveMeasures(Unweighted({8, 3}), 0, {});
    EXPECT_EQ(*two.MeanValue, 5.5);
    EXPECT_EQ(*two.UnbiasedVariance, 12.5);
    EXPECT_DOUBLE_EQ(*two.StdError, 2.5);
    EXPECT_EQ(*two.QuartileValues[0], 3);
    EXPECT_EQ(*two.QuartileValues[1], 3);
    EXPECT_EQ(*two.QuartileValues[2], 5.5);
    EXPECT_EQ(*two.MedianValue, 5.5);

    // A constant variable: no spread, so no shape or normality figures.
    const auto flat = ComputeDescriptiveMeasures(Unweighted({4, 4, 4, 4}), 0, {});
    EXPECT_EQ(*flat.StdDeviation, 0);
    EXPECT_EQ(*flat.StdError, 0);
    EXPECT_EQ(*flat.Range(), 0);
    EXPECT_FALSE(flat.Skewness || flat.Kurtosis || flat.NormalityStatistic);
    const auto flatInterval = MeanConfidenceInterval(flat, 95);
    ASSERT_TRUE(flatInterval);
    EXPECT_EQ(flatInterval->Lower, 4);
    EXPECT_EQ(flatInterval->Upper, 4);

    // Every case weighs below 0.5: moments from the weights, no order statistics.
    const auto light = ComputeDescriptiveMeasures(Runs({{2, 0.4}, {6, 0.3}}), 0, {});
    EXPECT_DOUBLE_EQ(light.ValidWeight, 0.7);
    EXPECT_EQ(light.StoredCount, 0);
    EXPECT_NEAR(*light.MeanValue, (0.8 + 1.8) / 0.7, 1e-12);
    EXPECT_FALSE(light.UnbiasedVariance) << "W - 1 is below 0";
    EXPECT_FALSE(light.MinimumValue || light.MaximumValue || light.MedianValue || light.ModeValue ||
                 light.Skewness || light.QuartileValues[1]);
}

TEST(DescriptiveMeasures, CriticalTIsTheFirstGridPointAtTheLevel) {
    // Rscript -e 'print(qt(c(.975,.995),1),digits=10); print(qt(c(.975,.995),19),digits=10);
    // print(qt(.975,3),digits=10)'
    //   12.70620474 63.65674116;  2.093024054 2.860934606;  3.182446305
    struct TCase {
        double alpha, df, quantile;
    };
    const TCase cases[] = {
        {0.05, 1, 12.70620474},  {0.01, 1, 63.65674116}, {0.05, 19, 2.093024054},
        {0.01, 19, 2.860934606}, {0.05, 3, 3.182446305},
    };
    for (const auto& c : cases) {
        const auto t = FindCriticalT(c.alpha, c.df);
        ASSERT_TRUE(t);
        EXPECT_GE(*t, c.quantile - 1e-6) << c.df;
        EXPECT_LE(*t, c.quantile + 1.0001e-4) << c.df;
        const auto single = FindCriticalTSingle(c.alpha, c.df);
        ASSERT_TRUE(single);
        EXPECT_GE(*single, c.quantile - 1e-5) << c.df;
        EXPECT_LE(*single, c.quantile + 1.001e-4) << c.df;
    }
    EXPECT_FALSE(FindCriticalT(0.05, 0.5));
    EXPECT_FALSE(FindCriticalT(0, 5));
    EXPECT_FALSE(FindCriticalTSingle(0.00001, 5));
}

TEST(DescriptiveMeasures, ConfidenceIntervalUsesTUpToTwentyCasesAndNormalAbove) {
    // Twenty cases: the searched t for 19 degrees of freedom (about 2.093).
    std::vector<double> values;
    for (int i = 1; i <= 20; ++i)
        values.push_back(i);
    auto m = ComputeDescriptiveMeasures(Unweighted(values), 0, {});
    auto ci = MeanConfidenceInterval(m, 95);
    ASSERT_TRUE(ci);
    const double t20 = (*m.MeanValue - ci->Lower) / *m.StdError;
    EXPECT_NEAR(t20, 2.0931, 1e-9);
    EXPECT_NEAR(ci->Upper - *m.MeanValue, t20 * *m.StdError, 1e-12);

    values.push_back(21);
    m = ComputeDescriptiveMeasures(Unweighted(values), 0, {});
    ci = MeanConfidenceInterval(m, 95);
    EXPECT_NEAR((*m.MeanValue - ci->Lower) / *m.StdError, 1.96, 1e-12);
    ci = MeanConfidenceInterval(m, 99);
    EXPECT_NEAR((ci->Upper - *m.MeanValue) / *m.StdError, 2.575, 1e-12);
}

TEST(DescriptiveMeasures, StoredCopiesRoundHalfUp) {
    const std::pair<double, int64_t> cases[] = {{1, 1}, {2.6, 3}, {2.4, 2}, {0.4, 0},         {0.5, 1},
                                                {0, 0}, {-3, 0},  {NAN, 0}, {1e30, INT64_MAX}};
    for (const auto& [weight, copies] : cases)
        EXPECT_EQ(StoredCopies(weight), copies) << weight;
}

} // namespace

namespace {

TEST(DescriptiveMeasures, RunningTotalsAgreeWithTotalsOfRuns) {
    const std::vector<Case> cases = {{12, 1}, {3.5, 2.6}, {12, 0.4}, {-7, 1}, {3.5, 1.2}, {40, 0.3}, {0, 2}};
    RunningTotals running;
    for (const auto& c : cases)
        running.Add(c.value, c.weight);
    running.AddMissing(1.5);
    const ValueTotals a = running.Totals();
    const ValueTotals b = TotalsOfRuns(Runs(cases), 1.5);
    EXPECT_DOUBLE_EQ(a.ValidWeight, b.ValidWeight);
    EXPECT_EQ(a.MissingWeight, 1.5);
    EXPECT_EQ(a.ValidCases, 7);
    EXPECT_EQ(a.ValidCases, b.ValidCases);
    EXPECT_EQ(a.StoredCount, b.StoredCount);
    EXPECT_NEAR(a.Mean, b.Mean, 1e-12);
    EXPECT_NEAR(a.Squares, b.Squares, 1e-9);
    EXPECT_EQ(a.Minimum, -7);
    EXPECT_EQ(b.Maximum, 12) << "40 weighs 0.3: no stored copy";
    EXPECT_EQ(a.Maximum, b.Maximum);
}

TEST(DescriptiveMeasures, OrderedMeasuresNeedOnlyTheRunsInOrder) {
    // Fed one run at a time, the measures are those of the runs held whole.
    const auto runs = Runs({{1, 1}, {2, 3}, {2.5, 1}, {4, 2.4}, {9, 1}, {9.5, 0.2}, {11, 1}});
    MeasureOptions options;
    options.IleCount = 10;
    options.ExtraQuantileRequests = {{4, 1}, {3, 2}};
    OrderedMeasures ordered(TotalsOfRuns(runs, 0), options);
    for (const auto& run : runs)
        ordered.Add(run);
    const auto a = ordered.Finish();
    const auto b = ComputeDescriptiveMeasures(runs, 0, options);
    EXPECT_EQ(a.MedianValue, b.MedianValue);
    EXPECT_EQ(a.IleValues, b.IleValues);
    EXPECT_EQ(a.ExtraQuantiles, b.ExtraQuantiles);
    EXPECT_EQ(a.ModeValue, b.ModeValue);
    EXPECT_EQ(a.Skewness, b.Skewness);
    EXPECT_EQ(a.DistinctCount, 6);
    // Rscript -e 'x <- rep(c(1,2,2.5,4,9,11), c(1,3,1,2,1,1)); print(median(x));
    //   print(quantile(x, c(.25, 2/3), type=4))'
    //   2.5;  2 4
    EXPECT_EQ(*a.MedianValue, 2.5);
    EXPECT_EQ(*a.ExtraQuantiles[0], 2);
    EXPECT_EQ(*a.ExtraQuantiles[1], 4);
    // Runs missing at the end leave the order statistics empty.
    OrderedMeasures cut(TotalsOfRuns(runs, 0), options);
    cut.Add(runs.front());
    EXPECT_FALSE(cut.Finish().MedianValue);
}

TEST(DescriptiveMeasures, CompensatedSumsDoNotDependOnTheOrder) {
    CompensatedSum tenth;
    double plain = 0;
    for (int i = 0; i < 10; ++i) {
        tenth.Add(0.1);
        plain += 0.1;
    }
    EXPECT_NE(plain, 1.0);
    EXPECT_EQ(tenth.Value(), 1.0);
    CompensatedSum big;
    for (double x : {1e16, 1.0, -1e16, 1.0})
        big.Add(x);
    EXPECT_EQ(big.Value(), 2.0);
}

} // namespace
