#pragma once
// What the design grid does with a cell: the text its editor opens with, the
// commit of an edited text into the codebook tables (with the name, format
// and value-label checks), toggling a flag, and preparing the table entry
// behind the last variable, which the grid's empty row fills. Texts are
// Windows-1252 bytes; an editor's line breaks are CR LF.

#include <cstdint>
#include <string>

// The grid's columns.
enum GridColumn : int {
    kGridNumber = 0,
    kGridName = 1,
    kGridFormat = 2,
    kGridStart = 3,
    kGridLabel = 4,
    kGridValueLabels = 5,
    kGridMissingAllowed = 6,
    kGridAutoAdvance = 7,
    kGridCapsLock = 8,
    kGridColumnCount = 9,
};

// The outcome of committing one cell.
struct CellCommit {
    int16_t ErrorFlag = 0;    // -1: the name or format check failed; reopen the editor
    std::string ErrorMessage; // shown with ErrorTitle and style 16 when not empty
    std::string ErrorTitle;
    int BegError = 0; // what the reopened editor selects
    int LenError = 0;
    bool Created = false; // a format committed in the empty row made a variable
    bool Beep = false;    // a start column typed against the end-to-end layout was replaced
    std::string Text;     // the text as stored (the editor shows it when reopened)
};

// The text an editor opens with for cell (row, column): name, format, start
// column, or the label / value labels with their "^^" turned into CR LF.
// Empty for the number and flag columns.
std::string GridEditorText(int16_t row, int column);

// Commits `text` typed into cell (row, column); lastRow: the row is the
// grid's empty new-variable row (entry VarCount + 1).
// - Name: checked and made unique. A name that fails its check is not stored
//   (the editor reopens on it), so no name such as '1ABC' or 'V12' reaches
//   the codebook.
// - Format: upper case and checked; a changed format lays the start columns
//   out again and tells the observers (the form's field follows its width).
//   In the empty row a format that passes creates the variable and gives the
//   next entry the default flags; an empty one there is only stored.
// - Start column: while the fields lie end to end the computed start
//   replaces another number (Beep).
// - Label: one line, line breaks become blanks.
// - Value labels: empty lines dropped, "^^" at the end and never at the
//   start; stored even when the check fails (message, no reopening).
CellCommit CommitGridCell(int16_t row, int column, std::string text, bool lastRow);

// Toggles the flag of a flag column for variable row; returns whether it is
// set now. The codebook counts as changed.
bool ToggleGridFlag(int16_t row, int column);

// Readies entry VarCount + 1 for the grid's empty row: while the fields lie
// end to end its start column follows the last variable.
void PrepareNewVariableRow();

// The row the selection goes to when the user picks `row`: not into the empty
// row of a locked codebook (the row above), never beyond VarCapacity.
int16_t SelectableGridRow(int16_t row, bool codebookLocked);
