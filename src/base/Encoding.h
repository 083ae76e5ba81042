#pragma once
// The program's files are single-byte Windows-1252 text held as bytes in
// std::string; conversion to UTF-8 happens only at the Qt boundary and when
// writing HTML or mail.

#include <string>
#include <string_view>

std::string Cp1252ToUtf8(std::string_view bytes);
// Characters that Windows-1252 cannot hold become `replacement`; malformed
// UTF-8 sequences too.
std::string Utf8ToCp1252(std::string_view utf8, char replacement = '?');

// Case mapping of single Windows-1252 bytes (letters above 127 included).
char UpperCaseChar(char c);
char LowerCaseChar(char c);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
// Case-insensitive equality under the same mapping.
bool EqualsNoCase(std::string_view a, std::string_view b);
bool EndsWithNoCase(std::string_view text, std::string_view ending);
