/*
 * Checks the conversions between Windows-1252 and UTF-8, the numeric references that carry
 * characters the code page lacks, the fitting of such text into a limited field, and case mapping.
 * Two tests take their expected values byte by byte from iconv, and the case test adds the C
 * library's Unicode mapping, so those tables are compared with an independent source. The others
 * use hand-written cases whose expected bytes are spelled out. The tests share only the helpers in
 * the unnamed namespace and can run in any order.
 */
#include "base/Encoding.h"

#include <cwctype>
#include <gtest/gtest.h>
#include <iconv.h>
#include <locale.h>
#include <optional>
#include <string>

namespace {

const char32_t kUndefined[] = {0x81, 0x8D, 0x8F, 0x90, 0x9D};

bool IsUndefined(int b) {
    for (char32_t u : kUndefined) {
        if (static_cast<int>(u) == b) return true;
    }
    return false;
}

// The code point glibc's iconv gives for one Windows-1252 byte; nothing for
// the bytes the code page leaves undefined.
std::optional<char32_t> IconvCodePoint(unsigned char byte) {
    // The explicit LE form makes iconv write no byte order mark, so the four bytes of out hold
    // exactly one code point. Opening a descriptor per call keeps conversion state from passing
    // from one byte to the next.
    iconv_t cd = iconv_open("UTF-32LE", "WINDOWS-1252");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    char in = static_cast<char>(byte);
    unsigned char out[4] = {};
    char* inPtr = &in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = 1, outLeft = sizeof out;
    const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return std::nullopt;
    // Joined lowest byte first, whatever the host's byte order: byte 0x80 arrives as AC 20 00 00
    // and gives 0x20AC.
    return static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
}

// What glibc's UTF-8 encoder makes of a code point.
std::string IconvUtf8(char32_t cp) {
    iconv_t cd = iconv_open("UTF-8", "UTF-32LE");
    unsigned char in[4] = {static_cast<unsigned char>(cp), static_cast<unsigned char>(cp >> 8),
                           static_cast<unsigned char>(cp >> 16), static_cast<unsigned char>(cp >> 24)};
    char out[8] = {};
    char* inPtr = reinterpret_cast<char*>(in);
    char* outPtr = out;
    size_t inLeft = 4, outLeft = sizeof out;
    iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // The length comes from the space used, not from a terminator, so U+0000 gives a one-byte
    // string: 8 - 7 = 1. If iconv writes nothing, the result is empty.
    return std::string(out, sizeof out - outLeft);
}

std::string AllBytes() {
    std::string s;
    // The counter is an int because an unsigned char would wrap before reaching 256 and the loop
    // would not end.
    for (int b = 0; b < 256; ++b)
        s += static_cast<char>(b);
    return s;
}

} // namespace

TEST(Encoding, EveryDefinedByteMatchesIconv) {
    for (int b = 0; b < 256; ++b) {
        // The count constructor keeps byte 0 as a string of length one; building from a C string
        // would give an empty one.
        const std::string byte(1, static_cast<char>(b));
        const std::optional<char32_t> cp = IconvCodePoint(static_cast<unsigned char>(b));
        if (IsUndefined(b)) {
            EXPECT_FALSE(cp.has_value()) << b;
            // Undefined bytes travel as the C1 control of the same value.
            EXPECT_EQ(Cp1252ToUtf8(byte), IconvUtf8(static_cast<char32_t>(b))) << b;
            continue;
        }
        // ASSERT rather than EXPECT, since the lines below dereference cp.
        ASSERT_TRUE(cp.has_value()) << b;
        EXPECT_EQ(Cp1252ToUtf8(byte), IconvUtf8(*cp)) << "byte " << b;
        EXPECT_EQ(Utf8ToCp1252(IconvUtf8(*cp)), byte) << "byte " << b;
    }
}

TEST(Encoding, RoundTripKeepsEveryByte) {
    const std::string all = AllBytes();
    // This includes the undefined bytes: 0x81 becomes U+0081 and must come back as 0x81.
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
    EXPECT_EQ(Cp1252ToUtf8("Caf\xE9 \x80 5"), "Caf\xC3\xA9 \xE2\x82\xAC 5");
}

TEST(Encoding, Utf8ToCp1252Replacements) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string expected;
    };
    // The number of '?' depends on how far a sequence is valid. E2 82 is a correct start that
    // breaks off, so it yields one. In E0 80 AF the 80 may not follow E0, so no byte belongs to a
    // valid start and each yields its own. Literals are split where the next letter is a hex
    // digit, which the \x escape would otherwise swallow.
    const Case cases[] = {
        {"plain ascii", "Study 1", "Study 1"},
        {"latin letters", "\xC3\xA0\xC3\xBF\xC5\xA0", "\xE0\xFF\x8A"},
        {"euro and quotes", "\xE2\x82\xAC\xE2\x80\x9Cx\xE2\x80\x9D", "\x80\x93x\x94"},
        {"not in the code page",
         "a\xE4\xB8\xAD"
         "b",
         "a?b"},
        {"four-byte character", "\xF0\x9F\x98\x80", "?"},
        {"U+0080 has no byte (0x80 is the euro)", "\xC2\x80", "?"},
        {"lone continuation byte", "a\x80z", "a?z"},
        {"truncated sequence is one replacement", "a\xE2\x82", "a?"},
        {"truncated sequence before ascii", "\xE2\x82z", "?z"},
        {"overlong slash", "\xC0\xAF", "??"},
        {"overlong three-byte", "\xE0\x80\xAF", "???"},
        {"surrogate", "\xED\xA0\x80", "???"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"invalid lead byte", "\xFF", "?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8ToCp1252(c.utf8), c.expected) << c.name;
    EXPECT_EQ(Utf8ToCp1252("x\xE4\xB8\xAD", '_'), "x_");
}

// Characters the code page lacks are kept as references, malformed
// sequences become one '?' each; both are counted.
TEST(Encoding, Utf8ToCp1252KeptKeepsWhatTheCodePageLacks) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string expected;
        size_t referenced, malformed;
    };
    // References are decimal code points: C5 81 is U+0141, hence &#321;. U+0080 needs one too,
    // because byte 0x80 already means the euro sign.
    const Case cases[] = {
        {"plain ascii", "Study 1", "Study 1", 0, 0},
        {"held by the code page", "\xC3\xA9\xE2\x82\xAC", "\xE9\x80", 0, 0},
        {"Polish city",
         "\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "&#321;\xF3"
         "d&#378;",
         2, 0},
        {"four-byte character", "a\xF0\x9F\x98\x80", "a&#128512;", 1, 0},
        {"U+0080 has no byte", "\xC2\x80", "&#128;", 1, 0},
        {"Latin-1 byte", "caf\xE9", "caf?", 0, 1},
        {"truncated sequence is one", "a\xE2\x82z", "a?z", 0, 1},
        {"surrogate", "\xED\xA0\x80", "???", 0, 3},
        {"both", "\xE4\xB8\xAD\xFF", "&#20013;?", 1, 1},
    };
    for (const Case& c : cases) {
        Cp1252Changes changes;
        changes.referenced = 5; // added to, not replaced
        EXPECT_EQ(Utf8ToCp1252Kept(c.utf8, &changes), c.expected) << c.name;
        EXPECT_EQ(changes.referenced, 5 + c.referenced) << c.name;
        EXPECT_EQ(changes.malformed, c.malformed) << c.name;
    }
    // The counter argument may be omitted. No byte of the code page, defined or not, turns into a
    // reference or '?'.
    EXPECT_EQ(Utf8ToCp1252Kept(Cp1252ToUtf8(AllBytes())), AllBytes());
}

// What Utf8ToCp1252Kept keeps comes back whole; text that only looks like
// one of its references (a character the code page has, a leading zero, a
// surrogate, past U+10FFFF, no semicolon) stays as it is.
TEST(Encoding, KeptReferencesComeBackAsTheirCharacters) {
    // Each text must be well-formed UTF-8, as a malformed sequence would become '?' and could not
    // come back.
    const std::string texts[] = {
        "\xC5\x81\xC3\xB3"
        "d\xC5\xBA",
        "a\xF0\x9F\x98\x80z",
        "\xC2\x80",
        "\xE6\x97\xA5 &#65;",
        "&#0321; &#55296; &#1114112; &#321 &#; &",
        "caf\xC3\xA9 \xE2\x82\xAC",
    };
    for (const std::string& t : texts)
        EXPECT_EQ(Cp1252KeptToUtf8(Utf8ToCp1252Kept(t)), t) << t;
    // 1114111 is 0x10FFFF, the largest number accepted as a reference.
    EXPECT_EQ(Cp1252KeptToUtf8("&#321;&#1114111;"), "\xC5\x81\xF4\x8F\xBF\xBF");
}

// A value fitted into a field: whole when it fits, its references as '?'
// when that fits, else cut where no reference breaks, or refused.
TEST(Encoding, ReferencesFitAFieldWhole) {
    // Four characters in 14 bytes: 6 + 1 + 1 + 6. With '?' for each reference it takes 4 bytes.
    const std::string lodz = "&#321;\xF3"
                             "d&#378;";
    // Questioning is tried before cutting, even when cutting is allowed: "ab&#128512;cd" has 13
    // bytes, and at limit 11 it becomes the 5-byte "ab?cd". A cut starts from the original text,
    // not the questioned one: 26 bytes at limit 10 keep ab, the first reference and two letters, 2
    // + 6 + 2. At limit 7 that reference would end at byte 8, so it is dropped whole. A refused
    // value stays unchanged.
    const struct {
        std::string value;
        size_t limit;
        bool mayCut;
        std::string result;
        bool fits, cut;
        size_t kept, questioned;
    } cases[] = {
        {lodz, 14, false, lodz, true, false, 2, 0},
        {lodz, 5, false,
         "?\xF3"
         "d?",
         true, false, 0, 2},
        {lodz, 3, false, lodz, false, false, 2, 0},
        {lodz, 3, true, "", true, true, 0, 0},
        {"ab" + lodz + std::string(10, 'x'), 10, true,
         "ab&#321;\xF3"
         "d",
         true, true, 1, 0},
        {"ab" + lodz + std::string(10, 'x'), 9, true, "ab&#321;\xF3", true, true, 1, 0},
        {"ab" + lodz + std::string(10, 'x'), 7, true, "ab", true, true, 0, 0},
        {"ab&#128512;cd", 11, true, "ab?cd", true, false, 0, 1},
        {"abcdef", 4, true, "abcd", true, true, 0, 0},
        {"abcdef", 4, false, "abcdef", false, false, 0, 0},
        // Not a reference of a character the code page lacks: plain text.
        {"&#65;&#65;", 7, true, "&#65;&#", true, true, 0, 0},
    };
    for (const auto& c : cases) {
        // FitReferencedText rewrites its argument, so it gets a copy and c.value stays available
        // for the failure messages.
        std::string value = c.value;
        const ReferenceFit fit = FitReferencedText(value, c.limit, c.mayCut);
        EXPECT_EQ(value, c.result) << c.value << " in " << c.limit;
        EXPECT_EQ(fit.fits, c.fits) << c.value << " in " << c.limit;
        EXPECT_EQ(fit.cut, c.cut) << c.value << " in " << c.limit;
        EXPECT_EQ(fit.kept, c.kept) << c.value << " in " << c.limit;
        EXPECT_EQ(fit.questioned, c.questioned) << c.value << " in " << c.limit;
    }
    std::string value = lodz + "x";
    // A reference counts as one character, so these 15 bytes are five characters. Cutting to four
    // removes only the x, and a second cut returns false because nothing is left to remove.
    EXPECT_EQ(CharacterCount(value), 5u);
    EXPECT_TRUE(CutToCharacters(value, 4));
    EXPECT_EQ(value, lodz);
    EXPECT_FALSE(CutToCharacters(value, 4));
    EXPECT_EQ(CountKeptReferences(value), 2u);
}

TEST(Encoding, CaseMappingOfLetters) {
    struct Pair {
        unsigned char lower, upper;
    };
    // Most pairs lie 0x20 apart, but 0xFF and 0x9F are 0x60 apart and the last three pairs 0x10,
    // so a fixed offset would fail here.
    const Pair pairs[] = {{'a', 'A'},   {'z', 'Z'},   {0xE0, 0xC0}, {0xE9, 0xC9}, {0xFE, 0xDE},
                          {0xFF, 0x9F}, {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}};
    for (const Pair& p : pairs) {
        EXPECT_EQ(static_cast<unsigned char>(UpperCaseChar(static_cast<char>(p.lower))), p.upper)
            << int(p.lower);
        EXPECT_EQ(static_cast<unsigned char>(LowerCaseChar(static_cast<char>(p.upper))), p.lower)
            << int(p.upper);
    }
    // No case partner in the code page: divide and multiply signs, sharp s, micro sign.
    const unsigned char caseless[] = {0xF7, 0xD7, 0xDF, 0xB5, '1', '^', 0x80};
    for (unsigned char c : caseless) {
        EXPECT_EQ(static_cast<unsigned char>(UpperCaseChar(static_cast<char>(c))), c) << int(c);
        EXPECT_EQ(static_cast<unsigned char>(LowerCaseChar(static_cast<char>(c))), c) << int(c);
    }
    EXPECT_EQ(UpperCase("caf\xE9 \xFF\x9A 12"), "CAF\xC9 \x9F\x8A 12");
    EXPECT_EQ(LowerCase("CAF\xC9 \x9F\x8A 12"), "caf\xE9 \xFF\x9A 12");
    EXPECT_TRUE(EqualsNoCase("Stra\xDF"
                             "e \xC0",
                             "STRA\xDF"
                             "E \xE0"));
    EXPECT_FALSE(EqualsNoCase("abc", "abd"));
    EXPECT_FALSE(EqualsNoCase("abc", "abcd"));
    EXPECT_TRUE(EndsWithNoCase("Study.COD", ".cod"));
    EXPECT_TRUE(EndsWithNoCase("caf\xC9", "\xE9"));
    // An empty suffix matches; below, a suffix longer than the text does not, and a trailing space
    // is not ignored.
    EXPECT_TRUE(EndsWithNoCase("x", ""));
    EXPECT_FALSE(EndsWithNoCase("cod", ".cod"));
    EXPECT_FALSE(EndsWithNoCase("Study.cod ", ".cod"));
}

// Cross-check of the whole table against the C library's Unicode case
// mapping: a byte maps to the byte of its partner when the code page has one.
TEST(Encoding, CaseMappingAgreesWithUnicode) {
    // A separate locale object passed to the _l functions leaves the process's own locale
    // untouched for other tests.
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    ASSERT_NE(utf8, static_cast<locale_t>(nullptr));
    for (int b = 0; b < 256; ++b) {
        const std::optional<char32_t> cp = IconvCodePoint(static_cast<unsigned char>(b));
        if (!cp) continue;
        // Turns a mapped code point back into a byte, with '\0' marking one the code page lacks;
        // then the byte itself is expected. 0xFF maps to U+0178 and so to 0x9F, while the capital
        // of 0xB5 is U+039C, which has no byte, so 0xB5 stays. Byte 0 also gives '\0' and falls
        // back to itself, which is the same value.
        auto expect = [&](wint_t mapped) {
            const std::string back = Utf8ToCp1252(IconvUtf8(static_cast<char32_t>(mapped)), '\0');
            return (back.size() == 1 && back[0] != '\0') ? back[0] : static_cast<char>(b);
        };
        EXPECT_EQ(UpperCaseChar(static_cast<char>(b)), expect(towupper_l(static_cast<wint_t>(*cp), utf8)))
            << b;
        EXPECT_EQ(LowerCaseChar(static_cast<char>(b)), expect(towlower_l(static_cast<wint_t>(*cp), utf8)))
            << b;
    }
    freelocale(utf8);
}
