#include "analysis/procedures/regression/RegressOptions.h"

#include <algorithm>
#include <cmath>

#include "analysis/options/OptionText.h"
#include "base/NumberText.h"

namespace {

// The codes in the order they are applied (LB's second entry and the codes
// that change nothing are left out).
constexpr std::string_view kOptionKeys[] = {"AC", "TX", "TY", "ST", "DT", "SR", "PR", "EX", "CI",
                                            "CL", "CZ", "LB", "DP", "ZF", "FH", "AR", "OA", "OD"};

void ApplyYesNo(bool& flag, char c) {
    if (c == 'Y') flag = true;
    if (c == 'N') flag = false;
}

void ApplyTransform(int& transform, char c) {
    if (c >= 'A' && c <= 'I') transform = c - 'A';
}

void ApplyKey(RegressOptions& o, std::string_view key, std::string_view value, bool localZoom) {
    const char c = value.front();
    const double number = Val(value);
    if (key == "AC") {
        ApplyYesNo(o.AutocorrelationTable, c);
    } else if (key == "TX") {
        ApplyTransform(o.IVTransform, c);
    } else if (key == "TY") {
        ApplyTransform(o.DVTransform, c);
    } else if (key == "ST") {
        ApplyYesNo(o.ShowStatistics, c);
    } else if (key == "DT") {
        ApplyYesNo(o.ShowDataTable, c);
    } else if (key == "SR") {
        ApplyYesNo(o.SaveResiduals, c);
    } else if (key == "PR") {
        ApplyYesNo(o.PredictMode, c);
    } else if (key == "EX") {
        ApplyYesNo(o.ExpandingLimits, c);
    } else if (key == "CI") {
        if (c == 'N') o.IntervalKind = 0;
        if (c == 'Y' || c == 'C') o.IntervalKind = 1;
        if (c == 'P') o.IntervalKind = 2;
    } else if (key == "CL") {
        const float level = ToSingle(number);
        if (level >= 0 && level < 99.95f) o.ConfidenceLevel = level;
    } else if (key == "CZ") {
        ApplyYesNo(o.ForceZeroConstant, c);
    } else if (key == "LB") {
        if (c == 'E' || c == 'L') o.LabelStyle = 1;
        if (c == 'N') o.LabelStyle = 2;
        if (c == 'C' || c == 'V') o.LabelStyle = 3;
    } else if (key == "DP") {
        if (number >= 1 && number < 7) o.DecimalPlaces = CIntClamped(number);
    } else if (key == "ZF") {
        if (localZoom && number >= 25 && number <= 200) o.ZoomRatio = number / 100;
    } else if (key == "FH") {
        if (number == 1 || number == 2 || number == 3) o.SavedVariablesHandling = static_cast<int>(number);
    } else if (key == "AR") {
        ApplyYesNo(o.AdjustedRSquared, c);
    } else if (key == "OA") {
        if (c == 'N') o.OutlierHandling = 0;
        if (c == 'D') o.OutlierHandling = 1;
        if (c == 'A') o.OutlierHandling = 2;
    } else if (key == "OD") {
        const float limit = ToSingle(number);
        if (limit >= 1 && limit <= 3) o.OutlierDefinition = limit;
    }
}

std::string Hashes(int count) {
    return std::string(static_cast<std::size_t>(std::max(count, 0)), '#');
}

} // namespace

void ApplyRegressOptionText(RegressOptions& options, std::string_view text, bool localZoom) {
    for (const auto key : kOptionKeys) {
        bool found = false;
        const std::string value = OptionValue(text, key, &found);
        if (!found || value.empty()) continue;
        ApplyKey(options, key, value, localZoom);
    }
}

void DeriveRegressSettings(RegressOptions& o, int& savedHandling) {
    if (o.SavedVariablesHandling != 0) savedHandling = o.SavedVariablesHandling;
    if (!o.SaveResiduals) savedHandling = 0;
    if (o.ForceZeroConstant) {
        o.IntervalKind = 0;
        if (o.IVTransform == kTransformAutomatic || o.IVTransform == kTransformRobust)
            o.IVTransform = kTransformNone;
        if (o.DVTransform == kTransformAutomatic || o.DVTransform == kTransformRobust)
            o.DVTransform = kTransformNone;
    }
    o.RobustFit = o.IVTransform == kTransformRobust || o.DVTransform == kTransformRobust;
    if (o.RobustFit) o.IVTransform = o.DVTransform = kTransformRobust;
    o.StatisticsFormat = "###########0";
    if (o.DecimalPlaces > 0) o.StatisticsFormat += "." + Hashes(o.DecimalPlaces - 1) + "0";
    const int k = std::clamp(o.DecimalPlaces + 1, 2, 4);
    o.SignificanceFormat = "0." + Hashes(k - 1) + "0";
}
