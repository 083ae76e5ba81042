#pragma once
// orvalis-run --survey: makes a study's Internet survey from its survey script
// without windows, as the script panel's HTML button does.

#include <string>

// Generates the survey of the codebook `codebookPath` (its script is beside
// it) into the codebook's folder. `extraProfile`: a server profile record used
// besides the stored ones ("" none). Returns the exit status.
int RunSurveyBatch(const std::string& codebookPath, const std::string& extraProfile);
