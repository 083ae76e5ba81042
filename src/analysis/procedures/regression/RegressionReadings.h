#pragma once
// The option readings REGRESS and STEPWISE share where their values differ
// from their rows of the options tables (older letters, codes without a
// row); their ranges stand in the rows. Each fills the field of the same
// name in either options struct.

#include <string_view>

#include "base/NumberText.h"

// CI: the row's letters, and the older C (confidence).
template <typename Options> void ReadIntervalKind(Options& o, std::string_view value) {
    const char c = value.front();
    if (c == 'N') o.IntervalKind = 0;
    if (c == 'Y' || c == 'C') o.IntervalKind = 1;
    if (c == 'P') o.IntervalKind = 2;
}

// FH (no row): 1 never merge, 2 ask, 3 merge.
template <typename Options> void ReadSavedHandling(Options& o, std::string_view value) {
    const double number = Val(value);
    if (number == 1 || number == 2 || number == 3) o.SavedVariablesHandling = static_cast<int>(number);
}
