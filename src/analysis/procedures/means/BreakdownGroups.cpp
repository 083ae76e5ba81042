/*
 * Keeps the subgroups of a variable and assigns data values to them. Subgroups are entries of the
 * form code=label, taken from a response text by SubgroupEntries or made from the data by
 * AddSubgroup. FindSubgroup resolves each value to an index into Groups, trying remembered answers
 * first, then a scan of the entries, then the maps of made entries. Those lookups store indexes,
 * so a reordering of Groups must be followed by ResetLookups, as SortSubgroups does.
 */
#include "analysis/procedures/means/BreakdownGroups.h"

#include <algorithm>
#include <cstdint>

#include "analysis/procedures/CaseReader.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

std::string_view CodeOf(std::string_view entry) {
    const auto equals = entry.find('=');
    return equals == std::string_view::npos ? entry : entry.substr(0, equals);
}

} // namespace

// Only text closed by a "^^" marker counts: "1=Yes^^2=No;note^^3=Other" gives "1=Yes" and "2=No",
// and the unclosed rest is dropped.
std::vector<std::string> SubgroupEntries(std::string_view responses) {
    std::vector<std::string> entries;
    for (;;) {
        const auto marker = responses.find("^^");
        if (marker == std::string_view::npos) break;
        std::string_view piece = responses.substr(0, marker);
        responses.remove_prefix(marker + 2);
        if (piece.find('=') == std::string_view::npos) continue;
        if (const auto remark = piece.find(';'); remark != std::string_view::npos)
            piece = piece.substr(0, remark);
        piece = TrimBlanks(piece);
        if (piece.empty()) continue;
        entries.emplace_back(piece);
    }
    return entries;
}

// Text codes are trimmed but the value is not, so an alphanumeric value must arrive without
// surrounding blanks. Numeric codes compare as numbers, so "01" matches "1".
bool EntryMatches(std::string_view entry, std::string_view value, bool alphanumeric) {
    const std::string_view code = CodeOf(entry);
    if (alphanumeric) return TrimBlanks(code) == value;
    // Blanks are settled before Val is used, so that a blank value meets only a blank code and is
    // never taken for a number such as 0.
    const bool codeBlank = TrimBlanks(code).empty();
    const bool valueBlank = TrimBlanks(value).empty();
    if (codeBlank || valueBlank) return codeBlank && valueBlank;
    return Val(code) == Val(value);
}

// Cuts at the first equals sign only, so "5=5=None" is labelled "5=None".
std::string EntryLabel(std::string_view entry) {
    const auto equals = entry.find('=');
    return std::string(equals == std::string_view::npos ? entry : entry.substr(equals + 1));
}

namespace {

// The limit bounds memory, not correctness: a value that is not remembered is searched for again
// each time.
void Remember(SubgroupVariable& variable, const std::string& value, int index) {
    if (variable.Found.size() < kFoundLimit) variable.Found.emplace(value, index);
}

} // namespace

int AddSubgroup(SubgroupVariable& variable, const std::string& value, const SubgroupRules& rules) {
    Subgroup made;
    made.Entry = NewSubgroupEntry(value, rules);
    made.Code = value;
    variable.Groups.push_back(std::move(made));
    const int index = static_cast<int>(variable.Groups.size() - 1);
    if (value.empty()) {
        // "=Missing" takes the blank values; compared one by one.
        variable.Searched = variable.Groups.size();
    } else if (variable.Alphanumeric) {
        variable.MadeByText.emplace(value, index);
    } else {
        // Keyed by number, so a later "1.0" finds the subgroup made by "1".
        variable.MadeByNumber.emplace(Val(value), index);
    }
    Remember(variable, value, index);
    return index;
}

// The maps are emptied, so Searched has to cover every entry, including those made from the data;
// otherwise these would no longer be found and would be made twice.
void ResetLookups(SubgroupVariable& variable) {
    variable.Found.clear();
    variable.MadeByNumber.clear();
    variable.MadeByText.clear();
    variable.Searched = variable.Groups.size();
}

FindResult FindSubgroup(SubgroupVariable& variable, const std::string& value, const SubgroupRules& rules,
                        int& index) {
    // Entries are only ever added at the end, so the first match of a value
    // never changes once found.
    if (const auto known = variable.Found.find(value); known != variable.Found.end()) {
        index = known->second;
        return index < 0 ? FindResult::Skipped : FindResult::Found;
    }
    // The scan runs in list order, so when two entries share a code the first one takes the cases.
    for (std::size_t i = 0; i < variable.Searched && i < variable.Groups.size(); ++i)
        if (EntryMatches(variable.Groups[i].Entry, value, variable.Alphanumeric)) {
            index = static_cast<int>(i);
            Remember(variable, value, index);
            return FindResult::Found;
        }
    // An entry made from the data has the value that made it as its code.
    if (!value.empty()) {
        if (variable.Alphanumeric) {
            if (const auto made = variable.MadeByText.find(value); made != variable.MadeByText.end()) {
                index = made->second;
                Remember(variable, value, index);
                return FindResult::Found;
            }
        } else if (const auto made = variable.MadeByNumber.find(Val(value));
                   made != variable.MadeByNumber.end()) {
            index = made->second;
            Remember(variable, value, index);
            return FindResult::Found;
        }
    }
    // A refusal is remembered as -1, which the lookup at the top reports as Skipped. Empty values
    // pass this test even without FromData and get their own "=Missing" subgroup.
    if (!value.empty() && !rules.FromData) {
        index = -1;
        Remember(variable, value, index);
        return FindResult::Skipped;
    }
    // Full leaves index untouched and remembers nothing; values of existing subgroups are still
    // found afterwards.
    if (variable.Groups.size() >= rules.MaxSubgroups) return FindResult::Full;
    index = AddSubgroup(variable, value, rules);
    return FindResult::Found;
}

// For value "5" and NoValueLabel "None" the entry is "5=None" with PrintCodes and "5=5=None"
// without. The code stays in front in both, as EntryMatches needs it there.
std::string NewSubgroupEntry(const std::string& value, const SubgroupRules& rules) {
    if (value.empty()) return "=Missing";
    if (rules.PrintCodes) return value + "=" + rules.NoValueLabel;
    std::string entry = value + "=" + value;
    if (!rules.NoValueLabel.empty()) entry += "=" + rules.NoValueLabel;
    return entry;
}

std::optional<double> CriterionValue(std::string_view field) {
    double plain = 0;
    switch (ReadPlainField(field, plain)) {
    case PlainField::Blank:
        return std::nullopt;
    case PlainField::Number:
        return plain;
    case PlainField::Other:
        break;
    }
    field = TrimBlanks(field);
    // A first character from ':' upwards, which includes all letters, means no number. The cast
    // makes bytes above 127 count as high even where char is signed.
    if (field.empty() || static_cast<unsigned char>(field.front()) >= ':') return std::nullopt;
    return Val(field);
}

// Both directions use strict comparisons, as the sort requires, so ties keep their earlier order
// whether ascending or descending. Alphanumeric entries compare as whole texts, which puts "10="
// before "9=".
void SortSubgroups(SubgroupVariable& variable, bool byFrequency, bool descending) {
    std::vector<Subgroup>& groups = variable.Groups;
    const auto before = [&](const Subgroup& a, const Subgroup& b) {
        if (byFrequency)
            return descending ? a.Moments.Count() > b.Moments.Count() : a.Moments.Count() < b.Moments.Count();
        if (!variable.Alphanumeric) {
            const double x = Val(a.Entry);
            const double y = Val(b.Entry);
            return descending ? x > y : x < y;
        }
        return descending ? b.Entry < a.Entry : a.Entry < b.Entry;
    };
    std::stable_sort(groups.begin(), groups.end(), before);
    // The remembered indexes refer to the old order and would send cases to the wrong subgroups.
    ResetLookups(variable);
}

std::string TooManySubgroupsMessage(int position) {
    return "Error - Too Many Value Labels In Subgroup" + Str(position) + "Can't Perform Breakdown";
}
