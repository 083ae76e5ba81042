#include "analysis/procedures/cluster/CanonicalOptions.h"

void ApplyCanonicalOptionText(CanonicalOptions& o, std::string_view text, bool localZoom) {
    ApplyYesNoItem(o.MeanSubstitution, OptionItemValue(text, "MS"));
    ApplyYesNoItem(o.Descriptives, OptionItemValue(text, "DS"));
    ApplyYesNoItem(o.SimpleCorrelations, OptionItemValue(text, "SC"));
    ApplyYesNoItem(o.RSquared, OptionItemValue(text, "RS"));
    ApplyYesNoItem(o.Coefficients, OptionItemValue(text, "CT"));
    ApplyYesNoItem(o.Loadings, OptionItemValue(text, "CL"));
    ApplyYesNoItem(o.Redundancy, OptionItemValue(text, "RT"));
    ApplyYesNoItem(o.RaoTable, OptionItemValue(text, "RF"));
    ApplyYesNoItem(o.SavePair, OptionItemValue(text, "SP"));
    ApplyMatrixTableOptionText(o, text, localZoom);
}
