// CLUSTER run on a small study through its run context: the variables
// block, tree diagram, sizes, centroids and membership against R, the
// criterion function table, k-means, the refusals, weights, mean
// substitution, standardization and the saved membership variable.

#include "analysis/procedures/cluster/ClusterAnalysis.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "analysis/procedure/ProcedureState.h"
#include "base/SafeFile.h"
#include "support/procedure/ProcedureRunFixture.h"

namespace {

// Study: 1 X1 N4.1, 2 X2 N4.1, 3 X3 N4.1, 4 W N4.1 (weight), 5 NAME A2,
// 6 E N2 (always blank).
// R: set.seed(7); X <- matrix(round(runif(36, 0, 50), 1), 12, 3)
const std::vector<std::string> kRecords = {
    "49.438.649.4 1.0ab", "19.9 4.8 3.3 1.0ab", " 5.822.731.4 1.0ab", " 3.5 4.224.5 1.0ab",
    "12.228.048.6 1.0ab", "39.6 0.418.1 1.0ab", "17.049.334.0 1.0ab", "48.615.813.2 1.0ab",
    " 8.332.0 9.3 1.0ab", "23.014.8 9.3 1.0ab", " 8.649.819.0 1.0ab", "11.645.342.4 1.0ab",
};

// Ends each record with CR LF and the whole text with a 0x1A byte, the old DOS end-of-file mark,
// so the run has to read past neither.
std::string DataText(const std::vector<std::string>& records) {
    std::string text;
    for (const std::string& r : records)
        text += r + "\r\n";
    return text + "\x1a";
}

// Gives every test the same twelve records and six variables, and a Run that fills in the
// procedure, runs CLUSTER and reads the results back. Settings made on the procedure stay there
// from one Run to the next within a test, so a test that sets a weight must clear it before an
// unweighted run.
class ClusterAnalysisTest : public ProcedureRunTest {
protected:
    void SetUp() override {
        ProcedureRunTest::SetUp();
        DefineVariables({{"X1", "N4.1", 1, "First score"},
                         {"X2", "N4.1", 5, "Second score"},
                         {"X3", "N4.1", 9, "Third score"},
                         {"W", "N4.1", 13, "Weight"},
                         {"NAME", "A2", 17, "Name"},
                         {"E", "N2", 19, "Empty"}});
        UseData(kRecords);
        procedure->HeadingText = "Clusters";
    }

    void UseData(const std::vector<std::string>& records) {
        // Writes under the same file name each time, so new records replace the old ones and count
        // from the next Run on.
        procedure->DataPath = project.Write("Study.dat", DataText(records));
    }

    // Returns the run's error message, which is empty when nothing was refused. The same variable
    // list goes into both list fields.
    std::string Run(const std::string& options, const std::string& list = "1,2,3") {
        procedure->ProcedureType = kProcCluster;
        procedure->CurrentVariable2 = list;
        procedure->ProcedureVarList = list;
        procedure->ProcedureOptions = options;
        // The procedure must be filled in before this point, and the results read only after the
        // analysis, so that the checks on rtf see this run and not the one before.
        NewRun();
        RunClusterAnalysis(*run);
        ReadResults();
        return run->Errors.ErrorMessage;
    }

    std::string Saved(const std::string& ending) const {
        std::string text;
        ReadWholeFile(procedure->SavedVariablesPath + ending, text);
        return text;
    }
};

TEST_F(ClusterAnalysisTest, WardSolutionAgreesWithR) {
    // TY=2 is Ward's method, as the title below shows; NC=3 asks for three clusters and DP=4 for
    // four decimals.
    EXPECT_EQ(Run("TY=2 NC=3 CC=Y CM=Y TD=Y DS=Y DP=4"), "");
    EXPECT_TRUE(rtf.ends_with("}\r\n"));
    EXPECT_EQ(run->Procedure.TOCEntry, "Cluster Analysis Using Ward's Method\t 1");
    // colMeans(X); apply(X, 2, sd)
    EXPECT_TRUE(Has("V1\\tab First score\\tab 20.6250\\tab 16.3816")) << rtf;
    EXPECT_TRUE(Has("\\tab 25.2083\\tab 15.8501"));
    EXPECT_TRUE(Has("Number of Valid Cases = 12 "));
    EXPECT_TRUE(Has("Response Percent = 100.0 %"));
    EXPECT_TRUE(Has("\\ul Hierarchical Tree Diagram\\ulnone "));
    EXPECT_TRUE(Has("ID No.   1   2   3"));
    // The column ruler stands both above and below the diagram.
    EXPECT_EQ(Count(rtf, "ID No."), 2);
    // cutree(hclust(dist(X)^2, "ward.D"), 3): {3 5 7 9 11 12}, {1},
    // {2 4 6 8 10}, numbered by their place on the tree.
    EXPECT_TRUE(Has("\\tab 1\\tab  6 \\par \\tab 2\\tab  1 \\par \\tab 3\\tab  5 \\par ")) << rtf;
    // Their colMeans.
    EXPECT_TRUE(Has("\\qj 1\\cell \\pard \\intbl \\qr 10.5833\\cell 37.8500\\cell 30.7833\\cell "));
    // Cluster 2 holds case 1 alone, so its centroid is that record unchanged, and the distance
    // checked below is zero.
    EXPECT_TRUE(Has("\\qj 2\\cell \\pard \\intbl \\qr 49.4000\\cell 38.6000\\cell 49.4000\\cell "));
    EXPECT_TRUE(Has("\\qj 3\\cell \\pard \\intbl \\qr 26.9200\\cell 8.0000\\cell 13.6800\\cell "));
    EXPECT_TRUE(Has("\\qr V1\\cell V2\\cell V3\\cell "));
    // sqrt(sum((X[i, ] - C[cl[i], ])^2)) for cases 3 and 2, case 1 alone.
    EXPECT_TRUE(Has("1\\tab 3\\tab 15.8992\\par "));
    // Case 2 (19.9, 4.8, 3.3) lies 7.02, 3.2 and 10.38 from the centroid of cluster 3; the squares
    // add up to 167.2648, whose root is 12.9331.
    EXPECT_TRUE(Has("3\\tab 2\\tab 12.9331\\par "));
    EXPECT_TRUE(Has("2\\tab 1\\tab 0.0000\\par "));
    EXPECT_FALSE(Has("Criterion Function"));
}

TEST_F(ClusterAnalysisTest, AllLevelsEndWithTheCriterionTable) {
    // TY=5 with every level is Ward's hierarchy, and keeps its title.
    EXPECT_EQ(Run("TY=5 NC=99 CC=Y CM=Y SM=Y DP=4"), "");
    EXPECT_EQ(run->Procedure.TOCEntry,
              "Convergent K-Means Cluster Analysis Using Ward Cluster Analysis Centroids\t 1");
    // NC=99 is more than the twelve cases, so no single solution is reported: the sizes and the
    // iterations give way to one table over all levels.
    EXPECT_FALSE(Has("Cluster Size Table"));
    EXPECT_FALSE(Has("Summary of Iterations"));
    EXPECT_TRUE(Has("\\ul Criterion Function and Decomposition of Sum of Squares\\ulnone "));
    EXPECT_TRUE(Has("\\ql Clusters\\cell \\pard \\intbl \\qr Crit. Fnct.\\cell V1\\cell V2\\cell V3\\cell "));
    // h <- cumsum(hc$height) / 2; h / h[11]; within / total SS at 3 clusters
    EXPECT_TRUE(Has("\\qj 11\\cell \\pard \\intbl \\qr 0.0063\\cell 0.0049\\cell 0.0023\\cell 0.0128\\cell "))
        << rtf;
    // Three clusters are left after nine of the eleven merges: the within sum of squares is then
    // 3527.75 of a total of 9213.11, or 0.3829. The other columns are the same share for each
    // variable.
    EXPECT_TRUE(Has("\\qj 3\\cell \\pard \\intbl \\qr 0.3829\\cell 0.4474\\cell 0.2515\\cell 0.4803\\cell "));
    // With one cluster everything is within it, so each share is 1.
    EXPECT_TRUE(Has("\\qj 1\\cell \\pard \\intbl \\qr 1.0000\\cell 1.0000\\cell 1.0000\\cell 1.0000\\cell "));
    // SM=Y was given, but without one chosen solution there is no membership to save.
    EXPECT_EQ(run->Procedure.SavedVariablesWritten, 0);
}

TEST_F(ClusterAnalysisTest, KMeansReportsItsPassesAndSolution) {
    EXPECT_EQ(Run("TY=5 NC=3 CC=Y CM=Y IT=10 TD=Y DP=4"), "");
    // The Ward start is already stable: one pass without moves.
    EXPECT_TRUE(Has("\\ul Summary of Iterations\\ulnone "));
    EXPECT_TRUE(Has("\\ul Iteration\\tab Moves Across Clusters\\ulnone "));
    EXPECT_TRUE(Has("\\tab  1 \\tab  0 \\par ")) << rtf;
    // IT=10 is only an upper limit; a pass without moves ends the iterations.
    EXPECT_FALSE(Has("\\tab  2 \\tab "));
    // TD=Y has no effect here, since the k-means report carries no tree.
    EXPECT_FALSE(Has("Hierarchical Tree Diagram"));
    EXPECT_EQ(Count(rtf, "Cluster Size Table"), 1);
    EXPECT_TRUE(Has("\\qj 3\\cell \\pard \\intbl \\qr 26.9200\\cell 8.0000\\cell 13.6800\\cell "));
    // The listing runs by case number within each cluster.
    const auto first = rtf.find("1\\tab 3\\tab 15.8992");
    const auto next = rtf.find("1\\tab 5\\tab ");
    // Both positions must be found before they are compared: npos is the largest value, so a
    // missing second entry would otherwise pass as coming later.
    ASSERT_NE(first, std::string::npos) << rtf;
    ASSERT_NE(next, std::string::npos);
    EXPECT_LT(first, next);
    EXPECT_FALSE(Has("Criterion Function"));
}

TEST_F(ClusterAnalysisTest, RefusalsAndTooFewCases) {
    // An empty message means the run ends without an error and only the document tells of the
    // shortage; inResults then holds the text to look for. Where it is null, the message itself
    // must appear in the document.
    const struct {
        const char* list;
        std::vector<std::string> records;
        const char* message;
        const char* inResults;
    } cases[] = {
        {"1,5,2", kRecords, "The following variables were alpha: 5. All variables must be numeric.", nullptr},
        {"1,6", kRecords, "There is no numerical data for independent variable V6.", nullptr},
        {"1", kRecords, "There must be at least two variables in the analysis.", nullptr},
        // One variable and two cases: the case check comes first.
        {"1", {kRecords[0], kRecords[1]}, "", "N O T   E N O U G H   C A S E S"},
        // Three variables need five cases.
        {"1,2,3",
         {kRecords[0], kRecords[1], kRecords[2], kRecords[3]},
         "",
         "N O T   E N O U G H   C A S E S"},
    };
    for (const auto& c : cases) {
        UseData(c.records);
        EXPECT_EQ(Run("TY=2 NC=2", c.list), c.message) << c.list;
        EXPECT_TRUE(Has(c.inResults ? c.inResults : c.message)) << c.list;
        EXPECT_TRUE(rtf.ends_with("}\r\n"));
    }
}

TEST_F(ClusterAnalysisTest, SavedMembershipMergesBackLineForLine) {
    // Record 3 misses X2 (dropped), record 5 has weight 2.6 (three cases),
    // record 7 weight 0.4 (no case).
    std::vector<std::string> records = kRecords;
    // Four blanks take the place of X2, so the later fields keep their columns.
    records[2] = " 5.8    31.4 1.0ab";
    records[4] = "12.228.048.6 2.6ab";
    records[6] = "17.049.334.0 0.4ab";
    UseData(records);
    procedure->WeightVariable = "4";
    EXPECT_EQ(Run("TY=2 NC=3 SM=Y"), "");
    // Ten records are left after records 3 and 7; nine count once and record 5 three times, which
    // gives 12. Record 7 is not counted as missing.
    EXPECT_TRUE(Has("Number of Valid Cases = 12 "));
    EXPECT_TRUE(Has("Number of Missing Cases = 1 "));
    EXPECT_EQ(run->Procedure.SavedVariablesWritten, -1);
    const std::string cod = Saved(".cod");
    EXPECT_NE(cod.find("\r\n\r\nName = Cluster\r\nFormat = N1\r\nStartingColumn = 1\r\n"
                       "Question = Cluster Number\r\nResponse = \r\nMissingAllowed = 1\r\nCapsLock = 0\r\n"
                       "AutoAdvance = 1\r\n"),
              std::string::npos)
        << cod;
    EXPECT_TRUE(cod.starts_with("VersionNumber = "));
    const std::string dat = Saved(".dat");
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < dat.size();) {
        const std::size_t end = dat.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(dat.substr(at, end - at));
        at = end + 2;
    }
    // Records left out of the analysis still get a line, a blank one, so line i of the saved file
    // belongs to record i of the data.
    ASSERT_EQ(lines.size(), records.size());
    EXPECT_EQ(lines[2], " ");
    EXPECT_EQ(lines[6], " ");
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (i != 2 && i != 6) {
            EXPECT_TRUE(lines[i] >= "1" && lines[i] <= "3") << i << " " << lines[i];
        }
    // Case 1 stands apart from the others in every solution of three.
    EXPECT_NE(lines[0], lines[1]);

    // Ten clusters: two characters, the short numbers padded.
    UseData(kRecords);
    // The weight set above would otherwise still apply to this run.
    procedure->WeightVariable.clear();
    EXPECT_EQ(Run("TY=2 NC=10 SM=Y"), "");
    EXPECT_NE(Saved(".cod").find("Format = N2\r\n"), std::string::npos);
    const std::string wide = Saved(".dat");
    // Each of the twelve lines is two characters and CR LF.
    EXPECT_EQ(wide.size(), 12U * 4);
    EXPECT_NE(wide.find("10\r\n"), std::string::npos);
    EXPECT_NE(wide.find("1 \r\n"), std::string::npos);
}

TEST_F(ClusterAnalysisTest, StandardizedDataAndMeanSubstitution) {
    // scale(X): the distance of case 1 to the mean of all cases.
    EXPECT_EQ(Run("TY=3 NC=1 CM=Y SV=Y DP=4"), "");
    EXPECT_TRUE(Has("The data will be standardized."));
    EXPECT_TRUE(Has("\\tab 1\\tab  12 \\par "));
    // With one cluster the centroid is the mean of all cases, so the distance does not depend on
    // the merging method.
    EXPECT_TRUE(Has("1\\tab 1\\tab 2.4406\\par ")) << rtf;
    // Unstandardized: sqrt(sum((X[3, ] - colMeans(X))^2)).
    EXPECT_EQ(Run("TY=3 NC=1 CM=Y DP=4"), "");
    // Case 3 lies 14.825, 2.775 and 6.192 from the means; the squares add up to about 265.82,
    // whose root is 16.3039.
    EXPECT_TRUE(Has("1\\tab 3\\tab 16.3039\\par "));

    std::vector<std::string> records = kRecords;
    records[2] = " 5.8    31.4 1.0ab";
    UseData(records);
    EXPECT_EQ(Run("TY=2 NC=2 MS=Y"), "");
    // The blank X2 of record 3 is filled in, so the record stays among the valid cases instead of
    // being dropped.
    EXPECT_TRUE(Has("Number of Valid Cases = 12 "));
    EXPECT_TRUE(Has("(Mean Substitution Used 1 Times)"));
}

TEST_F(ClusterAnalysisTest, AFailedSaveStillFinishesTheDocument) {
    EXPECT_EQ(Run("TY=2 NC=3 SM=Y"), "");
    const std::string cod = procedure->SavedVariablesPath + ".cod";
    ASSERT_EQ(std::remove(cod.c_str()), 0);
    // A directory under the file's own name makes the next save fail, even for a user whom file
    // permissions would not stop.
    ASSERT_EQ(mkdir(cod.c_str(), 0700), 0);
    // The failed save is no error of the run: it is told in the document, which is still
    // completed, and the saved flag stays 0.
    EXPECT_EQ(Run("TY=2 NC=3 SM=Y"), "");
    EXPECT_TRUE(Has("The cluster membership variable could not be saved: "));
    EXPECT_TRUE(rtf.ends_with("}\r\n"));
    EXPECT_EQ(run->Procedure.SavedVariablesWritten, 0);
}

// The field is as wide as the number of clusters has digits, with the cluster number at the left
// and blanks after it. Cluster 0 stands for a case in no cluster and gives blanks only, at the
// same width, so all lines of the saved file are equally long.
TEST(ClusterMembershipFieldTest, WidthFollowsTheNumberOfClusters) {
    EXPECT_EQ(MembershipField(3, 9), "3");
    EXPECT_EQ(MembershipField(3, 10), "3 ");
    EXPECT_EQ(MembershipField(12, 12), "12");
    EXPECT_EQ(MembershipField(0, 12), "  ");
    EXPECT_EQ(MembershipField(0, 4), " ");
}

} // namespace
