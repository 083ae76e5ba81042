#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calculator/CalculatorDialogs.h"

namespace {

const std::string kBreak = "\r\n\r\n";
const std::string kNoMore = "Additional statistics cannot be calculated.";

GridCells Pairs(const std::vector<std::pair<std::string, std::string>>& rows) {
    GridCells cells;
    for (const auto& [a, b] : rows)
        cells.push_back({a, b});
    return cells;
}

GridCells Column(const std::vector<std::string>& values) {
    GridCells cells;
    for (const auto& v : values)
        cells.push_back({v});
    return cells;
}

TEST(CalculatorCorrelation, PearsonRegressionAndSpearmanMatchR) {
    // Rscript -e 'x<-1:5; y<-c(2,4,5,4,5); cor(x,y); cor.test(x,y)$statistic; cor.test(x,y)$p.value'
    //   -> 0.7745966692, 2.121320344, 0.1240270627
    // Rscript -e 'l<-summary(lm(c(2,4,5,4,5)~I(1:5))); coef(l); l$sigma; l$r.squared'
    //   -> intercept 2.2, slope 0.6, slope t 2.121320344, p 0.1240270627, sigma 0.894427191, r2 0.6
    const GridCells data = Pairs({{"1", "2"}, {"2", "4"}, {"3", "5"}, {"4", "4"}, {"5", "5"}});
    const CalcOutcome pearson = CalculateCorrelation(data, CorrelationMethod::Pearson);
    EXPECT_EQ(pearson.answer.value_or(""),
              "Correlation coefficient = 0.775" + kBreak + "Standard error of the coefficient = 0.179" +
                  kBreak + "t-test for the significance of the coefficient = 2.121" + kBreak +
                  "Degrees of freedom =  3" + kBreak + "Two-tailed probability = .1240");
    EXPECT_FALSE(pearson.clipboard) << "only the regression goes to the clipboard";

    const std::string regression =
        "Model:  y = 2.200 + 0.600 x + Error" + kBreak + "Standard error of the estimate = 0.894" + kBreak +
        "t-test for the significance of the slope = 2.121\r\nDegrees of freedom =  3\r\n"
        "Two-tailed probability = .1240" +
        kBreak + "r-squared = 0.600";
    const CalcOutcome fitted = CalculateCorrelation(data, CorrelationMethod::Regression);
    EXPECT_EQ(fitted.answer.value_or(""), regression);
    EXPECT_EQ(fitted.clipboard.value_or(""), regression);

    // Rscript -e 'cor(1:5,c(2,1,4,3,5),method="spearman"); cor(c(1,2,2,3),c(1,3,2,4),method="spearman")'
    //   -> 0.8, 0.9486832981 (mid-ranks correlated; 1 - 6D/(n^3-n) gave .95 with the tie)
    EXPECT_EQ(CalculateCorrelation(Pairs({{"1", "2"}, {"2", "1"}, {"3", "4"}, {"4", "3"}, {"5", "5"}}),
                                   CorrelationMethod::Spearman)
                  .answer.value_or(""),
              "Correlation coefficient rho = 0.800" + kBreak +
                  "t-test for the significance of the coefficient = 2.309" + kBreak +
                  "Number of data pairs = 5" + kBreak +
                  "Probability must be determined from a table because of the small sample size.");
    const CalcOutcome tied = CalculateCorrelation(Pairs({{"1", "1"}, {"2", "3"}, {"2", "2"}, {"3", "4"}}),
                                                  CorrelationMethod::Spearman);
    EXPECT_EQ(tied.answer.value_or("").substr(0, 35), "Correlation coefficient rho = 0.949");

    // 25 pairs: the probability is shown.
    // Rscript -e 'x<-1:25; y<-c(3,1,2,5,4,7,6,9,8,11,10,13,12,15,14,17,16,19,18,21,20,23,22,25,24);
    //   r<-cor(x,y,method="spearman"); t<-r*sqrt(23)/sqrt(1-r^2); r; t; 2*pt(-t,23)'
    //   -> 0.9892307692, 32.41355075, 1.060921314e-20
    const int ys[] = {3,  1,  2,  5,  4,  7,  6,  9,  8,  11, 10, 13, 12,
                      15, 14, 17, 16, 19, 18, 21, 20, 23, 22, 25, 24};
    GridCells many;
    for (int i = 0; i < 25; ++i)
        many.push_back({std::to_string(i + 1), std::to_string(ys[i])});
    EXPECT_EQ(CalculateCorrelation(many, CorrelationMethod::Spearman).answer.value_or(""),
              "Correlation coefficient rho = 0.989" + kBreak +
                  "t-test for the significance of the coefficient = 32.414" + kBreak +
                  "Degrees of freedom =  23" + kBreak + "Two-tailed probability = .0000");
}

TEST(CalculatorCorrelation, DataThatCannotBeAnalysedIsExplained) {
    struct Case {
        const char* what;
        GridCells cells;
        CorrelationMethod method;
        bool refused;
        std::string answer;
    };
    const Case cases[] = {
        {"two pairs", Pairs({{"1", "2"}, {"2", "3"}}), CorrelationMethod::Pearson, true, ""},
        {"a blank row ends the data", Pairs({{"1", "2"}, {"2", "3"}, {"", ""}, {"3", "5"}}),
         CorrelationMethod::Pearson, true, ""},
        {"x constant", Pairs({{"4", "1"}, {"4", "2"}, {"4", "5"}}), CorrelationMethod::Pearson, false,
         "There is no variance in the independent variable." + kBreak + kNoMore},
        {"y constant", Pairs({{"1", "3"}, {"2", "3"}, {"4", "3"}}), CorrelationMethod::Regression, false,
         "There is no variance in the dependent variable." + kBreak + kNoMore},
        {"both constant", Pairs({{"1", "3"}, {"1", "3"}, {"1", "3"}}), CorrelationMethod::Pearson, false,
         "There is no variance in the independent variable." + kBreak + kNoMore},
        // Ranks of a constant x have no variance either (rho was .5 here).
        {"Spearman x constant", Pairs({{"4", "1"}, {"4", "2"}, {"4", "5"}}), CorrelationMethod::Spearman,
         false, "There is no variance in the independent variable." + kBreak + kNoMore},
        {"on a line", Pairs({{"1", "2"}, {"2", "4"}, {"3", "6"}}), CorrelationMethod::Pearson, false,
         "The correlation coefficient is 1.000" + kBreak + kNoMore},
        {"on a line, regression", Pairs({{"1", "2"}, {"2", "4"}, {"3", "6"}}), CorrelationMethod::Regression,
         false,
         "Model:  y = 0.000 + 2.000 x + Error" + kBreak + "The correlation coefficient is 1.000" + kBreak +
             kNoMore},
        {"Spearman same order", Pairs({{"1", "5"}, {"2", "7"}, {"3", "9"}}), CorrelationMethod::Spearman,
         false, "The correlation coefficient is 1.000" + kBreak + kNoMore},
        {"half rows are skipped", Pairs({{"1", "2"}, {"", "9"}, {"2", "4"}, {"3", "6"}}),
         CorrelationMethod::Pearson, false, "The correlation coefficient is 1.000" + kBreak + kNoMore},
    };
    for (const auto& c : cases) {
        const CalcOutcome outcome = CalculateCorrelation(c.cells, c.method);
        EXPECT_EQ(outcome.Refused(), c.refused) << c.what;
        EXPECT_TRUE(outcome.beep) << c.what;
        EXPECT_EQ(outcome.answer.value_or("<none>"), c.answer) << c.what;
        EXPECT_FALSE(outcome.clipboard) << c.what;
    }
}

TEST(CalculatorChiSquareTable, IndependenceOneWayAndYatesMatchR) {
    // Rscript -e 'x<-chisq.test(matrix(c(10,30,20,40),2),correct=FALSE);
    // y<-chisq.test(matrix(c(10,30,20,40),2));
    //   x$statistic; x$p.value; y$statistic; y$p.value'  -> 0.7936507937, 0.3729984836, 0.4464285714,
    //   0.5040358665
    // Rscript -e 'z<-chisq.test(c(10,20,30)); z$statistic; z$p.value'  -> 10, 0.006737946999
    // Rscript -e 'w<-chisq.test(matrix(c(12,13,12,13),2)); w$statistic; w$p.value'  -> 0, 1
    // Rscript -e 'v<-chisq.test(matrix(c(5,0,3,2,4,0),2)); v$statistic; v$p.value'  -> 4.2, 0.1224564283
    struct Case {
        const char* what;
        GridCells cells;
        bool yates;
        std::string answer;
        std::string clipboard;
    };
    const Case cases[] = {
        {"2 x 2",
         {{"10", "20"}, {"30", "40"}},
         false,
         "Chi-square statistic = 0.794" + kBreak + "Degrees of freedom =  1" + kBreak +
             "Probability of chance = .3730",
         "X2(DF=1, N=100)=0.794, p=.3730"},
        {"2 x 2 corrected",
         {{"10", "20"}, {"30", "40"}},
         true,
         "Corrected chi-square statistic = 0.446" + kBreak + "Degrees of freedom =  1" + kBreak +
             "Probability of chance = .5040",
         "X2(DF=1, N=100)=0.446, p=.5040"},
        // Differences below one half are not turned around by the correction.
        {"2 x 2 corrected, small differences",
         {{"12", "12"}, {"13", "13"}},
         true,
         "Corrected chi-square statistic = 0.000" + kBreak + "Degrees of freedom =  1" + kBreak +
             "Probability of chance = 1.0000",
         "X2(DF=1, N=50)=0.000, p=1.0000"},
        {"one row",
         {{"10", "20", "30"}},
         false,
         "Chi-square statistic = 10.000" + kBreak + "Degrees of freedom =  2" + kBreak +
             "Probability of chance = .0067",
         "X2(DF=2, N=60)=10.000, p=.0067"},
        {"one column",
         {{"10"}, {"20"}, {"30"}},
         false,
         "Chi-square statistic = 10.000" + kBreak + "Degrees of freedom =  2" + kBreak +
             "Probability of chance = .0067",
         "X2(DF=2, N=60)=10.000, p=.0067"},
        {"2 x 3 with zero cells, Yates ignored",
         {{"5", "3", "4"}, {"0", "2", "0"}},
         true,
         "Chi-square statistic = 4.200" + kBreak + "Degrees of freedom =  2" + kBreak +
             "Probability of chance = .1225",
         "X2(DF=2, N=14)=4.200, p=.1225"},
        {"one cell",
         {{"5"}},
         false,
         "Chi-square statistic = 0.000" + kBreak + "Degrees of freedom =  0" + kBreak +
             "Probability of chance = 1.0000",
         "X2(DF=0, N=5)=0.000, p=1.0000"},
        {"blank in column A ends the rows",
         {{"10", "20"}, {"30", "40"}, {"", "9"}, {"7", "8"}},
         false,
         "Chi-square statistic = 0.794" + kBreak + "Degrees of freedom =  1" + kBreak +
             "Probability of chance = .3730",
         "X2(DF=1, N=100)=0.794, p=.3730"},
    };
    for (const auto& c : cases) {
        const CalcOutcome outcome = CalculateChiSquareTable(c.cells, c.yates);
        EXPECT_FALSE(outcome.Refused()) << c.what;
        EXPECT_EQ(outcome.answer.value_or(""), c.answer) << c.what;
        EXPECT_EQ(outcome.clipboard.value_or(""), c.clipboard) << c.what;
    }

    // A full grid of 100 rows and 26 columns is read whole.
    GridCells full(100, std::vector<std::string>(26, "3"));
    const CalcOutcome all = CalculateChiSquareTable(full, false);
    EXPECT_EQ(all.clipboard.value_or(""), "X2(DF=2475, N=7800)=0.000, p=1.0000");
}

TEST(CalculatorChiSquareTable, RefusalsAndEmptyMargins) {
    EXPECT_EQ(CalculateChiSquareTable({{"", "3"}}, false).refusedBox, kGridRefused);
    EXPECT_EQ(CalculateChiSquareTable({{"1", "2"}, {"3", ""}}, false).refusedBox, kGridRefused);
    EXPECT_EQ(CalculateChiSquareTable({{"1", "2"}, {"3", "-4"}}, false).refusedBox, kGridRefused);
    // Counts beyond single precision, typed or summed.
    const std::string huge = "99999999999999999999999999999999999999";
    EXPECT_EQ(CalculateChiSquareTable({{"1", "2"}, {"3", "1e39"}}, false).refusedBox, kGridRefused);
    EXPECT_EQ(CalculateChiSquareTable({{huge, huge}, {huge, huge}}, false).refusedBox, kGridRefused);
    const CalcOutcome row = CalculateChiSquareTable({{"1", "2"}, {"0", "0"}, {"3", "4"}}, false);
    EXPECT_EQ(row.answer.value_or(""), "Row 2 has no nonzero data.");
    EXPECT_FALSE(row.beep);
    EXPECT_FALSE(row.clipboard);
    EXPECT_EQ(CalculateChiSquareTable({{"1", "0"}, {"2", "0"}}, false).answer.value_or(""),
              "Column 2 has no nonzero data.");
    EXPECT_EQ(CalculateChiSquareTable({{"1", "x"}, {"words", "and"}}, false).answer.value_or(""),
              "Row 2 has no nonzero data.");
}

TEST(CalculatorSampleStatistics, MeanDeviationErrorAndMedianMatchR) {
    // Rscript -e 'a<-c(2,4,4,4,5,5,7,9); mean(a); sd(a); sd(a)/sqrt(8); sd(a)/sqrt(8)*sqrt(12/19); median(a)'
    //   -> 5, 2.138089935, 0.755928946, 0.6007514092, 4.5
    const GridCells values = Column({"2", "4", "4", "4", "5", "5", "7", "9"});
    const std::string plain = "Mean = 5.000     N = 8" + kBreak + "Unbiased standard deviation = 2.138" +
                              kBreak + "Standard error of the mean = 0.756" + kBreak + "Median = 4.500";
    for (const char* population : {"", "8", "5", "abc"}) {
        const CalcOutcome outcome = CalculateSampleStatistics(values, population);
        EXPECT_EQ(outcome.answer.value_or(""), plain) << population;
        EXPECT_EQ(outcome.clipboard.value_or(""), plain) << population;
    }
    EXPECT_EQ(CalculateSampleStatistics(values, "20").answer.value_or(""),
              "Mean = 5.000     N = 8" + kBreak + "Unbiased standard deviation = 2.138" + kBreak +
                  "Corrected standard error of the mean = 0.601" + kBreak + "Median = 4.500");
    EXPECT_EQ(CalculateSampleStatistics(Column({"3", "1", "2", "", "50"}), "").answer.value_or(""),
              "Mean = 2.000     N = 3" + kBreak + "Unbiased standard deviation = 1.000" + kBreak +
                  "Standard error of the mean = 0.577" + kBreak + "Median = 2.000");
    const CalcOutcome one = CalculateSampleStatistics(Column({"7"}), "");
    EXPECT_EQ(one.refusedBox, kGridRefused);
    EXPECT_EQ(one.answer.value_or("<none>"), "");
}

TEST(CalculatorMatchedPairs, PairedTTestMatchesR) {
    // Rscript -e 'tt<-t.test(c(1,2,3),c(2,4,6),paired=TRUE); tt$statistic; tt$p.value'  -> -3.464101615,
    // 0.07417990023
    const CalcOutcome outcome = CalculateMatchedPairs(Pairs({{"1", "2"}, {"", "7"}, {"2", "4"}, {"3", "6"}}));
    EXPECT_EQ(outcome.answer.value_or(""), "Var. 1:  Mean = 2.000    Unbiased SD = 1.000" + kBreak +
                                               "Var. 2:  Mean = 4.000    Unbiased SD = 2.000" + kBreak +
                                               "t-statistic = 3.464" + kBreak + "Degrees of freedom =  2" +
                                               kBreak + "Two-tailed probability = .0742");
    EXPECT_EQ(outcome.clipboard.value_or(""), "Var. 1:  Mean = 2.000    SD = 1.000" + kBreak +
                                                  "Var. 2:  Mean = 4.000    SD = 2.000" + kBreak +
                                                  "t(2)=3.464, p=.0742");
    const CalcOutcome constant = CalculateMatchedPairs(Pairs({{"10", "8"}, {"12", "10"}, {"15", "13"}}));
    EXPECT_TRUE(constant.beep);
    EXPECT_FALSE(constant.Refused());
    EXPECT_EQ(constant.answer.value_or(""),
              "The difference between the variables is a constant and has no "
              "variance.  A matched pairs t-test is not possible with this data");
    EXPECT_FALSE(constant.clipboard);
    // Decimal fractions that differ by one constant in single precision too.
    EXPECT_FALSE(CalculateMatchedPairs(Pairs({{"1.1", ".1"}, {"2.1", "1.1"}, {"3.3", "2.3"}})).clipboard);
    EXPECT_EQ(CalculateMatchedPairs(Pairs({{"1", "2"}, {"", ""}, {"2", "4"}})).refusedBox, kGridRefused);
}

TEST(CalculatorGroupAnova, TableAndPostHocTestsMatchR) {
    // Rscript -e 'pf(10,2,27,lower=FALSE); 2*pt(-sqrt(5),27); 2*pt(-2*sqrt(5),27)'
    //   -> 0.0005624575283, 0.03380920815, 0.000125739678 (the pairs use the within df, 27)
    const GridCells groups = {{"10", "2", "10"}, {"12", "2", "10"}, {"14", "2", "10"}, {"", "5", "5"}};
    const CalcOutcome outcome = CalculateGroupAnova(groups);
    ASSERT_FALSE(outcome.Refused());
    EXPECT_EQ(outcome.clipboard.value_or(""), "F(2,27)=10, p=.0006");
    EXPECT_FALSE(outcome.answer);
    const auto& t = outcome.table;
    ASSERT_EQ(t.size(), 19u);
    const std::vector<std::string> between = {"Between", " 2", "80.0", "40.0", "10.000", ".0006"};
    const std::vector<std::string> within = {"Within", " 27", "108.0", "4.0", "", ""};
    const std::vector<std::string> total = {"Total", " 29", "188.0", "", "", ""};
    EXPECT_EQ(t[3], between);
    EXPECT_EQ(t[4], within);
    EXPECT_EQ(t[5], total);
    const std::vector<std::string> pair12 = {" 1", " 2", "-2.236", " 27", ".0338", ""};
    const std::vector<std::string> pair13 = {" 1", " 3", "-4.472", " 27", ".0001", ""};
    const std::vector<std::string> pair23 = {" 2", " 3", "-2.236", " 27", ".0338", ""};
    EXPECT_EQ(t[11], pair12);
    EXPECT_EQ(t[13], pair13);
    EXPECT_EQ(t[15], pair23);
    EXPECT_EQ(t[0][0], "Source of");
    EXPECT_EQ(t[7][0], " Post-hoc");
    EXPECT_EQ(t[10][0], "------------");

    // Two groups: F is the square of the one pair's t.
    // Rscript -e 'pf(5,1,18,lower=FALSE); 2*pt(-sqrt(5),18)'  -> 0.03824961452, 0.03824961452
    const CalcOutcome two = CalculateGroupAnova({{"12", "2", "10"}, {"10", "2", "10"}});
    EXPECT_EQ(two.clipboard.value_or(""), "F(1,18)=5, p=.0382");
    ASSERT_GE(two.table.size(), 12u);
    EXPECT_EQ(two.table[11][2], "2.236");
    EXPECT_EQ(two.table[11][4], ".0382");
}

TEST(CalculatorGroupAnova, BadGroupsAreRefused) {
    const GridCells cases[] = {
        {{"10", "2", "10"}},                      // one group
        {{"10", "2", "10"}, {"12", "0", "10"}},   // SD of 0
        {{"10", "2", "10"}, {"12", "abc", "10"}}, // SD that is no number
        {{"10", "2", "10"}, {"12", "2", "1.9"}},  // a group below 2
        {{"10", "2", "10"}, {"12", "", "10"}},    // an empty cell
    };
    for (const auto& cells : cases) {
        const CalcOutcome outcome = CalculateGroupAnova(cells);
        EXPECT_EQ(outcome.refusedBox, kGridRefused);
        EXPECT_TRUE(outcome.table.empty());
        EXPECT_FALSE(outcome.clipboard);
    }
    EXPECT_FALSE(CalculateGroupAnova({{"abc", "2", "10"}, {"12", "2", "2.5"}}).Refused());
    // An F-ratio beyond single precision.
    EXPECT_EQ(CalculateGroupAnova({{"1e30", "1", "100"}, {"-1e30", "1", "100"}}).refusedBox, kGridRefused);
}

} // namespace
