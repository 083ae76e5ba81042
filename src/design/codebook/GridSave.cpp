/*
 * Takes the design grid's codebook from its tables to disk, together with the data files that a
 * changed record layout affects. SaveCodebookFromGrid goes through its refusals first: no
 * variables, a bad format, a cancelled dialog, a forbidden layout change. With no data file to
 * rewrite it writes the codebook directly; otherwise CommitCodebookWithDataFiles stages the new
 * files and lets them take their names in one commit. Both work on the shared Codebook() tables,
 * and the codebook's path and the study's names move on only after a successful write.
 */
#include "design/codebook/GridSave.h"

#include <algorithm>
#include <memory>

#include "base/FileCommit.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/TextHelpers.h"
#include "design/codebook/DataRestructure.h"
#include "design/codebook/StructureEdits.h"
#include "design/codebook/VariableRules.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

namespace {

constexpr const char* kAdjustTitle = "Codebook & Data File Adjustment";
const std::string kTwoBreaks = "\r\n\r\n";

// One change: each data file in its new layout and the codebook are written
// and synced beside the old files, then all take their names together
// (FileCommit.h). Each file is read once, in its rewrite; a value that would
// not fit, a file that cannot be read or written, or a stop leaves every old
// file as it was. `path` is the codebook's, given back as WriteCodeBook
// gives it.
bool CommitCodebookWithDataFiles(const std::vector<std::string>& files, std::string& path,
                                 GridSaveState& state, GridSaveInteraction& interaction) {
    CodebookTables& cb = Codebook();
    const std::string studyData = cb.DataFilePath;
    std::vector<std::unique_ptr<SafeFileWriter>> writers;
    // Every failure leaves through here: the writers are let go and the wait panel is hidden
    // before the message appears, and the false goes back to the caller as Failed.
    auto failed = [&](const std::string& error) {
        writers.clear();
        interaction.ShowWait(false);
        ShowMessage(std::string("The codebook was not saved.") + kTwoBreaks + error, "Error", kStyleError);
        return false;
    };
    interaction.ShowWait(true);
    for (const std::string& file : files) {
        // A file picked twice is rewritten once; a second rewrite would again start from the old
        // file and compete for the same name.
        const bool named = std::any_of(writers.begin(), writers.end(),
                                       [&](const auto& w) { return SameFile(w->TargetPath(), file); });
        if (named) continue;
        auto writer = std::make_unique<SafeFileWriter>();
        const RestructureResult result =
            RestructureDataFile(file, cb, {.Control = interaction.Control(), .Into = writer.get()});
        // A file that is gone is no failure by itself: when the result is otherwise ok it is left
        // out of the commit. Only the study's own file also clears DataFileExists.
        if (result.FileMissing && file == studyData) state.DataFileExists = false;
        if (!result.ok()) return failed(result.Message);
        if (!result.FileMissing) writers.push_back(std::move(writer));
    }
    // The codebook is staged last, after the data files' rewrites have succeeded. The reference
    // stays valid because the vector owns a pointer to the writer, not the writer itself.
    SafeFileWriter& codebookWriter = *writers.emplace_back(std::make_unique<SafeFileWriter>());
    if (FileResult staged = StageCodeBook(path, codebookWriter); !staged) return failed(staged.Message);
    std::vector<SafeFileWriter*> all;
    for (const auto& w : writers)
        all.push_back(w.get());
    if (FileResult committed = CommitFiles(codebookWriter.TargetPath(), all); !committed)
        return failed(committed.Message);
    interaction.ShowWait(false);
    // This path does not go through WriteCodeBook, so the saved and changed flags are set here,
    // with -1 as true.
    cb.CodebookSaved = -1;
    cb.CodebookChanged = 0;
    return true;
}

} // namespace

std::string InvalidFormatMessage(int variable) {
    // Str puts a blank before a positive number, which is why "Variable" has none after it: 12
    // gives "Variable 12 has".
    return "Variable" + Str(variable) +
           " has an invalid format. This must be fixed before saving the codebook.";
}

std::string CodebookSafetyRefusalMessage() {
    return "Codebook not saved!" + kTwoBreaks +
           "The current \"Codebook Safety\" setting does not allow changes to the structure of the codebook "
           "because a data file exists with the same name as the codebook. To save this codebook, exit the "
           "Grid, select Format, Codebook Safety, and change the setting.";
}

GridSaveOutcome SaveCodebookFromGrid(GridSaveState& state, GridSaveInteraction& interaction) {
    CodebookTables& cb = Codebook();
    if (cb.VarCount < 1) {
        ShowMessage("There are no variables. There is nothing to save.", "Error", kStyleError);
        return GridSaveOutcome::NothingToSave;
    }
    for (int i = 1; i <= cb.VarCount && i < kCodebookTableSize; ++i) {
        int16_t errorFlag = 0;
        std::string message;
        CheckVariableFormat(cb.VarFormats[i], errorFlag, message);
        if (errorFlag != 0) {
            ShowMessage(InvalidFormatMessage(i), "Error", kStyleError);
            return GridSaveOutcome::BadFormat;
        }
    }
    // Gaps are closed before LayoutChanged is asked, so the decision about the data files rests on
    // the columns that will be written.
    if (FindColumnGaps()) {
        RecalculateStartColumns();
        cb.CodebookChanged = -1;
    }

    std::string target = cb.CodebookPath;
    if (state.StudyName.empty()) {
        if (!interaction.AskCodebookPath(target) || target.empty()) return GridSaveOutcome::Cancelled;
    }

    bool adjusted = false;
    std::vector<std::string> adjustedFiles;
    const DataFileDecision decision = DecideDataFileStep(
        LayoutChanged(), cb.CodebookPath, state.DataFileExists, state.CodebookSafety, state.DataQuery);
    if (!decision.StudyDataFile.empty()) cb.DataFilePath = decision.StudyDataFile;
    switch (decision.Step) {
    case DataFileStep::None:
        break;
    case DataFileStep::Refuse:
        ShowMessage(CodebookSafetyRefusalMessage(), kAdjustTitle, kStyleError);
        return GridSaveOutcome::Refused;
    case DataFileStep::AdjustStudyDataFile:
        adjustedFiles = {decision.StudyDataFile};
        break;
    case DataFileStep::QueryDataFiles: {
        std::vector<std::string> files;
        if (state.DataFileExists) files.push_back(decision.StudyDataFile);
        if (!interaction.AskDataFiles(files)) {
            ShowMessage("The changes to the codebook have NOT been saved.", "Cancelled", kStyleError);
            return GridSaveOutcome::Cancelled;
        }
        // Only the query path reports its result at the end. An empty list is a valid answer: the
        // codebook is then written alone and the message says that no data files were adjusted.
        adjusted = true;
        adjustedFiles = files;
        break;
    }
    }

    std::string path = target;
    if (adjustedFiles.empty()) {
        if (!WriteCodeBook(path)) return GridSaveOutcome::Failed;
    } else if (!CommitCodebookWithDataFiles(adjustedFiles, path, state, interaction)) {
        return GridSaveOutcome::Failed;
    }
    // Reached only after a successful write, so a failed, refused or cancelled save keeps
    // CodebookPath, ProjectPath and StudyName as they were.
    TakeOldLayout();
    cb.CodebookPath = path;
    std::string folder;
    std::string name;
    SplitPath(path, folder, name);
    state.ProjectPath = folder;
    state.StudyName = name;
    if (adjusted) {
        const std::string result = adjustedFiles.empty()
                                       ? "The codebook has been saved. No data files were adjusted."
                                       : "The codebook and data file(s) have been adjusted.";
        ShowMessage(std::string("Operation successful!") + kTwoBreaks + result, kAdjustTitle,
                    kStyleInformation);
    }
    return GridSaveOutcome::Saved;
}
