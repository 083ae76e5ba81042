#include "design/window/StudyFiles.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "base/Encoding.h"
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

std::string WithCodEnding(std::string path) {
    if (path.size() < 4 || UpperCase(path.substr(path.size() - 4)) != ".COD") path += ".cod";
    return path;
}

void TakeStudyName(const std::string& codebookPath) {
    std::string folder, name;
    SplitPath(codebookPath, folder, name);
    if (!folder.empty()) {
        Settings().ProjectPath = folder;
        CodebookIo().ProjectPath = folder;
    }
    DesignWindow().StudyName = name;
}

// A unique temporary file beside `target`, ending in ".cod" (WriteCodeBook
// keeps that ending); empty when none can be made.
std::string TemporaryCodebookPath(const std::string& target) {
    std::string folder = ParentFolder(target);
    if (folder.empty()) folder = ".";
    std::string pattern = JoinPath(folder, ".orvalis-save-XXXXXX.cod");
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemps(buffer.data(), 4);
    if (fd < 0) return "";
    close(fd);
    return std::string(buffer.data());
}

SaveOutcome Fail(const std::string& text) {
    ShowMessage("Codebook not saved!\r\n\r\n" + text, "Error", kStyleError);
    return SaveOutcome::Failed;
}

} // namespace

std::string StudyDataFileOf(const std::string& codebookPath) {
    const size_t keep = codebookPath.size() >= 4 ? codebookPath.size() - 4 : 0;
    return codebookPath.substr(0, keep) + ".dat";
}

void UpdateCodebookLock() {
    DesignWindowState& s = DesignWindow();
    const std::string& path = Codebook().CodebookPath;
    s.DataFileExists = !path.empty() && PathExists(FindExistingPath(StudyDataFileOf(path))) ? -1 : 0;
    s.CodebookLocked = s.DataFileExists != 0 && Settings().CodebookSafety == 0 ? -1 : 0;
}

bool LoadCodebookFile() {
    CodebookTables& cb = Codebook();
    if (cb.CodebookPath.find('.') == std::string::npos) cb.CodebookPath += ".cod";
    TakeStudyName(cb.CodebookPath);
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
    cb.DataFilePath = StudyDataFileOf(cb.CodebookPath);
    UpdateCodebookLock();
    TakeOldLayout();
    return true;
}

std::vector<std::string> CompleteDataFileNames(const std::string& text, const std::string& projectPath,
                                               std::string& missing) {
    std::vector<std::string> paths;
    missing.clear();
    std::string item;
    auto take = [&] {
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
        s.SharedFlag = 0;
    } else if (answer == kAnswerNo) {
        s.SharedFlag = 1;
        s.FormDocumentChanged = 0;
        cb.CodebookChanged = 0;
    } else {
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
            dataFiles.push_back(FindExistingPath(decision.StudyDataFile));
            break;
        case DataFileStep::QueryDataFiles: {
            const auto files = questions.AskDataFiles(s.DataFileExists ? decision.StudyDataFile : "");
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

    const std::string studyData = cb.DataFilePath;
    auto restoreDataPath = [&] { cb.DataFilePath = studyData; };
    if (!dataFiles.empty()) {
        questions.ShowWait(true);
        // Every data file is read through first: a value that would not fit,
        // or a file that cannot be read, stops the save before anything changes.
        for (const std::string& file : dataFiles) {
            cb.DataFilePath = file;
            const RestructureResult check = RestructureDataFile(
                {.AllowValueLoss = false, .CheckOnly = true, .Control = questions.Control()});
            if (!check.ok()) {
                questions.ShowWait(false);
                restoreDataPath();
                return Fail(check.Error);
            }
        }
    }

    // The codebook goes to a temporary file first; it takes its name only
    // once the data files have their new layout.
    std::string temporary = dataFiles.empty() ? target : TemporaryCodebookPath(target);
    if (temporary.empty()) {
        questions.ShowWait(false);
        restoreDataPath();
        return Fail("No temporary file could be made beside " + target + ".");
    }
    if (!WriteCodeBook(temporary)) {
        if (temporary != target) std::remove(temporary.c_str());
        questions.ShowWait(false);
        restoreDataPath();
        cb.CodebookChanged = -1;
        return SaveOutcome::Failed;
    }
    for (const std::string& file : dataFiles) {
        cb.DataFilePath = file;
        const RestructureResult done = RestructureDataFile({.Control = questions.Control()});
        if (!done.ok()) {
            std::remove(temporary.c_str());
            questions.ShowWait(false);
            restoreDataPath();
            cb.CodebookChanged = -1;
            return Fail(done.Error);
        }
    }
    if (temporary != target && std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::remove(temporary.c_str());
        questions.ShowWait(false);
        restoreDataPath();
        cb.CodebookChanged = -1;
        return Fail("The codebook could not be written to " + target + ".");
    }
    questions.ShowWait(false);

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
