#pragma once
// The options of CANONICAL, read from option texts (the stored defaults
// first, then the procedure's own). A key counts at the first place its two
// letters stand with "=" after them, in exact case, and its value is the
// rest of the text; a value outside the accepted ones leaves the option as
// it was.
//
// Rao's F table is printed only when RF asks for it; the shipped stored
// defaults ask, so a new user still sees it.

#include <string_view>

#include "analysis/procedures/MatrixTableOptions.h"

struct CanonicalOptions : MatrixTableOptions {
    bool MeanSubstitution = false;   // MS
    bool Descriptives = false;       // DS
    bool SimpleCorrelations = false; // SC
    bool RSquared = false;           // RS
    bool Coefficients = false;       // CT
    bool Loadings = false;           // CL
    bool Redundancy = false;         // RT
    bool RaoTable = false;           // RF
    bool SavePair = false;           // SP
};

void ApplyCanonicalOptionText(CanonicalOptions& options, std::string_view text, bool localZoom);
