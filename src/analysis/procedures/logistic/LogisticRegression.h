#pragma once
// LOGIT and PROBIT: a regression of a two-valued dependent variable (1
// against 0) on numeric independent variables by maximum likelihood, with
// the logistic or the normal link. One pass screens the cases and gathers
// the descriptive statistics and keeps the fitted sample as numbers (compact,
// in memory up to a limit, the rest in binary work files), which the Newton
// iterations go over instead of reading the data file's text again. Tables: the
// variables in the analysis, the correlation matrix, the coefficients, the
// fit of the equation, the change in probability and the classification;
// on request the predicted probabilities as a saved variables study and the
// fitted equation as the prediction model file.
//
// Record weights are frequency weights in both procedures: every count, sum,
// the log likelihood, its score and its information. The fitted sample is
// the records whose dependent variable is 0 or 1; other values count as
// missing.

#include "analysis/procedure/RunContext.h"

#include <cstddef>

void RunLogisticRegression(RunContext& run);
void RunProbitRegression(RunContext& run);

// The bytes of the fitted sample the procedures keep in memory (0: the
// default of 30 MiB) and the rows of its blocks (0: the default of 4096);
// tests make them small to use the work files.
void SetBinaryRegressionCaseMemory(std::size_t bytes, std::size_t blockRows = 0);
