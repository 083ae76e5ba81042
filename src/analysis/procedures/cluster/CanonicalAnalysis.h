#pragma once
// The CANONICAL procedure: the canonical correlations of two sets of
// variables (the larger set first), with the variables block, the simple
// correlation matrix, the squared multiple correlations, the standardized
// coefficients, loadings and redundancy of both sets, Rao's F test of the
// roots that remain after removing the first ones, and the saved scores of
// the first pair of canonical variables.

#include "analysis/procedure/RunContext.h"

void RunCanonicalCorrelation(RunContext& run);
