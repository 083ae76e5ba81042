/*
 * Stores a fitted regression model as plain text with one value per line, reads it back, and
 * predicts from it. The text carries no field names, so writer and reader depend on the same fixed
 * order, and a change to one must be matched in the other. The answer text fills gaps in the typed
 * values, passes them to the prediction, and formats the result with its limits if there are any.
 */
#include "analysis/procedures/regression/StepwiseModelFile.h"

#include <algorithm>
#include <cmath>

#include "analysis/stats/LeastSquares.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"

std::string WriteStepwiseModelText(const StepwisePredictionModel& m) {
    std::string text;
    // Line breaks inside an item become spaces, because a label spread over two lines would shift
    // every value read after it.
    const auto line = [&](const std::string& item) {
        std::string one = item;
        std::replace(one.begin(), one.end(), '\r', ' ');
        std::replace(one.begin(), one.end(), '\n', ' ');
        text += one + "\r\n";
    };
    const auto number = [&](double value) { line(PrintNumber(value)); };
    const auto numbers = [&](const std::vector<double>& values) {
        for (double v : values)
            number(v);
    };
    line("Stepwise");
    number(m.DecimalPlaces);
    number(m.ListedCount);
    number(m.CaseCount);
    number(m.CriticalT);
    number(m.EstimateSE);
    number(m.Constant);
    // The highest coefficient index is stored, not the count: three coefficients give 2, none
    // gives -1. The reader adds the one back.
    number(static_cast<double>(m.Coefficients.size()) - 1);
    // Lists are written without their lengths. The reader takes them all from the coefficient
    // count t, so this list, FToRemove and Means must hold t values and Labels t + 1.
    numbers(m.SweepDiagonal);
    numbers(m.FToRemove);
    number(m.FToRemoveLimit);
    number(m.ForcedCount);
    for (const std::string& label : m.Labels)
        line(label);
    number(m.MeanSubstitution);
    numbers(m.Means);
    numbers(m.Coefficients);
    number(m.IntervalKind);
    line(PrintNumberSingle(m.ConfidenceLevel));
    number(m.HalfWidth);
    numbers(m.Inverse);
    numbers(m.FitMeans);
    return text;
}

std::optional<StepwisePredictionModel> ReadStepwiseModelText(const std::string& text) {
    std::vector<std::string> lines;
    // Splits at line feeds and drops a carriage return before them, so both kinds of line ending
    // are read.
    for (std::size_t from = 0; from < text.size();) {
        auto end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string one = text.substr(from, end - from);
        if (!one.empty() && one.back() == '\r') one.pop_back();
        lines.push_back(std::move(one));
        from = end + 1;
    }
    std::size_t at = 0;
    bool shortText = false;
    // Reading past the end yields an empty string and sets a flag, so one check after the required
    // fields covers them all.
    const auto next = [&]() -> std::string {
        if (at >= lines.size()) {
            shortText = true;
            return {};
        }
        return lines[at++];
    };
    const auto number = [&] { return Val(Trim(next())); };
    const auto numbers = [&](std::size_t count) {
        std::vector<double> values;
        for (std::size_t i = 0; i < count; ++i)
            values.push_back(number());
        return values;
    };
    if (next() != "Stepwise") return std::nullopt;
    StepwisePredictionModel m;
    m.DecimalPlaces = static_cast<int>(number());
    m.ListedCount = static_cast<int>(number());
    m.CaseCount = number();
    m.CriticalT = number();
    m.EstimateSE = number();
    m.Constant = number();
    const double last = number();
    // Allows 0 to 200 coefficients. The test comes before the cast and bounds the list sizes,
    // including the t * t matrix.
    if (last < -1 || last > 199) return std::nullopt;
    const auto t = static_cast<std::size_t>(last + 1);
    m.SweepDiagonal = numbers(t);
    m.FToRemove = numbers(t);
    m.FToRemoveLimit = number();
    m.ForcedCount = static_cast<int>(number());
    // Reads one label more than there are coefficients; the last one heads the answer text.
    for (std::size_t i = 0; i <= t; ++i)
        m.Labels.push_back(next());
    m.MeanSubstitution = static_cast<int>(number());
    m.Means = numbers(t);
    m.Coefficients = numbers(t);
    m.IntervalKind = static_cast<int>(number());
    m.ConfidenceLevel = ToSingle(number());
    m.HalfWidth = number();
    if (shortText) return std::nullopt;
    // A file without the trailing matrix (written before it was added) still
    // predicts; it has no intervals.
    if (lines.size() >= at + t * t + t) {
        // With t = 3 this needs 12 more lines: 9 for the matrix, then 3 for the means.
        m.Inverse = numbers(t * t);
        m.FitMeans = numbers(t);
    }
    return m;
}

// Adds each coefficient times its value to the constant. Limits stay unset when no interval is
// wanted, the matrix or means don't fit, or x has fewer values than there are coefficients.
StepwisePrediction PredictFromStepwiseModel(const StepwisePredictionModel& m, const std::vector<double>& x) {
    StepwisePrediction out;
    out.Predicted = m.Constant;
    const std::size_t t = std::min(x.size(), m.Coefficients.size());
    for (std::size_t i = 0; i < t; ++i)
        out.Predicted += m.Coefficients[i] * x[i];
    if (m.IntervalKind == 0 || m.Inverse.size() != t * t || m.FitMeans.size() != t ||
        t != m.Coefficients.size())
        return out;
    const auto n = static_cast<Eigen::Index>(t);
    stats::Matrix inverse(n, n);
    stats::Vector values(n), means(n);
    for (Eigen::Index a = 0; a < n; ++a) {
        values(a) = x[static_cast<std::size_t>(a)];
        means(a) = m.FitMeans[static_cast<std::size_t>(a)];
        // The matrix is stored row by row: with t = 3, row 1 and column 2 are at index 5.
        for (Eigen::Index b = 0; b < n; ++b)
            inverse(a, b) = m.Inverse[static_cast<std::size_t>(a) * t + static_cast<std::size_t>(b)];
    }
    const double half = stats::IntervalHalfWidth(
        inverse, values, means, m.CaseCount, m.CriticalT, m.EstimateSE,
        m.IntervalKind == 2 ? stats::IntervalKind::Prediction : stats::IntervalKind::Confidence);
    out.Limits = std::make_pair(out.Predicted - half, out.Predicted + half);
    return out;
}

namespace {

// The value rounded to `decimals`, every decimal shown, at least one
// integer digit.
std::string Shown(double value, int decimals) {
    // The integer digits set the pattern's width: 1234.5 with 2 decimals gives "####0.#0" and so
    // 1234.50. The final 0 forces the decimals before it to show.
    const std::string whole = Trim(PrintNumber(std::abs(Fix(value))));
    std::string pattern = std::string(whole.size(), '#') + "0.";
    pattern += std::string(static_cast<std::size_t>(std::max(decimals - 1, 0)), '#') + "0";
    return Format(value, pattern);
}

} // namespace

std::string StepwiseAnswerText(const StepwisePredictionModel& m,
                               const std::vector<std::optional<double>>& typed) {
    std::vector<double> x;
    for (std::size_t i = 0; i < m.Coefficients.size(); ++i) {
        // Typed values follow the coefficient order. A blank or absent one is replaced by the
        // variable's stored mean, or by 0 if there is none.
        const std::optional<double> value = i < typed.size() ? typed[i] : std::nullopt;
        x.push_back(value ? *value : i < m.Means.size() ? m.Means[i] : 0.0);
    }
    const StepwisePrediction p = PredictFromStepwiseModel(m, x);
    const int d = std::max(m.DecimalPlaces, 1);
    std::string text = (m.Labels.empty() ? std::string() : m.Labels.back()) +
                       "\n\nPredicted value = " + Shown(p.Predicted, d);
    if (m.IntervalKind == 0 || !p.Limits) return text;
    const std::string label =
        Trim(PrintNumberSingle(m.ConfidenceLevel)) + (m.IntervalKind == 1 ? "% C.I." : "% P.I.");
    text += "\n\nLower " + label + "  = " + Shown(p.Limits->first, d) + "\n";
    text += "Upper " + label + "  = " + Shown(p.Limits->second, d);
    return text;
}
