#pragma once
// What the design window works on: the names of the open study and its
// companion files, the change flags, the hand-over to other windows, the
// start-up copy of the page settings and the survey constants. The codebook
// path, its change flag and the data file path live with the codebook tables
// (Codebook()); everything else the window keeps is here.

#include <cstdint>
#include <string>

struct DesignWindowState {
    std::string StudyName; // base name of Codebook().CodebookPath
    std::string SavedCodebookPath;
    std::string SavedStudyName;
    int16_t ReloadCodebookOnActivate = 0;
    int16_t FormDocumentChanged = 0;

    std::string DataFileName;
    std::string FormPath;
    std::string FormName;
    std::string WorkspacePath;
    std::string WorkspaceName;
    std::string WorkspaceKind = "txt";
    std::string PendingProcedureFile;
    std::string ProcedureFileName;
    std::string FileToOpen;

    int16_t DataFileExists = 0;
    int16_t CodebookLocked = 0;
    int16_t CurrentVariable = 1;
    int16_t FocusPane = 0;
    int16_t ClipboardSourcePane = 0;
    int16_t SaveInPlace = 0;
    int16_t SharedFlag = 0; // the save question's answer: 0 Yes, 1 No, 2 Cancel

    // The page settings as the program started (print options of a run
    // change the settings for that run only).
    int32_t SavedPaperWidth = 0;
    int32_t SavedPaperHeight = 0;
    int32_t SavedLeftMargin = 0;
    int32_t SavedTopMargin = 0;
    int32_t SavedRightMargin = 0;
    int32_t SavedBottomMargin = 0;

    float VariableListWidthRatio = 0.2f;

    // Survey script and page generator constants.
    std::string PrimarySettingsTitle;
    std::string AdvancedSettingsTitle;
    std::string SurveyCreationTitle;
    std::string SectionRuleLeft;
    std::string SectionRuleRight;
    std::string ScriptTagOpen;
    std::string ScriptTagClose;
    std::string IndentText;
    std::string HelpWindowKeyword;
    std::string LinkKeyword;
    std::string LinkText;
    std::string GeneratorComment;
    int16_t NumericValidationUsed = 0;
    int16_t AskBeforeReplacingPages = -1;
    std::string UnansweredDropDownValue;
    std::string Heading;
    std::string HTMLName;
    int32_t PreviewHeight = 0;
    int32_t PreviewWidth = 0;
    int32_t PreviewLeft = 0;
    int32_t PreviewTop = 0;
};

DesignWindowState& DesignWindow();
void ResetDesignWindow();

inline constexpr const char* kNewVariableLabel = "< New >";
inline constexpr const char* kListNumberSeparator = ". ";

// The window's load: the survey constants, the start-up copy of the page
// settings, and the survey values that follow the settings.
void LoadDesignWindowState();

// A survey script section header: 25 "/", two blanks, the title, two blanks, 25 "/".
std::string SectionHeaderLine(const std::string& title);

// StudyName with blanks made "_", unless that holds a "." (then unchanged).
std::string DefaultHTMLName(const std::string& studyName);

// Puts the page settings back from the start-up copy (before the settings
// file is written at exit).
void RestoreSavedPageSettings();
