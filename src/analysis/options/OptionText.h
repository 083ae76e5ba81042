#pragma once
// Reading option text: items of a two-letter code, "=" and a value, separated
// by blanks. The Options dialog, and whoever wants to read an item the way it
// does, find an item by the first place where the code and "=" occur and end
// its value by the rules of ExtractOption. Positions count from 0.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Where the value of the item whose code starts at `codeStart` ends: the
// index one past its last character (the value starts at codeStart + 3).
//  - A value beginning with a double quote runs to the next double quote.
//  - A value beginning with "(" runs to the next ")"; when the next
//    character that is not a blank is "(" again, it runs on through that
//    group too, so (V1-V5)(V8-V9) and (V1-V5) (V8-V9) are each one value.
//  - Otherwise, or when no closing character follows, it ends before the
//    next blank or at the end of the text.
std::size_t ExtractOption(std::string_view opt, std::size_t codeStart);

// Position of the first `code` followed by "=" in the text (exact case),
// or npos.
std::size_t FindOptionCode(std::string_view opt, std::string_view code);

// The value of the first item of the two-letter `code` (exact case); `found`
// tells whether there was one.
std::string OptionValue(std::string_view opt, std::string_view code, bool* found = nullptr);

// One item of an option text, as written.
struct OptionItem {
    std::string Code;      // the two characters before "=", as written
    std::size_t Start = 0; // first character of the code
    std::size_t End = 0;   // one past the value
};
// The items of an option text in order. Text that does not form an item
// (no two characters and "=" where an item should begin) is passed over up
// to the next blank.
std::vector<OptionItem> SplitOptionItems(std::string_view opt);
