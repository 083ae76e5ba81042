#pragma once
// The variables of a multivariate procedure's list (PCA, CLUSTER, CANONICAL,
// FACTOR, DISCRIMINANT): how each is labelled, which number the user knows
// it by, and how a case's values are read. Number 0 stands for the record's
// sequence number.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "analysis/procedures/CaseReader.h"
#include "study/DataFileReader.h"

struct CodebookTables;
struct ProcedureState;

// The number the user knows variable `number` by: its number before the
// run renumbered the codebook, or `number` itself.
int OriginalVariableNumber(const ProcedureState& state, int number);

// The label the LB option asks for: 1 the question, 2 the name, 3 "V" and
// `shown`; an empty choice (or none) falls back to the question, then the
// name, then the number.
std::string VariableLabelByOption(const CodebookTables& codebook, int labeling, int number, int shown);

// Whether the codebook stores `number` as alphanumeric (format "A...").
bool IsAlphanumericVariable(const CodebookTables& codebook, int number);

struct ListVariable {
    int Number = 0;   // codebook number; 0 the record number
    int Original = 0; // the number the user knows it by
    DataField Field;
    std::size_t FieldIndex = 0;
    std::string Label;
};

// One entry of the list. `alpha` collects the numbers of alphanumeric
// variables as "3, 7" for the procedure's refusal.
ListVariable MakeListVariable(const CodebookTables& codebook, const ProcedureState& state, int number,
                              int labeling, std::string& alpha);

// The list "1, 4, 7" (blank items skipped) as variables.
std::vector<ListVariable> ReadListVariables(const CodebookTables& codebook, const ProcedureState& state,
                                            const std::string& list, int labeling, std::string& alpha);

// Registers the data fields of the list with a case reader.
void AddListFields(CaseReader& cases, std::vector<ListVariable>& vars);

// A variable's value in the current case; nothing for a field that is not
// wholly a number (never its leading digits). Inline: the procedures read
// every value of every case through it.
inline std::optional<double> ListValue(const CaseReader& cases, const ListVariable& v) {
    if (v.Number <= 0) return static_cast<double>(cases.Records());
    return ReadFieldValue(cases.Field(v.FieldIndex));
}

// The first `count` values of the case into `x`. A missing value takes
// its substitute when `substitutes` is given (counted in `substituted`),
// and otherwise makes the case incomplete (false).
bool ReadListValues(const CaseReader& cases, const std::vector<ListVariable>& vars, std::size_t count,
                    const std::vector<double>* substitutes, std::vector<double>& x, double* substituted);

// ZF scales the table's column spacing and widths.
template <typename Options> void ZoomTableWidths(Options& o) {
    if (o.Zoom == 1) return;
    o.ColumnSpacing = static_cast<float>(o.ColumnSpacing * o.Zoom);
    o.ColumnWidth = static_cast<float>(o.ColumnWidth * o.Zoom);
    o.LabelWidth = static_cast<float>(o.LabelWidth * o.Zoom);
}
