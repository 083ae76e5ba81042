#include "analysis/procedures/components/ComponentOptions.h"

#include <optional>

#include "base/NumberText.h"

void ApplyComponentOptionText(ComponentOptions& o, std::string_view text, bool localZoom) {
    ApplyYesNoItem(o.MeanSubstitution, OptionItemValue(text, "MS"));
    ApplyYesNoItem(o.SimpleCorrelations, OptionItemValue(text, "SC"));
    ApplyYesNoItem(o.InflationFactors, OptionItemValue(text, "VI"));
    ApplyYesNoItem(o.CollinearityDiagnostics, OptionItemValue(text, "CD"));
    ApplyYesNoItem(o.IncludeIntercept, OptionItemValue(text, "IC"));
    if (auto v = OptionItemValue(text, "PC")) {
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
    ApplyYesNoItem(o.Descriptives, OptionItemValue(text, "DS"));
    ApplyYesNoItem(o.SaveScores, OptionItemValue(text, "SS"));
    ApplyMatrixTableOptionText(o, text, localZoom);
}
