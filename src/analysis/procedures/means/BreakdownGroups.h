#pragma once
// The subgroups of a breakdown: the entries of each subgroup variable (from
// its value labels, or made from the data), the criterion's statistics over
// the entire sample and within every subgroup, and the sorted criterion
// values of every subgroup for the box-and-whisker charts.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/stats/CellMoments.h"
#include "study/DataFileReader.h"

struct Subgroup {
    std::string Entry; // code "=" label; the missing subgroup is "=Missing"
    CellMoments Moments;
    std::vector<float> Values; // criterion values, one per case, sorted after the pass
    std::string Code;          // an entry made from the data: the value that made it
};

struct SubgroupVariable {
    int Number = 0;
    DataField Field;
    bool Alphanumeric = false;
    std::string Label;
    std::vector<Subgroup> Groups;
    // Lookups, kept by FindSubgroup and AddSubgroup: the subgroup each value
    // text (trimmed) went to (-1: none), up to kFoundLimit texts; the
    // entries made from data by their codes (a number, or the text of an
    // alphanumeric variable), so a new value is compared with the value-label
    // entries only. Entries before `Searched` are compared one by one.
    std::unordered_map<std::string, int> Found;
    std::unordered_map<double, int> MadeByNumber;
    std::unordered_map<std::string, int> MadeByText;
    std::size_t Searched = 0;
};

inline constexpr std::size_t kFoundLimit = 1 << 16;

// How subgroups are formed from the data.
struct SubgroupRules {
    bool FromData = false;   // CC=D: a value without an entry gets a new one
    bool PrintCodes = false; // PC: form of an entry made from data
    std::string NoValueLabel;
    std::size_t MaxSubgroups = 0; // L1
};

// The subgroup entries of a variable's value labels: the pieces before each
// "^^" that hold "=", cut before a ";" remark and trimmed.
std::vector<std::string> SubgroupEntries(std::string_view responses);

// The entry's code (its text before the first "=") matches a data value:
// numeric when both are blank or both hold the same leading number,
// alphanumeric when the trimmed code is the value (case counts).
bool EntryMatches(std::string_view entry, std::string_view value, bool alphanumeric);

// The entry's label: its text after the first "=" (the whole entry without one).
std::string EntryLabel(std::string_view entry);

enum class FindResult { Found, Skipped, Full };

// The entry the rules make for a value that no entry takes.
std::string NewSubgroupEntry(const std::string& value, const SubgroupRules& rules);

// Appends the entry the rules make for `value` (which no entry takes); its index.
int AddSubgroup(SubgroupVariable& variable, const std::string& value, const SubgroupRules& rules);

// Makes the variable's lookups afresh (after its subgroups were reordered).
void ResetLookups(SubgroupVariable& variable);

// The subgroup of a trimmed value, made when the rules call for a new one
// (a blank value always gets "=Missing"). Full: a new entry is needed and
// all MaxSubgroups are in use.
FindResult FindSubgroup(SubgroupVariable& variable, const std::string& value, const SubgroupRules& rules,
                        int& index);

// A criterion field's value: nothing when the trimmed field is empty or
// begins with a character from ":" on (letters); else its leading number.
std::optional<double> CriterionValue(std::string_view field);

// Sorts the subgroups of a variable: by frequency (counts), or by code (the
// leading number of a numeric variable's entries, "=Missing" counting as 0;
// the entry texts by character codes for an alphanumeric one). Equal keys
// keep their order.
void SortSubgroups(SubgroupVariable& variable, bool byFrequency, bool descending);

// The message of a subgroup variable (1 = first) with too many subgroups.
std::string TooManySubgroupsMessage(int position);
