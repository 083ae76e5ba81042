#pragma once
// Procedure text helpers: which procedures of a procedure text the caret and
// the selection touch, and the compact form of a typed variable list. (The
// print options of the procedure being run are in PrintOptions.h.)
//
// A procedure text is procedures each ended by a line holding only "..".

#include <cstdint>
#include <string>
#include <string_view>

// Set by LocateSelectedProcedures.
struct ProcedureSelection {
    int ProcedureCount = 0;
    int CurrentProcedure = 0; // the procedure under the caret
    int LastProcedure = 0;    // the last procedure the selection reaches
    int64_t SearchStart = 1;  // one past the last procedure end found (1-based)
};
ProcedureSelection& SelectedProcedures();
void ResetSelectedProcedures();

// Counts the procedures of `text` (paragraphs separated by LF) and finds the
// ones the caret (characters before it, from 0) and the selection touch. The
// caret on a ".." line belongs to the procedure that line ends; a text that
// does not end with a ".." line is taken as if it did. A text shorter than 3
// characters changes nothing.
void LocateSelectedProcedures(std::string_view text, int64_t caretPosition, int64_t selectionLength);

// 'V1 - V5, V7' -> '1-5 7': no "V"/"v", no blank beside "-", commas as
// blanks, runs of blanks as one.
std::string CompactVariableList(std::string_view text);
