#pragma once
// The PCA procedure: the descriptive table and correlation matrix of the
// analysed variables, the variance inflation factors and collinearity
// diagnostics, the principal components of the correlation, covariance or
// raw cross-product matrix with their loadings, and the saved component
// scores.

#include <string>

#include "analysis/procedure/RunContext.h"

void RunPrincipalComponents(RunContext& run);

// The field text of a saved score: `decimals` places right-aligned in
// `width` characters, or blanks when the score is missing or its text would
// not fit (a wider text would shift every later field of the line).
std::string SavedScoreField(double score, bool present, int width, int decimals);
