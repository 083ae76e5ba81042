#pragma once
// Merging up to five studies side by side. A format statement such as
// "(1) 1-3 (2) 2, 5" lists, study by study, the variables of the new study
// in their order; the new codebook lays them end to end from column 1. The
// data files are joined line by line or, with a common variable in every
// study, like a sort-merge outer join on it (each file sorted on it); a
// common variable in some studies only is refused.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/TaskControl.h"
#include "study/CodebookTables.h"

inline constexpr int kMaxMergeStudies = 5;

// A common variable named for some studies but not all is refused.
inline constexpr std::string_view kCommonVariableMessage =
    "If a common variable is specified for any codebook,\r\nit must be specified for all the codebooks.";

// One item of a format statement: a study number, or a variable range of the
// study named last (First == Last for a single variable).
struct MergeItem {
    bool IsStudy = false;
    double Study = 0; // as written
    double First = 0;
    double Last = 0;
};

// The statement normalised ("V" dropped, "3 - 7" made "3-7", blanks around
// brackets) and split at blanks and commas.
std::vector<MergeItem> ParseMergeStatement(std::string_view statement);

struct MergeInput {
    const CodebookTables* Codebook = nullptr;
    std::string DataPath;   // empty when no data files are merged
    int CommonVariable = 0; // 0: none
};

struct MergeRequest {
    std::vector<MergeInput> Studies;
    std::string Statement;
    std::string NewCodebookPath;
    std::string NewDataPath; // empty: the codebook alone
};

struct MergeOutcome {
    bool Ok = false;
    std::string Message;
    int64_t RecordsWritten = 0;
    std::unique_ptr<CodebookTables> NewCodebook;
};

// Builds the new codebook from the statement (names made unique).
MergeOutcome BuildMergedCodebook(const MergeRequest& request);

// The whole merge. Nothing is written unless it all succeeds; a new file
// that is one of the inputs is refused.
MergeOutcome MergeStudies(const MergeRequest& request, TaskControl& control);
