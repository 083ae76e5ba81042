#include "analysis/procedures/anova/AnovaOptions.h"

#include <optional>
#include <string>

#include "analysis/options/OptionText.h"
#include "base/NumberText.h"

namespace {

constexpr std::string_view kKeys[] = {"DS", "CF", "CT", "F1", "F2", "F3", "KW", "CC", "PC", "LB", "DP", "ZF"};

void ApplyKey(AnovaOptions& o, std::string_view key, std::string_view value, bool localZoom) {
    const char c = value.front();
    if (key == "DS") {
        if (c == 'N') o.Descriptives = AnovaDescriptives::None;
        if (c == 'Y') o.Descriptives = AnovaDescriptives::ByCell;
        if (c == 'C') o.Descriptives = AnovaDescriptives::Controlled;
        if (c == 'B') o.Descriptives = AnovaDescriptives::Both;
    } else if (key == "CF") {
        o.CriticalF = ToSingle(Val(value));
    } else if (key == "CT") {
        o.CriticalT = ToSingle(Val(value));
    } else if (key[0] == 'F') {
        if (c == 'R' || c == 'F') o.FactorLetter[static_cast<std::size_t>(key[1] - '1')] = c;
    } else if (key == "KW") {
        if (c == 'N' || c == 'Y') o.KruskalWallis = c == 'Y';
    } else if (key == "CC") {
        if (c == 'L' || c == 'D') o.LevelsFromData = c == 'D';
    } else if (key == "PC") {
        if (c == 'N' || c == 'Y') o.PrintCodes = c == 'Y';
    } else if (key == "LB") {
        if (c == 'E' || c == 'L') o.Labeling = 1;
        if (c == 'N') o.Labeling = 2;
        if (c == 'C' || c == 'V') o.Labeling = 3;
    } else if (key == "DP") {
        const double places = Val(value);
        if (places > 0 && places < 7) o.DecimalPlaces = CIntClamped(places);
    } else if (key == "ZF") {
        const double zoom = Val(value);
        if (localZoom && zoom >= 25 && zoom <= 200) o.Zoom = zoom / 100.0;
    }
}

} // namespace

void ApplyAnovaOptionText(AnovaOptions& options, std::string_view text, bool localZoom) {
    for (const std::string_view key : kKeys) {
        bool found = false;
        const std::string value = OptionValue(text, key, &found);
        if (!found || value.empty()) continue;
        ApplyKey(options, key, value, localZoom);
    }
}
