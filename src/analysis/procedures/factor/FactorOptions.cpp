/*
 * Turns FACTOR option texts into the values a run works with, in three steps that share one
 * FactorOptions. Each text is first read into it through a single key-to-field reader, so values
 * from an earlier text stand unless a later one replaces them. The finishing step then runs once,
 * after the last text, to turn percentages into fractions and settle the rotation count. Last,
 * SettingsOf takes the finished options and fills the gaps with fallbacks, leaving the options
 * themselves unchanged.
 */
#include "analysis/procedures/factor/FactorOptions.h"

#include <cmath>

#include "analysis/options/OptionReader.h"
#include "analysis/procedures/MatrixTableOptions.h"
#include "base/NumberText.h"

namespace {

// Rounds to the nearest whole number under the default floating-point rounding mode, with ties
// going to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int HalfEven(double v) {
    return static_cast<int>(std::nearbyint(v));
}

// The table items, read as the matrix procedures read theirs.
const TableItemFields<FactorOptions> kTableItems{&FactorOptions::Labeling,
                                                 &FactorOptions::ColumnSpacing,
                                                 &FactorOptions::ColumnWidth,
                                                 &FactorOptions::LabelWidth,
                                                 &FactorOptions::ExtraWidth,
                                                 &FactorOptions::Zoom,
                                                 &FactorOptions::DescriptiveWidth,
                                                 &FactorOptions::BlankRowBeforeCorrelations,
                                                 &FactorOptions::DecimalPlaces,
                                                 &FactorOptions::CorrelationProbabilities,
                                                 &FactorOptions::SavedVariablesHandling};

const OptionReader<FactorOptions>& FactorReader() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid and later texts reuse the same reader.
    static const OptionReader<FactorOptions> reader = WithTableItemReadings(
        OptionReader<FactorOptions>(kFactorOptionTable)
            .YesNo("MS", &FactorOptions::MeanSubstitution)
            .YesNo("DS", &FactorOptions::Descriptives)
            .YesNo("SC", &FactorOptions::SimpleCorrelations)
            .Letter("TY", [](FactorOptions& o, char c) { o.SolutionType = c == 'V' ? 1 : 2; })
            // DI and EX as numbers: a fraction such as 2.5 names no estimate,
            // and the run takes units.
            .InRange("DI", &FactorOptions::Diagonal)
            .YesNo("PC", &FactorOptions::PrincipalComponents)
            // IT bounds each component and rotation at ten times the count.
            .InRange("IT", [](FactorOptions& o, double n) { o.IterationLimit = 10 * n; })
            .InRange("NF",
                     [](FactorOptions& o, double n) { o.FactorCount = o.RotationFactorCount = HalfEven(n); })
            .InRange("TL", &FactorOptions::Tolerance)
            .InRange("MP", &FactorOptions::MinimumProportion)
            .InRange("RF", &FactorOptions::RotationAngle)
            .InRange("EX", &FactorOptions::ExitCriterion)
            .InRange("PR", &FactorOptions::ProportionToExplain)
            .YesNo("CR", &FactorOptions::CrossFactor)
            .YesNo("OS", &FactorOptions::Oblique)
            .YesNo("OC", &FactorOptions::ObliqueCorrelations)
            .InRange("OT", &FactorOptions::ObliqueTolerance)
            .YesNo("SS", &FactorOptions::SaveScores),
        kTableItems);
    return reader;
}

} // namespace

void ApplyFactorOptionText(FactorOptions& options, std::string_view text, bool localZoom) {
    FactorReader().Read(options, text, localZoom ? 1 : 0);
}

// Must run exactly once per set of options: a second call would divide the percentages again,
// taking an MP of 5 from 0.05 to 0.0005.
void FinishFactorOptions(FactorOptions& options) {
    // NF filled both counts with the same number; only the rotation count is cleared here, and
    // FactorCount keeps what was given.
    if (options.ExitCriterion == 2 || options.ExitCriterion == 3) options.RotationFactorCount = 0;
    options.MinimumProportion /= 100;
    options.ProportionToExplain /= 100;
}

// Zero means "not given" throughout, so a field left at zero keeps the initial value declared in
// FactorSettings.
FactorSettings SettingsOf(const FactorOptions& o, int variables) {
    FactorSettings s;
    if (o.SolutionType != 0) s.SolutionType = o.SolutionType;
    // A fraction such as 2.5 names no estimate; units then.
    if (o.Diagonal == 2 || o.Diagonal == 3) s.Diagonal = static_cast<int>(o.Diagonal);
    // A tenfold IT that is no whole number still bounds the iteration.
    if (o.IterationLimit > 0) s.IterationLimit = static_cast<int>(std::ceil(o.IterationLimit));
    if (o.Tolerance > 0) s.Tolerance = o.Tolerance;
    // A given EX wins over NF. With no EX, an NF of 4 selects criterion 1; with neither, the
    // default of 3 stays.
    if (o.ExitCriterion != 0)
        s.ExitCriterion = static_cast<int>(std::nearbyint(o.ExitCriterion));
    else if (o.FactorCount > 0)
        s.ExitCriterion = 1;
    // The fallback depends on the number of variables: 8 give 0.125. A count of zero or less is
    // taken as 1, which avoids dividing by zero.
    s.MinimumProportion = o.MinimumProportion > 0 ? o.MinimumProportion
                                                  : 1.0 / static_cast<double>(variables > 0 ? variables : 1);
    // Already a fraction by now, on the same scale as the 0.75 fallback.
    if (o.ProportionToExplain > 0) s.ProportionToExplain = o.ProportionToExplain;
    if (o.RotationAngle > 0) s.RotationAngle = o.RotationAngle;
    if (o.ObliqueTolerance > 0) s.ObliqueTolerance = o.ObliqueTolerance;
    if (o.DecimalPlaces > 0) s.DecimalPlaces = o.DecimalPlaces;
    if (o.ColumnSpacing > 0) s.ColumnSpacing = o.ColumnSpacing;
    if (o.ColumnWidth > 0) s.ColumnWidth = o.ColumnWidth;
    if (o.LabelWidth > 0) s.LabelWidth = o.LabelWidth;
    return s;
}
