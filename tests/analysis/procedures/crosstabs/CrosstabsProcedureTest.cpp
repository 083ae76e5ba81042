// CROSSTABS run end to end over a small study written by the test: options,
// counting, control variables, the printed statistics, the page blocks of a
// wide table, escaping, and what failures and stops leave behind.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/procedure/RunContext.h"
#include "analysis/procedures/SplitDataPass.h"
#include "analysis/procedures/crosstabs/Crosstabs.h"
#include "base/SafeFile.h"
#include "study/CodebookFile.h"
#include "support/procedure/ProcedureRunFixture.h"

namespace {

struct Variable {
    std::string name;
    std::string format;
    int start;
    std::string question;
    std::string responses;
};

// Variables of the study: ID 1-4, AGEGRP 5, OPINION 6, REGION 7-11 (text),
// WEIGHT 12-14, WIDE 15-16 (a variable of many codes), RATING 17 (long labels).
const std::vector<Variable> kVariables = {
    {"ID", "N4", 1, "Respondent", ""},
    {"AGEGRP", "N1", 5, "Age group", "1=Young^^2=Middle^^3=Old^^"},
    {"OPINION", "N1", 6, "Opinion", "1=Agree^^2=Neutral^^3=Disagree^^"},
    {"REGION", "A5", 7, "Region", "North=North^^South=South^^"},
    {"WEIGHT", "N3.1", 12, "Weight", ""},
    {"WIDE", "N2", 15, "Wide {code} \\ list", ""},
    {"RATING", "N1", 17, "Rating", "1=Neither satisfied nor dissatisfied^^2=Satisfied^^"},
};

std::string Record(int id, int age, int opinion, const std::string& region, const std::string& weight,
                   const std::string& wide = "") {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%4d%1d%1d%-5s%3s%2s", id, age, opinion, region.c_str(),
                  weight.c_str(), wide.c_str());
    return buffer;
}

class CrosstabsProcedureTest : public ProcedureRunTest {
protected:
    // The study is read from its codebook file into the program's tables.
    CrosstabsProcedureTest() : ProcedureRunTest(RunStateHome::Program) {}
    void TearDown() override {
        ForceSplitDataPassParts(0);
        ProcedureRunTest::TearDown();
    }

    // Writes the study with these records and prepares a crosstab request.
    void Study(const std::vector<std::string>& records, const std::string& row, const std::string& column,
               const std::string& controls = "", const std::string& options = "") {
        std::ostringstream cod;
        cod << "Version: 12.0\r\nLast Modified: 01-01-2025\r\n\r\n";
        for (const Variable& v : kVariables)
            cod << "Name = " << v.name << "\r\nFormat = " << v.format << "\r\nStartingColumn = " << v.start
                << " \r\nQuestion = " << v.question << "\r\nResponse = " << v.responses
                << "\r\nMissingAllowed = 0 \r\nCapsLock = 0 \r\nAutoAdvance = 0 \r\n\r\n";
        const std::string stem = project.Path() + "/Survey";
        ASSERT_TRUE(ReplaceFile(stem + ".cod", cod.str()));
        std::string data;
        for (const std::string& r : records)
            data += r + "\r\n";
        data += '\x1a';
        ASSERT_TRUE(ReplaceFile(stem + ".dat", data));
        int16_t flag = 0;
        std::string message;
        ReadCodeBook(0, stem, flag, message);
        ASSERT_EQ(flag, 0) << message;
        ProcedureState& p = Procedure();
        p.DataPath = stem + ".dat";
        p.CodebookPaths[0] = stem;
        p.StudyVariableCount = static_cast<int>(kVariables.size());
        p.VariableCount = p.StudyVariableCount;
        p.CurrentVariable1 = row;
        p.CurrentVariable2 = column;
        p.VariableList3 = controls;
        p.ProcedureOptions = options;
        p.HeadingText = "Survey";
        p.ProcedureTitle = "";
    }

    // Runs the request; the results document, or "" when none was written.
    std::string Run() {
        RunCrosstabs(NewRun());
        errorFlag = run->Errors.ErrorFlag;
        errorMessage = run->Errors.ErrorMessage;
        std::string results;
        if (!ReadWholeFile(project.Path() + "/analyst.rtf", results)) return {};
        return results;
    }

    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
            ++n;
        return n;
    }

    static bool BracesBalance(const std::string& rtf) {
        int depth = 0;
        for (size_t i = 0; i < rtf.size(); ++i) {
            if (rtf[i] == '\\') {
                ++i;
                continue;
            }
            if (rtf[i] == '{') ++depth;
            if (rtf[i] == '}' && --depth < 0) return false;
        }
        return depth == 0;
    }

    int errorFlag = 0;
    std::string errorMessage;
};

// Records for a table of counts: rows are AGEGRP codes, columns OPINION codes.
std::vector<std::string> RecordsOf(const std::vector<std::vector<int>>& cells,
                                   const std::string& region = "North") {
    std::vector<std::string> records;
    int id = 1;
    for (size_t i = 0; i < cells.size(); ++i)
        for (size_t j = 0; j < cells[i].size(); ++j)
            for (int k = 0; k < cells[i][j]; ++k)
                records.push_back(Record(id++, static_cast<int>(i) + 1, static_cast<int>(j) + 1, region, ""));
    return records;
}

} // namespace

TEST_F(CrosstabsProcedureTest, SquareTablePrintsTheCountsAndTheStatisticsOfRAndPspp) {
    // t3 of the statistics tests: chi-square 26.795 (R chisq.test), Cramer's
    // V .481, Kappa .450, tau-b .539 (PSPP CROSSTABS).
    Study(RecordsOf({{10, 4, 2}, {3, 12, 5}, {1, 6, 15}}), "2", "3", "", " CC=L ST=Y DP=3 PF=NRCT KY=Y BJ=N");
    const std::string rtf = Run();
    ASSERT_FALSE(rtf.empty()) << errorMessage;
    EXPECT_EQ(errorFlag, 0);
    EXPECT_TRUE(BracesBalance(rtf));
    EXPECT_EQ(rtf.back(), '}');
    EXPECT_NE(rtf.find("\\ul Crosstabs: Age group - By - Opinion\\ulnone \\par "), std::string::npos);
    for (const char* line :
         {"Chi-Square = 26.795\\tab Valid Cases = 58 \\par ",
          "Caution: 2 cells (22%) E<5\\tab Missing Cases = 0 \\par ",
          "Probability (df=4) = 0.000\\tab Response Rate = 100.0%\\par ",
          "Cramer's V=0.481\\tab Somer's D =0.536 (X Indep)\\par ",
          "Tau-B =0.539\\tab Cohen's Kappa =0.450\\par ", "Entropy =2.811\\tab Lambda =0.417\\par "})
        EXPECT_NE(rtf.find(line), std::string::npos) << line;
    // The key and the labels in the header, the counts and percents in cells.
    EXPECT_NE(rtf.find("Number\\line Row %\\line Col %\\line Total %\\cell "), std::string::npos);
    EXPECT_NE(rtf.find("Agree\\cell Neutral\\cell Disagree\\cell Totals\\cell "), std::string::npos);
    EXPECT_NE(rtf.find("Young\\cell \\pard \\intbl \\qr 62.5\\cell 25.0\\cell 12.5\\cell 16\\cell "),
              std::string::npos);
    EXPECT_EQ(Procedure().TOCEntry, "Crosstabs: Age group - By - Opinion\t 1");
}

TEST_F(CrosstabsProcedureTest, AStoredDefaultTextIsReadAsItStands) {
    // Keys the stored text lacks keep their initial values: no DP prints one
    // decimal and the probability three.
    Settings().DefaultOptions[3] = "CP=N ST=Y L1=100 CC=L";
    Study(RecordsOf({{10, 4, 2}, {3, 12, 5}, {1, 6, 15}}), "2", "3", "", "");
    const std::string rtf = Run();
    ASSERT_FALSE(rtf.empty()) << errorMessage;
    EXPECT_NE(rtf.find("Chi-Square = 26.8\\tab "), std::string::npos);
    EXPECT_NE(rtf.find("Probability (df=4) = 0.000"), std::string::npos);
    EXPECT_NE(rtf.find("Cramer's V=0.5\\tab "), std::string::npos);
    // CP=N: the title stands without its table.
    EXPECT_EQ(rtf.find("\\trowd"), std::string::npos);
}

TEST_F(CrosstabsProcedureTest, WeightsCountAndAWeightThatIsNoNumberCountsAsMissing) {
    std::vector<std::string> records = {
        Record(1, 1, 1, "North", "2.5"), Record(2, 1, 2, "North", "1.5"),
        Record(3, 2, 1, "North", "1"),   Record(4, 2, 2, "North", "   "), // blank weight: 1
        Record(5, 2, 2, "North", "3"),   Record(6, 1, 1, "North", "x"),   // no number: missing
        Record(7, 3, 1, "North", "2"),   Record(8, 3, 2, "North", "2"),
    };
    Study(records, "2", "3", "", " CC=L ST=N");
    Procedure().WeightVariable = "5";
    const std::string rtf = Run();
    ASSERT_FALSE(rtf.empty()) << errorMessage;
    // Valid 2.5 + 1.5 + 1 + 1 + 3 + 2 + 2 = 13; the record weighted "x" is
    // missing with weight 1.
    EXPECT_NE(rtf.find("Valid Cases = 13 "), std::string::npos);
    EXPECT_NE(rtf.find("Missing Cases = 1 "), std::string::npos);
    EXPECT_NE(rtf.find("Response Rate = 92.9%"), std::string::npos);
    // R: chisq.test(matrix(c(2.5,1.5,1,4,2,2), 3, byrow=TRUE), correct=FALSE) -> 1.784545455
    EXPECT_NE(rtf.find("Chi-Square = 1.785"), std::string::npos);
}

TEST_F(CrosstabsProcedureTest, ControlVariableGivesOneTablePerCategoryOnPagesOfTheirOwn) {
    std::vector<std::string> records = RecordsOf({{5, 1}, {2, 6}}, "North");
    for (const std::string& r : RecordsOf({{1, 4}, {6, 2}}, "South"))
        records.push_back(r);
    records.push_back(Record(99, 1, 1, "East", "")); // no label: no table under CC=L
    Study(records, "2", "3", "4", " CC=L ST=Y SC=N DP=3");
    const std::string rtf = Run();
    ASSERT_FALSE(rtf.empty()) << errorMessage;
    const std::string north = "Crosstabs: Age group - By - Opinion  - Controlling For - Region (North=North)";
    const std::string south = "Crosstabs: Age group - By - Opinion  - Controlling For - Region (South=South)";
    EXPECT_NE(rtf.find(north), std::string::npos);
    EXPECT_NE(rtf.find(south), std::string::npos);
    EXPECT_LT(rtf.find(north), rtf.find(south));
    EXPECT_EQ(Procedure().TOCEntry, north + "\t 1\r\n" + south + "\t 2");
    EXPECT_NE(rtf.find("\\page "), std::string::npos);
    // Each table counts its own records (14 and 13); East has no table.
    EXPECT_EQ(Count(rtf, "Valid Cases = 14 "), 1);
    EXPECT_EQ(Count(rtf, "Valid Cases = 13 "), 1);
    EXPECT_EQ(Count(rtf, "Missing Cases = 0 "), 2);
    // Each level's statistics are its own table's. PSPP 1.6.2 on the same
    // cells (DATA LIST LIST /g r c w. 1 1 1 5 ... 2 2 2 2. WEIGHT BY w.
    // SET FORMAT=F8.3. CROSSTABS /TABLES=r BY c BY g /STATISTICS=CHISQ PHI
    // CC LAMBDA GAMMA D BTAU CTAU KAPPA): North chi-square 4.667 p .031, phi
    // .577, CC .500, tau-b .577, tau-c .571, gamma .875, kappa .571, lambda
    // (r dependent) .500, Somers' d .583 (c dependent) .571 (r dependent)
    // .577 (symmetric); South 3.745 p .053, .537, .473, -.537, -.521, -.846,
    // -.512, .400, -.550, -.524, -.537. R: chisq.test(matrix(c(5,1,2,6), 2,
    // byrow=TRUE), correct=FALSE) 4.666667, p 0.030754; (c(1,4,6,2)) 3.745238,
    // p 0.052958. Odds ratio, Yule's Q and Y, entropy and distribution index
    // from base R: t <- c(5,1,2,6); p <- t/sum(t); H <- -sum(p*log2(p));
    // o <- t[1]*t[4]/(t[2]*t[3]); H, H/log2(4), o, (o-1)/(o+1),
    // (sqrt(o)-1)/(sqrt(o)+1) -> 1.7274 0.8637 15 0.8750 0.5896 and for
    // c(1,4,6,2) 1.7381 0.8691 0.0833 -0.8462 -0.5520; tau-a 2(P-Q)/(N(N-1)) =
    // 56/182 = .308 and -2*22/156 = -.282.
    const std::vector<std::string> northLines = {
        "Chi-Square = 4.667\\tab Valid Cases = 14 \\par ",
        "Probability (df=1) = 0.031\\tab Response Rate = 100.0%\\par ",
        "Phi=0.577\\tab Somer's D =0.583 (X Indep)\\par ",
        "Contingency Coeff. =0.500\\tab Somer's D =0.571 (Y Indep)\\par ",
        "Tau-A =0.308\\tab Somer's D =0.577 (Symm)\\par ",
        "Tau-B =0.577\\tab Cohen's Kappa =0.571\\par ",
        "Tau-C = 0.571\\tab Gamma = 0.875\\par ",
        "Entropy =1.727\\tab Lambda =0.500\\par ",
        "Distribution Index =0.864\\tab Yule's Q =0.875\\par ",
        "Odds Ratio = 15.000\\tab Yule's Y =0.590\\par ",
    };
    const std::vector<std::string> southLines = {
        "Chi-Square = 3.745\\tab Valid Cases = 13 \\par ",
        "Probability (df=1) = 0.053\\tab Response Rate = 100.0%\\par ",
        "Phi=0.537\\tab Somer's D =-0.550 (X Indep)\\par ",
        "Contingency Coeff. =0.473\\tab Somer's D =-0.524 (Y Indep)\\par ",
        "Tau-A =-0.282\\tab Somer's D =-0.537 (Symm)\\par ",
        "Tau-B =-0.537\\tab Cohen's Kappa =-0.512\\par ",
        "Tau-C = -0.521\\tab Gamma = -0.846\\par ",
        "Entropy =1.738\\tab Lambda =0.400\\par ",
        "Distribution Index =0.869\\tab Yule's Q =-0.846\\par ",
        "Odds Ratio = 0.083\\tab Yule's Y =-0.552\\par ",
    };
    const size_t southStart = rtf.find(south);
    for (const std::string& line : northLines) {
        const size_t at = rtf.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        EXPECT_LT(at, southStart) << line;
    }
    for (const std::string& line : southLines)
        EXPECT_NE(rtf.find(line, southStart), std::string::npos) << line;

    // The charts of both levels in one graph file: two blocks each.
    std::string graph;
    ASSERT_TRUE(ReadWholeFile(project.Path() + "/analyst.gph", graph));
    EXPECT_EQ(Count(graph, "\r\n..\r\n"), 4);
    EXPECT_NE(graph.find("Vertical Bar - Legend: Opinion - Region: North - (Percents)\r\n"),
              std::string::npos);
    EXPECT_NE(graph.find("Vertical Bar - Legend: Age group - Region: South - (Percents)\r\n"),
              std::string::npos);
}

TEST_F(CrosstabsProcedureTest, ControlCategoriesComeFromLabelsThenDataAndSortByCode) {
    std::vector<std::string> records;
    for (const char* region : {"South", "East", "North"})
        for (const std::string& r : RecordsOf({{2, 1}, {1, 2}}, region))
            records.push_back(r);
    auto order = [](const std::string& rtf) {
        std::string found;
        for (size_t at = rtf.find("Controlling For - Region ("); at != std::string::npos;
             at = rtf.find("Controlling For - Region (", at + 1))
            found += rtf.substr(at + 26, rtf.find(')', at) - at - 26) + ";";
        return found;
    };
    Study(records, "2", "3", "4", " CC=D SC=N ST=N");
    std::string rtf = Run();
    ASSERT_FALSE(rtf.empty()) << errorMessage;
    // Label categories first, then what the data adds (no label).
    EXPECT_EQ(order(rtf), "North=North;South=South;East=;");
    Study(records, "2", "3", "4", " CC=D SC=Y ST=N");
    rtf = Run();
    EXPECT_EQ(order(rtf), "East=;North=North;South=South;");
    Study(records, "2", "3", "4", " CC=L SC=N ST=N");
    rtf = Run();
    EXPECT_EQ(order(rtf), "North=North;South=South;");
}

TEST_F(CrosstabsProcedureTest, LabelsAndCodesAreEscapedInTheDocument) {
    std::vector<std::string> records;
    for (int i = 0; i < 6; ++i)
        records.push_back(Record(i + 1, 1 + i % 2, 1, "{x}\\", "", i < 3 ? "7" : "9"));
    Study(records, "4", "6", "", " CC=D ST=N PC=Y");
    const std::string rtf = Run();
    ASSERT_FALSE(rtf.empty()) << errorMessage;
    EXPECT_TRUE(BracesBalance(rtf));
    EXPECT_NE(rtf.find("Wide \\{code\\} \\\\ list"), std::string::npos);
    EXPECT_NE(rtf.find("\\{x\\}\\\\="), std::string::npos); // the stub: code "=" label
    EXPECT_EQ(rtf.find("{x}"), std::string::npos);
}

TEST_F(CrosstabsProcedureTest, ALongRowLabelWrapsOverTheLinesOfItsRow) {
    // The stub holds 26 characters (LW=2, CS=.1 at 105 twips a character).
    std::vector<std::string> records;
    for (int i = 0; i < 8; ++i)
        records.push_back(Record(i + 1, 1, 1 + i % 2, "North", "", "  ") + (i < 5 ? "1" : "2"));
    const struct {
        const char* options;
        std::vector<std::string> stubs; // the first stub cells that hold text, in order
    } cases[] = {
        // Three lines a row: the label takes the second and third.
        {" PF=NRC", {"Neither satisfied nor", "dissatisfied", "Satisfied"}},
        // Two lines: the label takes both.
        {" PF=NR", {"Neither satisfied nor", "dissatisfied", "Satisfied"}},
        // One line: the label is shortened to the stub, as before.
        {" PF=N", {"Neither satisfied nor diss", "Satisfied"}},
    };
    for (const auto& c : cases) {
        Study(records, "7", "3", "", std::string(" CC=L ST=N EW=Y LW=2 CS=.1 KY=N") + c.options);
        const std::string rtf = Run();
        ASSERT_FALSE(rtf.empty()) << errorMessage;
        std::vector<std::string> stubs;
        const std::string mark = "\\intbl \\qj ";
        for (size_t at = rtf.find(mark); at != std::string::npos && stubs.size() < c.stubs.size();
             at = rtf.find(mark, at + 1)) {
            const size_t start = at + mark.size();
            const std::string text = rtf.substr(start, rtf.find("\\cell ", start) - start);
            if (!text.empty()) stubs.push_back(text);
        }
        EXPECT_EQ(stubs, c.stubs) << c.options;
    }
}

TEST_F(CrosstabsProcedureTest, TheStubFitsTheTextsItShowsAndStorageFollowsTheCategoriesFound) {
    // Row categories found only in the data (no value labels): their codes
    // are shown and the stub is measured over them, so EW=N does not cut
    // them. A category limit of a hundred million allocates nothing for it.
    std::vector<std::string> records;
    for (const char* region : {"Lille", "Brest", "Lille", "Brest"})
        for (int opinion = 1; opinion <= 2; ++opinion)
            records.push_back(Record(static_cast<int>(records.size()) + 1, 1, opinion, region, ""));
    Study(records, "4", "3", "", " CC=D ST=N PF=N EW=N LW=3 L1=100000000 BJ=N KY=N");
    const std::string rtf = Run();
    ASSERT_FALSE(rtf.empty()) << errorMessage;
    EXPECT_NE(rtf.find("\\qj Lille\\cell "), std::string::npos);
    EXPECT_NE(rtf.find("\\qj Brest\\cell "), std::string::npos);
    EXPECT_NE(rtf.find("Valid Cases = 8 "), std::string::npos);
}

TEST_F(CrosstabsProcedureTest, FewerThanTwoCasesAndTooManyCategoriesAreReported) {
    Study({Record(1, 1, 1, "North", "")}, "2", "3", "", " CC=L");
    std::string rtf = Run();
    ASSERT_FALSE(rtf.empty()) << errorMessage;
    EXPECT_NE(rtf.find("Fewer than two cases selected. Crosstabs are not possible.  (Max. =  100 By  100)"),
              std::string::npos);
    EXPECT_EQ(rtf.find("Chi-Square"), std::string::npos);

    // The ID as the row variable: 101 different values, one more than L1.
    std::vector<std::string> many;
    for (int v = 0; v < 101; ++v)
        many.push_back(Record(v + 1, 1, 1, "North", ""));
    Study(many, "1", "3", "", " CC=D L1=100");
    rtf = Run();
    ASSERT_FALSE(rtf.empty()) << errorMessage;
    EXPECT_NE(rtf.find("The matrix is too large"), std::string::npos);
}

TEST_F(CrosstabsProcedureTest, AWideTableIsCutIntoColumnBlocksAndTheEcologyOptionKeepsThemAll) {
    std::vector<std::string> records;
    for (int code = 10; code < 30; ++code)
        for (int k = 0; k < 2; ++k)
            records.push_back(Record(code * 2 + k, 1 + k, 1, "North", "", std::to_string(code)));
    Study(records, "2", "6", "", " CC=D ST=N PF=N CW=.9 CS=.1 LW=1 EW=Y BJ=N");
    std::string rtf = Run();
    ASSERT_FALSE(rtf.empty()) << errorMessage;
    // 9310 twips of line: a 1440 stub and 5 columns of 1440; 20 columns make
    // blocks of 5, 5, 5 and 4, and the last column goes on with the Totals.
    EXPECT_EQ(Count(Procedure().TOCEntry, "\r\n"), 4);
    EXPECT_EQ(Count(rtf, "Totals\\cell \\intbl \\row"), 1);
    EXPECT_EQ(Count(rtf, "\\page "), 4);
    // Codes without labels name their columns.
    EXPECT_NE(rtf.find("\\qc 29\\cell Totals\\cell "), std::string::npos);

    Study(records, "2", "6", "", " CC=D ST=N PF=N CW=.9 CS=.1 LW=1 EW=Y BJ=N EC=Y");
    rtf = Run();
    ASSERT_FALSE(rtf.empty()) << errorMessage;
    EXPECT_EQ(Count(rtf, "\\page "), 0);
    EXPECT_EQ(Count(Procedure().TOCEntry, "\r\n"), 4); // every block is still there
}

TEST_F(CrosstabsProcedureTest, AMissingDataFileIsReportedAndAStopLeavesNoDocument) {
    Study(RecordsOf({{3, 1}, {1, 3}}), "2", "3", "", " CC=L");
    Procedure().DataPath = project.Path() + "/Nowhere.dat";
    EXPECT_TRUE(Run().empty());
    EXPECT_EQ(errorFlag, -1);
    EXPECT_FALSE(errorMessage.empty());

    Study(RecordsOf({{3, 1}, {1, 3}}), "2", "3", "", " CC=L");
    RunContext run(Procedure(), Codebook(), Settings(), "analyst");
    ASSERT_TRUE(run.Writer.LoadHeadingTemplates(run.Settings));
    run.Control.RequestStop();
    RunCrosstabs(run);
    EXPECT_EQ(run.Errors.ErrorFlag, 0);
    std::string rtf;
    EXPECT_FALSE(ReadWholeFile(project.Path() + "/analyst.rtf", rtf));
    EXPECT_FALSE(ReadWholeFile(project.Path() + "/analyst.gph", rtf));
}

// A large study is counted by several threads at once, each over its own run
// of records. The document and the charts are those of one pass: weights,
// blank and non-numeric weights, row, column and control categories found in
// the data on every side of the cuts, and records after the end mark that are
// no data.
TEST_F(CrosstabsProcedureTest, AStudyCountedInPartsPrintsWhatOnePassPrints) {
    const char* regions[] = {"North", "South", "East", "West", ""};
    const char* weights[] = {"2.5", "1", "", "x", "0.3", "12"};
    std::vector<std::string> records;
    for (int i = 0; i < 420; ++i)
        records.push_back(Record(i + 1, 1 + (i / 5) % 4, 1 + (i * 7) % 5, regions[(i / 3 + i / 50) % 5],
                                 weights[(i * 5) % 6]));
    Study(records, "2", "3", "4", " CC=D ST=Y DP=3 PF=NRCT FC=Y");
    Procedure().WeightVariable = "5";
    const std::string dataPath = Procedure().DataPath;
    std::string data;
    ASSERT_TRUE(ReadWholeFile(dataPath, data));
    for (int i = 0; i < 150; ++i)
        data += Record(900 + i, 9, 9, "Nowhere", "1") + "\r\n";
    ASSERT_TRUE(ReplaceFile(dataPath, data));

    ForceSplitDataPassParts(1);
    const std::string onePass = Run();
    ASSERT_FALSE(onePass.empty()) << errorMessage;
    std::string onePassCharts;
    ASSERT_TRUE(ReadWholeFile(project.Path() + "/analyst.gph", onePassCharts));
    ASSERT_NE(onePass.find("Controlling For - Region (West=)"), std::string::npos);
    EXPECT_EQ(onePass.find("Nowhere"), std::string::npos);
    for (int parts : {2, 3, 4, 7}) {
        ForceSplitDataPassParts(parts);
        EXPECT_EQ(Run(), onePass) << parts << " parts";
        std::string charts;
        ASSERT_TRUE(ReadWholeFile(project.Path() + "/analyst.gph", charts));
        EXPECT_EQ(charts, onePassCharts) << parts << " parts";
    }

    // A stop leaves no document however the file is read.
    ASSERT_TRUE(ReplaceFile(project.Path() + "/analyst.rtf", ""));
    RunContext run(Procedure(), Codebook(), Settings(), "analyst");
    ASSERT_TRUE(run.Writer.LoadHeadingTemplates(run.Settings));
    run.Control.RequestStop();
    RunCrosstabs(run);
    std::string rtf;
    ASSERT_TRUE(ReadWholeFile(project.Path() + "/analyst.rtf", rtf));
    EXPECT_TRUE(rtf.empty());
    ForceSplitDataPassParts(0);
}
