#pragma once
// Saved variables are merged into the study line for line, so their data
// file needs a line for every line of the study's data file. A procedure
// writes one line per record of the data file it read; when that was a work
// data file holding only some of the study's lines (SELECT, REJECT, IF ...
// SELECT), the lines are spread out here, blanks standing for the lines the
// work file left out; when the work file was sorted, they are first put back
// in the order of the study's lines.

#include <string>
#include <string_view>

#include "base/SafeFile.h"

struct ProcedureState;

// Replaces the saved variables study `state.SavedVariablesPath` (its ".cod"
// and ".dat") as one change: the data file from `data` (opened on the ".dat"
// and filled with one line per work record, not committed), spread to one
// line per line of `state.SavedDataPath` as `state.WorkFileLines` and
// `state.WorkFileOrderPath` say (a blank line as wide as the widest saved
// line), and the codebook `codebookText`. `data` is finished either way. A
// failure (the numbers of lines do not agree, a file cannot be read or
// written) leaves both old files as they were.
FileResult CommitSavedVariables(const ProcedureState& state, SafeFileWriter& data,
                                std::string_view codebookText);
