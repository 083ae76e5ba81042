#pragma once
// CORRELATE: Pearson's correlation matrix with its table of variables,
// reliability statistics and scattergrams, or (TY=S) Spearman's rank
// correlation matrix. One pass over the whole variable list.

#include <string>
#include <vector>

#include "analysis/output/GraphFileWriter.h"

class RunContext;

void RunCorrelation(RunContext& run);

// The scatter block of the first variable against the second: one point per
// record where both are given (NaN is missing).
GraphBlock ScatterBlock(const std::string& title, const std::string& firstName, const std::string& secondName,
                        const std::vector<float>& first, const std::vector<float>& second);
