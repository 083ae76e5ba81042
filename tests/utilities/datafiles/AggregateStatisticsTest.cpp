#include "utilities/datafiles/AggregateStatistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

struct StatisticsCase {
    std::vector<double> values;
    // Entries 1..17; NAN where the figure is blank (missing).
    std::array<double, 18> expected;
};

double Nan() {
    return std::nan("");
}

// Figures from R 4.x (Rscript), for x the group's values:
//   n<-length(x); m<-mean(x); b<-mean((x-m)^2); se<-sqrt(b)/sqrt(n-1)
//   tb<-table(x); md<-as.numeric(names(tb)[tb==max(tb)]); if(length(md)>1) md<-NA
//   c(min(x),max(x),max(x)-min(x),sum(x),m,median(x),md,b,sqrt(b),se,3.92*se,5.15*se,
//     var(x),sd(x),mean((x-m)^3)/b^1.5,mean((x-m)^4)/b^2,n)
TEST(AggregateStatistics, EighteenStatisticsAgreeWithR) {
    const std::vector<StatisticsCase> cases = {
        {{3.5, 7, 1.25, 9, 4, 4, 12.5, 6},
         {0, 1.25, 12.5, 11.25, 47.25, 5.90625, 5, 4, 11.1240234375, 3.3352696199108101, 1.2606134242332749,
          4.9416046229944373, 6.4921591348013665, 12.7131696428571423, 3.5655532029205710, 0.6363057147270349,
          2.5388340420118762, 8}},
        {{10, 20, 30},
         {0, 10, 30, 20, 60, 20, 20, Nan(), 66.6666666666666714, 8.1649658092772608, 5.7735026918962573,
          22.6321305522333276, 29.7335388632657285, 100, 10, 0, 1.4999999999999998, 3}},
        // Large values with a small spread: the moments about the mean keep
        // their precision.
        {{1e9 + 1, 1e9 + 2, 1e9 + 4},
         {0, 1e9 + 1, 1e9 + 4, 3, 3000000007, 1000000002.3333334, 1e9 + 2, Nan(), 1.5555555555555571,
          1.2472191289246477, 0.88191710368819720, 3.4571150464577332, 4.5418730839942159, 2.3333333333333357,
          1.5275252316519474, 0.38180167858053743, 1.4999999513431501, 3}},
    };
    for (const StatisticsCase& c : cases) {
        std::vector<double> values = c.values;
        const AggregateGroupStatistics s = ComputeStatistics(values, 2, true);
        for (int k = 1; k <= kStatValidCases; ++k) {
            SCOPED_TRACE(std::string(StatisticName(k)) + " of " + std::to_string(c.values.size()) +
                         " values");
            const double want = c.expected[static_cast<size_t>(k)];
            if (std::isnan(want)) {
                EXPECT_EQ(s.Values[static_cast<size_t>(k)], kMissingStatistic);
            } else {
                EXPECT_NEAR(s.Values[static_cast<size_t>(k)], want, 1e-9 * std::max(1.0, std::fabs(want)));
            }
        }
        const double n = static_cast<double>(c.values.size());
        EXPECT_DOUBLE_EQ(s.Values[kStatResponsePercent], 100 * n / (n + 2));
    }
}

// The group sums give every statistic but the four that need the values
// kept, alike for values read as units, as other numbers, or both.
TEST(AggregateStatistics, GroupSumsAgreeWithR) {
    struct SumsCase {
        std::vector<double> values;
        int scale;
        // Entries 1..17 as above; NAN where the figure is blank or left to
        // the stored values.
        std::array<double, 18> expected;
    };
    // R as above; the third case also negated: x <- -c(3.5, 7, 1.25, 9, 4, 4, 12.5, 6).
    const std::vector<SumsCase> cases = {
        {{3.5, 7, 1.25, 9, 4, 4, 12.5, 6},
         2,
         {0, 1.25, 12.5, 11.25, 47.25, 5.90625, Nan(), Nan(), 11.1240234375, 3.3352696199108101,
          1.2606134242332749, 4.9416046229944373, 6.4921591348013665, 12.7131696428571423, 3.5655532029205710,
          Nan(), Nan(), 8}},
        {{-3.5, -7, -1.25, -9, -4, -4, -12.5, -6},
         3,
         {0, -12.5, -1.25, 11.25, -47.25, -5.90625, Nan(), Nan(), 11.1240234375, 3.3352696199108101,
          1.2606134242332749, 4.9416046229944373, 6.4921591348013665, 12.7131696428571423, 3.5655532029205710,
          Nan(), Nan(), 8}},
        {{1e9 + 1, 1e9 + 2, 1e9 + 4},
         0,
         {0, 1e9 + 1, 1e9 + 4, 3, 3000000007, 1000000002.3333334, Nan(), Nan(), 1.5555555555555571,
          1.2472191289246477, 0.88191710368819720, 3.4571150464577332, 4.5418730839942159, 2.3333333333333357,
          1.5275252316519474, Nan(), Nan(), 3}},
    };
    for (const SumsCase& c : cases) {
        for (int way = 0; way < 3; ++way) {
            // All as units, all as other numbers, every second one as units.
            AggregateMoments sums(c.scale);
            for (size_t i = 0; i < c.values.size(); ++i) {
                if (way == 0 || (way == 2 && i % 2 == 0))
                    sums.AddUnits(std::llround(c.values[i] * std::pow(10.0, c.scale)));
                else
                    sums.AddOther(c.values[i]);
            }
            const AggregateGroupStatistics s = sums.Statistics(2);
            for (int k = 1; k <= kStatValidCases; ++k) {
                SCOPED_TRACE(std::string(StatisticName(k)) + ", way " + std::to_string(way));
                const double want = c.expected[static_cast<size_t>(k)];
                if (std::isnan(want)) {
                    EXPECT_EQ(s.Values[static_cast<size_t>(k)], kMissingStatistic);
                } else {
                    EXPECT_NEAR(s.Values[static_cast<size_t>(k)], want,
                                1e-12 * std::max(1.0, std::fabs(want)));
                }
            }
            const double n = static_cast<double>(c.values.size());
            EXPECT_DOUBLE_EQ(s.Values[kStatResponsePercent], 100 * n / (n + 2));
        }
    }
}

// Units are summed exactly: the figures are those of the decimals as
// written, not of their nearest doubles, and no size of value or of group
// loses them.
TEST(AggregateStatistics, GroupSumsOfUnitsAreExact) {
    // 1e9 + .01, + .02, + .04: the doubles nearest them are off in the
    // eighth decimal, and R's sd(1e9 + c(.01, .02, .04)) gives
    // 0.015275237748903657. The decimals' own figures:
    //   R: sd(c(1, 2, 4)) / 100   0.015275252316519468
    //   mean 1e9 + 7/300, nearest double 1000000000.0233333
    AggregateMoments sums(2);
    for (int64_t hundredths : {1, 2, 4})
        sums.AddUnits(100000000000 + hundredths);
    AggregateGroupStatistics s = sums.Statistics(0);
    EXPECT_DOUBLE_EQ(s.Values[kStatUnbiasedSd], 0.015275252316519468);
    EXPECT_DOUBLE_EQ(s.Values[kStatUnbiasedVariance], 7.0 / 3 / 10000);
    EXPECT_EQ(s.Values[kStatMean], 1000000000.0233333);
    EXPECT_EQ(s.Values[kStatSum], 3000000000.07);
    EXPECT_EQ(s.Values[kStatMinimum], 1000000000.01);
    EXPECT_EQ(s.Values[kStatMaximum], 1000000000.04);

    // The largest units, alternately positive and negative, 200,001 of
    // them: sums of squares far beyond 64 bits. Mean u / n, and the sum of
    // squared deviations n u^2 - u^2 / n, with u = 2^40 - 1, n = 200,001.
    AggregateMoments big(0);
    const int64_t u = kAggregateUnitLimit - 1;
    const int64_t n = 200001;
    for (int64_t i = 0; i < n; ++i)
        big.AddUnits(i % 2 == 0 ? u : -u);
    s = big.Statistics(0);
    const long double ul = static_cast<long double>(u);
    const long double nl = static_cast<long double>(n);
    const double q = static_cast<double>(nl * ul * ul - ul * ul / nl);
    EXPECT_DOUBLE_EQ(s.Values[kStatMean], static_cast<double>(ul / nl));
    EXPECT_DOUBLE_EQ(s.Values[kStatSum], static_cast<double>(u));
    EXPECT_DOUBLE_EQ(s.Values[kStatUnbiasedVariance], q / static_cast<double>(n - 1));
    EXPECT_EQ(s.Values[kStatMinimum], static_cast<double>(-u));

    // Random values, some as units and some not, against the two passes
    // over the kept values.
    std::mt19937_64 random(4600);
    for (int round = 0; round < 20; ++round) {
        const int scale = static_cast<int>(random() % 6);
        AggregateMoments mixed(scale);
        std::vector<double> values;
        const int count = 1 + static_cast<int>(random() % 5000);
        for (int i = 0; i < count; ++i) {
            const int64_t units = static_cast<int64_t>(random() % 2000000) - 500000;
            const double x = static_cast<double>(units) / std::pow(10.0, scale);
            if (random() % 3 == 0) {
                // A value with more decimals than the scale, read another way.
                const double other = x + 0.37 / std::pow(10.0, scale);
                mixed.AddOther(other);
                values.push_back(other);
            } else {
                mixed.AddUnits(units);
                values.push_back(x);
            }
        }
        const AggregateGroupStatistics got = mixed.Statistics(1);
        const AggregateGroupStatistics want = ComputeStatistics(values, 1, false);
        for (int k : {kStatMinimum, kStatMaximum, kStatRange, kStatSum, kStatMean, kStatBiasedVariance,
                      kStatBiasedSd, kStatStandardError, kStatUnbiasedVariance, kStatUnbiasedSd,
                      kStatValidCases, kStatResponsePercent}) {
            const double w = want.Values[static_cast<size_t>(k)];
            EXPECT_NEAR(got.Values[static_cast<size_t>(k)], w, 1e-11 * std::max(1.0, std::fabs(w)))
                << StatisticName(k) << ", round " << round << ", " << count << " values";
        }
    }
}

TEST(AggregateStatistics, SmallGroupsAndTies) {
    // Values 1 and 3: mean 2, biased variance 1, unbiased 2, skewness 0,
    // kurtosis 1, standard error 1.
    std::vector<double> two = {1, 3};
    AggregateGroupStatistics s = ComputeStatistics(two, 0, false);
    EXPECT_EQ(s.Values[kStatMean], 2);
    EXPECT_EQ(s.Values[kStatBiasedVariance], 1);
    EXPECT_EQ(s.Values[kStatUnbiasedVariance], 2);
    EXPECT_EQ(s.Values[kStatSkewness], 0);
    EXPECT_EQ(s.Values[kStatKurtosis], 1);
    EXPECT_EQ(s.Values[kStatStandardError], 1);

    struct OrderCase {
        std::vector<double> values;
        double median;
        double mode;
    };
    for (const OrderCase& c : std::vector<OrderCase>{{{5, 1, 4, 2, 3}, 3, kMissingStatistic},
                                                     {{1, 2, 3, 4}, 2.5, kMissingStatistic},
                                                     {{1, 1, 2, 2, 3}, 2, kMissingStatistic},
                                                     {{3, 1, 3, 2, 1, 3}, 2.5, 3}}) {
        std::vector<double> values = c.values;
        s = ComputeStatistics(values, 0, true);
        EXPECT_EQ(s.Values[kStatMedian], c.median);
        EXPECT_EQ(s.Values[kStatMode], c.mode);
    }

    // One valid value 7 among two records.
    std::vector<double> one = {7};
    s = ComputeStatistics(one, 1, true);
    for (int k : {kStatMinimum, kStatMaximum, kStatMean, kStatMedian, kStatMode})
        EXPECT_EQ(s.Values[k], 7);
    EXPECT_EQ(s.Values[kStatRange], 0);
    EXPECT_EQ(s.Values[kStatBiasedVariance], 0);
    for (int k = kStatStandardError; k <= kStatKurtosis; ++k)
        EXPECT_EQ(s.Values[k], kMissingStatistic) << k;
    EXPECT_EQ(s.Values[kStatValidCases], 1);
    EXPECT_EQ(s.Values[kStatResponsePercent], 50);

    // Nothing valid: every statistic but the counts blank.
    std::vector<double> none;
    s = ComputeStatistics(none, 3, true);
    for (int k = 1; k <= kStatKurtosis; ++k)
        EXPECT_EQ(s.Values[k], kMissingStatistic) << k;
    EXPECT_EQ(s.Values[kStatValidCases], 0);
    EXPECT_EQ(s.Values[kStatResponsePercent], 0);
}

TEST(AggregateStatistics, OnlyWholeNumbersAreValidValues) {
    struct Case {
        const char* field;
        bool valid;
        double value;
    };
    for (const Case& c : std::vector<Case>{
             {"  12", true, 12},      {" -1.5", true, -1.5}, {".25 ", true, 0.25}, {"-.5", true, -0.5},
             {"     ", false, 0},     {"", false, 0},        {"*", false, 0},      {"$5", false, 0},
             {"(3)", false, 0},       {"+", false, 0},       {"12abc", false, 0},  {"N/A", false, 0},
             {"inf", false, 0},       {"1 2", false, 0},     {"1.2.3", false, 0},  {" 12 .5 ", false, 0},
             {".", false, 0},         {" . ", false, 0},     {"4:5", false, 0},    {"1\t", true, 1},
             {"\t\t7.25", true, 7.25}}) {
        double value = -1;
        EXPECT_EQ(AggregateValue(c.field, value), c.valid) << '"' << c.field << '"';
        if (c.valid) {
            EXPECT_EQ(value, c.value) << c.field;
        }
    }
}

// Plain decimal fields take a shortcut; their values must be the correctly
// rounded ones that the C library's reading gives, bit for bit.
TEST(AggregateStatistics, DecimalFieldsReadToTheNearestDouble) {
    std::vector<std::string> texts = {"1.",
                                      "-0",
                                      "+.5",
                                      "0.1",
                                      "0.3",
                                      "-54.07",
                                      "999999999999999",
                                      "99999999999999.9",
                                      "9999999999999999",
                                      "0000000000000000000001",
                                      ".000000000000001",
                                      "1.0000000000000000000000001",
                                      "12345.678901234567",
                                      "4.35",
                                      "1e3",
                                      "-2.5E-3"};
    std::mt19937_64 random(46);
    for (int i = 0; i < 200000; ++i) {
        std::string text = random() % 4 == 0 ? "-" : "";
        const int digits = 1 + static_cast<int>(random() % 17);
        const int point = static_cast<int>(random() % static_cast<uint64_t>(digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point) text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        texts.push_back(text);
    }
    // Short fields as a codebook's numeric fields hold them, with blanks
    // before or after.
    for (int i = 0; i < 200000; ++i) {
        const int width = 1 + static_cast<int>(random() % 8);
        const int digits = 1 + static_cast<int>(random() % static_cast<uint64_t>(width));
        const int point =
            random() % 3 == 0 ? -1 : static_cast<int>(random() % static_cast<uint64_t>(digits + 1));
        std::string text;
        for (int d = 0; d < digits && static_cast<int>(text.size()) < width; ++d) {
            if (d == point && static_cast<int>(text.size()) + 1 < width) text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        texts.push_back(text);
    }
    int asUnits = 0;
    for (const std::string& text : texts) {
        const double want = std::strtod(text.c_str(), nullptr);
        const std::string padded = std::string(8 - std::min<size_t>(8, text.size()), ' ') + text;
        // Read for the group sums, at a scale from 0 to 15: units or not, the same value.
        const int scale = static_cast<int>(text.size() % 16);
        for (const std::string& field : {" " + text + " ", text, padded, text + "  "}) {
            double value = -1;
            ASSERT_TRUE(AggregateValue(field, value)) << '"' << field << '"';
            ASSERT_EQ(std::memcmp(&value, &want, sizeof value), 0)
                << '"' << field << "\": " << value << " against " << want;
            int64_t units = 0;
            double other = -1;
            const AggregateReading reading = AggregateReadUnits(field, scale, units, other);
            ASSERT_NE(reading, AggregateReading::Invalid) << '"' << field << '"';
            if (reading == AggregateReading::Units) {
                ++asUnits;
                ASSERT_LT(units < 0 ? -units : units, kAggregateUnitLimit);
                other = static_cast<double>(units) / kAggregateTens[scale];
            }
            // (Units have no negative zero: "-0" is 0.)
            ASSERT_EQ(other, want) << '"' << field << "\" at scale " << scale;
        }
    }
    // Most plain fields are read as units at some scale.
    EXPECT_GT(asUnits, 400000);
}

// A field read for the group sums: its units turned into a value, NAN when
// it is invalid. Units must be whole multiples of 10^-decimals below the
// limit, whatever the field's own decimals.
double FormattedValue(std::string_view field, int decimals) {
    int64_t units = 0;
    double value = -1;
    switch (AggregateFormattedUnits(field, decimals, units, value)) {
    case AggregateReading::Units:
        EXPECT_LT(units < 0 ? -units : units, kAggregateUnitLimit) << field;
        return static_cast<double>(units) / std::pow(10.0, decimals);
    case AggregateReading::Other:
        return value;
    case AggregateReading::Invalid:
        break;
    }
    return std::nan("");
}

// Fields as a numeric format writes them take a shortcut of their own; every
// field, formed or not, must read as AggregateValue reads it.
TEST(AggregateStatistics, FormattedFieldsReadAsAnyField) {
    std::mt19937_64 random(4646);
    const std::string alphabet = "0123456789 .-+*\t";
    int formed = 0;
    for (int i = 0; i < 300000; ++i) {
        const int width = 1 + static_cast<int>(random() % 9);
        const int decimals = static_cast<int>(random() % 5);
        std::string field;
        if (random() % 3 != 0) {
            // Written by the format, maybe with a character changed.
            const double x = static_cast<double>(random() % 100000000) / std::pow(10.0, decimals);
            char text[64];
            std::snprintf(text, sizeof text, "%*.*f", width, decimals, x);
            field = text;
            if (field.size() > static_cast<size_t>(width))
                field = field.substr(0, static_cast<size_t>(width));
            if (random() % 4 == 0)
                field[random() % field.size()] = alphabet[random() % alphabet.size()];
            else
                ++formed;
        } else {
            for (int k = 0; k < width; ++k)
                field += alphabet[random() % alphabet.size()];
        }
        double want = -1;
        const bool valid = AggregateValue(field, want);
        const double got = FormattedValue(field, decimals);
        if (!valid) {
            ASSERT_TRUE(std::isnan(got)) << '"' << field << "\" " << decimals;
        } else {
            ASSERT_EQ(got, want) << '"' << field << "\" " << decimals;
        }
    }
    EXPECT_GT(formed, 100000);
    // Fields the shortcut must refuse.
    for (const char* field : {"      ", "  5.  ", "   .  ", " 5 .25", "5  .25", "  -.25", " 1.2.5"}) {
        double value = -1;
        const bool valid = AggregateValue(field, value);
        EXPECT_EQ(!std::isnan(FormattedValue(field, 2)), valid) << field;
    }
}

// Fields of `Width` bytes with `Decimals` decimals, as the format writes
// them, altered, cut short or random, read by the reader made for them and by
// the general one.
template <size_t Width, int Decimals> void ExpectFixedReadsAsFormatted(std::mt19937_64& random) {
    const std::string alphabet = "0123456789 .-+*";
    for (int i = 0; i < 20000; ++i) {
        std::string field;
        if (random() % 3 != 0) {
            char text[64];
            const double x = static_cast<double>(random() % 100000000) / std::pow(10.0, Decimals);
            std::snprintf(text, sizeof text, "%*.*f", static_cast<int>(Width), Decimals, x);
            field = std::string(text).substr(0, Width);
            if (random() % 4 == 0) field[random() % field.size()] = alphabet[random() % alphabet.size()];
        } else {
            for (size_t k = 0; k < Width; ++k)
                field += alphabet[random() % alphabet.size()];
        }
        if (random() % 10 == 0) field.resize(random() % Width);
        int64_t wantUnits = -1;
        double wantValue = -1;
        const AggregateReading want = AggregateFormattedUnits(field, Decimals, wantUnits, wantValue);
        int64_t units = -1;
        double value = -1;
        ASSERT_EQ((AggregateFixedUnits<Width, Decimals>(field, units, value)), want)
            << '"' << field << "\" " << Width << " " << Decimals;
        if (want == AggregateReading::Units) {
            ASSERT_EQ(units, wantUnits) << '"' << field << '"';
        } else if (want == AggregateReading::Other) {
            ASSERT_EQ(value, wantValue) << '"' << field << '"';
        }
    }
}

TEST(AggregateStatistics, FixedWidthReadersReadAsTheGeneralOne) {
    std::mt19937_64 random(464646);
    ExpectFixedReadsAsFormatted<4, 0>(random);
    ExpectFixedReadsAsFormatted<4, 2>(random);
    ExpectFixedReadsAsFormatted<5, 1>(random);
    ExpectFixedReadsAsFormatted<6, 2>(random);
    ExpectFixedReadsAsFormatted<7, 3>(random);
    ExpectFixedReadsAsFormatted<8, 0>(random);
    ExpectFixedReadsAsFormatted<8, 6>(random);
}

TEST(AggregateStatistics, ResultsFitTheirFields) {
    struct Case {
        double value;
        int width;
        int decimals;
        const char* text;
        bool overflow;
    };
    for (const Case& c : std::vector<Case>{{0.5, 5, 2, "  .50", false},
                                           {123.456, 5, 2, "123.5", false},
                                           {123456, 5, -1, "     ", true},
                                           {2.5, 3, -1, "2.5", false},
                                           {1.0 / 3, 4, -1, ".333", false},
                                           {-0.25, 6, 2, "  -.25", false},
                                           {5.125, 6, 2, "  5.13", false},
                                           {100, 6, 1, " 100.0", false},
                                           {7, 3, 0, "  7", false},
                                           {66.666666666666671, 6, 1, "  66.7", false},
                                           {99999.4, 5, 0, "99999", false},
                                           {99999.5, 5, 0, "     ", true}}) {
        bool overflow = false;
        EXPECT_EQ(FormatResult(c.value, c.width, c.decimals, &overflow), c.text) << c.value;
        EXPECT_EQ(overflow, c.overflow) << c.value;
    }
}

} // namespace
