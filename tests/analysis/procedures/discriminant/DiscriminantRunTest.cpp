// The DISCRIMINANT procedure run on a small study through its run context:
// the tables of a stepwise run, weights and priors, blanks with and without
// mean substitution, the runs that end with a message, the saved variables
// and the prediction model file. Figures beside the R call that gave them;
// d is the 21-case sample (g, x1, x2, x3, w: the columns of kCases), in R
// d <- read.table(text = ...), library(MASS).

#include "analysis/procedures/discriminant/Discriminant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/procedures/SplitDataPass.h"
#include "analysis/procedures/discriminant/DiscriminantFiles.h"
#include "base/NumberText.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "support/procedure/ProcedureRunFixture.h"

namespace {

// g (1), x1 (2-3), x2 (4-5), x3 (6-7), w (8).
const char* const kCases[] = {"11832391", "11829411", "12430413", "12034411", "11626441", "12231391",
                              "11932421", "22832471", "22231451", "22623442", "21729421", "22827412",
                              "21726431", "22231462", "33338462", "33233443", "32732463", "32234392",
                              "32324423", "32837383", "32739382"};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Study: 1 G (N1, labels Low, Mid, High), 2..4 X1 X2 X3 (N2), 5 WT (N1),
// 6 NAME (A1, column 9), 7 COPY (N2, column 2: X1 again), 8 NUDGE (N1,
// column 10), 9 CODE (A1, column 1: G as text).
class DiscriminantRunTest : public ProcedureRunTest {
protected:
    void SetUp() override {
        ProcedureRunTest::SetUp();
        DefineVariables({
            {"G", "N1", 1, "Spending group", "1=Low^^2=Mid^^3=High^^"},
            {"X1", "N2", 2, "Visits"},
            {"X2", "N2", 4, "Basket {size}"},
            {"X3", "N2", 6, "Distance"},
            {"WT", "N1", 8, "Weight"},
            {"NAME", "A1", 9, "Name"},
            {"COPY", "N2", 2, "Visits again"},
            {"NUDGE", "N1", 10, "Nudge"},
            {"CODE", "A1", 1, "Group code"},
        });
        procedure->HeadingText = "Trial";
        procedure->ProcedureType = 22;
        procedure->ProcedureTitle = "Groups by (#)";
        Data({});
    }

    void Data(const std::vector<std::string>& extra, bool weights = true) {
        std::string text;
        for (const char* r : kCases)
            text += std::string(r).substr(0, weights ? 8 : 7) + (weights ? "" : "1") + "x\r\n";
        for (const std::string& r : extra)
            text += r + "\r\n";
        procedure->DataPath = project.Write("Trial.dat", text);
    }

    std::string Run(const std::string& dependent, const std::string& list, const std::string& options,
                    bool stop = false) {
        procedure->CurrentVariable1 = dependent;
        procedure->CurrentVariable2 = list;
        procedure->ProcedureVarList = dependent + "," + list;
        procedure->ProcedureOptions = options;
        NewRun();
        if (stop) run->Control.RequestStop();
        RunDiscriminantAnalysis(*run);
        ReadResults();
        return run->Errors.ErrorMessage;
    }

    // The cells of the body row labelled `label` in the first table after `title`.
    std::vector<std::string> Row(const std::string& title, const std::string& label) const {
        const std::size_t at = rtf.find("\\ul " + title + "\\ulnone ");
        if (at == std::string::npos) return {};
        const std::string head = "\\intbl \\qj " + label + "\\cell \\pard \\intbl \\qr ";
        std::size_t start = rtf.find(head, at);
        if (start == std::string::npos) return {};
        start += head.size();
        const std::size_t end = rtf.find("\\intbl \\row", start);
        std::vector<std::string> cells;
        std::string row = rtf.substr(start, end - start);
        for (std::size_t cell = row.find("\\cell "); cell != std::string::npos; cell = row.find("\\cell ")) {
            cells.push_back(row.substr(0, cell));
            row.erase(0, cell + 6);
        }
        return cells;
    }
};

// R: predict(lda(factor(g) ~ x1 + x3, d, prior = c(.5, .3, .2)), data.frame(x1 = 25, x3 = 40))$posterior
const double kPosterior[3] = {0.42082633751, 0.169421367646, 0.409752294845};

const char* const kStepwise = "DS=Y SC=Y PS=Y ST=Y CO=Y CM=Y IC=Y CV=Y GM=Y FE=2 FR=1.9 DP=3";

TEST_F(DiscriminantRunTest, StepwiseRunTablesAgreeWithR) {
    procedure->WeightVariable.clear();
    ASSERT_EQ(Run("1", "2,3,4", kStepwise), "");
    EXPECT_EQ(procedure->TOCEntry, "Groups by Spending group\t 1");
    // The groups from the value labels, equal priors.
    EXPECT_TRUE(Has("\\ul Group Code\\tab Group Name\\tab N\\tab Prior Prob.\\ulnone "));
    EXPECT_TRUE(Has("1\\tab Low\\tab 7\\tab 0.333\\par"));
    // R: colMeans(d[, 2:4]); apply(d[, 2:4], 2, sd)
    EXPECT_TRUE(Has("\\tab Visits\\tab 23.286\\tab 4.981\\par"));
    EXPECT_TRUE(Has("\\tab Basket \\{size\\}\\tab 30.952\\tab 4.260\\par"));
    EXPECT_TRUE(Has("Number of Valid Cases =  21 "));
    // R: cov2cor(W)[2, 1], [3, 1], [3, 2], W the pooled within-groups SSCP
    EXPECT_EQ(Row("Within Groups Correlation Matrix", "V3"), (std::vector<std::string>{"", "0.293", ""}));
    EXPECT_EQ(Row("Within Groups Correlation Matrix", "V4"),
              (std::vector<std::string>{"", "0.257", "-0.102"}));
    // R loop of the entry rule (see DiscriminantMathTest): x1 then x3;
    // pf(7.050308, 2, 18, lower.tail = FALSE) = 0.00548, step 2 Rao F 4.399 (4, 34) p 0.00566
    EXPECT_TRUE(Has("\\ul Step1\\ulnone \\tab Variable V2 Entered\\tab Wilks Lambda =0.561   \\ul F\\ulnone "
                    "(2,18)=7.050, \\ul p\\ulnone =0.005"));
    EXPECT_TRUE(Has("\\ul Step2\\ulnone \\tab Variable V4 Entered\\tab Wilks Lambda =0.434   \\ul F\\ulnone "
                    "(4,34)=4.399, \\ul p\\ulnone =0.006"));
    // After step 1: F-to-remove of V2, F-to-enter of V3 and V4 given V2.
    EXPECT_TRUE(Has("\\tab V2\\tab 7.050\\par"));
    EXPECT_TRUE(Has("\\tab V3\\tab \\tab 2.209\\par"));
    EXPECT_TRUE(Has("No other variables met the significance level for entry or removal"));
    EXPECT_TRUE(Has("\\ul Stepwise Discriminant Function Analysis Summary\\ulnone "));
    EXPECT_TRUE(Has("2\\tab V4\\tab \\tab 0.434\\tab 2.477\\tab 2\\par"));
    // R: S <- W / (N - G) of x1, x3; t(solve(S) %*% t(M)); -0.5 * rowSums((M %*% solve(S)) * M) + log(1/3)
    EXPECT_EQ(Row("Group Classification Function Coefficients", "V2"),
              (std::vector<std::string>{"0.259", "0.406", "0.780"}));
    EXPECT_EQ(Row("Group Classification Function Coefficients", "V4"),
              (std::vector<std::string>{"5.907", "6.290", "5.831"}));
    EXPECT_EQ(Row("Group Classification Function Coefficients", "Const."),
              (std::vector<std::string>{"-124.727", "-144.115", "-133.841"}));
    // R: fit <- lda(g ~ x1 + x3, d); table(d$g, predict(fit)$class); which(predict(fit)$class != d$g)
    EXPECT_TRUE(Has("Record  3  from group 1 was incorrectly classified in group 3"));
    EXPECT_TRUE(Has("Record  19  from group 3 was incorrectly classified in group 2"));
    EXPECT_EQ(Count(rtf, "was incorrectly classified"), 7);
    EXPECT_EQ(Row("Classification Matrix (Number of cases classified in each group)", "1"),
              (std::vector<std::string>{"85.7", "6", "0", "1"}));
    EXPECT_EQ(Row("Classification Matrix (Number of cases classified in each group)", "Total"),
              (std::vector<std::string>{"66.7", "9", "6", "6"}));
    // R: ev <- fit$svd^2 * 2 / 18; 100 * ev / sum(ev); sqrt(ev / (1 + ev))
    EXPECT_TRUE(Has("CANO1\\tab 0.811\\tab 74.92\\tab 74.92\\tab 0.669\\par"));
    EXPECT_TRUE(Has("CANO2\\tab 0.272\\tab 25.08\\tab 100.00\\tab 0.462\\par"));
    // R: fit$scaling, up to the sign of each function
    const std::vector<std::string> v2 = Row("Canonical Variable Coefficients", "V2");
    const std::vector<std::string> v4 = Row("Canonical Variable Coefficients", "V4");
    ASSERT_EQ(v2.size(), 2u);
    ASSERT_EQ(v4.size(), 2u);
    const double scaling[2][2] = {{0.26300603840, 0.00805995561}, {-0.08980793384, -0.38570027995}};
    for (int k = 0; k < 2; ++k) {
        const double sign = Val(v2[static_cast<std::size_t>(k)]) * scaling[0][k] < 0 ? -1 : 1;
        EXPECT_NEAR(sign * Val(v2[static_cast<std::size_t>(k)]), scaling[0][k], 5e-4);
        EXPECT_NEAR(sign * Val(v4[static_cast<std::size_t>(k)]), scaling[1][k], 5e-4);
        // R: (M - grand means) %*% fit$scaling, group 1: -0.861, 0.466
        const std::vector<std::string> g1 = Row("Canonical Variables Evaluated at Group Means", "1");
        ASSERT_EQ(g1.size(), 2u);
        const double means[2] = {-0.8614122277, 0.4659633820};
        EXPECT_NEAR(sign * Val(g1[static_cast<std::size_t>(k)]), means[k], 5e-4);
    }
    EXPECT_EQ(procedure->SavedVariablesWritten, 0);
    EXPECT_EQ(procedure->PredictFileWritten, 0);
    EXPECT_EQ(procedure->SavedVariablesHandling, 0);
}

TEST_F(DiscriminantRunTest, WeightsAndPriors) {
    procedure->WeightVariable = "5";
    const struct {
        const char* options;
        std::vector<std::string> constants;
        const char* priorLine;
    } cases[] = {
        // R: dw <- d[rep(1:21, d$w), ]; the same functions with log(table(dw$g) / 37)
        {"PP=A", {"-167.271", "-178.651", "-178.943"}, "3\\tab High\\tab 18\\tab 0.486\\par"},
        // R: b <- those constants - log(c(9, 10, 18) / 37); b + log(c(.5, .3, .2))
        {"PP=(1=.5 2=.3 3=.2)", {"-166.550", "-178.547", "-179.832"}, "3\\tab High\\tab 18\\tab 0.200\\par"},
        // Values summing to 2 are divided by 2.
        {"PP=(1=1, 2=.6, 3=.4)", {"-166.550", "-178.547", "-179.832"}, "1\\tab Low\\tab 9\\tab 0.500\\par"},
        // A list that does not name every group gives equal priors: b + log(1/3)
        {"PP=(1=.5, 2=.5)", {"-166.956", "-178.442", "-179.321"}, "2\\tab Mid\\tab 10\\tab 0.333\\par"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Run("1", "2,3,4", std::string("FO=3 CO=Y DP=3 ") + c.options), "") << c.options;
        EXPECT_TRUE(Has(c.priorLine)) << c.options;
        // R: t(solve(S) %*% t(M)) of dw
        EXPECT_EQ(Row("Group Classification Function Coefficients", "V2"),
                  (std::vector<std::string>{"-0.485", "-0.258", "-0.013"}))
            << c.options;
        EXPECT_EQ(Row("Group Classification Function Coefficients", "Const."), c.constants) << c.options;
        EXPECT_TRUE(Has("Number of Valid Cases =  37 ")) << c.options;
    }
    // Counts and percents correct both weighted.
    // R: p <- predict(lda(factor(g) ~ x1 + x2 + x3, dw)); t <- table(dw$g, p$class); 100 * diag(t) /
    // rowSums(t)
    ASSERT_EQ(Run("1", "2,3,4", "FO=3 CM=Y PP=A"), "");
    const std::string matrix = "Classification Matrix (Number of cases classified in each group)";
    EXPECT_EQ(Row(matrix, "1"), (std::vector<std::string>{"66.7", "6", "0", "3"}));
    EXPECT_EQ(Row(matrix, "3"), (std::vector<std::string>{"72.2", "2", "3", "13"}));
    EXPECT_EQ(Row(matrix, "Total"), (std::vector<std::string>{"64.9", "10", "8", "19"}));
}

TEST_F(DiscriminantRunTest, RunsThatEndWithAMessage) {
    const struct {
        const char* dependent;
        const char* list;
        const char* options;
        std::vector<std::string> extra;
        std::vector<std::string> lines;
    } cases[] = {
        {"1", "2,6", "", {}, {"The following variables were alpha: 6. All variables must be numeric."}},
        // COPY reads the columns of X1: a within-groups correlation of 1.
        {"1", "2,7,3", "", {}, {"At least two variables are identical."}},
        // A data value without a label makes a group of one case.
        {"1",
         "2,3,4",
         "CC=D",
         {"41832391"},
         {"Not enough cases in category 4 ", "The data value that defines this category is: 4",
          "2 greater than the number of independent variables.", "Can't continue analysis."}},
        // NUDGE is blank in every record.
        {"1",
         "2,8",
         "",
         {},
         {"Independent variable 2  does not have any valid data for", "category 1 of the dependent variable.",
          "The data value that defines this category is: 1", "Can't continue analysis."}},
        // CODE has no labels; groups only from the data.
        {"9", "2,3", "CC=L", {}, {"There are fewer than 2 groups for the dependent variable."}},
    };
    for (const auto& c : cases) {
        Data(c.extra);
        Run(c.dependent, c.list, std::string("FE=2 SP=Y PR=Y CM=Y CV=Y ") + c.options);
        for (const std::string& line : c.lines)
            EXPECT_TRUE(Has(line)) << c.list << ": " << line;
        EXPECT_EQ(rtf.substr(rtf.size() - 3), "}\r\n") << c.list;
        EXPECT_FALSE(Has("Classification Matrix")) << c.list;
        EXPECT_EQ(procedure->SavedVariablesWritten, 0) << c.list;
        EXPECT_EQ(procedure->PredictFileWritten, 0) << c.list;
    }
    // CODE with groups from its data values: named after their codes.
    Data({});
    ASSERT_EQ(Run("9", "2,3,4", "CC=D FO=3 CM=Y"), "");
    EXPECT_TRUE(Has("3\\tab Group Code 3\\tab 7\\tab 0.333\\par"));
}

TEST_F(DiscriminantRunTest, MoreThanTwentyFourGroups) {
    std::string labels;
    for (int code = 1; code <= 25; ++code)
        labels += std::to_string(code) + "=Group " + std::to_string(code) + "^^";
    codebook->VarResponses[1] = labels;
    Run("1", "2,3,4", "");
    EXPECT_TRUE(Has("Too many different value labels for the dependent variable."));
    // Labels for codes no record has leave without a word.
    codebook->VarResponses[1] = "1=Low^^2=Mid^^3=High^^4=Spare^^5=Spare too^^";
    ASSERT_EQ(Run("1", "2,3,4", "FO=3"), "");
    EXPECT_FALSE(Has("Spare"));
    EXPECT_TRUE(Has("3\\tab High\\tab 7\\tab 0.333\\par"));
}

TEST_F(DiscriminantRunTest, ConstantWithinGroupsEndsTheRun) {
    // NUDGE (column 10) holds the group's own code: no spread within groups.
    std::string text;
    for (const char* r : kCases)
        text += std::string(r) + "x" + std::string(1, r[0]) + "\r\n";
    procedure->DataPath = project.Write("Trial.dat", text);
    Run("1", "2,8,3", "");
    EXPECT_TRUE(Has("The standard deviation of independent variable 2 is zero."));
}

TEST_F(DiscriminantRunTest, DependentVariablesEndWithAMessage) {
    // NUDGE (columns 10-11) holds x1 + x2: no pair correlates above 0.9999,
    // but the three together leave no within-groups variance.
    codebook->VarFormats[8] = "N2";
    std::string text;
    for (const char* r : kCases) {
        const std::string record(r);
        const int sum = std::stoi(record.substr(1, 2)) + std::stoi(record.substr(3, 2));
        text += record + "x" + std::to_string(sum) + "\r\n";
    }
    procedure->DataPath = project.Write("Trial.dat", text);
    Run("1", "2,3,8", "FO=3 CV=Y SP=Y PR=Y");
    EXPECT_TRUE(
        Has("Variable V8 has no variance within the groups beyond what the variables before it hold"));
    EXPECT_TRUE(
        Has("No predicted groups or prediction model were saved: the selection ended without a model."));
    EXPECT_FALSE(Has("Canonical Variable Summary"));
    EXPECT_EQ(procedure->SavedVariablesWritten, 0);
    EXPECT_EQ(procedure->PredictFileWritten, 0);
    // Stepwise, the third of the three is never a candidate once two are in.
    ASSERT_EQ(Run("1", "8,2,3", "FE=.01 FR=0 PS=Y CO=Y"), "");
    EXPECT_EQ(Count(rtf, " Entered\\tab Wilks"), 2);
    EXPECT_TRUE(Has("No other variables met the significance level for entry or removal"));
}

TEST_F(DiscriminantRunTest, BlanksWithAndWithoutMeanSubstitution) {
    // Record 22 has no x2; record 23 no group.
    Data({"128  413", " 2030413"});
    ASSERT_EQ(Run("1", "2,3,4", "FO=3 DS=B"), "");
    EXPECT_TRUE(Has("Number of Valid Cases =  21 "));
    EXPECT_TRUE(Has("Number of Missing Cases =  2 "));
    EXPECT_TRUE(Has("Number of Missing Cases for Group =  1 "));
    EXPECT_TRUE(Has("\\ul Descriptive Statistics for Group:  High\\ulnone "));
    ASSERT_EQ(Run("1", "2,3,4", "FO=3 DS=Y MS=Y"), "");
    EXPECT_TRUE(Has("Number of Valid Cases =  22 "));
    EXPECT_TRUE(Has("Number of Missing Cases =  1 "));
    EXPECT_TRUE(Has("  (Mean substitution used 1 times)"));
    // R: mean(c(d$x2, 30.5714285714)), the group mean of Low put in: 30.935
    EXPECT_TRUE(Has("\\tab Basket \\{size\\}\\tab 30.935\\tab"));
}

// Without mean substitution the second pass's sums are gathered with the
// first pass, by each part's own groups: they must come out as the second
// pass reads them, which it still does with mean substitution (that has
// nothing to put in here, every case of a group that stays being complete).
// Among the cases: a group made from the data (CC=D) in several parts, a
// label group whose only case has no values (it leaves, its case missing),
// a blank group, a record that ends inside its last field and, with labels
// only, a code without one.
TEST_F(DiscriminantRunTest, GatheredSumsAgreeWithASecondPass) {
    codebook->VarResponses[1] = "1=Low^^2=Mid^^3=High^^4=Spare^^";
    const char* const extra[] = {"72531401", "4      1", "72333412", " 2030413",
                                 "328374",   "72935431", "72132461", "72736421"};
    std::string text;
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        text += std::string(kCases[i]) + "x\r\n";
        if (i % 2 == 1 && i / 2 < std::size(extra)) text += std::string(extra[i / 2]) + "\r\n";
    }
    procedure->DataPath = project.Write("Trial.dat", text);
    const struct {
        const char* dependent;
        const char* options;
        const char* weight;
        const char* missing; // the missing cases, all groups
    } cases[] = {
        {"1", "CC=L", "", "Number of Missing Cases =  7 "},
        {"1", "CC=D", "", "Number of Missing Cases =  2 "},
        {"1", "CC=D", "5", "Number of Missing Cases =  4 "},
        // CODE: the same codes as text, every group from the data.
        {"9", "CC=D", "", "Number of Missing Cases =  2 "},
    };
    for (const auto& c : cases) {
        procedure->WeightVariable = c.weight;
        const std::string options = std::string("FO=3 DS=B CM=Y CV=Y GM=Y DP=4 ") + c.options;
        std::string one;
        for (const int parts : {1, 3, 4}) {
            ForceSplitDataPassParts(parts);
            const std::string label = std::string(c.dependent) + " " + options + " " + c.weight + ", " +
                                      std::to_string(parts) + " parts";
            ASSERT_EQ(Run(c.dependent, "2,3,4", options + " MS=Y"), "") << label;
            const std::string twoPasses = rtf;
            ASSERT_EQ(Run(c.dependent, "2,3,4", options), "") << label;
            EXPECT_TRUE(rtf == twoPasses) << label;
            EXPECT_TRUE(Has(c.missing)) << label;
            EXPECT_EQ(Has("Group Code 7"), std::string(c.options) == "CC=D") << label;
            EXPECT_FALSE(Has("Spare")) << label;
            if (parts == 1) one = rtf;
            EXPECT_TRUE(rtf == one) << label;
        }
        ForceSplitDataPassParts(0);
    }
    procedure->WeightVariable.clear();
}

// The classification goes over the cases the first pass kept: held in
// memory, spilled to work files (blocks of three cases, no memory, or a
// little) and, as before, read from the data file again must give the same
// document, with the incorrect classifications listed by their record
// numbers across the parts, and the same prediction model file (the last
// case's scores). The data as above: groups that leave, a blank group, a
// group from the data, a short record, blanks for mean substitution.
TEST_F(DiscriminantRunTest, ClassificationFromTheKeptCasesAsFromTheFile) {
    codebook->VarResponses[1] = "1=Low^^2=Mid^^3=High^^4=Spare^^";
    const char* const extra[] = {"72531401", "4      1", "72333412", " 2030413", "328374",
                                 "72935431", "128  413", "72736421", "3 73 382"};
    // The spare group's case has no values: with the record number among
    // the variables it would stay, without values for the others.
    const auto write = [&](bool spare) {
        std::string text;
        for (std::size_t i = 0; i < std::size(kCases); ++i) {
            text += std::string(kCases[i]) + "x\r\n";
            if (i % 2 == 1 && i / 2 < std::size(extra) && (spare || extra[i / 2][0] != '4'))
                text += std::string(extra[i / 2]) + "\r\n";
        }
        procedure->DataPath = project.Write("Trial.dat", text);
    };
    const struct {
        const char* dependent;
        const char* list;
        const char* options;
        const char* weight;
    } cases[] = {
        {"1", "2,3,4", "CC=L", ""},
        {"1", "2,3,4", "CC=D MS=Y", "5"},
        // A model of x1 and x3: not every variable, the list's order.
        {"1", "4,3,2", "CC=L FE=2 FR=1.9", ""},
        {"1", "2,3,4", "CC=D FE=2 FR=1.9 MS=Y", "5"},
        // Groups from the data only, by their text.
        {"9", "2,3,4", "CC=D MS=Y", "5"},
        // The record number as a variable: one part.
        {"1", "2,0,4", "CC=D", "5"},
    };
    const std::string predict = project.Path() + "/analyst-Predict";
    for (const auto& c : cases) {
        procedure->WeightVariable = c.weight;
        write(std::string(c.list).find('0') == std::string::npos);
        const std::string options = std::string("FO=3 CM=Y IC=Y PR=Y DP=6 ") + c.options;
        for (const int parts : {1, 3, 4}) {
            ForceSplitDataPassParts(parts);
            const std::string label = std::string(c.dependent) + " by " + c.list + " " + options + " " +
                                      c.weight + ", " + std::to_string(parts) + " parts";
            SetDiscriminantCaseCopy(false);
            ASSERT_EQ(Run(c.dependent, c.list, options), "") << label;
            EXPECT_FALSE(LastDiscriminantCaseCopyUse().Copy) << label;
            const std::string fromFile = rtf;
            const std::string modelFromFile = ReadFile(predict);
            ASSERT_TRUE(Has("Classification Matrix")) << label;
            ASSERT_TRUE(Has("was incorrectly classified")) << label;
            // In memory; in work files only; a part's first blocks in memory
            // (one part), the rest in its work file.
            const struct { std::size_t memory, blockRows; } ways[] = {{0, 0}, {1, 3}, {400, 3}};
            for (const auto& way : ways) {
                SetDiscriminantCaseCopy(true, way.memory, way.blockRows);
                ASSERT_EQ(Run(c.dependent, c.list, options), "") << label;
                const DiscriminantCaseCopyUse use = LastDiscriminantCaseCopyUse();
                EXPECT_TRUE(use.Copy) << label;
                EXPECT_EQ(use.FileBlocks > 0, way.memory != 0) << label << ", memory " << way.memory;
                if (way.memory == 1) {
                    EXPECT_EQ(use.MemoryBytes, 0u) << label;
                } else if (way.memory == 0 || parts == 1) {
                    EXPECT_GT(use.MemoryBytes, 0u) << label << ", memory " << way.memory;
                }
                EXPECT_TRUE(rtf == fromFile) << label << ", memory " << way.memory;
                EXPECT_EQ(ReadFile(predict), modelFromFile) << label << ", memory " << way.memory;
            }
        }
    }
    SetDiscriminantCaseCopy(true);
    ForceSplitDataPassParts(0);
    procedure->WeightVariable.clear();
    // The work files go with the run.
    for (const auto& entry : std::filesystem::directory_iterator(project.Path()))
        EXPECT_EQ(entry.path().filename().string().find("DiscriminantWork"), std::string::npos)
            << entry.path();
}

TEST_F(DiscriminantRunTest, SavedVariablesMergeLineForLine) {
    Data({" 1830413"});
    ASSERT_EQ(Run("1", "2,3,4", "FO=3 SP=Y FH=3 DP=2 CV=Y"), "");
    EXPECT_EQ(procedure->SavedVariablesWritten, -1);
    EXPECT_EQ(procedure->SavedVariablesHandling, 3);
    const std::string codebookText = ReadFile(procedure->SavedVariablesPath + ".cod");
    EXPECT_NE(
        codebookText.find("Name = Predicted\r\nFormat = N1\r\nStartingColumn = 1\r\n"
                          "Question = Predicted: Spending group\r\nResponse = 1=Low^^2=Mid^^3=High^^\r\n"),
        std::string::npos);
    EXPECT_NE(codebookText.find("Name = Canon2\r\nFormat = N6.2\r\nStartingColumn = 8 \r\n"),
              std::string::npos);
    const std::vector<std::string> lines = LinesOf(ReadFile(procedure->SavedVariablesPath + ".dat"));
    ASSERT_EQ(lines.size(), 22u); // one line per record
    // R: p <- predict(lda(factor(g) ~ x1 + x2 + x3, d)); p$class; round(p$x, 2) (signs per function)
    const char* const predicted = "113121122213123321233";
    const double scores[3][2] = {{-0.78, 1.54}, {-1.22, 0.59}, {0.21, 0.11}};
    double sign[2] = {1, 1};
    for (int k = 0; k < 2; ++k)
        sign[k] = Val(lines[0].substr(static_cast<std::size_t>(1 + 6 * k), 6)) * scores[0][k] < 0 ? -1 : 1;
    for (std::size_t i = 0; i < 21; ++i) {
        ASSERT_EQ(lines[i].size(), 13u) << i;
        EXPECT_EQ(lines[i][0], predicted[i]) << i;
        if (i >= 3) continue;
        for (int k = 0; k < 2; ++k)
            EXPECT_NEAR(sign[k] * Val(lines[i].substr(static_cast<std::size_t>(1 + 6 * k), 6)), scores[i][k],
                        0.006)
                << i;
    }
    EXPECT_EQ(lines[21], std::string(13, ' ')); // the record without a group

    // The study's codebook reader takes the saved codebook as it is written.
    int16_t flag = 0;
    std::string message;
    ReadCodeBook(0, procedure->SavedVariablesPath, flag, message);
    ASSERT_EQ(flag, 0) << message;
    EXPECT_EQ(Codebook().VarCount, 3);
    EXPECT_EQ(Codebook().VarNames[3], "Canon2");
    EXPECT_EQ(Codebook().VarStartColumns[3], 8);
    ResetCodebook();
}

TEST_F(DiscriminantRunTest, AFailedSaveLeavesTheEarlierFileAsItWas) {
    ASSERT_EQ(Run("1", "2,3,4", "FO=3 SP=Y DP=2"), "");
    const std::string dat = procedure->SavedVariablesPath + ".dat";
    const std::string before = ReadFile(dat);
    ASSERT_FALSE(before.empty());
    // The codebook half cannot be replaced: a folder stands in its place.
    const std::string cod = procedure->SavedVariablesPath + ".cod";
    ASSERT_EQ(std::remove(cod.c_str()), 0);
    ASSERT_TRUE(std::filesystem::create_directory(cod));
    procedure->SavedVariablesWritten = 0;
    // The refusal is a line of the results, below the tables; the run goes on.
    EXPECT_EQ(Run("1", "2,3,4", "FO=3 SP=Y DP=4"), "");
    EXPECT_NE(rtf.find("The saved variables cannot be written to "), std::string::npos) << rtf;
    EXPECT_TRUE(rtf.ends_with("}\r\n"));
    EXPECT_EQ(procedure->SavedVariablesWritten, 0);
    EXPECT_EQ(ReadFile(dat), before);
    for (const auto& entry : std::filesystem::directory_iterator(project.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".analyst-Residuals"), std::string::npos)
            << "a temporary file was left: " << entry.path();
}

TEST_F(DiscriminantRunTest, PredictModeWritesTheModelFile) {
    ASSERT_EQ(Run("1", "2,3,4", "FE=2 PR=Y DP=3 PP=(1=.5 2=.3 3=.2)"), "");
    EXPECT_EQ(procedure->PredictFileWritten, -1);
    const std::string text = ReadFile(project.Path() + "/analyst-Predict");
    const std::optional<DiscriminantModel> model = ReadDiscriminantModelText(text);
    ASSERT_TRUE(model.has_value());
    // The model of x1 and x3 in list order, with their labels.
    EXPECT_EQ(model->Labels, (std::vector<std::string>{"Visits", "Distance"}));
    EXPECT_EQ(model->GroupLines, (std::vector<std::string>{"1 = Low", "2 = Mid", "3 = High"}));
    // R: predict(lda(factor(g) ~ x1 + x3, d, prior = c(.5, .3, .2)), data.frame(x1 = 25, x3 = 40))$posterior
    const std::vector<double> p = DiscriminantProbabilities(*model, {25.0, 40.0});
    EXPECT_NEAR(p[0], kPosterior[0], 1e-9);
    EXPECT_NEAR(p[1], kPosterior[1], 1e-9);
    EXPECT_NEAR(p[2], kPosterior[2], 1e-9);
    // A run stopped at once writes no model.
    procedure->PredictFileWritten = 0;
    std::remove((project.Path() + "/analyst-Predict").c_str());
    Run("1", "2,3,4", "FE=2 PR=Y", true);
    EXPECT_EQ(procedure->PredictFileWritten, 0);
    EXPECT_EQ(ReadFile(project.Path() + "/analyst-Predict"), "");
}

} // namespace
