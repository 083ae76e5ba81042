// CANONICAL run on a small study through its run context: the variables
// block, the R-squared, coefficient, loading, redundancy and significance
// tables against R, the arrangement of the sets, the refusals, and the saved
// canonical variable pair.

#include "analysis/procedures/cluster/CanonicalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/procedure/ProcedureState.h"
#include "base/NumberText.h"
#include "base/SafeFile.h"
#include "support/procedure/ProcedureRunFixture.h"

namespace {

// Study: 1 A, 2 B, 3 C, 4 D, 5 E (N2), 6 K N1 (constant), 7 A2 N2 (a copy
// of A), 8 NAME A2, 9 Z N2 (beyond every record).
// R: set.seed(11); n <- 20; a <- round(rnorm(n, 50, 10)); b <- round(rnorm(n,
// 40, 8)); c <- round(rnorm(n, 30, 6)); d <- round(0.5*a + 0.3*b + rnorm(n,
// 0, 6)); e <- round(0.4*c - 0.2*a + rnorm(n, 20, 5)); X <- cbind(a, b, c);
// Y <- cbind(d, e)
const std::vector<std::string> kRecords = {
    "4435202719", "5040305124", "3536352824", "3643251918", "6241354733", "4140284320", "63381738 8",
    "5634353225", "5038343319", "4032313417", "4231353332", "4732293217", "3545252628", "4727333321",
    "3933313627", "5044333921", "4839293229", "5952334816", "4435392634", "4337303520",
};

std::string DataText(const std::vector<std::string>& records) {
    std::string text;
    for (const std::string& r : records)
        text += r + "5" + r.substr(0, 2) + "xy\r\n";
    return text + "\x1a";
}

class CanonicalAnalysisTest : public ProcedureRunTest {
protected:
    void SetUp() override {
        ProcedureRunTest::SetUp();
        DefineVariables({{"A", "N2", 1, "Age"},
                         {"B", "N2", 3, "Income"},
                         {"C", "N2", 5, "Tenure"},
                         {"D", "N2", 7, "Loyalty"},
                         {"E", "N2", 9, "Spending"},
                         {"K", "N1", 11, "Constant"},
                         {"A2", "N2", 12, "Age again"},
                         {"NAME", "A2", 14, "Name"},
                         {"Z", "N2", 16, "Never answered"}});
        UseData(kRecords);
        procedure->HeadingText = "Canonical";
    }

    void UseData(const std::vector<std::string>& records) {
        procedure->DataPath = project.Write("Study.dat", DataText(records));
    }

    // The two sets as the compiler leaves them: each set's first variable
    // apart from the rest.
    std::string Run(const std::string& options, const std::vector<int>& first = {1, 2, 3},
                    const std::vector<int>& second = {4, 5}) {
        const auto rest = [](const std::vector<int>& set) {
            std::string text;
            for (std::size_t i = 1; i < set.size(); ++i)
                text += (i > 1 ? "," : "") + IntegerText(set[i]);
            return text;
        };
        procedure->ProcedureType = kProcCanonical;
        procedure->CurrentVariable1 = IntegerText(first[0]);
        procedure->VariableList1 = rest(first);
        procedure->CurrentVariable2 = IntegerText(second[0]);
        procedure->VariableList2 = rest(second);
        procedure->List1Count = static_cast<int>(first.size());
        procedure->List2Count = static_cast<int>(second.size());
        procedure->ProcedureOptions = options;
        NewRun();
        RunCanonicalCorrelation(*run);
        ReadResults();
        return run->Errors.ErrorMessage;
    }

    std::string Saved(const std::string& ending) const {
        std::string text;
        ReadWholeFile(procedure->SavedVariablesPath + ending, text);
        return text;
    }
};

TEST_F(CanonicalAnalysisTest, TablesAgreeWithR) {
    EXPECT_EQ(Run("DS=Y RS=Y CT=Y CL=Y RT=Y RF=Y DP=4"), "");
    EXPECT_TRUE(rtf.ends_with("}\r\n"));
    EXPECT_EQ(run->Procedure.TOCEntry, "Canonical Correlation\t 1");
    // colMeans, apply(, 2, sd)
    EXPECT_TRUE(Has("V1\\tab Age\\tab  1 \\tab 46.5500\\tab 8.4197")) << rtf;
    EXPECT_TRUE(Has("V5\\tab Spending\\tab  2 \\tab 22.6000\\tab 6.5325"));
    EXPECT_TRUE(Has("Number of Variables In Set 1 : 3 "));
    EXPECT_TRUE(Has("Number of Variables In Set 2 : 2 "));
    EXPECT_TRUE(Has("Number of Valid Cases = 20 "));
    // summary(lm(a ~ Y))$r.squared ... summary(lm(e ~ X))$r.squared
    EXPECT_TRUE(Has("V1\\tab Age\\tab  2 \\tab 0.3968\\par "));
    EXPECT_TRUE(Has("V2\\tab Income\\tab  2 \\tab 0.1068\\par "));
    EXPECT_TRUE(Has("V4\\tab Loyalty\\tab  1 \\tab 0.4316\\par "));
    // cancor(scale(X), scale(Y))$xcoef * sqrt(n - 1): the first variate's
    // weights, with the sign the decomposition gives.
    EXPECT_TRUE(Has("\\ul Standardized Coefficients for Canonical Variables\\ulnone "));
    EXPECT_TRUE(Has("\\ul Set 1\\ulnone ") && Has("\\ul Set 2\\ulnone "));
    EXPECT_TRUE(Has("\\qr 0.8825\\cell ") || Has("\\qr -0.8825\\cell "));
    EXPECT_TRUE(Has("CANO1\\cell CANO2\\cell "));
    EXPECT_TRUE(Has("Canonical Variable Loadings for the First Set of Variables"));
    EXPECT_TRUE(Has("Canonical Variable Loadings for the Second Set of Variables"));
    EXPECT_TRUE(Has("\\qr 0.9528\\cell ") || Has("\\qr -0.9528\\cell "));
    // colMeans(L1^2) and times r^2
    EXPECT_TRUE(Has("Redundancy Table for First Set of Variables, Given the Second Set"));
    EXPECT_TRUE(Has("CANO1\\tab 0.3846\\tab 0.1662\\par "));
    EXPECT_TRUE(Has("Total\\tab 0.7176\\tab 0.3005\\par "));
    EXPECT_TRUE(Has("Total\\tab 1.0000\\tab 0.4180\\par "));
    // cancor(X, Y)$cor; lambda, F and pf(F, df1, floor(df2), lower.tail = FALSE)
    EXPECT_TRUE(Has("0\\tab 0.6574\\tab 0.4322\\tab 3.5884\\tab 6 & 30.0\\tab 0.0084\\tab 0.3389\\par "));
    EXPECT_TRUE(Has("1\\tab 0.6349\\tab 0.4031\\tab 5.4022\\tab 2 & 16.0\\tab 0.0161\\tab 0.5969\\par "));
    EXPECT_TRUE(Has("\\ul Removed\\tab Correlation\\tab R-Squared\\tab F-Statistic\\tab DF\\tab Prob.\\tab "
                    "Lambda\\ulnone "));
}

TEST_F(CanonicalAnalysisTest, TheLargerSetComesFirst) {
    // Given as (D, E) with (A, B, C): A, B and C are still set 1.
    EXPECT_EQ(Run("RF=Y DP=4", {4, 5}, {1, 2, 3}), "");
    EXPECT_TRUE(Has("V1\\tab Age\\tab  1 \\par "));
    EXPECT_TRUE(Has("V4\\tab Loyalty\\tab  2 \\par "));
    EXPECT_TRUE(Has("0\\tab 0.6574\\tab 0.4322\\tab 3.5884"));
    // Equal sets: the second given becomes set 1.
    EXPECT_EQ(Run("DP=4", {1, 2}, {4, 5}), "");
    EXPECT_TRUE(Has("V4\\tab Loyalty\\tab  1 \\par "));
    EXPECT_TRUE(Has("V1\\tab Age\\tab  2 \\par "));
}

// Rao's F table, which holds the canonical correlations, is printed only
// when an RF item asks for it; the procedure's own item wins.
TEST_F(CanonicalAnalysisTest, RaoTableOnlyWhenAsked) {
    const struct {
        const char* stored;
        const char* own;
        bool printed;
    } cases[] = {
        {"", "DP=4", false},     {"DS=Y DP=3", "", false},     {"DS=Y DP=3", "RF=Y", true},
        {"RF=Y DP=3", "", true}, {"RF=Y DP=3", "RF=N", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " / " + c.own);
        settings.DefaultOptions[17] = c.stored;
        EXPECT_EQ(Run(c.own), "");
        EXPECT_TRUE(Has("Number of Valid Cases = 20 ")) << rtf;
        EXPECT_EQ(Has("Rao's F-Statistic with Successive Roots Removed"), c.printed);
    }
}

TEST_F(CanonicalAnalysisTest, Refusals) {
    const struct {
        std::vector<int> first, second;
        int records;
        const char* message;
    } cases[] = {
        {{1, 8}, {4, 5}, 20, "The following variables were alpha: 8. All variables must be numeric."},
        {{1, 2}, {4}, 20, "The second set does not contain at least 2 variables."},
        {{1, 2, 9}, {4, 5}, 20, "There is no numerical data for independent variable V9."},
        {{1, 2, 6}, {4, 5}, 20, "The standard deviation of independent variable V6 is zero."},
        {{1, 2, 7}, {4, 5}, 20, "Matrix is singular. Can't perform analysis."},
        // Four variables need at least six cases.
        {{1, 2}, {4, 5}, 5, "The number of records must be greater than the number of variables."},
    };
    for (const auto& c : cases) {
        UseData(std::vector<std::string>(kRecords.begin(), kRecords.begin() + c.records));
        EXPECT_EQ(Run("RS=Y", c.first, c.second), c.message);
        EXPECT_TRUE(Has(c.message)) << c.message;
        EXPECT_TRUE(rtf.ends_with("}\r\n"));
        EXPECT_EQ(run->Procedure.SavedVariablesWritten, 0);
    }
    UseData(std::vector<std::string>(kRecords.begin(), kRecords.begin() + 6));
    EXPECT_EQ(Run("", {1, 2}, {4, 5}), "");
}

TEST_F(CanonicalAnalysisTest, SavedPairScoresEveryRecord) {
    std::vector<std::string> records = kRecords;
    records[3] = "36  251918"; // B missing: no scores
    UseData(records);
    EXPECT_EQ(Run("SP=Y DP=2 RF=N"), "");
    EXPECT_EQ(run->Procedure.SavedVariablesWritten, -1);
    const std::string cod = Saved(".cod");
    EXPECT_NE(cod.find("\r\nName = Canon-Set1\r\nFormat = N6.2\r\nStartingColumn = 1 \r\n"
                       "Question = Canonical Variable Pair - Set 1\r\nResponse = \r\n"),
              std::string::npos)
        << cod;
    EXPECT_NE(cod.find("Name = Canon-Set2\r\nFormat = N6.2\r\nStartingColumn = 7 \r\n"), std::string::npos);
    const std::string dat = Saved(".dat");
    ASSERT_EQ(dat.size(), 20U * 14);
    EXPECT_EQ(dat.substr(3 * 14, 14), std::string(12, ' ') + "\r\n");
    EXPECT_TRUE(Has("Number of Valid Cases = 19 "));
    // With mean substitution the record is kept and scored.
    EXPECT_EQ(Run("SP=Y DP=2 RF=N MS=Y"), "");
    EXPECT_TRUE(Has("Number of Valid Cases = 20 "));
    EXPECT_TRUE(Has("(Mean Substitution Used 1 Times)"));
    EXPECT_NE(Saved(".dat").substr(3 * 14, 12), std::string(12, ' '));
    // Without the missing record, R: scale(X) %*% A and scale(Y) %*% B for
    // the first case are 0.6376 and 0.8460 up to the sign of the pair.
    UseData(kRecords);
    EXPECT_EQ(Run("SP=Y DP=2 RF=N"), "");
    const std::string all = Saved(".dat");
    const double one = Val(all.substr(0, 6));
    const double two = Val(all.substr(6, 6));
    EXPECT_NEAR(std::abs(one), 0.64, 1e-9) << all.substr(0, 14);
    EXPECT_NEAR(std::abs(two), 0.85, 1e-9);
    EXPECT_EQ(one > 0, two > 0);
}

} // namespace
