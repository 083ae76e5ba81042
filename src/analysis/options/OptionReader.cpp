/*
 * Finds an option's row and turns its text columns into ranges, letters and labelings that the
 * reader template tests values against. A row's `Accepts` text takes precedence over
 * `AllowedValues`, and its first character decides whether it is taken as an interval or as
 * letters.
 */
#include "analysis/options/OptionReader.h"

#include <limits>

#include "base/StringFunctions.h"

std::optional<OptionRange> RangeOfRow(const OptionRowDef& row) {
    const std::string_view range = row.AllowedValues;
    // The high end follows the first "-" after the low end's first character.
    const std::size_t dash = range.size() > 1 ? range.find('-', 1) : std::string_view::npos;
    // Searching from the second character lets the low end be negative: "-5-5" gives -5 and 5.
    if (dash == std::string_view::npos) return std::nullopt;
    return OptionRange{Val(range.substr(0, dash)), Val(range.substr(dash + 1))};
}

std::optional<OptionRange> AcceptedRangeOfRow(const OptionRowDef& row) {
    const std::string_view accepts = row.Accepts;
    const bool interval = accepts.size() >= 3 && (accepts.front() == '[' || accepts.front() == '(') &&
                          (accepts.back() == ']' || accepts.back() == ')');
    if (!interval) return RangeOfRow(row);
    const std::size_t comma = accepts.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const std::string_view low = accepts.substr(1, comma - 1);
    const std::string_view high = accepts.substr(comma + 1, accepts.size() - comma - 2);
    // An end left blank has no limit: "(0,]" refuses 0 itself and accepts every finite number
    // above it.
    constexpr double kNone = std::numeric_limits<double>::infinity();
    return OptionRange{low.empty() ? -kNone : Val(low), high.empty() ? kNone : Val(high),
                       accepts.front() == '(', accepts.back() == ')'};
}

std::string_view AcceptedLettersOfRow(const OptionRowDef& row) {
    const std::string_view accepts = row.Accepts;
    if (accepts.empty() || accepts.front() == '[' || accepts.front() == '(') return row.AllowedValues;
    return accepts;
}

std::optional<OptionRowDef> OwnOptionRow(std::string_view procedureCode, std::string_view optionCode,
                                         int localZoom) {
    for (const OptionRowDef& row : BuildOptionRows(procedureCode, localZoom))
        if (row.Table != kPrintRowsTable && row.OptionCode == optionCode) return row;
    return std::nullopt;
}

int FirstDigitOf(std::string_view value) {
    // Only one character counts, so "12" reads as 1, and an empty value reads as 0.
    const char c = value.empty() ? ' ' : value.front();
    return IsDigit(c) ? c - '0' : 0;
}

std::optional<Labeling> LabelingOfLetter(char letter, std::string_view aliases) {
    // `aliases` holds pairs, the older letter first and its replacement second; an unpaired last
    // letter is ignored.
    for (std::size_t i = 0; i + 1 < aliases.size(); i += 2)
        if (aliases[i] == letter) {
            letter = aliases[i + 1];
            break;
        }
    const std::size_t at = kLabelingLetters.find(letter);
    if (at == std::string_view::npos) return std::nullopt;
    // The letter's place gives the enum value, so the order of `kLabelingLetters` must match the
    // numbering of `Labeling`, which starts at 1 here.
    return static_cast<Labeling>(at + 1);
}
