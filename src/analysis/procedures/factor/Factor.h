#pragma once
// The FACTOR procedure: correlations of a list of numeric variables,
// principal components by power iteration, varimax or power-vector
// solutions, an optional oblique solution, their tables, and factor scores
// saved as new variables.

class RunContext;

void RunFactorAnalysis(RunContext& run);
