#pragma once
// orvalis-run's work: one procedure file through the run loop in batch mode
// with file output (or the syntax test alone), the results into one
// document. The document appears only when the run ends well; until then it
// is written in a private folder beside it, which goes on every way out.

#include <atomic>

#include "orvalis-run/CommandLine.h"

enum BatchExit : int {
    kExitDone = 0,
    kExitUsage = 1,       // the command line, the procedure file, the settings or the output path
    kExitSyntaxError = 2, // a procedure failed the syntax test
    kExitRunError = 3,    // a procedure could not run, or its results could not be written
    kExitInterrupted = 130,
};

// Runs the procedure file of `options`. `interrupted` is set from outside
// (Ctrl+C) to stop the run.
int RunBatch(const BatchOptions& options, const std::atomic<bool>& interrupted);
