// The FACTOR procedure run on a small study through its run context: the
// tables of a principal-component and varimax run, weights, mean
// substitution, the oblique solution, saved scores, and the runs that end
// with a message. Figures beside the R call that gave them; X is the
// twelve-case matrix of the stats tests (cases in rows, V1..V6 in columns).

#include "analysis/procedures/factor/Factor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "support/procedure/ProcedureRunFixture.h"

namespace {

const char* const kRatings[] = {"543265", "332423", "454354", "212512", "555166", "121421",
                                "434245", "343333", "223522", "545254", "322433", "443155"};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Study: 1..6 the ratings (N1, columns 1..6), 7 WT (N1, column 7), 8 NAME
// (A1, column 8), 9 COPY (N1, column 1: the same as variable 1), 10 FIXED
// (N1, column 9).
class FactorRunTest : public ProcedureRunTest {
protected:
    void SetUp() override {
        ProcedureRunTest::SetUp();
        DefineVariables({
            {"Q1", "N1", 1, "Speed {of} service"},
            {"Q2", "N1", 2, "Staff"},
            {"Q3", "N1", 3, "Quality"},
            {"Q4", "N1", 4, "Complaints"},
            {"Q5", "N1", 5, "Value"},
            {"Q6", "N1", 6, "Overall"},
            {"WT", "N1", 7, "Weight"},
            {"NAME", "A1", 8, "Name"},
            {"COPY", "N1", 1, "Copy"},
            {"FIXED", "N1", 9, "Fixed"},
        });
        procedure->HeadingText = "Trial";
        procedure->ProcedureType = 10;
        procedure->ProcedureTitle = "Ratings (#)";
        Data("1", {});
    }

    // The twelve cases with weight `weight`, then `extra` records as written.
    void Data(const std::string& weight, const std::vector<std::string>& extra) {
        std::string text;
        for (const char* r : kRatings)
            text += std::string(r) + weight + "x3\r\n";
        for (const std::string& r : extra)
            text += r + "\r\n";
        procedure->DataPath = project.Write("Trial.dat", text);
    }

    std::string Run(const std::string& list, const std::string& options, bool stop = false) {
        procedure->CurrentVariable2 = list;
        procedure->ProcedureVarList = list;
        procedure->ProcedureOptions = options;
        NewRun();
        if (stop) run->Control.RequestStop();
        RunFactorAnalysis(*run);
        ReadResults();
        return run->Errors.ErrorMessage;
    }

    // The body row of a loadings or correlation table: label, then cells.
    bool HasRow(const std::string& label, const std::vector<std::string>& cells) const {
        std::string row = "\\intbl \\qj " + label + "\\cell \\pard \\intbl \\qr ";
        for (const std::string& c : cells)
            row += c + "\\cell ";
        return Has(row);
    }
};

const char* const kSix = "1,2,3,4,5,6";
const char* const kTwoFactors = "NF=2 EX=1 DP=3 PC=Y RF=.001 IT=100 TL=.0000001";

TEST_F(FactorRunTest, PrincipalComponentsVarimaxAndTables) {
    EXPECT_EQ(Run(kSix, std::string(kTwoFactors) + " DS=Y SC=Y"), "");
    EXPECT_TRUE(Has("\\ul Variables in the Analysis - Descriptive Statistics\\ulnone "));
    // R: colMeans(X)[1]; apply(X, 2, sd)[1]
    EXPECT_TRUE(Has("V1\\tab Speed \\{of\\} service\\tab 3.417\\tab 1.311"));
    EXPECT_TRUE(Has("Number of Valid Cases =  12 "));
    EXPECT_TRUE(Has("Response Percent = 100.0 %"));
    // R: cor(X)[2, 1], cor(X)[4, 3]
    EXPECT_TRUE(Has("\\ul Simple Correlation Matrix\\ulnone "));
    EXPECT_TRUE(HasRow("V2", {"", "0.794", "", "", "", ""}));
    EXPECT_TRUE(HasRow("V4", {"", "-0.833", "-0.799", "-0.674", "", ""}));
    // R: e <- eigen(cor(X)); e$vectors[, 1:2] %*% diag(sqrt(e$values[1:2])), columns to a positive sum
    EXPECT_TRUE(Has("\\ul Principal Component Factor Loadings\\ulnone "));
    EXPECT_TRUE(HasRow("V1", {"0.956", "0.060"}));
    EXPECT_TRUE(HasRow("V4", {"-0.924", "0.272"}));
    // R: e$values[1:2]; 100 * e$values / 6; cumsum (PSPP FACTOR /EXTRACTION=PC: 5.10 85.0% 91.2%)
    EXPECT_TRUE(Has("V1\\tab 0.918\\tab   PRIN1\\tab 5.099\\tab 85.0\\tab 85.0"));
    EXPECT_TRUE(Has("V2\\tab 0.797\\tab   PRIN2\\tab 0.372\\tab 6.2\\tab 91.2"));
    // R: varimax(L, normalize = TRUE)$loadings (PSPP /ROTATION=VARIMAX: .74 .60, -.91 -.32)
    EXPECT_TRUE(Has("\\ul Varimax Simple Structure Factor Loadings\\ulnone "));
    EXPECT_TRUE(HasRow("V1", {"0.744", "0.604"}));
    EXPECT_TRUE(HasRow("V4", {"-0.910", "-0.315"}));
    // R: colSums(V^2); 100 * colSums(V^2) / 6; rowSums(V^2)
    EXPECT_TRUE(Has("V1\\tab 0.918\\tab FACTOR1\\tab 3.505\\tab 58.4\\tab 58.4"));
    EXPECT_TRUE(Has("V3\\tab 0.982\\par"));
    EXPECT_EQ(procedure->TOCEntry, "Ratings \t 1");
    EXPECT_EQ(procedure->SavedVariablesWritten, 0);
}

TEST_F(FactorRunTest, CommunalityEstimatesSetTheTotalVariance) {
    const struct {
        const char* options;
        const char* line;
    } cases[] = {
        // R: eigen(cor(X))$values[1]; 100 * that / 6
        {"DI=1", "\\tab   PRIN1\\tab 5.099\\tab 85.0\\tab 85.0"},
        // R: R2 <- cor(X); diag(R2) <- 0; diag(R2) <- apply(abs(R2), 1, max);
        //    eigen(R2)$values[1]; 100 * that / sum(diag(R2))
        {"DI=2", "\\tab   PRIN1\\tab 4.991\\tab 93.6\\tab 93.6"},
        // R: R3 <- cor(X); diag(R3) <- 1 - 1 / diag(solve(cor(X))); the same
        {"DI=3", "\\tab   PRIN1\\tab 4.953\\tab 97.6\\tab 97.6"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(kSix, std::string(c.options) + " NF=1 EX=1 PC=Y DP=3 TL=.0000001"), "");
        EXPECT_TRUE(Has(c.line)) << c.options;
    }
}

TEST_F(FactorRunTest, PowerVectorAndCrossFactorSolutions) {
    EXPECT_EQ(Run(kSix, "TY=P NF=2 EX=1 CR=Y PC=Y DP=3"), "");
    // NF given: no principal components, the power vectors straight away.
    EXPECT_FALSE(Has("Principal Component Factor Loadings"));
    EXPECT_TRUE(Has("\\ul Orthogonal Power Vector Simple Structure Factor Loadings\\ulnone "));
    EXPECT_TRUE(Has("\\ul Weighted Cross-Factor Simple Structure Factor Loadings\\ulnone "));
    EXPECT_EQ(Count(rtf, "\\ul Variance and Proportions\\ulnone "), 2);
    EXPECT_TRUE(Has("\\tab FACTOR2\\tab "));
    EXPECT_FALSE(Has("\\tab FACTOR3\\tab "));
}

TEST_F(FactorRunTest, WeightsCountCasesAndMissingValues) {
    const std::string options = std::string(kTwoFactors) + " DS=Y";
    Run(kSix, options);
    const std::string plain = rtf;
    // Weights of 2 double the counts and keep the loadings.
    Data("2", {});
    procedure->WeightVariable = "7";
    Run(kSix, options);
    EXPECT_TRUE(Has("Number of Valid Cases =  24 "));
    EXPECT_TRUE(HasRow("V1", {"0.744", "0.604"}));

    // A record with a blank: dropped whole, or completed by the mean.
    procedure->WeightVariable = "";
    Data("1", {" 33333"});
    Run(kSix, options);
    EXPECT_TRUE(Has("Number of Missing Cases =  1 "));
    EXPECT_TRUE(Has("Response Percent = 92.3 %"));
    EXPECT_TRUE(HasRow("V1", {"0.744", "0.604"}));
    Run(kSix, options + " MS=Y SC=Y");
    EXPECT_TRUE(Has("Number of Valid Cases =  13 "));
    EXPECT_TRUE(Has("(Mean Substitution Used 1 Times)"));
    // R: X13 <- rbind(X, c(mean(X[, 1]), 3, 3, 3, 3, 3)); cor(X13)[2, 1]; eigen(cor(X13))$values[1]
    EXPECT_TRUE(HasRow("V2", {"", "0.793", "", "", "", ""}));
    EXPECT_TRUE(Has("\\tab   PRIN1\\tab 5.088\\tab "));
}

TEST_F(FactorRunTest, RunsThatEndWithAMessage) {
    struct Case {
        const char* list;
        const char* options;
        std::string message;
    };
    const Case cases[] = {
        {"1,8,2", "", "The following variables were alpha: 8. All variables must be numeric."},
        {"1,2,3,4,5,6,1,2,3,4,5", "",
         "Not enough cases. The number of records must be at least 2 greater "
         "than the number of variables."},
        {"1,10,2", "", "The standard deviation of variable 2 is zero."},
        {"1,9,2,3", "DI=3", "The correlation matrix is singular"},
        {"1,2,3,4,5,6", "NF=6 EX=1 OS=Y OT=.0000001", "Rerun with fewer factors."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.list, c.options), "") << c.list;
        EXPECT_NE(rtf.find(c.message), std::string::npos) << c.list << " " << c.options;
        EXPECT_EQ(rtf.substr(rtf.size() - 3), "}\r\n") << c.list;
    }
    // A variable without any value: blank column 9 in every record.
    codebook->VarStartColumns[10] = 12;
    Run("1,10,2", "");
    EXPECT_TRUE(Has("There is no numerical data for independent variable V10."));
}

TEST_F(FactorRunTest, ComponentThatDoesNotConvergeEndsTheExtraction) {
    // Eigenvalues 0.372 and 0.274: ten iterations on the square bring the
    // second component nowhere near a tolerance of 6e-7; the first stands.
    EXPECT_EQ(Run(kSix, "NF=3 EX=1 IT=1 TL=.0000001 PC=Y DP=3"), "");
    EXPECT_TRUE(Has("\\par Warning. Component 2 would not converge.\\par A higher iteration limit (IT)"));
    EXPECT_TRUE(Has("PRIN1\\cell \\intbl \\row"));
    EXPECT_FALSE(Has("PRIN2"));
    EXPECT_TRUE(Has("\\ul Varimax Simple Structure Factor Loadings\\ulnone "));
}

TEST_F(FactorRunTest, ObliqueSolutionAndItsCorrelations) {
    EXPECT_EQ(Run(kSix, std::string(kTwoFactors) + " OS=Y OC=Y OT=.15"), "");
    // R (markers within .15 of each variable's largest absolute varimax loading):
    // M <- (mx - abs(Lv) <= .15) * sign(Lv); V <- S %*% sweep(Psi, 2, sqrt(diag(Psi)), "/")
    EXPECT_TRUE(Has("\\ul Oblique Simple Structure Factor Loadings\\ulnone "));
    EXPECT_TRUE(HasRow("V3", {"-0.196", "0.571"}));
    EXPECT_TRUE(HasRow("V4", {"-0.533", "0.160"}));
    // R: cor(V)[2, 1]
    EXPECT_TRUE(Has("\\ul Oblique Factor Correlation Matrix\\ulnone "));
    // k = 2: one row (FACT2) and one column (FACT1).
    EXPECT_TRUE(HasRow("FACT2", {"", "-0.613"}));
    EXPECT_FALSE(Has("FACT1\\cell \\pard"));
}

TEST_F(FactorRunTest, SavedScoresMergeLineForLine) {
    // The blank record takes no part in the analysis but keeps its line.
    Data("1", {" 33333"});
    EXPECT_EQ(Run(kSix, "SS=Y DP=2 FH=3 NF=2 EX=1 RF=.001 IT=100 TL=.0000001"), "");
    EXPECT_EQ(procedure->SavedVariablesWritten, -1);
    EXPECT_EQ(procedure->SavedVariablesHandling, 3);
    const std::string codebookText = ReadFile(procedure->SavedVariablesPath + ".cod");
    EXPECT_NE(codebookText.find("\r\nName = Factor 2\r\nFormat = N6.2\r\nStartingColumn = 7 \r\n"),
              std::string::npos);
    const std::string data = ReadFile(procedure->SavedVariablesPath + ".dat");
    std::vector<std::string> lines;
    std::istringstream in(data);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 13u); // one line per record
    // R: round((scale(X) %*% V)[1:2, ], 2), V the varimax loadings
    EXPECT_EQ(lines[0], "  3.89  2.23\r");
    EXPECT_EQ(lines[1], " -2.52 -1.92\r");
    EXPECT_EQ(lines[12], std::string(12, ' ') + "\r"); // the record with a blank

    // The study's codebook reader takes the saved codebook as it is written.
    int16_t flag = 0;
    std::string message;
    ReadCodeBook(0, procedure->SavedVariablesPath, flag, message);
    ASSERT_EQ(flag, 0) << message;
    EXPECT_EQ(Codebook().VarCount, 2);
    EXPECT_EQ(Codebook().VarNames[2], "Factor 2");
    EXPECT_EQ(Codebook().VarFormats[2], "N6.2");
    EXPECT_EQ(Codebook().VarStartColumns[2], 7);
    ResetCodebook();

    // A run that ends with a message saves nothing, whatever FH says.
    procedure->SavedVariablesWritten = 0;
    Run("1,10,2", "SS=Y FH=3");
    EXPECT_EQ(procedure->SavedVariablesWritten, 0);
    // An earlier procedure's FH does not carry into a run without one.
    procedure->SavedVariablesHandling = 3;
    Run(kSix, kTwoFactors);
    EXPECT_EQ(procedure->SavedVariablesHandling, 2);
}

TEST_F(FactorRunTest, AFailedSaveLeavesTheEarlierScoresAsTheyWere) {
    const std::string options = "SS=Y DP=2 NF=2 EX=1 RF=.001 IT=100 TL=.0000001";
    EXPECT_EQ(Run(kSix, options), "");
    const std::string dat = procedure->SavedVariablesPath + ".dat";
    const std::string before = ReadFile(dat);
    ASSERT_FALSE(before.empty());
    // The codebook half cannot be replaced: a folder stands in its place.
    const std::string cod = procedure->SavedVariablesPath + ".cod";
    ASSERT_EQ(std::remove(cod.c_str()), 0);
    ASSERT_TRUE(std::filesystem::create_directory(cod));
    procedure->SavedVariablesWritten = 0;
    // The refusal is a line of the results, below the tables; the run goes on.
    EXPECT_EQ(Run(kSix, options + " DP=3"), "");
    EXPECT_GT(rtf.find("The factor scores cannot be written to "), rtf.find("Factor")) << rtf;
    EXPECT_NE(rtf.find("The factor scores cannot be written to "), std::string::npos) << rtf;
    EXPECT_TRUE(rtf.ends_with("}\r\n"));
    EXPECT_EQ(procedure->SavedVariablesWritten, 0);
    EXPECT_EQ(ReadFile(dat), before);
    for (const auto& entry : std::filesystem::directory_iterator(project.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".analyst-Residuals"), std::string::npos)
            << "a temporary file was left: " << entry.path();
}

TEST_F(FactorRunTest, StopLeavesNoDocument) {
    Run(kSix, kTwoFactors, true);
    EXPECT_TRUE(rtf.empty());
}

} // namespace

TEST_F(FactorRunTest, TheTimeItemIsTheRecordNumber) {
    // Variable 0 takes each record's number in the file, 1 to 12.
    // R: M <- cbind(1:12, X[, 1], X[, 2]); mean(1:12); sd(1:12); round(cor(M), 3);
    //    eigen(cor(M))$values: 1.8170396 0.9791009 0.2038595
    EXPECT_EQ(Run("0,1,2", "NF=1 EX=1 PC=Y DP=3 DS=Y SC=Y TL=.0000001"), "");
    EXPECT_TRUE(Has("V0\\tab V0\\tab 6.500\\tab 3.606"));
    EXPECT_TRUE(Has("Number of Valid Cases =  12 "));
    EXPECT_TRUE(HasRow("V1", {"", "-0.067", ""}));
    EXPECT_TRUE(HasRow("V2", {"", "-0.127", "0.794"}));
    EXPECT_TRUE(Has("\\tab   PRIN1\\tab 1.817\\tab "));
}
