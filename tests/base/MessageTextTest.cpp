// A message names paths as the file system has them (UTF-8) among the
// program's own Windows-1252 text: both leave the program as the characters
// they are.

#include <gtest/gtest.h>

#include <string>

#include "base/MessageText.h"
#include "base/RtfText.h"

namespace {

TEST(MessageText, PathsKeepTheirCharactersAndTheRestIsWindows1252) {
    const struct {
        std::string text;
        std::string utf8;
    } cases[] = {
        {"Cannot open /home/ana/\xc5\x81\xc3\xb3\x64\xc5\xba/P.dat", "Cannot open /home/ana/Łódź/P.dat"},
        {"Caf\xe9 \x80 5", "Café € 5"},                                                 // Windows-1252 alone
        {"Label \xe9t\xe9 in /d/\xc5\x81\xc3\xb3\x64\xc5\xba", "Label été in /d/Łódź"}, // both in one message
        {"/d/\xe6\x9d\xb1\xe4\xba\xac/\xd0\x9a\xd0\xbe\xd1\x82", "/d/東京/Кот"},        // other scripts
        {"/d/\xf0\x9f\x98\x80", "/d/😀"},                                                // four bytes
        {"\xc0\xaf and \xc5", "À¯ and Å"}, // no well-formed UTF-8: Windows-1252
        {"plain", "plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageTextToUtf8(c.text), c.utf8) << c.text;
}

TEST(MessageText, InRtfAPathsCharactersAreUnicodeAndTheRestAsEscapeRtfText) {
    const struct {
        std::string text;
        std::string rtf;
    } cases[] = {
        {"/d/\xc5\x81\xc3\xb3\x64\xc5\xba/P.dat", "/d/\\u321?\\u243?d\\u378?/P.dat"},
        {"/d/\xe6\x9d\xb1/\xd0\x9a", "/d/\\u26481?/\\u1050?"},
        {"\xef\xbf\xbd", "\\u-3?"},                  // above 32767: a negative number
        {"\xf0\x9f\x98\x80", "\\u-10179?\\u-8704?"}, // beyond 16 bits: a surrogate pair
        {"Caf\xe9 {x}\\ \xc5\r\nnext", "Caf\\'e9 \\{x\\}\\\\ \\'c5\\line next"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeRtfMessage(c.text), c.rtf) << c.text;
    // Text without UTF-8 comes out as EscapeRtfText writes it.
    const std::string cp1252 = "Mean \xb1 SD {\\} \t\x01 caf\xe9";
    EXPECT_EQ(EscapeRtfMessage(cp1252), EscapeRtfText(cp1252));
}

} // namespace
