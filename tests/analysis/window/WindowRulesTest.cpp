/*
 * Checks the plain functions behind the analysis window without building a window: recent files,
 * reference lines, the rules for editing a variable, the number typed for Go To and the topline
 * text. The tests that need variables work on the program's shared codebook, so their fixtures
 * reset it and begin a new one before a test. Variables are counted from 1, with VarCount as the
 * last slot in use. Files are written to a temporary folder, and the one read that could block
 * runs in a child process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>

#include "analysis/window/GoToNumber.h"
#include "analysis/window/Topline.h"
#include "analysis/window/VariableDetail.h"
#include "analysis/window/WindowFiles.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

// Entries start at index 1, slot 0 is left alone, and the last argument is the number of entries
// kept, not the size of the array.
TEST(RecentList, MovesToTopOnceAndKeepsTheLimit) {
    std::array<std::string, 11> list{};
    list[1] = "/d/b.pro";
    list[2] = "/d/a.pro";
    // The path differs from slot 2 in case alone, so it counts as the same file: its new spelling
    // takes slot 1 and b.pro moves down to 2.
    UpdateRecentList(list, "/D/A.PRO", 10);
    EXPECT_EQ(list[1], "/D/A.PRO");
    EXPECT_EQ(list[2], "/d/b.pro");
    EXPECT_EQ(list[3], "");

    list = {};
    // Four entries meet a limit of 4, so f1 to f3 move down one place and f4 has none left,
    // although the array has room in slot 5.
    for (int i = 1; i <= 4; ++i)
        list[i] = "/f" + std::to_string(i) + ".pro";
    UpdateRecentList(list, "/new.pro", 4);
    EXPECT_EQ(list[1], "/new.pro");
    EXPECT_EQ(list[4], "/f3.pro"); // the fourth dropped off
    EXPECT_EQ(list[5], "");
}

TEST(RecentList, MenuCaptions) {
    // The number is the entry's place in the list and not a running count: the empty second entry
    // is skipped, yet b keeps 3.
    EXPECT_EQ(RecentMenuCaptions({"/p/a.pro", "", "/p/b.pro"}, "/p"),
              (std::vector<std::string>{"&1 a", "&3 b"}));
    EXPECT_TRUE(RecentMenuCaptions({"", ""}, "/p").empty());
}

TEST(WindowFilesTest, ReferenceLinesAndTexts) {
    // A file under the project folder is named relative to it, whatever the case or a closing
    // slash of the folder; a file elsewhere keeps its path. A kind that is neither study nor data
    // gives an empty string.
    EXPECT_EQ(ReferenceLineForFile("/proj/sub/S1.cod", "/proj"), "STUDY sub/S1\n");
    EXPECT_EQ(ReferenceLineForFile("/PROJ/x.DAT", "/proj/"), "DATA x\n");
    EXPECT_EQ(ReferenceLineForFile("/other/x.cod", "/proj"), "STUDY /other/x\n");
    EXPECT_EQ(ReferenceLineForFile("/proj/x.pro", "/proj"), "");
    EXPECT_EQ(AnalysisCaption(""), "Analysis");
    EXPECT_EQ(AnalysisCaption("DEMO"), "Analysis File: DEMO");
    EXPECT_EQ(SaveQuestionText(false), "Procedure file has changed!\r\nDo you want to save the changes?");
}

// Clears CodebookChanged last, so that a later nonzero value comes from the call under test. In
// the stored form ^^ closes each response, the last one too.
class DetailTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetCodebook();
        ResetCodebookIo();
        NewCodeBook();
        CodebookTables& cb = Codebook();
        cb.VarCount = 3;
        cb.VarNames[1] = "AGE";
        cb.VarNames[2] = "SEX";
        cb.VarNames[3] = "INCOME";
        cb.VarResponses[2] = "1=Male^^2=Female^^";
        cb.CodebookChanged = 0;
    }
};

// A leading item number and outer blanks are stripped and an inner blank becomes an underscore.
// Names are compared without case: sex meets SEX of variable 2 and becomes sex_2. After a refusal
// the old name and the flag must stand as they were.
TEST_F(DetailTest, RenameGoesThroughTheNameRules) {
    struct Case {
        const char* typed;
        bool applied;
        const char* stored;
    } cases[] = {
        {"1. AGEX", true, "AGEX"}, {"  AGEY ", true, "AGEY"}, {"AGE GROUP", true, "AGE_GROUP"},
        {"sex", true, "sex_2"},    {"", false, "AGE"},        {"V12", false, "AGE"},
        {"1. ", false, "AGE"},     {"9LIVES", false, "AGE"},
    };
    for (const Case& c : cases) {
        // An applied rename would otherwise carry over into the next case.
        Codebook().VarNames[1] = "AGE";
        Codebook().CodebookChanged = 0;
        const RenameResult r = RenameVariable(1, c.typed);
        EXPECT_EQ(r.Ok, c.applied) << c.typed;
        EXPECT_EQ(Codebook().VarNames[1], c.stored) << c.typed;
        EXPECT_EQ(Codebook().CodebookChanged != 0, c.applied) << c.typed;
        if (!c.applied) {
            EXPECT_FALSE(r.Message.empty()) << c.typed;
        }
    }
    EXPECT_FALSE(RenameVariable(0, "X").Ok);
    EXPECT_FALSE(RenameVariable(4, "X").Ok);
    EXPECT_EQ(VariableItemText(3, "INCOME"), "3. INCOME");
}

TEST_F(DetailTest, QuestionAndResponseBoxes) {
    EXPECT_EQ(QuestionFromBox("How old\nare\r\nyou?\n"), "How old are you?");
    // Empty lines make no response, and the last line gets its ^^ even without a line break after
    // it.
    EXPECT_EQ(ResponsesFromBox("1=Yes\n\n\n2=No"), "1=Yes^^2=No^^");
    EXPECT_EQ(ResponsesFromBox("\n1=Yes\n"), "1=Yes^^");
    EXPECT_EQ(ResponsesFromBox(""), "");
    EXPECT_EQ(BoxTextFromStored("1=Male^^2=Female^^"), "1=Male\n2=Female\n");

    // Leaving a box unchanged does not mark the codebook changed.
    EXPECT_FALSE(StoreResponses(2, BoxTextFromStored(Codebook().VarResponses[2])));
    EXPECT_EQ(Codebook().CodebookChanged, 0);
    EXPECT_TRUE(StoreQuestion(1, "Your age?"));
    EXPECT_EQ(Codebook().VarQuestions[1], "Your age?");
    // The flag is set to -1, so code has to test it against 0 and not against 1.
    EXPECT_EQ(Codebook().CodebookChanged, -1);
    EXPECT_TRUE(StoreResponses(2, ""));
    EXPECT_EQ(Codebook().VarResponses[2], "");
    EXPECT_FALSE(StoreQuestion(0, "x"));
}

// A fraction is rounded and not cut, so 2.6 gives 3; the range is 1 to the given maximum.
TEST(GoToTest, NumberInRange) {
    int n = 0;
    EXPECT_TRUE(GoToNumberAccepted("3", 7, n));
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(GoToNumberAccepted("2.6", 7, n));
    EXPECT_EQ(n, 3);
    for (const char* bad : {"8", "0", "abc", "-1"})
        EXPECT_FALSE(GoToNumberAccepted(bad, 7, n)) << bad;
}

} // namespace

namespace {

class ToplineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetCodebook();
        ResetCodebookIo();
        NewCodeBook();
    }
    // Raises the count before using it as the index, so the first variable lands in slot 1.
    void Add(const std::string& name, const std::string& format, const std::string& question = "",
             const std::string& responses = "") {
        CodebookTables& cb = Codebook();
        const int i = ++cb.VarCount;
        cb.VarNames[i] = name;
        cb.VarFormats[i] = format;
        cb.VarQuestions[i] = question;
        cb.VarResponses[i] = responses;
    }
};

// Neighbours that belong together share one procedure: M1 to M3 have the same question and the
// same yes/no responses, R1 and R2 the same responses under different questions, Q2_1 to Q2_3 the
// same stem. A number without responses gets Descriptives, and text gets a listing. Today,
// RespondentID and IPAddress get no procedure here.
TEST_F(ToplineTest, ProceduresByKindOfVariable) {
    const std::string yesNo = "1=Yes^^2=No^^";
    Add("SEX", "N1", "Your sex", "1=Male^^2=Female^^");
    Add("M1", "N1", "Which?", yesNo);
    Add("M2", "N1", "Which?", yesNo);
    Add("M3", "N1", "Which?", yesNo);
    Add("R1", "N1", "Rate A", "1=Low^^2=High^^");
    Add("R2", "N1", "Rate B", "1=Low^^2=High^^");
    Add("Q1", "N3");
    Add("Q2_1", "N3");
    Add("Q2_2", "N3");
    Add("Q2_3", "N3");
    Add("NOTE", "A120", "Comments");
    Add("CITY", "A40");
    Add("Today", "A10");
    Add("RespondentID", "N8");
    Add("IPAddress", "A15");
    const std::string text = ToplineProcedureText(ToplineScript{}, "Survey", "Other");
    const std::string expected =
        "Study Survey\n\nHeading Topline Analysis of Survey\n\n"
        "Title (#)\nFrequencies SEX\n..\n\n"
        "Title (#)\n'Uncomment next line to select only those who had at least one answer\n"
        "'If M1 - M3 <> \"\" Then Select\nFrequencies M1 - M3\n"
        "Options MR=(M1 - M3) PB=N ST=F SO=D\n..\n\n"
        "Title Summary Table of Counts & Percents (R1 - R2)\nFrequencies R1 - R2\n"
        "Options OA=Y SV=D PC=Y ME=S\n..\n\n"
        "Title (#)\nDescriptives Q1\n..\n\n"
        "Title Summary Table of Descriptive Statistics (Q2_1 - Q2_3)\n"
        "Descriptives Q2_1 - Q2_3\nOptions OA=Y SV=D\n..\n\n"
        "Title Comments\nIf NOTE = \"\" Then Reject\nList NOTE\nOptions LB=0 BL=Y\n..\n\n"
        "Title Listing of: CITY\nIf CITY = \"\" Then Reject\nList CITY\nOptions LB=0 BL=N\n..\n\n";
    EXPECT_EQ(text, expected);
}

// A named pipe where the script should be (a tar carries them) is read as no
// script, at once: the topline never waits for a writer.
TEST_F(ToplineTest, ANamedPipeAsTheScriptIsReadAsNoneAtOnce) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.File("Web.script").c_str(), 0600), 0);
    // In a child process a read that waits for a writer ends as an empty result, instead of
    // hanging the whole test program.
    const std::optional<std::string> out = OutputOfChild([&] {
        const ToplineScript script = ReadToplineScript(dir.File("Web.cod"));
        return std::to_string(script.lines.size()) + "|" + script.heading;
    });
    ASSERT_TRUE(out) << "the topline waited on the named pipe";
    EXPECT_EQ(*out, "0|");
}

TEST_F(ToplineTest, ScriptHeadingKeepsTheStudysOwnData) {
    TempDir dir;
    Add("Q1", "N1", "First", "1=A^^2=B^^");
    Add("Q2", "N1", "Second", "1=A^^2=B^^");
    Add("Today", "A10");
    // The script is found from the codebook's path, Web.cod to Web.script. The break tag in the
    // heading becomes a dash; other tags, outer blanks and the CR are dropped.
    std::ofstream(dir.File("Web.script")) << "heading= <b>Shop</b> <br> Autumn \r\n"
                                          << "SURVEY CREATION\n"
                                          << "question=<i>Rate both</i>\n\n"
                                          << "items Q1 Q2\n";
    const ToplineScript script = ReadToplineScript(dir.File("Web.cod"));
    EXPECT_EQ(script.heading, "Shop - Autumn");
    EXPECT_EQ(FindQuestionInScript(script, "Q1", "Q2"), "Rate both");
    const std::string text = ToplineProcedureText(script, "Web", "Other");
    // The answering records go to a study of their own, never over the study's data.
    EXPECT_NE(text.find("If Counter > 0 Then Select\nSave Web_Answered\n..\n\nStudy Web_Answered\n"),
              std::string::npos);
    EXPECT_EQ(text.find("\nSave\n"), std::string::npos);
    EXPECT_NE(text.find("Title Rate both\nFrequencies Q1 - Q2\n"), std::string::npos);
    EXPECT_NE(text.find("Sort (A) Today\nFrequencies Today\nOptions CP=Y\n..\n"), std::string::npos);

    // An empty path means that no backup can be made: either the name is taken, so that an earlier
    // backup is not written over, or the procedure file does not exist.
    std::ofstream(dir.File("p.pro")) << "x";
    EXPECT_EQ(ToplineBackupPathFor(dir.File("p.pro")), dir.File("p-Topline-Backup.pro"));
    std::ofstream(dir.File("p-Topline-Backup.pro")) << "old";
    EXPECT_EQ(ToplineBackupPathFor(dir.File("p.pro")), "");
    EXPECT_EQ(ToplineBackupPathFor(dir.File("none.pro")), "");
}

} // namespace
