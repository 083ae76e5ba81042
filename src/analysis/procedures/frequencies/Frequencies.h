#pragma once
// The FREQUENCIES procedure. The run loop calls RunFrequencies once per pass
// of the command; each pass writes the frequency table of one variable, or
// of the multiple-response group its remaining variables begin with, into
// the user's results document (with t-tests between group percents), and its
// charts into the graph file. With OA=Y one pass writes one table of all the
// variables (OneAnalysis.h).
//
// Failures stop the pass with their message: a data file that cannot be read
// fails the run (its message goes to the run's error sink); a variable with
// more categories than the procedure can tabulate gets a results document
// that says so.

class RunContext;

void RunFrequencies(RunContext& run);

// A pass as the run loop dispatches it: when the pass asks for open-ended
// coding (VerbatimCodingRun), the procedure runs once more over the coded
// variables.
void RunFrequenciesWithCoding(RunContext& run);

// The table of the group handed over in VariableList2 (its variables in
// order) with the variables after it in ProcedureVarList.
void RunMultipleResponseFrequencies(RunContext& run);

// The message of a variable with too many categories, and of a group.
inline constexpr const char* kTooManyValues = "Too many different values. Cannot do frequency analysis.";
inline constexpr const char* kTooManyGroupValues = "Too Many Different Values - Cannot Do Frequency Analysis";
// Open-ended coding without a coder (no coder door installed: the batch
// runner); the run goes on with the next procedure.
inline constexpr const char* kOpenEndedNotAvailable =
    "Open-ended response coding needs the coder window of the desktop program: run this procedure there.";
