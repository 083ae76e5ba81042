#pragma once
// DESCRIPTIVE's data pass tallies each variable's field with the shared
// tally (compensated sums, read as value runs) and weights its cases by the
// rule below.

#include <string_view>

#include "analysis/procedures/CaseReader.h"
#include "analysis/procedures/ValueTally.h"

// DESCRIPTIVE weights: a field reads as the number at its start (0 when it
// holds none); a case whose weight is not above 0, or overflows, takes no
// part. Values are read by ReadFieldValue (CaseReader.h).
WeightRule DescriptiveWeights();

// The weight of a record from its weight field under that rule: 1 for a
// blank field, else the number it holds.
double ReadCaseWeight(std::string_view field);
