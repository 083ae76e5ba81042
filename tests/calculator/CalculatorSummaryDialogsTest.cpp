#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "calculator/CalculatorDialogs.h"

namespace {

struct BoxCase {
    const char* what;
    CalcOutcome (*calculate)(const BoxTexts&);
    BoxTexts boxes;
    int refusedBox;
    std::string answer;
    std::optional<std::string> clipboard;
};

void RunCases(const std::vector<BoxCase>& cases) {
    for (const auto& c : cases) {
        const CalcOutcome outcome = c.calculate(c.boxes);
        EXPECT_EQ(outcome.refusedBox, c.refusedBox) << c.what;
        if (c.refusedBox != 0) {
            EXPECT_TRUE(outcome.beep) << c.what;
            EXPECT_FALSE(outcome.answer) << c.what;
            EXPECT_FALSE(outcome.clipboard) << c.what;
            continue;
        }
        EXPECT_EQ(outcome.answer.value_or("<none>"), c.answer) << c.what;
        EXPECT_EQ(outcome.clipboard, c.clipboard) << c.what;
    }
}

const std::string kBreak = "\r\n\r\n";

std::string Fisher(const char* two, const char* one, const char* table) {
    return std::string("Fisher's exact probability = ") + two + " (two-tailed)" + kBreak +
           "One-tailed probability = " + one + kBreak + "Probability of the observed table = " + table +
           kBreak;
}

TEST(CalculatorCountDialogs, FisherBinomialAndPoissonMatchR) {
    // Rscript -e 'm<-matrix(c(3,1,1,3),2,byrow=TRUE); fisher.test(m)$p.value;
    //   fisher.test(m,alternative="greater")$p.value; dhyper(3,4,4,4)'  -> 0.4857142857, 0.2428571429,
    //   0.2285714286
    // Rscript -e 'm<-matrix(c(0,5,5,0),2,byrow=TRUE); fisher.test(m)$p.value;
    //   fisher.test(m,alternative="less")$p.value; dhyper(0,5,5,5)'  -> 0.007936507937, 0.003968253968,
    //   0.003968253968
    // Rscript -e 'm<-matrix(c(2,1,1,3),2,byrow=TRUE); fisher.test(m)$p.value;
    // fisher.test(m,alternative="greater")$p.value;
    //   dhyper(2,3,4,3)'  -> 0.4857143, 0.3714286, 0.3428571 (2.5 and 3.4 round to 2 and 3)
    // Rscript -e 'pbinom(7,10,.5,lower=FALSE); pbinom(5,10,.5); pbinom(0,2,.0001,lower=FALSE);
    // pbinom(1,1000,.5)'
    //   -> 0.0546875, 0.623046875, 0.00019999, 9.341968821e-299
    // Rscript -e 'ppois(9,5,lower=FALSE); ppois(2,5); ppois(0,3); ppois(5,5)'
    //   -> 0.03182805731, 0.1246520195, 0.04978706837, 0.6159606548
    const std::string table1 = Fisher(".4857", ".2429", ".2286");
    const std::string table2 = Fisher(".0079", ".0040", ".0040");
    RunCases({
        {"Fisher 3,1/1,3", CalculateFisherExact, {"3", "1", "1", "3"}, 0, table1, table1},
        {"Fisher 0,5/5,0", CalculateFisherExact, {"0", "5", "5", "0"}, 0, table2, table2},
        {"Fisher fraction rounds",
         CalculateFisherExact,
         {"2.5", "1", "1", "3.4"},
         0,
         Fisher(".4857", ".3714", ".3429"),
         Fisher(".4857", ".3714", ".3429")},
        {"Fisher first empty", CalculateFisherExact, {"", "1", "1", "1"}, 1, "", std::nullopt},
        {"Fisher third empty", CalculateFisherExact, {"1", "1", "", "1"}, 3, "", std::nullopt},
        {"Fisher all zero", CalculateFisherExact, {"0", "0", "0", "0"}, 1, "", std::nullopt},
        {"Fisher negative", CalculateFisherExact, {"1", "-1", "1", "1"}, 2, "", std::nullopt},
        {"Fisher total above a million",
         CalculateFisherExact,
         {"500000", "500000", "1", "0"},
         1,
         "",
         std::nullopt},
        {"Fisher beyond single precision",
         CalculateFisherExact,
         {"1", "1", "9999999999999999999999999999999999999999", "1"},
         3,
         "",
         std::nullopt},
        {"binomial 8 of 10",
         CalculateBinomial,
         {"10", ".5", "8"},
         0,
         "Probability of 8 or more successes = .0547",
         "Probability of 8 or more successes = .0547"},
        {"binomial 5 of 10",
         CalculateBinomial,
         {"10", ".5", "5"},
         0,
         "Probability of 5 or fewer successes = .6230",
         "Probability of 5 or fewer successes = .6230"},
        {"binomial 1 of 2",
         CalculateBinomial,
         {"2", ".0001", "1"},
         0,
         "Probability of 1 or more successes = .0002",
         "Probability of 1 or more successes = .0002"},
        {"binomial far tail",
         CalculateBinomial,
         {"1000", ".5", "1"},
         0,
         "Probability of 1 or fewer successes < .0001",
         std::nullopt},
        {"binomial one trial", CalculateBinomial, {"1", ".5", "1"}, 1, "", std::nullopt},
        {"binomial fractional trials", CalculateBinomial, {"10.5", ".5", "1"}, 1, "", std::nullopt},
        {"binomial p 0", CalculateBinomial, {"10", "0", "1"}, 2, "", std::nullopt},
        {"binomial more successes than trials", CalculateBinomial, {"10", ".5", "11"}, 3, "", std::nullopt},
        {"binomial no successes", CalculateBinomial, {"10", ".5", "0"}, 3, "", std::nullopt},
        // One tail, as the words say (twice the tail was shown: .0637).
        {"Poisson 10 vs 5",
         CalculatePoisson,
         {"10", "5"},
         0,
         "Probability of 10 or more events = .0318",
         "Probability of 10 or more events = .0318"},
        {"Poisson 2 vs 5",
         CalculatePoisson,
         {"2", "5"},
         0,
         "Probability of 2 or fewer events = .1247",
         "Probability of 2 or fewer events = .1247"},
        {"Poisson 0 vs 3",
         CalculatePoisson,
         {"0", "3"},
         0,
         "Probability of 0 or fewer events = .0498",
         "Probability of 0 or fewer events = .0498"},
        // Never above 1 (twice the tail was 1.23).
        {"Poisson 5 vs 5",
         CalculatePoisson,
         {"5", "5"},
         0,
         "Probability of 5 or fewer events = .6160",
         "Probability of 5 or fewer events = .6160"},
        {"Poisson observed empty", CalculatePoisson, {"", "5"}, 1, "", std::nullopt},
        {"Poisson fractional count", CalculatePoisson, {"2.5", "5"}, 1, "", std::nullopt},
        {"Poisson expected 0", CalculatePoisson, {"2", "0"}, 2, "", std::nullopt},
        {"Poisson count beyond exact tails", CalculatePoisson, {"20000000", "5"}, 1, "", std::nullopt},
        {"Poisson huge counts",
         CalculatePoisson,
         {"99999999999999999999999999999999999999", "5"},
         1,
         "",
         std::nullopt},
    });
}

TEST(CalculatorPercentDialogs, TestsAndIntervalMatchR) {
    // Rscript -e 't<-0.1/sqrt(0.69/100); t; 2*pt(-t,99)'  -> 1.203858531, 0.2315148355
    // Rscript -e 't<-sqrt(prop.test(c(50,40),c(100,100),correct=FALSE)$statistic); t; 2*pt(-t,198)'
    //   -> 1.421338109, 0.1567915778
    // Rscript -e 'se<-sqrt(.25/99); se; qt(.975,99); 50-qt(.975,99)*se*100-0.5; 50+qt(.975,99)*se*100+0.5'
    //   -> 0.05025189076, 1.984216952, 39.52893465, 60.47106535
    const std::string ci = "Standard error of the proportion = 0.050" + kBreak + "Degrees of freedom =  99" +
                           kBreak + " 95% Confidence interval  = 50.000\xB1 10.471" + kBreak +
                           "Confidence interval range = 39.529 to 60.471";
    const std::string whole = "Standard error of the proportion = 0.000" + kBreak +
                              "Degrees of freedom =  99" + kBreak +
                              " 95% Confidence interval  = 50.000\xB1 0.500" + kBreak +
                              "Confidence interval range = 49.500 to 50.500";
    RunCases({
        {"one sample 40/30",
         CalculateOneSamplePercents,
         {"40", "30", "100"},
         0,
         "t-statistic = 1.204" + kBreak + "Degrees of freedom =  99" + kBreak +
             "Two-tailed probability = .2315",
         "t(99)=1.204, p=.2315"},
        {"one sample equal",
         CalculateOneSamplePercents,
         {"40", "40", "100"},
         0,
         "t-statistic = 0.000" + kBreak + "Degrees of freedom =  99" + kBreak +
             "Two-tailed probability = 1.0000",
         "t(99)=0.000, p=1.0000"},
        {"one sample percent 0", CalculateOneSamplePercents, {"0", "30", "100"}, 1, "", std::nullopt},
        {"one sample percent 100", CalculateOneSamplePercents, {"40", "100", "100"}, 2, "", std::nullopt},
        {"one sample size 0", CalculateOneSamplePercents, {"40", "30", "0"}, 3, "", std::nullopt},
        {"one sample size 1", CalculateOneSamplePercents, {"40", "30", "1"}, 3, "", std::nullopt},
        {"two samples 50/40",
         CalculateTwoSamplePercents,
         {"50", "100", "40", "100"},
         0,
         "t-statistic = 1.421" + kBreak + "Degrees of freedom =  198" + kBreak +
             "Two-tailed probability = .1568",
         "t(198)=1.421, p=.1568"},
        {"two samples exchanged",
         CalculateTwoSamplePercents,
         {"40", "100", "50", "100"},
         0,
         "t-statistic = 1.421" + kBreak + "Degrees of freedom =  198" + kBreak +
             "Two-tailed probability = .1568",
         "t(198)=1.421, p=.1568"},
        {"two samples first empty",
         CalculateTwoSamplePercents,
         {"", "100", "40", "100"},
         1,
         "",
         std::nullopt},
        {"two samples both 0", CalculateTwoSamplePercents, {"0", "100", "0", "100"}, 1, "", std::nullopt},
        {"two samples size 0", CalculateTwoSamplePercents, {"50", "100", "40", "0"}, 4, "", std::nullopt},
        {"interval 50 of 100", CalculatePercentInterval, {"50", "100", "", "95"}, 0, ci, ci},
        {"interval whole population", CalculatePercentInterval, {"50", "100", "100", "95"}, 0, whole, whole},
        {"interval population too small",
         CalculatePercentInterval,
         {"50", "100", "50", "95"},
         3,
         "",
         std::nullopt},
        {"interval level 100", CalculatePercentInterval, {"50", "100", "", "100"}, 4, "", std::nullopt},
        {"interval level 0", CalculatePercentInterval, {"50", "100", "", "0"}, 4, "", std::nullopt},
        {"interval sample of 1", CalculatePercentInterval, {"50", "1", "", "95"}, 2, "", std::nullopt},
        {"interval percent empty", CalculatePercentInterval, {"", "100", "", "95"}, 1, "", std::nullopt},
    });
    // 99.995 % is used as 99.99 % and says so.
    const CalcOutcome near = CalculatePercentInterval({"50", "100", "", "99.995"});
    ASSERT_TRUE(near.answer);
    EXPECT_NE(near.answer->find(" 99.99% Confidence interval  = "), std::string::npos) << *near.answer;
}

TEST(CalculatorMeanDialogs, SummaryTestsIntervalsAndDeviationsMatchR) {
    // Rscript -e 't<-(12-10)/sqrt(4*(2/10)); t; 2*pt(-t,18)'  -> 2.236067977, 0.03824961452
    // Rscript -e 'qt(.975,24); 50-qt(.975,24)*2; 50+qt(.975,24)*2; 10/5*sqrt(75/99); qt(.975,1)'
    //   -> 2.063898562, 45.87220288, 54.12779712, 1.74077656, 12.70620474
    // Rscript -e '2*pt(-2,35)'  -> 0.05330765186
    // Rscript -e '2*pf(2.25,19,9,lower=FALSE); 2*pf(1,9,19,lower=FALSE); 2*pf(2.25,19,1.5,lower=FALSE)'
    //   -> 0.2131300934, 0.9451191536, 0.8161879175
    // Rscript -e 'qt(.975,24)*2*sqrt(75/99); qt(.975,1)*10/sqrt(2)'  -> 3.592786237, 89.84643532
    const std::string tTest = "t-statistic = 2.236" + kBreak + "Degrees of freedom =  18" + kBreak +
                              "Two-tailed probability = .0382";
    const std::string interval = "Standard error of the mean = 2.000" + kBreak + "Degrees of freedom =  24" +
                                 kBreak + " 95% Confidence interval  = 50.0000 \xB1 4.1278" + kBreak +
                                 "Confidence interval range = 45.872 to 54.128";
    const std::string finite = "Standard error of the mean = 1.741" + kBreak + "Degrees of freedom =  24" +
                               kBreak + " 95% Confidence interval  = 50.0000 \xB1 3.5928" + kBreak +
                               "Confidence interval range = 46.407 to 53.593";
    const std::string whole = "Standard error of the mean = 0.000" + kBreak + "Degrees of freedom =  24" +
                              kBreak + " 95% Confidence interval  = 50.0000 \xB1 .0000" + kBreak +
                              "Confidence interval range = 50.000 to 50.000";
    const std::string two = "Standard error of the mean = 7.071" + kBreak + "Degrees of freedom =  1" +
                            kBreak + " 95% Confidence interval  = 50.0000 \xB1 89.8464" + kBreak +
                            "Confidence interval range = -39.846 to 139.846";
    const std::string population = "Standard error of the mean = 2.500" + kBreak + "t-statistic = 2.000" +
                                   kBreak + "Degrees of freedom =  35" + kBreak +
                                   "Two-tailed probability = .0533";
    const std::string below = "Standard error of the mean = 2.500" + kBreak + "t-statistic = -2.000" +
                              kBreak + "Degrees of freedom =  35" + kBreak + "Two-tailed probability = .0533";
    // The upper tail of F, not doubled:
    // Rscript -e 'print(c(pf(2.25,19,9,lower.tail=FALSE), pf(1,9,19,lower.tail=FALSE),
    //   pf(2.25,19,1.5,lower.tail=FALSE)), digits=15)'
    // 0.106565046711378 0.472559576780153 0.408093958767942
    const std::string deviations = "F-ratio = 2.250" + kBreak + "Degrees of freedom = 19 and 9" + kBreak +
                                   "One-tailed probability that the difference was due to chance = .1066";
    const std::string equal = "F-ratio = 1.000" + kBreak + "Degrees of freedom = 9 and 19" + kBreak +
                              "One-tailed probability that the difference was due to chance = .4726";
    RunCases({
        {"independent groups",
         CalculateIndependentT,
         {"12", "2", "10", "10", "2", "10"},
         0,
         tTest,
         "t(18)=2.236, p=.0382"},
        {"independent groups exchanged",
         CalculateIndependentT,
         {"10", "2", "10", "12", "2", "10"},
         0,
         tTest,
         "t(18)=2.236, p=.0382"},
        {"independent sd 0", CalculateIndependentT, {"12", "0", "10", "10", "2", "10"}, 2, "", std::nullopt},
        {"independent size 0", CalculateIndependentT, {"12", "2", "10", "10", "2", "0"}, 6, "", std::nullopt},
        {"independent no df", CalculateIndependentT, {"12", "2", "1", "10", "2", "1"}, 6, "", std::nullopt},
        {"independent mean empty",
         CalculateIndependentT,
         {"12", "2", "10", "", "2", "10"},
         4,
         "",
         std::nullopt},
        {"interval 50/10/25", CalculateMeanInterval, {"50", "10", "25", "", "95"}, 0, interval, interval},
        {"interval population 100",
         CalculateMeanInterval,
         {"50", "10", "25", "100", "95"},
         0,
         finite,
         finite},
        {"interval population = sample",
         CalculateMeanInterval,
         {"50", "10", "25", "25", "95"},
         0,
         whole,
         whole},
        {"interval size 2", CalculateMeanInterval, {"50", "10", "2", "", "95"}, 0, two, two},
        {"interval population 10",
         CalculateMeanInterval,
         {"50", "10", "25", "10", "95"},
         4,
         "",
         std::nullopt},
        {"interval level 100", CalculateMeanInterval, {"50", "10", "25", "", "100"}, 5, "", std::nullopt},
        {"interval size 1", CalculateMeanInterval, {"50", "10", "1", "", "95"}, 3, "", std::nullopt},
        {"interval sd 0", CalculateMeanInterval, {"50", "0", "25", "", "95"}, 2, "", std::nullopt},
        {"population mean above",
         CalculatePopulationMean,
         {"105", "15", "36", "", "100"},
         0,
         population,
         "t(35)=2.000, p=.0533"},
        {"population mean below",
         CalculatePopulationMean,
         {"95", "15", "36", "", "100"},
         0,
         below,
         "t(35)=-2.000, p=.0533"},
        {"population mean 0 typed",
         CalculatePopulationMean,
         {"5", "15", "36", "", "0"},
         0,
         "Standard error of the mean = 2.500" + kBreak + "t-statistic = 2.000" + kBreak +
             "Degrees of freedom =  35" + kBreak + "Two-tailed probability = .0533",
         "t(35)=2.000, p=.0533"},
        {"population mean empty", CalculatePopulationMean, {"105", "15", "36", "", ""}, 5, "", std::nullopt},
        {"population = sample",
         CalculatePopulationMean,
         {"105", "15", "36", "36", "100"},
         4,
         "",
         std::nullopt},
        {"deviations exchanged",
         CalculateTwoDeviations,
         {"2", "10", "3", "20"},
         0,
         deviations,
         "F(19,9)=2.25, p=.1066"},
        {"deviations equal", CalculateTwoDeviations, {"2", "10", "2", "20"}, 0, equal, "F(9,19)=1, p=.4726"},
        {"deviations size 2.5",
         CalculateTwoDeviations,
         {"2", "2.5", "3", "20"},
         0,
         "F-ratio = 2.250" + kBreak + "Degrees of freedom = 19 and 1.5" + kBreak +
             "One-tailed probability that the difference was due to chance = .4081",
         "F(19,1.5)=2.25, p=.4081"},
        {"deviations negative sd", CalculateTwoDeviations, {"-2", "10", "3", "20"}, 1, "", std::nullopt},
        {"deviations size 1.5", CalculateTwoDeviations, {"2", "1.5", "3", "20"}, 2, "", std::nullopt},
        {"deviations ratio overflows",
         CalculateTwoDeviations,
         {"1", "10", "10000000000000000000000000", "20"},
         3,
         "",
         std::nullopt},
    });
}

TEST(CalculatorSampleSizeDialogs, SizesMeetTheMarginAsRComputesThem) {
    // Rscript -e 'n<-qnorm(.975)^2*.25/.05^2; n; ceiling(n); n/(n/1000+1); qnorm(.975)^2*100/4'
    //   -> 384.1458821, 385, 277.5327999, 96.03647052
    const std::string unlimited = "Population size = 1E+36\r\nEstimate of the population rate =  .5\r\n"
                                  "Maximum acceptable error = .05\r\nConfidence level = 95\r\n"
                                  "Required sample size = 385\r\n";
    RunCases({
        // The next whole number up meets the margin (384 did not).
        {"percent, no population",
         CalculatePercentSampleSize,
         {"", "50", "5", "95"},
         0,
         "Required sample size = 385" + kBreak,
         unlimited},
        {"percent, population 1000",
         CalculatePercentSampleSize,
         {"1000", "50", "5", "95"},
         0,
         "Required sample size = 278" + kBreak,
         "Population size = 1000\r\nEstimate of the population rate =  .5\r\nMaximum acceptable error = "
         ".05\r\n"
         "Confidence level = 95\r\nRequired sample size = 278\r\n"},
        {"percent, rate 100",
         CalculatePercentSampleSize,
         {"", "100", "5", "95"},
         0,
         "Required sample size = 0" + kBreak,
         "Population size = 1E+36\r\nEstimate of the population rate =  1\r\nMaximum acceptable error = "
         ".05\r\n"
         "Confidence level = 95\r\nRequired sample size = 0\r\n"},
        {"percent, rate 0", CalculatePercentSampleSize, {"", "0", "5", "95"}, 2, "", std::nullopt},
        {"percent, error 0", CalculatePercentSampleSize, {"", "50", "", "95"}, 3, "", std::nullopt},
        {"percent, level 100", CalculatePercentSampleSize, {"", "50", "5", "100"}, 4, "", std::nullopt},
        {"percent, level 0", CalculatePercentSampleSize, {"", "50", "5", "0"}, 4, "", std::nullopt},
        {"mean 10/2/95",
         CalculateMeanSampleSize,
         {"10", "2", "95"},
         0,
         "Required sample size = 97" + kBreak,
         "Population SD = 10\r\nMaximum acceptable error = 2\r\nConfidence level = 95\r\n"
         "Required sample size = 97\r\n"},
        {"mean sd 0", CalculateMeanSampleSize, {"0", "2", "95"}, 1, "", std::nullopt},
        {"mean difference 0", CalculateMeanSampleSize, {"10", "0", "95"}, 2, "", std::nullopt},
        {"mean level 100", CalculateMeanSampleSize, {"10", "2", "100"}, 3, "", std::nullopt},
    });
    // Levels .01 and 99.99 are inside the accepted range.
    EXPECT_FALSE(CalculateMeanSampleSize({"10", "2", ".01"}).Refused());
    EXPECT_FALSE(CalculateMeanSampleSize({"10", "2", "99.99"}).Refused());
}

} // namespace
