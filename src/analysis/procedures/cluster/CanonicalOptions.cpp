/*
 * Turns an option text into the fields of CanonicalOptions. One table pairs the two-letter keys
 * with their yes/no fields, and applying a text runs that table over an options object that
 * already holds values, so texts can be applied one after another to the same object.
 */
#include "analysis/procedures/cluster/CanonicalOptions.h"

#include "analysis/options/OptionReader.h"

namespace {

const OptionReader<CanonicalOptions>& CanonicalReader() {
    // Built on the first call and shared by later ones; the reference returned stays valid because
    // the object is static.
    static const OptionReader<CanonicalOptions> reader =
        WithMatrixTableReadings(OptionReader<CanonicalOptions>(kCanonicalOptionTable)
                                    .YesNo("MS", &CanonicalOptions::MeanSubstitution)
                                    .YesNo("DS", &CanonicalOptions::Descriptives)
                                    .YesNo("SC", &CanonicalOptions::SimpleCorrelations)
                                    .YesNo("RS", &CanonicalOptions::RSquared)
                                    .YesNo("CT", &CanonicalOptions::Coefficients)
                                    .YesNo("CL", &CanonicalOptions::Loadings)
                                    .YesNo("RT", &CanonicalOptions::Redundancy)
                                    .YesNo("RF", &CanonicalOptions::RaoTable)
                                    .YesNo("SP", &CanonicalOptions::SavePair));
    return reader;
}

} // namespace

void ApplyCanonicalOptionText(CanonicalOptions& o, std::string_view text, bool localZoom) {
    CanonicalReader().Read(o, text, localZoom ? 1 : 0);
}
