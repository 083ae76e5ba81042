/*
 * Turns the text of multiple-response options into groups of variable numbers and keeps the
 * procedure's variable lists in step as tables are made. A group's text is first normalised, then
 * parsed into numbers; the groups are compared with the head of the remaining list, and the first
 * match is returned. Two functions then update the shared ProcedureState, one for a pass that
 * takes a whole group and one for a pass that takes a single variable. A request for all variables
 * can be rewritten beforehand as an ordinary group that the parser accepts.
 */
#include "analysis/procedures/frequencies/MultipleResponseGroups.h"

#include <algorithm>

#include "analysis/procedure/ProcedureState.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

// Variable lists hold at most 999 items; a longer group can match none.
constexpr std::size_t kLongestGroup = 1000;

// "V"s out, no blank beside a "-", other blanks become commas.
std::string GroupText(std::string_view value) {
    std::string text;
    for (char c : value)
        if (c != 'V') text += c;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ' ') {
            out += text[i];
            continue;
        }
        // A run of blanks is handled as one: `i` jumps to its last blank, so "(5  7)" becomes
        // "(5,7)" with a single comma. In "1 - 3" both blanks touch the dash and vanish, giving
        // "1-3".
        const std::size_t next = text.find_first_not_of(' ', i);
        const bool dashBefore = !out.empty() && out.back() == '-';
        const bool dashAfter = next != std::string::npos && text[next] == '-';
        if (!dashBefore && !dashAfter) out += ',';
        i = (next == std::string::npos ? text.size() : next) - 1;
    }
    return out;
}

// The number of digits starting at `at`, and where they end.
double ReadDigits(std::string_view text, std::size_t& at) {
    // Callers make sure a digit stands at `at`. The result stays a double so that a long run of
    // digits can be checked for size before it becomes an int.
    const std::size_t start = at;
    while (at < text.size() && IsDigit(text[at]))
        ++at;
    return Val(text.substr(start, at - start));
}

} // namespace

std::vector<VariableGroup> ParseMultipleResponseGroups(std::string_view value) {
    const std::string text = GroupText(value);
    std::vector<VariableGroup> groups;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ',') {
            ++i;
            continue;
        }
        if (text[i] != '(') break;
        const std::size_t close = text.find(')', i + 1);
        if (close == std::string::npos) break;
        const std::string_view inside = std::string_view(text).substr(i + 1, close - i - 1);
        // Moved past the group before its content is read, so a group that is dropped does not
        // hold up the next one.
        i = close + 1;

        VariableGroup group;
        bool tooLong = false;
        std::size_t k = 0;
        while (k < inside.size() && !tooLong) {
            if (!IsDigit(inside[k])) {
                ++k;
                continue;
            }
            const double first = ReadDigits(inside, k);
            double last = first;
            // A dash makes a range just when a digit follows it. "3-" gives 3 alone, and "3-5-7"
            // gives 3, 4, 5 and then 7, the second dash being skipped as a separator.
            if (k + 1 < inside.size() && inside[k] == '-' && IsDigit(inside[k + 1])) {
                ++k;
                last = ReadDigits(inside, k);
            }
            const double span = last >= first ? last - first : first - last;
            // These tests must come before the casts to int and the loops that fill the group. A
            // range holds span + 1 numbers, so a group can reach 1000: "1-1000" has span 999 and
            // is kept, "1-1001" is dropped.
            if (span >= kLongestGroup || group.size() + static_cast<std::size_t>(span) >= kLongestGroup ||
                last > 1e9 || first > 1e9) {
                tooLong = true;
                break;
            }
            const int a = static_cast<int>(first);
            const int b = static_cast<int>(last);
            if (a <= b)
                for (int n = a; n <= b; ++n)
                    group.push_back(n);
            else
                for (int n = a; n >= b; --n)
                    group.push_back(n);
        }
        if (!tooLong && !group.empty()) groups.push_back(std::move(group));
    }
    return groups;
}

// Empty items are left out, so a closing comma adds nothing: "1,,3," gives 1 and 3.
std::vector<int> ListNumbers(std::string_view list) {
    std::vector<int> numbers;
    std::size_t from = 0;
    while (from < list.size()) {
        std::size_t comma = list.find(',', from);
        if (comma == std::string_view::npos) comma = list.size();
        const std::string_view item = list.substr(from, comma - from);
        if (!item.empty()) numbers.push_back(static_cast<int>(CLngClamped(Val(item))));
        from = comma + 1;
    }
    return numbers;
}

bool ListBeginsWithGroup(const std::vector<int>& list, const VariableGroup& group) {
    if (group.empty() || list.size() < group.size()) return false;
    // Both sides are sorted as copies, leaving the caller's order alone. List 5,3,4,9 begins with
    // group 3,4,5, but 3,3,4 does not match 3,4,4.
    std::vector<int> head(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(group.size()));
    std::vector<int> members = group;
    std::sort(head.begin(), head.end());
    std::sort(members.begin(), members.end());
    return head == members;
}

std::string ExpandAllVariablesGroup(std::string_view procedureOptions, std::string_view procedureVarList) {
    const std::size_t at = procedureOptions.find("MR=Y");
    if (at == std::string_view::npos) return std::string(procedureOptions);
    // Keeps the text through "MR=" and resumes after the Y. With the list "1,2," the option
    // becomes "MR=(1,2,)", whose last comma the parser skips.
    std::string out(procedureOptions.substr(0, at + 3));
    out += "(" + std::string(procedureVarList) + ")";
    out += procedureOptions.substr(at + 4);
    return out;
}

std::optional<VariableGroup> GroupAtHead(const std::vector<VariableGroup>& groups,
                                         std::string_view procedureVarList) {
    // The order of the groups decides, not their length: with groups 1,2 and 1,2,3 and the list
    // 1,2,3 the first is taken.
    const std::vector<int> list = ListNumbers(procedureVarList);
    for (const VariableGroup& group : groups)
        if (ListBeginsWithGroup(list, group)) return group;
    return std::nullopt;
}

std::string JoinNumbers(const std::vector<int>& numbers) {
    std::string text;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) text += ',';
        text += IntegerText(numbers[i]);
    }
    return text;
}

// With "3,4,5,9,10", a List2Count of 5 and group 3,4,5, the count becomes 2, List2Index -999,
// VariableList2 "3,4,5", CurrentVariable2 "9", VariableList1 "9,10," and ProcedureVarList "9,10".
// Only VariableList1 ends in a comma.
void HandOverGroup(ProcedureState& s, const VariableGroup& group) {
    s.List2Count -= static_cast<int>(group.size());
    s.List2Index = s.List2Count > 0 ? -999 : 999;
    s.VariableList2 = JoinNumbers(group);
    const std::vector<int> list = ListNumbers(s.ProcedureVarList);
    // The smaller of the two sizes keeps the start within the list if the group is longer.
    const std::vector<int> rest(
        list.begin() + static_cast<std::ptrdiff_t>(std::min(group.size(), list.size())), list.end());
    s.CurrentVariable2 = rest.empty() ? "0" : IntegerText(rest.front());
    s.VariableList1 = rest.empty() ? std::string() : JoinNumbers(rest) + ",";
    if (!rest.empty()) s.ProcedureVarList = JoinNumbers(rest);
}

void TakeOneVariable(ProcedureState& s) {
    // A last item without a comma stays in the list, so the end shows in List2Count and
    // List2Index, not in an empty text.
    const std::size_t comma = s.ProcedureVarList.find(',');
    if (comma != std::string::npos) s.ProcedureVarList.erase(0, comma + 1);
    --s.List2Count;
    s.List2Index = s.List2Count > 0 ? -999 : 999;
}
