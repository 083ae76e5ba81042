#pragma once
// The design window's rules that need no window: its caption, how a file is
// opened by its name, the dialog filters, the recent-codebook list, the save
// question, the zoom that fits the page, and the texts of the variable list.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// "Orvalis", then "Workspace: NAME.kind" and/or "Codebook: NAME"
// separated by five blanks.
std::string DesignCaption(std::string_view studyName, std::string_view workspaceName,
                          std::string_view workspaceKind);

// What the Open command does with a file, by the last three characters of
// its path (compared in upper case).
enum class OpenTarget { Codebook, Form, DataFile, Procedure, Workspace };
struct OpenDecision {
    OpenTarget target = OpenTarget::Workspace;
    std::string workspaceKind; // for the workspace: "rtf", "htm", "lst", "txt", "log", other
    bool richText = false;     // the workspace loads the file as rich text
    bool folderToListFolder = false;
};
OpenDecision DecideOpen(std::string_view path, std::string_view listExtension);

// A file handed to Open without any "." gets ".cod".
std::string CompleteOpenName(std::string_view name);

// The Open dialog's filter (the "|" form) with the Internet response extension.
std::string OpenDialogFilterText(std::string_view internetExtension);

// File > Open: the eleven kinds (caption, filter, workspace kind).
struct OpenWorkspaceItem {
    std::string caption;
    std::string filter;
    std::string kind;
};
std::vector<OpenWorkspaceItem> OpenWorkspaceItems(std::string_view internetExtension,
                                                  std::string_view listExtension);

// The Save Workspace dialog's filter for a workspace kind.
std::string SaveWorkspaceFilter(std::string_view kind);
// The kind of a path: the characters after the first "." within its
// lower-cased last four characters; empty when those hold no ".".
std::string WorkspaceKindOf(std::string_view path);

// The procedure file the analysis window opens for a codebook: the codebook's
// path with its last four characters (".cod") replaced by ".pro".
std::string ProcedureFileOfCodebook(std::string_view codebookPath);
// The text a new procedure file starts with: "Study ", the study's name, CR LF.
std::string NewProcedureText(std::string_view studyName);

// Puts `path` first in the recent list (places 1..limit, compared in upper
// case; later places drop out). A limit above 10 counts as 10.
void PutFirstInRecentList(std::array<std::string, 11>& list, int limit, const std::string& path);
// The recent items shown: (place, caption) for every non-empty place.
std::vector<std::pair<int, std::string>> RecentMenuItems(const std::array<std::string, 11>& list, int limit,
                                                         std::string_view projectPath);

// The save question's text, or nothing when there is nothing to ask.
std::optional<std::string> SaveQuestionText(bool codebookChanged, int varCount, bool workspaceChanged);

// ZoomFactor that fits the page (or its text area in normal view) to a
// control `controlWidth` twips wide; nothing when it cannot be computed.
std::optional<int> FitZoom(double controlWidth, int pageWidth, int leftMargin, int rightMargin,
                           int designView);

// The list entry of variable n: '12. AGE'.
std::string VariableEntryText(int n, std::string_view name);

// The name part of what was typed into the name combo: after the first ".",
// from the first blank of what remains, trimmed ('12. INCOME' -> 'INCOME',
// 'AGE GROUP' -> 'GROUP').
std::string TypedVariableName(std::string_view comboText);

// A name picked up from selected text: blanks, punctuation, backslash,
// double quote, CR and LF become "_".
std::string NameFromSelection(std::string_view text);

// What the question box stores: line breaks become one blank, trimmed.
std::string StoredQuestionText(std::string_view boxText);
// What the response box stores: lines joined by "^^", no empty lines, ending
// in "^^" ("" for an empty box).
std::string StoredResponseText(std::string_view boxText);

// Pasted text cleaned: CR before every lone LF, TABs as two blanks, runs of
// three or more blanks inside the text become line breaks, no empty lines.
void CleanString(std::string& text);
// Text selected in the workspace viewer as the survey script box takes it on
// a semi-automatic copy: cleaned as a paste, then on one line (every line
// break two blanks).
std::string ViewerTextForScript(std::string text);
// The lines of `text` that end with CR LF (at most 5002).
std::vector<std::string> ParseValueLabels(std::string_view text);
// Junk stripped from both ends of an item: control characters, "_" and
// characters above "z" (with blanks).
std::string TrimJunk(std::string_view item);

// A selection of the workspace turned into a question text.
std::string PastedQuestion(std::string_view selection);
// A selection turned into value-label lines (each ending in CR LF) and, when
// the lines had to be numbered and the variable has no format, the format
// that fits the count ("N1", "N2", "N3"; empty otherwise).
struct PastedLabels {
    std::string text;
    std::string format;
};
PastedLabels PastedValueLabels(std::string_view selection, bool formatEmpty);

// The response lines as the main text shows them: "(1=Yes) (2=No)".
std::string ResponsesForMainText(std::string text);

// A name usable in HTML: blanks and punctuation "_", an empty name "Var" + n.
std::string HtmlSafeVariableName(std::string_view name, int n);

// Variable numbers of a "Copy Variable(s) To Form" selection ("1-3 7"),
// in order, each once; "0" and "" give none.
std::vector<int> FormSelectionVariables(std::string_view selection);

// The default backup folder name for a date: "Backup-mm-dd-yyyy".
std::string DefaultBackupFolderName(int year, int month, int day);
