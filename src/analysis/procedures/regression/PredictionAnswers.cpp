#include "analysis/procedures/regression/PredictionAnswers.h"

#include <cmath>

#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

// The value with d decimals, all shown, at least one integer digit.
std::string Shown(double value, int decimals) {
    std::string pattern = std::string(Str(Fix(value)).size(), '#') + "0";
    if (decimals > 0) pattern += "." + std::string(static_cast<std::size_t>(decimals - 1), '#') + "0";
    return Format(value, pattern);
}

} // namespace

std::string RegressionAnswerText(const RegressionPredictionModel& m, std::string_view typed) {
    std::string text = "Dependent Variable: \r\n" + m.DVLabel + "\r\n\r\n";
    if (typed.empty()) return text;
    const ModelPrediction p = PredictFromModel(m, Val(typed));
    const int d = m.DVDecimals + 1;
    text += "Predicted Value = " + Shown(p.Predicted, d) + "\r\n\r\n";
    if (m.IntervalKind == 0 || !p.Limits) return text;
    text += Trim(PrintNumberSingle(m.ConfidenceLevel)) + "% " +
            (m.IntervalKind == 1 ? "Confidence" : "Prediction") + " Intervals:\r\n";
    text += "Lower Limit = " + Shown(p.Limits->first, d) + "\r\n";
    text += "Upper Limit = " + Shown(p.Limits->second, d);
    return text;
}
