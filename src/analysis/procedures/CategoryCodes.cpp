/*
 * Splits value-label text into codes with labels and matches data fields against codes.
 * CodeMatches tests one pair directly, while CodeLookup is filled through Add and then answers for
 * a whole list from hash maps. Both trim the field but compare a text code as written. Numeric
 * matching compares what Val reads, with blanks settled beforehand.
 */
#include "analysis/procedures/CategoryCodes.h"

#include <cmath>
#include <cstring>

#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"

std::vector<ValueLabelEntry> ReadValueLabelEntries(std::string_view responses) {
    std::vector<ValueLabelEntry> entries;
    std::size_t from = 0;
    for (;;) {
        const std::size_t marker = responses.find(LineBreakMarker, from);
        if (marker == std::string_view::npos) break;
        std::string_view entry = responses.substr(from, marker - from);
        from = marker + LineBreakMarker.size();
        // The cut at the semicolon comes before the search for the equals sign, so "1=Yes;a=b"
        // gives code 1 with label Yes.
        entry = TrimBlanks(entry.substr(0, entry.find(';')));
        const std::size_t equals = entry.find('=');
        if (entry.empty() || equals == std::string_view::npos) continue;
        entries.push_back(
            {std::string(entry.substr(0, equals)), std::string(TrimBlanks(entry.substr(equals + 1)))});
    }
    return entries;
}

CodeMatching MatchingOfFormat(std::string_view format) {
    return !format.empty() && format.front() == 'N' ? CodeMatching::Numeric : CodeMatching::Text;
}

bool CodeMatches(std::string_view field, std::string_view code, CodeMatching matching) {
    field = TrimBlanks(field);
    if (matching == CodeMatching::Text) return field == code;
    const bool blankCode = TrimBlanks(code).empty();
    // A blank matches only a blank, so an empty field never lands in a category coded 0.
    if (field.empty() || blankCode) return field.empty() && blankCode;
    return Val(field) == Val(code);
}

std::optional<double> ReadNumberText(std::string_view text) {
    text = TrimBlanks(text);
    if (text.empty()) return std::nullopt;
    std::size_t i = 0;
    if (text[i] == '+' || text[i] == '-') ++i;
    // Blanks may stand between sign and digits: "- 5" passes this check, as does "-.5", but a lone
    // "." does not.
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i < text.size() && text[i] == '.') ++i;
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    const double value = Val(text);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<double> CaseWeightOf(std::string_view field) {
    if (TrimBlanks(field).empty()) return 1.0;
    return ReadNumberText(field);
}

// The bit pattern is the hash key, so codes that read as the same number, such as 1 and 01, share
// one entry.
uint64_t CodeLookup::NumberKey(double value) {
    if (value == 0) value = 0; // one key for 0 and -0
    uint64_t key = 0;
    std::memcpy(&key, &value, sizeof key);
    return key;
}

void CodeLookup::Add(std::string_view code, std::size_t index) {
    if (matching_ == CodeMatching::Text) {
        // emplace leaves an existing entry alone, which keeps the earliest position for a repeated
        // code.
        text_.emplace(std::string(code), index);
        return;
    }
    if (TrimBlanks(code).empty()) {
        if (!blank_) blank_ = index;
        return;
    }
    numbers_.emplace(NumberKey(Val(code)), index);
}

std::optional<std::size_t> CodeLookup::Find(std::string_view field) const {
    field = TrimBlanks(field);
    if (matching_ == CodeMatching::Text) {
        const auto it = text_.find(std::string(field));
        if (it == text_.end()) return std::nullopt;
        return it->second;
    }
    if (field.empty()) return blank_;
    const auto it = numbers_.find(NumberKey(Val(field)));
    if (it == numbers_.end()) return std::nullopt;
    return it->second;
}
