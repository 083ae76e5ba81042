#pragma once
// The form page's view offsets through the design window's codebook edits.

#include <string>

#include "design/codebook/CodebookObserver.h"

// Keeps the view offsets with their variables through the codebook's
// structure edits (registered while it lives): an insert or a delete moves
// the entries behind it, an inserted variable starts unmeasured (0), and the
// two variables of a move up or down both start again from 0.
class ViewOffsetFollower : public CodebookObserver {
public:
    ViewOffsetFollower();
    ~ViewOffsetFollower() override;
    ViewOffsetFollower(const ViewOffsetFollower&) = delete;
    ViewOffsetFollower& operator=(const ViewOffsetFollower&) = delete;

    void VariableInserted(const CodebookTables& tables, int n, const std::string& rowText) override;
    void VariableDeleted(const CodebookTables& tables, int n) override;
    void VariablesExchanged(const CodebookTables& tables, int r, int o) override;
};
