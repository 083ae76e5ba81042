#include "design/codebook/GridSave.h"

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

// Every file is read and checked first; only when all of them can take the
// new layout is any rewritten, so a bad file stops the save with nothing
// changed on disk.
bool AdjustDataFiles(const std::vector<std::string>& files, GridSaveState& state,
                     GridSaveInteraction& interaction) {
    const CodebookTables& cb = Codebook();
    const std::string studyData = cb.DataFilePath;
    interaction.ShowWait(true);
    for (const std::string& file : files) {
        RestructureOptions check;
        check.CheckOnly = true;
        check.Control = interaction.Control();
        const RestructureResult result = RestructureDataFile(file, cb, check);
        if (!result.ok()) {
            interaction.ShowWait(false);
            ShowMessage(std::string("The codebook was not saved.") + kTwoBreaks + result.Message, "Error",
                        kStyleError);
            return false;
        }
    }
    bool ok = true;
    for (const std::string& file : files) {
        RestructureOptions rewrite;
        rewrite.Control = interaction.Control();
        const RestructureResult result = RestructureDataFile(file, cb, rewrite);
        if (result.FileMissing && file == studyData) state.DataFileExists = false;
        if (!result.ok()) {
            ok = false;
            interaction.ShowWait(false);
            ShowMessage(std::string("The codebook was not saved.") + kTwoBreaks + result.Message, "Error",
                        kStyleError);
            break;
        }
    }
    interaction.ShowWait(false);
    return ok;
}

} // namespace

std::string InvalidFormatMessage(int variable) {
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
        if (!AdjustDataFiles({decision.StudyDataFile}, state, interaction)) return GridSaveOutcome::Failed;
        break;
    case DataFileStep::QueryDataFiles: {
        std::vector<std::string> files;
        if (state.DataFileExists) files.push_back(decision.StudyDataFile);
        if (!interaction.AskDataFiles(files)) {
            ShowMessage("The changes to the codebook have NOT been saved.", "Cancelled", kStyleError);
            return GridSaveOutcome::Cancelled;
        }
        if (!AdjustDataFiles(files, state, interaction)) return GridSaveOutcome::Failed;
        adjusted = true;
        adjustedFiles = files;
        break;
    }
    }

    std::string path = target;
    if (!WriteCodeBook(path)) {
        // The data files already follow the new layout when they were
        // adjusted; the tables keep it as their old layout then.
        if (decision.Step == DataFileStep::AdjustStudyDataFile || !adjustedFiles.empty()) TakeOldLayout();
        return GridSaveOutcome::Failed;
    }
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
