#pragma once
// The BREAKDOWN procedure: for one criterion variable per pass, its weighted
// count, mean and standard deviation over the entire sample and within every
// subgroup of each subgroup variable, as one table, with bar and
// box-and-whisker charts in the graph file.

class RunContext;

void RunBreakdown(RunContext& run);
