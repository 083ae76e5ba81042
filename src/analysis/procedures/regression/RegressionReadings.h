#pragma once
// The option readings REGRESS and STEPWISE share where their values differ
// from their rows of the options tables (older letters, wider ranges, codes
// without a row). Each fills the field of the same name in either options
// struct.

#include <string_view>

#include "base/NumberText.h"

// CI: the row's letters, and the older C (confidence).
template <typename Options> void ReadIntervalKind(Options& o, std::string_view value) {
    const char c = value.front();
    if (c == 'N') o.IntervalKind = 0;
    if (c == 'Y' || c == 'C') o.IntervalKind = 1;
    if (c == 'P') o.IntervalKind = 2;
}

// CL: 0 to below 99.95 in single precision (the rows: 80 to 99.9).
template <typename Options> void ReadConfidenceLevel(Options& o, std::string_view value) {
    const float level = ToSingle(Val(value));
    if (level >= 0 && level < 99.95f) o.ConfidenceLevel = level;
}

// LB: the row's letters, and the older L (expanded) and V (compressed).
template <typename Options> void ReadLabelStyle(Options& o, std::string_view value) {
    const char c = value.front();
    if (c == 'E' || c == 'L') o.LabelStyle = 1;
    if (c == 'N') o.LabelStyle = 2;
    if (c == 'C' || c == 'V') o.LabelStyle = 3;
}

// DP: a number from 1 to below 7, made whole (the rows: 1 to 6).
template <typename Options> void ReadDecimalPlaces(Options& o, std::string_view value) {
    const double number = Val(value);
    if (number >= 1 && number < 7) o.DecimalPlaces = CIntClamped(number);
}

// FH (no row): 1 never merge, 2 ask, 3 merge.
template <typename Options> void ReadSavedHandling(Options& o, std::string_view value) {
    const double number = Val(value);
    if (number == 1 || number == 2 || number == 3) o.SavedVariablesHandling = static_cast<int>(number);
}
