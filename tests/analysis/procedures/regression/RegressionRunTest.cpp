// The REGRESS procedure run on a small study through its run context: the
// report against R, the R-squared table, the observed table with its
// intervals, the residual autocorrelations, weights, the data checks, the
// saved variables study merged back line for line and the prediction model
// file read back.

#include "analysis/procedures/regression/Regression.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/interpreter/StudyMerge.h"
#include "analysis/procedures/regression/RegressionFiles.h"
#include "base/NumberText.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "startup/Settings.h"
#include "study/DataFileReader.h"
#include "support/procedure/ProcedureRunFixture.h"

namespace {

// Study: 1 X N5.1, 2 Y N6.2, 3 W N3 (weights), 4 C N2 (constant). Line 7
// has no X, line 11 a Y of "abc"; line 5 weighs 2.
struct Record {
    const char* x;
    const char* y;
    const char* w;
};
constexpr Record kRecords[] = {
    {"  1.5", "  2.10", "  1"}, {"  2.0", "  3.95", "  1"}, {"  3.5", "  5.20", "  1"},
    {"  4.0", "  8.10", "  1"}, {"  5.5", "  9.00", "  2"}, {"  6.0", " 12.85", "  1"},
    {"     ", "  7.00", "  1"}, {"  7.5", " 14.20", "  1"}, {"  8.0", " 17.65", "  1"},
    {"  9.5", " 18.30", "  1"}, {" 10.0", "   abc", "  1"}, {" 11.5", " 24.40", "  1"},
    {" 12.0", " 23.10", "  1"}, {" 13.5", " 29.90", "  1"},
};

std::string DataFile() {
    std::string text;
    for (const Record& r : kRecords)
        text += std::string(r.x) + r.y + r.w + " 5\r\n";
    return text + "\x1a";
}

class RegressionRunTest : public ProcedureRunTest {
protected:
    explicit RegressionRunTest(RunStateHome home = RunStateHome::Test) : ProcedureRunTest(home) {}
    void SetUp() override {
        ProcedureRunTest::SetUp();
        DefineVariables({
            {"X", "N5.1", 1, "Hours, {weekly}"},
            {"Y", "N6.2", 6, "Output"},
            {"W", "N3", 12, "Weight"},
            {"C", "N2", 15, "Constant"},
        });
        dataPath = project.Write("Work.dat", DataFile());
        procedure->DataPath = dataPath;
        procedure->HeadingText = "Production study";
        procedure->ProcedureType = 1;
        procedure->CurrentVariable1 = "2"; // DV
        procedure->CurrentVariable2 = "1"; // IV
    }

    std::string Run(const std::string& options, bool stop = false) {
        procedure->ProcedureOptions = options;
        NewRun();
        if (stop) run->Control.RequestStop();
        RunRegressionAnalysis(*run);
        ReadResults();
        return run->Errors.ErrorMessage;
    }

    // The run within limits: the room for cases it took.
    int64_t RunWithin(const std::string& options, const RegressionLimits& limits) {
        procedure->ProcedureOptions = options;
        NewRun();
        const int64_t room = RunRegressionAnalysisWithin(*run, limits);
        ReadResults();
        return room;
    }

    std::string File(const std::string& name) const {
        std::string text;
        ReadWholeFile(project.Path() + "/" + name, text);
        return text;
    }

    std::string dataPath;
};

TEST_F(RegressionRunTest, ReportAgreesWithR) {
    // Rscript -e 'x <- c(1.5,2,3.5,4,5.5,6,7.5,8,9.5,11.5,12,13.5);
    //   y <- c(2.1,3.95,5.2,8.1,9,12.85,14.2,17.65,18.3,24.4,23.1,29.9); f <- lm(y ~ x); s <- summary(f)
    //   print(coef(s), digits=10); print(c(s$sigma, s$r.squared, cor(x,y), mean(x), sd(x), mean(y), sd(y)))
    //   e <- resid(f); print(c(sd(e), mean(abs(100*e/y)), mean(100*e/y), mean(e^2)))'
    //   (Intercept) -1.371318708 0.7989049470 -1.716497955 1.168292451e-01
    //   x            2.191784905 0.0997495361 21.972883191 8.539222564e-10
    //   sigma 1.318541  r2 0.979708  r 0.989802  mean(x) 7.041666667 sd(x) 3.985532549
    //   mean(y) 14.0625 sd(y) 8.825431357
    //   sd(e) 1.257179  MAPE 10.504572  MPE 0.475527  MSE 1.448792
    // pspp (DATA LIST LIST /x y, the same 12 pairs; REGRESSION /VARIABLES=x /DEPENDENT=y
    //   /STATISTICS=COEFF R ANOVA): B -1.37 (.80) t -1.72, 2.19 (.10) t 21.97; R Square .98;
    //   SE of the estimate 1.32. Its constant's Sig. .114 is 2*pt(-1.7165, 11); R and this
    //   report take the 10 residual degrees of freedom (2*pt(-1.7165, 10) = 0.1168).
    EXPECT_EQ(Run("TX=H TY=H ST=Y DP=3"), "");
    for (const char* line : {
             "\\ul IV = Hours, \\{weekly\\}\\ulnone \\par ",
             "\\tab Mean = 7.042\\par ",
             "\\tab Standard Deviation = 3.986\\par ",
             "\\ul DV = Output\\ulnone \\par ",
             "\\tab Mean = 14.063\\par ",
             "\\tab Standard Deviation = 8.825\\par ",
             "\\tab Mean of Residuals = 0.000\\par ",
             "\\tab Standard Deviation of Residuals = 1.257\\par ",
             "\\tab Mean Absolute Percent Error = 10.505%\\par ",
             "\\tab Mean Percent Error = 0.476%\\par ",
             "\\tab Mean Square Error = 1.449\\par ",
             "\\tab Valid Cases = 12 \\par ",
             "\\tab Missing Cases = 2 \\par ",
             "\\tab Correlation Coefficient = 0.990\\par ",
             "\\tab Degrees of Freedom = 10\\par ",
             "\\tab R-Squared = 0.980\\par ",
             "\\tab Standard Error of the Estimate = 1.319\\par ",
             "\\ul Regression Coefficients Table\\ulnone ",
             "\\ul \\tab Coefficient\\tab Estd. Std. Error\\tab T-Value\\tab Significance\\ulnone \\par ",
             "Intercept\\tab -1.371\\tab 0.799\\tab -1.716\\tab 0.1168\\par ",
             "Slope\\tab 2.192\\tab 0.100\\tab 21.973\\tab 0.0000\\par ",
         })
        EXPECT_TRUE(Has(line)) << line << "\n" << rtf;
    EXPECT_FALSE(Has("Transformation = "));
    EXPECT_EQ(run->Procedure.TOCEntry, "Regression Analysis: Output\t 1");
    EXPECT_EQ(rtf.substr(rtf.size() - 3), "}\r\n");
    // No SR, no PR: no files to offer.
    EXPECT_EQ(run->Procedure.SavedVariablesWritten, 0);
    EXPECT_EQ(run->Procedure.PredictFileWritten, 0);
}

TEST_F(RegressionRunTest, WeightsStoreCopiesAndThroughTheOriginIsMended) {
    // Line 5 weighs 2: it is stored twice, as R sees it with the row repeated.
    // xw <- c(x[1:5], x[5], x[6:12]); yw <- c(y[1:5], y[5], y[6:12]); coef(summary(lm(yw ~ xw)))
    //   (Intercept) -1.594565217 0.7946304375 -2.006675232 6.999850290e-02
    //   xw           2.205326087 0.1012959027 21.771128237 2.146668873e-10
    procedure->WeightVariable = "3";
    EXPECT_EQ(Run("TX=H TY=H ST=Y DP=4"), "");
    EXPECT_TRUE(Has("\\tab Valid Cases = 13 \\par ")) << rtf;
    EXPECT_TRUE(Has("Intercept\\tab -1.5946\\tab 0.7946\\tab -2.0067\\tab 0.0700\\par ")) << rtf;
    EXPECT_TRUE(Has("Slope\\tab 2.2053\\tab 0.1013\\tab 21.7711\\tab 0.0000\\par ")) << rtf;

    // Fractional weights count in full in the means; a record is stored
    // Fix(w + 0.05) times: 2.5 twice, 0.96 once, 0.9 not at all.
    //   x <- 1:5; w <- c(2.5,.96,.9,1,1); m <- sum(w*x)/sum(w); sqrt(sum(w*(x-m)^2)/(sum(w)-1))
    //   = 2.534591195, 1.649422668; coef(lm(c(2,2,4,4,5) ~ c(1,1,2,4,5))) = 1.66666667 0.66666667
    procedure->DataPath = project.Write("Weights.dat", "    1  2.002.5 5\r\n    2  4.00.96 5\r\n"
                                                       "    3  5.000.9 5\r\n    4  4.00  1 5\r\n"
                                                       "    5  5.00  1 5\r\n");
    EXPECT_EQ(Run("TX=H TY=H ST=Y DP=4"), "");
    for (const char* piece :
         {"\\tab Mean = 2.5346\\par ", "\\tab Standard Deviation = 1.6494\\par ",
          "\\tab Valid Cases = 5 \\par ", "Intercept\\tab 1.6667\\tab ", "Slope\\tab 0.6667\\tab "})
        EXPECT_TRUE(Has(piece)) << piece << "\n" << rtf;

    // Through the origin: lm(y ~ 0 + x) on the 12 unweighted cases, and with
    // the DV negated the slope's error stays positive with a negative t.
    //   x 2.041247158 0.05155803102 39.5912551 3.236197227e-13; sigma 1.430445; R² 0.993031
    procedure->WeightVariable.clear();
    procedure->DataPath = dataPath;
    EXPECT_EQ(Run("TX=H TY=H ST=Y DP=4 CZ=Y"), "");
    EXPECT_TRUE(Has("Intercept\\tab 0.0000\\par ")) << rtf;
    EXPECT_TRUE(Has("Slope\\tab 2.0412\\tab 0.0516\\tab 39.5913\\tab 0.0000\\par ")) << rtf;
    EXPECT_TRUE(Has("\\tab Degrees of Freedom = 11\\par ")) << rtf;
    EXPECT_TRUE(Has("\\tab R-Squared = 0.9930\\par ")) << rtf;
    EXPECT_TRUE(Has("\\tab Standard Error of the Estimate = 1.4304\\par ")) << rtf;
}

TEST_F(RegressionRunTest, AutomaticTransformationsTableAndSelection) {
    // R-squared table of the R loop in RegressionModelTest (7 x 7): the best
    // pair is Square Root / Square Root, .9814; the "None" row ends .9797.
    //   sqrt(y) on sqrt(x); the shifts are 0 (all values above 0).
    EXPECT_EQ(Run("TX=A TY=A ST=Y DP=3"), "");
    EXPECT_TRUE(Has("\\ul Table of Transformations and R-Squared Statistics\\ulnone ")) << rtf;
    EXPECT_TRUE(
        Has("\\ul To DV\\tab Recip.\\tab Root\\tab Root\\tab Log\\tab Root\\tab Root\\tab None\\ulnone "));
    EXPECT_TRUE(
        Has("Reciprocal\\tab .9577\\tab .9156\\tab .8796\\tab .8341\\tab .7812\\tab .7239\\tab .6082\\par "))
        << rtf;
    EXPECT_TRUE(
        Has("None\\tab .6492\\tab .7677\\tab .8251\\tab .8765\\tab .9189\\tab .9502\\tab .9797\\par "));
    EXPECT_TRUE(Has("Transformations Selected:       IV=Square Root       DV=Square Root\\par "));
    EXPECT_TRUE(Has("\\tab Transformation = Square Root\\par ")) << rtf;
}

TEST_F(RegressionRunTest, RobustReportAndLabelStyles) {
    // irls(x, y) of RegressionModelTest: -1.371318708 + 2.191784905 x; the
    // report ends with the two coefficients and has no table of them.
    EXPECT_EQ(Run("TX=I ST=Y DP=3 LB=N"), "");
    EXPECT_TRUE(Has("\\tab Intercept = -1.371\\par \\tab Slope = 2.192\\par ")) << rtf;
    EXPECT_FALSE(Has("Regression Coefficients Table"));
    EXPECT_FALSE(Has("Transformation = "));
    EXPECT_FALSE(Has("Table of Transformations"));
    EXPECT_TRUE(Has("\\ul IV = X\\ulnone ")) << rtf;
    EXPECT_TRUE(Has("\\ul DV = Y\\ulnone ")) << rtf;
    EXPECT_EQ(Run("TX=H TY=H ST=Y LB=C"), "");
    EXPECT_TRUE(Has("\\ul IV = V1\\ulnone ")) << rtf;
}

TEST_F(RegressionRunTest, PerfectLine) {
    // y = 2x + 1: no residual spread, so the errors are 0, t is written
    // 9999+ and the standardized residuals "---".
    procedure->DataPath = project.Write("Line.dat", "  1.0  3.00  1 5\r\n  2.0  5.00  1 5\r\n"
                                                    "  3.0  7.00  1 5\r\n  4.0  9.00  1 5\r\n");
    EXPECT_EQ(Run("TX=H TY=H ST=Y DT=Y DP=3"), "");
    for (const char* piece :
         {"\\tab Correlation Coefficient = 1.000\\par ", "\\tab Standard Error of the Estimate = 0.000\\par ",
          "Intercept\\tab 1.000\\tab 0.000\\tab 9999+\\tab 0.0000\\par ",
          "Slope\\tab 2.000\\tab 0.000\\tab 9999+\\tab 0.0000\\par ",
          " 1 \\tab 1.0\\tab 3.00\\tab 3.00\\tab 0.00\\tab ---\\tab 0.0\\par "})
        EXPECT_TRUE(Has(piece)) << piece << "\n" << rtf;
}

TEST_F(RegressionRunTest, ObservedTableIntervalsAndAutocorrelations) {
    // predict(lm(y ~ x), data.frame(x=c(1.5, 8)), interval="confidence") at 95 %:
    //   1.91635865 [0.420941419, 3.411775882]; 16.16296053 [15.288526758, 17.037394310]
    // Autocorrelations of the residuals by the downdating script of
    // LeastSquaresTest: -0.7696534887 0.7285047081 -0.8371595319 0.6995010708;
    // se = 1/sqrt(12) = 0.2886751; Q = 12 * sum(r^2) = 27.75868119,
    // pchisq(Q, 4, lower.tail=FALSE) = 1.395926825e-05
    EXPECT_EQ(Run("TX=H TY=H DT=Y AC=Y CI=Y CL=95 DP=3"), "");
    EXPECT_TRUE(Has("\\ul Rec\\tab IV\\tab DV\\tab Predicted\\tab Residual\\tab Std. Resid.\\tab % Error"
                    "\\tab - 95% CI\\tab + 95% CI\\ulnone \\par "))
        << rtf;
    EXPECT_TRUE(
        Has(" 1 \\tab 1.5\\tab 2.10\\tab 1.92\\tab 0.18\\tab 0.146\\tab 8.7\\tab 0.42\\tab 3.41\\par "))
        << rtf;
    // Case 8 is line 9 of the data file.
    EXPECT_TRUE(Has(" 8 \\tab 8.0\\tab 17.65\\tab 16.16\\tab 1.49\\tab ")) << rtf;
    EXPECT_TRUE(Has("\\tab 15.29\\tab 17.04\\par ")) << rtf;
    EXPECT_TRUE(Has("\\ul Lag\\tab Value\\tab T-Value\\tab 1 SE\\tab 2 SE\\ulnone \\par ")) << rtf;
    EXPECT_TRUE(Has(" 1\\tab -.770\\tab -2.666\\tab .289\\tab .577\\par ")) << rtf;
    EXPECT_TRUE(Has(" 4\\tab .700\\tab 2.423\\tab .289\\tab .577\\par ")) << rtf;
    EXPECT_TRUE(Has("Box-Pierce Chi-Square Statistic (DF=4) = 27.759\\par ")) << rtf;
    EXPECT_TRUE(Has("Probability = 0.000\\par ")) << rtf;
}

TEST_F(RegressionRunTest, AdjustedOutliersZeroDVAndExpandingLimits) {
    // x <- 1:8; y <- c(0, 2.1, 2.9, 4.2, 20, 6.1, 6.8, 8.2); f <- lm(y ~ x); e <- resid(f)
    // z <- e/sd(e): case 5 is 2.4616, the rest below 0.5; OD 1.5 moves it to
    // fitted(f)[5] + 1.5*sd(e) = 14.890402; g <- lm(ya ~ x): 0.22788583 + 1.20464764 x,
    // fitted 1.43253 (case 1) and 6.25112 (case 5); mean(ya) 5.6488002, sd(ya) 4.5919574;
    // summary(g)$adj.r.squared 0.31508407. Case 1 has a DV of 0: its percent error cannot be written.
    std::string text;
    const char* ys[] = {"0.0", "2.1", "2.9", "4.2", "20.0", "6.1", "6.8", "8.2"};
    for (int i = 0; i < 8; ++i) {
        const std::string y = ys[i];
        text += "    " + std::to_string(i + 1) + std::string(6 - y.size(), ' ') + y + "  1 5\r\n";
    }
    procedure->DataPath = project.Write("Odd.dat", text);
    EXPECT_EQ(Run("TX=H TY=H DT=Y OA=A OD=1.5 DP=2 ST=Y AR=Y"), "");
    for (const char* piece :
         {"\\tab Adjusted Mean = 5.65\\par ", "\\tab Adjusted Standard Deviation = 4.59\\par ",
          "\\tab Adjusted R-Squared = 0.32\\par ", "Intercept\\tab 0.23\\tab ", "Slope\\tab 1.20\\tab ",
          " 5 \\tab 5\\tab *14.9\\tab 6.3\\tab 8.6\\tab ", " 1 \\tab 1\\tab 0.0\\tab 1.4\\tab -1.4\\tab ",
          "\\tab ***\\par ", "* = Adjusted DV\\par ", "*** = Percent Exceeds 9999.9%\\par "})
        EXPECT_TRUE(Has(piece)) << piece << "\n" << rtf;

    // Expanding limits on the main study: se_k = sqrt(1 + 2 * sum of the
    // squared autocorrelations before lag k) / sqrt(12):
    //   r <- c(-0.7696534887, 0.7285047081, -0.8371595319, 0.6995010708)
    //   se <- 1/sqrt(12)*sqrt(1+2*cumsum(c(0,r[1:3]^2))) = 0.28867513 0.42668616 0.52010986 0.62235061
    //   r/se = -2.6661579 1.7073549 -1.6095821 1.1239662
    procedure->DataPath = dataPath;
    EXPECT_EQ(Run("TX=H TY=H AC=Y EX=Y DP=3"), "");
    EXPECT_TRUE(Has(" 1\\tab -.770\\tab -2.666\\tab .289\\tab .577\\par ")) << rtf;
    EXPECT_TRUE(Has(" 2\\tab .729\\tab 1.707\\tab .427\\tab .853\\par ")) << rtf;
    EXPECT_TRUE(Has(" 4\\tab .700\\tab 1.124\\tab .622\\tab 1.245\\par ")) << rtf;
}

TEST_F(RegressionRunTest, RecordNumberAsTheIV) {
    // The record counts every line, also those skipped for a missing DV:
    // line <- c(1:10, 12:14); yy <- y of those lines (line 7 counts: its X is
    // not read); coef(summary(lm(yy ~ line))):
    //   (Intercept) -0.83524767 1.30330181 -0.64087049 0.53473036
    //   line         1.98519383 0.15716213 12.63150214 6.8547766e-08
    procedure->CurrentVariable2 = "0";
    EXPECT_EQ(Run("TX=H TY=H ST=Y DP=3"), "");
    EXPECT_TRUE(Has("\\ul IV = Record\\ulnone \\par ")) << rtf;
    EXPECT_TRUE(Has("Intercept\\tab -0.835\\tab 1.303\\tab -0.641\\tab 0.5347\\par ")) << rtf;
    EXPECT_TRUE(Has("Slope\\tab 1.985\\tab 0.157\\tab 12.632\\tab 0.0000\\par ")) << rtf;
    EXPECT_TRUE(Has("\\tab Valid Cases = 13 \\par ")) << rtf;
}

TEST_F(RegressionRunTest, ReciprocalLimitsKeepLowerBelowUpper) {
    // fr <- lm(I(1/y) ~ x); 1/predict(fr, data.frame(x=8), interval="confidence")
    //   fit 9.641923769, limits 20.91317268 and 6.265242834 (swapped by 1/v)
    EXPECT_EQ(Run("TX=H TY=B DT=Y CI=Y CL=95 DP=3"), "");
    EXPECT_TRUE(Has(" 8 \\tab 8.0\\tab 17.65\\tab 9.64\\tab 8.01\\tab ")) << rtf;
    EXPECT_TRUE(Has("\\tab 6.27\\tab 20.91\\par ")) << rtf;
}

TEST_F(RegressionRunTest, DataChecksWriteNoFiles) {
    struct Case {
        const char* dv;
        const char* iv;
        const char* options;
        const char* message;
    } cases[] = {
        {"4", "1", "SR=Y PR=Y", "Data has no variance. An analysis cannot be performed."},
        {"2", "1", "SR=Y PR=Y TX=I", ""}, // 12 cases are enough for a robust fit
    };
    for (const Case& c : cases) {
        procedure->CurrentVariable1 = c.dv;
        procedure->CurrentVariable2 = c.iv;
        EXPECT_EQ(Run(c.options), "");
        if (*c.message != 0) {
            EXPECT_TRUE(Has(std::string(c.message) + "\r\n\\par ")) << rtf;
            EXPECT_EQ(run->Procedure.SavedVariablesWritten, 0);
            EXPECT_EQ(run->Procedure.PredictFileWritten, 0);
            EXPECT_EQ(File("analyst-Predict"), "");
        } else {
            EXPECT_EQ(run->Procedure.SavedVariablesWritten, -1);
            EXPECT_EQ(run->Procedure.PredictFileWritten, -1);
        }
    }
    // Two valid records are too few.
    project.Write("Two.dat", "  1.5  2.10  1 5\r\n  2.0  3.95  1 5\r\n");
    procedure->DataPath = project.Path() + "/Two.dat";
    procedure->CurrentVariable1 = "2";
    EXPECT_EQ(Run("SR=Y PR=Y"), "");
    EXPECT_TRUE(Has("There is not enough data for a regression analysis.\r\n\\par ")) << rtf;
    EXPECT_EQ(run->Procedure.PredictFileWritten, 0);
    // Five valid records suffice for least squares, not for the robust fit.
    project.Write("Five.dat", DataFile().substr(0, 5 * 18));
    procedure->DataPath = project.Path() + "/Five.dat";
    EXPECT_EQ(Run("TX=I"), "");
    EXPECT_TRUE(Has("There is not enough data for a regression analysis.\r\n\\par ")) << rtf;
    EXPECT_EQ(Run("TX=H TY=H ST=Y"), "");
    EXPECT_TRUE(Has("\\tab Valid Cases = 5 \\par ")) << rtf;
}

TEST_F(RegressionRunTest, SavedVariablesHaveOneLinePerDataLine) {
    // Residuals of lm(y ~ x) at 3 decimals; lines 7 and 11 (skipped records)
    // are blank; sd(e) = 1.257179, so the standardized residual of line 1
    // is 0.1836/1.2572 = 0.146.
    EXPECT_EQ(Run("TX=H TY=H SR=Y DP=3 CI=P CL=90"), "");
    EXPECT_EQ(run->Procedure.SavedVariablesWritten, -1);
    EXPECT_EQ(run->Procedure.SavedVariablesHandling, 2);
    const std::string codebook = File("analyst-Residuals.cod");
    const std::string data = File("analyst-Residuals.dat");
    EXPECT_NE(codebook.find("\r\nName = Y: Predicted\r\nFormat = N6.2\r\nStartingColumn = 1 \r\n"
                            "Question = Predicted - Output\r\nResponse = \r\nMissingAllowed = 1\r\n"
                            "CapsLock = 0\r\nAutoAdvance = 1\r\n"),
              std::string::npos)
        << codebook;
    EXPECT_NE(codebook.find("Name = Y: Lower 90% PI"), std::string::npos) << codebook;
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < data.size();) {
        const auto end = data.find("\r\n", from);
        lines.push_back(data.substr(from, end - from));
        from = end + 2;
    }
    ASSERT_EQ(lines.size(), 14u) << data;
    for (const std::string& line : lines)
        EXPECT_EQ(line.size(), lines.front().size());
    EXPECT_EQ(lines[6].find_first_not_of(' '), std::string::npos);
    EXPECT_EQ(lines[10].find_first_not_of(' '), std::string::npos);
    // predict(f, data.frame(x=1.5), interval="prediction", level=0.90): 1.9163587 [-0.76522238, 4.5979397];
    // e[1]/sd(e) = 0.1460741. Fields: predicted ##0.#0 (the DV reaches 29), residual #0.#0,
    // standardized #0.##0, the limits as the predicted value.
    EXPECT_EQ(lines[0], "  1.92 0.18 0.146 -0.77  4.60");

    // Without decimal places the standardized residuals have no pattern:
    // their field takes the width of the widest value written in general
    // form (15 significant digits, as e[1]/sd(e) = .146074...) instead of failing.
    EXPECT_EQ(Run("TX=H TY=H SR=Y"), "");
    EXPECT_EQ(run->Procedure.SavedVariablesWritten, -1);
    const std::string generalCodebook = File("analyst-Residuals.cod");
    const std::string formatLine = "Name = Y: Standardized Residual\r\nFormat = N";
    const auto standardized = generalCodebook.find(formatLine);
    ASSERT_NE(standardized, std::string::npos) << generalCodebook;
    EXPECT_GE(Val(generalCodebook.substr(standardized + formatLine.size())), 15) << generalCodebook;
    const std::string generalData = File("analyst-Residuals.dat");
    const std::size_t width = generalData.find("\r\n");
    for (std::size_t from = 0; from < generalData.size(); from += width + 2)
        EXPECT_EQ(generalData.find("\r\n", from), from + width) << generalData;
}

TEST_F(RegressionRunTest, PredictionModelFileReadsBack) {
    // Labels with a comma and a leading quote come back whole; the reader's
    // prediction at x = 8 is the procedure's: exp(predict(lm(log(y) ~ sqrt(x)),
    // data.frame(x=8), interval="prediction")) = 14.61951428 [9.51271839, 22.46783612]
    codebook->VarQuestions[2] = "\"Output\", tonnes";
    EXPECT_EQ(Run("TX=G TY=E PR=Y CI=P CL=95 DP=2"), "");
    EXPECT_EQ(run->Procedure.PredictFileWritten, -1);
    const std::string text = File("analyst-Predict");
    EXPECT_EQ(text.substr(0, 19), "Regress\r\n0\r\n 6 \r\n 1");
    const auto model = ReadRegressionModelText(text);
    ASSERT_TRUE(model.has_value());
    EXPECT_EQ(model->IVLabel, "Hours, {weekly}");
    EXPECT_EQ(model->DVLabel, "\"Output\", tonnes");
    EXPECT_EQ(model->IntervalKind, 2);
    EXPECT_EQ(model->DVDecimals, 2);
    const ModelPrediction p = PredictFromModel(*model, 8);
    EXPECT_NEAR(p.Predicted, 14.61951428, 1e-7);
    ASSERT_TRUE(p.Limits.has_value());
    EXPECT_NEAR(p.Limits->first, 9.51271839, 1e-6);
    EXPECT_NEAR(p.Limits->second, 22.46783612, 1e-6);

    // A robust model predicts with the untransformed values.
    EXPECT_EQ(Run("TX=I PR=Y"), "");
    const auto robust = ReadRegressionModelText(File("analyst-Predict"));
    ASSERT_TRUE(robust.has_value());
    EXPECT_EQ(robust->DVPowerCode, "");
    EXPECT_EQ(robust->IVTransform, 8);
    EXPECT_EQ(robust->TransformFlag, 0);
    // irls(x, y) of RegressionModelTest: -1.371318708 + 2.191784905 x
    EXPECT_NEAR(PredictFromModel(*robust, 10).Predicted, -1.371318708 + 21.91784905, 1e-7);
    EXPECT_FALSE(ReadRegressionModelText("Stepwise\r\n").has_value());
}

// x 1..8 and a DV of 0 on line 1, as in the outlier test.
std::string ZeroDVData() {
    std::string text;
    const char* ys[] = {"0.0", "2.1", "2.9", "4.2", "20.0", "6.1", "6.8", "8.2"};
    for (int i = 0; i < 8; ++i) {
        const std::string y = ys[i];
        text += "    " + std::to_string(i + 1) + std::string(6 - y.size(), ' ') + y + "  1 5\r\n";
    }
    return text;
}

TEST_F(RegressionRunTest, FittedFromSumsTheDocumentAndModelFileAreTheSame) {
    // Each run twice, keeping the cases and not: the results document, the
    // model file and the message must not differ by a byte.
    const std::string zeroDV = project.Write("ZeroDV.dat", ZeroDVData());
    struct Case {
        const char* options;
        const char* dv;
        const char* weight;
        const std::string* data;
        const char* shows; // a piece the document must have, so both are not empty alike
    } cases[] = {
        {"TX=A TY=A DP=3", "2", "", &dataPath, "Transformations Selected:       IV=Square Root"},
        {"TX=A TY=H PR=Y CI=P CL=90", "2", "3", &dataPath, "Transformations Selected:"},
        {"TX=G TY=E PR=Y CI=C CL=95 DP=2", "2", "", &dataPath, "Production study"},
        {"TX=H TY=H PR=Y CZ=Y", "2", "3", &dataPath, "Production study"},
        // A DV of 0: its log needs a shift, so the file is read again for the sums with it.
        {"TX=A TY=A PR=Y DP=2", "2", "", &zeroDV, "Transformations Selected:"},
        // The robust fit and the outlier pass read the cases from their
        // compact copy, held in memory or in a work file.
        {"TX=I ST=Y DT=Y SR=Y PR=Y", "2", "3", &dataPath, "Goodness Of Fit"},
        {"TX=I OA=A OD=1.5 ST=Y DT=Y SR=Y", "2", "", &zeroDV, "* = Adjusted DV"},
        {"TX=I OA=D OD=1.5 ST=Y DT=Y SR=Y AC=Y", "2", "", &zeroDV, "Table of Observed Data"},
        {"TX=H TY=H OA=D OD=1.5 ST=Y DT=Y SR=Y PR=Y", "2", "", &zeroDV, "Table of Observed Data"},
        {"TX=A TY=A OA=A OD=1.5 ST=Y DT=Y SR=Y PR=Y", "2", "3", &zeroDV, "* = Adjusted DV"},
        {"TX=H TY=H PR=Y", "4", "", &dataPath, "Data has no variance. An analysis cannot be performed."},
        // What goes over the cases after the fit reads them from the data
        // file again: the report's percent errors, the observed table (with
        // a weight's copies) and the saved variables.
        {"TX=H TY=H ST=Y DP=4", "2", "3", &dataPath, "Mean Absolute Percent Error = 11.9478%"},
        {"TX=A TY=A ST=Y DT=Y SR=Y PR=Y AC=Y", "2", "", &dataPath, "Residual Autocorrelation Function Table"},
        {"TX=H TY=H AC=Y EX=Y", "2", "3", &dataPath, "Box-Pierce Chi-Square Statistic"},
        {"TX=G TY=E ST=Y DT=Y SR=Y CI=P CL=90 DP=3", "2", "3", &dataPath, "Table of Observed Data"},
        {"TX=H TY=H ST=Y DT=Y SR=Y CI=C CZ=Y", "2", "3", &dataPath, "Goodness Of Fit"},
    };
    for (const Case& c : cases) {
        procedure->CurrentVariable1 = c.dv;
        procedure->WeightVariable = c.weight;
        procedure->DataPath = *c.data;
        const auto removeFiles = [&] {
            for (const char* name : {"analyst-Predict", "analyst-Residuals.dat", "analyst-Residuals.cod"})
                std::filesystem::remove(project.Path() + "/" + name);
        };
        removeFiles();
        RegressionLimits keep;
        keep.KeepCases = true;
        RunWithin(c.options, keep);
        const std::string keptDocument = rtf, keptMessage = run->Errors.ErrorMessage;
        const std::string keptModel = File("analyst-Predict");
        const std::string keptSaved = File("analyst-Residuals.dat") + File("analyst-Residuals.cod");
        const bool compact = std::string(c.options).find("TX=I") != std::string::npos ||
                             std::string(c.options).find("OA=") != std::string::npos;
        for (const std::size_t memory : {RegressionLimits{}.CaseMemory, std::size_t{1}}) {
            removeFiles();
            RegressionLimits limits;
            limits.CaseMemory = memory;
            const int64_t room = RunWithin(c.options, limits);
            // Past the memory the copy is in the work file.
            EXPECT_EQ(room > 0, compact && memory > 1) << c.options;
            EXPECT_EQ(run->Errors.ErrorMessage, keptMessage) << c.options;
            EXPECT_EQ(rtf, keptDocument) << c.options << " " << memory;
            EXPECT_EQ(File("analyst-Predict"), keptModel) << c.options;
            EXPECT_EQ(File("analyst-Residuals.dat") + File("analyst-Residuals.cod"), keptSaved) << c.options;
            if (!compact) break;
        }
        EXPECT_EQ(keptSaved.empty(), std::string(c.options).find("SR=Y") == std::string::npos) << c.options;
        EXPECT_TRUE(Has(c.shows)) << c.options << "\n" << rtf;
        // A model file when asked for and the data pass the checks.
        const bool modelAsked = std::string(c.options).find("PR=Y") != std::string::npos;
        EXPECT_EQ(keptModel.empty(), !modelAsked || std::string(c.dv) == "4") << c.options;
        std::filesystem::remove(project.Path() + "/analyst-Predict");
    }
}

TEST_F(RegressionRunTest, NoCaseIsStoredUnlessTheRunNeedsThem) {
    const std::string zeroDV = project.Write("ZeroDV.dat", ZeroDVData());
    struct Case {
        const char* options;
        const std::string* data;
        bool stores;
    } cases[] = {
        {"TX=H TY=H PR=Y", &dataPath, false},
        {"TX=A TY=A", &dataPath, false},
        {"TX=C TY=F PR=Y CZ=Y", &dataPath, false},
        {"TX=A TY=A", &zeroDV, false}, // the log of 0 needs a shift: a second pass
        {"TX=H TY=H ST=Y", &dataPath, false},
        {"TX=H TY=H DT=Y", &dataPath, false},
        {"TX=H TY=H AC=Y", &dataPath, false},
        // The compact copy of the cases, in memory while it is small.
        {"TX=H TY=H OA=D OD=2", &dataPath, true},
        {"TX=I", &dataPath, true},
        {"TX=H TY=H SR=Y", &dataPath, false},
    };
    for (const Case& c : cases) {
        procedure->DataPath = *c.data;
        const int64_t room = RunWithin(c.options, RegressionLimits{});
        EXPECT_EQ(run->Errors.ErrorMessage, "") << c.options;
        EXPECT_NE(rtf, "") << c.options;
        if (c.stores)
            EXPECT_GE(room, 8) << c.options;
        else
            EXPECT_EQ(room, 0) << c.options;
    }
    // Without stored cases the limit still counts them: the same failure.
    procedure->DataPath = dataPath;
    RegressionLimits small;
    small.StoredCases = 5;
    EXPECT_EQ(RunWithin("TX=H TY=H PR=Y", small), 0);
    EXPECT_EQ(run->Errors.ErrorMessage, "There are too many cases for a regression analysis.");
}

TEST_F(RegressionRunTest, StopWritesNothing) {
    EXPECT_EQ(Run("SR=Y PR=Y", true), "");
    EXPECT_EQ(rtf, "");
    EXPECT_EQ(run->Procedure.SavedVariablesWritten, 0);
    EXPECT_EQ(run->Procedure.PredictFileWritten, 0);
}

TEST_F(RegressionRunTest, StopInThePassOverTheCasesDropsTheResults) {
    // Enough records for the reader to report its progress twice a pass;
    // the stop comes with the last report but one, in the pass that reads
    // the cases again after the fit.
    std::string data;
    for (int i = 0; i < 140000; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%5.1f%6.2f  1 5\r\n", 1 + i % 50 * 0.5, 3 + i % 70 * 0.25);
        data += line;
    }
    procedure->DataPath = project.Write("Many.dat", data);
    const auto runStoppingAt = [&](const std::string& options, int stopAt) {
        procedure->ProcedureOptions = options;
        std::filesystem::remove(project.Path() + "/analyst.rtf");
        NewRun();
        int reports = 0;
        run->Control.SetProgressCallback([&](const RunProgress&) {
            if (++reports == stopAt) run->Control.RequestStop();
        });
        RunRegressionAnalysis(*run);
        ReadResults();
        return reports;
    };
    for (const char* options : {"TX=H TY=H ST=Y", "TX=H TY=H DT=Y", "TX=H TY=H AC=Y"}) {
        const int all = runStoppingAt(options, 0);
        ASSERT_FALSE(rtf.empty()) << options;
        ASSERT_GE(all, 4) << options;
        runStoppingAt(options, all - 1);
        EXPECT_TRUE(run->StopRequested()) << options;
        EXPECT_TRUE(rtf.empty()) << options;
        EXPECT_EQ(run->Errors.ErrorMessage, "") << options;
    }
    // Saving reads the cases twice more after the results: a stop there
    // leaves the results and saves nothing.
    const int all = runStoppingAt("TX=H TY=H SR=Y", 0);
    ASSERT_EQ(run->Procedure.SavedVariablesWritten, -1);
    runStoppingAt("TX=H TY=H SR=Y", all - 1);
    EXPECT_FALSE(rtf.empty());
    EXPECT_EQ(run->Procedure.SavedVariablesWritten, 0);
}

} // namespace

// The saved variables study merged into the study the procedure read, as
// the run loop does it: every data line gets its own saved line.
class RegressionMergeTest : public RegressionRunTest {
protected:
    RegressionMergeTest() : RegressionRunTest(RunStateHome::Program) {}
};

TEST_F(RegressionMergeTest, SavedVariablesMergeBackLineForLine) {
    EXPECT_EQ(Run("TX=H TY=H SR=Y DP=3"), "");
    ASSERT_EQ(run->Procedure.SavedVariablesWritten, -1);
    procedure->CodebookPaths[0] = project.Path() + "/Work.cod";
    codebook->NextFreeColumn = 17; // the study's records are 16 columns wide
    Errors().ErrorFlag = 0;
    MergeStudy(run->Procedure.SavedVariablesPath, true);
    ASSERT_EQ(Errors().ErrorFlag, 0) << Errors().ErrorMessage;
    EXPECT_EQ(codebook->VarCount, 7);
    EXPECT_EQ(codebook->VarNames[5], "Y: Predicted");
    std::string merged;
    ASSERT_TRUE(ReadWholeFile(dataPath, merged));
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < merged.size();) {
        const auto end = merged.find("\r\n", from);
        if (end == std::string::npos) break;
        lines.push_back(merged.substr(from, end - from));
        from = end + 2;
    }
    ASSERT_EQ(lines.size(), 14u);
    // Each record keeps its own values: lm(y ~ x) predicts 16.16 for line 9
    // (x = 8) and 1.92 for line 1; the skipped line 7 gets blanks.
    const auto field = [&](std::size_t line, int variable) {
        return Trim(CutField(lines[line], DataFieldOf(*codebook, variable)));
    };
    EXPECT_EQ(field(8, 1), "8.0");
    EXPECT_EQ(field(8, 5), "16.16");
    EXPECT_EQ(field(0, 5), "1.92");
    EXPECT_EQ(field(6, 5), "");
    EXPECT_EQ(field(6, 2), "7.00");
    EXPECT_EQ(File("analyst-Residuals.dat"), ""); // deleted after the merge
}
