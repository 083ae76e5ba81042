#pragma once
// The text the prediction windows show: for a typed value of the independent
// variable of a REGRESS model, and for the values typed for the variables of
// a LOGIT or PROBIT model.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/procedures/logistic/BinaryModelFile.h"
#include "analysis/procedures/regression/RegressionFiles.h"

// "Dependent Variable: ", the label, then for a typed value (text that is no
// number counts as 0) the predicted value and, when the model has one, the
// interval's title and its limits, the smaller first.
std::string RegressionAnswerText(const RegressionPredictionModel& model, std::string_view typed);

// The probability that the DV is one at the values typed, one per
// independent variable (nothing for a blank cell, which takes the variable's
// mean), through the model's own link: logistic for "Logit", the normal
// distribution function for "Probit".
double BinaryModelProbability(const BinaryModel& model, const std::vector<std::optional<double>>& typed);
// "DV = " and the DV's label, an empty line, then "Probability that DV is
// equal to one = " and the probability with four decimals (.5000).
std::string BinaryAnswerText(const BinaryModel& model, const std::vector<std::optional<double>>& typed);
