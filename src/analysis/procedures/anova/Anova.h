#pragma once
// The ANOVA procedure: one dependent variable (or a list of variables as the
// levels of one factor) under one of eleven designs; cell statistics, the
// summary table, LSD comparisons and, for one factor, the Kruskal-Wallis
// test.

class RunContext;

void RunAnova(RunContext& run);
