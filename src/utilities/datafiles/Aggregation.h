#pragma once
// Aggregation of a study into group statistics. Groups are runs of adjacent
// records with the same grouping-field text (the file is not sorted). "True"
// aggregation writes one record per group: the grouping field, then one
// result per statement; "Compositional" copies every record with its group's
// results appended. Both write a new codebook beside the new data file.
//
// An aggregate statement is one line of three fields separated by blanks,
// tabs or commas: variable number, statistic number (1-18) and the new
// variable's format ("N6.2", "8.2", "N5").

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/TaskControl.h"
#include "study/CodebookTables.h"

enum class AggregateKind { True, Compositional };

struct AggregateStatement {
    int Variable = 0;
    int Statistic = 0;
    int Width = 0;
    int Decimals = -1; // -1: the format gives none
    std::string Name;
    std::string Question;
    std::string Format;
};

struct AggregateStatements {
    bool Ok = false;
    std::string Message;
    // Where the statement box's caret goes after a failure (byte offset).
    size_t Caret = 0;
    std::vector<AggregateStatement> Statements;
};

// The format a statistic suggests for a variable of format `variableFormat`
// ("N3", "N5.2"), with `precision` decimals for the statistics that have them.
std::string SuggestedAggregateFormat(int statistic, std::string_view variableFormat, int precision);

// Reads the statement text against the input codebook.
AggregateStatements ParseAggregateStatements(std::string_view text, const CodebookTables& input,
                                             int groupingVariable, AggregateKind kind);

// The least number of groups allowed; a lower setting is raised to it.
inline constexpr int32_t kMinimumAggregateGroups = 4000;

struct AggregateRequest {
    std::string InputDataPath;
    std::string NewDataPath;
    std::string NewCodebookPath; // ".cod" is made its ending
    int GroupingVariable = 0;
    AggregateKind Kind = AggregateKind::True;
    std::string StatementText;
    int32_t MaxGroups = kMinimumAggregateGroups;
};

struct AggregateOutcome {
    bool Ok = false;
    std::string Message; // the failure, for a message box titled "Aggregate"
    size_t Caret = 0;
    int64_t Groups = 0;
    int64_t Records = 0;
    // "Field Overflow in Equation n - Result Is Blank", once per statement.
    std::vector<std::string> OverflowNotes;
    // Groups whose key came back after another key (the file is not in the
    // order of the grouping variable), the first such key, and the note
    // that tells the user so ("" when the file is in order).
    int64_t ReturningGroups = 0;
    std::string FirstReturningKey;
    std::string OrderNote;
    std::unique_ptr<CodebookTables> NewCodebook;
};

// Runs the aggregation. Nothing is replaced unless the whole run succeeds:
// the new data file and codebook are written to temporary files and renamed
// over their targets at the end. Refuses a new file that is the input.
AggregateOutcome RunAggregation(const CodebookTables& input, const AggregateRequest& request,
                                TaskControl& control);
