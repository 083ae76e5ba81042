#pragma once
// The DESCRIPTIVE procedure: summary statistics of numeric variables, as a
// report per variable (one variable per pass of the run loop) or, with
// OA=Y, one table of chosen statistics over the whole list; histogram and
// distribution charts per variable and, over a one-table run, bar charts of
// the means and medians and a box-and-whisker chart, in the graph file.

#include "analysis/procedure/RunContext.h"

void RunDescriptiveStatistics(RunContext& run);
