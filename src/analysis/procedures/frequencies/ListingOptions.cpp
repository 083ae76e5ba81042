#include "analysis/procedures/frequencies/ListingOptions.h"

#include <algorithm>
#include <cstdlib>

#include "analysis/options/OptionText.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

// The item's number: its leading number rounded to a whole one; 0 for an
// empty item or one out of range.
int ItemNumber(std::string_view item) {
    const std::optional<int32_t> n = CLng(Val(item));
    return n ? static_cast<int>(*n) : 0;
}

std::vector<int> ListItems(std::string_view list) {
    std::vector<int> items;
    size_t from = 0;
    while (from < list.size() && static_cast<int>(items.size()) < kMaxListingColumns) {
        const size_t comma = list.find(',', from);
        if (comma == std::string_view::npos) break;
        items.push_back(ItemNumber(TrimBlanks(list.substr(from, comma - from))));
        from = comma + 1;
    }
    return items;
}

void ReadYesNo(const std::string& value, int& field) {
    if (value.front() == 'Y') field = 1;
    if (value.front() == 'N') field = 0;
}

} // namespace

std::string MarkVariableGroups(std::string_view groupList, std::string_view variableList) {
    std::string list = "," + std::string(variableList);

    std::string value;
    for (char c : groupList)
        if (c != 'V') value += c;
    // No blank beside a "-"; other blanks separate numbers.
    std::string joined;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == ' ') {
            size_t next = value.find_first_not_of(' ', i);
            const bool dashBefore = !joined.empty() && joined.back() == '-';
            const bool dashAfter = next != std::string::npos && value[next] == '-';
            if (dashBefore || dashAfter) {
                i = (next == std::string::npos ? value.size() : next) - 1;
                continue;
            }
            joined += ',';
            continue;
        }
        joined += value[i];
    }

    const size_t listItems = static_cast<size_t>(std::count(list.begin(), list.end(), ','));
    size_t i = 0;
    while (i < joined.size()) {
        if (joined[i] == ',') {
            ++i;
            continue;
        }
        if (joined[i] != '(') break;
        const size_t close = joined.find(')', i + 1);
        if (close == std::string::npos) break;
        const std::string_view group = std::string_view(joined).substr(i + 1, close - i - 1);
        i = close + 1;

        std::vector<long long> numbers;
        bool tooLong = false;
        size_t k = 0;
        while (k < group.size() && !tooLong) {
            if (!IsDigit(group[k])) {
                ++k;
                continue;
            }
            size_t end = k;
            while (end < group.size() && IsDigit(group[end]))
                ++end;
            const double start = Val(group.substr(k, end - k));
            k = end;
            double last = start;
            if (k < group.size() && group[k] == '-') {
                size_t to = k + 1;
                while (to < group.size() && IsDigit(group[to]))
                    ++to;
                last = Val(group.substr(k + 1, to - k - 1));
                k = to;
            }
            // A group longer than the list can never be found in it.
            if (last >= start && last - start + 1 + static_cast<double>(numbers.size()) > listItems) {
                tooLong = true;
                break;
            }
            for (double n = start; n <= last; ++n)
                numbers.push_back(static_cast<long long>(n));
        }
        if (tooLong || numbers.empty()) continue;

        std::string search = ",";
        for (long long n : numbers)
            search += std::to_string(n) + ",";
        const size_t at = list.find(search);
        if (at == std::string::npos) continue;
        std::string marked = "," + std::to_string(numbers.front()) + ",";
        for (size_t m = 1; m < numbers.size(); ++m)
            marked += "-" + std::to_string(numbers[m]) + ",";
        list.replace(at, search.size(), marked);
    }
    return list.substr(1);
}

void ReadListingOptions(std::string_view text, bool localZoom, ListingOptions& options, ListingLists& lists) {
    // A key without a value is passed over.
    auto value = [&](std::string_view code) { return OptionValue(text, code); };
    // Keys are read in this order; MR and CB act on the lists as they come.
    if (const std::string v = value("LB"); !v.empty()) {
        switch (v.front()) {
        case 'E':
        case 'L':
            options.Labeling = 1;
            break;
        case 'N':
            options.Labeling = 2;
            break;
        case 'C':
        case 'V':
            options.Labeling = 3;
            break;
        case 'B':
            options.Labeling = 4;
            break;
        case '0':
            options.Labeling = 0;
            break;
        case 'X':
            options.Labeling = 0;
            options.NoPageBreaks = true;
            break;
        default:
            break;
        }
    }
    if (const std::string v = value("CS"); !v.empty()) {
        const double n = Val(v);
        if (n > 0 && n <= 3) options.ColumnSpacing = n;
    }
    if (const std::string v = value("BL"); !v.empty()) ReadYesNo(v, options.BlankLine);
    if (const std::string v = value("MP"); !v.empty()) {
        const double n = Val(v);
        // 0 is the largest limit; a negative limit makes no sense and is passed over.
        if (n == 0) {
            options.MaxPages = kUnlimitedPagesValue;
        } else if (n > 0) {
            const std::optional<int32_t> pages = CLng(n);
            options.MaxPages = pages && *pages < kUnlimitedPagesValue ? *pages : kUnlimitedPagesValue;
        }
    }
    if (const std::string v = value("MR"); !v.empty()) {
        if (v.front() == 'Y')
            options.MultipleResponseAll = true;
        else
            lists.variables = MarkVariableGroups(v, lists.variables);
    }
    if (const std::string v = value("MW"); !v.empty()) {
        const double n = Val(v);
        if (n >= 1 && n <= 10) options.MaxColumnWidth = ToSingle(n);
    }
    if (const std::string v = value("RL"); !v.empty()) {
        const double n = Val(v);
        if (n > 0 && n <= 50) options.HeadingRowLimit = n;
    }
    if (const std::string v = value("CW"); !v.empty()) {
        const double n = Val(v);
        if (n >= 0.1 && n <= 3) options.MinColumnWidth = ToSingle(n);
    }
    if (const std::string v = value("ZF"); !v.empty()) {
        const double n = Val(v);
        if (n >= 25 && n <= 200 && localZoom) options.ListZoom = n / 100;
    }
    if (const std::string v = value("BJ"); !v.empty()) ReadYesNo(v, options.BottomJustify);
    if (const std::string v = value("SH"); !v.empty()) {
        std::string heading;
        if (v.size() >= 2 && v.front() == '"') {
            const size_t close = v.find('"', 1);
            heading = v.substr(0, close == std::string::npos ? std::string::npos : close + 1);
        }
        // Quotes become blanks, and blanks at the ends go.
        for (char& c : heading)
            if (c == '"') c = ' ';
        options.SupplementalHeading = Trim(heading);
    }
    if (const std::string v = value("CB"); !v.empty()) {
        if (v.front() == 'Y')
            options.CombineAll = true;
        else
            lists.combine = MarkVariableGroups(v, lists.given);
        options.CombineGiven = true;
    }
    if (const std::string v = value("PM"); !v.empty()) ReadYesNo(v, options.PrintMissing);
}

std::vector<ListingColumn> BuildListingColumns(const ListingOptions& options, const ListingLists& lists) {
    const std::vector<int> variables = ListItems(lists.variables);
    std::vector<ListingColumn> columns(variables.size());
    if (options.CombineGiven) {
        const std::vector<int> marks = ListItems(lists.combine);
        for (size_t i = 0; i < columns.size() && i < marks.size(); ++i)
            columns[i].CombineMark = marks[i];
    }
    for (size_t i = 0; i < columns.size(); ++i) {
        columns[i].Variable = variables[i];
        if (i == 0) continue;
        if (options.MultipleResponseAll && !options.CombineAll) columns[i].Variable = -std::abs(variables[i]);
        if (options.CombineAll) columns[i].CombineMark = -columns[i].Variable;
    }
    return columns;
}
