#pragma once
// Categories of a variable as the tabulating procedures read them: the
// value labels of the codebook ("code=label" entries, each ended by the line
// break marker), the rule by which a field of the data matches a code, and a
// lookup that finds the first matching code of a list at once.
//
// Matching: a field of a variable whose format is not numeric matches a code
// of exactly the same text (case and blanks count). A field of a numeric
// variable matches a blank code when it is blank itself, and a code that is
// not blank when both read as the same number (so 01, 1 and 1.0 are one
// category; a field of letters reads as 0). Fields are trimmed of blanks;
// codes are taken as written.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct ValueLabelEntry {
    std::string Code;  // the text before the first "=" (blanks before it kept)
    std::string Label; // the text after it, trimmed
};

// The entries of a value-label text: each entry is the text before the next
// "^^" (text after the last marker is no entry); an entry is cut before its
// first ";" and trimmed; one without "=" or blank is passed over.
std::vector<ValueLabelEntry> ReadValueLabelEntries(std::string_view responses);

enum class CodeMatching { Text, Numeric };

// Numeric for a format whose type letter is "N", text otherwise.
CodeMatching MatchingOfFormat(std::string_view format);

// The matching rule above (the field trimmed by the caller or not).
bool CodeMatches(std::string_view field, std::string_view code, CodeMatching matching);

// The number a text starts with, when it starts with one (after blanks: a
// digit, or a sign or point before one); empty otherwise.
std::optional<double> ReadNumberText(std::string_view text);

// A record's weight from the weight variable's field: 1 when the field is
// blank, its number otherwise; empty when the field holds no number (the
// record then takes no part).
std::optional<double> CaseWeightOf(std::string_view field);

// The first code of a list that a field matches, found without going
// through the list: codes are added in list order and a later code that
// matches the same fields as an earlier one is never found.
class CodeLookup {
public:
    explicit CodeLookup(CodeMatching matching) : matching_(matching) {}

    CodeMatching Matching() const { return matching_; }
    // Adds the code of list position `index` (a code already covered keeps
    // its earlier position).
    void Add(std::string_view code, std::size_t index);
    // The position of the first code the field matches.
    std::optional<std::size_t> Find(std::string_view field) const;
    std::size_t Size() const { return text_.size() + numbers_.size() + (blank_ ? 1 : 0); }

private:
    static uint64_t NumberKey(double value);

    CodeMatching matching_;
    std::unordered_map<std::string, std::size_t> text_;
    std::unordered_map<uint64_t, std::size_t> numbers_;
    std::optional<std::size_t> blank_; // numeric: the first blank code
};
