// The run dialog's choices without the window: the procedure range, the
// procedure, mode and output choices, page numbering and the batch file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "analysis/run/RunController.h"
#include "analysis/run/RunDialogModel.h"
#include "startup/Settings.h"
#include "support/TempDir.h"

namespace {

TEST(RunDialog, ProcedureRangeOfFourProcedures) {
    struct Case {
        const char* entry;
        int first; // 0: refused
        int last;
    };
    // An open end runs to the last procedure, so "2-" is 2 to 4. Fractions are rounded, with "2.5"
    // going down to 2 and "2.6" up to 3. A range that is reversed or reaches beyond the file is
    // refused as a whole, not cut to fit. Procedures count from 1, which leaves 0 free to mark a
    // refusal.
    const Case cases[] = {
        {"3", 3, 3},   {"2-", 2, 4},  {"1-4", 1, 4},   {"4-", 4, 4},  {"1 - 3", 1, 3},
        {" 2 ", 2, 2}, {"2.5", 2, 2}, {"2.6", 3, 3},   {"1 2", 0, 0}, // 12: beyond the file
        {"5-2", 0, 0}, {"2-5", 0, 0}, {"0", 0, 0},     {"-3", 0, 0},  {"", 0, 0},
        {"abc", 0, 0}, {"3-2", 0, 0}, {"99999", 0, 0}, {"1-x", 0, 0}, {"-", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.entry + "\"");
        const std::optional<ProcedureRange> range = ParseProcedureRange(c.entry, 4);
        if (c.first == 0) {
            EXPECT_FALSE(range.has_value());
        } else {
            ASSERT_TRUE(range.has_value());
            EXPECT_EQ(range->first, c.first);
            EXPECT_EQ(range->last, c.last);
        }
    }
    // Blanks between digits are passed over: "1 2" is procedure 12.
    ASSERT_TRUE(ParseProcedureRange("1 2", 12).has_value());
    // The same entry was refused above with four procedures. Only the count decides whether 12 is
    // within the file.
    EXPECT_EQ(ParseProcedureRange("1 2", 12)->first, 12);
}

// What the reading would stop short at is refused, not run in part: a list
// "2,3,11" would otherwise run procedure 2 alone.
TEST(RunDialog, AListOrTrailingTextIsRefusedWithItsOwnMessage) {
    struct Case {
        const char* entry;
        bool readable;
    };
    // This is about the form of the entry alone, as no procedure count is passed in. A number may
    // have a fraction or an exponent, so "1e0" can be read, while anything left over after a
    // number or a range makes the entry unreadable.
    const Case cases[] = {{"3", true},      {"2-", true},  {"1 - 3", true},    {" 2 ", true},
                          {"2.5", true},    {"1e0", true}, {"2,3,11", false},  {"2;3", false},
                          {"1-3,4", false}, {"3x", false}, {"2 and 3", false}, {"1-2-3", false}};
    for (const Case& c : cases)
        EXPECT_EQ(ProcedureRangeReadable(c.entry), c.readable) << c.entry;

    RunDialogStart start;
    // With twelve procedures, 13 is the first number beyond the file, and "2-11" fits. So "2,3,11"
    // can be refused only for its form, and "13" only for its range.
    start.procedureCount = 12;
    start.projectPath = "/data/project";
    RunDialogModel model(start);
    model.SetProceduresBoxFocused(true);
    model.TypeProcedures("2,3,11");
    RunDialogModel::Outcome outcome = model.Accept();
    EXPECT_FALSE(outcome.accepted);
    EXPECT_EQ(outcome.error, kUnreadableProcedureRange);
    // The refusals of the ranges themselves keep their message.
    model.TypeProcedures("13");
    outcome = model.Accept();
    EXPECT_EQ(outcome.error, kBadProcedureRange);
    model.TypeProcedures("2-11");
    EXPECT_TRUE(model.Accept().accepted);
}

RunDialogStart FiveProcedures(int current) {
    RunDialogStart start;
    start.procedureCount = 5;
    start.currentProcedure = current;
    // The last procedure equals the current one, as when nothing is selected across procedures.
    // Tests that need a selection change the last one afterwards.
    start.lastProcedure = current;
    start.projectPath = "/data/project";
    return start;
}

TEST(RunDialog, ProcedureChoicesFillTheBox) {
    struct Case {
        ProcedureChoice choice;
        int current;
        int last;
        const char* text;
    };
    // A range of one procedure is written as a single number: CurrentToEnd at procedure 5 of 5
    // gives "5", not "5-5". All takes no notice of the current procedure.
    const Case cases[] = {
        {ProcedureChoice::All, 2, 2, "1-5"},          {ProcedureChoice::Current, 2, 2, "2"},
        {ProcedureChoice::CurrentToEnd, 2, 2, "2-5"}, {ProcedureChoice::CurrentToEnd, 5, 5, "5"},
        {ProcedureChoice::Selected, 2, 4, "2-4"},     {ProcedureChoice::Selected, 3, 3, "3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProcedureRangeText(c.choice, c.current, c.last, 5), c.text);
    }
}

TEST(RunDialog, OpensWithTheRememberedChoiceOrTheSelection) {
    RunDialogStart start = FiveProcedures(2);
    start.rememberedProcedures = ProcedureChoice::CurrentToEnd;
    RunDialogModel plain(start);
    EXPECT_EQ(plain.Procedures(), ProcedureChoice::CurrentToEnd);
    EXPECT_EQ(plain.ProceduresText(), "2-5");
    EXPECT_FALSE(plain.SelectedEnabled());

    // A selection in the editor goes before the remembered choice for this opening. The text comes
    // from the current and the last procedure, here 2 and 3.
    start.editorHasSelection = true;
    start.lastProcedure = 3;
    RunDialogModel selected(start);
    EXPECT_EQ(selected.Procedures(), ProcedureChoice::Selected);
    EXPECT_TRUE(selected.SelectedEnabled());
    EXPECT_EQ(selected.ProceduresText(), "2-3");
    // "Selected" is never remembered.
    EXPECT_EQ(selected.RememberedProcedures(), ProcedureChoice::CurrentToEnd);
}

TEST(RunDialog, TypingPicksSelectedAndKeepsTheText) {
    RunDialogModel dialog(FiveProcedures(1));
    dialog.SetProceduresBoxFocused(true);
    dialog.TypeProcedures("2-3");
    // The dialog started without a selection in the editor, so it is the typing that enables this
    // choice and picks it.
    EXPECT_EQ(dialog.Procedures(), ProcedureChoice::Selected);
    EXPECT_TRUE(dialog.SelectedEnabled());
    EXPECT_EQ(dialog.ProceduresText(), "2-3");
    // A button picked while the box has the focus leaves the typed text.
    dialog.ChooseProcedures(ProcedureChoice::All);
    EXPECT_EQ(dialog.ProceduresText(), "2-3");
    dialog.SetProceduresBoxFocused(false);
    // Accept goes by the text in the box and not by the button. All was picked last, yet
    // procedures 2 to 3 are run.
    const RunDialogModel::Outcome outcome = dialog.Accept();
    ASSERT_TRUE(outcome.accepted);
    EXPECT_EQ(outcome.choices.firstProcedure, 2);
    EXPECT_EQ(outcome.choices.lastProcedure, 3);
}

TEST(RunDialog, RefusedRangeKeepsTheDialogOpen) {
    RunDialogModel dialog(FiveProcedures(1));
    dialog.SetProceduresBoxFocused(true);
    // Reversed, zero, empty and beyond the five procedures. One dialog takes all four in turn, so
    // a refusal has to leave it ready for the next entry.
    for (const char* entry : {"5-2", "0", "", "7"}) {
        dialog.TypeProcedures(entry);
        const RunDialogModel::Outcome outcome = dialog.Accept();
        EXPECT_FALSE(outcome.accepted) << entry;
        EXPECT_EQ(outcome.error, "Error in procedures to run.") << entry;
    }
}

TEST(RunDialog, PageNumberingFollowsTheStartingPageBox) {
    struct Case {
        const char* text;
        bool numbering;
        int page;
    };
    // Only an empty box turns numbering off. Text that is no number still turns it on and is read
    // as page 0, and blanks before a number are passed over.
    const Case cases[] = {{"", false, 1}, {"5", true, 5}, {"abc", true, 0}, {" 12", true, 12}};
    for (const Case& c : cases) {
        RunDialogModel dialog(FiveProcedures(1));
        dialog.SetStartingPageText(c.text);
        const RunDialogModel::Outcome outcome = dialog.Accept();
        ASSERT_TRUE(outcome.accepted) << c.text;
        EXPECT_EQ(outcome.choices.pageNumbering, c.numbering) << c.text;
        // Without numbering the page number has no effect, so the 1 of the first case is not
        // compared.
        if (c.numbering) {
            EXPECT_EQ(outcome.choices.pageNumber, c.page) << c.text;
        }
    }
    // With numbering on, the box opens with the page number (0 becomes 1).
    RunDialogStart start = FiveProcedures(1);
    start.pageNumbering = true;
    start.pageNumber = 0;
    EXPECT_EQ(RunDialogModel(start).StartingPageText(), "1");
}

TEST(RunDialog, ModeAndOutputShowTheirControls) {
    RunDialogStart start = FiveProcedures(1);
    // Both times are well above the shortest interval, so the dialog opens with "no delay" unset
    // and a later change can be seen.
    start.batchDelayTime = 3000;
    start.batchTimerInterval = 3000;
    RunDialogModel dialog(start);
    EXPECT_FALSE(dialog.OutputVisible());
    EXPECT_FALSE(dialog.FileNameVisible());
    dialog.ChooseMode(RunMode::Batch);
    EXPECT_TRUE(dialog.OutputVisible());
    EXPECT_TRUE(dialog.NoDelayVisible());
    EXPECT_FALSE(dialog.NoDelay());
    EXPECT_FALSE(dialog.FileNameVisible());
    dialog.ChooseOutput(RunOutput::File);
    EXPECT_TRUE(dialog.FileNameVisible());
    dialog.SetNoDelay(true);
    EXPECT_TRUE(dialog.NoDelay());
    dialog.ChooseMode(RunMode::TestOnly);
    EXPECT_FALSE(dialog.OutputVisible());
    const RunDialogModel::Outcome outcome = dialog.Accept();
    ASSERT_TRUE(outcome.accepted);
    EXPECT_EQ(outcome.choices.mode, RunMode::TestOnly);
    // The mode at the time of accepting decides. That Batch and File were picked on the way does
    // not make this a batch run.
    EXPECT_FALSE(outcome.choices.batchRun);
    // After SetNoDelay(true) the interval is 1 and no longer the 3000 the dialog started with,
    // although the mode has changed since.
    EXPECT_EQ(outcome.choices.batchTimerInterval, 1);
}

TEST(RunDialog, BatchResultsFileNames) {
    TempDir project;
    const std::string existing = project.Write("Old.rtf", "{\\rtf1 old}");
    struct Case {
        std::string entry;
        std::string path; // empty: refused
    };
    // A bare name is placed in the project folder and gets the extension .rtf if it has none. An
    // extension without a name before it is refused like an empty entry.
    const std::vector<Case> cases = {
        {"results", project.File("results.rtf")},
        {"Results.RTF", project.File("Results.RTF")}, // the extension stays as typed
        {"Old", existing},                            // an existing file is accepted
        {project.File("sub/x.rtf"), ""},              // a folder that does not exist
        {"", ""},
        {".rtf", ""},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> path = CheckBatchResultsFile(c.entry, project.Path());
        if (c.path.empty()) {
            EXPECT_FALSE(path.has_value()) << c.entry;
        } else {
            ASSERT_TRUE(path.has_value()) << c.entry;
            EXPECT_EQ(*path, c.path);
        }
    }
    ASSERT_TRUE(std::filesystem::exists(existing));
    EXPECT_FALSE(std::filesystem::exists(project.File("results.rtf"))); // nothing is created

    // A remembered file in the project folder shows by its name.
    EXPECT_EQ(BatchResultsDisplayName(project.File("old.doc"), project.Path()), "old.rtf");
    EXPECT_EQ(BatchResultsDisplayName("/elsewhere/old.rtf", project.Path()), "/elsewhere/old.rtf");

    RunDialogStart start = FiveProcedures(1);
    start.projectPath = project.Path();
    start.mode = RunMode::Batch;
    start.output = RunOutput::File;
    RunDialogModel dialog(start);
    dialog.SetBatchFileNameText(project.File("missing/out"));
    RunDialogModel::Outcome outcome = dialog.Accept();
    EXPECT_FALSE(outcome.accepted);
    EXPECT_EQ(outcome.error, "Error in output file name or path.");
    // The same dialog accepts a corrected name after the refusal, and the choices carry the full
    // path with the extension added.
    dialog.SetBatchFileNameText("out");
    outcome = dialog.Accept();
    ASSERT_TRUE(outcome.accepted);
    EXPECT_TRUE(outcome.choices.batchRun);
    EXPECT_FALSE(outcome.choices.batchFileStarted);
    EXPECT_EQ(outcome.choices.batchResultsFile, project.File("out.rtf"));
}

TEST(RunDialog, RememberedChoicesGoToTheSettings) {
    // The settings are shared by the whole test program. They are reset before and after, so that
    // neither earlier tests nor these choices have an effect elsewhere.
    ResetSettings();
    RunChoices choices;
    choices.mode = RunMode::Batch;
    choices.output = RunOutput::File;
    choices.pageNumbering = true;
    RememberRunChoices(choices, ProcedureChoice::CurrentToEnd);
    // The settings keep the choices as numbers: Batch and File are both 1, CurrentToEnd is 2, and
    // a true value is -1, not 1.
    EXPECT_EQ(Settings().Mode, 1);
    EXPECT_EQ(Settings().Output, 1);
    EXPECT_EQ(Settings().Procedures, 2);
    EXPECT_EQ(Settings().PageNumbering, -1);
    ResetSettings();
}

} // namespace

namespace {

TEST(RunDialog, ProceduresOfAText) {
    struct Case {
        const char* text;
        int count;
    };
    // A line of ".." ends a procedure, but the count goes by what stands between these lines.
    // Blank lines after the last ".." add nothing, while text without a closing ".." still counts:
    // "A", "B" and "C" make 3 with two such lines.
    const Case cases[] = {
        {"", 0},
        {"STUDY Shop\nLIST ID", 1},
        {"A\n..\nB\n..\n", 2},
        {"A\r\n..\r\nB\r\n", 2}, // as a procedure file holds it; the last ".." may be missing
        {"A\n..\n\n\n", 1},
        {"A\n..\nB\n..\nC\n", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountProcedures(c.text), c.count) << c.text;
}

} // namespace
