/*
 * Fields are found by counting or stepping over commas, and only the last function reads a number
 * from one.
 */
#include "analysis/procedures/cluster/CommaLists.h"

#include <algorithm>

#include "base/NumberText.h"

int CountSetVariables(std::string_view list) {
    if (list.empty()) return 1;
    return 2 + static_cast<int>(std::count(list.begin(), list.end(), ','));
}

std::vector<int> NumberSetVariables(std::string_view list, int setNumber, int firstSetSize) {
    int next = setNumber == 2 ? firstSetSize + 1 : 1;
    // An empty list still has one field here, so set 2 after a first set of 4 yields just 5.
    const auto fields = static_cast<std::size_t>(std::count(list.begin(), list.end(), ',')) + 1;
    std::vector<int> numbers;
    numbers.reserve(fields);
    for (std::size_t j = 0; j < fields; ++j)
        numbers.push_back(next++);
    return numbers;
}

double GetListValue(double index, std::string_view list) {
    // Index 0 skips nothing; index 2 on 3,7,12 drops two fields and leaves 12.
    for (int step = 1; step <= index; ++step) {
        const std::size_t comma = list.find(',');
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return Val(list);
}
