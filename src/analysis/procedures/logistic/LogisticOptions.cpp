#include "analysis/procedures/logistic/LogisticOptions.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/NumberText.h"

void ApplyLogisticOptionText(LogisticOptions& o, std::string_view text, bool localZoom) {
    ApplyYesNoItem(o.MeanSubstitution, OptionItemValue(text, "MS"));
    ApplyYesNoItem(o.SimpleCorrelations, OptionItemValue(text, "SC"));
    ApplyYesNoItem(o.ChangeTable, OptionItemValue(text, "PT"));
    ApplyYesNoItem(o.ClassificationTable, OptionItemValue(text, "CT"));
    if (auto v = OptionItemValue(text, "TL")) o.Tolerance = std::max(Val(*v), 1e-9);
    if (auto v = OptionItemValue(text, "IT")) {
        // Below one iteration the fit could never take a step.
        const double n = std::min(Val(*v), 300.0);
        if (n >= 1) o.IterationLimit = static_cast<int>(std::floor(n));
    }
    ApplyYesNoItem(o.Predict, OptionItemValue(text, "PR"));
    ApplyYesNoItem(o.Descriptives, OptionItemValue(text, "DS"));
    ApplyYesNoItem(o.SaveProbabilities, OptionItemValue(text, "SP"));
    ApplyMatrixTableOptionText(o, text, localZoom);
}
