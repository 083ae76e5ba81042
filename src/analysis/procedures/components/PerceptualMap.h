#pragma once
// The MAP procedure's second pass: correspondence analysis of the banner
// table that the first pass left in the Map work file, appended to that
// pass's results document: the label summary, the eigenvalue summary and
// the summary of row and column points.

#include "analysis/procedure/RunContext.h"

void RunCorrespondenceAnalysis(RunContext& run);

// What the second pass prints after a table of means (TY=I, R or P), which
// has no counts to map.
inline constexpr const char* kMeansNotMapped =
    "A table of means (TY=I, R or P) cannot be mapped: perceptual mapping needs a table of counts.";
