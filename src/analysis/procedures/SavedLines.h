#pragma once
// Saved variables are merged into the study line for line, so their data
// file needs a line for every line of the study's data file. A procedure
// writes one line per record of the data file it read; when that was a work
// data file holding only some of the study's lines (SELECT, REJECT, IF ...
// SELECT), the lines are spread out here, blanks standing for the lines the
// work file left out; when the work file was sorted, they are first put back
// in the order of the study's lines.

#include <string>

#include "base/SafeFile.h"

struct ProcedureState;

// Spreads the saved data file at `savedDataPath` (one line per work record)
// to one line per line of `state.SavedDataPath`, as `state.WorkFileLines`
// and `state.WorkFileOrderPath` say; nothing to do when both are empty. A
// blank line is as wide as the widest saved line. Fails, leaving the file as
// it was, when the numbers of lines do not agree or a file cannot be read or
// written.
FileResult SpreadSavedLines(const ProcedureState& state, const std::string& savedDataPath);
