#include "base/RtfLexer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// The tokens in a short form: "{" "}" "\b" "\fs-24" "\'e9" "a" (text)
// "\~" (symbol) "bin:xyz" "skip:info"; "~" in front marks a fallback
// character, "!" behind a token with an error, "end" the end of the input.
std::vector<std::string> Lex(std::string_view rtf) {
    std::vector<std::string> out;
    RtfLexer lexer(rtf);
    for (;;) {
        const RtfToken t = lexer.Next();
        std::string s = t.fallback ? "~" : "";
        switch (t.kind) {
        case RtfTokenKind::GroupOpen:
            s += "{";
            break;
        case RtfTokenKind::GroupClose:
            s += "}";
            break;
        case RtfTokenKind::ControlWord:
            s += "\\" + std::string(t.name) + (t.hasParam ? std::to_string(t.param) : "");
            break;
        case RtfTokenKind::ControlSymbol:
            s += "\\" + std::string(t.name);
            break;
        case RtfTokenKind::HexChar: {
            const char hex[] = "0123456789abcdef";
            s += "\\'"s + hex[t.param / 16] + hex[t.param % 16];
            break;
        }
        case RtfTokenKind::Text:
            s += rtf.substr(t.begin, t.end - t.begin);
            break;
        case RtfTokenKind::Binary:
            s += "bin:" + std::string(rtf.substr(t.begin, t.end - t.begin));
            break;
        case RtfTokenKind::SkippedGroup:
            s += "skip:" + std::string(t.name);
            break;
        case RtfTokenKind::End:
            s += "end";
            break;
        }
        if (t.error) s += "!";
        out.push_back(s);
        if (t.kind == RtfTokenKind::End) return out;
    }
}

using Tokens = std::vector<std::string>;

struct Case {
    std::string rtf;
    Tokens tokens;
};

template <size_t N> void ExpectTokens(const Case (&cases)[N]) {
    for (const Case& c : cases)
        EXPECT_EQ(Lex(c.rtf), c.tokens) << c.rtf;
}

} // namespace

TEST(RtfLexer, WordsSymbolsCharactersAndGroups) {
    const Case cases[] = {
        {"{\\rtf1 a}", {"{", "\\rtf1", "a", "}", "end"}},
        // The blank after a word is its delimiter; a second one is text.
        {"\\b  x", {"\\b", " ", "x", "end"}},
        {"\\fs-24\\li0x", {"\\fs-24", "\\li0", "x", "end"}},
        // A hyphen is a sign only before a digit.
        {"\\b-x", {"\\b", "-", "x", "end"}},
        {"\\'e9\\'C4", {"\\'e9", "\\'c4", "end"}},
        // Not a character: the symbol alone, the rest read as it stands.
        {"\\'zy", {"\\'", "z", "y", "end"}},
        {"\\~\\-\\_\\*\\\\\\{\\}", {"\\~", "\\-", "\\_", "\\*", "\\\\", "\\{", "\\}", "end"}},
        // Line ends are no text; after a backslash they are a paragraph mark.
        {"a\r\nb\\\nc", {"a", "b", "\\\n", "c", "end"}},
        {"\xE9\t", {"\xE9", "\t", "end"}},
        {"", {"end"}},
        {"\\" + std::string(32, 'x') + "1", {"\\" + std::string(32, 'x') + "1", "end"}},
        {"\\u1234567890", {"\\u1234567890", "end"}},
    };
    ExpectTokens(cases);
}

TEST(RtfLexer, BinaryDataIsTakenWhole) {
    const Case cases[] = {
        {"\\bin3 {}\\x", {"\\bin3", "bin:{}\\", "x", "end"}},
        {"\\bin0 {", {"\\bin0", "{", "end"}},
        {"\\bin-2 a", {"\\bin-2", "a", "end"}},
        {"\\bin9 ab", {"\\bin9", "bin:ab!", "end"}}, // cut short: what there is, and an error
    };
    ExpectTokens(cases);
}

TEST(RtfLexer, UnicodeFallbacksAreMarked) {
    const Case cases[] = {
        {"\\u8364?x", {"\\u8364", "~?", "x", "end"}},
        {"\\u8364\\'80x", {"\\u8364", "~\\'80", "x", "end"}},
        {"\\uc2\\u8212\\'97\\'97x", {"\\uc2", "\\u8212", "~\\'97", "~\\'97", "x", "end"}},
        {"\\uc0\\u8212 x", {"\\uc0", "\\u8212", "x", "end"}},
        // A control word or symbol counts as one character.
        {"\\u8364\\par x", {"\\u8364", "~\\par", "x", "end"}},
        {"\\u8364\\~x", {"\\u8364", "~\\~", "x", "end"}},
        // \bin and its data count for nothing.
        {"\\u8364\\bin1 zyx", {"\\u8364", "\\bin1", "bin:z", "~y", "x", "end"}},
        // A brace ends the fallback.
        {"\\uc3\\u8364a}b", {"\\uc3", "\\u8364", "~a", "}", "b", "end"}},
        {"\\u8364{a}", {"\\u8364", "{", "a", "}", "end"}},
        // \uc holds in its group and the groups inside it, then reverts.
        {"{\\uc2{\\u1 ab}\\u2 cd}\\u3 ef",
         {"{", "\\uc2", "{", "\\u1", "~a", "~b", "}", "\\u2", "~c", "~d", "}", "\\u3", "~e", "f", "end"}},
        // A fallback character does not act: this \uc changes nothing.
        {"\\u1\\uc3 \\u2 ab", {"\\u1", "~\\uc3", "\\u2", "~a", "b", "end"}},
        // Taken to at most 16; a \u without a number is no character.
        {"\\uc99\\u1 " + std::string(17, 'a'),
         {"\\uc99", "\\u1", "~a", "~a", "~a", "~a", "~a", "~a", "~a", "~a",
          "~a",     "~a",   "~a", "~a", "~a", "~a", "~a", "~a", "a",  "end"}},
        {"\\u a", {"\\u", "a", "end"}},
    };
    ExpectTokens(cases);
}

TEST(RtfLexer, DestinationsNoReaderUsesArePassedOver) {
    const Case cases[] = {
        {"a{\\info{\\title T}}b", {"a", "skip:info", "b", "end"}},
        {"{\\*\\unknowndest x {nested} \\} \\bin2 }} y}z", {"skip:unknowndest", "z", "end"}},
        {"{\r\n\\*\r\n\\generator x}z", {"skip:generator", "z", "end"}},
        {"{\\stylesheet{\\s0 Normal;}}", {"skip:stylesheet", "end"}},
        // Destinations a reader takes in stay, starred or not.
        {"{\\*\\fldinst PAGE}", {"{", "\\*", "\\fldinst", "P", "A", "G", "E", "}", "end"}},
        {"{\\fonttbl{\\f0 A;}}", {"{", "\\fonttbl", "{", "\\f0", "A", ";", "}", "}", "end"}},
        {"{\\*\\bkmkstart p}", {"{", "\\*", "\\bkmkstart", "p", "}", "end"}},
        // Only the group's first word names its destination.
        {"{\\b\\info x}", {"{", "\\b", "\\info", "x", "}", "end"}},
        {"{ \\*\\foo x}", {"{", " ", "\\*", "\\foo", "x", "}", "end"}},
        {"{\\*}", {"{", "\\*", "}", "end"}},
        // Unclosed: passed over to the end.
        {"{\\info{x}", {"skip:info", "end"}},
    };
    ExpectTokens(cases);

    for (std::string_view name : SkippedRtfDestinations()) {
        EXPECT_EQ(RtfDestinationOf(name), RtfDestination::Skipped) << name;
        const std::string rtf = "a{\\" + std::string(name) + "1 x}b";
        EXPECT_EQ(Lex(rtf), (Tokens{"a", "skip:" + std::string(name), "b", "end"})) << rtf;
    }
    EXPECT_EQ(RtfDestinationOf("fonttbl"), RtfDestination::Data);
    EXPECT_EQ(RtfDestinationOf("fldrslt"), RtfDestination::Shown);
    EXPECT_EQ(RtfDestinationOf("par"), RtfDestination::None);
}

TEST(RtfLexer, MalformedInputIsMarkedAndReadOn) {
    const Case cases[] = {
        {"a\\", {"a", "end!"}},
        {"a\\'e", {"a", "end!"}},
        {"\\" + std::string(33, 'x') + " b", {"\\" + std::string(32, 'x') + "!", "x", " ", "b", "end"}},
        {"\\fs12345678901 b", {"\\fs1234567890!", "1", " ", "b", "end"}},
        // An error inside a passed-over group marks the group.
        {"{\\info \\" + std::string(40, 'y') + "}z", {"skip:info!", "z", "end"}},
    };
    ExpectTokens(cases);
}

TEST(RtfLexer, StartsWhereItIsToldAndNeverStalls) {
    RtfLexer lexer("xx{\\b a}", 2);
    EXPECT_EQ(lexer.Next().kind, RtfTokenKind::GroupOpen);
    RtfLexer past("ab", 99);
    EXPECT_EQ(past.Next().kind, RtfTokenKind::End);

    // Every token moves on, and the tokens cover the input but for line ends.
    const std::string alphabet = "{}\\'*abu019 -\r\nc?";
    std::string input;
    for (unsigned i = 0; i < 5000; ++i)
        input += alphabet[(i * 7919u + i / 3) % alphabet.size()];
    RtfLexer all(input);
    size_t at = 0;
    for (RtfToken t = all.Next(); t.kind != RtfTokenKind::End; t = all.Next()) {
        ASSERT_GE(t.begin, at);
        ASSERT_GT(t.end, t.begin);
        for (size_t i = at; i < t.begin; ++i)
            ASSERT_TRUE(input[i] == '\r' || input[i] == '\n') << i;
        at = t.end;
    }
}

TEST(RtfLexer, DeepGroupsArePassedOverWithoutAStack) {
    const std::string deep = "{\\info" + std::string(1000000, '{') + std::string(1000000, '}') + "}x";
    EXPECT_EQ(Lex(deep), (Tokens{"skip:info", "x", "end"}));
}
