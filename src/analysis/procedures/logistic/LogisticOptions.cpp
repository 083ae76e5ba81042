#include "analysis/procedures/logistic/LogisticOptions.h"

#include <algorithm>
#include <cmath>

#include "analysis/options/OptionReader.h"
#include "base/NumberText.h"

namespace {

// TL: any tolerance, at least 1e-9 (wider than its row's range).
void ReadTolerance(LogisticOptions& o, std::string_view value) {
    o.Tolerance = std::max(Val(value), 1e-9);
}

// IT: up to 300 iterations, whole (its row allows up to 1000); below one the
// fit could never take a step.
void ReadIterationLimit(LogisticOptions& o, std::string_view value) {
    const double n = std::min(Val(value), 300.0);
    if (n >= 1) o.IterationLimit = static_cast<int>(std::floor(n));
}

// LB: the row's letters, and the older L (question) and V (number).
void ReadLabeling(LogisticOptions& o, std::string_view value) {
    const char c = value.front();
    if (c == 'E' || c == 'L') o.Labeling = 1;
    if (c == 'N') o.Labeling = 2;
    if (c == 'C' || c == 'V') o.Labeling = 3;
}

// CS and CW take other ranges than their rows offer: a spacing above 0 up
// to 3 inches, a column from 0.1 to 3 inches.
void ReadColumnSpacing(LogisticOptions& o, std::string_view value) {
    const double inches = Val(value);
    if (inches > 0 && inches <= 3) o.ColumnSpacing = static_cast<float>(inches);
}
void ReadColumnWidth(LogisticOptions& o, std::string_view value) {
    const double inches = Val(value);
    if (inches >= 0.1 && inches <= 3) o.ColumnWidth = static_cast<float>(inches);
}

// LW, DW and FH have no row: a label from 0.25 to 10 inches, a statistic
// column from 0.5 to 1.5 inches, the saved file's handling 1, 2 or 3.
void ReadLabelWidth(LogisticOptions& o, std::string_view value) {
    const double inches = Val(value);
    if (inches >= 0.25 && inches <= 10) o.LabelWidth = static_cast<float>(inches);
}
void ReadStatisticWidth(LogisticOptions& o, std::string_view value) {
    const double inches = Val(value);
    if (inches >= 0.5 && inches <= 1.5) o.StatisticWidth = CLngClamped(inches * 1440);
}
void ReadFileHandling(LogisticOptions& o, std::string_view value) {
    const double x = Val(value);
    if (x == 1 || x == 2 || x == 3) o.FileHandling = static_cast<int>(x);
}

// DP: the value's number made whole, 1 to 6 (the row reads the first digit).
void ReadPlaces(LogisticOptions& o, std::string_view value) {
    const double x = Val(value);
    if (x >= 1 && x < 7) o.DecimalPlaces = CIntClamped(x);
}

OptionReader<LogisticOptions> MakeReader(std::string_view procedureCode) {
    return OptionReader<LogisticOptions>(procedureCode)
        .YesNo("MS", &LogisticOptions::MeanSubstitution)
        .YesNo("SC", &LogisticOptions::SimpleCorrelations)
        .YesNo("PT", &LogisticOptions::ChangeTable)
        .YesNo("CT", &LogisticOptions::ClassificationTable)
        .Own("TL", ReadTolerance)
        .Own("IT", ReadIterationLimit)
        .YesNo("PR", &LogisticOptions::Predict)
        .YesNo("DS", &LogisticOptions::Descriptives)
        .YesNo("SP", &LogisticOptions::SaveProbabilities)
        .Own("LB", ReadLabeling)
        .Own("CS", ReadColumnSpacing)
        .Own("CW", ReadColumnWidth)
        .Own("LW", ReadLabelWidth)
        .YesNo("EW", &LogisticOptions::ExtraWidth)
        .InRange("ZF", [](LogisticOptions& o, double zoom) { o.Zoom = zoom / 100; })
        .Own("DW", ReadStatisticWidth)
        .YesNo("C1", &LogisticOptions::SpacerRows)
        .Own("DP", ReadPlaces)
        .YesNo("CP", &LogisticOptions::CorrelationProbabilities)
        .Own("FH", ReadFileHandling);
}

} // namespace

const OptionReader<LogisticOptions>& LogisticOptionReader(std::string_view procedureCode) {
    // PROBIT's table takes LOGIT's rows.
    static const OptionReader<LogisticOptions> logit = MakeReader("LO");
    static const OptionReader<LogisticOptions> probit = MakeReader("PR");
    return procedureCode == "PR" ? probit : logit;
}

void ApplyLogisticOptionText(LogisticOptions& o, std::string_view text, bool localZoom,
                             std::string_view procedureCode) {
    LogisticOptionReader(procedureCode).Read(o, text, localZoom ? 1 : 0);
}
