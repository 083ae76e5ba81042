#pragma once
// The STEPWISE procedure: multiple regression of one dependent variable on a
// list of independent variables, chosen step by step by F-to-enter and
// F-to-remove with the sweep operator, with forced variables, mean
// substitution and regression through the origin; the step reports, the
// summary table, the regression statistics and the coefficients table.

#include "analysis/procedure/RunContext.h"

void RunMultipleRegression(RunContext& run);
