#include "analysis/procedures/anova/AnovaOptions.h"

#include <optional>
#include <string>

#include "analysis/options/OptionReader.h"
#include "base/NumberText.h"

namespace {

// CF and CT: any number (the rows: 0 to 1).
void ReadCriticalF(AnovaOptions& o, std::string_view value) {
    o.CriticalF = ToSingle(Val(value));
}
void ReadCriticalT(AnovaOptions& o, std::string_view value) {
    o.CriticalT = ToSingle(Val(value));
}

// LB: the row's letters, and the older L (question) and V (number form).
void ReadLabeling(AnovaOptions& o, std::string_view value) {
    const char c = value.front();
    if (c == 'E' || c == 'L') o.Labeling = 1;
    if (c == 'N') o.Labeling = 2;
    if (c == 'C' || c == 'V') o.Labeling = 3;
}

// DP: a number above 0 and below 7, made whole (the row: 1 to 6).
void ReadPlaces(AnovaOptions& o, std::string_view value) {
    const double places = Val(value);
    if (places > 0 && places < 7) o.DecimalPlaces = CIntClamped(places);
}

template <std::size_t k> void ReadFactorType(AnovaOptions& o, char c) {
    o.FactorLetter[k] = c;
}

const OptionReader<AnovaOptions>& AnovaReader() {
    static const OptionReader<AnovaOptions> reader =
        OptionReader<AnovaOptions>("AN")
            .Letter("DS",
                    [](AnovaOptions& o, char c) {
                        if (c == 'N') o.Descriptives = AnovaDescriptives::None;
                        if (c == 'Y') o.Descriptives = AnovaDescriptives::ByCell;
                        if (c == 'C') o.Descriptives = AnovaDescriptives::Controlled;
                        if (c == 'B') o.Descriptives = AnovaDescriptives::Both;
                    })
            .Own("CF", ReadCriticalF)
            .Own("CT", ReadCriticalT)
            .Letter("F1", ReadFactorType<0>)
            .Letter("F2", ReadFactorType<1>)
            .Letter("F3", ReadFactorType<2>)
            .YesNo("KW", &AnovaOptions::KruskalWallis)
            .Letter("CC", [](AnovaOptions& o, char c) { o.LevelsFromData = c == 'D'; })
            .YesNo("PC", &AnovaOptions::PrintCodes)
            .Own("LB", ReadLabeling)
            .Own("DP", ReadPlaces)
            .InRange("ZF", [](AnovaOptions& o, double zoom) { o.Zoom = zoom / 100.0; });
    return reader;
}

} // namespace

void ApplyAnovaOptionText(AnovaOptions& options, std::string_view text, bool localZoom) {
    AnovaReader().Read(options, text, localZoom ? 1 : 0);
}
