#pragma once
// The tokens of an RTF document, for every reader of RTF in the program (the
// document layer's reader and the heading templates): groups, control words
// with their parameters, control symbols, "\'hh" characters, text bytes and
// "\bin" data.
//
// The lexer also does what every reader would otherwise repeat:
//  - a group that is a destination no reader here uses (the one list below, or
//    any "{\*\name" destination it does not know) comes as one SkippedGroup
//    token, its content unread;
//  - the characters standing in for a "\uN" (as many as the "\ucN" in force
//    in the group says) come marked as `fallback`; braces end them.
// Malformed input does not stop the lexer: the token where it shows carries a
// message in `error`, and reading goes on as far as it sensibly can, so that
// a strict reader can stop there and a lenient one read on.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

enum class RtfTokenKind {
    GroupOpen,
    GroupClose,
    ControlWord,   // name: its letters; hasParam/param: its number
    ControlSymbol, // name: the one character after the backslash
    HexChar,       // "\'hh": param is the byte
    Text,          // one byte, at begin
    Binary,        // the bytes of "\binN", begin..end
    SkippedGroup,  // a whole group passed over; name: its destination
    End,           // the end of the input (error: it came too soon)
};

struct RtfToken {
    RtfTokenKind kind = RtfTokenKind::End;
    size_t begin = 0; // where the token stands in the input, end exclusive
    size_t end = 0;
    std::string_view name;
    bool hasParam = false;
    int64_t param = 0;
    bool fallback = false;       // stands in for the "\u" before it
    const char* error = nullptr; // what is wrong with the input here
};

inline constexpr size_t kMaxRtfWordLetters = 32;
inline constexpr size_t kMaxRtfParamDigits = 10;
inline constexpr int kMaxRtfFallbackCount = 16; // the highest "\uc" taken

class RtfLexer {
public:
    // Reads `input` from `start` (a byte offset).
    explicit RtfLexer(std::string_view input, size_t start = 0);

    RtfToken Next();

private:
    RtfToken Scan();
    bool SkipsGroupAt(size_t afterBrace, std::string_view& name) const;
    RtfToken SkipGroup(const RtfToken& open, std::string_view name);

    std::string_view in_;
    size_t pos_ = 0;
    size_t binaryLeft_ = 0; // "\binN" data still to come as one token
    std::vector<int> uc_;   // the "\uc" in force, one entry per open group
    int fallbackLeft_ = 0;  // characters still standing in for a "\u"
};

// What the readers here do with a destination.
enum class RtfDestination {
    None,    // not a destination they know
    Skipped, // passed over unread (the lexer does it)
    Data,    // read for what it describes, never shown: fonts, colours,
             // picture data, a field's instruction, a bookmark's name, a
             // nested table's row definition
    Shown,   // its content shows: a field's result, a shape's picture, an
             // object's result
};
RtfDestination RtfDestinationOf(std::string_view name);

// The destinations passed over unread, in one list.
std::span<const std::string_view> SkippedRtfDestinations();
