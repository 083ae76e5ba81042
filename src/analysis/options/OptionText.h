#pragma once
// Reading option text. Three readings exist, each where its users read it;
// they differ in where a code counts and where its value ends:
//
//   reading              a code counts                    its value ends
//   procedures           anywhere (FindKeyValue)          at the end of the text
//   options dialog       anywhere (FindDialogCode)        at its blank (DialogValueEnd)
//   print options        where an item begins             at its blank (ExtractOption)
//                        (SplitOptionItems)
//
// "Anywhere" is the first place the code's two letters stand with "=" right
// after them, also inside another word, another code's value or a quoted
// heading. A procedure's reading takes only what it needs from the start of
// its value (a letter, a leading number, a quoted heading: OptionReader.h);
// a value ends at its blank unless it is quoted or parenthesised
// (ExtractOption). Items are separated by blanks.
//
// Codes are compared exactly (callers that accept either case give
// upper-case text). Positions count from 0.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where the value of the item whose code starts at `codeStart` ends: the
// index one past its last character (the value starts at codeStart + 3).
//  - A value beginning with a double quote runs to the next double quote.
//  - A value beginning with "(" runs to the next ")"; when the next
//    character that is not a blank is "(" again, it runs on through that
//    group too, so (V1-V5)(V8-V9) and (V1-V5) (V8-V9) are each one value.
//  - A "!" right after the closing quote or parenthesis (a value kept as
//    the user's setting) belongs to the value.
//  - Otherwise, or when no closing character follows, it ends before the
//    next blank or at the end of the text.
std::size_t ExtractOption(std::string_view opt, std::size_t codeStart);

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

// The value of `key` as the procedures read it: from the first place where
// its two letters are followed by "=" and at least one more character, the
// whole rest of the text; nothing when there is no such place.
std::optional<std::string_view> FindKeyValue(std::string_view text, std::string_view key);

// Where the options dialog finds `code` (exact case): the first place its
// two letters stand with "=" right after them, anywhere in the text (also
// inside a longer code or another item's value); npos when nowhere.
std::size_t FindDialogCode(std::string_view opt, std::string_view code);
// Where the value of the code the dialog found at `at` ends: ExtractOption's
// end, but a code found inside another item's quoted or parenthesised value
// ends before that value's next closing character, so that its value never
// takes the closing quote of a heading or the parenthesis of a group with it.
std::size_t DialogValueEnd(std::string_view opt, std::size_t at);

// Position of the first item of `code` (exact case), or npos.
std::size_t FindOptionCode(std::string_view opt, std::string_view code);

// The value of the first item of the two-letter `code` (exact case), as
// written (quotes and parentheses kept); nothing when there is no such item.
std::optional<std::string> FindOptionValue(std::string_view opt, std::string_view code);
// The same with an empty text for a missing item; `found` tells whether
// there was one.
std::string OptionValue(std::string_view opt, std::string_view code, bool* found = nullptr);

// The number at the start of field `position` (from 0) of a comma-separated
// list: each of the first `position` fields is dropped with its comma; a
// list with fewer fields gives its last field, a position of 0 or less the
// first.
double GetListValue(int position, std::string_view list);
