/*
 * Builds the answer texts of the prediction windows from a stored model and the typed values. The
 * regression text grows step by step and is returned as soon as a part does not apply. The binary
 * text gets its figure from BinaryModelProbability, which sums the linear predictor and passes it
 * through the model's link.
 */
#include "analysis/procedures/regression/PredictionAnswers.h"

#include <cmath>

#include "analysis/stats/LogitModelMath.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

// The value with d decimals, all shown, at least one integer digit.
std::string Shown(double value, int decimals) {
    // The text of the whole part sets the number of "#" places, so large values keep their digits.
    // For 12.3 and two decimals, Str gives a blank and "12", and the pattern is "###0.#0".
    std::string pattern = std::string(Str(Fix(value)).size(), '#') + "0";
    if (decimals > 0) pattern += "." + std::string(static_cast<std::size_t>(decimals - 1), '#') + "0";
    return Format(value, pattern);
}

} // namespace

std::string RegressionAnswerText(const RegressionPredictionModel& m, std::string_view typed) {
    std::string text = "Dependent Variable: \r\n" + m.DVLabel + "\r\n\r\n";
    if (typed.empty()) return text;
    const ModelPrediction p = PredictFromModel(m, Val(typed));
    // Results show one decimal more than the dependent variable had in the data.
    const int d = m.DVDecimals + 1;
    text += "Predicted Value = " + Shown(p.Predicted, d) + "\r\n\r\n";
    if (m.IntervalKind == 0 || !p.Limits) return text;
    text += Trim(PrintNumberSingle(m.ConfidenceLevel)) + "% " +
            (m.IntervalKind == 1 ? "Confidence" : "Prediction") + " Intervals:\r\n";
    text += "Lower Limit = " + Shown(p.Limits->first, d) + "\r\n";
    text += "Upper Limit = " + Shown(p.Limits->second, d);
    return text;
}

double BinaryModelProbability(const BinaryModel& m, const std::vector<std::optional<double>>& typed) {
    double z = m.Constant;
    for (std::size_t i = 0; i < m.Coefficients.size(); ++i) {
        // A blank cell, or one past the end of the typed list, takes the variable's mean, or 0
        // when the model has no mean for it.
        const std::optional<double> value = i < typed.size() ? typed[i] : std::nullopt;
        z += m.Coefficients[i] * (value ? *value : i < m.Means.size() ? m.Means[i] : 0.0);
    }
    // Values so large that the linear predictor is no number give 0, as an
    // overflow of the link would.
    if (std::isnan(z)) return 0;
    // Any kind other than "Probit" is evaluated as logit.
    const stats::BinaryLink link = m.Kind == "Probit" ? stats::BinaryLink::Probit : stats::BinaryLink::Logit;
    return stats::EvaluateBinaryLink(link, z).P1;
}

std::string BinaryAnswerText(const BinaryModel& m, const std::vector<std::optional<double>>& typed) {
    // The labels of the independent variables come first, so the dependent variable's label stands
    // at the index equal to the number of coefficients.
    const std::string dv = m.Labels.size() > m.Coefficients.size() ? m.Labels[m.Coefficients.size()] : "";
    return "DV = " + dv +
           "\n\nProbability that DV is equal to one = " + Format(BinaryModelProbability(m, typed), "#.###0");
}
