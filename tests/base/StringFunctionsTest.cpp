/*
 * Runs the string helpers over tables of inputs with known results, and over each of the 256 byte
 * values for the character tests. Positions in and out are 1-based, so 0 is free to mean "not
 * found". The trims are also checked by address, because they return views into the caller's text
 * rather than copies. Bytes above 127 run through many rows: the case and letter helpers must know
 * ASCII only. A failed EXPECT prints its input and lets the loop go on to the next row.
 */
#include "base/StringFunctions.h"
#include "base/AsciiCase.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace std::string_literals;

TEST(StringFunctions, TrimsRemoveSpacesOnly) {
    struct Case {
        std::string text, both, left, right;
    };
    // Columns follow the struct: text, both ends trimmed, left only, right only. The last row
    // needs the s suffix, since a string built from a plain literal would end at the zero byte.
    const Case cases[] = {
        {"  Y! ", "Y!", "Y! ", "  Y!"},
        {"   ", "", "", ""},
        {"", "", "", ""},
        {"a", "a", "a", "a"},
        {" a b ", "a b", "a b ", " a b"},
        // Tabs, line ends and no-break spaces are text.
        {"\tY", "\tY", "\tY", "\tY"},
        {" \t ", "\t", "\t ", " \t"},
        {"x\r\n ", "x\r\n", "x\r\n ", "x\r\n"},
        {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},
        {" \0 "s, "\0"s, "\0 "s, " \0"s},
    };
    // Both sets of names must give the same three results, so a change to one trim has to reach
    // its counterpart.
    for (const Case& c : cases) {
        EXPECT_EQ(TrimBlanks(c.text), c.both) << '"' << c.text << '"';
        EXPECT_EQ(TrimLeftBlanks(c.text), c.left) << '"' << c.text << '"';
        EXPECT_EQ(TrimRightBlanks(c.text), c.right) << '"' << c.text << '"';
        EXPECT_EQ(Trim(c.text), c.both) << '"' << c.text << '"';
        EXPECT_EQ(LTrim(c.text), c.left) << '"' << c.text << '"';
        EXPECT_EQ(RTrim(c.text), c.right) << '"' << c.text << '"';
        // A text is all blanks exactly when trimming both ends leaves nothing. That makes the
        // empty text true and " \t " false, because its tab remains.
        EXPECT_EQ(IsAllBlanks(c.text), c.both.empty()) << '"' << c.text << '"';
    }
}

TEST(StringFunctions, TrimmedViewsPointIntoTheText) {
    const std::string text = "  abc  ";
    // The view borrows the memory of text, so text is a named variable that outlives it; a view of
    // a temporary string would dangle.
    const std::string_view view = TrimBlanks(text);
    // Two leading spaces are skipped without copying, so the view starts at offset 2.
    EXPECT_EQ(view.data(), text.data() + 2);
    EXPECT_EQ(TrimRightBlanks(text).data(), text.data());
    // Trimming the left leaves the end alone: offset 2 plus the 5 characters of "abc  " is 7, the
    // size of text.
    EXPECT_EQ(TrimLeftBlanks(text).data() + TrimLeftBlanks(text).size(), text.data() + text.size());
}

// The lead and trail sets are separate arguments, and a character inside the text stays even when
// it is in both, as the tab of "a\tb" shows.
TEST(StringFunctions, TrimAnyTakesTheNamedCharactersFromEachEnd) {
    struct Case {
        std::string text, lead, trail, trimmed;
    };
    const Case cases[] = {
        {" \tname=x\r", " \t\r", " \t\r", "name=x"},
        // A leading CR stays when only the end takes it (a topline's heading).
        {"\r\t head \t\r", " \t", " \t\r", "\r\t head"},
        {"\t \r\n", " \t\r\n", " \t\r\n", ""},
        {"", " ", " ", ""},
        {"a\tb", " \t", " \t", "a\tb"},
        {"\v\fx\n", std::string(kWhiteSpace), std::string(kWhiteSpace), "x"},
        {"\xA0x ", " ", " ", "\xA0x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrimAny(c.text, c.lead, c.trail), c.trimmed) << '"' << c.text << '"';
    // The trail set can be left out. Both tabs go, and the result is again a view into text, here
    // from offset 2.
    const std::string text = "\t\tabc";
    EXPECT_EQ(TrimAny(text, "\t").data(), text.data() + 2);
}

TEST(StringFunctions, AsciiUpperCaseChangesOnlyAToZ) {
    // The signs @ [ ` { sit directly beside A, Z, a and z in ASCII, so a range test that is off by
    // one would change one of them.
    EXPECT_EQ(AsciiUpperCase("abc-XYZ_09 z\xe0\xE9\xff [a]@`{"), "ABC-XYZ_09 Z\xe0\xE9\xff [A]@`{");
    EXPECT_EQ(AsciiUpperCase(""), "");
}

TEST(StringFunctions, CharacterTests) {
    // The loop counts in int, because a char counter could never reach 256 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b) {
        // Where char is signed, bytes from 128 up turn negative here. The expected values are
        // worked out from b, so they do not depend on that sign.
        const char c = static_cast<char>(b);
        const bool digit = b >= '0' && b <= '9';
        const bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
        EXPECT_EQ(IsDigit(c), digit) << b;
        EXPECT_EQ(IsAsciiLetter(c), letter) << b; // "\xE9" is no letter here
        // -1 means "no hex digit"; 0 cannot, as it is the value of '0'.
        int hex = -1;
        if (digit) hex = b - '0';
        if (b >= 'A' && b <= 'F') hex = b - 'A' + 10;
        if (b >= 'a' && b <= 'f') hex = b - 'a' + 10;
        EXPECT_EQ(HexDigitValue(c), hex) << b;
    }
    // This is checked while compiling, so the helpers must stay constexpr.
    static_assert(IsDigit('7') && !IsDigit('x') && HexDigitValue('f') == 15);
}

TEST(StringFunctions, Positions) {
    struct Case {
        std::string text, pattern;
        size_t start, position;
    };
    // The start limits where a match may begin: from 3, the BC at 2 is passed over and the one at
    // 5 is found. An empty pattern is found as far as one place past the end, which is 4 for
    // "ABC"; from 5 on the result is 0.
    const Case inStr[] = {
        {"ABCABC", "BC", 1, 2}, {"ABCABC", "BC", 2, 2}, {"ABCABC", "BC", 3, 5},
        {"ABCABC", "BC", 6, 0}, {"ABCABC", "bc", 1, 0}, // with regard to case
        {"ABC", "", 2, 2},                              // an empty pattern is found where the search starts
        {"ABC", "", 4, 4},      {"ABC", "", 5, 0},      {"ABC", "A", 0, 1}, // a start before 1 counts from 1
        {"", "A", 1, 0},
    };
    for (const Case& c : inStr)
        EXPECT_EQ(InStr(c.text, c.pattern, c.start), c.position)
            << c.text << " " << c.pattern << " " << c.start;

    // Here the pattern is a set of single characters. From 3 in "A+B*C" the first member met is
    // the * at 4. An empty set finds nothing, unlike the empty pattern of InStr.
    const Case inStrAny[] = {
        {"A+B*C", "+-*/", 1, 2}, {"A+B*C", "+-*/", 3, 4}, {"A+B*C", "+-*/", 5, 0},
        {"A+B*C", "", 1, 0},     {"A+B", "+", 9, 0},
    };
    for (const Case& c : inStrAny)
        EXPECT_EQ(InStrAny(c.text, c.pattern, c.start), c.position) << c.text << " " << c.start;

    EXPECT_EQ(InStrRev("A.B.C", "."), 4u);
    EXPECT_EQ(InStrRev("A.B.C", "x"), 0u);
    // The search runs from the right, so an empty pattern is found just past the last character:
    // length 3 plus 1.
    EXPECT_EQ(InStrRev("ABC", ""), 4u);
    EXPECT_EQ(InStrRev("", "A"), 0u);
}

TEST(StringFunctions, PiecesOfAText) {
    struct Case {
        size_t start, length;
        std::string mid;
    };
    // A length beyond the end is cut to what is left, and npos takes the whole rest. A start of 0
    // counts as 1 and does not shorten the piece, so {0, 2} still gives "AB".
    const Case mids[] = {
        {1, 3, "ABC"}, {2, 2, "BC"}, {4, std::string_view::npos, "DEF"}, {6, 9, "F"}, {7, 1, ""},
        {0, 2, "AB"},  {3, 0, ""},
    };
    for (const Case& c : mids)
        EXPECT_EQ(Mid("ABCDEF", c.start, c.length), c.mid) << c.start << " " << c.length;
    EXPECT_EQ(Mid("ABCDEF", 3), "CDEF");
    EXPECT_EQ(Left("ABC", 2), "AB");
    EXPECT_EQ(Left("ABC", 9), "ABC");
    EXPECT_EQ(Left("ABC", 0), "");
    EXPECT_EQ(Right("ABC", 2), "BC");
    EXPECT_EQ(Right("ABC", 9), "ABC");
    EXPECT_EQ(Right("ABC", 0), "");
}

TEST(StringFunctions, ReplaceAllAndCount) {
    struct Case {
        std::string text, pattern, with, result;
    };
    // In the first row the replacement contains the pattern. Searching the result again would find
    // the comma of ",V" each time and never finish.
    const Case cases[] = {
        {"a,b,c", ",", ",V", "a,Vb,Vc"},
        {"aaaa", "aa", "a", "aa"}, // the result is not searched again
        {"a - b -c", " -", "-", "a- b-c"},
        {"abc", "", "x", "abc"}, // an empty pattern changes nothing
        {"abc", "x", "y", "abc"},
        {"MEANMEAN", "MEAN", "", ""},
        {"", "a", "b", ""},
        {"a\r\nb\r\n", "\r\n", "^^", "a^^b^^"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.with), c.result) << c.text;

    EXPECT_EQ(CountChar("a,b,,c", ','), 3u);
    EXPECT_EQ(CountChar("", ','), 0u);
    EXPECT_EQ(CountChar("\xE9\xE9", '\xE9'), 2u);
}

TEST(StringFunctions, SplitLines) {
    using Lines = std::vector<std::string_view>;
    // The table owns the texts. The views SplitLines returns point at characters it does not own,
    // so the strings must stay alive until the comparison is done.
    const std::pair<std::string, Lines> cases[] = {
        {"a\r\nb\nc", {"a", "b", "c"}},
        {"a\n", {"a"}},       // no empty line after the last line end
        {"a\n\n", {"a", ""}}, // but an empty line before it
        {"\r\n", {""}},
        {"", {}},
        {"a\rb\n", {"a\rb"}}, // a lone CR is text
        {"a\r\r\n", {"a\r"}},
    };
    for (const auto& [text, lines] : cases)
        EXPECT_EQ(SplitLines(text), lines) << text;
}

// Only A-Z change: the accented capitals of Windows-1252 (\xC0, \xC9) and
// every other byte stay, which is what names, keys and markup want.
TEST(StringFunctions, AsciiLowerCaseChangesOnlyAToZ) {
    EXPECT_EQ(AsciiLowerCase("WWW.Example.ORG/Cgi-Bin"), "www.example.org/cgi-bin");
    // The T between two \xC9 bytes is lowered while they stay, so each byte is judged by itself.
    EXPECT_EQ(AsciiLowerCase("\xC0 LA \xC9T\xC9 [Z]@`{"), "\xC0 la \xC9t\xC9 [z]@`{");
    EXPECT_EQ(AsciiLowerCase(""), "");
}
