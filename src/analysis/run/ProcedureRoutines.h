#pragma once
// The dispatch table: for each procedure type code the compiler gives, the
// routine that runs it. A type whose routine is not built yet keeps an
// empty routine; the run loop then writes a line into the results document
// and gives the notice NotAvailableMessage. What one procedure needs beyond
// its routine lives in its entry, never in the run loop.

#include <string>
#include <string_view>
#include <vector>

#include "analysis/procedure/RunContext.h"

struct ProcedureRoutineEntry {
    int Type = 0;
    std::string_view Name;    // as the procedure is written: "LIST"
    ProcedureRoutine Routine; // empty: not available in this version
    // What the merge question calls the variables the routine saves.
    std::string_view SavedVariablesWording;
    // Run just before the routine, once the procedure's codebook is read.
    ProcedureRoutine Prepare = {};
};

// Every type code a compiled procedure may carry.
const std::vector<ProcedureRoutineEntry>& ProcedureRoutineTable();
// The entry of a type code; nullptr for 0, -1 and codes of no procedure.
const ProcedureRoutineEntry* FindProcedureRoutine(int type);

// "The LIST procedure is not available in this version."
std::string NotAvailableMessage(std::string_view name);
