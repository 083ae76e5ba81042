#pragma once
// Trims. A blank is a space (code 32) and nothing else, as in the rest of
// the base's string functions; TrimAny names the characters it takes off.

#include <string>
#include <string_view>

// Views of the text without its leading and/or trailing blanks. They point
// into the text: keep the text alive while the view is used.
[[nodiscard]] std::string_view TrimBlanks(std::string_view text);
[[nodiscard]] std::string_view TrimLeftBlanks(std::string_view text);
[[nodiscard]] std::string_view TrimRightBlanks(std::string_view text);
// True for the empty text as well.
bool IsAllBlanks(std::string_view text);

// The runtime's names for the same trims, returning copies.
[[nodiscard]] std::string Trim(std::string_view text);
[[nodiscard]] std::string LTrim(std::string_view text);
[[nodiscard]] std::string RTrim(std::string_view text);

// A view of the text without its leading characters of `lead` and trailing
// characters of `trail`.
[[nodiscard]] std::string_view TrimAny(std::string_view text, std::string_view lead, std::string_view trail);
[[nodiscard]] inline std::string_view TrimAny(std::string_view text, std::string_view chars) {
    return TrimAny(text, chars, chars);
}
// Spaces, tabs, line ends, vertical tabs and form feeds.
inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
