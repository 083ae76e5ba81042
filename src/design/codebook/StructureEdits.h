#pragma once
// Changes to the structure of the codebook in memory. A variable is known
// everywhere by its number, so inserting, deleting, moving or copying one
// renumbers later variables: the tables change first, then the skip codes in
// every variable's value labels, then the registered observers (design grid,
// form document) follow (CodebookObserver.h).
//
// Every edit keeps each variable's old-layout entry (VarOldStartColumns,
// VarOldWidths: where its field lies in the existing data files) with the
// variable itself, so that a later RestructureDataFile takes every value from
// its own old columns. NextFreeColumn is kept equal to the first column
// behind every field.
//
// All operations work on the program-wide Codebook(); the defaults for a new
// variable's flags come from CodebookIo().

#include <cstdint>
#include <string>
#include <string_view>

// Opens an empty variable at n (1..VarCount+1); variables n..VarCount move up
// by one. The new variable has no field in the existing data files. Refused
// (false) when n is out of range or the codebook is full.
bool InsertVariable(int16_t n);

// Removes variable n (1..VarCount); later variables move down by one, and
// while ContiguousColumns is set close up behind variable n-1. False when n is
// not a variable.
bool DeleteVariable(int16_t n);
// Asks the user before variable n is deleted (its labels and its field on the
// form go with it); whether the user agreed. No question for a number
// outside 1..VarCount.
bool ConfirmVariableDelete(int n);

// Exchanges variable r with r + direction (direction -1 or +1) in every table,
// skip codes included. While ContiguousColumns is set the start columns stay
// with the positions and are laid end to end again; otherwise each variable
// keeps its own columns. Both must be variables 1..VarCount: a move past the
// last variable is refused (false), since it would drop the variable out of
// the count.
bool MoveVariable(int16_t r, int direction);

// A variable's contents without its data columns.
struct VariableEntry {
    std::string Name;
    std::string Format;
    std::string Question;
    std::string Responses;
    int16_t MissingAllowed = 0;
    int16_t AutoAdvance = 0;
    int16_t CapsLock = 0;
};
VariableEntry GetVariableEntry(int16_t n);

// Fills entry n (1..VarCount, usually opened just before by InsertVariable)
// with a copy of `entry` from elsewhere (a library codebook). Its values are
// in none of this study's data files, so its old-layout entry becomes empty;
// while ContiguousColumns is set it starts right behind variable n-1. Skip
// codes are copied as they are (OffsetSkipCodes moves them).
bool CopyVariableEntry(const VariableEntry& entry, int16_t n);

// Adds delta to every skip code of variable n's value labels. A ";" that is
// not followed by a number is left as it is; only the number changes, the
// rest of its line stays. A text that holds a ";" is stored without trailing
// blanks and ending in "^^".
void OffsetSkipCodes(int16_t n, int delta);

// Lays all variables end to end from column 1 (ContiguousColumns unchanged).
void RecalculateStartColumns();
// Clears ContiguousColumns when the fields do not lie end to end; never sets it.
void CheckContiguousColumns();
// True when some variable does not start right behind its predecessor.
bool FindColumnGaps();

// Renumbers skip codes after an insert at p (d = +1: codes from p on go up)
// or a delete at p (d = -1: codes above p go down; a code naming p now names
// the variable that took its number). Only the number after each ";" (and
// after a "#" condition) changes.
void RenumberSkipTargets(int16_t p, int d);

// Lays the start columns end to end again while ContiguousColumns is set (a
// variable without a format stops the recomputation: later variables keep
// their columns until it has one) and tells the observers what the number and
// start-column cells show.
void RenumberGridRows();

// The grid row of variable n: number, name, format, start column (empty when
// it is 0 and ContiguousColumns is cleared), label, first line of the value
// labels, and "X" or empty for MissingAllowed, AutoAdvance and CapsLock,
// separated by TAB.
std::string GridRowText(int16_t n);
// A value-label text up to its first "^^" (all of it when it has none).
std::string FirstValueLabelLine(std::string_view responses);

// Takes the current layout as the old layout: each variable's start column
// and width; 0 for the entries behind the last variable. Called when a
// codebook is loaded for editing and after every save.
void TakeOldLayout();
// True when the data files written under the old layout no longer read
// right through the tables: a variable's start column or width differs from
// its old field (a new variable has none), or a variable with a field there
// has been deleted.
bool LayoutChanged();

// Recomputes NextFreeColumn: the first column behind every field (1 for an
// empty codebook).
void UpdateNextFreeColumn();

// What storing a typed format did.
enum class FormatStore {
    NoVariable, // n is outside the tables
    Unchanged,  // the same format, or a blank for a variable without one
    Refused,    // not a valid format: the message says why
    Stored,
    StoredNewVariable, // stored on the entry behind the last variable, which became a variable
};
struct FormatStoreResult {
    FormatStore outcome = FormatStore::Unchanged;
    std::string format;  // the format as stored (upper case)
    std::string Message; // why it was refused
};
// Stores `typed`, in upper case, as variable n's format. A format on the
// entry behind the last variable makes it a variable, its field right behind
// its predecessor's. The columns are laid end to end again while
// ContiguousColumns is set, NextFreeColumn follows and the codebook counts as
// changed. The observers are not told: the caller tells the ones that show
// the format.
FormatStoreResult StoreVariableFormat(int n, const std::string& typed);
