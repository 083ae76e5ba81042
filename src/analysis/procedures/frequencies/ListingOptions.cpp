#include "analysis/procedures/frequencies/ListingOptions.h"

#include <algorithm>
#include <cstdlib>

#include "analysis/options/OptionReader.h"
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

namespace {

// What one option text changes: the options, and the variable and combine
// lists that MR and CB mark as they come.
struct ListingReading {
    ListingOptions* Options;
    ListingLists* Lists;
};

// LB beyond the labeling every table reads: B name and label (4), 0 no
// heading row, X none and no page breaks.
void ReadListingLabeling(ListingReading& r, std::string_view value) {
    ListingOptions& o = *r.Options;
    switch (value.front()) {
    case 'B':
        o.Labeling = 4;
        break;
    case '0':
        o.Labeling = 0;
        break;
    case 'X':
        o.Labeling = 0;
        o.NoPageBreaks = true;
        break;
    default:
        break;
    }
}

// MP: 0 is the largest limit; a negative limit makes no sense and is passed
// over.
void ReadMaxPages(ListingReading& r, std::string_view value) {
    const double n = Val(value);
    if (n == 0) {
        r.Options->MaxPages = kUnlimitedPagesValue;
    } else if (n > 0) {
        const std::optional<int32_t> pages = CLng(n);
        r.Options->MaxPages = pages && *pages < kUnlimitedPagesValue ? *pages : kUnlimitedPagesValue;
    }
}

// MR: Y for every variable, else the groups marked in the variable list.
void ReadMultipleResponse(ListingReading& r, std::string_view value) {
    if (value.front() == 'Y')
        r.Options->MultipleResponseAll = true;
    else
        r.Lists->variables = MarkVariableGroups(value, r.Lists->variables);
}

// SH: the quoted text; quotes become blanks, and blanks at the ends go.
void ReadSupplementalHeading(ListingReading& r, std::string_view value) {
    std::string heading;
    if (value.size() >= 2 && value.front() == '"') {
        const size_t close = value.find('"', 1);
        heading = value.substr(0, close == std::string_view::npos ? std::string_view::npos : close + 1);
    }
    for (char& c : heading)
        if (c == '"') c = ' ';
    r.Options->SupplementalHeading = Trim(heading);
}

// CB: Y for every variable, else the groups marked in the given list.
void ReadCombine(ListingReading& r, std::string_view value) {
    if (value.front() == 'Y')
        r.Options->CombineAll = true;
    else
        r.Lists->combine = MarkVariableGroups(value, r.Lists->given);
    r.Options->CombineGiven = true;
}

// A switch kept as 1 or 0.
template <int ListingOptions::*field> void ReadSwitch(ListingReading& r, char c) {
    r.Options->*field = c == 'Y' ? 1 : 0;
}

const OptionReader<ListingReading>& ListingReader() {
    // Codes are read in this order; MR and CB act on the lists as they come.
    static const OptionReader<ListingReading> reader =
        OptionReader<ListingReading>(kListOptionTable)
            .Labeling("LB", [](ListingReading& r,
                               Labeling labeling) { r.Options->Labeling = static_cast<int>(labeling); })
            .Own("LB", ReadListingLabeling)
            .InRange("CS", [](ListingReading& r, double n) { r.Options->ColumnSpacing = n; })
            .Letter("BL", ReadSwitch<&ListingOptions::BlankLine>)
            .Own("MP", ReadMaxPages)
            .Own("MR", ReadMultipleResponse)
            .InRange("MW", [](ListingReading& r, double n) { r.Options->MaxColumnWidth = ToSingle(n); })
            .InRange("RL", [](ListingReading& r, double n) { r.Options->HeadingRowLimit = n; })
            .InRange("CW", [](ListingReading& r, double n) { r.Options->MinColumnWidth = ToSingle(n); })
            .InRange("ZF", [](ListingReading& r, double n) { r.Options->ListZoom = n / 100; })
            .Letter("BJ", ReadSwitch<&ListingOptions::BottomJustify>)
            .Own("SH", ReadSupplementalHeading)
            .Own("CB", ReadCombine)
            .Letter("PM", ReadSwitch<&ListingOptions::PrintMissing>);
    return reader;
}

} // namespace

void ReadListingOptions(std::string_view text, bool localZoom, ListingOptions& options, ListingLists& lists) {
    ListingReading reading{&options, &lists};
    ListingReader().Read(reading, text, localZoom ? 1 : 0);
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
