#pragma once
// The small string functions of the original runtime (Mid, InStr, Trim ...)
// and the character tests the whole program uses. Texts are Windows-1252
// bytes. Positions count from 1, as the procedure language counts columns;
// 0 means "not found".
//
// A blank is a space (code 32) and nothing else: tabs and line ends are text,
// as the runtime's Trim keeps them.

#include "base/TrimText.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// 0..15 for a hexadecimal digit in either case, -1 for anything else.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The trims (TrimBlanks, Trim, TrimAny ...) are in base/TrimText.h.

// Position of `pattern` at or after `start`; an empty pattern is found at
// `start` (when start is inside the text or just past it).
size_t InStr(std::string_view text, std::string_view pattern, size_t start = 1);
// Position of the first of `chars` at or after `start`.
size_t InStrAny(std::string_view text, std::string_view chars, size_t start = 1);
// Position of the last occurrence of `pattern`.
size_t InStrRev(std::string_view text, std::string_view pattern);
// The text from `start` on, at most `length` characters; empty past the end.
[[nodiscard]] std::string Mid(std::string_view text, size_t start, size_t length = std::string_view::npos);
[[nodiscard]] std::string Left(std::string_view text, size_t length);
[[nodiscard]] std::string Right(std::string_view text, size_t length);

// Every occurrence of `pattern`, left to right, without rescanning what was
// put in; an empty pattern changes nothing.
[[nodiscard]] std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view with);
size_t CountChar(std::string_view text, char c);

// The lines of a text that ends its lines with LF or CR LF; a last line
// without its line end counts, an empty one after the last line end does not.
std::vector<std::string_view> SplitLines(std::string_view text);
