#pragma once
// The MAP procedure's second pass: correspondence analysis of the banner
// table that the first pass left in the Map work file, appended to that
// pass's results document: the label summary, the eigenvalue summary and
// the summary of row and column points.

#include "analysis/procedure/RunContext.h"

void RunCorrespondenceAnalysis(RunContext& run);
