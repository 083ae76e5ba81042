// The LIST procedure end to end on a small study: the table listing and the
// default listing written into the user's results file, values shown as
// they are written, page limits, and a stop.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedure/ProcedureState.h"
#include "analysis/procedure/RunContext.h"
#include "analysis/procedures/frequencies/DataListing.h"
#include "base/SafeFile.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "support/procedure/ProcedureRunFixture.h"

namespace {

// Tiny: 1 ID N3, 2 NAME A10, 3 SAT N1 (1=Low 2=High 9=Refused), 4 Q1 N1 and
// 5 Q2 N1 (one question text), 6 GROUP A1 (b=Bee).
std::string Variable(const std::string& name, const std::string& format, int start,
                     const std::string& question, const std::string& responses) {
    return "\r\nName = " + name + "\r\nFormat = " + format + "\r\nStartingColumn = " + std::to_string(start) +
           " \r\nQuestion = " + question + "\r\nResponse = " + responses +
           "\r\nMissingAllowed = 0 \r\nCapsLock = 0 \r\nAutoAdvance = 0 \r\n";
}

class DataListingTest : public ProcedureRunTest {
protected:
    // The study is read from its codebook file into the program's tables.
    DataListingTest() : ProcedureRunTest(RunStateHome::Program) {}
    void SetUp() override {
        ProcedureRunTest::SetUp();
        project.Write("Tiny.cod",
                      "Version: 12.0\r\nLast Modified: 01-02-2026\r\n" +
                          Variable("ID", "N3", 1, "Respondent", "") + Variable("NAME", "A10", 4, "Name", "") +
                          Variable("SAT", "N1", 14, "Satisfaction", "1=Low^^2=High^^9=Refused;not asked^^") +
                          Variable("Q1", "N1", 15, "Same question", "") +
                          Variable("Q2", "N1", 16, "Same question", "") +
                          Variable("GROUP", "A1", 17, "Group", "b=Bee^^"));
    }

    // A record of Tiny from its fields (blank when empty).
    static std::string Record(const std::string& id, const std::string& name, const std::string& sat,
                              const std::string& q1, const std::string& q2, const std::string& group) {
        auto right = [](const std::string& v, size_t w) { return std::string(w - v.size(), ' ') + v; };
        auto left = [](const std::string& v, size_t w) { return v + std::string(w - v.size(), ' '); };
        return right(id, 3) + left(name, 10) + right(sat, 1) + right(q1, 1) + right(q2, 1) + left(group, 1);
    }
    void Data(const std::vector<std::string>& records) {
        std::string text;
        for (const std::string& r : records)
            text += r + "\r\n";
        project.Write("Tiny.dat", text + "\x1a");
    }
    // `count` records "  n Name n   21 3b".
    void ManyRecords(int count) {
        std::vector<std::string> records;
        for (int i = 1; i <= count; ++i) {
            std::string id = std::to_string(i);
            records.push_back(Record(id, "Name" + std::string(3 - id.size(), ' ') + id, "2", "1", "", "b"));
        }
        Data(records);
    }

    // Lists `list` ("1,2,3" or "DEFAULT") with `options`; the results file's
    // text. The listing pages carry no heading or footnote templates.
    std::string List(const std::string& list, const std::string& options, const std::string& title = "") {
        ProcedureState& p = Procedure();
        p.CurrentVariable2 = list;
        p.DefaultListRequest = list == "DEFAULT" ? "DEFAULT" : "";
        p.ProcedureOptions = options;
        p.ProcedureTitle = title;
        p.TOCEntry = "LIST";
        p.DataPath = project.File("Tiny.dat");
        p.CodebookPaths[0] = project.File("Tiny.cod");
        for (int i = 0; i <= 6; ++i)
            p.VarOriginalNumbers[static_cast<size_t>(i)] = i;
        int16_t flag = 0;
        std::string message;
        ReadCodeBook(0, p.CodebookPaths[0], flag, message);
        EXPECT_EQ(flag, 0) << message;
        run.emplace(p, Codebook(), Settings(), "analyst");
        RunDataListing(*run);
        std::string text;
        ReadWholeFile(project.File("analyst.rtf"), text);
        return text;
    }

    std::optional<RunContext> run;
};

TEST_F(DataListingTest, ValuesAreListedAsTheyAreWritten) {
    Data({Record("1", "a{b}\\\xe9|x", "2", "", "", ""), Record("2", "", "9", "", "", ""), "  3"});
    const std::string rtf = List("1,2,3", "LB=N CS=.1 CW=.5");
    ASSERT_FALSE(run->Errors.Failed()) << run->Errors.ErrorMessage;
    // Braces, backslashes and bytes above 127 appear as themselves.
    EXPECT_NE(rtf.find("a\\{b\\}\\\\\\'e9\\cell "), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("NAME\\cell SAT\\cell "), std::string::npos);
    // Codes, not labels; an empty field shows "---".
    EXPECT_NE(rtf.find("\\ql 2\\cell ---\\cell 9\\cell "), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\ql 3\\cell ---\\cell ---\\cell "), std::string::npos) << rtf;
    EXPECT_EQ(rtf.substr(rtf.size() - 3), "}\r\n");
    EXPECT_EQ(Procedure().TOCEntry, "LIST\t 1");
}

TEST_F(DataListingTest, WithoutMPEveryRecordIsListed) {
    ManyRecords(150);
    const std::string rtf = List("1,2", "LB=N");
    EXPECT_EQ(Count(rtf, "Name150"), 1);
    EXPECT_GE(Count(rtf, "\\page "), 2);
    EXPECT_EQ(rtf.find("Warning"), std::string::npos);
}

TEST_F(DataListingTest, MPStopsTheListingWithAWarning) {
    ManyRecords(150);
    const std::string rtf = List("1,2", "LB=N MP=1");
    EXPECT_EQ(Count(rtf, "\\page "), 0);
    EXPECT_NE(rtf.find("Warning: The MP option has stopped this listing on page 1. Some data are not shown."),
              std::string::npos);
    EXPECT_EQ(rtf.find("Name150"), std::string::npos);
    EXPECT_NE(rtf.find("Name  1"), std::string::npos);
    // LB=X: no page breaks, no heading row and no warning.
    const std::string run = List("1,2", "LB=X MP=2");
    EXPECT_EQ(Count(run, "\\page "), 0);
    EXPECT_EQ(run.find("Warning"), std::string::npos);
    EXPECT_EQ(run.find("\\clbrdrb"), std::string::npos);
}

TEST_F(DataListingTest, ColumnsThatDoNotFitAreReported) {
    Data({Record("1", "Name", "2", "1", "2", "b")});
    Settings().RightMargin = 10000;
    const std::string rtf = List("1,2,3", "LB=N CS=1 CW=.5");
    EXPECT_NE(rtf.find("Warning: Insufficient print zone. Some variables are not shown."), std::string::npos);
    EXPECT_EQ(rtf.find("SAT\\cell"), std::string::npos);
}

TEST_F(DataListingTest, ATitleNamesItsOneVariable) {
    Data({Record("1", "Name", "2", "1", "2", "b")});
    List("3", "LB=N", "List of (#)");
    EXPECT_EQ(Procedure().TOCEntry, "List of Satisfaction\t 1");
    EXPECT_EQ(run->Writer.State().ExpandedTitle, "List of Satisfaction");
}

TEST_F(DataListingTest, TheDefaultListingGivesEachRecordItsPage) {
    Data({Record("1", "Ann", "2", "1", "", "b"), Record("2", "Bob", "9", "", "", "x"),
          Record("3", "Cy{}", "1", "", "3", "")});
    const std::string rtf = List("DEFAULT", "LB=N");
    ASSERT_FALSE(run->Errors.Failed()) << run->Errors.ErrorMessage;
    // Value labels, a run of one question on one line, no line for an
    // empty value.
    EXPECT_NE(rtf.find("SAT --- High\\par "), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("SAT --- Refused\\par "), std::string::npos);
    EXPECT_NE(rtf.find("Q1 --- 1\\par "), std::string::npos);
    EXPECT_NE(rtf.find("Q1 --- 3\\par "), std::string::npos);
    EXPECT_NE(rtf.find("GROUP --- Bee\\par "), std::string::npos);
    EXPECT_NE(rtf.find("GROUP --- x\\par "), std::string::npos);
    EXPECT_NE(rtf.find("NAME --- Cy\\{\\}\\par "), std::string::npos);
    EXPECT_EQ(Count(rtf, "GROUP ---"), 2);
    // Without MP every record is listed, one page each.
    EXPECT_EQ(Count(rtf, "ID --- "), 3);
    EXPECT_EQ(Count(rtf, "\\page "), 2);
    // PM=Y lists empty values too.
    const std::string missing = List("DEFAULT", "LB=N PM=Y");
    EXPECT_EQ(Count(missing, "GROUP ---"), 3);
    // MP=1: the first record's page and one more.
    const std::string limited = List("DEFAULT", "LB=N MP=1");
    EXPECT_EQ(Count(limited, "ID --- "), 2);
}

TEST_F(DataListingTest, AStopDropsTheUnfinishedDocument) {
    ManyRecords(600);
    project.Write("analyst.rtf", "old");
    int calls = 0;
    ProcedureState& p = Procedure();
    p.CurrentVariable2 = "1,2";
    p.ProcedureOptions = "LB=N";
    p.DataPath = project.File("Tiny.dat");
    p.CodebookPaths[0] = project.File("Tiny.cod");
    int16_t flag = 0;
    std::string message;
    ReadCodeBook(0, p.CodebookPaths[0], flag, message);
    run.emplace(p, Codebook(), Settings(), "analyst");
    run->Control.SetProgressCallback([&](const RunProgress&) {
        if (++calls == 1) run->Control.RequestStop();
    });
    RunDataListing(*run);
    EXPECT_FALSE(run->Errors.Failed());
    std::string text;
    ReadWholeFile(project.File("analyst.rtf"), text);
    EXPECT_EQ(text, "old");
    EXPECT_EQ(project.Entries(), (std::vector<std::string>{"Tiny.cod", "Tiny.dat", "analyst.rtf"}));
}

TEST(ValueLabels, LookUp) {
    struct Case {
        const char* responses;
        const char* format;
        const char* value;
        const char* shown;
    };
    const Case cases[] = {
        {"1=Yes^^2=No^^", "N1", "2", "No"},
        {"1=Yes^^2=No^^", "N2", "02", "No"}, // numbers compare by value
        {"1=Yes^^2=No^^", "N1", "3", "3"},
        {"9=Refused;not asked^^", "N1", "9", "Refused"},
        {"b=Bee^^ b =Bees^^", "A1", "b", "Bee"},
        {" b =Bees^^", "A1", "b", "Bees"}, // text codes by their trimmed text
        {"B=Big^^", "A1", "b", "b"},
        {"1=Yes^^=No answer^^", "N1", "", "No answer"}, // an empty code matches an empty value
        {"1=Yes^^", "N1", "", ""},
        {"1=Yes^^2=No", "N1", "2", "2"}, // text after the last marker is no item
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValueLabelTable(c.responses, c.format).Lookup(c.value), c.shown)
            << c.responses << " / " << c.value;
    std::string many;
    for (int i = 1; i <= 3001; ++i)
        many += std::to_string(i) + "=L" + std::to_string(i) + "^^";
    EXPECT_EQ(ValueLabelTable(many, "N4").Lookup("5"), "5");
}

} // namespace
