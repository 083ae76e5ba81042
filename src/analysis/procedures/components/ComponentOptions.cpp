/*
 * Option texts are read into a ComponentOptions by one table of key handlers, built on first use
 * and shared by later calls. Settings a text does not name keep their value, so texts must be
 * applied from the most general to the most specific.
 */
#include "analysis/procedures/components/ComponentOptions.h"

#include "analysis/options/OptionReader.h"

namespace {

void ReadMatrix(ComponentOptions& o, char c) {
    // The order follows the letters, not the enum's numbers: D is 0 there but stands last here.
    // The index is unchecked, so the reader must pass on only A to D.
    static constexpr ComponentMatrix kMatrices[] = {ComponentMatrix::Correlation, ComponentMatrix::Covariance,
                                                    ComponentMatrix::RawCrossProducts, ComponentMatrix::None};
    o.Matrix = kMatrices[c - 'A'];
}

const OptionReader<ComponentOptions>& ComponentsReader() {
    static const OptionReader<ComponentOptions> reader =
        WithMatrixTableReadings(OptionReader<ComponentOptions>(kComponentsOptionTable)
                                    .YesNo("MS", &ComponentOptions::MeanSubstitution)
                                    .YesNo("SC", &ComponentOptions::SimpleCorrelations)
                                    .YesNo("VI", &ComponentOptions::InflationFactors)
                                    .YesNo("CD", &ComponentOptions::CollinearityDiagnostics)
                                    .YesNo("IC", &ComponentOptions::IncludeIntercept)
                                    .Letter("PC", ReadMatrix)
                                    .YesNo("DS", &ComponentOptions::Descriptives)
                                    .YesNo("SS", &ComponentOptions::SaveScores));
    return reader;
}

} // namespace

void ApplyComponentOptionText(ComponentOptions& o, std::string_view text, bool localZoom) {
    ComponentsReader().Read(o, text, localZoom ? 1 : 0);
}
