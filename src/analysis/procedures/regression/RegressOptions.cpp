/*
 * Reads the REGRESS options and settles how they combine. ApplyRegressOptionText is run once for
 * each option text and writes into the same struct; DeriveRegressSettings runs after the last one,
 * because it overrules choices that cannot stand together and builds the number formats from the
 * final number of decimals.
 */
#include "analysis/procedures/regression/RegressOptions.h"

#include <algorithm>
#include <cmath>

#include "analysis/options/OptionReader.h"
#include "analysis/procedures/regression/RegressionReadings.h"
#include "base/NumberText.h"

namespace {

// The codes in the order they are applied (LB's second entry and the codes
// that change nothing are left out).
const OptionReader<RegressOptions>& RegressReader() {
    // Built once and shared by later calls. The transformation letters are stored as indexes,
    // which have to agree with the RegressTransform values, and a ZF of 80 becomes a ratio of 0.8.
    static const OptionReader<RegressOptions> reader =
        OptionReader<RegressOptions>(kRegressionOptionTable)
            .YesNo("AC", &RegressOptions::AutocorrelationTable)
            .LetterIndex("TX", &RegressOptions::IVTransform)
            .LetterIndex("TY", &RegressOptions::DVTransform)
            .YesNo("ST", &RegressOptions::ShowStatistics)
            .YesNo("DT", &RegressOptions::ShowDataTable)
            .YesNo("SR", &RegressOptions::SaveResiduals)
            .YesNo("PR", &RegressOptions::PredictMode)
            .YesNo("EX", &RegressOptions::ExpandingLimits)
            .Own("CI", ReadIntervalKind<RegressOptions>)
            .InRangeAsSingle("CL", &RegressOptions::ConfidenceLevel)
            .YesNo("CZ", &RegressOptions::ForceZeroConstant)
            .Labeling("LB", &RegressOptions::LabelStyle)
            .InRange("DP", [](RegressOptions& o, double places) { o.DecimalPlaces = CIntClamped(places); })
            .InRange("ZF", [](RegressOptions& o, double zoom) { o.ZoomRatio = zoom / 100; })
            .Own("FH", ReadSavedHandling<RegressOptions>)
            .YesNo("AR", &RegressOptions::AdjustedRSquared)
            .LetterIndex("OA", &RegressOptions::OutlierHandling)
            .InRangeAsSingle("OD", &RegressOptions::OutlierDefinition);
    return reader;
}

// A negative count gives an empty text instead of a huge size after the cast.
std::string Hashes(int count) {
    return std::string(static_cast<std::size_t>(std::max(count, 0)), '#');
}

} // namespace

void ApplyRegressOptionText(RegressOptions& options, std::string_view text, bool localZoom) {
    RegressReader().Read(options, text, localZoom ? 1 : 0);
}

void DeriveRegressSettings(RegressOptions& o, int& savedHandling) {
    // FH replaces the caller's value when it was given; the next test comes second so that a run
    // that saves no residuals ends with 0 whatever FH says.
    if (o.SavedVariablesHandling != 0) savedHandling = o.SavedVariablesHandling;
    if (!o.SaveResiduals) savedHandling = 0;
    if (o.ForceZeroConstant) {
        o.IntervalKind = 0;
        if (o.IVTransform == kTransformAutomatic || o.IVTransform == kTransformRobust)
            o.IVTransform = kTransformNone;
        if (o.DVTransform == kTransformAutomatic || o.DVTransform == kTransformRobust)
            o.DVTransform = kTransformNone;
    }
    // Tested after the origin rule above: a robust choice with a forced zero constant has already
    // become "none", so the fit is not robust.
    o.RobustFit = o.IVTransform == kTransformRobust || o.DVTransform == kTransformRobust;
    if (o.RobustFit) o.IVTransform = o.DVTransform = kTransformRobust;
    // Three decimals give "###########0.##0", and none gives no point at all.
    o.StatisticsFormat = "###########0";
    if (o.DecimalPlaces > 0) o.StatisticsFormat += "." + Hashes(o.DecimalPlaces - 1) + "0";
    // Significances show one decimal more than the statistics, but at least two and at most four:
    // DP 0 gives "0.#0" and DP 5 gives "0.###0".
    const int k = std::clamp(o.DecimalPlaces + 1, 2, 4);
    o.SignificanceFormat = "0." + Hashes(k - 1) + "0";
}
