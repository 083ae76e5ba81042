#include "analysis/procedures/factor/FactorOptions.h"

#include <cmath>

#include "analysis/options/OptionText.h"
#include "base/NumberText.h"

namespace {

// In the order they are read.
constexpr std::string_view kKeys[] = {"MS", "DS", "SC", "TY", "DI", "PC", "IT", "NF", "TL", "MP",
                                      "RF", "EX", "PR", "CR", "OS", "OC", "OT", "SS", "CS", "CW",
                                      "LW", "EW", "ZF", "DW", "C1", "DP", "CP", "FH", "LB"};

void YesNo(bool& flag, char c) {
    if (c == 'Y') flag = true;
    if (c == 'N') flag = false;
}

int HalfEven(double v) {
    return static_cast<int>(std::nearbyint(v));
}

void ApplyKey(FactorOptions& o, std::string_view key, std::string_view value, bool localZoom) {
    const char c = value.front();
    const double n = Val(value);
    if (key == "MS")
        YesNo(o.MeanSubstitution, c);
    else if (key == "DS")
        YesNo(o.Descriptives, c);
    else if (key == "SC")
        YesNo(o.SimpleCorrelations, c);
    else if (key == "TY") {
        if (c == 'V') o.SolutionType = 1;
        if (c == 'P') o.SolutionType = 2;
    } else if (key == "DI") {
        if (n >= 1 && n <= 3) o.Diagonal = n;
    } else if (key == "PC")
        YesNo(o.PrincipalComponents, c);
    else if (key == "IT") {
        if (n >= 1 && n <= 1e6) o.IterationLimit = 10 * n;
    } else if (key == "NF") {
        if (n >= 1 && n <= 1e6) o.FactorCount = o.RotationFactorCount = HalfEven(n);
    } else if (key == "TL") {
        if (n > 0) o.Tolerance = n;
    } else if (key == "MP") {
        if (n > 0 && n < 100) o.MinimumProportion = n;
    } else if (key == "RF") {
        if (n > 0 && n < 360) o.RotationAngle = static_cast<float>(n);
    } else if (key == "EX") {
        if (n >= 1 && n <= 3) o.ExitCriterion = n;
    } else if (key == "PR") {
        if (n > 0 && n < 100) o.ProportionToExplain = n;
    } else if (key == "CR")
        YesNo(o.CrossFactor, c);
    else if (key == "OS")
        YesNo(o.Oblique, c);
    else if (key == "OC")
        YesNo(o.ObliqueCorrelations, c);
    else if (key == "OT") {
        if (n > 0) o.ObliqueTolerance = n;
    } else if (key == "SS")
        YesNo(o.SaveScores, c);
    else if (key == "CS") {
        if (n > 0 && n <= 3) o.ColumnSpacing = static_cast<float>(n);
    } else if (key == "CW") {
        if (n >= 0.1 && n <= 3) o.ColumnWidth = static_cast<float>(n);
    } else if (key == "LW") {
        if (n >= 0.25 && n <= 10) o.LabelWidth = static_cast<float>(n);
    } else if (key == "EW")
        YesNo(o.ExtraWidth, c);
    else if (key == "ZF") {
        if (localZoom && n >= 25 && n <= 200) o.Zoom = n / 100;
    } else if (key == "DW") {
        if (n >= 0.5 && n <= 1.5) o.DescriptiveWidth = HalfEven(n * 1440);
    } else if (key == "C1")
        YesNo(o.BlankRowBeforeCorrelations, c);
    else if (key == "DP") {
        if (n >= 1 && n < 7) o.DecimalPlaces = HalfEven(n);
    } else if (key == "CP")
        YesNo(o.CorrelationProbabilities, c);
    else if (key == "FH") {
        if (n == 1 || n == 2 || n == 3) o.SavedVariablesHandling = static_cast<int>(n);
    } else if (key == "LB") {
        if (c == 'E' || c == 'L') o.Labeling = 1;
        if (c == 'N') o.Labeling = 2;
        if (c == 'C' || c == 'V') o.Labeling = 3;
    }
}

} // namespace

void ApplyFactorOptionText(FactorOptions& options, std::string_view text, bool localZoom) {
    for (const auto key : kKeys) {
        bool found = false;
        const std::string value = OptionValue(text, key, &found);
        if (!found || value.empty()) continue;
        ApplyKey(options, key, value, localZoom);
    }
}

void FinishFactorOptions(FactorOptions& options) {
    if (options.ExitCriterion == 2 || options.ExitCriterion == 3) options.RotationFactorCount = 0;
    options.MinimumProportion /= 100;
    options.ProportionToExplain /= 100;
}

FactorSettings SettingsOf(const FactorOptions& o, int variables) {
    FactorSettings s;
    if (o.SolutionType != 0) s.SolutionType = o.SolutionType;
    // A fraction such as 2.5 names no estimate; units then.
    if (o.Diagonal == 2 || o.Diagonal == 3) s.Diagonal = static_cast<int>(o.Diagonal);
    // A tenfold IT that is no whole number still bounds the iteration.
    if (o.IterationLimit > 0) s.IterationLimit = static_cast<int>(std::ceil(o.IterationLimit));
    if (o.Tolerance > 0) s.Tolerance = o.Tolerance;
    if (o.ExitCriterion != 0)
        s.ExitCriterion = static_cast<int>(std::nearbyint(o.ExitCriterion));
    else if (o.FactorCount > 0)
        s.ExitCriterion = 1;
    s.MinimumProportion = o.MinimumProportion > 0 ? o.MinimumProportion
                                                  : 1.0 / static_cast<double>(variables > 0 ? variables : 1);
    if (o.ProportionToExplain > 0) s.ProportionToExplain = o.ProportionToExplain;
    if (o.RotationAngle > 0) s.RotationAngle = o.RotationAngle;
    if (o.ObliqueTolerance > 0) s.ObliqueTolerance = o.ObliqueTolerance;
    if (o.DecimalPlaces > 0) s.DecimalPlaces = o.DecimalPlaces;
    if (o.ColumnSpacing > 0) s.ColumnSpacing = o.ColumnSpacing;
    if (o.ColumnWidth > 0) s.ColumnWidth = o.ColumnWidth;
    if (o.LabelWidth > 0) s.LabelWidth = o.LabelWidth;
    return s;
}
