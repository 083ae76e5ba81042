// LOGIT and PROBIT run on a small study through their run context: the
// tables checked against R, weights, the fitted sample, mean substitution,
// the refusals, a separated outcome, the saved probabilities and the model
// file read back.

#include "analysis/procedures/logistic/LogisticRegression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/procedure/ProcedureState.h"
#include "analysis/procedures/SplitDataPass.h"
#include "analysis/procedures/logistic/BinaryModelFile.h"
#include "base/SafeFile.h"
#include "support/procedure/ProcedureRunFixture.h"

namespace {

// Study: 1 ID N3, 2 X1 N5.1, 3 X2 N3, 4 Y N1, 5 W N2, 6 X3 N5.1, 7 NAME A4.
// Records 1 to 40 are the sample R fits (d.txt below); 41 lacks X1, 42 has
// the outcome 2 and 43 has no outcome.
// d.txt: the first five fields of records 1 to 40, blank-separated:
//   1 36.2 3 0 1 / 2 23.6 9 1 1 / ... (the kRecords values)
const std::vector<std::string> kRecords = {
    "  1 36.2  30 1", "  2 23.6  91 1", "  3 65.5  41 3", "  4 40.9  41 3", "  5 23.0  20 1",
    "  6 48.9  71 1", "  7 22.3  30 1", "  8 47.0  50 1", "  9 25.2  40 1", " 10 48.2  40 3",
    " 11 58.9  81 3", " 12 38.1  40 1", " 13 24.1  50 2", " 14 56.5  51 1", " 15 25.9  71 2",
    " 16 27.6  80 1", " 17 58.2  61 2", " 18 49.7  81 1", " 19 67.2  81 1", " 20 23.0  50 3",
    " 21 34.2  70 2", " 22 21.1  80 1", " 23 44.7  40 1", " 24 56.9  71 3", " 25 24.0  80 2",
    " 26 64.2  70 2", " 27 55.3  61 3", " 28 67.9  31 1", " 29 31.6  41 1", " 30 33.1  11 2",
    " 31 50.5  60 1", " 32 42.8  91 3", " 33 39.7  80 1", " 34 29.5  40 1", " 35 37.0  11 1",
    " 36 46.8  60 1", " 37 63.7  71 2", " 38 67.8  61 1", " 39 62.4  81 2", " 40 24.3  20 2",
    " 41       51 1", " 42 30.0  52 1", " 43 30.0  5  1",
};

std::string DataText(const std::vector<std::string>& records) {
    std::string text;
    for (const std::string& r : records)
        text += r + "\r\n";
    return text + "\x1a";
}

class LogisticRegressionTest : public ProcedureRunTest {
protected:
    void SetUp() override {
        ProcedureRunTest::SetUp();
        const struct {
            const char* name;
            const char* format;
            int start;
            const char* question;
        } variables[] = {
            {"ID", "N3", 1, "Respondent"}, {"X1", "N5.1", 4, "Age {years}"}, {"X2", "N3", 9, "Visits"},
            {"Y", "N1", 12, "Bought"},     {"W", "N2", 13, "Weight"},        {"X3", "N5.1", 15, "Sum"},
            {"NAME", "A4", 20, "Name"},
        };
        int n = 0;
        for (const auto& v : variables) {
            ++n;
            codebook->VarNames[n] = v.name;
            codebook->VarFormats[n] = v.format;
            codebook->VarStartColumns[n] = v.start;
            codebook->VarQuestions[n] = v.question;
            procedure->VarOriginalNumbers[static_cast<std::size_t>(n)] = n;
        }
        codebook->VarCount = static_cast<int16_t>(n);
        UseData(kRecords);
        procedure->HeadingText = "Purchase survey";
    }

    void UseData(const std::vector<std::string>& records) {
        procedure->DataPath = project.Write("Buy.dat", DataText(records));
    }

    // Runs LOGIT (or PROBIT) of variable 4 on `ivs`; the message the
    // procedure left (empty when it had none).
    std::string Run(const std::string& options, bool probit = false, const std::string& ivs = "2,3") {
        procedure->ProcedureType = probit ? kProcProbit : kProcLogit;
        procedure->CurrentVariable1 = "4";
        procedure->CurrentVariable2 = ivs;
        procedure->ProcedureVarList = "4," + ivs;
        procedure->ProcedureOptions = options;
        NewRun();
        if (probit)
            RunProbitRegression(*run);
        else
            RunLogisticRegression(*run);
        ReadResults();
        return run->Errors.ErrorMessage;
    }

    void ExpectLines(const std::vector<std::string>& lines) const {
        for (const std::string& line : lines)
            EXPECT_TRUE(Has(line)) << line << "\n" << rtf;
    }
};

TEST_F(LogisticRegressionTest, FitsAgreeWithRUnweightedAndWeighted) {
    // Rscript: d <- read.table("d.txt", col.names=c("id","x1","x2","y","w"))
    //   f <- glm(y ~ x1 + x2, family=binomial(LINK), data=d [, weights=w],
    //            control=glm.control(epsilon=1e-14, maxit=100))
    //   coef(summary(f)); logLik(f); chi <- 2*(logLik(f) - logLik(glm(y ~ 1, ...)));
    //   pchisq(chi, 2, lower.tail=FALSE)
    //   xtabs(w ~ d$y + cut(predict(f, type="response"), seq(0, 1, .1), right=FALSE,
    //         include.lowest=TRUE)), w the weights (1 unweighted)
    // pspp: DATA LIST LIST FILE='d.txt' /id x1 x2 y w. [WEIGHT BY w.]
    //   LOGISTIC REGRESSION y WITH x1 x2 /CRITERIA = BCON(0.0000001) ITERATE(50).
    //   -2 Log likelihood 43.39 (weighted 69.23); classification at .5: 14 of 20 zeros, 14 of 20
    //   ones, 70.0% (weighted 19 of 29 = 65.5%, 27 of 37 = 73.0%, overall 69.7%)
    // (R's default epsilon stops one step early and takes its standard errors
    // from the weights of the step before: 1.42191 for 1.42203 below.)
    const struct {
        bool probit;
        bool weighted;
        std::vector<std::string> lines;
    } cases[] = {
        // logit: (Intercept) -3.76014202198 1.42202756588 -2.6442117665 0.008188141055
        //   x1 0.07999443634 0.02777508221 2.8800791917 0.003975752943
        //   x2 0.06647610395 0.17340101711 0.3833662862 0.701448197079
        //   logLik -21.6930728667; chi 12.0656287113; p 0.002398733581
        {false,
         false,
         {"\\ul Logistic Regression Coefficients\\ulnone ",
          "Const.\\tab -3.7601\\tab 1.4220\\tab -2.6442\\tab 0.0082",
          "V2\\tab 0.0800\\tab 0.0278\\tab 2.8801\\tab 0.0040",
          "V3\\tab 0.0665\\tab 0.1734\\tab 0.3834\\tab 0.7014",
          "Log of likelihood function = -21.693073\\par ",
          "Chi-square statistic for significance of equation = 12.0656\\par ",
          "Degrees of freedom = 2 \\par ", "Significance level = 0.0024\\par ",
          "Number of valid cases = 40 \\par ", "Number of cases where DV is 1 = 20 \\par ",
          "Number of missing cases = 3 \\par ",
          "DV=0\\tab 0\\tab 7\\tab 3\\tab 3\\tab 1\\tab 4\\tab 1\\tab 0\\tab 1\\tab 0\\par ",
          "DV=1\\tab 0\\tab 0\\tab 4\\tab 1\\tab 1\\tab 1\\tab 2\\tab 4\\tab 7\\tab 0\\par "}},
        // logit, weights=w: -3.80001413174 1.1354168596 -3.3468008685 0.0008174991233
        //   x1 0.08311743441 0.0220523756 3.7690920891 0.0001638424347
        //   x2 0.08546168514 0.1380824112 0.6189179665 0.5359704019491
        //   logLik -34.6132359615; chi 21.2968703496; p 2.37379583e-05
        {false,
         true,
         {"Const.\\tab -3.8000\\tab 1.1354\\tab -3.3468\\tab 0.0008",
          "V2\\tab 0.0831\\tab 0.0221\\tab 3.7691\\tab 0.0002",
          "V3\\tab 0.0855\\tab 0.1381\\tab 0.6189\\tab 0.5360",
          "Log of likelihood function = -34.613236\\par ",
          "Chi-square statistic for significance of equation = 21.2969\\par ",
          "Significance level = 0.0000\\par ", "Number of valid cases = 66 \\par ",
          "Number of cases where DV is 1 = 37 \\par ", "Number of cases where DV is 0 = 29 \\par ",
          "DV=0\\tab 0\\tab 7\\tab 7\\tab 2\\tab 3\\tab 2\\tab 5\\tab 1\\tab 2\\tab 0\\par ",
          "DV=1\\tab 0\\tab 0\\tab 5\\tab 2\\tab 3\\tab 0\\tab 3\\tab 6\\tab 16\\tab 2\\par ",
          "Percent correct when DV is 0 = 65.5 %  (n=29)\\par ",
          "Percent correct when DV is 1 = 73.0 %  (n=37)\\par ",
          "Percent correct overall = 69.7 %  (n=66)\\par "}},
        // probit: -2.30266839734 0.81692361578 -2.8187071017 0.004821749445
        //   x1 0.04894251475 0.01573472009 3.1104788944 0.001867842435
        //   x2 0.04164872327 0.10238653218 0.4067793135 0.684170081505
        //   logLik -21.6385590914; chi 12.1746562621; p 0.002271469884
        {true,
         false,
         {"\\ul Probit Regression Coefficients\\ulnone ",
          "Const.\\tab -2.3027\\tab 0.8169\\tab -2.8187\\tab 0.0048",
          "V2\\tab 0.0489\\tab 0.0157\\tab 3.1105\\tab 0.0019",
          "V3\\tab 0.0416\\tab 0.1024\\tab 0.4068\\tab 0.6842",
          "Log of likelihood function = -21.638559\\par ",
          "Chi-square statistic for significance of equation = 12.1747\\par ",
          "Significance level = 0.0023\\par ",
          "DV=0\\tab 0\\tab 7\\tab 3\\tab 3\\tab 1\\tab 4\\tab 1\\tab 0\\tab 1\\tab 0\\par ",
          "DV=1\\tab 0\\tab 0\\tab 4\\tab 1\\tab 1\\tab 1\\tab 2\\tab 4\\tab 6\\tab 1\\par ",
          // round(outer(coef(f)[2:3], dnorm(qnorm(c(mean(d$y), .1, .3, .5, .7, .9)))), 4):
          //   x1 0.0195 0.0086 0.0170 0.0195 0.0170 0.0086; x2 0.0166 0.0073 0.0145 0.0166 0.0145 0.0073
          "V2\\tab  .0195 \\tab  .0086 \\tab  .017 \\tab  .0195 \\tab  .017 \\tab  .0086 \\par ",
          "V3\\tab  .0166 \\tab  .0073 \\tab  .0145 \\tab  .0166 \\tab  .0145 \\tab  .0073 \\par "}},
        // probit, weights=w: -2.30614014543 0.65148881668 -3.5398000493 4.004302914e-04
        //   x1 0.05034361665 0.01241704308 4.0543965525 5.026388741e-05
        //   x2 0.05129691403 0.08179114134 0.6271695589 5.305480951e-01
        //   logLik -34.5630157366; chi 21.3973107994; p 2.257527223e-05
        {true,
         true,
         {"Const.\\tab -2.3061\\tab 0.6515\\tab -3.5398\\tab 0.0004",
          "V2\\tab 0.0503\\tab 0.0124\\tab 4.0544\\tab 0.0001",
          // R's probability 0.5305481 lies next to a rounding boundary: probit
          // scoring converges linearly, and where the rise of the log likelihood
          // is within the tolerance x2 is still 4e-7 (5e-6 standard errors)
          // short of R's 0.0512969140, so the probability prints as 0.5306.
          "V3\\tab 0.0513\\tab 0.0818\\tab 0.6272\\tab 0.5306",
          "Log of likelihood function = -34.563016\\par ",
          "Chi-square statistic for significance of equation = 21.3973\\par ",
          "Number of valid cases = 66 \\par ",
          "DV=0\\tab 0\\tab 7\\tab 7\\tab 2\\tab 3\\tab 2\\tab 5\\tab 1\\tab 0\\tab 2\\par ",
          "DV=1\\tab 0\\tab 0\\tab 5\\tab 2\\tab 3\\tab 0\\tab 4\\tab 5\\tab 16\\tab 2\\par "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.probit ? "probit" : "logit") + (c.weighted ? " weighted" : ""));
        procedure->WeightVariable = c.weighted ? "5" : "";
        EXPECT_EQ(Run(" DP=4 CT=Y PT=Y", c.probit), "");
        ExpectLines(c.lines);
        EXPECT_TRUE(Has("The function converged after")) << rtf;
        EXPECT_EQ(rtf.substr(rtf.size() - 3), "}\r\n");
    }
    EXPECT_EQ(run->Procedure.TOCEntry, "Probit Regression: Bought\t 1");
}

TEST_F(LogisticRegressionTest, ALargerSampleAgreesWithRUnweightedAndWeighted) {
    // 500 records, many runs of the cases a pass gathers the log likelihood
    // of at once: id i, x1 = (37 i mod 997) / 10, x2 = 13 i mod 17, y = 1 when
    // (7919 i + 13) mod 1000 < 100 + 4 floor(x1) + 15 x2, weight 1 + i mod 3.
    // Rscript: d <- read.table("d.txt", col.names=c("id","x1","x2","y","w"))
    //   d$ww <- 1 (or d$w); f <- glm(y ~ x1 + x2, family=binomial, data=d,
    //     weights=ww, control=glm.control(epsilon=1e-14, maxit=100))
    //   coef(summary(f)); logLik(f); 2*(logLik(f) - logLik(glm(y ~ 1, ...)))
    //   xtabs(d$ww ~ d$y + cut(predict(f, type="response"), seq(0, 1, .1),
    //         right=FALSE, include.lowest=TRUE))
    std::vector<std::string> records;
    for (int i = 1; i <= 500; ++i) {
        const int tenths = (37 * i) % 997, x2 = (13 * i) % 17;
        const int y = (7919 * i + 13) % 1000 < 100 + 4 * (tenths / 10) + 15 * x2 ? 1 : 0;
        char line[32];
        std::snprintf(line, sizeof line, "%3d%5.1f%3d%1d%2d", i, tenths / 10.0, x2, y, 1 + i % 3);
        records.push_back(line);
    }
    UseData(records);
    const struct {
        bool weighted;
        std::vector<std::string> lines;
    } cases[] = {
        // (Intercept) -1.8712959344766 0.26788434797900 -6.98546200476 2.83920095142e-12
        // x1 0.0206154187104 0.00344760165527 5.97964056518 2.23630515749e-09
        // x2 0.0535360878127 0.01967209059749 2.72142340680 6.50014463578e-03
        // logLik -314.592379481; chi 45.4154717521
        {false,
         {"Const.\\tab -1.8713\\tab 0.2679\\tab -6.9855\\tab 0.0000",
          "V2\\tab 0.0206\\tab 0.0034\\tab 5.9796\\tab 0.0000",
          "V3\\tab 0.0535\\tab 0.0197\\tab 2.7214\\tab 0.0065",
          "Log of likelihood function = -314.592379\\par ",
          "Chi-square statistic for significance of equation = 45.4155\\par ",
          "Number of valid cases = 500 \\par ",
          "DV=0\\tab 0\\tab 24\\tab 90\\tab 75\\tab 53\\tab 38\\tab 15\\tab 3\\tab 0\\tab 0\\par ",
          "DV=1\\tab 0\\tab 11\\tab 23\\tab 36\\tab 45\\tab 49\\tab 35\\tab 3\\tab 0\\tab 0\\par "}},
        // weights=w: (Intercept) -1.8551428842668 0.18994410721027 -9.76678303693 1.56e-22
        // x1 0.0195863236853 0.00242467922141 8.07790305304 6.58899547566e-16
        // x2 0.0518548507482 0.01387312739255 3.73779100277 1.85644162721e-04
        // logLik -631.072599178; chi 83.2539343729
        {true,
         {"Const.\\tab -1.8551\\tab 0.1899\\tab -9.7668\\tab 0.0000",
          "V2\\tab 0.0196\\tab 0.0024\\tab 8.0779\\tab 0.0000",
          "V3\\tab 0.0519\\tab 0.0139\\tab 3.7378\\tab 0.0002",
          "Log of likelihood function = -631.072599\\par ",
          "Chi-square statistic for significance of equation = 83.2539\\par ",
          "DV=0\\tab 0\\tab 44\\tab 187\\tab 156\\tab 109\\tab 71\\tab 33\\tab 3\\tab 0\\tab 0\\par ",
          "DV=1\\tab 0\\tab 21\\tab 45\\tab 79\\tab 95\\tab 102\\tab 53\\tab 3\\tab 0\\tab 0\\par "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.weighted ? "weighted" : "unweighted");
        procedure->WeightVariable = c.weighted ? "5" : "";
        EXPECT_EQ(Run(" DP=4 CT=Y"), "");
        ExpectLines(c.lines);
        EXPECT_TRUE(Has("The function converged after")) << rtf;
    }
}

TEST_F(LogisticRegressionTest, ToleranceAndIterationLimitEndTheIterations) {
    // The fit starts from each group's score made a straight line over a grid
    // around the link of the share of ones, solved once; each pass after a
    // Newton step ends the iterations when the log likelihood rose by at most
    // TL of itself. Rscript (d.txt above): source("part.R") with
    //   X <- cbind(1, d$x1, d$x2); the grid fits, M <- a1*S0 + b1*S1, m <- a0*s0 + b0*s1;
    //   start logit -solve(M, m): -3.7130511697 0.0783577228 0.0666345483 (logLik -21.6964382397)
    //   start probit solve(M, m) + c(10, 0, 0) - c(5, 0, 0): -2.2988484948 0.0485133452 0.0412552168
    //   one Newton step from there (the second pass):
    //     logit -3.7592882069 0.0799696130 0.0664700981, logLik -21.6930734620
    //     probit -2.3010274116 0.0489085830 0.0415887580, logLik -21.6385619730
    //   |change / logLik| of the second pass: logit 1.55e-4, probit 1.47e-4; of the third
    //   2.7e-8 (logit), 1.3e-7 (probit); of the fourth (probit) 1.4e-10.
    const struct {
        const char* options;
        bool probit;
        std::vector<std::string> lines;
    } cases[] = {
        {" DP=4", false, {"The function converged after 3 iterations.", "Const.\\tab -3.7601\\tab "}},
        {" DP=4", true, {"The function converged after 4 iterations.", "Const.\\tab -2.3027\\tab "}},
        {" DP=4 TL=.001",
         false,
         {"The function converged after 2 iterations.", "Const.\\tab -3.7593\\tab ", "V2\\tab 0.0800\\tab ",
          "V3\\tab 0.0665\\tab ", "Log of likelihood function = -21.693073\\par "}},
        {" DP=4 TL=.001", true, {"The function converged after 2 iterations.", "Const.\\tab -2.3010\\tab "}},
        // Below the least tolerance: 1E-09 it is.
        {" DP=4 TL=0", true, {"The function converged after 4 iterations."}},
        {" DP=4 IT=1",
         false,
         {"\\par Maximum number of iterations reached.\\par ", "Const.\\tab -3.7593\\tab ",
          "V3\\tab 0.0665\\tab "}},
        {" DP=4 IT=1",
         true,
         {"Maximum number of iterations reached.", "Const.\\tab -2.3010\\tab ", "V2\\tab 0.0489\\tab ",
          "V3\\tab 0.0416\\tab "}},
        // A limit below 1 is taken as it is: the first step still comes
        // before the limit is tested, as with IT=1.
        {" DP=4 IT=0",
         false,
         {"\\par Maximum number of iterations reached.\\par ", "Const.\\tab -3.7593\\tab ",
          "V3\\tab 0.0665\\tab "}},
        {" DP=4 IT=.5", true, {"Maximum number of iterations reached.", "Const.\\tab -2.3010\\tab "}},
        {" DP=4 IT=-3", false, {"Maximum number of iterations reached.", "Const.\\tab -3.7593\\tab "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.probit ? "probit" : "logit") + c.options);
        EXPECT_EQ(Run(c.options, c.probit), "");
        ExpectLines(c.lines);
        EXPECT_EQ(Has("converged after"), std::string(c.options).find("IT=") == std::string::npos) << rtf;
        EXPECT_FALSE(Has("Results are not based")) << rtf;
    }
}

TEST_F(LogisticRegressionTest, APointNoStepCanRaiseIsKeptWithItsNote) {
    // The predictor takes the same values in both outcome groups: the
    // logistic starting point is the maximum, the first step raises nothing,
    // nor do its 19 halvings, and the starting point stands.
    UseData({"  1  1.0  10 1", "  2  2.0  10 1", "  3  3.0  10 1", "  4  4.0  10 1", "  5  1.0  11 1",
             "  6  2.0  11 1", "  7  3.0  11 1", "  8  4.0  11 1"});
    EXPECT_EQ(Run(" DP=4", false, "2"), "");
    ExpectLines({"\\par Results are not based on the last iteration but on the previous iteration,\\par "
                 "which had a higher value for the Log likelihood function.\\par \\par "
                 "Convergence assumed after 21  iterations.\\par ",
                 "Const.\\tab 0.0000\\tab ", "V2\\tab 0.0000\\tab ",
                 // 8 log(1/2)
                 "Log of likelihood function = -5.545177\\par "});
    EXPECT_FALSE(Has("converged after")) << rtf;
}

TEST_F(LogisticRegressionTest, DescriptivesChangeAndClassificationTables) {
    // Rscript: tapply(d$x1, d$y, mean) 34.685 50.69; mean(c(d$x1, 30, 30)) 42.08333 (every record
    //   with X1); sd(d$x1) 15.51861; cor(cbind(d$y, d$x1, d$x2)): x1,y 0.5222404880
    //   x2,y 0.1711744438 x2,x1 0.2147490761; cor.test(d$x1, d$y)$p.value 0.0005471488
    // change: round(outer(coef(f)[2:3], s*(1-s)), 4), s <- c(mean(d$y), .1,.3,.5,.7,.9):
    //   x1 0.0200 0.0072 0.0168 0.0200 0.0168 0.0072; x2 0.0166 0.0060 0.0140 0.0166 0.0140 0.0060
    // classification: xtabs(~ d$y + cut(predict(f, type="response"), seq(0,1,.1), right=FALSE,
    //   include.lowest=TRUE)): y=0: 0 7 3 3 1 4 1 0 1 0; y=1: 0 0 4 1 1 1 2 4 7 0
    EXPECT_EQ(Run(" DS=Y SC=Y CP=Y PT=Y CT=Y DP=4"), "");
    ExpectLines({
        "Variables in the Analysis - Descriptive Statistics",
        "\\ul Variable\\tab DV=0\\tab DV=1\\tab Overall\\tab SD\\ulnone ",
        "DV4\\tab Bought\\par ",
        "V2\\tab Age \\{years\\}\\tab 34.6850\\tab 50.6900\\tab 42.0833\\tab 15.5186\\par ",
        "Response percent = 93.0 %\\par ",
        "Mean of dependent variable = 0.5000\\par ",
        "Missing cases whose DV is neither 0 nor 1 = 1 \\par ",
        "\\ul Simple Correlation Matrix\\ulnone ",
        "V2\\cell \\pard \\intbl \\qr  r \\cell 0.5222\\cell \\cell ",
        "\\pard \\intbl \\qr  p \\cell 0.0005\\cell \\cell ",
        "V3\\cell \\pard \\intbl \\qr  r \\cell 0.1712\\cell 0.2147\\cell ",
        "\\ul Var.\\tab P=0.5000\\tab P=.1\\tab P=.3\\tab P=.5\\tab P=.7\\tab P=.9\\ulnone ",
        "V2\\tab  .02 \\tab  .0072 \\tab  .0168 \\tab  .02 \\tab  .0168 \\tab  .0072 \\par ",
        "V3\\tab  .0166 \\tab  .006 \\tab  .014 \\tab  .0166 \\tab  .014 \\tab  .006 \\par ",
        "DV=0\\tab 0\\tab 7\\tab 3\\tab 3\\tab 1\\tab 4\\tab 1\\tab 0\\tab 1\\tab 0\\par ",
        "DV=1\\tab 0\\tab 0\\tab 4\\tab 1\\tab 1\\tab 1\\tab 2\\tab 4\\tab 7\\tab 0\\par ",
        "% Correct\\tab ---\\tab 100.0\\tab 42.9\\tab 75.0\\tab 50.0\\tab 20.0\\tab 66.7\\tab 100.0\\tab "
        "87.5\\tab "
        "---\\par ",
        "Percent correct when DV is 0 = 70.0 %  (n=20)\\par ",
        "Percent correct when DV is 1 = 70.0 %  (n=20)\\par ",
        "Percent correct overall = 70.0 %  (n=40)\\par ",
        "Chance based on frequency distribution = 50.0 %\\par ",
        "Percent improvement over chance = 20.0 %\\par ",
    });
    // The tables come in their order: variables, correlations, coefficients,
    // fit, change, classification.
    const std::size_t order[] = {
        rtf.find("Variables in the Analysis"),        rtf.find("Simple Correlation Matrix"),
        rtf.find("Logistic Regression Coefficients"), rtf.find("Log of likelihood"),
        rtf.find("Change in Probability Table"),      rtf.find("Classification Table")};
    for (std::size_t i = 1; i < std::size(order); ++i)
        EXPECT_LT(order[i - 1], order[i]) << i;
}

TEST_F(LogisticRegressionTest, ALongCorrelationMatrixRepeatsItsTopOnEveryPage) {
    // Twenty copies of X1 and X2 over the page: each row block of the
    // matrix starts on a page of its own under the title and the heading.
    std::string ivs;
    for (int i = 0; i < 20; ++i)
        ivs += std::string(i > 0 ? "," : "") + (i % 2 == 0 ? "2" : "3");
    settings.PaperHeight = 5760; // four inches
    EXPECT_EQ(Run(" SC=Y CP=Y C1=Y DP=2", false, ivs), "At least one pair of variables has a correlation "
                                                       "greater than 0.9999. Omit the redundant variables.");
    // Four column blocks of six at most (CW .75, LW 1.5), each longer than a page.
    const int titles = Count(rtf, "\\ul Simple Correlation Matrix\\ulnone ");
    EXPECT_GT(titles, 4);
    EXPECT_EQ(Count(rtf, "\\intbl \\ql \\cell \\pard \\intbl \\qr \\cell "), titles) << "a heading row each";
    EXPECT_GT(Count(rtf, "\\qr \\cell DV4\\cell "), 1) << "the first block over several pages";
}

TEST_F(LogisticRegressionTest, TheRecordNumberIsAPredictor) {
    // Variable 0 is the record's number: a predictor the codebook lacks.
    // Rscript: d$rec <- 1:40; coef(glm(y ~ x1 + rec, family=binomial, data=d,
    //   control=glm.control(epsilon=1e-14))); (records 41 to 43 are left out)
    EXPECT_EQ(Run(" DS=Y DP=4", false, "2,0"), "");
    EXPECT_TRUE(Has("V0\\tab Record\\tab ")) << rtf;
    ExpectLines({"V2\\tab 0.0830\\tab 0.0278\\tab 2.9824\\tab 0.0029",
                 "V0\\tab -0.0058\\tab 0.0327\\tab -0.1765\\tab 0.8599"});
}

TEST_F(LogisticRegressionTest, MeanSubstitutionFillsMissingPredictors) {
    // Rscript: m <- mean(c(d$x1, 30, 30)) 42.0833333333333; d2 <- rbind(d, c(41, m, 5, 1, 1))
    //   f2 <- glm(y ~ x1 + x2, family=binomial, data=d2, control=glm.control(epsilon=1e-14))
    //   coef(summary(f2)); logLik(f2)
    //   (Intercept) -3.66355569783 1.40488382468; x1 0.08033206513 0.02788653013;
    //   x2 0.05886371900 0.17198850389; logLik -22.3986022691
    EXPECT_EQ(Run(" MS=Y DP=4"), "");
    ExpectLines({"Const.\\tab -3.6636\\tab 1.4049", "V2\\tab 0.0803\\tab 0.0279",
                 "V3\\tab 0.0589\\tab 0.1720", "Log of likelihood function = -22.398602\\par ",
                 "Number of valid cases = 41 \\par ",
                 "Response percent = 95.3 %  (Mean substitution used 1  times)\\par "});
}

TEST_F(LogisticRegressionTest, AVariableLabelledTimeIsAnOrdinaryPredictor) {
    // The mean and the check for data hold for it as for any other.
    codebook->VarQuestions[3] = "Time";
    EXPECT_EQ(Run(" DS=Y DP=4 MS=Y"), "");
    // mean(c(d$x2, 5, 5, 5)) 5.488372: every record with X2.
    EXPECT_TRUE(Has("V3\\tab Time\\tab ")) << rtf;
    EXPECT_TRUE(Has("\\tab 5.4884\\tab ")) << rtf;
    std::vector<std::string> blank(kRecords.begin(), kRecords.end());
    for (std::string& r : blank)
        r.replace(8, 3, "   ");
    UseData(blank);
    EXPECT_EQ(Run(" DP=4"), "There is no numerical data for independent variable V3.");
}

TEST_F(LogisticRegressionTest, AnOutcomeThatIsNearlySeparatedIsStillFitted) {
    // Cases far out are predicted with near certainty, yet the outcomes
    // overlap at 80 and 84, so the maximum exists.
    // Rscript: i <- 1:30; x1 <- 20 + 4*i; y <- as.numeric(x1 > 80); y[15] <- 1; y[16] <- 0
    //   f <- glm(y ~ x1, family=binomial, control=glm.control(epsilon=1e-14, maxit=100))
    //   coef(summary(f)): (Intercept) -26.8576682446 16.9869288872 -1.581078512 0.1138600873
    //   x1 0.3275325396 0.2066868471 1.584680130 0.1130390288; range(fitted(f)) 5.62e-09 1;
    //   logLik -2.511092082
    std::vector<std::string> data;
    for (int i = 1; i <= 30; ++i) {
        char line[32];
        const int x1 = 20 + 4 * i;
        std::snprintf(line, sizeof line, "%3d%5.1f  1%d 1", i, x1 + 0.0,
                      i == 15 || (x1 > 80 && i != 16) ? 1 : 0);
        data.emplace_back(line);
    }
    UseData(data);
    EXPECT_EQ(Run(" DP=4", false, "2"), "");
    ExpectLines({"Const.\\tab -26.8577\\tab 16.9869\\tab -1.5811\\tab 0.1139",
                 "V2\\tab 0.3275\\tab 0.2067\\tab 1.5847\\tab 0.1130",
                 "Log of likelihood function = -2.511092\\par "});
    // Ended early by a loose tolerance or a low limit, with some cases
    // already predicted with near certainty and the steps still large: the
    // maximum still exists, so the estimates of the last point are printed.
    for (const bool probit : {false, true})
        for (const char* options : {" DP=4 TL=.01", " DP=4 TL=.001", " DP=4 IT=3", " DP=4 IT=5"}) {
            SCOPED_TRACE(std::string(probit ? "probit" : "logit") + options);
            EXPECT_EQ(Run(options, probit, "2"), "");
            ExpectLines({"Regression Coefficients", "Const.\\tab -", "Log of likelihood function = -"});
        }
}

TEST_F(LogisticRegressionTest, DataThatCannotBeFittedEndsWithItsMessage) {
    // Complete separation: X1 below 42 always 0, above always 1. Quasi-complete:
    // below 35 always 0, above always 1, both outcomes at 35.
    std::vector<std::string> separated, quasi, fewOnes, redundant, dependent;
    for (int i = 1; i <= 30; ++i) {
        char line[32];
        const double x1 = 20 + i * 1.5;
        std::snprintf(line, sizeof line, "%3d%5.1f%3d%d 1", i, x1, i % 7 + 1, x1 > 42 ? 1 : 0);
        separated.emplace_back(line);
        std::snprintf(line, sizeof line, "%3d%5.1f%3d%d 1", i, 20.0 + i, i % 7 + 1, 20 + i > 35 ? 1 : 0);
        quasi.emplace_back(line);
        std::snprintf(line, sizeof line, "%3d%5.1f%3d%d 1", i, x1, i % 7 + 1, i % 10 == 0 ? 1 : 0);
        fewOnes.emplace_back(line);
        std::snprintf(line, sizeof line, "%3d%5.1f%3d%d 1", i, x1, i % 7 + 1, i % 2);
        redundant.emplace_back(line);
        // X3 = X1 + X2: no pair correlates above 0.9999, yet the design is singular.
        std::snprintf(line, sizeof line, "%3d%5.1f%3d%d 1%5.1f", i, x1, i % 7 + 1, i % 2, x1 + (i % 7 + 1));
        dependent.emplace_back(line);
    }
    quasi.emplace_back(" 31 35.0  41 1");
    const std::string separation =
        "The outcome is separated by the independent variables: some cases are "
        "predicted with a probability of 0 or 1, so the estimates do not exist. Omit or "
        "combine the variables that separate the outcome.";
    const struct {
        const char* name;
        std::vector<std::string> data;
        std::string ivs;
        bool probit;
        std::string message;
    } cases[] = {
        {"separated logit", separated, "2,3", false, separation},
        {"separated probit", separated, "2,3", true, separation},
        {"quasi-separated logit", quasi, "2,3", false, separation},
        {"quasi-separated probit", quasi, "2,3", true, separation},
        {"three ones", fewOnes, "2,3", false, "The standard deviation of the dependent variable is zero."},
        {"same variable twice", redundant, "2,2", false,
         "At least one pair of variables has a correlation greater than 0.9999. Omit the redundant "
         "variables."},
        {"dependent predictors", dependent, "2,3,6", false,
         "The matrix is singular. Try a different set of independent variables."},
        {"alphanumeric", redundant, "7,2", false,
         "The following variables were alpha: 7. All variables must be numeric."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseData(c.data);
        EXPECT_EQ(Run(" DP=3", c.probit, c.ivs), c.message);
        EXPECT_FALSE(run->Errors.Failed());
        EXPECT_TRUE(Has(c.message + "\\par ")) << rtf;
        EXPECT_FALSE(Has("Regression Coefficients")) << rtf;
        EXPECT_EQ(rtf.substr(rtf.size() - 3), "}\r\n");
    }
}

// Whether the outcome is separated does not depend on what ended the
// iterations: a loose tolerance that stops them before any case is near
// certainty, a limit reached early, or a long run that ends in failed
// halvings.
TEST_F(LogisticRegressionTest, SeparationIsFoundWhateverEndsTheIterations) {
    // Quasi-complete: X1 = 1 in 12 cases, all with Y = 1; X1 = 0 in 28 cases,
    // 14 of them with Y = 1. Rscript:
    //   x1 <- c(rep(1, 12), rep(0, 28)); x2 <- ((1:40) %% 7) + 1
    //   y <- c(rep(1, 12), rep(c(1, 0), 14))
    //   coef(summary(glm(y ~ x1 + x2, family=binomial)))["x1", 1:2]: 18.566 1882.92
    //   the same with control=glm.control(epsilon=1e-14, maxit=100): 31.5664 1.93727e+07
    //   (no maximum: the estimate and its error grow as the tolerance tightens)
    // Complete: X1 below 42 always 0, above always 1.
    std::vector<std::string> quasi, separated;
    for (int i = 1; i <= 40; ++i) {
        char line[32];
        const int x1 = i <= 12 ? 1 : 0;
        const int y = i <= 12 ? 1 : (i % 2 == 1 ? 1 : 0);
        std::snprintf(line, sizeof line, "%3d%5.1f%3d%d 1", i, x1 + 0.0, i % 7 + 1, y);
        quasi.emplace_back(line);
        if (i > 30) continue;
        const double x = 20 + i * 1.5;
        std::snprintf(line, sizeof line, "%3d%5.1f%3d%d 1", i, x, i % 7 + 1, x > 42 ? 1 : 0);
        separated.emplace_back(line);
    }
    const std::string separation = "The outcome is separated by the independent variables";
    for (const auto* data : {&quasi, &separated})
        for (const bool probit : {false, true})
            for (const char* options : {" DP=3 TL=.01", " DP=3 TL=1E-7", " DP=3 TL=.5", " DP=3 IT=0",
                                        " DP=3 IT=1", " DP=3 IT=3", " DP=3 IT=100", " DP=3 IT=300 TL=0"}) {
                SCOPED_TRACE(std::string(data == &quasi ? "quasi " : "complete ") +
                             (probit ? "probit" : "logit") + options);
                UseData(*data);
                EXPECT_EQ(Run(options, probit).rfind(separation, 0), 0u) << rtf;
                EXPECT_TRUE(Has(separation)) << rtf;
                EXPECT_FALSE(Has("Regression Coefficients")) << rtf;
                EXPECT_FALSE(Has("Log of likelihood function")) << rtf;
            }
}

TEST_F(LogisticRegressionTest, SavedProbabilitiesAndTheModelFileReadBack) {
    // Rscript: predict(f, data.frame(x1=c(36.2, 30), x2=c(3, 5)), type="response")
    //   0.3396363701 0.2634859264 (record 1, and record 42 whose outcome is 2)
    EXPECT_EQ(Run(" SP=Y PR=Y DP=4 FH=3"), "");
    EXPECT_EQ(run->Procedure.SavedVariablesWritten, -1);
    EXPECT_EQ(run->Procedure.PredictFileWritten, -1);
    EXPECT_EQ(run->Procedure.SavedVariablesHandling, 3);
    std::string codebookText, data, model, error;
    ASSERT_TRUE(ReadWholeFile(run->Procedure.SavedVariablesPath + ".cod", codebookText));
    EXPECT_NE(codebookText.find("Name = Probability\r\nFormat = N7.4\r\nStartingColumn = 1\r\n"
                                "Question = Logistic regression probability that DV equals one.\r\n"),
              std::string::npos)
        << codebookText;
    ASSERT_TRUE(ReadWholeFile(run->Procedure.SavedVariablesPath + ".dat", data));
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < data.size();) {
        const std::size_t end = data.find("\r\n", from);
        lines.push_back(data.substr(from, end - from));
        from = end + 2;
    }
    ASSERT_EQ(lines.size(), kRecords.size());
    for (const std::string& line : lines)
        EXPECT_EQ(line.size(), 7u) << "every record has the codebook's width";
    EXPECT_EQ(lines[0], " 0.3396");
    EXPECT_EQ(lines[40], "       ") << "X1 missing";
    EXPECT_EQ(lines[41], " 0.2635") << "its predictors are complete";
    EXPECT_EQ(lines[42], "       ") << "no outcome and no mean substitution";

    ASSERT_TRUE(ReadWholeFile(project.Path() + "/analyst-Predict", model));
    const auto read = ReadBinaryModelFile(model, error);
    ASSERT_TRUE(read) << error << model;
    EXPECT_EQ(read->Kind, "Logit");
    EXPECT_EQ(read->DecimalPlaces, 4);
    // coef(f): -3.76014195419 0.07999443531 0.06647610134
    EXPECT_NEAR(read->Constant, -3.76014195419, 1e-6);
    ASSERT_EQ(read->Coefficients.size(), 2u);
    EXPECT_NEAR(read->Coefficients[0], 0.07999443531, 1e-8);
    EXPECT_NEAR(read->Coefficients[1], 0.06647610134, 1e-7);
    EXPECT_EQ(read->Labels, (std::vector<std::string>{"Age {years}", "Visits", "Bought"}));
    EXPECT_NEAR(read->Means[0], 42.0833333333333, 1e-9);
}

TEST_F(LogisticRegressionTest, TheWorkFilesGiveTheFiguresOfTheSampleInMemory) {
    // A memory limit of two blocks of two rows puts the rest of the fitted
    // sample into binary work files, one per part of a split pass; the
    // document and the model file (every digit of the coefficients) are
    // those of the sample held in memory, and no work file is left behind.
    struct Reset {
        ~Reset() {
            SetBinaryRegressionCaseMemory(0);
            ForceSplitDataPassParts(0);
        }
    } reset;
    const auto workFiles = [&] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(project.Path()))
            if (entry.path().filename().string().find("LogitWork") != std::string::npos) ++count;
        return count;
    };
    procedure->WeightVariable = "5";
    for (int parts : {1, 3}) {
        for (bool probit : {false, true}) {
            SCOPED_TRACE(std::string(probit ? "probit" : "logit") + " in parts: " + std::to_string(parts));
            ForceSplitDataPassParts(parts);
            std::string model[2], document[2];
            for (int inFiles = 0; inFiles < 2; ++inFiles) {
                SetBinaryRegressionCaseMemory(inFiles ? 160 : 0, inFiles ? 2 : 0);
                EXPECT_EQ(Run(" DP=4 CT=Y PT=Y PR=Y MS=Y", probit), "");
                document[inFiles] = rtf;
                EXPECT_TRUE(ReadWholeFile(project.Path() + "/analyst-Predict", model[inFiles]));
                EXPECT_EQ(workFiles(), 0);
            }
            EXPECT_TRUE(Has("The function converged after")) << rtf;
            EXPECT_EQ(document[1], document[0]);
            EXPECT_EQ(model[1], model[0]);
        }
    }
    // A work file that cannot be written ends the run with its message; the
    // sample in memory does not need it.
    ForceSplitDataPassParts(1);
    std::filesystem::create_directory(project.Path() + "/analyst-LogitWork1");
    SetBinaryRegressionCaseMemory(0);
    EXPECT_EQ(Run(" DP=4"), "");
    std::filesystem::remove(project.Path() + "/analyst.rtf");
    SetBinaryRegressionCaseMemory(160, 2);
    EXPECT_NE(Run(" DP=4"), "");
    EXPECT_EQ(run->Errors.ErrorFlag, -1);
    EXPECT_FALSE(Has("Logistic Regression Coefficients"));
}

TEST_F(LogisticRegressionTest, StopInAnyPassDropsTheResultsAndWritesNoFiles) {
    // Enough records for the reader to report its progress a few times a
    // pass; the stop comes with one of the reports.
    std::vector<std::string> many;
    for (int i = 0; i < 140000; ++i) {
        char line[32];
        const int x1 = 20 + i % 50;
        std::snprintf(line, sizeof line, "%3d%5.1f%3d%d 1", i % 1000, x1 + 0.5, i % 9 + 1,
                      (i * 7919) % 100 < 20 + x1 ? 1 : 0);
        many.emplace_back(line);
    }
    UseData(many);
    procedure->ProcedureType = kProcLogit;
    procedure->CurrentVariable1 = "4";
    procedure->CurrentVariable2 = "2,3";
    procedure->ProcedureVarList = "4,2,3";
    procedure->ProcedureOptions = " SP=Y PR=Y";
    const auto runStoppingAt = [&](int stopAt) {
        NewRun();
        int reports = 0;
        run->Control.SetProgressCallback([&](const RunProgress&) {
            if (++reports == stopAt) run->Control.RequestStop();
        });
        RunLogisticRegression(*run);
        ReadResults();
        return reports;
    };
    const int all = runStoppingAt(0);
    ASSERT_TRUE(Has("Logistic Regression Coefficients"));
    ASSERT_EQ(run->Procedure.SavedVariablesWritten, -1);
    ASSERT_GT(all, 6);
    std::string saved;
    ASSERT_TRUE(ReadWholeFile(run->Procedure.SavedVariablesPath + ".dat", saved));
    // The screening pass, an estimation pass and the saving pass.
    for (int stopAt : {1, 4, all - 1}) {
        SCOPED_TRACE(stopAt);
        for (const std::string& file : {run->Procedure.SavedVariablesPath + ".dat",
                                        project.Path() + "/analyst-Predict", project.Path() + "/analyst.rtf"})
            std::remove(file.c_str());
        runStoppingAt(stopAt);
        EXPECT_TRUE(run->StopRequested());
        EXPECT_EQ(run->Procedure.SavedVariablesWritten, 0);
        EXPECT_EQ(run->Procedure.PredictFileWritten, 0);
        EXPECT_FALSE(ReadWholeFile(run->Procedure.SavedVariablesPath + ".dat", saved)) << "no partial file";
        EXPECT_FALSE(ReadWholeFile(project.Path() + "/analyst-Predict", saved));
        EXPECT_TRUE(rtf.empty()) << "the unfinished document is dropped";
    }
}

} // namespace

TEST_F(LogisticRegressionTest, TheMatrixStartsOnANewPageWhenItsFirstBlockDoesNotFit) {
    // After the descriptive table: a short matrix follows on the same page;
    // one whose first column block cannot fit the rest of the page starts a
    // new page, once.
    struct Case {
        int copies; // of X1 and X2 alternately
        bool newPage;
    } cases[] = {{2, false}, {24, true}};
    for (const Case& c : cases) {
        std::string ivs;
        for (int i = 0; i < c.copies; ++i)
            ivs += std::string(i > 0 ? "," : "") + (i % 2 == 0 ? "2" : "3");
        Run(" DS=Y SC=Y CP=Y C1=Y DP=2", false, ivs);
        const std::size_t title = rtf.find("\\ul Simple Correlation Matrix\\ulnone ");
        ASSERT_NE(title, std::string::npos) << c.copies;
        const std::size_t descriptives = rtf.rfind("Missing cases whose DV", title);
        ASSERT_NE(descriptives, std::string::npos) << c.copies;
        const std::string between = rtf.substr(descriptives, title - descriptives);
        EXPECT_EQ(Count(between, "\\page"), c.newPage ? 1 : 0) << c.copies << ": " << between;
    }
}
