#pragma once
// FACTOR's listwise pass: the cases with a value for every variable, read
// straight off the case reader into the caller's buffer. The rows and the
// summary are those of ReadNumericRows with MissingTreatment::Listwise; a
// template, so that the caller's sums take each row without a call through
// std::function and the fields are read without a call per value.

#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

#include "analysis/procedures/CaseReader.h"

// Reads `variables` case by case into `values` (at least variables.size()
// long) and calls row(weight) for each case where every one was read; a
// case whose weight rule makes it missing is left out.
template <typename Row>
CaseEnd ReadListwiseRows(const CaseSource& source, const std::vector<NumericVariable>& variables,
                         double* values, Row&& row, NumericRowsSummary& summary) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const std::size_t n = variables.size();
    summary = NumericRowsSummary{};
    summary.ValidWeight.assign(n, 0.0);
    summary.Means.assign(n, kNaN);
    std::vector<double> sums(n, 0.0);
    std::vector<unsigned char> valid(n, 0);
    CaseReader cases(source);
    if (!cases.Open()) {
        summary.Error = cases.Error();
        return CaseEnd::Failed;
    }
    for (const NumericVariable& v : variables)
        cases.AddField(v.Field);
    while (cases.Next()) {
        if (cases.WeightMissing()) continue;
        const double weight = cases.Weight();
        std::size_t validCount = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const NumericVariable& v = variables[i];
            const std::optional<double> value =
                v.RecordNumber           ? std::optional<double>(static_cast<double>(cases.Records()))
                : v.MissingCodes.empty() ? ReadFieldValue(cases.Field(i))
                                         : NumericValueOf(cases.Field(i), v);
            valid[i] = value.has_value();
            values[i] = value.value_or(kNaN);
            validCount += valid[i];
        }
        for (std::size_t i = 0; i < n; ++i)
            if (valid[i]) {
                summary.ValidWeight[i] += weight;
                sums[i] += weight * values[i];
            }
        if (validCount != n) {
            ++summary.DroppedRows;
            summary.DroppedWeight += weight;
            continue;
        }
        ++summary.Rows;
        summary.RowsWeight += weight;
        row(weight);
    }
    const CaseEnd end = cases.End();
    if (end == CaseEnd::Failed) summary.Error = cases.Error();
    for (std::size_t i = 0; i < n; ++i)
        summary.Means[i] = summary.ValidWeight[i] != 0 ? sums[i] / summary.ValidWeight[i] : kNaN;
    return end;
}
