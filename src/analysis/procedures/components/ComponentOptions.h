#pragma once
// The options of PCA, read from option texts (the stored defaults first,
// then the procedure's own). A key counts at the first place its two letters
// stand with "=" after them, in exact case, and its value is the rest of the
// text; a value outside the accepted ones leaves the option as it was.
//
// The matrix, the decimals and the column widths have built-in defaults, so
// a user whose stored defaults lack them still gets components and readable
// tables.

#include <string_view>

#include "analysis/procedures/MatrixTableOptions.h"

enum class ComponentMatrix {
    None = 0,             // D: no components
    Correlation = 1,      // A
    Covariance = 2,       // B: about the means
    RawCrossProducts = 3, // C: about zero
};

struct ComponentOptions : MatrixTableOptions {
    bool MeanSubstitution = false;                         // MS
    bool SimpleCorrelations = false;                       // SC
    bool InflationFactors = false;                         // VI
    bool CollinearityDiagnostics = false;                  // CD
    bool IncludeIntercept = false;                         // IC
    ComponentMatrix Matrix = ComponentMatrix::Correlation; // PC
    bool Descriptives = false;                             // DS
    bool SaveScores = false;                               // SS
};

// Applies one option text. `localZoom` is the LocalZoom setting: a ZF item
// counts only while it is on.
void ApplyComponentOptionText(ComponentOptions& options, std::string_view text, bool localZoom);
