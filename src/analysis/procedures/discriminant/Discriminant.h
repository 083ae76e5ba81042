#pragma once
// The DISCRIMINANT procedure: the groups of a dependent variable, their
// statistics, a stepwise selection of the independent variables on Wilks'
// lambda, the classification functions with the classification of the
// cases, the canonical discriminant functions, and the saved predicted
// group with two canonical variables and the prediction model file.

class RunContext;

void RunDiscriminantAnalysis(RunContext& run);
