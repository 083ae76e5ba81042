// The passes over variable lists: what each later compile of the same
// procedure hands the statistical routine.

#include "CompilerTestSupport.h"

#include "analysis/interpreter/ProcedureCompiler.h"
#include "analysis/procedure/ProcedureState.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

namespace {
// Each test reads its results from the shared ProcedureState after the helper returns, and a
// further compile overwrites them. Checks on Procedure() therefore have to stand before the next
// RunPasses or Compile call.
class PassesTest : public CompilerTest {
protected:
    // Compiles in the processing pass, then compiles again until the passes
    // are done; each pass's (PassCount, CurrentVariable1, CurrentVariable2).
    std::vector<std::tuple<int, std::string, std::string>> RunPasses(const std::string& body) {
        // For V1,V2,V3 the result has four tuples: counts 1, 2 and 3, then a closing 0. The
        // compile that ends the passes is recorded too, and it still shows the last items, because
        // the current variables are not cleared at the end.
        std::vector<std::tuple<int, std::string, std::string>> passes;
        CompileOutput out = Compile(WithStudy(body), 1, false);
        EXPECT_EQ(out.flag, 0) << body << ": " << out.message;
        ProcedureState& s = Procedure();
        // A later pass takes the title back from the saved copy, so the copy has to be made after
        // the first compile and before the next one.
        s.SavedProcedureTitle = s.ProcedureTitle;
        passes.emplace_back(s.PassCount, s.CurrentVariable1, s.CurrentVariable2);
        // A procedure that runs once leaves PassCount at 0 after the first compile, so the loop is
        // not entered and one tuple is returned. The guard ends the test after 100 further
        // compiles if PassesDone is never set.
        for (int guard = 0; guard < 100 && out.flag == 0 && s.PassCount != 0; ++guard) {
            CompileProcedure(out.flag, out.position, out.message);
            passes.emplace_back(s.PassCount, s.CurrentVariable1, s.CurrentVariable2);
            if (s.PassesDone) break;
        }
        return passes;
    }
    // A study of `count` numeric variables named X1.. in the project folder.
    void WriteWideStudy(int count) {
        std::string cod = "Version: 12.0\r\nLast Modified: 03-15-2024\r\n";
        // Variable i is one digit wide and sits in column i, so the single data record needs
        // exactly `count` characters.
        for (int i = 1; i <= count; ++i)
            cod += "\r\nName = X" + std::to_string(i) +
                   "\r\nFormat = N1\r\nStartingColumn = " + std::to_string(i) +
                   " \r\nQuestion = \r\nResponse = \r\nMissingAllowed = 0 \r\nCapsLock = 0 \r\nAutoAdvance = "
                   "0 \r\n";
        project.Write("Wide.cod", cod);
        project.Write("Wide.dat", std::string(static_cast<size_t>(count), '1') + "\r\n");
    }
};
using Pass = std::tuple<int, std::string, std::string>;
} // namespace

TEST_F(PassesTest, OneTablePerVariable) {
    EXPECT_EQ(RunPasses("FREQUENCIES V1,V2,V3"),
              (std::vector<Pass>{{1, "", "1"}, {2, "", "2"}, {3, "", "3"}, {0, "", "3"}}));
    // A PassCount of 0 alone is ambiguous: it also stands after a procedure that runs once.
    // PassesDone tells them apart, being -1 here and 0 there.
    EXPECT_EQ(Procedure().PassesDone, -1);
    EXPECT_EQ(RunPasses("DESCRIPTIVE AGE"), (std::vector<Pass>{{1, "", "2"}, {0, "", "2"}}));
    // BREAKDOWN steps through its first list, so the changing number appears in CurrentVariable1
    // (SCORE is 12, INCOME is 5). The BY list is not split up and stays whole in VariableList2.
    EXPECT_EQ(RunPasses("BREAKDOWN SCORE INCOME BY SEX"),
              (std::vector<Pass>{{1, "12", ""}, {2, "5", ""}, {0, "5", ""}}));
    EXPECT_EQ(Procedure().VariableList2, "4");
}

TEST_F(PassesTest, OnePassPerPairListTwoFastest) {
    // Two items by two items give four passes. Pass 2 moves on to V4 while V1 stays; only when the
    // second list is used up does pass 3 take V2 and begin again at V3.
    EXPECT_EQ(RunPasses("CROSSTABS V1,V2 BY V3,V4"),
              (std::vector<Pass>{{1, "1", "3"}, {2, "1", "4"}, {3, "2", "3"}, {4, "2", "4"}, {0, "2", "4"}}));
    EXPECT_EQ(RunPasses("REGRESS INCOME WITH AGE SCORE"),
              (std::vector<Pass>{{1, "5", "2"}, {2, "5", "12"}, {0, "5", "12"}}));
    EXPECT_EQ(RunPasses("TTEST SCORE BY SEX=(1)(2)"), (std::vector<Pass>{{1, "12", "4"}, {0, "12", "4"}}));
    EXPECT_EQ(Procedure().TTestIndependent, 1);
}

TEST_F(PassesTest, LaterPassesChangeOnlyTheListItems) {
    ProcedureState& s = Procedure();
    ASSERT_EQ(Compile(WithStudy("TITLE Ages\nSORT AGE\nFREQUENCIES V1,V2,V3"), 1, false).flag, 0);
    s.SavedProcedureTitle = s.ProcedureTitle;
    // Without this change the title check below could not tell a title that was restored from one
    // that was merely left alone.
    s.ProcedureTitle = "changed by the routine";
    std::vector<std::string> entries = Entries();
    CompileOutput out;
    CompileProcedure(out.flag, out.position, out.message);
    ASSERT_EQ(out.flag, 0);
    EXPECT_EQ(s.PassCount, 2);
    EXPECT_EQ(s.CurrentVariable2, "2");
    EXPECT_EQ(s.ProcedureTitle, "Ages");
    EXPECT_EQ(Entries(), entries);
    EXPECT_EQ(s.NeedsDataPass, -1);
    EXPECT_EQ(s.ProcedureType, kProcFrequencies);
}

TEST_F(PassesTest, ProceduresThatRunOnce) {
    ProcedureState& s = Procedure();
    // The expected values are variable numbers in the Survey study, as text: AGE is 2, AGEGROUP 3,
    // SEX 4, INCOME 5 and SCORE 12. A count of -1 means that the counts are not compared for that
    // command.
    struct Case {
        const char* body;
        const char* current1;
        const char* current2;
        int list1Count;
        int list2Count;
    } cases[] = {
        {"STEPWISE INCOME AGE SCORE", "5", "2,12", 1, 2},
        {"PROBIT SEX AGE", "4", "2", 1, 1},
        {"DISCRIMINANT SEX AGE SCORE", "4", "2,12", 1, 2},
        {"PCA AGE INCOME SCORE", "", "2,5,12", 1, 3},
        {"FACTOR AGE INCOME", "", "2,5", 1, 2},
        {"CLUSTER AGE INCOME", "", "2,5", 1, 2},
        {"CORRELATE AGE INCOME", "", "2,5", 1, 2},
        {"BANNERS SEX BY AGEGROUP", "4", "3", 1, 1},
        {"LIST AGE SEX", "", "2,4", -1, -1},
        {"CANONICAL AGE INCOME WITH SCORE", "2", "12", 2, 1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Compile(WithStudy(c.body), 1, false).flag, 0) << c.body;
        EXPECT_EQ(s.PassCount, 0) << c.body;
        EXPECT_EQ(s.PassesDone, 0) << c.body;
        EXPECT_EQ(s.CurrentVariable1, c.current1) << c.body;
        EXPECT_EQ(s.CurrentVariable2, c.current2) << c.body;
        if (c.list1Count >= 0) { // LIST counts nothing
            EXPECT_EQ(s.List1Count, c.list1Count) << c.body;
            EXPECT_EQ(s.List2Count, c.list2Count) << c.body;
        }
    }
    // The loop ended with CANONICAL, so DISCRIMINANT is compiled afresh before its first list is
    // looked at.
    ASSERT_EQ(Compile(WithStudy("DISCRIMINANT SEX AGE SCORE"), 1, false).flag, 0);
    EXPECT_EQ(s.VariableList1, "4");
}

TEST_F(PassesTest, HashReceivesTheListOfProceduresThatTakeOne) {
    ProcedureState& s = Procedure();
    // The first entry of a compiled RECODE or COMPUTE is followed by its variable list at index 2.
    // The # there is filled from the procedure further down, so the list cannot be known until
    // that line has been read.
    ASSERT_EQ(Compile(WithStudy("RECODE # (1=2)\nFREQUENCIES AGE SEX INCOME"), 1, false).flag, 0);
    EXPECT_EQ(s.CompiledCommands[2], "2,4,5");
    // REGRESS has two lists and # takes the one before WITH: AGE and SCORE give "2,12", without
    // INCOME (5).
    ASSERT_EQ(Compile(WithStudy("COMPUTE # = 2\nREGRESS AGE SCORE WITH INCOME"), 1, false).flag, 0);
    EXPECT_EQ(s.CompiledCommands[2], "2,12");
    for (const char* body : {"RECODE # (1=2)\nFACTOR AGE INCOME", "RECODE # (1=2)\nLIST AGE",
                             "RECODE # (1=2)\nBANNERS SEX BY AGE", "RECODE # (1=2)\nANOVA (1) SCORE (SEX)",
                             "RECODE # (1=2)\nXBAR SCORE", "RECODE # (1=2)\nCORRELATE AGE SCORE"}) {
        CompileOutput out = Compile(WithStudy(body));
        EXPECT_EQ(out.flag, -1) << body;
        EXPECT_EQ(out.message.substr(0, 25), "# symbol not allowed for ") << body;
    }
}

TEST_F(PassesTest, ListLengthLimit) {
    // The study must be longer than the longest range used below. Otherwise V1-V1001 would name a
    // variable that does not exist, and the length limit would not be what is tested.
    WriteWideStudy(1001);
    std::string text999 = "STUDY Wide\nPCA V1-V999\n";
    CompileOutput out = Compile(text999);
    EXPECT_EQ(out.flag, 0) << out.message;
    EXPECT_EQ(Procedure().List2Count, 999);
    for (const char* command :
         {"PCA", "FACTOR", "CLUSTER", "CORRELATE", "STEPWISE", "PROBIT", "LOGIT", "DISCRIMINANT"}) {
        // The dependent variable of the regressions comes off list 2 first.
        bool dependent = std::string(command).size() > 6 || std::string(command) == "PROBIT" ||
                         std::string(command) == "LOGIT";
        // A list may hold 999 variables. V1-V1000 is one too many for PCA; where the first
        // variable is taken off as the dependent one, V1-V1001 is needed to leave 1000.
        std::string text =
            std::string("STUDY Wide\n") + command + (dependent ? " V1-V1001\n" : " V1-V1000\n");
        out = Compile(text);
        EXPECT_EQ(out.flag, -1) << command;
        EXPECT_EQ(out.message, "Too many variables in list.") << command;
    }
    // The limit holds for the BY list by itself: V2-V1001 has 1000 variables and is refused, while
    // V2-V1000 has 999 and passes.
    out = Compile("STUDY Wide\nBREAKDOWN V1 BY V2-V1001\n");
    EXPECT_EQ(out.message, "Too many variables in list.");
    out = Compile("STUDY Wide\nBREAKDOWN V1 BY V2-V1000\n");
    EXPECT_EQ(out.flag, 0) << out.message;
}
