#include "analysis/options/OptionReader.h"

#include "base/StringFunctions.h"

std::optional<OptionRange> RangeOfRow(const OptionRowDef& row) {
    const std::string_view range = row.AllowedValues;
    // The high end follows the first "-" after the low end's first character.
    const std::size_t dash = range.size() > 1 ? range.find('-', 1) : std::string_view::npos;
    if (dash == std::string_view::npos) return std::nullopt;
    return OptionRange{Val(range.substr(0, dash)), Val(range.substr(dash + 1))};
}

std::optional<OptionRowDef> OwnOptionRow(std::string_view procedureCode, std::string_view optionCode,
                                         int localZoom) {
    for (const OptionRowDef& row : BuildOptionRows(procedureCode, localZoom))
        if (row.Table != kPrintRowsTable && row.OptionCode == optionCode) return row;
    return std::nullopt;
}

int FirstDigitOf(std::string_view value) {
    const char c = value.empty() ? ' ' : value.front();
    return IsDigit(c) ? c - '0' : 0;
}
