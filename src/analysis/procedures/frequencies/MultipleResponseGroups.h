#pragma once
// Multiple-response groups of a FREQUENCIES command: the MR option names
// groups of variables, "MR=(V1-V3)(V5,V7)", or "MR=Y" for all the variables
// left. A pass whose remaining variables begin with a group (its members in
// any order) tabulates the whole group as one table and takes the group's
// variables off the list; other variables get tables of their own.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ProcedureState;

using VariableGroup = std::vector<int>;

// The groups of an MR value: "V"s removed, blanks beside a "-" dropped,
// other blanks read as commas; then parenthesised groups, each a list of
// numbers and ranges ("3-1" counts down), for as long as the text holds
// them (a comma between groups is passed over; anything else ends the
// list). An empty group, or one too long to match any list, is passed over.
std::vector<VariableGroup> ParseMultipleResponseGroups(std::string_view value);

// The numbers of a comma-separated variable list, in order.
std::vector<int> ListNumbers(std::string_view list);

// Whether the list begins with the group's members, in any order: its first
// items, as many as the group has, are the group's numbers (each as often).
bool ListBeginsWithGroup(const std::vector<int>& list, const VariableGroup& group);

// The first "MR=Y" made into the group of every remaining variable: its Y
// becomes "(" & remaining list & ")", the rest of the text kept after it.
// Other texts stay as they are.
std::string ExpandAllVariablesGroup(std::string_view procedureOptions, std::string_view procedureVarList);

// The first group that begins the remaining list (ProcedureVarList).
std::optional<VariableGroup> GroupAtHead(const std::vector<VariableGroup>& groups,
                                         std::string_view procedureVarList);

// The list bookkeeping of a pass that tabulates `group`: List2Count falls by
// its size, List2Index says whether items remain (-999) or not (999),
// VariableList2 holds the group, CurrentVariable2 and VariableList1 the
// variables after it ("0" and empty when none follow), and ProcedureVarList
// the variables after it (unchanged when none follow).
void HandOverGroup(ProcedureState& state, const VariableGroup& group);

// The bookkeeping of an ordinary pass: ProcedureVarList loses its first
// item, List2Count falls by 1 and List2Index says whether items remain.
void TakeOneVariable(ProcedureState& state);

// A list as comma-separated numbers ("1,2,3").
std::string JoinNumbers(const std::vector<int>& numbers);
