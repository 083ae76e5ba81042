/*
 * Fills a StepwiseOptions record from option texts and then works out the settings that depend on
 * several options together. ApplyStepwiseOptionText runs one shared reader over a text and may be
 * called again on the same record, a later text changing what an earlier one set.
 * DeriveStepwiseSettings belongs after the last text and runs once per record: it scales the
 * column sizes in place, so a second call would zoom them twice.
 */
#include "analysis/procedures/regression/StepwiseOptions.h"

#include <string>

#include "analysis/options/OptionReader.h"
#include "analysis/procedures/regression/RegressionReadings.h"
#include "base/NumberText.h"

namespace {

// TV (no row): any number.
template <double StepwiseOptions::*field> void ReadNumber(StepwiseOptions& o, std::string_view value) {
    // No range check here: the parsed value replaces the old one whatever it is. The field is a
    // template argument, so each use is a plain function that Own can take.
    o.*field = Val(value);
}

// The value in single precision into `field` when `low` (or above it, with
// `aboveLow`) to `high` hold it.
void ReadSingle(float& field, std::string_view value, float low, float high, bool aboveLow = false) {
    const float number = ToSingle(Val(value));
    // A value out of range leaves the field alone: with LW's limits 0.25 is taken, 12 is not.
    if ((aboveLow ? number > low : number >= low) && number <= high) field = number;
}

// LW (no row): .25 to 10 inches.
void ReadLabelWidth(StepwiseOptions& o, std::string_view value) {
    ReadSingle(o.LabelWidth, value, 0.25f, 10);
}
// DW (no row): the data columns of the table of variables, .5 to 1.5
// inches, in twips.
void ReadDescriptiveWidth(StepwiseOptions& o, std::string_view value) {
    const float inches = ToSingle(Val(value));
    // Half an inch becomes 720 twips and 1.5 inches 2160; outside that range the earlier width
    // stays.
    if (inches >= 0.5f && inches <= 1.5f)
        o.DescriptiveWidth = CIntClamped(static_cast<double>(inches) * 1440);
}

// The codes in table order.
const OptionReader<StepwiseOptions>& StepwiseReader() {
    // Built on the first call and shared by later ones. ZF is a percentage stored as a ratio: 80
    // becomes 0.8.
    static const OptionReader<StepwiseOptions> reader =
        OptionReader<StepwiseOptions>(kStepwiseOptionTable)
            .YesNo("AC", &StepwiseOptions::AutocorrelationTable)
            .YesNo("EX", &StepwiseOptions::ExpandingLimits)
            .YesNo("MS", &StepwiseOptions::MeanSubstitution)
            .YesNo("CZ", &StepwiseOptions::ForceZeroConstant)
            .YesNo("DS", &StepwiseOptions::DescriptiveStatistics)
            .YesNo("RS", &StepwiseOptions::RegressionStatistics)
            .YesNo("RC", &StepwiseOptions::RegressionCoefficients)
            .YesNo("SC", &StepwiseOptions::SimpleCorrelations)
            .YesNo("PC", &StepwiseOptions::PartialCorrelations)
            .YesNo("IC", &StepwiseOptions::InverseCorrelations)
            .YesNo("DT", &StepwiseOptions::DataTable)
            .InRange("FE", &StepwiseOptions::FToEnter)
            .InRange("FR", &StepwiseOptions::FToRemove)
            .InRange("FO", &StepwiseOptions::ForcedCount)
            .InRange("SL", &StepwiseOptions::StepLimit)
            .YesNo("PS", &StepwiseOptions::PrintSteps)
            .YesNo("ST", &StepwiseOptions::SummaryTable)
            .YesNo("SR", &StepwiseOptions::SaveResiduals)
            .Own("CI", ReadIntervalKind<StepwiseOptions>)
            .InRangeAsSingle("CL", &StepwiseOptions::ConfidenceLevel)
            .YesNo("PR", &StepwiseOptions::PredictMode)
            .Labeling("LB", &StepwiseOptions::LabelStyle)
            .Own("TV", ReadNumber<&StepwiseOptions::DataTableLimit>)
            .InRangeAsSingle("CS", &StepwiseOptions::ColumnSpacing)
            .InRangeAsSingle("CW", &StepwiseOptions::ColumnWidth)
            .Own("LW", ReadLabelWidth)
            .InRange("ZF", [](StepwiseOptions& o, double zoom) { o.ZoomRatio = zoom / 100; })
            .Own("DW", ReadDescriptiveWidth)
            .YesNo("C1", &StepwiseOptions::SpacedMatrixRows)
            .Own("FH", ReadSavedHandling<StepwiseOptions>)
            .YesNo("AR", &StepwiseOptions::AdjustedRSquared)
            .LetterIndex("OA", &StepwiseOptions::OutlierHandling)
            .InRangeAsSingle("OD", &StepwiseOptions::OutlierDefinition)
            .InRange("DP", [](StepwiseOptions& o, double places) { o.DecimalPlaces = CIntClamped(places); })
            .YesNo("CP", &StepwiseOptions::CorrelationProbabilities);
    return reader;
}

} // namespace

void ApplyStepwiseOptionText(StepwiseOptions& options, std::string_view text, bool localZoom) {
    StepwiseReader().Read(options, text, localZoom ? 1 : 0);
}

void DeriveStepwiseSettings(StepwiseOptions& o, int& savedHandling) {
    if (o.ZoomRatio != 1) {
        const auto zoom = ToSingle(o.ZoomRatio);
        o.ColumnSpacing *= zoom;
        o.ColumnWidth *= zoom;
        o.LabelWidth *= zoom;
    }
    // 0 means FH was not given and leaves the run's setting; the SR test comes second so that it
    // wins over FH.
    if (o.SavedVariablesHandling != 0) savedHandling = o.SavedVariablesHandling;
    if (!o.SaveResiduals) savedHandling = 0;
    // Done after the texts are read, so these two values replace whatever CI and FO gave.
    if (o.ForceZeroConstant) {
        o.IntervalKind = 0;
        o.ForcedCount = 200;
    }
}
