#include "analysis/procedures/components/ComponentOptions.h"

#include <optional>

#include "base/NumberText.h"

namespace {

// The value text of the first item "KEY=" that has something after "=".
std::optional<std::string_view> ValueOf(std::string_view text, std::string_view key) {
    std::size_t at = text.find(key);
    while (at != std::string_view::npos) {
        if (at + 3 >= text.size()) return std::nullopt;
        if (text[at + 2] == '=') return text.substr(at + 3);
        at = text.find(key, at + 1);
    }
    return std::nullopt;
}

void YesNo(bool& setting, std::optional<std::string_view> value) {
    if (!value) return;
    if (value->front() == 'Y') setting = true;
    if (value->front() == 'N') setting = false;
}

} // namespace

void ApplyComponentOptionText(ComponentOptions& o, std::string_view text, bool localZoom) {
    YesNo(o.MeanSubstitution, ValueOf(text, "MS"));
    YesNo(o.SimpleCorrelations, ValueOf(text, "SC"));
    YesNo(o.InflationFactors, ValueOf(text, "VI"));
    YesNo(o.CollinearityDiagnostics, ValueOf(text, "CD"));
    YesNo(o.IncludeIntercept, ValueOf(text, "IC"));
    if (auto v = ValueOf(text, "PC")) {
        switch (v->front()) {
        case 'A':
            o.Matrix = ComponentMatrix::Correlation;
            break;
        case 'B':
            o.Matrix = ComponentMatrix::Covariance;
            break;
        case 'C':
            o.Matrix = ComponentMatrix::RawCrossProducts;
            break;
        case 'D':
            o.Matrix = ComponentMatrix::None;
            break;
        default:
            break;
        }
    }
    YesNo(o.Descriptives, ValueOf(text, "DS"));
    YesNo(o.SaveScores, ValueOf(text, "SS"));
    if (auto v = ValueOf(text, "CS")) {
        const double x = Val(*v);
        if (x > 0 && x <= 3) o.ColumnSpacing = static_cast<float>(x);
    }
    if (auto v = ValueOf(text, "CW")) {
        const double x = Val(*v);
        if (x >= 0.1 && x <= 3) o.ColumnWidth = static_cast<float>(x);
    }
    if (auto v = ValueOf(text, "LW")) {
        const double x = Val(*v);
        if (x >= 0.25 && x <= 10) o.LabelWidth = static_cast<float>(x);
    }
    YesNo(o.ExtraWidth, ValueOf(text, "EW"));
    if (auto v = ValueOf(text, "ZF")) {
        const double x = Val(*v);
        if (localZoom && x >= 25 && x <= 200) o.Zoom = x / 100;
    }
    if (auto v = ValueOf(text, "DW")) {
        const double x = Val(*v);
        if (x >= 0.5 && x <= 1.5) o.StatisticWidth = CLngClamped(x * 1440);
    }
    YesNo(o.SpacerRows, ValueOf(text, "C1"));
    if (auto v = ValueOf(text, "DP")) {
        const double x = Val(*v);
        if (x >= 1 && x < 7) o.DecimalPlaces = CIntClamped(x);
    }
    YesNo(o.CorrelationProbabilities, ValueOf(text, "CP"));
    if (auto v = ValueOf(text, "FH")) {
        const double x = Val(*v);
        if (x == 1 || x == 2 || x == 3) o.FileHandling = static_cast<int>(x);
    }
    if (auto v = ValueOf(text, "LB")) {
        const char c = v->front();
        if (c == 'E' || c == 'L') o.Labeling = 1;
        if (c == 'N') o.Labeling = 2;
        if (c == 'C' || c == 'V') o.Labeling = 3;
    }
}
