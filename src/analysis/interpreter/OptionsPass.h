#pragma once
// The options pass of the compiler and the weight option (WT=).

#include <span>
#include <string>

// The compiler's options pass over a copy of ProcedureOptions: sets
// WeightVariable (and NeedsDataPass when there is one). For LOGIT and PROBIT
// a code outside their list fails with "Invalid Option Code: " and the code
// (ErrorFlag set); other procedures' codes are not checked.
void CheckProcedureOptions(std::string& options);

// Applies the WT= clause of an option text (the standing WeightOption is
// added when the text has none). With a variable-number map (the data pass),
// each group's variable number is replaced by its entry in the map.
void ParseWeightOption(std::string& options, std::span<const int> variableNumberMap = {});
