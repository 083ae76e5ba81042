#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "analysis/window/AnalysisLayout.h"
#include "analysis/window/OptionsLine.h"
#include "analysis/window/ProcedureEditing.h"
#include "support/TempDir.h"

namespace {

const std::string kTwo = "STUDY SURVEY\nFREQUENCIES AGE\n..\nFREQUENCIES SEX\n";

TEST(CurrentProcedure, CaretOnEachLine) {
    struct Case {
        int64_t caret;
        int number;
    } cases[] = {
        {0, 1},  {13, 1}, {28, 1}, {29, 1}, {31, 1}, // line 2, on the ".." line (start and end)
        {32, 2}, {40, 2},                            // after the ".." line
    };
    for (const Case& c : cases)
        EXPECT_EQ(CurrentProcedureNumber(kTwo, c.caret), c.number) << c.caret;
    EXPECT_EQ(CurrentProcedureNumber("", 0), 1);
    // A ".." on the first line is found as well.
    EXPECT_EQ(CurrentProcedureNumber("..\nLIST\n", 4), 2);
    // With a trailing blank the line does not separate procedures here.
    EXPECT_EQ(CurrentProcedureNumber("A\n.. \nB\n", 7), 1);
    EXPECT_EQ(ProcedureCaption(2), "Proc: 2");
}

TEST(CurrentProcedure, StudyCarriesOverAndIsFoundWithoutCase) {
    TempDir dir;
    std::ofstream(dir.File("Survey.cod")) << "x";
    // Both procedures use the study named in the first.
    for (int64_t caret : {14, 35}) {
        const StudyReference s = StudyAtCaret(kTwo, caret, dir.Path());
        ASSERT_TRUE(s.named);
        EXPECT_EQ(s.name, "SURVEY");
        EXPECT_EQ(s.path, dir.File("Survey.cod"));
    }
    // Parentheses and quotes name the same study.
    for (const char* line :
         {"study (survey)\nLIST\n", "STUDY \"Survey\"\nLIST\n", "STUDY survey.cod\nLIST\n"})
        EXPECT_EQ(StudyAtCaret(line, 16, dir.Path()).path, dir.File("Survey.cod")) << line;
    // A STUDY line after the caret's procedure does not count.
    const std::string later = "LIST\n..\nSTUDY SURVEY\nLIST\n";
    EXPECT_FALSE(StudyAtCaret(later, 2, dir.Path()).named);
    EXPECT_TRUE(StudyAtCaret(later, 10, dir.Path()).named);
    // A STUDY line still being typed at the end changes nothing.
    const StudyReference typing = StudyAtCaret("STUDY SUR", 9, dir.Path());
    EXPECT_TRUE(typing.named);
    EXPECT_FALSE(typing.changed);
    EXPECT_FALSE(StudyAtCaret("", 0, dir.Path()).named);
}

TEST(CurrentProcedure, StudyWithFolder) {
    TempDir dir;
    std::filesystem::create_directories(dir.File("sub.d"));
    std::ofstream(dir.File("sub.d/Panel.cod")) << "x";
    const StudyReference abs = StudyAtCaret("study " + dir.File("sub.d/panel") + "\n", 3, "/elsewhere");
    EXPECT_EQ(abs.folder, dir.File("sub.d"));
    EXPECT_EQ(abs.name, "PANEL");
    // A folder with a "." in its name still gets the ".cod".
    EXPECT_EQ(abs.path, dir.File("sub.d/Panel.cod"));
    // A relative folder lies in the project folder.
    const StudyReference relative = StudyAtCaret("STUDY sub.d/Panel\n", 3, dir.Path());
    EXPECT_EQ(relative.path, dir.File("sub.d/Panel.cod"));
    EXPECT_TRUE(relative.projectFolder);
    EXPECT_FALSE(abs.projectFolder);
}

TEST(ProcedureMoves, NextAndPrevious) {
    const std::string text = "A1\nA2\n..\nB1\nB2\n.. \nC1\n..\nD1";
    // From procedure A to B's first line; a ".." with a trailing blank counts.
    auto next = NextProcedureSelection(text, 1);
    ASSERT_TRUE(next);
    EXPECT_EQ(text.substr(next->start, next->length), "B1");
    next = NextProcedureSelection(text, 10);
    ASSERT_TRUE(next);
    EXPECT_EQ(text.substr(next->start, next->length), "C1");
    next = NextProcedureSelection(text, 20);
    ASSERT_TRUE(next);
    EXPECT_EQ(text.substr(next->start, next->length), "D1"); // the last line has no line feed
    EXPECT_FALSE(NextProcedureSelection(text, 27));

    // ".. " is no separator here: back from D to B, from C to A, from A to the start.
    TextSelection prev = PreviousProcedureSelection(text, 27);
    EXPECT_EQ(text.substr(prev.start, prev.length), "B1");
    prev = PreviousProcedureSelection(text, 21);
    EXPECT_EQ(text.substr(prev.start, prev.length), "A1");
    prev = PreviousProcedureSelection(text, 1);
    EXPECT_EQ(prev.start, 0);
    EXPECT_EQ(prev.length, 2);
}

TEST(VariableInsertion, RunsOfAdjacentItems) {
    const std::vector<std::string> items = {"1. AGE", "2. SEX", "3. INCOME", "4. X", "5. Q1", "6. Q2", "7. "};
    EXPECT_EQ(SelectedVariablesText(items, {true, true, true, false, true, true, false}),
              " AGE - INCOME Q1 Q2");
    EXPECT_EQ(SelectedVariablesText(items, {true, true, false, false, false, false, false}), " AGE SEX");
    EXPECT_EQ(SelectedVariablesText(items, {false, false, false, true, false, false, true}), " X V7");
    EXPECT_EQ(SelectedVariablesText(items, std::vector<bool>(7, false)), "");
}

TEST(ResponsePaste, BecomesOneParenthesisedLine) {
    EXPECT_EQ(ResponsePasteText("1=Yes\n2=No\n"), "(1=Yes) (2=No)");
    EXPECT_EQ(ResponsePasteText("1=Yes\r\n2=No\r\n"), "(1=Yes\r) (2=No)");
    EXPECT_EQ(ResponsePasteText("single"), "(single)");
}

TEST(GoToProcedure, StartOffsets) {
    const std::string text = "A\n..\nB\n..\nC\n";
    EXPECT_EQ(ProcedureStartOffset(text, 1), 0);
    EXPECT_EQ(ProcedureStartOffset(text, 2), 5);
    EXPECT_EQ(ProcedureStartOffset(text, 3), 10);
    EXPECT_FALSE(ProcedureStartOffset(text, 4));
}

TEST(Layout, FollowsTheWindow) {
    auto l = ComputeAnalysisLayout(10000, 6000, 525, kDefaultListRatio, true);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->listWidth, 2100);
    EXPECT_EQ(l->listLeft, 7700);
    EXPECT_EQ(l->splitterLeft, 7550);
    EXPECT_EQ(l->textWidth, 7425);
    // Without the list the text takes the width.
    l = ComputeAnalysisLayout(10000, 6000, 525, kDefaultListRatio, false);
    EXPECT_EQ(l->listWidth, 0);
    EXPECT_FALSE(l->splitterVisible);
    EXPECT_EQ(l->textWidth, 10000 - 275);
    // Never more than half the window.
    EXPECT_EQ(ComputeAnalysisLayout(10000, 6000, 525, 0.9, true)->listWidth, 5000);
    EXPECT_FALSE(ComputeAnalysisLayout(399, 6000, 525, 0.2, true));
    EXPECT_FALSE(ComputeAnalysisLayout(10000, 649, 525, 0.2, true));
    EXPECT_DOUBLE_EQ(ListRatioForSplitter(6000, 10000), 0.4);
    EXPECT_EQ(EffectiveHangingIndent(40), 100);
    EXPECT_EQ(EffectiveHangingIndent(300), 300);
}

TEST(OptionsLineCommand, MergesOptionsLines) {
    const std::string text =
        "STUDY S\nFREQ A\n..\nRECODE X (1=2)\nCROSSTABS A BY B\nOP PC=Y\n TB=N\nLIST\n..\n";
    ProcedureOptionsLines p = GatherProcedureOptions(text, 2);
    EXPECT_EQ(p.procedureCode, "CR"); // RECODE is passed over
    EXPECT_EQ(p.options, "PC=Y TB=N");
    EXPECT_EQ(text.substr(p.start, p.length), "RECODE X (1=2)\nCROSSTABS A BY B\nOP PC=Y\n TB=N\nLIST\n");
    EXPECT_EQ(RebuildProcedureLines(p, "PC=Y TB=N "),
              "RECODE X (1=2)\nCROSSTABS A BY B\nOptions PC=Y TB=N\nLIST\n");

    // Two options lines merge at the place of the last; lower case and a bare "op" count.
    p = GatherProcedureOptions("FREQ A\noptions PI=10\nLIST\nop\n", 1);
    EXPECT_EQ(p.procedureCode, "FR");
    EXPECT_EQ(p.options, "PI=10");
    EXPECT_EQ(RebuildProcedureLines(p, "PI=12"), "FREQ A\nLIST\nOptions PI=12\n");

    // No options line: one is added only when there are options; tabs become blanks.
    p = GatherProcedureOptions("REGRESS\tY X\n", 1);
    EXPECT_EQ(p.procedureCode, "RE");
    EXPECT_EQ(RebuildProcedureLines(p, ""), "REGRESS Y X\n");
    EXPECT_EQ(RebuildProcedureLines(p, "CO=Y"), "REGRESS Y X\nOptions CO=Y\n");
    EXPECT_EQ(GatherProcedureOptions("STUDY X\nREM none\n", 1).procedureCode, "");
}

} // namespace
