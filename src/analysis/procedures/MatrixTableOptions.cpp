#include "analysis/procedures/MatrixTableOptions.h"

#include "base/NumberText.h"

std::optional<std::string_view> OptionItemValue(std::string_view text, std::string_view key) {
    std::size_t at = text.find(key);
    while (at != std::string_view::npos) {
        // Nothing after "=": the key is not given.
        if (at + 3 >= text.size()) return std::nullopt;
        if (text[at + 2] == '=') return text.substr(at + 3);
        at = text.find(key, at + 1);
    }
    return std::nullopt;
}

void ApplyYesNoItem(bool& setting, std::optional<std::string_view> value) {
    if (!value) return;
    if (value->front() == 'Y') setting = true;
    if (value->front() == 'N') setting = false;
}

void ApplyMatrixTableOptionText(MatrixTableOptions& o, std::string_view text, bool localZoom) {
    if (auto v = OptionItemValue(text, "LB")) {
        const char c = v->front();
        if (c == 'E' || c == 'L') o.Labeling = 1;
        if (c == 'N') o.Labeling = 2;
        if (c == 'C' || c == 'V') o.Labeling = 3;
    }
    if (auto v = OptionItemValue(text, "CS")) {
        const double x = Val(*v);
        if (x > 0 && x <= 3) o.ColumnSpacing = static_cast<float>(x);
    }
    if (auto v = OptionItemValue(text, "CW")) {
        const double x = Val(*v);
        if (x >= 0.1 && x <= 3) o.ColumnWidth = static_cast<float>(x);
    }
    if (auto v = OptionItemValue(text, "LW")) {
        const double x = Val(*v);
        if (x >= 0.25 && x <= 10) o.LabelWidth = static_cast<float>(x);
    }
    ApplyYesNoItem(o.ExtraWidth, OptionItemValue(text, "EW"));
    if (auto v = OptionItemValue(text, "ZF")) {
        const double x = Val(*v);
        if (localZoom && x >= 25 && x <= 200) o.Zoom = x / 100;
    }
    if (auto v = OptionItemValue(text, "DW")) {
        const double x = Val(*v);
        if (x >= 0.5 && x <= 1.5) o.StatisticWidth = CLngClamped(x * 1440);
    }
    ApplyYesNoItem(o.SpacerRows, OptionItemValue(text, "C1"));
    if (auto v = OptionItemValue(text, "DP")) {
        const double x = Val(*v);
        if (x >= 1 && x < 7) o.DecimalPlaces = CIntClamped(x);
    }
    ApplyYesNoItem(o.CorrelationProbabilities, OptionItemValue(text, "CP"));
    if (auto v = OptionItemValue(text, "FH")) {
        const double x = Val(*v);
        if (x == 1 || x == 2 || x == 3) o.FileHandling = static_cast<int>(x);
    }
}

std::optional<int> LabelingItem(std::string_view value) {
    const char c = value.front();
    if (c == 'E' || c == 'L') return 1;
    if (c == 'N') return 2;
    if (c == 'C' || c == 'V') return 3;
    return std::nullopt;
}

std::optional<float> ColumnSpacingItem(std::string_view value) {
    const double x = Val(value);
    if (x > 0 && x <= 3) return static_cast<float>(x);
    return std::nullopt;
}

std::optional<float> ColumnWidthItem(std::string_view value) {
    const double x = Val(value);
    if (x >= 0.1 && x <= 3) return static_cast<float>(x);
    return std::nullopt;
}

std::optional<float> LabelWidthItem(std::string_view value) {
    const double x = Val(value);
    if (x >= 0.25 && x <= 10) return static_cast<float>(x);
    return std::nullopt;
}

std::optional<int> StatisticWidthItem(std::string_view value) {
    const double x = Val(value);
    if (x >= 0.5 && x <= 1.5) return CLngClamped(x * 1440);
    return std::nullopt;
}

std::optional<int> DecimalPlacesItem(std::string_view value) {
    const double x = Val(value);
    if (x >= 1 && x < 7) return CIntClamped(x);
    return std::nullopt;
}

std::optional<int> FileHandlingItem(std::string_view value) {
    const double x = Val(value);
    if (x == 1 || x == 2 || x == 3) return static_cast<int>(x);
    return std::nullopt;
}
