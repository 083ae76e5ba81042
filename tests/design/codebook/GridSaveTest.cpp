// The design grid's Save command: checks, the data-file step and writing.

#include <gtest/gtest.h>

#include "CodebookSetup.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "base/TaskControl.h"
#include "design/codebook/GridSave.h"
#include "design/codebook/StructureEdits.h"
#include "study/CodebookFile.h"
#include "support/FileSizeLimit.h"
#include "support/PlatformDoubles.h"
#include "support/TempDir.h"

namespace {

// Runs the grid's Save command against real files in a temporary directory, with this class
// answering in place of the user. A save first checks the variables and closes gaps in the layout,
// then asks for a path if the codebook has none. If the layout differs from the saved one, the
// data files have to be adjusted too, and CodebookSafety decides whether that is refused, done
// directly or put to the user. The tests change the tables, call the save and then compare the
// outcome, the last message shown and the bytes on disk.
class ScriptedSave : public GridSaveInteraction {
public:
    bool AskCodebookPath(std::string& path) override {
        ++pathAsked;
        // An empty answer plays the user cancelling, and path is then left alone.
        if (answerPath.empty()) return false;
        path = answerPath;
        return true;
    }
    bool AskDataFiles(std::vector<std::string>& files) override {
        // The offered list is kept before the answer is decided, so a test can inspect it even
        // when the query is declined.
        offered = files;
        if (!acceptQuery) return false;
        files = chosen;
        return true;
    }
    // Keeps the order of the calls, so a test can check that the wait display shown at the start
    // is also taken away.
    void ShowWait(bool shown) override { waits.push_back(shown); }
    TaskControl* Control() override { return control; }

    std::string answerPath;
    int pathAsked = 0;
    bool acceptQuery = true;
    std::vector<std::string> offered;
    std::vector<std::string> chosen;
    std::vector<bool> waits;
    TaskControl* control = nullptr;
};

// Holds what one save needs: the message-recording platform, the directory, the scripted answers
// and the save state that carries over from one save to the next within a test.
class GridSaveTest : public CodebookStateTest {
protected:
    // A saved study "Study" with a data file of two records.
    void SavedStudy() {
        BuildCodebook({{"Q1", "N2"}, {"Q2", "A3"}});
        // Only the path is set and no codebook file is written, so the tests can take an empty
        // Study.cod as proof that the save did not write it.
        Codebook().CodebookPath = dir.File("Study.cod");
        // Q1 has columns 1 to 2 and Q2 columns 3 to 5, so each record is five characters plus CR
        // and LF.
        dir.Write("Study.dat", " 1abc\r\n22xyz\r\n");
        state.StudyName = "Study";
        state.ProjectPath = dir.Path();
        state.DataFileExists = true;
    }
    std::string Read(const std::string& name) {
        std::string text;
        ReadWholeFile(dir.File(name), text);
        return text;
    }

    ScopedPlatform platform;
    TempDir dir;
    ScriptedSave interaction;
    GridSaveState state;
};

TEST_F(GridSaveTest, RefusesWhatCannotBeSaved) {
    BuildCodebook({});
    EXPECT_EQ(SaveCodebookFromGrid(state, interaction), GridSaveOutcome::NothingToSave);
    EXPECT_EQ(platform.messages.Last().text, "There are no variables. There is nothing to save.");

    // Q3 is invalid as well, but the check stops at the first bad format and names variable 2.
    BuildCodebook({{"Q1", "3"}, {"Q2", ""}, {"Q3", "X"}});
    EXPECT_EQ(SaveCodebookFromGrid(state, interaction), GridSaveOutcome::BadFormat);
    EXPECT_EQ(platform.messages.Last().text,
              "Variable 2 has an invalid format. This must be fixed before saving the codebook.");
    // The check hands back the corrected format of the variables before.
    EXPECT_EQ(Codebook().VarFormats[1], "N3");
    // The formats are checked before the path is asked for, so a codebook that cannot be saved
    // brings up no question.
    EXPECT_EQ(interaction.pathAsked, 0);
}

TEST_F(GridSaveTest, ANewCodebookAsksForItsFileAndIsWrittenWithoutDataStep) {
    // Q1 ends at column 2 and Q2 starts at 9, which leaves a gap that the save closes by moving Q2
    // to 3.
    BuildCodebook({{"Q1", "N2", "", 1}, {"Q2", "A3", "", 9}});
    state.DataQuery = 1;
    EXPECT_EQ(SaveCodebookFromGrid(state, interaction), GridSaveOutcome::Cancelled);
    // The gap is closed even when the save goes no further.
    EXPECT_EQ(StartColumns(), (std::vector<int>{1, 3}));
    EXPECT_TRUE(dir.Entries().empty());

    interaction.answerPath = dir.File("New.cod");
    EXPECT_EQ(SaveCodebookFromGrid(state, interaction), GridSaveOutcome::Saved);
    // A codebook without a saved file has no earlier layout to convert from, so no data files are
    // offered even with DataQuery set.
    EXPECT_TRUE(interaction.offered.empty());
    EXPECT_EQ(state.StudyName, "New");
    EXPECT_EQ(Codebook().CodebookPath, dir.File("New.cod"));
    EXPECT_EQ(Codebook().CodebookChanged, 0);
    EXPECT_NE(Read("New.cod").find("Name = Q2\r\nFormat = A3\r\nStartingColumn = 3 \r\n"), std::string::npos);
    EXPECT_TRUE(platform.messages.Shown().empty());
}

TEST_F(GridSaveTest, LabelChangesNeedNoDataStep) {
    SavedStudy();
    // A question text takes no part in the record layout, so the save goes through with
    // CodebookSafety left at its initial value.
    Codebook().VarQuestions[1] = "Changed";
    EXPECT_EQ(SaveCodebookFromGrid(state, interaction), GridSaveOutcome::Saved);
    EXPECT_NE(Read("Study.cod").find("Question = Changed"), std::string::npos);
    EXPECT_EQ(Read("Study.dat"), " 1abc\r\n22xyz\r\n");
}

TEST_F(GridSaveTest, SafetyZeroRefusesALayoutChangeAndWritesNothing) {
    SavedStudy();
    Codebook().VarFormats[1] = "N3";
    // The format was written straight into the table and not through a grid commit, so the test
    // has to call this itself before saving.
    RenumberGridRows();
    EXPECT_EQ(SaveCodebookFromGrid(state, interaction), GridSaveOutcome::Refused);
    EXPECT_EQ(platform.messages.Last().text, CodebookSafetyRefusalMessage());
    EXPECT_EQ(platform.messages.Last().title, "Codebook & Data File Adjustment");
    EXPECT_EQ(Read("Study.cod"), "");
    EXPECT_EQ(Read("Study.dat"), " 1abc\r\n22xyz\r\n");
}

TEST_F(GridSaveTest, AMoveWithoutWidthChangeStillAdjustsTheDataFile) {
    SavedStudy();
    // At this level the study's own data file is adjusted without the query: chosen is empty here,
    // so a query would have handed back no files.
    state.CodebookSafety = 2;
    ASSERT_TRUE(MoveVariable(1, +1));
    EXPECT_EQ(SaveCodebookFromGrid(state, interaction), GridSaveOutcome::Saved);
    // Q1 now follows Q2, so the record " 1abc" becomes "abc 1" at the same length.
    EXPECT_EQ(Read("Study.dat"), "abc 1\r\nxyz22\r\n");
    EXPECT_EQ(interaction.waits, (std::vector<bool>{true, false}));
    // Saving again without edits has no data step.
    EXPECT_EQ(SaveCodebookFromGrid(state, interaction), GridSaveOutcome::Saved);
    EXPECT_EQ(Read("Study.dat"), "abc 1\r\nxyz22\r\n");
}

TEST_F(GridSaveTest, TheQueryAdjustsTheChosenFilesAndReportsAfterWriting) {
    SavedStudy();
    state.CodebookSafety = 3;
    Codebook().VarFormats[1] = "N3";
    RenumberGridRows();
    // Declining the query cancels the whole save, so the codebook is not written either.
    interaction.acceptQuery = false;
    EXPECT_EQ(SaveCodebookFromGrid(state, interaction), GridSaveOutcome::Cancelled);
    EXPECT_EQ(platform.messages.Last().text, "The changes to the codebook have NOT been saved.");
    EXPECT_EQ(interaction.offered, (std::vector<std::string>{dir.File("Study.dat")}));
    EXPECT_EQ(Read("Study.cod"), "");

    interaction.acceptQuery = true;
    const std::string other = dir.Write("Other.dat", "12abc\r\n");
    // The list handed back replaces the offered one, so Other.dat is adjusted although only
    // Study.dat was offered.
    interaction.chosen = {dir.File("Study.dat"), other};
    EXPECT_EQ(SaveCodebookFromGrid(state, interaction), GridSaveOutcome::Saved);
    // Q1 widens from 2 to 3 columns and its numbers stay right-aligned, so each record gains one
    // blank in front.
    EXPECT_EQ(Read("Study.dat"), "  1abc\r\n 22xyz\r\n");
    EXPECT_EQ(Read("Other.dat"), " 12abc\r\n");
    EXPECT_EQ(platform.messages.Last().text,
              "Operation successful!\r\n\r\nThe codebook and data file(s) have been adjusted.");
    EXPECT_NE(Read("Study.cod").find("Format = N3"), std::string::npos);
}

TEST_F(GridSaveTest, AFileThatCannotTakeTheLayoutStopsTheSaveBeforeAnyFileChanges) {
    SavedStudy();
    state.CodebookSafety = 3;
    Codebook().VarFormats[1] = "N1";
    RenumberGridRows();
    const std::string fits = dir.Write("Fits.dat", " 1abc\r\n");
    // The fitting file comes first, so it would already have been changed if each file were
    // replaced as soon as it was converted.
    interaction.chosen = {fits, dir.File("Study.dat")}; // 22 does not fit N1
    EXPECT_EQ(SaveCodebookFromGrid(state, interaction), GridSaveOutcome::Failed);
    EXPECT_EQ(Read("Fits.dat"), " 1abc\r\n");
    EXPECT_EQ(Read("Study.dat"), " 1abc\r\n22xyz\r\n");
    EXPECT_EQ(Read("Study.cod"), "");
    EXPECT_EQ(platform.messages.Last().style, kStyleError);
}

// The data files and the codebook are one change: each file is read once
// (no pass that only checks), and the second file failing to be written
// leaves the first file and the codebook as they were.
TEST_F(GridSaveTest, TheDataFilesAndTheCodebookAreOneChangeReadOnce) {
    SavedStudy();
    dir.Write("Study.cod", "old codebook");
    state.CodebookSafety = 3;
    Codebook().VarFormats[1] = "N3";
    RenumberGridRows();
    std::string many;
    // 20000 records of 7 bytes grow to 8 bytes each, 160000 bytes in all, far above the 65536 set
    // below, while Study.dat needs only 16.
    for (int i = 0; i < 20000; ++i)
        many += "12abc\r\n";
    const std::string big = dir.Write("Big.dat", many);
    TaskControl control;
    int reads = 0;
    control.SetProgressCallback([&](const TaskProgress& progress) {
        // A record takes 7 bytes with its line end, so Done is past 7 from the second record on
        // and a file counts once per reading.
        if (progress.Done <= 7) ++reads; // a report at a file's first record
    });
    interaction.control = &control;
    interaction.chosen = {dir.File("Study.dat"), big};
    // Declared outside the block so that the limit is lifted again before the results are checked.
    GridSaveOutcome outcome;
    {
        FileSizeLimit limit(64 * 1024);
        outcome = SaveCodebookFromGrid(state, interaction);
    }
    EXPECT_EQ(outcome, GridSaveOutcome::Failed);
    // Only the beginning is compared, because the rest of the message gives the reason for the
    // failure.
    EXPECT_EQ(platform.messages.Last().text.rfind("The codebook was not saved.", 0), 0u)
        << platform.messages.Last().text;
    EXPECT_EQ(Read("Study.dat"), " 1abc\r\n22xyz\r\n");
    EXPECT_EQ(Read("Big.dat"), many);
    EXPECT_EQ(Read("Study.cod"), "old codebook");
    // The exact listing also proves that no half-written or temporary file is left in the
    // directory.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Big.dat", "Study.cod", "Study.dat"}));
    // The wait display is taken away after a failed save too.
    EXPECT_EQ(interaction.waits, (std::vector<bool>{true, false}));

    // Once the files can be written the same save goes through, each file
    // read once.
    reads = 0;
    // The list still holds the failed save's pair and would otherwise show four entries.
    interaction.waits.clear();
    EXPECT_EQ(SaveCodebookFromGrid(state, interaction), GridSaveOutcome::Saved);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(Read("Study.dat"), "  1abc\r\n 22xyz\r\n");
    // The first widened record is 8 bytes long, so this compares one whole record of the large
    // file.
    EXPECT_EQ(Read("Big.dat").substr(0, 8), " 12abc\r\n");
    EXPECT_NE(Read("Study.cod").find("Format = N3"), std::string::npos);
    EXPECT_EQ(Codebook().CodebookChanged, 0);
    EXPECT_EQ(interaction.waits, (std::vector<bool>{true, false}));
}

// A stop as the second file is rewritten, the first already written beside
// its old one, leaves every file as it was.
TEST_F(GridSaveTest, AStopLeavesEveryFile) {
    SavedStudy();
    dir.Write("Study.cod", "old codebook");
    const std::string other = dir.Write("Other.dat", "12abc\r\n");
    state.CodebookSafety = 3;
    Codebook().VarFormats[1] = "N3";
    RenumberGridRows();
    TaskControl control;
    int reads = 0;
    control.SetProgressCallback([&](const TaskProgress& progress) {
        // The count goes up only at a file's first record, so the stop is requested as the second
        // file begins, after Study.dat has been converted.
        if (progress.Done <= 7 && ++reads == 2) control.RequestStop();
    });
    interaction.control = &control;
    interaction.chosen = {dir.File("Study.dat"), other};
    EXPECT_EQ(SaveCodebookFromGrid(state, interaction), GridSaveOutcome::Failed);
    EXPECT_EQ(platform.messages.Last().text, "The codebook was not saved.\r\n\r\nStopped.");
    EXPECT_EQ(Read("Study.dat"), " 1abc\r\n22xyz\r\n");
    EXPECT_EQ(Read("Other.dat"), "12abc\r\n");
    EXPECT_EQ(Read("Study.cod"), "old codebook");
    // The rewritten copy of the first file must be gone as well, which the file contents alone
    // would not show.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Other.dat", "Study.cod", "Study.dat"}));
}

} // namespace
