#pragma once
// The program's files are single-byte Windows-1252 text held as bytes in
// std::string; conversion to UTF-8 happens only at the Qt boundary and when
// writing HTML or mail.

#include <cstddef>
#include <string>
#include <string_view>

std::string Cp1252ToUtf8(std::string_view bytes);
// Characters that Windows-1252 cannot hold become `replacement`; malformed
// UTF-8 sequences too.
std::string Utf8ToCp1252(std::string_view utf8, char replacement = '?');
// What Utf8ToCp1252Kept changed of a text.
struct Cp1252Changes {
    size_t referenced = 0; // characters Windows-1252 lacks, kept as references
    size_t malformed = 0;  // malformed sequences, each written as '?'
};
// UTF-8 to Windows-1252 without losing a character: one the code page lacks
// is kept as the character reference a browser sends for it from a
// Windows-1252 page ("&#321;"); a malformed sequence becomes '?'.
// `changes`, when given, has both added to it.
std::string Utf8ToCp1252Kept(std::string_view utf8, Cp1252Changes* changes = nullptr);
// The well-formed UTF-8 character at `pos` (its shortest form, no surrogate,
// nothing above U+10FFFF; an ASCII byte is one): its length in bytes, its
// code point in `cp`; 0 when the bytes there are not one.
size_t Utf8CharacterAt(std::string_view bytes, size_t pos, char32_t& cp);

// Case mapping of single Windows-1252 bytes (letters above 127 included).
char UpperCaseChar(char c);
char LowerCaseChar(char c);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
// Case-insensitive equality under the same mapping.
bool EqualsNoCase(std::string_view a, std::string_view b);
bool EndsWithNoCase(std::string_view text, std::string_view ending);
