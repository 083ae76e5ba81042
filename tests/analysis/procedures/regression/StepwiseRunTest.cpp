// The STEPWISE procedure run on a small study through its run context: the
// entry and removal sequence, the step reports, the summary table, the
// regression statistics and coefficients against R, weights, mean
// substitution, forced and duplicated variables, the step limit, the restart
// with every variable forced and too few cases.

#include "analysis/procedures/regression/Stepwise.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "analysis/interpreter/StudyMerge.h"
#include "analysis/procedures/regression/StepwiseModelFile.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "startup/Settings.h"
#include "study/DataFileReader.h"
#include "support/procedure/ProcedureRunFixture.h"

namespace {

// The cement data of Hald (1952): x1..x4 percentages, y heat. Study:
// 1 X1 N3, 2 X2 N3, 3 X3 N3, 4 X4 N3, 5 Y N6.1, 6 W N2. Line 14 has no X3,
// line 15 no Y.
constexpr const char* kLines[] = {
    "  7 26  6 60  78.5 1", "  1 29 15 52  74.3 2", " 11 56  8 20 104.3 1", " 11 31  8 47  87.6 1",
    "  7 52  6 33  95.9 3", " 11 55  9 22 109.2 1", "  3 71 17  6 102.7 1", "  1 31 22 44  72.5 2",
    "  2 54 18 22  93.1 1", " 21 47  4 26 115.9 1", "  1 40 23 34  83.8 1", " 11 66  9 12 113.3 1",
    " 10 68  8 12 109.4 2", "  9 50    30 100.0 1", "  4 35 12 40       1",
};

std::string DataFile(int lines = 15) {
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += std::string(kLines[i]) + "\r\n";
    return text;
}

class StepwiseRunTest : public ProcedureRunTest {
protected:
    explicit StepwiseRunTest(RunStateHome home = RunStateHome::Test) : ProcedureRunTest(home) {}
    void SetUp() override {
        ProcedureRunTest::SetUp();
        const struct {
            const char* name;
            const char* format;
            int start;
        } variables[] = {{"X1", "N3", 1},  {"X2", "N3", 4},   {"X3", "N3", 7},
                         {"X4", "N3", 10}, {"Y", "N6.1", 13}, {"W", "N2", 19}};
        int n = 0;
        for (const auto& v : variables) {
            ++n;
            codebook->VarNames[n] = v.name;
            codebook->VarFormats[n] = v.format;
            codebook->VarStartColumns[n] = v.start;
            codebook->VarQuestions[n] = std::string("Cement ") + v.name;
            procedure->VarOriginalNumbers[static_cast<std::size_t>(n)] = n;
        }
        codebook->VarCount = static_cast<int16_t>(n);
        dataPath = project.Write("Work.dat", DataFile());
        procedure->DataPath = dataPath;
        procedure->HeadingText = "Cement study";
        procedure->ProcedureType = 2;
        procedure->CurrentVariable1 = "5";
        procedure->CurrentVariable2 = "1,2,3,4";
    }

    std::string Run(const std::string& options) {
        procedure->ProcedureOptions = options;
        NewRun();
        run->Settings.DefaultOptions[10] = "FE=4 FR=3.9 SL=100 DP=4 CL=95 LB=N";
        RunMultipleRegression(*run);
        ReadResults();
        return run->Errors.ErrorMessage;
    }

    std::string File(const std::string& name) const {
        std::string text;
        ReadWholeFile(project.Path() + "/" + name, text);
        return text;
    }

    std::string dataPath;

    void ExpectLines(std::initializer_list<const char*> lines) {
        for (const char* line : lines)
            EXPECT_TRUE(Has(line)) << line << "\n" << rtf;
    }
};

TEST_F(StepwiseRunTest, EntryAndRemovalSequenceAgreesWithR) {
    // d <- data.frame(x1=c(7,1,11,11,7,11,3,1,2,21,1,11,10), x2=c(26,29,56,31,52,55,71,31,54,47,40,66,68),
    //   x3=c(6,15,8,8,6,9,17,22,18,4,23,9,8), x4=c(60,52,20,47,33,22,6,44,22,26,34,12,12),
    //   y=c(78.5,74.3,104.3,87.6,95.9,109.2,102.7,72.5,93.1,115.9,83.8,113.3,109.4))
    // add1(lm(y~1,d), ~x1+x2+x3+x4, test="F"): F x4 22.79852 (largest, >= 4)
    // add1(lm(y~x4,d), ..., test="F"): x1 108.22391 (largest)
    // add1(lm(y~x4+x1,d), ..., test="F"): x2 5.02586 (>= 4); x3 4.23585
    // drop1(lm(y~x4+x1+x2,d), test="F"): x4 1.86326 (< 3.9: removed)
    // add1(lm(y~x1+x2,d), ..., test="F"): x3 1.83213, x4 1.86326: the end.
    // Each model's s <- summary(m); c(s$r.squared, sqrt(s$r.squared), s$fstatistic[1],
    //   pf(s$fstatistic[1], s$fstatistic[2], s$fstatistic[3], lower.tail=FALSE)):
    //   y~x4 .6745419641 .8213050372 22.79852020 5.762318165e-04
    //   y~x4+x1 .9724710477 .9861394667 176.6269631 1.581060232e-08
    //   y~x4+x1+x2 .9823354512 .9911283727 166.8316801 3.323374793e-08
    //   y~x1+x2 .9786783745 .9892817468 229.5036971 4.406578907e-09
    // coef(lm(y~x4,d)) 117.5679311765 -0.7381618084; cor(d$x4, d$y) -0.8213050372
    EXPECT_EQ(Run("PS=Y ST=Y RS=Y RC=Y DS=Y"), "");
    ExpectLines({
        "Step1\\ulnone \\tab Variable V4 Entered\\tab R-Squared =0.6745   \\ul F\\ulnone (1,11)=22.7985, "
        "\\ul p\\ulnone =0.0006\\par ",
        "\\tab V4\\tab -0.7382\\tab -0.8213\\tab 22.7985\\tab 0.0006\\par ",
        "\\tab Constant\\tab 117.5679\\par ",
        "Step2\\ulnone \\tab Variable V1 Entered\\tab R-Squared =0.9725   \\ul F\\ulnone (2,10)=176.6270, ",
        "Step3\\ulnone \\tab Variable V2 Entered\\tab R-Squared =0.9823   \\ul F\\ulnone (3,9)=166.8317, ",
        "Step4\\ulnone \\tab Variable V4 Removed\\tab R-Squared =0.9787   \\ul F\\ulnone (2,10)=229.5037, ",
        "No other variables met the significance level for entry or removal\\par ",
        // Summary table: R, RSQ, increase and the count of variables.
        "1\\tab V4\\tab \\tab 0.8213\\tab 0.6745\\tab 0.6745\\tab 1\\par ",
        "2\\tab V1\\tab \\tab 0.9861\\tab 0.9725\\tab 0.2979\\tab 2\\par ",
        "3\\tab V2\\tab \\tab 0.9911\\tab 0.9823\\tab 0.0099\\tab 3\\par ",
        "4\\tab \\tab V4\\tab 0.9893\\tab 0.9787\\tab -0.0037\\tab 2\\par ",
    });
    EXPECT_FALSE(Has("Step5")) << rtf;

    // The final equation, summary(lm(y ~ x1 + x2, d)):
    //   (Intercept) 52.5773488821 2.28617433450 t 22.99796131
    //   x1 1.4683057422 0.12130092361 t 12.10465426; x2 0.6622504913 0.04585472147 t 14.44236210
    //   sigma 2.406335039; F 229.5036971 on 2 and 10; R² 0.9786783745
    //   F-to-remove = t²: 146.5226548, 208.5818230, constant 528.9062244
    //   beta = b sd(x)/sd(y): 0.5741367168 0.6850167031
    //   sapply(d, mean): y 95.423076923, x1 7.461538462; sapply(d, sd): y 15.043722603, x1 5.882394419
    // pspp (DATA LIST LIST /x1 x2 x3 x4 y, the 13 lines; REGRESSION /VARIABLES=x1 x2 /DEPENDENT=y
    //   /STATISTICS=COEFF R ANOVA): B 52.58 (2.29), 1.47 (.12), .66 (.05); Beta .57 .69;
    //   R Square .98; SE of the estimate 2.41; F 229.50 on 2 and 10
    ExpectLines({
        "Coefficient of Multiple Determination = 0.9787\\par ",
        "Coefficient of Multiple Correlation   = 0.9893\\par ",
        "Standard Error of the Multiple Estimate = 2.4063\\par ",
        "F-Ratio = 229.5037\\par ",
        "Degrees of Freedom =  2 & 10 \\par ",
        "Probability of Chance = 0.0000\\par ",
        "Number of Valid Cases =  13 \\par ",
        "Number of Missing Cases =  2 \\par ",
        "Response Percent = 86.7 %\\par ",
        "V1\\tab 1.4683\\tab 0.5741\\tab 146.5227\\tab 0.0000\\tab 0.1213\\par ",
        "V2\\tab 0.6623\\tab 0.6850\\tab 208.5818\\tab 0.0000\\tab 0.0459\\par ",
        "Const.\\tab 52.5773\\tab \\tab 528.9062\\tab 0.0000\\tab 2.2862\\par ",
        "DV5\\tab Y\\tab 95.4231\\tab 15.0437\\par ",
        "V1\\tab X1\\tab 7.4615\\tab 5.8824\\par ",
    });
    const auto table = rtf.find("Regression Coefficients Table");
    ASSERT_NE(table, std::string::npos);
    EXPECT_EQ(rtf.find("V4\\tab ", table), std::string::npos) << "V4 left the equation";
    EXPECT_EQ(rtf.substr(rtf.size() - 3), "}\r\n");
}

TEST_F(StepwiseRunTest, ForcedWeightedAndMeanSubstitutedEquationsAgreeWithR) {
    // Every variable forced (FO=4): the full equation.
    //   w <- c(1,2,1,1,3,1,1,2,1,1,1,1,2); dr <- d[rep(1:13, w), ]  (weights count as cases)
    //   x3m <- mean(c(d$x3, 12))  # 11.78571429, line 15's X3 counts, its Y is blank
    //   dm <- rbind(d, data.frame(x1=9, x2=50, x3=x3m, x4=30, y=100))
    //   coef(summary(lm(y ~ x1+x2+x3+x4, ...))), c(r.squared, sigma, fstatistic[1])
    const struct {
        const char* weight;
        const char* options;
        std::initializer_list<const char*> lines;
    } cases[] = {
        // lm on d: x1 1.5511026475 (0.7447698671); constant 62.4053692999 (70.0709592085);
        //   R² .9823756204 sigma 2.4460079556 F 111.4791718213
        {"",
         "FO=4 RS=Y RC=Y",
         {"Coefficient of Multiple Determination = 0.9824\\par ",
          "Standard Error of the Multiple Estimate = 2.4460\\par ", "F-Ratio = 111.4792\\par ",
          "V1\\tab 1.5511\\tab ", "\\tab 0.7448\\par ", "Const.\\tab 62.4054\\tab ", "\\tab 70.0710\\par ",
          "Number of Missing Cases =  2 \\par "}},
        // lm on dr: x1 1.1746423373 (0.6198942943); constant 94.6447343555 (58.3146541014);
        //   R² .9838683881 sigma 2.1817944550 F 198.2177771213
        {"6",
         "FO=4 RS=Y RC=Y",
         {"Coefficient of Multiple Determination = 0.9839\\par ",
          "Standard Error of the Multiple Estimate = 2.1818\\par ", "F-Ratio = 198.2178\\par ",
          "V1\\tab 1.1746\\tab ", "\\tab 0.6199\\par ", "Const.\\tab 94.6447\\tab ", "\\tab 58.3147\\par ",
          "Number of Valid Cases =  18 \\par ", "Degrees of Freedom =  4 & 13 \\par "}},
        // lm on dm: x1 1.73137337589 (0.5144560849); constant 45.31299988456 (48.0642430839);
        //   R² .9822291138 sigma 2.3239620057 F 124.3615807824
        {"",
         "FO=4 RS=Y RC=Y MS=Y",
         {"Coefficient of Multiple Determination = 0.9822\\par ",
          "Standard Error of the Multiple Estimate = 2.3240\\par ", "F-Ratio = 124.3616\\par ",
          "V1\\tab 1.7314\\tab ", "\\tab 0.5145\\par ", "Const.\\tab 45.3130\\tab ", "\\tab 48.0642\\par ",
          "Number of Valid Cases =  14 \\par ", "Number of Missing Cases =  1 \\par ",
          "(Mean Substitution Used 1 Times)\\par "}},
    };
    for (const auto& c : cases) {
        procedure->WeightVariable = c.weight;
        EXPECT_EQ(Run(c.options), "") << c.options;
        for (const char* line : c.lines)
            EXPECT_TRUE(Has(line)) << c.weight << " " << c.options << ": " << line << "\n" << rtf;
        // Forced variables make no step report and no summary table.
        EXPECT_FALSE(Has("Step1")) << rtf;
        EXPECT_FALSE(Has("Summary Table")) << rtf;
    }
}

TEST_F(StepwiseRunTest, EndingsOfTheSelection) {
    const struct {
        const char* variables;
        const char* options;
        std::initializer_list<const char*> present;
        std::initializer_list<const char*> absent;
    } cases[] = {
        // A copy of X1 (listed twice) never becomes a candidate once X1 is in:
        // the sequence is that of the four variables.
        {"1,2,3,4,1",
         "PS=Y ST=Y",
         {"4\\tab \\tab V4\\tab 0.9893\\tab 0.9787\\tab -0.0037\\tab 2\\par "},
         {"Step5", "S I N G U L A R"}},
        // Both copies forced: the second pivot is 0.
        {"1,1,2", "FO=2 PS=Y", {"***  Matrix is Singular  ***"}, {"Regression Statistics"}},
        // Two steps at most.
        {"1,2,3,4",
         "SL=2 PS=Y ST=Y RS=Y",
         {"Step2\\ulnone ", "Maximum number of steps reached.\\par ",
          "Coefficient of Multiple Determination = 0.9725\\par "},
         {"Step3"}},
        // A limit below the forced steps stops the selection after them
        // instead of never: lm(y ~ x1 + x2) stays the equation.
        {"1,2,3,4",
         "FO=2 SL=1 RS=Y",
         {"Maximum number of steps reached.\\par ", "Coefficient of Multiple Determination = 0.9787\\par "},
         {"0.9823"}},
        // Nothing passes F-to-enter: the run is made again with every variable
        // forced, and only that run remains (lm(y ~ x1+x2+x3+x4): R² .9823756204).
        {"1,2,3,4",
         "FE=1000 FR=999 PS=Y ST=Y RS=Y",
         {"Coefficient of Multiple Determination = 0.9824\\par "},
         {"No variables met", "Step1", "Summary Table"}},
    };
    for (const auto& c : cases) {
        procedure->CurrentVariable2 = c.variables;
        EXPECT_EQ(Run(c.options), "") << c.options;
        for (const char* line : c.present)
            EXPECT_TRUE(Has(line)) << c.variables << " " << c.options << ": " << line << "\n" << rtf;
        for (const char* line : c.absent)
            EXPECT_FALSE(Has(line)) << c.variables << " " << c.options << ": " << line << "\n" << rtf;
    }
}

// The run made again with every variable forced starts from the sums of the
// first run: each pass over the data is made once, and the equation is
// still lm(y ~ x1+x2+x3+x4) (R² .9823756204) or, with mean substitution,
// lm on dm of the test above (R² .9822291138).
TEST_F(StepwiseRunTest, RestartWithEveryVariableForcedReadsTheDataOnce) {
    const struct {
        const char* options;
        int passes;
        const char* r2;
    } cases[] = {
        {"FE=1000 FR=999 RS=Y", 1, "Coefficient of Multiple Determination = 0.9824\\par "},
        {"FE=1000 FR=999 RS=Y MS=Y", 2, "Coefficient of Multiple Determination = 0.9822\\par "},
    };
    for (const auto& c : cases) {
        procedure->ProcedureOptions = c.options;
        NewRun();
        run->Settings.DefaultOptions[10] = "FE=4 FR=3.9 SL=100 DP=4 CL=95 LB=N";
        int passes = 0;
        run->Control.SetProgressCallback([&](const RunProgress& p) {
            if (p.RecordsRead == 15) ++passes;
        });
        RunMultipleRegression(*run);
        ReadResults();
        EXPECT_EQ(run->Errors.ErrorMessage, "") << c.options;
        EXPECT_EQ(passes, c.passes) << c.options;
        EXPECT_TRUE(Has(c.r2)) << c.options << "\n" << rtf;
        EXPECT_FALSE(Has("No variables met")) << c.options;
    }
}

TEST_F(StepwiseRunTest, CorrelationMatricesAgreeWithR) {
    // X1, X2 and X4 forced, X3 stays out. cor(d); cor.test(d$x1, d$y)$p.value 0.004552044563;
    //   P <- solve(cor(d[, c("x1", "x2", "x4")])); partial -P / sqrt(outer(diag(P), diag(P)))
    //   P: x1 1.0663296318 0.2043901295 0.4605877892; x2 . 18.7803086410 18.3225617305;
    //      x4 . . 18.9400770479
    //   partial: x1,x2 -0.04567334478; x1,x4 -0.1024886589; x2,x4 -0.9715025843
    procedure->CurrentVariable2 = "1,2,4,3";
    EXPECT_EQ(Run("FO=3 SC=Y PC=Y IC=Y CP=Y CW=.8 CS=.1 LW=1"), "");
    ExpectLines({
        "\\ul Simple Correlation Matrix\\ulnone ",
        "\\qj V1\\cell \\pard \\intbl \\qr  r \\cell 0.7307\\cell \\cell \\cell \\cell ",
        "\\qj \\cell \\pard \\intbl \\qr  p \\cell 0.0046\\cell \\cell ",
        "\\qj V2\\cell \\pard \\intbl \\qr  r \\cell 0.8163\\cell 0.2286\\cell \\cell \\cell ",
        "\\qj V3\\cell \\pard \\intbl \\qr  r \\cell -0.5347\\cell -0.8241\\cell -0.1392\\cell 0.0295\\cell ",
        "\\ul Partial Correlation Matrix\\ulnone ",
        "\\qj V2\\cell \\pard \\intbl \\qr \\cell -0.0457\\cell \\cell ",
        "\\qj V4\\cell \\pard \\intbl \\qr \\cell -0.1025\\cell -0.9715\\cell ",
        "\\ul Inverse of Simple Correlation Matrix\\ulnone ",
        "\\qj V1\\cell \\pard \\intbl \\qr \\cell 1.0663\\cell \\cell \\cell ",
        "\\qj V4\\cell \\pard \\intbl \\qr \\cell 0.4606\\cell 18.3226\\cell 18.9401\\cell ",
    });
    // Through the origin no matrix is written.
    EXPECT_EQ(Run("CZ=Y SC=Y PC=Y IC=Y CW=.8 CS=.1 LW=1"), "");
    EXPECT_FALSE(Has("Correlation Matrix")) << rtf;
}

TEST_F(StepwiseRunTest, ResidualsIntervalsAndDurbinWatsonAgreeWithR) {
    // m <- lm(y ~ x1 + x2, d) (the selected equation); e <- resid(m)
    //   line 1: fitted 80.07400185, e -1.574001851, e/sigma -0.6541075227, 100*e/y -2.005097899
    //   line 2: fitted 73.25091887, e 1.049081129
    //   sum(diff(e)^2)/sum(e^2) 1.921639555; sd(e) 2.196673303
    //   predict(m, d[1:2,], interval="prediction"): 74.07663586 86.07136784; 67.22797959 79.27385815
    //   predict(m, d[1:2,], interval="confidence"): 77.38678708 82.76121662
    // The confidence limits come from the two variables of the equation; the
    // inverse over all four listed variables would give other limits.
    const struct {
        const char* options;
        std::initializer_list<const char*> present;
        std::initializer_list<const char*> absent;
    } cases[] = {
        {"DT=Y AC=Y CI=P CL=95",
         {"\\ul Rec\\tab Observed\\tab Predicted\\tab Residual\\tab Std. Resid.\\tab % Error\\tab - 95% "
          "PI\\tab + 95% PI\\ulnone ",
          " 1 \\tab 78.5000\\tab 80.0740\\tab -1.5740\\tab -0.6541\\tab -2.0\\tab 74.0766\\tab 86.0714\\par ",
          " 2 \\tab 74.3000\\tab 73.2509\\tab 1.0491\\tab ", "\\tab 67.2280\\tab 79.2739\\par ",
          "Number of Residuals = 13 \\par ", "Standard Deviation of the Residuals = 2.1967\\par ",
          "Durbin-Watson Statistic = 1.9216\\par ", "Box-Pierce Chi-Square Statistic (DF=4) = "},
         {" 14 \\tab", " 15 \\tab", "Note: "}},
        {"DT=Y CI=C",
         {" 1 \\tab 78.5000\\tab 80.0740\\tab -1.5740\\tab -0.6541\\tab -2.0\\tab 77.3868\\tab "
          "82.7612\\par "},
         {"Autocorrelation"}},
        // Outliers beyond half a standard error are marked; TV leaves out
        // residuals of at most 1.5 in size (line 2's 1.049).
        {"DT=Y OD=.5 TV=1.5",
         {"\\tab * -0.6541\\tab -2.0\\par ",
          "Note: * represents a residual exceeding .5 standard error units."},
         {" 2 \\tab"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.options), "") << c.options;
        for (const char* line : c.present)
            EXPECT_TRUE(Has(line)) << c.options << ": " << line << "\n" << rtf;
        for (const char* line : c.absent)
            EXPECT_FALSE(Has(line)) << c.options << ": " << line << "\n" << rtf;
    }
}

TEST_F(StepwiseRunTest, DataTableLongerThanAPageRepeatsOnlyItsColumnHeading) {
    // 150 records: the data table runs over several pages. Each page after a
    // break starts with the column heading and goes on with rows; the title
    // stands once and no page is left empty.
    std::string text;
    for (int i = 1; i <= 150; ++i) {
        const int x1 = i % 21, x2 = (i * 7) % 60 + 10, x3 = (i * 3) % 25, x4 = (i * 11) % 50;
        const double y = 50 + 1.5 * x1 + 0.6 * x2 + 0.1 * ((i * 13) % 10);
        char line[32];
        std::snprintf(line, sizeof line, "%3d%3d%3d%3d%6.1f 1\r\n", x1, x2, x3, x4, y);
        text += line;
    }
    procedure->DataPath = project.Write("Long.dat", text);
    EXPECT_EQ(Run("DT=Y"), "");
    EXPECT_EQ(Count(rtf, "Table of Observed Data, Predicted Data, and Error"), 1) << rtf;
    const std::string heading = "\\ul Rec\\tab Observed\\tab Predicted";
    const auto table = rtf.find(heading);
    ASSERT_NE(table, std::string::npos) << rtf;
    std::vector<std::string> pages;
    for (std::size_t from = table;;) {
        const auto next = rtf.find("\\page ", from);
        pages.push_back(rtf.substr(from, next == std::string::npos ? std::string::npos : next - from));
        if (next == std::string::npos) break;
        from = next + 6;
    }
    ASSERT_GE(pages.size(), 3u) << rtf;
    std::vector<int> seen(151, 0);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        EXPECT_EQ(Count(pages[p], heading), 1) << "page " << p << ":\n" << pages[p];
        int rows = 0;
        for (int i = 1; i <= 150; ++i) {
            const int n = Count(pages[p], " " + std::to_string(i) + " \\tab ");
            seen[static_cast<std::size_t>(i)] += n;
            rows += n;
        }
        EXPECT_GT(rows, 0) << "page " << p << " has no rows:\n" << pages[p];
    }
    for (int i = 1; i <= 150; ++i)
        EXPECT_EQ(seen[static_cast<std::size_t>(i)], 1) << "record " << i;
}

TEST_F(StepwiseRunTest, OutliersDeletedOrAdjustedInASecondPass) {
    // The second pass reads only X1 and X2, so line 14 (no X3) is used there.
    // m <- lm(y ~ x1 + x2, d); s <- summary(m)$sigma; o <- c(abs(resid(m)/s) > 1, FALSE)  # lines 6, 11, 13
    // d14 <- rbind(d, data.frame(x1 = 9, x2 = 50, y = 100))
    // coef(summary(lm(y ~ x1 + x2, d14[!o, ]))): 51.0326916011 (1.68300046328), x1 1.5068645759;
    //   r.squared 0.9904846665
    // da <- d14; da$y[o] <- fitted(m)[o[1:13]] + sign(resid(m)[o[1:13]]) * s  # 107.55882411 ...
    // coef(summary(lm(y ~ x1 + x2, da))): 52.3683660784 (1.83250801249), x1 1.4736151907;
    //   r.squared 0.9849813397
    const struct {
        const char* options;
        std::initializer_list<const char*> present;
    } cases[] = {
        {"OA=D OD=1 RS=Y RC=Y DT=Y",
         {"Regression Statistics (Outliers Deleted)", "Coefficient of Multiple Determination = 0.9905\\par ",
          "V1\\tab 1.5069\\tab ", "Const.\\tab 51.0327\\tab ", "Number of Missing Cases =  4 \\par ",
          "Note: * represents a residual exceeding 1 standard error units."}},
        {"OA=A OD=1 RS=Y RC=Y DT=Y",
         {"Regression Statistics (Outliers Adjusted)", "Coefficient of Multiple Determination = 0.9850\\par ",
          "V1\\tab 1.4736\\tab ", "Const.\\tab 52.3684\\tab ", " 6 \\tab * 107.5588\\tab ",
          "Note: * represents an adjusted dependent variable."}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.options), "") << c.options;
        for (const char* line : c.present)
            EXPECT_TRUE(Has(line)) << c.options << ": " << line << "\n" << rtf;
    }
    // Deleted: line 6 has a row in the first pass's table only.
    EXPECT_EQ(Run("OA=D OD=1 DT=Y"), "");
    EXPECT_EQ(Count(rtf, " 6 \\tab "), 1) << rtf;
    EXPECT_EQ(Count(rtf, "Table of Observed Data"), 2) << rtf;
}

TEST_F(StepwiseRunTest, DataChecks) {
    // Four variables and five records: at least k + 2 are needed.
    procedure->DataPath = project.Write("Few.dat", DataFile(5));
    EXPECT_EQ(Run("RS=Y"), "");
    EXPECT_TRUE(Has("* * *  N O T   E N O U G H   C A S E S  * * *")) << rtf;
    EXPECT_FALSE(Has("Regression Statistics")) << rtf;
    EXPECT_EQ(run->Procedure.PassCount, 0);

    // An alphanumeric variable is refused before anything is read.
    procedure->DataPath = project.Write("Work.dat", DataFile());
    codebook->VarFormats[3] = "A3";
    EXPECT_EQ(Run("RS=Y"), "");
    EXPECT_TRUE(Has("The following variables were alpha: 3. All variables must be numeric.")) << rtf;
    codebook->VarFormats[3] = "N3";

    // A variable without spread stops the procedure before the selection.
    procedure->DataPath = project.Write("Flat.dat", "  1 26  6 60  78.5 1\r\n  2 29  6 52  74.3 2\r\n"
                                                    "  3 56  6 20 104.3 1\r\n  4 31  6 47  87.6 1\r\n"
                                                    "  5 52  6 33  95.9 3\r\n  6 55  6 22 109.2 1\r\n"
                                                    "  7 71  6  6 102.7 1\r\n");
    EXPECT_EQ(Run("RS=Y"), "");
    EXPECT_TRUE(Has("* * *  At least one independent variable is a constant.  * * *")) << rtf;
    EXPECT_FALSE(Has("Regression Statistics")) << rtf;
}

TEST_F(StepwiseRunTest, PredictionModelFileReadsBackAndPredictsAsR) {
    // m <- lm(y ~ x1 + x2, d); nd <- data.frame(x1 = c(10, 0), x2 = c(50, 0))
    // predict(m, nd, interval = "prediction"): 100.37293087 94.76884913 105.97701261;
    //   52.57734888 45.18172626 59.97297151
    // predict(m, nd, interval = "confidence", level = 0.9): 100.37293087 99.04663251 101.69922923
    const struct {
        const char* options;
        std::vector<double> x;
        double fit, lower, upper;
    } cases[] = {
        {"PR=Y CI=P CL=95", {10, 50}, 100.37293087, 94.76884913, 105.97701261},
        {"PR=Y CI=P CL=95", {0, 0}, 52.57734888, 45.18172626, 59.97297151},
        {"PR=Y CI=C CL=90", {10, 50}, 100.37293087, 99.04663251, 101.69922923},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.options), "");
        EXPECT_EQ(run->Procedure.PredictFileWritten, -1);
        const std::string text = File("analyst-Predict");
        const auto model = ReadStepwiseModelText(text);
        ASSERT_TRUE(model.has_value()) << text;
        // 15 + 5t lines, then the equation's inverse (t x t) and means.
        EXPECT_EQ(Count(text, "\r\n"), 15 + 5 * 2 + 4 + 2) << text;
        EXPECT_EQ(model->Labels, (std::vector<std::string>{"V1  X1", "V2  X2", "DV5  Y"}));
        const StepwisePrediction p = PredictFromStepwiseModel(*model, c.x);
        EXPECT_NEAR(p.Predicted, c.fit, 1e-7) << c.options;
        ASSERT_TRUE(p.Limits.has_value());
        EXPECT_NEAR(p.Limits->first, c.lower, 1e-6) << c.options;
        EXPECT_NEAR(p.Limits->second, c.upper, 1e-6) << c.options;
    }
    // Labels with a comma or a quote come back whole; other kinds and a cut
    // file are refused.
    StepwisePredictionModel m = *ReadStepwiseModelText(File("analyst-Predict"));
    m.Labels[0] = "V1  \"Share, in %\"";
    EXPECT_EQ(ReadStepwiseModelText(WriteStepwiseModelText(m))->Labels[0], m.Labels[0]);
    EXPECT_FALSE(ReadStepwiseModelText("Regress\r\n").has_value());
    EXPECT_FALSE(ReadStepwiseModelText(WriteStepwiseModelText(m).substr(0, 60)).has_value());
}

// The saved variables study merged into the study, as the run loop does it.
class StepwiseMergeTest : public StepwiseRunTest {
protected:
    StepwiseMergeTest() : StepwiseRunTest(RunStateHome::Program) {}
};

TEST_F(StepwiseMergeTest, SavedVariablesMergeBackLineForLine) {
    // round(cbind(fitted(m), resid(m), resid(m)/summary(m)$sigma), 2) for lines 1 and 13:
    //   80.07 -1.57 -0.65; 112.29 -2.89 -1.20
    EXPECT_EQ(Run("SR=Y FH=3 DP=2"), "");
    ASSERT_EQ(run->Procedure.SavedVariablesWritten, -1);
    EXPECT_EQ(run->Procedure.SavedVariablesHandling, 3);
    const std::string savedCodebook = File("analyst-Residuals.cod");
    for (const char* piece : {"Name = Y: Predicted\r\nFormat = N9.2\r\nStartingColumn = 1 \r\n",
                              "Name = Y: Residual\r\nFormat = N9.2\r\nStartingColumn = 10 \r\n",
                              "Name = Y: Standardized Residual\r\nFormat = N5.2\r\nStartingColumn = 19 \r\n"})
        EXPECT_NE(savedCodebook.find(piece), std::string::npos) << piece << "\n" << savedCodebook;
    procedure->CodebookPaths[0] = project.Path() + "/Work.cod";
    codebook->NextFreeColumn = 21; // the study's records are 20 columns wide
    Errors().ErrorFlag = 0;
    MergeStudy(run->Procedure.SavedVariablesPath, true);
    ASSERT_EQ(Errors().ErrorFlag, 0) << Errors().ErrorMessage;
    EXPECT_EQ(codebook->VarNames[7], "Y: Predicted");
    std::string merged;
    ASSERT_TRUE(ReadWholeFile(dataPath, merged));
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < merged.size();) {
        const auto end = merged.find("\r\n", from);
        if (end == std::string::npos) break;
        lines.push_back(merged.substr(from, end - from));
        from = end + 2;
    }
    ASSERT_EQ(lines.size(), 15u);
    const auto field = [&](std::size_t line, int variable) {
        return Trim(CutField(lines[line], DataFieldOf(*codebook, variable)));
    };
    EXPECT_EQ(field(0, 7), "80.07");
    EXPECT_EQ(field(0, 8), "-1.57");
    EXPECT_EQ(field(0, 9), "-0.65");
    EXPECT_EQ(field(12, 7), "112.29");
    EXPECT_EQ(field(12, 9), "-1.20");
    EXPECT_EQ(field(12, 5), "109.4");
    // Line 14 lacks X3 and line 15 Y: blanks, their own values kept.
    EXPECT_EQ(field(13, 7), "");
    EXPECT_EQ(field(14, 7), "");
    EXPECT_EQ(field(14, 2), "35");
}

} // namespace
