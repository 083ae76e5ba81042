/*
 * Writes a fitted Logit or Probit model as text, reads it back, and formats saved probabilities
 * with their codebook. The model file has one item per line and no item names, so the writer and
 * the reader must keep exactly the same order. The probability line and the codebook take their
 * width and decimals from the same two functions, which keeps the data and its description in
 * step.
 */
#include "analysis/procedures/logistic/BinaryModelFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::string NumberLine(double value) {
    return NumberToText(value) + std::string(kLineEnd);
}

// Hands out lines one by one, ended by "\n" or "\r\n". The views point into the text given, which
// must outlive them. A line end at the very end of the text yields no extra empty line.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}
    std::optional<std::string_view> Next() {
        if (at_ >= text_.size()) return std::nullopt;
        std::size_t end = text_.find('\n', at_);
        if (end == std::string_view::npos) end = text_.size();
        std::string_view line = text_.substr(at_, end - at_);
        at_ = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    }
    // A number item: blanks around it are ignored, an empty line is 0.
    std::optional<double> Number() {
        const auto line = Next();
        if (!line) return std::nullopt;
        const std::string_view t = TrimBlanks(*line);
        if (t.empty()) return 0.0;
        // from_chars accepts no leading plus sign, so it is taken off first.
        const std::string_view body = t.front() == '+' ? t.substr(1) : t;
        double value = 0;
        const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
        // The whole item must be a finite number: "12abc", "inf" and "nan" all fail.
        if (ec != std::errc() || end != body.data() + body.size() || !std::isfinite(value))
            return std::nullopt;
        return value;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

} // namespace

// Labels must hold one entry more than Coefficients, and Means as many, because the reader derives
// both from the one count written. Two predictors give 13 lines, 3 of them labels.
std::string BinaryModelFileText(const BinaryModel& m) {
    std::string text = m.Kind + std::string(kLineEnd);
    text += IntegerText(m.DecimalPlaces) + std::string(kLineEnd);
    text += NumberLine(m.Constant);
    text += IntegerText(static_cast<int64_t>(m.Coefficients.size())) + std::string(kLineEnd);
    for (const std::string& label : m.Labels) {
        // A label never spans two lines.
        std::string one = label;
        // A line break inside a label would shift every later item by one line for the reader.
        std::replace(one.begin(), one.end(), '\r', ' ');
        std::replace(one.begin(), one.end(), '\n', ' ');
        text += one + std::string(kLineEnd);
    }
    text += std::string(m.MeanSubstitution ? "1" : "0") + std::string(kLineEnd);
    for (double mean : m.Means)
        text += NumberLine(mean);
    for (double b : m.Coefficients)
        text += NumberLine(b);
    text += NumberLine(m.LastProbability);
    return text;
}

// The message is set first and cleared only at the end, so every early return leaves it in place.
std::optional<BinaryModel> ReadBinaryModelFile(std::string_view text, std::string& error) {
    error = "The prediction model file cannot be read.";
    Lines lines(text);
    BinaryModel m;
    const auto kind = lines.Next();
    if (!kind || (*kind != "Logit" && *kind != "Probit")) return std::nullopt;
    m.Kind = std::string(*kind);
    const auto dp = lines.Number();
    // Each read depends on the one before, so testing k alone covers all three.
    const auto constant = dp ? lines.Number() : std::nullopt;
    const auto k = constant ? lines.Number() : std::nullopt;
    // Fractions and out-of-range values are refused before the casts, and the count is bounded
    // before it drives the loops.
    if (!k || *dp != std::floor(*dp) || *dp < 0 || *dp > 15 || *k != std::floor(*k) || *k < 1 ||
        *k > kMaxModelPredictors)
        return std::nullopt;
    m.DecimalPlaces = static_cast<int>(*dp);
    m.Constant = *constant;
    const auto count = static_cast<std::size_t>(*k);
    // Runs to count inclusive, for the one label beyond the predictors.
    for (std::size_t i = 0; i <= count; ++i) {
        const auto label = lines.Next();
        if (!label) return std::nullopt;
        m.Labels.emplace_back(*label);
    }
    const auto ms = lines.Number();
    if (!ms) return std::nullopt;
    m.MeanSubstitution = *ms != 0;
    // All means come before all coefficients, as written.
    for (auto* values : {&m.Means, &m.Coefficients})
        for (std::size_t i = 0; i < count; ++i) {
            const auto v = lines.Number();
            if (!v) return std::nullopt;
            values->push_back(*v);
        }
    const auto last = lines.Number();
    if (!last) return std::nullopt;
    m.LastProbability = *last;
    error.clear();
    return m;
}

int SavedProbabilityDecimals(int decimalPlaces) {
    return std::max(decimalPlaces, 3);
}

// For 4 decimals the width is 7: "0.1234" takes 6, leaving one blank in front.
int SavedProbabilityWidth(int decimalPlaces) {
    return SavedProbabilityDecimals(decimalPlaces) + 3;
}

// A missing probability becomes a full-width blank line, so the record is still there.
std::string SavedProbabilityLine(std::optional<double> probability, int decimalPlaces) {
    const auto width = static_cast<std::size_t>(SavedProbabilityWidth(decimalPlaces));
    if (!probability) return std::string(width, ' ');
    const int d = SavedProbabilityDecimals(decimalPlaces);
    std::string value = Format(*probability, "0." + std::string(static_cast<std::size_t>(d), '0'));
    // Right-justified, so every record has the codebook's width.
    if (value.size() < width) value.insert(0, width - value.size(), ' ');
    return value;
}

// For 2 decimal places the format line reads "N6.3", since at least 3 decimals are saved.
std::string SavedProbabilityCodebook(int decimalPlaces, bool probit, std::string_view programVersion) {
    const int d = SavedProbabilityDecimals(decimalPlaces);
    const int w = SavedProbabilityWidth(decimalPlaces);
    std::string text;
    const auto line = [&](std::string_view s) {
        text += s;
        text += kLineEnd;
    };
    line("VersionNumber = " + std::string(programVersion));
    line("");
    line("Name = Probability");
    line("Format = N" + IntegerText(w) + "." + IntegerText(d));
    line("StartingColumn = 1");
    line(probit ? "Question = Probit regression probability that DV equals one."
                : "Question = Logistic regression probability that DV equals one.");
    line("Response = ");
    line("MissingAllowed = 1");
    line("CapsLock = 0");
    line("AutoAdvance = 1");
    return text;
}
