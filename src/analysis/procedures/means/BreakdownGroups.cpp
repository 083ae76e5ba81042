#include "analysis/procedures/means/BreakdownGroups.h"

#include <algorithm>

#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

std::string_view CodeOf(std::string_view entry) {
    const auto equals = entry.find('=');
    return equals == std::string_view::npos ? entry : entry.substr(0, equals);
}

} // namespace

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
        piece = Trimmed(piece);
        if (piece.empty()) continue;
        entries.emplace_back(piece);
    }
    return entries;
}

bool EntryMatches(std::string_view entry, std::string_view value, bool alphanumeric) {
    const std::string_view code = CodeOf(entry);
    if (alphanumeric) return Trimmed(code) == value;
    const bool codeBlank = Trimmed(code).empty();
    const bool valueBlank = Trimmed(value).empty();
    if (codeBlank || valueBlank) return codeBlank && valueBlank;
    return Val(code) == Val(value);
}

std::string EntryLabel(std::string_view entry) {
    const auto equals = entry.find('=');
    return std::string(equals == std::string_view::npos ? entry : entry.substr(equals + 1));
}

FindResult FindSubgroup(SubgroupVariable& variable, const std::string& value, const SubgroupRules& rules,
                        int& index) {
    // Entries are only ever added at the end, so the first match of a value
    // never changes once found.
    if (const auto known = variable.Found.find(value); known != variable.Found.end()) {
        index = known->second;
        return index < 0 ? FindResult::Skipped : FindResult::Found;
    }
    for (std::size_t i = 0; i < variable.Groups.size(); ++i)
        if (EntryMatches(variable.Groups[i].Entry, value, variable.Alphanumeric)) {
            index = static_cast<int>(i);
            variable.Found.emplace(value, index);
            return FindResult::Found;
        }
    const bool blank = value.empty();
    if (!blank && !rules.FromData) {
        index = -1;
        variable.Found.emplace(value, index);
        return FindResult::Skipped;
    }
    if (variable.Groups.size() >= rules.MaxSubgroups) return FindResult::Full;
    Subgroup made;
    made.Entry = NewSubgroupEntry(value, rules);
    variable.Groups.push_back(std::move(made));
    index = static_cast<int>(variable.Groups.size() - 1);
    variable.Found.emplace(value, index);
    return FindResult::Found;
}

std::string NewSubgroupEntry(const std::string& value, const SubgroupRules& rules) {
    if (value.empty()) return "=Missing";
    if (rules.PrintCodes) return value + "=" + rules.NoValueLabel;
    std::string entry = value + "=" + value;
    if (!rules.NoValueLabel.empty()) entry += "=" + rules.NoValueLabel;
    return entry;
}

std::optional<double> CriterionValue(std::string_view field) {
    field = Trimmed(field);
    if (field.empty() || static_cast<unsigned char>(field.front()) >= ':') return std::nullopt;
    return Val(field);
}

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
    variable.Found.clear();
}

std::string TooManySubgroupsMessage(int position) {
    return "Error - Too Many Value Labels In Subgroup" + Str(position) + "Can't Perform Breakdown";
}
