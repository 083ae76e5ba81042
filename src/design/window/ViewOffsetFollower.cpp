/*
 * Moves the form page's view offsets along with their variables, as a codebook observer from
 * construction to destruction.
 */
#include "design/window/ViewOffsetFollower.h"

#include <algorithm>

#include "study/CodebookTables.h"
#include "study/FormFile.h"

ViewOffsetFollower::ViewOffsetFollower() {
    RegisterCodebookObserver(this);
}

ViewOffsetFollower::~ViewOffsetFollower() {
    UnregisterCodebookObserver(this);
}

void ViewOffsetFollower::VariableInserted(const CodebookTables& tables, int n, const std::string&) {
    auto& offsets = FormFields().FormFieldViewOffsets;
    if (n < 1 || n > kMaxFormVariables) return;
    // VarCount already includes the new variable. Going down copies each entry before it is
    // overwritten: with 5 variables and n = 3, 5 takes 4, 4 takes 3.
    for (int i = std::min<int>(tables.VarCount, kMaxFormVariables); i > n; --i)
        offsets[static_cast<size_t>(i)] = offsets[static_cast<size_t>(i - 1)];
    offsets[static_cast<size_t>(n)] = 0;
}

void ViewOffsetFollower::VariableDeleted(const CodebookTables& tables, int n) {
    auto& offsets = FormFields().FormFieldViewOffsets;
    if (n < 1 || n > kMaxFormVariables) return;
    // VarCount is already lowered, hence the + 1: with 4 left and n = 2, entries 3 to 5 move down
    // and 5 is cleared.
    const int last = std::min<int>(tables.VarCount + 1, kMaxFormVariables);
    for (int i = n; i < last; ++i)
        offsets[static_cast<size_t>(i)] = offsets[static_cast<size_t>(i + 1)];
    if (last >= n) offsets[static_cast<size_t>(last)] = 0;
}

void ViewOffsetFollower::VariablesExchanged(const CodebookTables&, int r, int o) {
    auto& offsets = FormFields().FormFieldViewOffsets;
    for (int v : {r, o})
        if (v >= 1 && v <= kMaxFormVariables) offsets[static_cast<size_t>(v)] = 0;
}
