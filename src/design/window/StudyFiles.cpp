/*
 * Keeps the codebook in the shared tables, its file on disk and the data files laid out by it in
 * step. Loading fills the tables, works out the lock flags and takes a snapshot of the layout.
 * Saving runs in stages: check the formats, close column gaps, settle the target and the data
 * files, write, and only then move the shared paths, change flag and snapshot on. Codebook(),
 * DesignWindow() and Settings() carry the state between calls, so the order of the steps matters;
 * on/off flags there are -1 and 0.
 */
#include "design/window/StudyFiles.h"

#include <algorithm>
#include <memory>

#include "base/Encoding.h"
#include "base/FileCommit.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "design/codebook/DataRestructure.h"
#include "design/codebook/StructureEdits.h"
#include "design/codebook/VariableRules.h"
#include "design/window/DesignRules.h"
#include "design/window/DesignState.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

namespace {

constexpr const char* kAdjustTitle = "Codebook & Data File Adjustment";

// The ending is compared without regard to case: "a.COD" stays, "a.txt" becomes "a.txt.cod". The
// length test comes first because size() - 4 would wrap around on a shorter path.
std::string WithCodEnding(std::string path) {
    if (path.size() < 4 || UpperCase(path.substr(path.size() - 4)) != ".COD") path += ".cod";
    return path;
}

// The settings and the codebook reader each hold a project folder, so both are set together. A
// path without a folder leaves them as they were and changes only the study name.
void TakeStudyName(const std::string& codebookPath) {
    std::string folder, name;
    SplitPath(codebookPath, folder, name);
    if (!folder.empty()) {
        Settings().ProjectPath = folder;
        CodebookIo().ProjectPath = folder;
    }
    DesignWindow().StudyName = name;
}

SaveOutcome Fail(const std::string& text) {
    ShowMessage("Codebook not saved!\r\n\r\n" + text, "Error", kStyleError);
    return SaveOutcome::Failed;
}

} // namespace

std::string StudyDataFileOf(const std::string& codebookPath) {
    // Four characters are cut whatever they are, so the path must already have its ending:
    // "p/a.cod" gives "p/a.dat". A path shorter than four characters gives just ".dat".
    const size_t keep = codebookPath.size() >= 4 ? codebookPath.size() - 4 : 0;
    return codebookPath.substr(0, keep) + ".dat";
}

void UpdateCodebookLock() {
    DesignWindowState& s = DesignWindow();
    const std::string& path = Codebook().CodebookPath;
    // An empty path is ruled out first, since it would otherwise be looked up as a file called
    // ".dat".
    s.DataFileExists = !path.empty() && PathExists(FindExistingPath(StudyDataFileOf(path))) ? -1 : 0;
    s.CodebookLocked = s.DataFileExists != 0 && Settings().CodebookSafety == 0 ? -1 : 0;
}

bool LoadCodebookFile() {
    CodebookTables& cb = Codebook();
    if (cb.CodebookPath.find('.') == std::string::npos) cb.CodebookPath += ".cod";
    TakeStudyName(cb.CodebookPath);
    // The path is used again below, so this relies on NewCodeBook leaving CodebookPath alone.
    NewCodeBook();
    int16_t errorFlag = 0;
    std::string errorMessage;
    ReadCodeBook(0, cb.CodebookPath, errorFlag, errorMessage);
    Errors().ErrorFlag = errorFlag;
    Errors().ErrorMessage = errorMessage;
    if (errorFlag != 0) {
        ShowMessage(errorMessage, "Error", kStyleError);
        // A codebook cut short at the capacity is still shown; a failed read is not.
        if (cb.VarCount == 0) return false;
    }
    CheckContiguousColumns();
    // Set whether or not such a file exists; the lock update that follows does the looking.
    cb.DataFilePath = StudyDataFileOf(cb.CodebookPath);
    UpdateCodebookLock();
    TakeOldLayout();
    return true;
}

// Splits at line ends and commas, then completes and looks up each name. With project folder "p",
// the text "a, b.dat" gives "p/a.dat" and "p/b.dat" if both exist. A name not found does not end
// the work: the others are still returned, so the caller has to look at `missing` as well.
// Duplicates stay in the list; SaveCodebook skips them.
std::vector<std::string> CompleteDataFileNames(const std::string& text, const std::string& projectPath,
                                               std::string& missing) {
    std::vector<std::string> paths;
    missing.clear();
    std::string item;
    auto take = [&] {
        // The name is copied and the buffer emptied before any return, so a skipped piece never
        // runs into the next one. Blank pieces, such as the one between "\r" and "\n", are
        // dropped.
        const std::string name = Trim(item);
        item.clear();
        if (name.empty()) return;
        std::string path = name;
        if (path.find('/') == std::string::npos && path.find('\\') == std::string::npos)
            path = JoinPath(projectPath, path);
        std::string folder, base;
        SplitPath(path, folder, base);
        if (FindLastDot(FileNameOf(path)) == 0) path += ".dat";
        const std::string found = FindExistingPath(path);
        if (!PathExists(found)) {
            if (missing.empty()) missing = path;
            return;
        }
        paths.push_back(found);
    };
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == ',')
            take();
        else
            item += c;
    }
    // The last name has no separator behind it to trigger this.
    take();
    return paths;
}

int AbortChanges() {
    DesignWindowState& s = DesignWindow();
    CodebookTables& cb = Codebook();
    const auto text = SaveQuestionText(cb.CodebookChanged != 0, cb.VarCount, s.FormDocumentChanged != 0);
    if (!text) {
        s.SharedFlag = 1;
        s.FormDocumentChanged = 0;
        cb.CodebookChanged = 0;
        return s.SharedFlag;
    }
    const int answer = ShowMessage(*text, "Warning", kStyleYesNoCancel);
    if (answer == kAnswerYes) {
        // The change flags stay set on Yes: the save clears them, and the caller can tell from
        // them whether it went through.
        s.SharedFlag = 0;
    } else if (answer == kAnswerNo) {
        s.SharedFlag = 1;
        s.FormDocumentChanged = 0;
        cb.CodebookChanged = 0;
    } else {
        // Anything but Yes or No counts as Cancel, so unsaved work is kept.
        s.SharedFlag = 2;
    }
    return s.SharedFlag;
}

SaveOutcome SaveCodebook(SaveCodebookQuestions& questions, bool saveInPlace) {
    CodebookTables& cb = Codebook();
    DesignWindowState& s = DesignWindow();
    if (cb.VarCount <= 0) {
        ShowMessage("There are no variables. There is nothing to save.", "Error", kStyleError);
        return SaveOutcome::NothingToSave;
    }
    Errors().ErrorFlag = 0;
    for (int i = 1; i <= cb.VarCount; ++i) {
        int16_t flag = 0;
        std::string message;
        CheckVariableFormat(cb.VarFormats[i], flag, message);
        if (flag != 0) {
            // Carries the number of the variable, counted from 1, not just a yes or no; the check
            // stops at the first bad format.
            Errors().ErrorFlag = i;
            ShowMessage("Variable " + std::to_string(i) +
                            " has an invalid format. This must be fixed before saving the codebook.",
                        "Error", kStyleError);
            return SaveOutcome::InvalidFormat;
        }
    }
    // Closing gaps moves fields: in a study with a data file that counts as a
    // layout change below, so it is never done to the data silently.
    if (FindColumnGaps()) {
        // This changes the tables in memory before the user has agreed to anything. If the save is
        // cancelled or refused later, the new columns stay, and the change flag makes sure they
        // are still asked about.
        RecalculateStartColumns();
        cb.CodebookChanged = -1;
    }

    std::string target;
    if (!s.StudyName.empty() && saveInPlace && !cb.CodebookPath.empty()) {
        target = cb.CodebookPath;
    } else {
        const auto chosen = questions.AskCodebookName(cb.CodebookPath);
        if (!chosen || chosen->empty()) return SaveOutcome::Cancelled;
        target = *chosen;
    }
    target = WithCodEnding(target);
    // Both paths get the ending first, so "a" and "a.cod" count as the same study. The file must
    // also still exist; if it is gone, the save is treated as one to a new file.
    const bool sameStudy =
        !cb.CodebookPath.empty() && WithCodEnding(cb.CodebookPath) == target && PathExists(target);

    std::vector<std::string> dataFiles;
    std::string resultText;
    if (!sameStudy) {
        // Another file: its data file (if any) belongs to whatever study was
        // there, so nothing is restructured; an existing file is replaced only
        // when the user agrees, and the study saved from stays as it was.
        const bool otherData = PathExists(FindExistingPath(StudyDataFileOf(target)));
        if (PathExists(FindExistingPath(target))) {
            const int answer = ShowMessage(std::string("You are about to write over an existing codebook") +
                                               (otherData ? " that also has a data file." : ".") +
                                               "\r\n\r\nDo you want to replace the existing codebook?",
                                           "Warning", kStyleYesNo);
            if (answer != kAnswerYes) return SaveOutcome::Cancelled;
        }
    } else {
        // The data file may have appeared or gone since the codebook was loaded, and the decision
        // below depends on it.
        UpdateCodebookLock();
        const DataFileDecision decision =
            DecideDataFileStep(LayoutChanged(), cb.CodebookPath, s.DataFileExists != 0,
                               Settings().CodebookSafety, Settings().DataQuery);
        switch (decision.Step) {
        case DataFileStep::Refuse:
            ShowMessage("Codebook not saved!\r\n\r\nThe current \"Codebook Safety\" setting does not allow "
                        "changes to the codebook structure because a data file exists with the same name as "
                        "the codebook. To save this codebook, select Format, Codebook Safety, and change the "
                        "setting.",
                        kAdjustTitle, kStyleError);
            return SaveOutcome::Refused;
        case DataFileStep::AdjustStudyDataFile:
            // No result text is set here, so this automatic adjustment ends without a success
            // message.
            dataFiles.push_back(FindExistingPath(decision.StudyDataFile));
            break;
        case DataFileStep::QueryDataFiles: {
            const auto files = questions.AskDataFiles(s.DataFileExists ? decision.StudyDataFile : "");
            // No value means the user cancelled and the save stops; an empty list is an answer,
            // and the codebook is then saved without adjusting data.
            if (!files) {
                ShowMessage("The changes to the codebook have NOT been saved.", "Cancelled", kStyleError);
                return SaveOutcome::Cancelled;
            }
            dataFiles = *files;
            resultText = dataFiles.empty() ? "The codebook has been saved. No data files were adjusted."
                                           : "The codebook and data file(s) have been adjusted.";
            break;
        }
        case DataFileStep::None:
            break;
        }
    }

    // The loop below points DataFilePath at each file in turn, so the study's own path is kept for
    // a failure.
    const std::string studyData = cb.DataFilePath;
    auto restoreDataPath = [&] { cb.DataFilePath = studyData; };
    if (!dataFiles.empty()) questions.ShowWait(true);

    if (dataFiles.empty()) {
        if (!WriteCodeBook(target)) {
            cb.CodebookChanged = -1;
            return SaveOutcome::Failed;
        }
    } else {
        // One change: each data file in its new layout and the codebook are
        // written and synced beside the old ones, then all take their names
        // together; a failure before that (a value that would not fit, a file
        // that cannot be read or written) leaves every old file as it was, so
        // the files are read once, here.
        std::vector<std::unique_ptr<SafeFileWriter>> writers;
        // The way out for failures in this branch: the uncommitted writers are dropped, the wait
        // notice goes before the error box opens, and the codebook still counts as changed.
        auto failed = [&](const std::string& text) {
            writers.clear();
            questions.ShowWait(false);
            restoreDataPath();
            cb.CodebookChanged = -1;
            return Fail(text);
        };
        for (const std::string& file : dataFiles) {
            // A file listed twice would otherwise get two writers for one target, both made from
            // the old layout. SameFile decides, not the spelling of the path.
            const bool named = std::any_of(writers.begin(), writers.end(),
                                           [&](const auto& w) { return SameFile(w->TargetPath(), file); });
            if (named) continue;
            cb.DataFilePath = file;
            auto writer = std::make_unique<SafeFileWriter>();
            const RestructureResult done =
                RestructureDataFile(file, cb, {.Control = questions.Control(), .Into = writer.get()});
            if (!done.ok()) return failed(done.Message);
            // A data file that is not there does not fail the save; its writer is simply not kept.
            if (!done.FileMissing) writers.push_back(std::move(writer));
        }
        // Added after the data files, so the list has at least this one writer even if all of them
        // were missing.
        auto& codebookWriter = writers.emplace_back(
            std::make_unique<SafeFileWriter>(ResolvePath(target, CodebookIo().ProjectPath)));
        codebookWriter->Write(CodebookFileText(cb));
        std::vector<SafeFileWriter*> all;
        for (const auto& w : writers)
            all.push_back(w.get());
        if (FileResult committed = CommitFiles(target, all); !committed) return failed(committed.Message);
        cb.CodebookSaved = -1;
    }
    questions.ShowWait(false);

    // Taken only after the files are written: a failed save must still see its layout change on
    // the next try. The lock update further down reads CodebookPath, so it has to follow that
    // assignment.
    TakeOldLayout();
    cb.CodebookPath = target;
    cb.DataFilePath = StudyDataFileOf(target);
    cb.CodebookChanged = 0;
    TakeStudyName(target);
    UpdateCodebookLock();
    if (!resultText.empty())
        ShowMessage("Operation successful!\r\n\r\n" + resultText, kAdjustTitle, kStyleInformation);
    return SaveOutcome::Saved;
}
