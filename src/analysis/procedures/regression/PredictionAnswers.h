#pragma once
// The text the single-predictor prediction window shows for a typed value of
// the independent variable of a REGRESS model.

#include <string>
#include <string_view>

#include "analysis/procedures/regression/RegressionFiles.h"

// "Dependent Variable: ", the label, then for a typed value (text that is no
// number counts as 0) the predicted value and, when the model has one, the
// interval's title and its limits, the smaller first.
std::string RegressionAnswerText(const RegressionPredictionModel& model, std::string_view typed);
