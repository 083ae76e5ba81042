#pragma once
// Case changes for names, keys and markup that are ASCII by rule. LowerCase
// in base/Encoding.h also makes the accented capitals of Windows-1252 small;
// these leave every byte outside A-Z as it is, whatever the locale.

#include <string>
#include <string_view>

[[nodiscard]] inline std::string AsciiLowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

[[nodiscard]] inline std::string AsciiUpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}
