// PCA run on a small study through its run context: components, loadings,
// inflation factors, collinearity diagnostics and saved scores against R;
// the covariance and raw cross-product matrices; the refusals; mean
// substitution of a variable labelled "Time"; scores too wide for a field.

#include "analysis/procedures/components/PrincipalComponents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/procedure/ProcedureState.h"
#include "base/SafeFile.h"
#include "support/procedure/ProcedureRunFixture.h"

namespace {

// Study: 1 A N2, 2 B N4.1, 3 C N2, 4 D N2, 5 NAME A2, 6 K N1 (constant),
// 7 A2 N2 (a copy of A), 8 W N1 (weight).
// R: X <- data.frame(a=c(12,15,11,18,20,14,16,13,19,17,10,21),
//   b=c(3.5,4.1,2.9,5.0,5.8,3.9,4.4,3.1,5.1,4.9,2.5,6.2),
//   c=c(40,38,45,30,28,41,35,44,31,33,47,25), d=c(7,2,5,9,4,6,8,3,1,5,6,2))
const std::vector<std::string> kRecords = {
    "12 3.540 7xx5121", "15 4.138 2xx5151", "11 2.945 5xx5111", "18 5.030 9xx5181",
    "20 5.828 4xx5201", "14 3.941 6xx5141", "16 4.435 8xx5161", "13 3.144 3xx5131",
    "19 5.131 1xx5191", "17 4.933 5xx5171", "10 2.547 6xx5101", "21 6.225 2xx5211",
};

// Ends each record with CR LF and the whole text with one 0x1A byte, the DOS end-of-file mark,
// which belongs to no record.
std::string DataText(const std::vector<std::string>& records) {
    std::string text;
    for (const std::string& r : records)
        text += r + "\r\n";
    return text + "\x1a";
}

// Sets up a codebook of eight variables and a data file, so that a test only picks options and a
// variable list. A test that needs other records or labels changes them before Run; the document
// and the saved files are looked at after it.
class PrincipalComponentsTest : public ProcedureRunTest {
protected:
    void SetUp() override {
        // GoogleTest calls only the overriding SetUp, so the base fixture's part runs because it
        // is called here.
        ProcedureRunTest::SetUp();
        // Start columns count from 1 and must match the layout of kRecords. In "12 3.540 7xx5121"
        // A is "12", B " 3.5", C "40", D " 7", NAME "xx", K "5", A2 "12" and W "1", 16 characters
        // in all.
        const struct {
            const char* name;
            const char* format;
            int start;
            const char* question;
        } variables[] = {
            {"A", "N2", 1, "Age"},         {"B", "N4.1", 3, "Score"},  {"C", "N2", 7, "Distance"},
            {"D", "N2", 9, "Visits"},      {"NAME", "A2", 11, "Name"}, {"K", "N1", 13, "Constant"},
            {"A2", "N2", 14, "Age again"}, {"W", "N1", 16, "Weight"},
        };
        int n = 0;
        for (const auto& v : variables) {
            // Counting up before the first use leaves entry 0 alone, so the numbers agree with
            // those in a list such as "1,2,3,4".
            ++n;
            codebook->VarNames[n] = v.name;
            codebook->VarFormats[n] = v.format;
            codebook->VarStartColumns[n] = v.start;
            codebook->VarQuestions[n] = v.question;
            procedure->VarOriginalNumbers[static_cast<std::size_t>(n)] = n;
        }
        codebook->VarCount = static_cast<int16_t>(n);
        UseData(kRecords);
        procedure->HeadingText = "Components";
    }

    // The records stay in force for later runs in the same test until this is called again.
    void UseData(const std::vector<std::string>& records) {
        procedure->DataPath = project.Write("Study.dat", DataText(records));
    }

    // Fills in the procedure first, then makes a fresh run context, runs the analysis and reads
    // the results back. The returned message is empty when no error was recorded, which is also
    // the case when there are too few cases, so that outcome has to be looked for in the document.
    std::string Run(const std::string& options, const std::string& list = "1,2,3,4") {
        procedure->ProcedureType = kProcPca;
        procedure->CurrentVariable2 = list;
        procedure->ProcedureVarList = list;
        procedure->ProcedureOptions = options;
        NewRun();
        RunPrincipalComponents(*run);
        ReadResults();
        return run->Errors.ErrorMessage;
    }

    // A number shown in the results with either sign (eigenvectors are
    // fixed only up to theirs).
    bool HasEitherSign(const std::string& magnitude) const {
        // The closing \cell pins the last decimal: 0.5681 does not match a longer 0.56812.
        return Has("\\cell " + magnitude + "\\cell") || Has("\\cell -" + magnitude + "\\cell") ||
               Has("-" + magnitude + "\\cell") || Has(magnitude + "\\cell");
    }

    // Takes the path from the procedure at the time of the call, so it belongs after Run. The
    // ending ".cod" gives the column descriptions and ".dat" the scores.
    std::string Saved(const std::string& ending) const {
        std::string text;
        ReadWholeFile(procedure->SavedVariablesPath + ending, text);
        return text;
    }
};

TEST_F(PrincipalComponentsTest, CorrelationComponentsAgreeWithR) {
    EXPECT_EQ(Run("PC=A DS=Y DP=4 SC=Y"), "");
    EXPECT_TRUE(rtf.ends_with("}\r\n"));
    // colMeans(X); sapply(X, sd)
    EXPECT_TRUE(Has("\\tab 15.5000\\tab 3.6056")) << rtf;
    EXPECT_TRUE(Has("\\tab 4.2833\\tab 1.1614"));
    // cor(X): a-b 0.9856430509, c-b -0.9887083198
    EXPECT_TRUE(Has("0.9856\\cell "));
    EXPECT_TRUE(Has("-0.9887\\cell "));
    // eigen(cor(X))$values: 3.05815558436462 0.91749622361731 0.01579989224179
    //   0.00854829977628; proportions = values / 4
    EXPECT_TRUE(Has("PRIN1\\tab 3.0582\\tab 2.1407\\tab 76.45\\tab 76.45")) << rtf;
    // The columns are eigenvalue, gap to the next one, percent and running percent: 0.9175 -
    // 0.0158 = 0.9017, 0.9175 / 4 = 22.94 percent, and 76.45 + 22.94 = 99.39.
    EXPECT_TRUE(Has("PRIN2\\tab 0.9175\\tab 0.9017\\tab 22.94\\tab 99.39"));
    // The last component has no next eigenvalue, so its gap is its own value.
    EXPECT_TRUE(Has("PRIN4\\tab 0.0085\\tab 0.0085\\tab 0.21\\tab 100.00"));
    // A correlation matrix has ones on its diagonal, so four variables give a total of exactly 4.
    EXPECT_TRUE(Has("Total variance = 4 "));
    // eigen(cor(X))$vectors, column 1: 0.5681430184 0.5665219348 -0.5602388269
    //   -0.2059098462; column 2 row 4: 0.97388457281
    for (const char* loading : {"0.5681", "0.5665", "0.5602", "0.2059", "0.9739"})
        EXPECT_TRUE(HasEitherSign(loading)) << loading;
    EXPECT_TRUE(Has("\\ul Principal Component Loadings\\ulnone "));
}

TEST_F(PrincipalComponentsTest, CovarianceAndRawMomentMatricesAgreeWithR) {
    // PC=C does not take the means out, which is why its first eigenvalue is 1780.8 against 65.5
    // for PC=B. Both divide by 11, the 12 cases less one. The gap column can be checked by hand:
    // 65.5093 - 6.2085 = 59.3008.
    const struct {
        const char* option;
        std::vector<std::string> lines;
    } cases[] = {
        // eigen(cov(X))$values: 65.5092757483130 6.2085197005118 0.3028392528903
        //   0.0175471164667; sum 72.0381818181818
        {"PC=B",
         {"PRIN1\\tab 65.5093\\tab 59.3008\\tab 90.94", "PRIN4\\tab 0.0175", "Total variance = 72.03818"}},
        // eigen(crossprod(as.matrix(X))/11)$values: 1780.794547369307 39.375329261675
        //   6.165935789391 0.027823943261
        {"PC=C", {"PRIN1\\tab 1780.7945\\tab 1741.4192", "PRIN3\\tab 6.1659", "PRIN4\\tab 0.0278"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        EXPECT_EQ(Run(std::string(c.option) + " DP=4"), "");
        for (const std::string& line : c.lines)
            EXPECT_TRUE(Has(line)) << line << "\n" << rtf;
    }
}

// The intercept is a fifth column beside V1 to V4, so there are five eigenvalues, and the row of
// the fifth is labelled Intercept. The index is the root of the largest eigenvalue over the row's
// own: sqrt(4.6916 / 0.0006636) = 84.08. The shares of one variable add up to 1 down the rows; for
// V1 the last two alone give 0.9079 + 0.0907. The VIF row leaves its first three cells blank,
// since inflation factors exist only for the variables.
TEST_F(PrincipalComponentsTest, InflationFactorsAndCollinearityDiagnosticsAgreeWithR) {
    EXPECT_EQ(Run("PC=D CD=Y VI=Y IC=Y DP=4 LW=0.5 CW=0.6"), "");
    // Z <- cbind(as.matrix(X), 1); Z <- sweep(Z, 2, sqrt(colSums(Z^2)), "/")
    // ez <- eigen(crossprod(Z)); ez$values: 4.6916151771080 0.2167385026982
    //   0.0908568820048 0.0006635968798 0.0001258413091
    // sqrt(ez$values[1]/ez$values): 1 4.652572580 7.185918328 84.083159745 193.085462839
    // phi <- ez$vectors^2 / rep(ez$values, each=5); phi/rowSums(phi): intercept row
    //   8.099307831e-06 ... 0.99608743977; variable a on the 4th 0.9078531468818
    // diag(solve(cor(X))): 44.500364929 74.994009900 60.516025188 1.680415137
    const std::vector<std::string> lines = {
        "\\ul Collinearity Diagnostics\\ulnone ",
        "Eigenvalue\\cell Index\\cell Intercept\\cell V1\\cell V2\\cell V3\\cell V4\\cell ",
        "PRIN1\\cell \\pard \\intbl \\qr 4.6916\\cell 1.0000\\cell 0.0000\\cell 0.0000\\cell ",
        "PRIN4\\cell \\pard \\intbl \\qr 0.0007\\cell 84.0832\\cell 0.0038\\cell 0.9079\\cell 0.5304\\cell "
        "0.0001\\cell 0.0965\\cell ",
        "Intercept\\cell \\pard \\intbl \\qr 0.0001\\cell 193.0855\\cell 0.9961\\cell 0.0907\\cell "
        "0.4677\\cell 0.9964\\cell 0.2913\\cell ",
        "VIF\\cell \\pard \\intbl \\qr  \\cell  \\cell  \\cell 44.5004\\cell 74.9940\\cell 60.5160\\cell "
        "1.6804\\cell ",
    };
    for (const std::string& line : lines)
        EXPECT_TRUE(Has(line)) << line << "\n" << rtf;
    // PC=D: no components.
    EXPECT_FALSE(Has("Variance and Proportions"));
}

TEST_F(PrincipalComponentsTest, SavedScoresAgreeWithR) {
    EXPECT_EQ(Run("PC=A SS=Y DP=2"), "");
    // -1 stands for scores written; the refused runs further down leave 0.
    EXPECT_EQ(procedure->SavedVariablesWritten, -1);
    const std::string cod = Saved(".cod");
    EXPECT_NE(cod.find("\r\nName = Principal 1\r\nFormat = N6.2\r\nStartingColumn = 1 \r\n"
                       "Question = Principal Component 1\r\n"),
              std::string::npos)
        << cod;
    // Fields are six wide and follow each other without a gap, so the third starts in column 1 + 2
    // * 6 = 13.
    EXPECT_NE(cod.find("Name = Principal 3\r\nFormat = N6.2\r\nStartingColumn = 13 \r\n"), std::string::npos);
    const std::string dat = Saved(".dat");
    // head(scale(X) %*% eigen(cor(X))$vectors, 3), row 1: -1.39103401201 0.6159400186
    //   -0.27083859210 -0.028005298238; row 2: -0.06017356509 -1.1635087022
    ASSERT_GE(dat.size(), 2 * 26u);
    // Four fields of six make 24 characters, and CR LF brings a record to 26 bytes. The second
    // case therefore starts at offset 26.
    EXPECT_EQ(dat.substr(24, 2), "\r\n");
    const std::string first = dat.substr(0, 24);
    // The sign of a component is arbitrary, so either is accepted, but the padding must still fill
    // six characters.
    EXPECT_TRUE(first.substr(0, 6) == " -1.39" || first.substr(0, 6) == "  1.39") << first;
    EXPECT_TRUE(first.substr(6, 6) == "  0.62" || first.substr(6, 6) == " -0.62") << first;
    EXPECT_TRUE(first.substr(12, 6) == " -0.27" || first.substr(12, 6) == "  0.27") << first;
    // Offset 26 + 6 is the second score of the second case.
    EXPECT_TRUE(dat.substr(26 + 6, 6) == " -1.16" || dat.substr(26 + 6, 6) == "  1.16") << dat;
    EXPECT_EQ(std::count(dat.begin(), dat.end(), '\n'), 12);
}

TEST_F(PrincipalComponentsTest, SavedScoresAreTheComponentsOfTheChosenMatrix) {
    // Covariance components score deviations from the means, raw cross-product
    // components the values themselves.
    const struct {
        const char* option;
        const char* magnitudes[4];
    } cases[] = {
        // head(scale(X, scale=FALSE) %*% eigen(cov(X))$vectors, 1):
        //   4.975033933 2.056039624 -1.19141182 0.02469076513
        {"PC=B", {"4.98", "2.06", "1.19", "0.02"}},
        // head(as.matrix(X) %*% eigen(crossprod(as.matrix(X))/11)$vectors, 1):
        //   -42.25888577 -3.958024928 1.925677195 0.2497584106
        {"PC=C", {"42.26", "3.96", "1.93", "0.25"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        EXPECT_EQ(Run(std::string(c.option) + " SS=Y DP=2"), "");
        const std::string first = Saved(".dat").substr(0, 24);
        // Field k starts at 6 * k. A value such as -42.26 fills its field completely, so there may
        // be no blank between neighbours to split on.
        for (int k = 0; k < 4; ++k) {
            std::string field = first.substr(static_cast<std::size_t>(6 * k), 6);
            // Dropping blanks and the minus sign leaves the magnitude. A field of blanks becomes
            // empty and fails the comparison.
            field.erase(0, field.find_first_not_of(" -"));
            EXPECT_EQ(field, c.magnitudes[k]) << first;
        }
    }
}

TEST_F(PrincipalComponentsTest, RefusalsLeaveTheirMessageInAFinishedDocument) {
    // Variable 5 has an alpha format, 6 holds the same digit in every record and 7 repeats
    // variable 1. The last case keeps five records for four variables and expects no error
    // message, only the notice checked after the loop.
    const struct {
        const char* name;
        std::string list;
        std::vector<std::string> records;
        std::string message;
    } cases[] = {
        {"alpha", "1,5,2", kRecords, "The following variables were alpha: 5. All variables must be numeric."},
        {"constant", "1,6,2", kRecords, "The standard deviation of independent variable V6 is zero."},
        {"same", "1,2,7", kRecords, "Two variables are the same. Check the correlation matrix."},
        {"few cases", "1,2,3,4", {kRecords.begin(), kRecords.begin() + 5}, ""},
    };
    // The order of the cases matters: the check after the loop reads the document of the last run,
    // so "few cases" has to stay at the end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseData(c.records);
        EXPECT_EQ(Run("PC=A SS=Y", c.list), c.message);
        EXPECT_TRUE(rtf.ends_with("}\r\n"));
        EXPECT_EQ(procedure->SavedVariablesWritten, 0);
        if (!c.message.empty()) {
            EXPECT_TRUE(Has(c.message)) << rtf;
        }
    }
    EXPECT_TRUE(Has("* * *  N O T   E N O U G H   C A S E S  * * *"));
    // The identical pair shows its matrix, with the certain p of |r| = 1.
    UseData(kRecords);
    // The full records are put back first because the loop left only five. The returned message is
    // not compared here; the printed matrix is what counts.
    Run("CP=Y DP=3", "1,7");
    EXPECT_TRUE(Has("1.000\\cell ")) << rtf;
    EXPECT_TRUE(Has("0.000\\cell "));
}

TEST_F(PrincipalComponentsTest, MeanSubstitutionUsesTheMeanOfAVariableLabelledTime) {
    codebook->VarQuestions[1] = "Time";
    std::vector<std::string> records = kRecords;
    // Columns 1 and 2 are blank, so A has no value, while B (4.0), C (30) and D (5) are read as
    // usual. The 19 in the A2 columns plays no part, as variable 7 is not in the list.
    records.push_back("   4.030 5xx5191"); // A missing
    UseData(records);
    EXPECT_EQ(Run("PC=A MS=Y DS=Y DP=4 SS=Y"), "");
    // The mean of A over its 12 values is 15.5, substituted once: the mean
    // stays 15.5 and the 13 cases' SD is sqrt(143 / 12) = 3.452052529.
    EXPECT_TRUE(Has("\\tab 15.5000\\tab 3.4521")) << rtf;
    EXPECT_TRUE(Has("(Mean Substitution Used 1 Times)"));
    const std::string dat = Saved(".dat");
    // The case with the substituted mean is scored too, so there are 13 lines rather than 12.
    EXPECT_EQ(std::count(dat.begin(), dat.end(), '\n'), 13);
}

// A score that does not fit comes back as blanks of the full width, so the fields after it keep
// their columns. At width 6 with two decimals, 1000.00 and -100.00 need seven characters and are
// blanked, while 999.994 is written as 999.99 and fits. A score marked as not present is blank as
// well.
TEST(SavedScoreFieldTest, ScoresKeepTheirFixedColumns) {
    const struct {
        double score;
        bool present;
        int width, decimals;
        const char* field;
    } cases[] = {
        {-0.5, true, 6, 2, " -0.50"}, {0, true, 6, 2, "  0.00"},         {999.994, true, 6, 2, "999.99"},
        {1000, true, 6, 2, "      "}, {-100, true, 6, 2, "      "},      {-99.99, true, 6, 2, "-99.99"},
        {1.5, false, 6, 2, "      "}, {1.25, true, 10, 6, "  1.250000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SavedScoreField(c.score, c.present, c.width, c.decimals), c.field) << c.score;
}

} // namespace
