/*
 * Rewrites the variable lists of a table command as comma-terminated items and decorates them with
 * member marks, Total items and Mean items. The written text is first expanded to plain numbers,
 * then multiple-response groups are marked with minus signs, and only then are automatic items put
 * in. That order matters: a group is recognised as an unbroken run of numbers, and the minus signs
 * then keep automatic items out of the middle of a group. The functions work on text alone and
 * share no state.
 */
#include "analysis/procedures/banners/BannerLists.h"

#include <cmath>

#include "analysis/procedures/means/MeansCodeLists.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

// The number of one end of a range or one item: the value after its first
// "V" (of the whole text without one), rounded half to even.
int ItemNumber(std::string_view text) {
    const std::size_t v = text.find('V');
    if (v != std::string_view::npos) text = text.substr(v + 1);
    return CIntClamped(Val(text));
}

// A minus sign survives here, so a further member of a group is negative and the first is
// positive; the sign tests below rest on that.
int ValueOf(std::string_view item) {
    return static_cast<int>(Val(item));
}

} // namespace

// Splits at the commas. A closing comma adds no empty item, but two commas in a row do: "1,,2,"
// gives "1", "" and "2".
std::vector<std::string> ListItems(std::string_view list) {
    std::vector<std::string> items;
    std::size_t from = 0;
    while (from < list.size()) {
        std::size_t comma = list.find(',', from);
        if (comma == std::string_view::npos) comma = list.size();
        items.emplace_back(list.substr(from, comma - from));
        from = comma + 1;
    }
    return items;
}

std::string ExpandVariableList(std::string_view written) {
    // The added comma ends the last item, so the splitting loop below finds an end for each item
    // without a special case.
    std::string text = std::string(written) + ",";
    std::size_t lead = 0;
    while (lead < text.size() && text[lead] == ' ')
        ++lead;
    text.erase(0, lead);
    // A range written with blanks beside its dash becomes one item.
    for (;;) {
        // "V1 - V3" takes two passes: the blanks after the dash go first, giving "V1 -V3", then
        // those before it, giving "V1-V3". The blank left over would otherwise split the range
        // into separate items.
        std::size_t after = text.find("- ");
        if (after != std::string::npos) {
            std::size_t end = after + 1;
            while (end < text.size() && text[end] == ' ')
                ++end;
            text.erase(after + 1, end - after - 1);
            continue;
        }
        std::size_t before = text.find(" -");
        if (before == std::string::npos) break;
        std::size_t start = before;
        while (start > 0 && text[start - 1] == ' ')
            --start;
        text.erase(start, before + 1 - start);
    }
    std::string out;
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        const std::size_t comma = text.find(',');
        const std::size_t end = std::min(blank, comma);
        const std::string item = text.substr(0, end);
        text.erase(0, end == std::string::npos ? text.size() : end + 1);
        if (item == "MEAN") {
            out += "M,";
        } else if (const std::size_t dash = item.find('-'); dash != std::string::npos) {
            // Each end may carry its own V. Both ends are included, and a range whose first number
            // is above its last adds nothing.
            const int first = ItemNumber(std::string_view(item).substr(0, dash));
            const int last = ItemNumber(std::string_view(item).substr(dash + 1));
            for (int n = first; n <= last; ++n)
                out += std::to_string(n) + ",";
        } else {
            out += std::to_string(ItemNumber(item)) + ",";
        }
        // Skips the whole run of separators, so that "V1,  V2" gives no empty item between the two
        // variables.
        std::size_t skip = 0;
        while (skip < text.size() && (text[skip] == ' ' || text[skip] == ','))
            ++skip;
        text.erase(0, skip);
    }
    return out;
}

void MarkMultipleResponse(std::string_view mrText, std::string& list) {
    // Commas at both ends let each number be matched whole: ",2," is not found inside ",12,". The
    // caller's closing comma is remembered and put back at the end.
    const bool closed = !list.empty() && list.back() == ',';
    std::string wrapped = "," + (closed ? list.substr(0, list.size() - 1) : list) + ",";
    // Clean the MR text: no "V", no blanks beside a dash, other blanks commas.
    std::string mr;
    for (char c : mrText)
        if (c != 'V') mr += c;
    for (std::size_t at; (at = mr.find(" -")) != std::string::npos;)
        mr.erase(at, 1);
    for (std::size_t at; (at = mr.find("- ")) != std::string::npos;)
        mr.erase(at + 1, 1);
    for (char& c : mr)
        if (c == ' ') c = ',';
    // Walks the groups in order. Text outside the brackets other than commas, or a bracket that is
    // never closed, ends the walk, and the groups marked so far stay marked.
    std::size_t i = 0;
    while (i < mr.size()) {
        if (mr[i] == ',') {
            ++i;
            continue;
        }
        if (mr[i] != '(') break;
        const std::size_t close = mr.find(')', i);
        if (close == std::string::npos) break;
        const std::string group = mr.substr(i + 1, close - i - 1);
        std::vector<int> numbers;
        // Collects the group's numbers in written order, ranges spelled out; characters that are
        // not digits merely separate them.
        for (std::size_t k = 0; k < group.size();) {
            if (!std::isdigit(static_cast<unsigned char>(group[k]))) {
                ++k;
                continue;
            }
            std::size_t e = k;
            while (e < group.size() && std::isdigit(static_cast<unsigned char>(group[e])))
                ++e;
            const int a = std::stoi(group.substr(k, e - k));
            if (e < group.size() && group[e] == '-') {
                std::size_t f = e + 1;
                while (f < group.size() && std::isdigit(static_cast<unsigned char>(group[f])))
                    ++f;
                const int b = f > e + 1 ? std::stoi(group.substr(e + 1, f - e - 1)) : 0;
                for (int n = a; n <= b; ++n)
                    numbers.push_back(n);
                k = f;
            } else {
                numbers.push_back(a);
                k = e;
            }
        }
        // A group of one has no further members to mark. For "(V2-V4)" and the list "1,2,3,4,5,"
        // the run ",2,3,4," becomes ",2,-3,-4,", so the list ends as "1,2,-3,-4,5,". Only the
        // first place where the run stands is changed.
        if (numbers.size() > 1) {
            std::string run = ",";
            for (int n : numbers)
                run += std::to_string(n) + ",";
            const std::size_t found = wrapped.find(run);
            if (found != std::string::npos) {
                std::string marked = "," + std::to_string(numbers[0]) + ",";
                for (std::size_t n = 1; n < numbers.size(); ++n)
                    marked += "-" + std::to_string(numbers[n]) + ",";
                wrapped.replace(found, run.size(), marked);
            }
        }
        i = close + 1;
    }
    list = wrapped.substr(1, wrapped.size() - 2) + (closed ? "," : "");
}

std::string AddAutomaticItems(bool totals, bool means, bool totalFirst, std::string_view list) {
    std::vector<std::string> kept;
    // The user's own items go first, so that an automatic Total or Mean does not stand beside a
    // written one.
    for (const std::string& item : ListItems(list)) {
        if (totals && item == "0") continue;
        if (means && item == "M") continue;
        kept.push_back(item);
    }
    std::string out;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const std::string& item = kept[k];
        if (item == "0") {
            out += "0,";
            continue;
        }
        // The end of a group shows only in what follows it: a next item that is negative still
        // belongs to the group. With Total last and means, "1,2,-3,5," becomes
        // "1,0,M,2,-3,0,M,5,0,M,".
        const bool nextStartsVariable = k + 1 >= kept.size() || ValueOf(kept[k + 1]) > 0;
        if (totals && totalFirst && ValueOf(item) > 0) out += "0,";
        out += item + ",";
        if (totals && !totalFirst && nextStartsVariable) out += "0,";
        if (means && nextStartsVariable) out += "M,";
    }
    return out;
}

void CopyMemberMarks(std::string& list, std::string_view marked) {
    const std::vector<std::string> a = ListItems(list);
    const std::vector<std::string> b = ListItems(marked);
    std::string out;
    std::size_t j = 0;
    for (const std::string& item : a) {
        std::string copy = item;
        // Mean items have no partner in `marked`, so they are copied without moving on in it;
        // otherwise the later items would be compared with the wrong numbers.
        if (!item.empty() && item[0] == 'M') {
            out += copy + ",";
            continue;
        }
        if (j < b.size()) {
            const int value = ValueOf(item);
            // The mark is copied only when both numbers agree apart from the sign, so lists that
            // are out of step get no false marks.
            if (value != 0 && value == -ValueOf(b[j])) copy = "-" + copy;
            ++j;
        }
        out += copy + ",";
    }
    list = out;
}

std::string FindMeanPositions(std::string_view list, int& count) {
    count = 0;
    std::string positions;
    // Positions count from 1. In "2,-3,M," the member -3 takes no position, so the mean is at 2.
    int counter = 1;
    for (const std::string& item : ListItems(list)) {
        if (!item.empty() && item[0] == 'M') {
            positions += std::to_string(counter) + ",";
            ++count;
            ++counter;
        } else if (ValueOf(item) >= 0) {
            ++counter;
        }
    }
    return positions;
}

std::string MeansStubList(std::string_view command, bool autoTotal, bool totalFirst) {
    const std::size_t blank = command.find(' ');
    const std::string_view text =
        blank == std::string_view::npos ? std::string_view() : command.substr(blank + 1);
    // Without a "BY" the whole text after the command word is the stub.
    std::string stub = ExpandVariableList(text.substr(0, text.find("BY")));
    // The closing comma is taken off for MoveTotalCode and put back afterwards, before the closing
    // Total item is added.
    if (!stub.empty() && stub.back() == ',') stub.pop_back();
    if (autoTotal) MoveTotalCode(totalFirst, stub);
    if (!stub.empty() && stub.back() != ',') stub += ',';
    return stub + "0,";
}

bool BuildBannerLists(std::string_view command, std::string_view bannerNumbers, std::string_view mrText,
                      bool autoTotals, bool autoMeans, bool totalFirst, BannerListTexts& lists) {
    const std::size_t blank = command.find(' ');
    const std::string_view text =
        blank == std::string_view::npos ? std::string_view() : command.substr(blank + 1);
    const std::size_t by = text.find("BY");
    if (by == std::string_view::npos) return false;
    std::string stub = ExpandVariableList(text.substr(0, by));
    // Marks come before automatic items: a Total placed between two members would break the run
    // that MarkMultipleResponse looks for.
    MarkMultipleResponse(mrText, stub);
    if (autoTotals || autoMeans) stub = AddAutomaticItems(autoTotals, autoMeans, totalFirst, stub);
    std::string banner = ExpandVariableList(text.substr(by + 2));
    std::string marked(bannerNumbers);
    MarkMultipleResponse(mrText, marked);
    // The banner is expanded from the command so that it keeps its Mean items, which a list of
    // numbers lacks; the marks are then carried over.
    CopyMemberMarks(banner, marked);
    lists.StubList = stub + "0,";
    lists.BannerList = banner + "0,";
    return true;
}
