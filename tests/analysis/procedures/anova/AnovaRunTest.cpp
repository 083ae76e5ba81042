// The ANOVA procedure run on small studies through its run context: levels
// from value labels and from the data, the design header, the cell tables,
// the summary table, the LSD comparisons, the Kruskal-Wallis lines, and the
// runs that stop with a message. Figures beside the R call that gave them.

#include "analysis/procedures/anova/Anova.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "startup/Settings.h"
#include "support/procedure/ProcedureRunFixture.h"

namespace {

// One record: group, second factor, third factor, score, weight, three list
// values, an alpha field.
struct Record {
    const char* group;
    const char* sex;
    const char* block;
    const char* score;
    const char* weight = "";
    const char* q1 = "";
    const char* q2 = "";
    const char* q3 = "";
};

std::string Pad(const char* text, std::size_t width) {
    std::string s(text);
    s.resize(width, ' ');
    return s;
}

// Study: 1 GRP N1 col 1, 2 SEX N1 col 2, 3 BLK N1 col 3, 4 SCORE N2 col 4,
// 5 WT N3 col 6, 6..8 Q1..Q3 N2 cols 9, 11, 13, 9 NAME A2 col 4.
class AnovaRunTest : public ProcedureRunTest {
protected:
    void SetUp() override {
        ProcedureRunTest::SetUp();
        DefineVariables({
            {"GRP", "N1", 1, "Treatment {group}", "1=Low^^2=Mid^^3=High;old^^no label^^"},
            {"SEX", "N1", 2, "Sex", "1=Male^^2=Female^^"},
            {"BLK", "N1", 3, "Block", ""},
            {"SCORE", "N2", 4, "Score", ""},
            {"WT", "N3", 6, "Weight", ""},
            {"Q1", "N2", 9, "First rating", ""},
            {"Q2", "N2", 11, "Second rating", ""},
            {"Q3", "N2", 13, "Third rating", ""},
            {"NAME", "A2", 4, "Name", ""},
        });
        procedure->HeadingText = "Trial";
        procedure->ProcedureType = 13;
    }

    void Data(const std::vector<Record>& records) {
        std::string text;
        for (const Record& r : records)
            text += Pad(r.group, 1) + Pad(r.sex, 1) + Pad(r.block, 1) + Pad(r.score, 2) + Pad(r.weight, 3) +
                    Pad(r.q1, 2) + Pad(r.q2, 2) + Pad(r.q3, 2) + "\r\n";
        procedure->DataPath = project.Write("Trial.dat", text);
    }

    // The one-factor data: groups 1..3 of 4, 5 and 3 cases.
    void OneFactorData() {
        Data({{"1", "1", "", " 4"},
              {"1", "1", "", " 6"},
              {"1", "2", "", " 5"},
              {"1", "2", "", " 7"},
              {"2", "1", "", " 8"},
              {"2", "1", "", " 9"},
              {"2", "2", "", " 7"},
              {"2", "2", "", "10"},
              {"2", "2", "", "11"},
              {"3", "1", "", " 3"},
              {"3", "1", "", " 2"},
              {"3", "2", "", " 4"}});
    }

    std::string Run(const std::string& design, const std::string& options, bool stop = false) {
        procedure->VariableList3 = design;
        procedure->ProcedureOptions = options;
        NewRun();
        if (stop) run->Control.RequestStop();
        RunAnova(*run);
        ReadResults();
        return run->Errors.ErrorMessage;
    }
};

TEST_F(AnovaRunTest, OneFactorSummaryLsdAndKruskalWallis) {
    OneFactorData();
    ASSERT_EQ(Run("1,4,1", "DS=Y CF=.05 CT=.05 KW=Y DP=2 F1=F"), "");
    EXPECT_TRUE(Has("\\ul Design: One factor completely randomized design\\ulnone "));
    EXPECT_TRUE(Has("Factor A (Fixed):"));
    // Levels from the value labels: the remark after ";" and an entry
    // without "=" go.
    EXPECT_TRUE(Has("\\tab Level 1   --  Low"));
    EXPECT_TRUE(Has("\\tab Level 3   --  High\\par"));
    EXPECT_FALSE(Has("no label"));
    // Labels are RTF text: the braces of the question are escaped.
    EXPECT_TRUE(Has("Treatment \\{group\\}"));
    // Cell table: group 1 mean 5.5, sd(c(4,6,5,7)) = 1.290994
    EXPECT_TRUE(Has("(A) Level 1 \\tab \\tab \\tab  4 \\tab 5.50\\tab 1.29"));
    // summary(aov(y ~ g)): 2 71.66667 35.83333 F 18.970588 p 0.00059169572;
    // residuals 9 17 1.888889; total 11 88.66667
    // GNU PSPP: ONEWAY y BY g /POSTHOC=LSD. gives 71.67 2 35.83 18.97 .001,
    // within 17.00 9 1.89, and LSD Sig. .004 (1-2), .041 (1-3), .000 (2-3).
    EXPECT_TRUE(Has("A\\tab  2 \\tab 71.67\\tab 35.83\\tab 18.97\\tab 0.001\\par"));
    EXPECT_TRUE(Has("Error\\tab  9 \\tab 17.00\\tab 1.89\\par"));
    EXPECT_TRUE(Has("Total\\tab  11 \\tab 88.67\\par"));
    // pairwise.t.test(y, g, pool.sd = TRUE, p.adjust.method = "none"):
    // 1-2 p 0.004241510 (t 3.796283), 1-3 p 0.041116168 (t 2.381653),
    // 2-3 p 0.000208069 (t 5.977900), all on the error's 9 DF.
    EXPECT_TRUE(Has("\\ul t\\ulnone (9)=3.80, \\ul p\\ulnone =0.004\\tab Factor (A) Level 1 \\par \\tab "
                    "Factor (A) Level 2 "));
    EXPECT_TRUE(
        Has("(9)=2.38, \\ul p\\ulnone =0.041\\tab Factor (A) Level 1 \\par \\tab Factor (A) Level 3 "));
    EXPECT_TRUE(Has("(9)=5.98, \\ul p\\ulnone =0.000"));
    EXPECT_TRUE(Has("printed only if p is less than or equal to .05"));
    // kruskal.test(y, g): chi-squared = 9.1511737, df = 2, p = 0.010300253
    EXPECT_TRUE(
        Has("Kruskal-Wallis Test Statistic = 9.15\\par Degrees of Freedom = 2 \\par Probability = 0.010"));
    EXPECT_EQ(procedure->TOCEntry.substr(0, 12), "ANOVA: Score");

    // CT 0.01 prints only the comparisons at or below it.
    ASSERT_EQ(Run("1,4,1", "DS=N CF=.05 CT=.01 DP=2"), "");
    EXPECT_FALSE(Has("(9)=2.38"));
    EXPECT_TRUE(Has("(9)=3.80"));
    EXPECT_FALSE(Has("Factor A (Fixed)"));
    EXPECT_FALSE(Has("Kruskal-Wallis"));
}

TEST_F(AnovaRunTest, ComparisonsGoOnAfterAPageBreakUnderTheirHeading) {
    OneFactorData();
    settings.PaperHeight = 5760; // a two-inch body
    ASSERT_EQ(Run("1,4,1", "DS=N CF=.05 CT=.05 DP=2"), "");
    EXPECT_EQ(Count(rtf, "Post-hoc lsd t-tests between group means"), 2);
    EXPECT_EQ(Count(rtf, "   (Continued)\\tab \\ulnone "), 1);
    EXPECT_TRUE(Has("(9)=3.80"));
    EXPECT_TRUE(Has("(9)=2.38"));
    EXPECT_TRUE(Has("(9)=5.98"));
}

TEST_F(AnovaRunTest, WeightsCountInCellsAndTheRankTest) {
    std::vector<Record> records = {{"1", "", "", " 4"},       {"1", "", "", " 6", "  2"}, {"1", "", "", " 5"},
                                   {"1", "", "", " 7"},       {"2", "", "", " 8"},        {"2", "", "", " 9"},
                                   {"2", "", "", " 7"},       {"2", "", "", "10"},        {"2", "", "", "11"},
                                   {"3", "", "", " 3"},       {"3", "", "", " 2"},        {"3", "", "", " 4"},
                                   {"3", "", "", " 9", "abc"}};
    Data(records);
    procedure->WeightVariable = "5";
    // A weight of 2 counts the case twice, a weight that is no number not at
    // all: y <- rep(y, w); summary(aov(yy ~ gg)): 2 71.57 35.78 F 20.8 p 0.000273,
    // residuals 10 17.2
    ASSERT_EQ(Run("1,4,1", "DS=Y CF=.05 CT=.05 DP=2"), "");
    EXPECT_TRUE(Has("(A) Level 1 \\tab \\tab \\tab  5 \\tab 5.60"));
    EXPECT_TRUE(Has("A\\tab  2 \\tab 71.57\\tab 35.78\\tab 20.81\\tab 0.000"));
    EXPECT_TRUE(Has("Error\\tab  10 \\tab 17.20\\tab 1.72\\par"));
}

TEST_F(AnovaRunTest, TwoFactorLevelsFromTheDataAndControlledTables) {
    // BLK has no value labels: the first run finds no level, so the levels
    // come from the data in a second run.
    std::vector<Record> records;
    // A (SEX) x B (BLK): y of design 4 in R order a, b, replicate.
    const char* y[] = {" 2", "30", "26", "29", " 7", " 4", "26", "22", " 6", " 5", "14", "23"};
    const char* blocks[] = {"2", "3", "9"};
    int i = 0;
    for (const char* sex : {"1", "2"})
        for (const char* block : blocks)
            for (int r = 0; r < 2; ++r)
                records.push_back({"1", sex, block, y[i++]});
    // A case whose block has no level while its sex has one is left out.
    records.push_back({"1", "1", " ", "99"});
    Data(records);
    procedure->VariableList1 = "4";
    ASSERT_EQ(Run("4,4,2,3", "DS=B CF=.10 CT=.05 DP=2 F1=F F2=R PC=Y"), "");
    EXPECT_NE(procedure->ProcedureOptions.find(" CC=D"), std::string::npos);
    EXPECT_TRUE(Has("Factor B (Random):"));
    EXPECT_TRUE(Has("\\tab Level 3   --  9=9"));
    EXPECT_TRUE(Has("\\tab Level 1   --  1=Male"));
    EXPECT_TRUE(Has("(A) Level 1 \\tab (B) Level 1 \\tab \\tab  2 \\tab 16.00\\tab 19.80"));
    EXPECT_TRUE(Has("Controlling For:  "));
    // Sex pooled over blocks: level 1 holds 2, 30, 26, 29, 7, 4
    // (mean(x) 16.33333, sd(x) 13.30664)
    EXPECT_TRUE(Has("1=Male\\tab  6 \\tab 16.33\\tab 13.31"));
    EXPECT_TRUE(Has("Total\\tab  12 \\tab 16.17"));
    // summary(aov(y ~ A * B)): A:B 2 716.6667 F 4.777778 p 0.05738484,
    // error 6 450 (GNU PSPP: GLM y BY a b. a x b 716.67 2 358.33 4.78 .057,
    // error 450.00 6 75.00). A fixed, B random: A over AB,
    // pf(0.3333 / 358.3333, 1, 2, lower.tail = FALSE) = 0.9784385; B over error.
    EXPECT_TRUE(Has("AB (Interaction)\\tab  2 \\tab 716.67\\tab 358.33\\tab 4.78\\tab 0.057"));
    EXPECT_TRUE(Has("A\\tab  1 \\tab 0.33\\tab 0.33\\tab 0.00\\tab 0.978"));
    EXPECT_TRUE(Has("B\\tab  2 \\tab 128.67\\tab 64.33\\tab 0.86\\tab 0.470"));
    EXPECT_TRUE(Has("Total\\tab  11 \\tab 1295.67\\par"));

    // Without F1 and F2 the factors are fixed, as the header says, and are
    // tested over the error as aov tests them: A F 0.0044444 p 0.94901302.
    ASSERT_EQ(Run("4,4,2,3", "DS=Y CC=D CF=.10 CT=.05 DP=2"), "");
    EXPECT_TRUE(Has("Factor B (Fixed):"));
    EXPECT_TRUE(Has("A\\tab  1 \\tab 0.33\\tab 0.33\\tab 0.00\\tab 0.949\\par"));
    EXPECT_TRUE(Has("B\\tab  2 \\tab 128.67\\tab 64.33\\tab 0.86\\tab 0.470\\par"));
}

TEST_F(AnovaRunTest, ControlledTableMeansOfFractionalWeights) {
    // Level Mid pools two cases of weight 0.4: count 0.8, mean
    // (3 * 0.4 + 5 * 0.4) / 0.8 = 4, not the sum 3.2.
    Data({{"1", "1", "", " 5", "1"},
          {"1", "1", "", " 7", "1"},
          {"1", "2", "", " 6", "1"},
          {"1", "2", "", " 8", "1"},
          {"2", "1", "", " 3", ".4"},
          {"2", "2", "", " 5", ".4"}});
    procedure->WeightVariable = "5";
    // GRP's value labels make a third level no case has: the cells of
    // High are empty, so the run ends after the tables.
    ASSERT_EQ(Run("4,4,1,2", "DS=C DP=2"), "");
    EXPECT_TRUE(Has("Mid\\tab  .8 \\tab 4.00\\tab 0.00\\par"));
    EXPECT_TRUE(Has("Low\\tab  4 \\tab 6.50\\tab 1.29\\par"));
    EXPECT_TRUE(Has("Analysis Of Variance Is Not Possible"));
}

TEST_F(AnovaRunTest, ListFactorKeepsDegreesOfFreedomWithTheirMeanSquares) {
    // Three ratings of four cases (one left blank) as the three levels of one factor.
    Data({{"", "", "", "", "", " 4", " 8", " 3"},
          {"", "", "", "", "", " 6", " 9", " 2"},
          {"", "", "", "", "", " 5", " 7", " 4"},
          {"", "", "", "", "", " 7", "10", "  "}});
    procedure->VariableList1 = "6,7,8";
    // The values as independent groups, with the degrees of freedom their
    // mean squares were made with:
    // y <- c(4,6,5,7, 8,9,7,10, 3,2,4); g <- factor(rep(1:3, c(4,4,3)))
    // summary(aov(y ~ g)): 2 52.909091 26.454545 F 17.63636 p 0.0011682;
    // residuals 8 12 1.5. pairwise.t.test(y, g, pool.sd = TRUE,
    // p.adjust.method = "none"): 1-2 p 0.0085162634 (t 3.4641016, 8 DF)
    ASSERT_EQ(Run("1,-1", "DS=Y CF=.05 CT=.05 DP=2"), "");
    EXPECT_TRUE(Has("Factor List"));
    EXPECT_TRUE(Has("\\tab Level 2   --  Second rating"));
    EXPECT_TRUE(Has("A\\tab  2 \\tab 52.91\\tab 26.45\\tab 17.64\\tab 0.001\\par"));
    EXPECT_TRUE(Has("Error\\tab  8 \\tab 12.00\\tab 1.50\\par"));
    EXPECT_TRUE(Has("Total\\tab  10 \\tab 64.91\\par"));
    EXPECT_TRUE(Has("\\ul t\\ulnone (8)=3.46, \\ul p\\ulnone =0.009"));
}

TEST_F(AnovaRunTest, RunsThatCannotBeAnalysedEndWithTheirMessage) {
    struct Case {
        const char* design;
        const char* options;
        std::vector<Record> records;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"1,9,1",
         "DS=N",
         {{"1", "", "", "ab"}, {"2", "", "", "cd"}},
         "ERROR - The dependent variable is alpha format."},
        // Design 4 whose cell (2, 2) holds nothing.
        {"4,4,1,2",
         "DS=N",
         {{"1", "1", "", " 4"}, {"1", "2", "", " 5"}, {"2", "1", "", " 6"}, {"1", "1", "", " 7"}},
         "Analysis Of Variance Is Not Possible"},
        {"1,4,1",
         "DS=N",
         {{"1", "", "", " 4"}, {"2", "", "", " 6"}, {"3", "", "", " 5"}},
         "Error - Design Requires Replications In The Data."},
    };
    for (const Case& c : cases) {
        Data(c.records);
        EXPECT_EQ(Run(c.design, c.options), "") << c.message;
        EXPECT_TRUE(Has(c.message)) << c.message;
        EXPECT_FALSE(Has("ANOVA Summary Table")) << c.message;
        EXPECT_EQ(rtf.substr(rtf.size() - 3), "}\r\n") << c.message;
    }
    Data(cases[1].records);
    Run("4,4,1,2", "DS=N");
    EXPECT_TRUE(
        Has("ERROR - The following cell(s) contain no observations:\\par \\par (A) Level 2   (B) Level 2 "));
}

TEST_F(AnovaRunTest, ThreeRandomFactorsPrintTheirUntestedEffectsAsSuch) {
    // y of summary(aov(y ~ A * B * C)) on a 2 x 2 x 3 layout with two cases
    // a cell: A (SEX) x B (BLK) x C (GRP), all random.
    const char* y[] = {" 3", " 9", "28", "29", "21", " 5", "23", "18", "25", " 1", " 1", "21",
                       "12", "13", " 2", "19", "20", "24", "26", "11", "17", "16", " 2", " 5"};
    std::vector<Record> records;
    int i = 0;
    for (const char* sex : {"1", "2"})
        for (const char* block : {"1", "2"})
            for (const char* group : {"1", "2", "3"})
                for (int r = 0; r < 2; ++r)
                    records.push_back({group, sex, block, y[i++]});
    Data(records);
    ASSERT_EQ(Run("6,4,2,3,1", "DS=N CC=D CF=1 CT=0 DP=2 F1=R F2=R F3=R"), "");
    // No exact test of a main effect with three random factors: no ratio,
    // and no comparisons of their levels.
    EXPECT_TRUE(Has("A\\tab  1 \\tab 12.04\\tab 12.04\\tab (no test)\\par"));
    EXPECT_TRUE(Has("C\\tab  2 \\tab 91.00\\tab 45.50\\tab (no test)\\par"));
    EXPECT_FALSE(Has("Factor (A) Level"));
    // The interactions over ABC: AB 2.041667 / 200.6667,
    // pf(0.01017442, 1, 2, lower.tail = FALSE) = 0.92885606
    EXPECT_TRUE(Has("AB (Interaction)\\tab  1 \\tab 2.04\\tab 2.04\\tab 0.01\\tab 0.929\\par"));
    // ABC over the error: summary(aov(y ~ A * B * C)) F 2.6245232 p 0.11336969
    EXPECT_TRUE(Has("ABC (Interaction)\\tab  2 \\tab 401.33\\tab 200.67\\tab 2.62\\tab 0.113\\par"));
    EXPECT_TRUE(Has("Error\\tab  12 \\tab 917.50\\tab 76.46\\par"));
    EXPECT_TRUE(Has("--- No Significant Differences ---"));
}

TEST_F(AnovaRunTest, TooManyLevelsFromTheData) {
    // The score as a factor of its own: 91 values make a 91st level.
    std::vector<std::string> scores;
    std::vector<Record> records;
    for (int v = 0; v <= 90; ++v)
        scores.push_back((v < 10 ? " " : "") + std::to_string(v));
    for (const std::string& score : scores)
        records.push_back({"1", "", "", score.c_str()});
    Data(records);
    ASSERT_EQ(Run("1,1,4", "DS=N CC=D"), "");
    EXPECT_TRUE(Has("Error. Factor 1 contains too many levels."));
    EXPECT_FALSE(Has("ANOVA Summary Table"));
}

TEST_F(AnovaRunTest, StopOrAMissingDataFileLeavesNoDocument) {
    OneFactorData();
    EXPECT_EQ(Run("1,4,1", "DS=Y", true), "");
    EXPECT_TRUE(rtf.empty());
    procedure->DataPath = project.Path() + "/Missing.dat";
    EXPECT_NE(Run("1,4,1", "DS=Y"), "");
    EXPECT_TRUE(rtf.empty());
}

} // namespace
