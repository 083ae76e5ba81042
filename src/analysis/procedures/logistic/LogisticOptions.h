#pragma once
// The options of LOGIT and PROBIT, read from option texts (the stored
// defaults first, then the procedure's own) by the option reader: a key is
// the first place its two letters stand with "=" after them, its value the
// rest of the text; a value outside the accepted ones leaves the option as it
// was.
//
// The iteration limit, the tolerance, the decimals and the column widths
// have built-in defaults, so a user whose stored defaults lack them still
// gets a converged fit and readable tables.

#include <string_view>

#include "analysis/options/OptionReader.h"
#include "analysis/procedures/MatrixTableOptions.h"

struct LogisticOptions : MatrixTableOptions {
    bool MeanSubstitution = false;    // MS
    bool SimpleCorrelations = false;  // SC
    bool ChangeTable = false;         // PT
    bool ClassificationTable = false; // CT
    double Tolerance = 1e-7;          // TL: relative change of the log likelihood
    int IterationLimit = 25;          // IT
    bool Predict = false;             // PR
    bool Descriptives = false;        // DS
    bool SaveProbabilities = false;   // SP
};

// The reader of the procedure's options ("LO" or "PR").
const OptionReader<LogisticOptions>& LogisticOptionReader(std::string_view procedureCode);

// Applies one option text. `localZoom` is the LocalZoom setting: a ZF item
// counts only while it is on.
void ApplyLogisticOptionText(LogisticOptions& options, std::string_view text, bool localZoom,
                             std::string_view procedureCode = kLogisticOptionTable.ProcedureCode);
