#pragma once
// What the analysis window's procedure editor works out from its text: the
// procedure that holds the caret, the study it names, the moves between
// procedures, the variable names a double-click inserts and the shape of
// pasted response lists. Texts are Windows-1252 with lines separated by line
// feeds; offsets count characters from 0.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The number (from 1) of the procedure that holds a caret standing after
// `caret` characters: a ".." line counts as passed only when the caret is on
// a later line.
int CurrentProcedureNumber(std::string_view text, int64_t caret);

// The "Proc: n" caption.
std::string ProcedureCaption(int number);

// The study the procedure at the caret works on: the last "STUDY " line
// (any case) before that procedure's end, in it or in an earlier procedure.
struct StudyReference {
    bool named = false;         // a STUDY line was found
    bool changed = true;        // false: the STUDY line is the text's last line and has no line end yet
    std::string folder;         // the codebook's folder
    bool projectFolder = false; // the folder is the project folder's (no folder, or one within it)
    std::string name;           // its base name, as written in upper case
    std::string path;           // folder, "/", name and ".cod" unless the name holds a "."
};
StudyReference StudyAtCaret(std::string_view text, int64_t caret, std::string_view projectPath);

// A selection in the editor.
struct TextSelection {
    int64_t start = 0;
    int64_t length = 0;
};

// The first line of the next procedure (a ".." line with trailing blanks
// counts); nothing when no separator follows the caret.
std::optional<TextSelection> NextProcedureSelection(std::string_view text, int64_t caret);
// The first line of the previous procedure, or of the text.
TextSelection PreviousProcedureSelection(std::string_view text, int64_t caret);

// The text a double-click in the editor inserts for the selected items of
// the variable list (items "n. NAME"): each run of adjacent items gives its
// first name, and its last name after a blank (two items) or after " - "
// (three or more); every name is preceded by a blank.
std::string SelectedVariablesText(const std::vector<std::string>& items, const std::vector<bool>& selected);

// The name an item of the variable list stands for: its text after the first
// "." and the blank behind it, or "V" and its number when that is empty.
std::string VariableItemName(std::string_view item, int index);

// A response list pasted into the procedure text or a question box becomes
// one parenthesised line: "1=Yes\n2=No\n" -> "(1=Yes) (2=No)".
std::string ResponsePasteText(std::string_view clipboard);

// The offset where procedure n starts (n from 1), or nothing when the text
// has fewer procedures.
std::optional<int64_t> ProcedureStartOffset(std::string_view text, int n);

// The offset of the end of the line that starts at `offset` (its line feed
// or the end of the text).
int64_t LineEndOffset(std::string_view text, int64_t offset);

// What the print dialog prints: "Procedure File: " and the file's path in
// capitals, a blank line, then the procedures the list names ("1-3 5",
// "2-", commas as blanks; an empty list or 0 every procedure), each with
// its ".." line. Procedures beyond the text print nothing.
std::string ProcedurePrintText(std::string_view text, std::string_view list, std::string_view filePath);

// The text of procedure n (from 1) with its closing ".." line; empty when the
// text has fewer procedures.
std::string ProcedureWithSeparator(std::string_view text, int n);
