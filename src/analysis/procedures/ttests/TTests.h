#pragma once
// TTEST: the matched-pairs t-test with the Wilcoxon signed-rank test, and
// the independent-samples t-test with the Mann-Whitney U test, one results
// document per pass.

class RunContext;

// The test the compiler chose (TTestIndependent) for the pass's variables.
void RunTTest(RunContext& run);
void RunMatchedPairsTTest(RunContext& run);
void RunIndependentSamplesTTest(RunContext& run);
