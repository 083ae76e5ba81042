#include "analysis/procedures/regression/StepwiseOptions.h"

#include <string>

#include "analysis/options/OptionText.h"
#include "base/NumberText.h"

namespace {

constexpr std::string_view kOptionKeys[] = {"AC", "EX", "MS", "CZ", "DS", "RS", "RC", "SC", "PC",
                                            "IC", "DT", "FE", "FR", "FO", "SL", "PS", "ST", "SR",
                                            "CI", "CL", "PR", "LB", "TV", "CS", "CW", "LW", "ZF",
                                            "DW", "C1", "FH", "AR", "OA", "OD", "DP", "CP"};

void ApplyYesNo(bool& flag, char c) {
    if (c == 'Y') flag = true;
    if (c == 'N') flag = false;
}

void ApplyKey(StepwiseOptions& o, std::string_view key, std::string_view value, bool localZoom) {
    const char c = value.front();
    const double number = Val(value);
    const float single = ToSingle(number);
    struct FlagKey {
        std::string_view code;
        bool StepwiseOptions::*flag;
    };
    static constexpr FlagKey kFlags[] = {
        {"AC", &StepwiseOptions::AutocorrelationTable},
        {"EX", &StepwiseOptions::ExpandingLimits},
        {"MS", &StepwiseOptions::MeanSubstitution},
        {"CZ", &StepwiseOptions::ForceZeroConstant},
        {"DS", &StepwiseOptions::DescriptiveStatistics},
        {"RS", &StepwiseOptions::RegressionStatistics},
        {"RC", &StepwiseOptions::RegressionCoefficients},
        {"SC", &StepwiseOptions::SimpleCorrelations},
        {"PC", &StepwiseOptions::PartialCorrelations},
        {"IC", &StepwiseOptions::InverseCorrelations},
        {"DT", &StepwiseOptions::DataTable},
        {"PS", &StepwiseOptions::PrintSteps},
        {"ST", &StepwiseOptions::SummaryTable},
        {"SR", &StepwiseOptions::SaveResiduals},
        {"PR", &StepwiseOptions::PredictMode},
        {"C1", &StepwiseOptions::SpacedMatrixRows},
        {"AR", &StepwiseOptions::AdjustedRSquared},
        {"CP", &StepwiseOptions::CorrelationProbabilities},
    };
    for (const FlagKey& f : kFlags) {
        if (key == f.code) {
            ApplyYesNo(o.*f.flag, c);
            return;
        }
    }
    if (key == "FE") {
        o.FToEnter = number;
    } else if (key == "FR") {
        o.FToRemove = number;
    } else if (key == "FO") {
        o.ForcedCount = number;
    } else if (key == "SL") {
        o.StepLimit = number;
    } else if (key == "CI") {
        if (c == 'N') o.IntervalKind = 0;
        if (c == 'Y' || c == 'C') o.IntervalKind = 1;
        if (c == 'P') o.IntervalKind = 2;
    } else if (key == "CL") {
        if (single >= 0 && single < 99.95f) o.ConfidenceLevel = single;
    } else if (key == "LB") {
        if (c == 'E' || c == 'L') o.LabelStyle = 1;
        if (c == 'N') o.LabelStyle = 2;
        if (c == 'C' || c == 'V') o.LabelStyle = 3;
    } else if (key == "TV") {
        o.DataTableLimit = number;
    } else if (key == "CS") {
        if (single > 0 && single <= 3) o.ColumnSpacing = single;
    } else if (key == "CW") {
        if (single >= 0.1f && single <= 3) o.ColumnWidth = single;
    } else if (key == "LW") {
        if (single >= 0.25f && single <= 10) o.LabelWidth = single;
    } else if (key == "ZF") {
        if (localZoom && number >= 25 && number <= 200) o.ZoomRatio = number / 100;
    } else if (key == "DW") {
        if (single >= 0.5f && single <= 1.5f)
            o.DescriptiveWidth = CIntClamped(static_cast<double>(single) * 1440);
    } else if (key == "FH") {
        if (number == 1 || number == 2 || number == 3) o.SavedVariablesHandling = static_cast<int>(number);
    } else if (key == "OA") {
        if (c == 'N') o.OutlierHandling = 0;
        if (c == 'D') o.OutlierHandling = 1;
        if (c == 'A') o.OutlierHandling = 2;
    } else if (key == "OD") {
        if (single >= 0.5f && single <= 3) o.OutlierDefinition = single;
    } else if (key == "DP") {
        if (number >= 1 && number < 7) o.DecimalPlaces = CIntClamped(number);
    }
}

} // namespace

void ApplyStepwiseOptionText(StepwiseOptions& options, std::string_view text, bool localZoom) {
    for (const auto key : kOptionKeys) {
        bool found = false;
        const std::string value = OptionValue(text, key, &found);
        if (!found || value.empty()) continue;
        ApplyKey(options, key, value, localZoom);
    }
}

void DeriveStepwiseSettings(StepwiseOptions& o, int& savedHandling) {
    if (o.ZoomRatio != 1) {
        const auto zoom = ToSingle(o.ZoomRatio);
        o.ColumnSpacing *= zoom;
        o.ColumnWidth *= zoom;
        o.LabelWidth *= zoom;
    }
    if (o.SavedVariablesHandling != 0) savedHandling = o.SavedVariablesHandling;
    if (!o.SaveResiduals) savedHandling = 0;
    if (o.ForceZeroConstant) {
        o.IntervalKind = 0;
        o.ForcedCount = 200;
    }
}
