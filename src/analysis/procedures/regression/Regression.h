#pragma once
// The REGRESS procedure: one dependent variable on one independent
// variable, optionally after power or log transformations chosen by their
// R-squared values, through the origin or robustly; the report, the table of
// observed and predicted data with intervals, the residual autocorrelations,
// the saved variables study and the prediction model file.

#include <cstddef>
#include <cstdint>

#include "analysis/procedure/RunContext.h"

// Stored cases a call may hold (a record is stored once per whole weight).
struct RegressionLimits {
    int64_t StoredCases = 50'000'000;
    // Keep the cases even when nothing asks for them (tests compare both).
    bool KeepCases = false;
    // Bytes of the compact copy of the cases (robust fit, outlier pass)
    // held in memory; past them it goes to a work file.
    std::size_t CaseMemory = std::size_t{16} << 20;
};

void RunRegressionAnalysis(RunContext& run);
// The same within other limits (tests); returns the room for cases the run
// took (0 when it fitted from sums).
int64_t RunRegressionAnalysisWithin(RunContext& run, const RegressionLimits& limits);
