/*
 * Binds the two-letter option keys of the analysis of variance to handlers that each write one
 * field of AnovaOptions. Because a handler touches only its own field, texts applied in turn to
 * the same options can build on one another.
 */
#include "analysis/procedures/anova/AnovaOptions.h"

#include <optional>
#include <string>

#include "analysis/options/OptionReader.h"
#include "base/NumberText.h"

namespace {

// The index is a template argument so that each key gets a plain function; it must stay within the
// three entries of FactorLetter.
template <std::size_t k> void ReadFactorType(AnovaOptions& o, char c) {
    o.FactorLetter[k] = c;
}

const OptionReader<AnovaOptions>& AnovaReader() {
    // Built at the first call and then reused. ZF is divided by 100, so 150 is kept as 1.5.
    static const OptionReader<AnovaOptions> reader =
        OptionReader<AnovaOptions>(kAnovaOptionTable)
            .Letter("DS",
                    [](AnovaOptions& o, char c) {
                        // A letter other than these four leaves the earlier setting standing.
                        if (c == 'N') o.Descriptives = AnovaDescriptives::None;
                        if (c == 'Y') o.Descriptives = AnovaDescriptives::ByCell;
                        if (c == 'C') o.Descriptives = AnovaDescriptives::Controlled;
                        if (c == 'B') o.Descriptives = AnovaDescriptives::Both;
                    })
            .InRange("CF", &AnovaOptions::CriticalF)
            .InRange("CT", &AnovaOptions::CriticalT)
            .Letter("F1", ReadFactorType<0>)
            .Letter("F2", ReadFactorType<1>)
            .Letter("F3", ReadFactorType<2>)
            .YesNo("KW", &AnovaOptions::KruskalWallis)
            .Letter("CC", [](AnovaOptions& o, char c) { o.LevelsFromData = c == 'D'; })
            .YesNo("PC", &AnovaOptions::PrintCodes)
            .Labeling("LB", &AnovaOptions::Labeling)
            .InRange("DP", [](AnovaOptions& o, double places) { o.DecimalPlaces = CIntClamped(places); })
            .InRange("ZF", [](AnovaOptions& o, double zoom) { o.Zoom = zoom / 100.0; });
    return reader;
}

} // namespace

void ApplyAnovaOptionText(AnovaOptions& options, std::string_view text, bool localZoom) {
    AnovaReader().Read(options, text, localZoom ? 1 : 0);
}
