#pragma once
// Procedure text and print options: which procedures of a procedure text the
// caret and the selection touch, the compact form of a typed variable list,
// and the print options of the procedure being run.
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

// The run's print state and the settings as the user left them, from which
// the run loop puts LeftMargin .. PaperHeight, FractionalCounts and
// WeightOption back after each procedure; a permanent option ("!") changes
// the saved copies.
struct PrintRunState {
    float BasePitch = 0;            // results font size before zoom
    int16_t EcologyFlag = 0;        // -1: save paper in this procedure
    int16_t OrientationSwapped = 0; // -1: paper width and height swapped for one procedure
    int16_t SavedLeftMargin = 0;
    int16_t SavedRightMargin = 0;
    int16_t SavedTopMargin = 0;
    int16_t SavedBottomMargin = 0;
    int16_t SavedPaperWidth = 0;
    int16_t SavedPaperHeight = 0;
    int16_t SavedFractionalCounts = 0;
    std::string SavedWeightOption;
};
PrintRunState& PrintRun();
void ResetPrintRun();

// Counts the procedures of `text` (paragraphs separated by LF) and finds the
// ones the caret (characters before it, from 0) and the selection touch. The
// caret on a ".." line belongs to the procedure that line ends; a text that
// does not end with a ".." line is taken as if it did. A text shorter than 3
// characters changes nothing.
void LocateSelectedProcedures(std::string_view text, int64_t caretPosition, int64_t selectionLength);

// 'V1 - V5, V7' -> '1-5 7': no "V"/"v", no blank beside "-", commas as
// blanks, runs of blanks as one.
std::string CompactVariableList(std::string_view text);

// What a procedure's print options give its run. Margins are twips;
// orientation 1 portrait, 2 landscape; pitch 0 means "not given".
struct PrintOptions {
    double pitch = 0;
    int16_t leftMargin = 0;
    int16_t rightMargin = 0;
    int16_t topMargin = 0;
    int16_t bottomMargin = 0;
    int16_t orientation = 1;
    double firstPageNumber = 0;
    double zoom = 1;
};

// The one reading of print options for every procedure. `procedureOptions`
// holds items of a two-letter code, "=" and a value, separated by blanks; a
// code counts only at the start of an item and in capitals. PI font size
// (4..48), LM RM TM BM margins in inches (0..2), OR orientation (L/P), PG
// first page (> 0), ZF zoom percent (25..200), EC paper saving (Y/N), FC
// fractional counts (Y/N), WT weighting variable (N: none). A value ending
// in "!" is kept as the user's setting as well. Starts from the settings;
// `firstPageNumber` comes back unless PG is given (callers pass PageNumber).
// The results font size setting itself is never changed here: a PI or ZF
// option only affects this run's pitch and zoom.
PrintOptions ParsePrintOptions(std::string_view procedureOptions, double firstPageNumber);
