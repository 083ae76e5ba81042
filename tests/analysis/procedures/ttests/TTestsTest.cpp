// TTEST run on a small study through its run context: the matched-pairs
// test with the signed ranks, the independent-samples test with the
// Mann-Whitney test, weights, blanks, a constant variable and too few cases.

#include "analysis/procedures/ttests/TTests.h"

#include <gtest/gtest.h>

#include <string>

#include "support/procedure/ProcedureRunFixture.h"

namespace {

// 1 ID N2, 2 BEFORE N4.1, 3 AFTER N4.1, 4 GROUP N1, 5 WT N1, 6 FLAT N2 (all 44),
// 7 SEX A1.
constexpr const char* kRecords[] = {
    " 112.511.0111", " 214.114.9121", " 3 9.8 8.1111", " 411.210.0111", " 515.613.2111", " 613.313.6211",
    " 710.9 9.5221", " 812.012.0211", " 916.413.1211", "1011.710.4211", "1113.911.6211", "1214.812.9211",
    "13    12.0311", "1411.1abc 111", "1510.2 9.62 1", "16    10.0111",
};

class TTestsTest : public ProcedureRunTest {
protected:
    void SetUp() override {
        ProcedureRunTest::SetUp();
        settings.SigPrecision = 4;
        const struct {
            const char* name;
            const char* format;
            int start;
            const char* question;
        } variables[] = {
            {"ID", "N2", 1, "Respondent"},       {"BEFORE", "N4.1", 3, "Score before"},
            {"AFTER", "N4.1", 7, "Score after"}, {"GROUP", "N1", 11, "Group"},
            {"WT", "N1", 12, "Weight"},          {"FLAT", "N2", 13, "Always {44}"},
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
        codebook->VarResponses[4] = "1=Treated^^2=Control^^";
        codebook->VarCount = static_cast<int16_t>(n);
        std::string data;
        for (const char* r : kRecords)
            data += std::string(r) + (r[0] == '1' && r[1] == '3' ? "" : "44") + "\r\n";
        procedure->DataPath = project.Write("Pre.dat", data);
        procedure->ProcedureType = 12;
    }

    std::string Paired(int first, int second, const std::string& options) {
        procedure->TTestIndependent = 0;
        procedure->CurrentVariable1 = std::to_string(first);
        procedure->CurrentVariable2 = std::to_string(second);
        return Run(options);
    }
    std::string Groups(int dependent, int grouping, const std::string& codes, const std::string& options) {
        procedure->TTestIndependent = 1;
        procedure->CurrentVariable1 = std::to_string(dependent);
        procedure->CurrentVariable2 = std::to_string(grouping);
        procedure->VariableList3 = codes;
        return Run(options);
    }
    std::string Run(const std::string& options) {
        procedure->ProcedureOptions = options;
        NewRun();
        RunTTest(*run);
        ReadResults();
        return run->Errors.ErrorMessage;
    }
    void ExpectLines(std::initializer_list<const char*> lines) {
        for (const char* line : lines)
            EXPECT_TRUE(Has(line)) << line << "\n" << rtf;
    }
};

TEST_F(TTestsTest, MatchedPairsAgreeWithR) {
    // B <- c(12.5,14.1,9.8,11.2,15.6,13.3,10.9,12.0,16.4,11.7,13.9,14.8,10.2)
    // A <- c(11.0,14.9,8.1,10.0,13.2,13.6,9.5,12.0,13.1,10.4,11.6,12.9,9.6)
    // t.test(B, A, paired=TRUE): t = 3.972157519, df = 12, p = 0.001852278207
    // c(mean(B), mean(A), sd(B), sd(A), cor(B, A)): 12.8 11.53076923 2.078059993 1.968664782 0.8392398867
    // wilcox.test(B, A, paired=TRUE, exact=FALSE, correct=FALSE): V = 74, p = 0.006039559049
    //   (ranks of the 12 non-zero |B - A|: 74 positive, 4 negative)
    // Records 13, 14 and 16 miss a value: 13 valid of 16.
    EXPECT_EQ(Paired(2, 3, "NP=Y DP=2 LJ=R"), "");
    ExpectLines(
        {"Score before", "\\tab 13\\tab 12.80\\tab 2.08\\tab 3.9722\\tab 12 \\tab .0019\\par ",
         "\\tab 13\\tab 11.53\\tab 1.97\\par \\par ", "Correlation Coefficient =.8392\\par \\par ",
         "Valid Cases = 13 \\par Missing Cases = 3 \\par Response Percent = 81.3\\par ",
         "\\ul Non-Parametric Statistics\\ulnone \\par ", "\\tab Number Of Positive Differences = 10 \\par ",
         "\\tab Sum Of The Positive Differences = 74.00\\par ",
         "\\tab Number Of Negative Differences = 2 \\par ",
         "\\tab Sum Of The Negative Differences = 4.00\\par ",
         "\\tab Number Of Non-Zero Differences = 12 \\par ", "\\tab Wilcoxon Test Statistic = 4.0000\\par ",
         "\\tab Two-Tailed Probability =.0060\\par "});
    EXPECT_EQ(run->Procedure.TOCEntry, "Matched Pairs T-Test: Score before & Score after\t 1");
    EXPECT_EQ(rtf.substr(rtf.size() - 3), "}\r\n");
}

TEST_F(TTestsTest, WeightsCountAsReplicatedRows) {
    // Records 2 and 7 weigh 2, record 15 has a blank weight (1):
    // wt <- c(1,2,1,1,1,1,2,1,1,1,1,1,1); Bw <- rep(B, wt); Aw <- rep(A, wt)
    // t.test(Bw, Aw, paired=TRUE): t = 3.69624060818, df = 14, p = 0.002395082319
    // c(mean(Bw), mean(Aw), sd(Bw), sd(Aw), cor(Bw, Aw)): 12.76 11.62 2.019476594 2.102107786 0.8327471668
    procedure->WeightVariable = "5";
    EXPECT_EQ(Paired(2, 3, "DP=2 PP=Y"), "");
    ExpectLines({"\\tab 15\\tab 12.76\\tab 2.02\\tab 3.6962\\tab 14 \\tab .0024\\par ",
                 "\\tab 15\\tab 11.62\\tab 2.10\\par ", "Correlation Coefficient =.8327\\par ",
                 "Valid Cases = 15 \\par Missing Cases = 3 \\par Response Percent = 83.3%\\par "});
    EXPECT_FALSE(Has("Non-Parametric"));
}

TEST_F(TTestsTest, IndependentSamplesAndMannWhitneyAgreeWithR) {
    // g1 <- c(12.5,14.1,9.8,11.2,15.6,11.1); g2 <- c(13.3,10.9,12.0,16.4,11.7,13.9,14.8,10.2)
    // t.test(g1, g2, var.equal=TRUE): t = -0.4527125585, df = 12, p = 0.6588316263
    // c(mean(g1), mean(g2), sd(g1), sd(g2)): 12.38333333 12.9 2.146081701 2.089429177
    // wilcox.test(g1, g2, exact=FALSE, correct=FALSE): W = 21, p = 0.6985353583
    // c(median(g1), median(g2)): 11.85 12.65;  rk <- rank(c(g1, g2)): sums 42 and 63, means 7 and 7.875
    // U = n1 n2 + n1 (n1 + 1) / 2 - R1 = 48 + 21 - 42 = 27 (R's W = R1 - 21 is the other U)
    // Record 16 is in group 1 without a score (missing); record 13 is in neither group.
    EXPECT_EQ(Groups(2, 4, "(1)(2)", "NP=Y DP=2 L1=100"), "");
    ExpectLines({"Dependent Variable - Score before\\par ", "Variable Used To Group Cases - Group\\par ",
                 "Treated\\tab 6\\tab 12.38\\tab 2.15\\tab .4527\\tab 12 \\tab .6588\\par ",
                 "Control\\tab 8\\tab 12.90\\tab 2.09\\par ",
                 "Valid Cases = 14 \\par Missing Cases = 1 \\par Response Percent = 93.3\\par ",
                 "\\tab Median Group 1 = 11.85\\par ", "\\tab Average Rank Group 1 = 7.00\\par ",
                 "\\tab Median Group 2 = 12.65\\par ", "\\tab Average Rank Group 2 = 7.88\\par ",
                 "\\tab Mann-Whitney U = 27.0000\\par ", "\\tab Standard Normal Deviate = .3873\\par ",
                 "\\tab Two-Tailed Probability = .6985\\par "});
    EXPECT_EQ(run->Procedure.TOCEntry, "Independent Samples T-Test: Score before\t 1");
}

TEST_F(TTestsTest, LaterPassesTakeTheirSumsFromTheFirstScan) {
    // TTEST BEFORE AFTER BY GROUP: the first pass reads AFTER too, for the
    // pass after it, which then gives what a scan of its own gives.
    procedure->TTestIndependent = 1;
    procedure->CurrentVariable2 = "4";
    procedure->VariableList3 = "(1)(2)";
    procedure->ProcedureOptions = "DP=2";
    const auto pass = [&](const char* dependent, const char* rest) {
        procedure->CurrentVariable1 = dependent;
        procedure->VariableList1 = rest;
        RunTTest(*run);
        ReadResults();
        return rtf;
    };
    NewRun();
    pass("2", "3");
    ASSERT_NE(run->Held, nullptr);
    const std::string held = pass("3", "");
    EXPECT_EQ(run->Held, nullptr);
    // x <- c(11.0,14.9,8.1,10.0,13.2,10.0) (AFTER in group 1, "abc" left out): mean 11.2, sd 2.458455
    EXPECT_TRUE(Has("\\tab 6\\tab 11.20\\tab 2.46\\tab ")) << rtf;
    // The same document, but for the page number the second pass went on with.
    const auto body = [](const std::string& text) { return text.substr(0, text.rfind("Page {")); };
    NewRun();
    EXPECT_EQ(body(pass("3", "")), body(held));

    // A data file changed between the passes is read again.
    NewRun();
    pass("2", "3");
    procedure->DataPath = project.Write("Pre.dat", " 112.511.0111\r\n 214.114.9221\r\n");
    pass("3", "");
    EXPECT_TRUE(Has("Can't Do T-Test - Not Enough Cases")) << rtf;
}

TEST_F(TTestsTest, GroupsWithoutLabelTableKeepTheirCodes) {
    // Without L1 no value labels are held; ranges and lists group as codes.
    EXPECT_EQ(Groups(2, 4, "(LO-1)(2-HI)", "DP=1"), "");
    ExpectLines({"LO-1\\tab 6\\tab 12.4", "2-HI\\tab 8\\tab 12.9"});
    EXPECT_FALSE(Has("Treated"));
}

TEST_F(TTestsTest, UndefinedFiguresShowDashesAndTooFewCasesSayWhy) {
    // FLAT is 44 wherever it is given: no correlation with it exists.
    EXPECT_EQ(Paired(2, 6, "DP=1"), "");
    EXPECT_TRUE(Has("Correlation Coefficient =---\\par ")) << rtf;
    EXPECT_TRUE(Has("\\tab 0.0\\par ")) << rtf; // FLAT's SD

    // Group 3 has a single record with a blank score.
    EXPECT_EQ(Groups(2, 4, "(1)(3)", ""), "");
    EXPECT_TRUE(Has("Can't Do T-Test - Not Enough Cases")) << rtf;
    EXPECT_FALSE(Has("\\tab t\\tab "));
}

TEST_F(TTestsTest, LabelsAndSpecificationTextsAreEscaped) {
    EXPECT_EQ(Paired(2, 6, "LB=E"), "");
    EXPECT_TRUE(Has("Always \\{44\\}")) << rtf;
    EXPECT_FALSE(Has("Always {44}"));
}

TEST_F(TTestsTest, StopLeavesNoDocument) {
    procedure->TTestIndependent = 0;
    procedure->CurrentVariable1 = "2";
    procedure->CurrentVariable2 = "3";
    NewRun();
    run->Control.RequestStop();
    RunTTest(*run);
    ReadResults();
    EXPECT_EQ(rtf, "");
}

} // namespace
