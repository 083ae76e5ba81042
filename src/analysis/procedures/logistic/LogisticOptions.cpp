/*
 * Turns LOGIT and PROBIT option texts into a LogisticOptions through one table-driven reader per
 * procedure; each text is applied over what the struct already holds, so later texts override
 * earlier ones.
 */
#include "analysis/procedures/logistic/LogisticOptions.h"

#include <algorithm>
#include <cmath>

#include "analysis/options/OptionReader.h"
#include "base/NumberText.h"

namespace {

// TL: any tolerance, at least 1e-9 (wider than its row's range).
void ReadTolerance(LogisticOptions& o, std::string_view value) {
    // A zero or negative reading becomes 1e-9 instead of leaving the option as it was.
    o.Tolerance = std::max(Val(value), 1e-9);
}

// IT: up to 300 iterations, whole (its row allows up to 1000); below one the
// fit could never take a step.
void ReadIterationLimit(LogisticOptions& o, std::string_view value) {
    // Capping before the cast keeps the value within int's range: 450 gives 300, 12.9 gives 12,
    // and 0.5 leaves the limit unchanged.
    const double n = std::min(Val(value), 300.0);
    if (n >= 1) o.IterationLimit = static_cast<int>(std::floor(n));
}

OptionReader<LogisticOptions> MakeReader(const OptionTableDef& table) {
    return WithMatrixTableReadings(OptionReader<LogisticOptions>(table)
                                       .YesNo("MS", &LogisticOptions::MeanSubstitution)
                                       .YesNo("SC", &LogisticOptions::SimpleCorrelations)
                                       .YesNo("PT", &LogisticOptions::ChangeTable)
                                       .YesNo("CT", &LogisticOptions::ClassificationTable)
                                       .Own("TL", ReadTolerance)
                                       .Own("IT", ReadIterationLimit)
                                       .YesNo("PR", &LogisticOptions::Predict)
                                       .YesNo("DS", &LogisticOptions::Descriptives)
                                       .YesNo("SP", &LogisticOptions::SaveProbabilities));
}

} // namespace

// Both readers are built once, on the first call, so the returned reference stays valid; a code
// other than PROBIT's gets LOGIT's reader.
const OptionReader<LogisticOptions>& LogisticOptionReader(std::string_view procedureCode) {
    // PROBIT's table takes LOGIT's rows.
    static const OptionReader<LogisticOptions> logit = MakeReader(kLogisticOptionTable);
    static const OptionReader<LogisticOptions> probit = MakeReader(kProbitOptionTable);
    return procedureCode == kProbitOptionTable.ProcedureCode ? probit : logit;
}

void ApplyLogisticOptionText(LogisticOptions& o, std::string_view text, bool localZoom,
                             std::string_view procedureCode) {
    // BinaryRegressionRun::SetUp calls the reader directly with the same 1 or 0, so a change here
    // must be made there too.
    LogisticOptionReader(procedureCode).Read(o, text, localZoom ? 1 : 0);
}
