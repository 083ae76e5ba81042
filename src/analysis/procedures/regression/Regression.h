#pragma once
// The REGRESS procedure: one dependent variable on one independent
// variable, optionally after power or log transformations chosen by their
// R-squared values, through the origin or robustly; the report, the table of
// observed and predicted data with intervals, the residual autocorrelations,
// the saved variables study and the prediction model file.

#include <cstdint>

#include "analysis/procedure/RunContext.h"

// Stored cases a call may hold (a record is stored once per whole weight).
struct RegressionLimits {
    int64_t StoredCases = 50'000'000;
};

void RunRegressionAnalysis(RunContext& run);
// The same within other limits (tests).
void RunRegressionAnalysisWithin(RunContext& run, const RegressionLimits& limits);
