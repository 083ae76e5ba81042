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
// The character reference Utf8ToCp1252Kept writes for a character the code
// page lacks ("&#321;": decimal, no leading zero, a code point that is no
// surrogate, at most U+10FFFF, and none Windows-1252 has) at `pos`: its
// length, its code point in `cp`; 0 when the text there is none.
size_t KeptReferenceAt(std::string_view text, size_t pos, char32_t& cp);
// Cp1252ToUtf8 that gives back what Utf8ToCp1252Kept kept: each reference
// it writes becomes its character again.
std::string Cp1252KeptToUtf8(std::string_view bytes);
// Characters Windows-1252 lacks stand in the program's text as the
// references Utf8ToCp1252Kept writes ("&#321;", KeptReferenceAt): a field's width counts
// each at its length, a character count counts it as one.

// The references `value` holds.
size_t CountKeptReferences(std::string_view value);
// The characters of `value`, a reference counting as one.
size_t CharacterCount(std::string_view value);
// Cuts `value` to at most `limit` characters (a reference counting as one);
// true when it was longer.
bool CutToCharacters(std::string& value, size_t limit);

// What FitReferencedText made of a value.
struct ReferenceFit {
    bool fits = true;      // the value is at most `limit` long now
    bool cut = false;      // it was cut to fit
    size_t kept = 0;       // references it holds now
    size_t questioned = 0; // references written as '?'
};

// A value fitted into a field of `limit` bytes: as it is when it fits; else,
// when it holds references and fits with each written as '?', that; else,
// with `mayCut`, cut to at most `limit` bytes where no reference is broken;
// else left as it is, `fits` false (the caller refuses it).
ReferenceFit FitReferencedText(std::string& value, size_t limit, bool mayCut);

// Appends the UTF-8 form of the code point `cp`.
void AppendUtf8(std::string& out, char32_t cp);

// UTF-16 text, given in pieces of any size (a unit or a surrogate pair may
// straddle two), as UTF-8. A unit that is no character (a surrogate without
// its pair, an odd last byte) becomes `noCharacter`.
class Utf16ToUtf8 {
public:
    Utf16ToUtf8(bool bigEndian, std::string_view noCharacter)
        : bigEndian_(bigEndian), noCharacter_(noCharacter) {}
    void Feed(std::string_view bytes, std::string& out);
    // The end of the text: what waits for a piece to come is no character.
    void Finish(std::string& out);

private:
    bool bigEndian_;
    std::string noCharacter_;
    int oddByte_ = -1;  // the first byte of a unit
    char16_t high_ = 0; // a high surrogate waiting for its low one
};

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
