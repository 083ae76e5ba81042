// Every procedure that saves variables, run on the demo study under SELECT
// with a blank dependent variable and a blank rating among the selected
// records: the saved variables have a line for every record of the study's
// data file (blank where the record was not used) and merge into the study.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "RunFixture.h"
#include "base/SafeFile.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < text.size();) {
        const auto end = text.find("\r\n", from);
        if (end == std::string::npos) break;
        lines.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    return lines;
}

// The demo study's codebook and data file as shipped.
void ReadTheDemo(std::string& codebook, std::string& data) {
    ASSERT_TRUE(ReadWholeFile(std::string(ORVALIS_EXAMPLES) + "/Satisfaction.cod", codebook));
    ASSERT_TRUE(ReadWholeFile(std::string(ORVALIS_EXAMPLES) + "/Satisfaction.dat", data));
}

// The outcomes the procedures that save variables are fitted to: promoters
// (9 or 10) against the rest, and three groups of RECOMMEND.
const std::string kPromoter =
    "NEW (N2) PROMOTER\nCOMPUTE PROMOTER = RECOMMEND\nRECODE PROMOTER (0-8=0)(9-10=1)\n";
const std::string kGroup = "NEW (N2) GROUP\nCOMPUTE GROUP = RECOMMEND\nRECODE GROUP (0-6=1)(7-8=2)(9-10=3)\n"
                           "LABELS GROUP (1=Detractor)(2=Passive)(3=Promoter)\n";

TEST_F(RunTest, SavedVariablesHaveALineForEveryRecordUnderSelect) {
    realRoutines = true;
    std::string codebook, data;
    ASSERT_NO_FATAL_FAILURE(ReadTheDemo(codebook, data));
    std::vector<std::string> records = Lines(data);
    ASSERT_EQ(records.size(), 300u);
    const std::size_t width = records[0].size(); // 61
    // Record 30 has no RECOMMEND (columns 15-16), record 31 no OVERALL (11).
    records[29].replace(14, 2, "  ");
    records[30].replace(10, 1, " ");
    std::string study;
    for (const std::string& r : records)
        study += r + "\r\n";
    study += "\x1a";

    // The columns of the study's variables.
    const std::pair<int, int> age{7, 2}, overall{11, 1}, quality{12, 1}, staff{13, 1}, value{14, 1},
        recommend{15, 2}, years{9, 2};
    const struct {
        const char* name;
        std::string lines;                       // after STUDY and SELECT
        std::vector<std::pair<int, int>> fields; // a record with any of them blank is not used
    } cases[] = {
        {"REGRESS", "OPTIONS SR=Y FH=3\nREGRESS RECOMMEND OVERALL\n", {recommend, overall}},
        {"STEPWISE",
         "OPTIONS SR=Y AC=Y FH=3\nSTEPWISE RECOMMEND OVERALL QUALITY STAFF VALUE AGE\n",
         {recommend, overall, quality, staff, value, age}},
        {"LOGIT",
         kPromoter + "OPTIONS SP=Y FH=3\nLOGIT PROMOTER OVERALL QUALITY STAFF AGE\n",
         {recommend, overall, quality, staff, age}},
        {"PROBIT",
         kPromoter + "OPTIONS SP=Y FH=3\nPROBIT PROMOTER OVERALL QUALITY STAFF AGE\n",
         {recommend, overall, quality, staff, age}},
        {"DISCRIMINANT",
         kGroup + "OPTIONS SP=Y FH=3 FE=2 FR=1.9\nDISCRIMINANT GROUP OVERALL QUALITY STAFF VALUE AGE\n",
         {recommend, overall, quality, staff, value, age}},
        {"FACTOR",
         "OPTIONS SS=Y FH=3 NF=2 EX=1 IT=50 TL=.00001\nFACTOR OVERALL QUALITY STAFF VALUE RECOMMEND\n",
         {overall, quality, staff, value, recommend}},
        {"PCA",
         "OPTIONS SS=Y FH=3\nPCA OVERALL QUALITY STAFF VALUE AGE\n",
         {overall, quality, staff, value, age}},
        {"CLUSTER",
         "OPTIONS TY=5 NC=3 IT=20 SM=Y FH=3\nCLUSTER OVERALL QUALITY STAFF VALUE\n",
         {overall, quality, staff, value}},
        {"CANONICAL",
         "OPTIONS SP=Y FH=3\nCANONICAL OVERALL QUALITY STAFF VALUE WITH RECOMMEND AGE CUSTYEARS\n",
         {overall, quality, staff, value, recommend, age, years}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        project.Write("Satisfaction.cod", codebook);
        project.Write("Satisfaction.dat", study);
        frontEnd.events.clear();
        const RunReport report = RunAll("STUDY Satisfaction\nSELECT 21-260\n" + c.lines + "..\n");
        EXPECT_EQ(report.End, RunEnd::Completed) << report.Failure;
        for (const std::string& e : frontEnd.events)
            if (e.rfind("notice", 0) == 0) ADD_FAILURE() << e;
        const std::vector<std::string> messages = Events("message");
        EXPECT_TRUE(messages.empty()) << messages.front();
        // The merge took the saved variables: the study has more of them and
        // each record has grown by the same saved line width.
        int16_t flag = 0;
        std::string message;
        ReadCodeBook(0, project.File("Satisfaction"), flag, message);
        ASSERT_EQ(flag, 0) << message;
        std::string results;
        ReadWholeFile(UserResults(), results);
        EXPECT_GT(Codebook().VarCount, 13) << results;
        std::string merged;
        ASSERT_TRUE(ReadWholeFile(project.File("Satisfaction.dat"), merged));
        const std::vector<std::string> lines = Lines(merged);
        ASSERT_EQ(lines.size(), 300u);
        ASSERT_GT(lines[0].size(), width);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const int record = static_cast<int>(i) + 1;
            ASSERT_EQ(lines[i].substr(0, width), records[i]) << record;
            const std::string saved = lines[i].substr(width);
            bool used = record >= 21 && record <= 260;
            for (const auto& [start, size] : c.fields)
                used = used &&
                       records[i]
                               .substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(size))
                               .find_first_not_of(' ') != std::string::npos;
            EXPECT_EQ(saved.size(), lines[0].size() - width) << record;
            EXPECT_EQ(saved.find_first_not_of(' ') != std::string::npos, used)
                << record << ": [" << saved << "]";
        }
    }
}

// A SORT before a procedure that saves variables puts the procedure's
// records in another order than the study's lines; the saved values still
// belong to the records they were computed from. The same procedure run
// without the SORT gives the reference: the merged study must be the same.
TEST_F(RunTest, SavedVariablesFollowTheirRecordsThroughASort) {
    realRoutines = true;
    std::string codebook, data;
    ASSERT_NO_FATAL_FAILURE(ReadTheDemo(codebook, data));
    const struct {
        const char* name;
        std::string before; // data commands ahead of the SORT
        std::string sort;
        std::string procedure;
    } cases[] = {
        {"REGRESS, whole study", "", "SORT (D) AGE\n", "OPTIONS SR=Y FH=3\nREGRESS RECOMMEND OVERALL\n"},
        {"REGRESS under SELECT", "SELECT 21-260\n", "SORT AGE CUSTYEARS\n",
         "OPTIONS SR=Y FH=3\nREGRESS RECOMMEND OVERALL\n"},
        {"LOGIT under SELECT", "SELECT 11-290\n" + kPromoter, "SORT (D) RECOMMEND AGE\n",
         "OPTIONS SP=Y FH=3\nLOGIT PROMOTER OVERALL QUALITY STAFF AGE\n"},
        {"PCA, whole study", "", "SORT QUALITY\n",
         "OPTIONS SS=Y FH=3\nPCA OVERALL QUALITY STAFF VALUE AGE\n"},
    };
    const auto run = [&](const std::string& lines, std::string& merged) {
        project.Write("Satisfaction.cod", codebook);
        project.Write("Satisfaction.dat", data);
        frontEnd.events.clear();
        const RunReport report = RunAll("STUDY Satisfaction\n" + lines + "..\n");
        EXPECT_EQ(report.End, RunEnd::Completed) << report.Failure;
        for (const std::string& e : frontEnd.events)
            if (e.rfind("notice", 0) == 0) ADD_FAILURE() << e;
        const std::vector<std::string> messages = Events("message");
        EXPECT_TRUE(messages.empty()) << messages.front();
        ASSERT_TRUE(ReadWholeFile(project.File("Satisfaction.dat"), merged));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reference, sorted;
        run(c.before + c.procedure, reference);
        run(c.before + c.sort + c.procedure, sorted);
        ASSERT_GT(reference.size(), data.size());
        const std::vector<std::string> want = Lines(reference), got = Lines(sorted);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(got[i], want[i]) << "record " << i + 1;
    }
}

// Records that LAG made are not the study's lines one for one: once sorted
// they cannot be traced back, and the saved variables are refused rather
// than put on the wrong respondents.
TEST_F(RunTest, SavedVariablesFromSortedLaggedRecordsAreRefused) {
    realRoutines = true;
    std::string codebook, data;
    ASSERT_NO_FATAL_FAILURE(ReadTheDemo(codebook, data));
    project.Write("Satisfaction.cod", codebook);
    project.Write("Satisfaction.dat", data);
    frontEnd.events.clear();
    RunAll("STUDY Satisfaction\nLAG 1 OVERALL\nSORT AGE\nOPTIONS SR=Y FH=3\n"
           "REGRESS RECOMMEND OVERALL\n..\n");
    std::string after;
    ASSERT_TRUE(ReadWholeFile(project.File("Satisfaction.dat"), after));
    EXPECT_TRUE(after == data) << "the study's data file is unchanged";
    std::string said;
    for (const std::string& e : frontEnd.events)
        said += e + "\n";
    std::string results;
    ReadWholeFile(UserResults(), results);
    EXPECT_NE((said + results).find("cannot be put back on the study's records"), std::string::npos)
        << said << results;
}

// A save that fails at its end (records LAG made and SORT reordered cannot be
// put back on the study's lines) leaves an earlier run's saved variables as
// they were: their codebook and data file are replaced together or not at all.
TEST_F(RunTest, ASaveThatFailsLeavesTheEarlierCodebookAndDataFile) {
    realRoutines = true;
    std::string codebook, data;
    ASSERT_NO_FATAL_FAILURE(ReadTheDemo(codebook, data));
    const struct {
        const char* name;
        std::string lines;
    } cases[] = {
        {"REGRESS", "OPTIONS SR=Y FH=3\nREGRESS RECOMMEND OVERALL\n"},
        {"STEPWISE", "OPTIONS SR=Y AC=Y FH=3\nSTEPWISE RECOMMEND OVERALL QUALITY STAFF VALUE AGE\n"},
        {"LOGIT", kPromoter + "OPTIONS SP=Y FH=3\nLOGIT PROMOTER OVERALL QUALITY STAFF AGE\n"},
        {"DISCRIMINANT",
         kGroup + "OPTIONS SP=Y FH=3 FE=2 FR=1.9\nDISCRIMINANT GROUP OVERALL QUALITY STAFF VALUE AGE\n"},
        {"FACTOR",
         "OPTIONS SS=Y FH=3 NF=2 EX=1 IT=50 TL=.00001\nFACTOR OVERALL QUALITY STAFF VALUE RECOMMEND\n"},
        {"PCA", "OPTIONS SS=Y FH=3\nPCA OVERALL QUALITY STAFF VALUE AGE\n"},
        {"CLUSTER", "OPTIONS TY=5 NC=3 IT=20 SM=Y FH=3\nCLUSTER OVERALL QUALITY STAFF VALUE\n"},
        {"CANONICAL",
         "OPTIONS SP=Y FH=3\nCANONICAL OVERALL QUALITY STAFF VALUE WITH RECOMMEND AGE CUSTYEARS\n"},
    };
    const std::string earlierCodebook = "VersionNumber = 1.0\r\n\r\nName = Earlier\r\nFormat = N1\r\n"
                                        "StartingColumn = 1\r\nQuestion = Earlier\r\nResponse = \r\n";
    const std::string earlierData = "1\r\n2\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        project.Write("Satisfaction.cod", codebook);
        project.Write("Satisfaction.dat", data);
        project.Write("analyst-Residuals.cod", earlierCodebook);
        project.Write("analyst-Residuals.dat", earlierData);
        frontEnd.events.clear();
        RunAll("STUDY Satisfaction\nLAG 1 OVERALL\nSORT AGE\n" + c.lines + "..\n");
        std::string said, results;
        for (const std::string& e : frontEnd.events)
            said += e + "\n";
        ReadWholeFile(UserResults(), results);
        EXPECT_NE((said + results).find("cannot be put back on the study's records"), std::string::npos)
            << said << results;
        std::string cod, dat;
        ASSERT_TRUE(ReadWholeFile(project.File("analyst-Residuals.cod"), cod));
        ASSERT_TRUE(ReadWholeFile(project.File("analyst-Residuals.dat"), dat));
        EXPECT_EQ(cod, earlierCodebook);
        EXPECT_EQ(dat, earlierData);
        for (const std::string& name : project.Entries())
            EXPECT_TRUE(name.find("analyst-Residuals") == std::string::npos ||
                        name == "analyst-Residuals.cod" || name == "analyst-Residuals.dat")
                << "left behind: " << name;
    }
}

// A refused save (records LAG made and SORT reordered cannot be put back on
// the study's lines) is a message in the procedure's results, below its
// tables, and the run goes on to the next procedure.
TEST_F(RunTest, ARefusedSaveIsAMessageInTheResultsAndTheRunGoesOn) {
    realRoutines = true;
    std::string codebook, data;
    ASSERT_NO_FATAL_FAILURE(ReadTheDemo(codebook, data));
    const struct {
        const char* name;
        std::string lines;
        const char* table; // a heading of the procedure's own tables
        const char* refusal;
    } cases[] = {
        {"REGRESS", "OPTIONS SR=Y FH=3\nREGRESS RECOMMEND OVERALL\n", "Regression",
         "An error occured while saving the residual file. "},
        {"STEPWISE", "OPTIONS SR=Y AC=Y FH=3\nSTEPWISE RECOMMEND OVERALL QUALITY STAFF VALUE AGE\n", "Step",
         "The predicted values and residuals could not be saved: "},
        {"LOGIT", kPromoter + "OPTIONS SP=Y FH=3\nLOGIT PROMOTER OVERALL QUALITY STAFF AGE\n",
         "Regression Coefficients", "The predicted probabilities could not be saved: "},
        {"PROBIT", kPromoter + "OPTIONS SP=Y FH=3\nPROBIT PROMOTER OVERALL QUALITY STAFF AGE\n",
         "Regression Coefficients", "The predicted probabilities could not be saved: "},
        {"DISCRIMINANT",
         kGroup + "OPTIONS SP=Y FH=3 FE=2 FR=1.9\nDISCRIMINANT GROUP OVERALL QUALITY STAFF VALUE AGE\n",
         "Discriminant", "The saved variables cannot be written to "},
        {"FACTOR",
         "OPTIONS SS=Y FH=3 NF=2 EX=1 IT=50 TL=.00001\nFACTOR OVERALL QUALITY STAFF VALUE RECOMMEND\n",
         "Factor", "The factor scores cannot be written to "},
        {"PCA", "OPTIONS SS=Y FH=3\nPCA OVERALL QUALITY STAFF VALUE AGE\n", "Principal",
         "The principal component scores could not be saved: "},
        {"CLUSTER", "OPTIONS TY=5 NC=3 IT=20 SM=Y FH=3\nCLUSTER OVERALL QUALITY STAFF VALUE\n", "Cluster",
         "The cluster membership variable could not be saved: "},
        {"CANONICAL",
         "OPTIONS SP=Y FH=3\nCANONICAL OVERALL QUALITY STAFF VALUE WITH RECOMMEND AGE CUSTYEARS\n",
         "Canonical", "The canonical variable pair could not be saved: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        project.Write("Satisfaction.cod", codebook);
        project.Write("Satisfaction.dat", data);
        frontEnd.events.clear();
        std::vector<std::string> documents;
        frontEnd.onShow = [&](const ShownResults& shown) {
            std::string text;
            if (!shown.Path.empty()) ReadWholeFile(shown.Path, text);
            documents.push_back(text);
        };
        const RunReport report = RunAll("STUDY Satisfaction\nLAG 1 OVERALL\nSORT AGE\n" + c.lines +
                                        "..\nFREQUENCIES GENDER\n..\n");
        frontEnd.onShow = nullptr;
        EXPECT_EQ(report.End, RunEnd::Completed) << report.Failure;
        const std::vector<std::string> messages = Events("message");
        EXPECT_TRUE(messages.empty()) << messages.front();
        if (documents.size() != 2u) {
            ADD_FAILURE() << "documents shown: " << documents.size();
            continue;
        }
        const std::string& saved = documents[0];
        const std::size_t table = saved.find(c.table);
        const std::size_t refusal = saved.find(c.refusal);
        EXPECT_NE(table, std::string::npos) << saved;
        EXPECT_NE(refusal, std::string::npos) << saved;
        EXPECT_LT(table, refusal);
        EXPECT_NE(saved.find("cannot be put back on the study's records"), std::string::npos);
        EXPECT_TRUE(saved.ends_with("}\r\n") || saved.ends_with("}")) << saved.substr(saved.size() - 40);
        // The next procedure ran: the frequencies of GENDER.
        EXPECT_NE(documents[1].find("Male"), std::string::npos) << documents[1];
        std::string dat;
        ASSERT_TRUE(ReadWholeFile(project.File("Satisfaction.dat"), dat));
        EXPECT_TRUE(dat == data) << "the study's data file is unchanged";
    }
}

} // namespace
