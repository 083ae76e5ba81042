/*
 * Checks the helpers for paths, text edits, HTML, Soundex, column names, dates and dialog filters.
 * Many of them change the string they are given, so the loops copy a table entry into a local
 * before the call and compare that local afterwards. Where a table would cover too little, the
 * results are held against a second calculation: Unescape for the random HTML texts, a base 26
 * loop for column names and std::chrono for dates.
 */
#include "base/TextHelpers.h"

#include <chrono>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// One row serves both split functions: they share the expected folder and differ only in whether
// the name keeps its extension.
struct SplitCase {
    std::string path;
    std::string folder;
    std::string name;
    std::string nameWithExtension;
};

// Undoes the five escapes EscapeHTML makes (and nothing else).
std::string Unescape(const std::string& html) {
    std::string out;
    // The header has no increment: each pass moves i either past a whole escape or by one
    // character.
    for (size_t i = 0; i < html.size();) {
        bool replaced = false;
        static const std::pair<std::string, char> kEscapes[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
        for (const auto& [e, c] : kEscapes) {
            // Near the end of html, compare takes only the characters that are left; a shorter
            // piece is unequal, so this cannot read past the end.
            if (html.compare(i, e.size(), e) == 0) {
                out += c;
                // Jumping over the whole escape keeps its result from being read again: "&amp;lt;"
                // becomes "&lt;" and not "<".
                i += e.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += html[i++];
    }
    return out;
}

// Takes the text by value, because EscapeHTML works in place and the tests still need the original
// to compare and print.
std::string Escaped(std::string text) {
    EscapeHTML(text);
    return text;
}

} // namespace

TEST(SplitPath, FolderAndBaseName) {
    // The folder comes without its closing separator, except for the root "/", which would
    // otherwise be empty. Only the last dot starts the extension, so "a.b.cod" has the name "a.b".
    const SplitCase cases[] = {
        {"C:\\Data\\Study.cod", "C:\\Data", "Study", "Study.cod"},
        {"C:Study.cod", "C:", "Study", "Study.cod"},
        {"a.b.cod", "", "a.b", "a.b.cod"},
        {"C:\\Data\\", "C:\\Data", "", ""},
        {"Study", "", "Study", "Study"},
        {"C:\\My.Folder\\Study", "C:\\My.Folder", "Study", "Study"}, // a dot in the folder is no extension
        {"\\\\server\\share\\x.dat", "\\\\server\\share", "x", "x.dat"},
        // Linux paths: "/" separates, and without a drive ":" is part of a name.
        {"/home/me/Studies/Study.cod", "/home/me/Studies", "Study", "Study.cod"},
        {"/home/me/a:b/Study.cod", "/home/me/a:b", "Study", "Study.cod"},
        {"/Study.cod", "/", "Study", "Study.cod"},
        {"Sub/Study.cod", "Sub", "Study", "Study.cod"},
        {"", "", "", ""},
    };
    for (const SplitCase& c : cases) {
        // The old contents show that both outputs are always written, even when the result is
        // empty.
        std::string folder = "stale", name = "stale";
        SplitPath(c.path, folder, name);
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        // folder and name still hold the results of the first call, so this one has to overwrite
        // them as well.
        SplitPathWithExtension(c.path, folder, name);
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(name, c.nameWithExtension) << c.path;
    }
}

TEST(ShortenPath, DisplayForms) {
    struct Case {
        std::string path;
        std::string projectPath;
        std::string expected;
    };
    // The extension is dropped, and a deep folder keeps its last two levels behind the dots.
    // D:\A\B\C becomes D:\...\B\C because the drive differs from the project's; on the project's
    // own drive the letter goes too. "C:x.cod" gains a separator between drive and name.
    const Case cases[] = {
        {"C:\\Studies\\2024\\Q1\\x.cod", "C:\\Studies", "...\\2024\\Q1\\x"},
        {"D:\\A\\B\\C\\x.cod", "C:\\Studies", "D:\\...\\B\\C\\x"},
        {"c:\\a\\b\\c\\x.cod", "C:\\Studies", "...\\b\\c\\x"}, // same drive in other capitals
        {"C:\\STUDIES\\x.cod", "c:\\studies", "x"},            // the project folder in other capitals
        {"C:\\Other\\x.cod", "C:\\Studies", "C:\\Other\\x"},   // one "\": the whole folder
        {"C:x.cod", "C:\\Studies", "C:\\x"},                   // no "\" in the folder
        {"/home/me/Studies/x.cod", "/home/me/Studies", "x"},
        {"/home/me/Surveys/2024/x.cod", "/home/me/Studies", ".../Surveys/2024/x"},
        {"/srv/a/b/c/x.cod", "C:\\Studies", ".../b/c/x"}, // no drives on Linux
        {"/srv/x.cod", "/home/me", "/srv/x"},
        {"/x.cod", "/home/me", "/x"},
    };
    for (const Case& c : cases) {
        // ShortenPath overwrites its first argument, so it gets a copy and the failure message can
        // still show the original.
        std::string path = c.path;
        ShortenPath(path, c.projectPath);
        EXPECT_EQ(path, c.expected) << c.path << " in " << c.projectPath;
    }
}

TEST(FindLast, PositionsAndCase) {
    std::string text = "HP,winspool,LPT1:", search = ",";
    EXPECT_EQ(FindLast(text, search, 1, false), 12);
    // The last argument makes the position count from the right end. "LPT1:" has 5 characters, so
    // the comma before it is number 6 from the right, the same comma that is number 12 from the
    // left.
    EXPECT_EQ(FindLast(text, search, 1, true), 6);

    // Case flag 0: both texts come back in capitals.
    text = "abcABCabc";
    // With case ignored, "Bc" matches the last "bc", at 8. The arguments must be variables, since
    // the call writes to both.
    search = "Bc";
    EXPECT_EQ(FindLast(text, search, 0, false), 8);
    EXPECT_EQ(text, "ABCABCABC");
    EXPECT_EQ(search, "BC");

    // The call above left text in capitals, so it is set again before the search with regard to
    // case. That search passes over the small "bc" at 8 and finds "BC" at 5.
    text = "abcABCabc";
    search = "BC";
    EXPECT_EQ(FindLast(text, search, 1, false), 5);
    EXPECT_EQ(text, "abcABCabc");
    search = "xyz";
    // Not found is 0 when counting from the right as well.
    EXPECT_EQ(FindLast(text, search, 1, true), 0);
    search = "";
    // An empty search text gives 0 here, whereas InStrRev gives the length plus 1; the two cannot
    // be exchanged without care.
    EXPECT_EQ(FindLast(text, search, 1, false), 0);

    EXPECT_EQ(FindLastDot("a.b.cod"), 4);
    EXPECT_EQ(FindLastDot("abc"), 0);
    EXPECT_EQ(FindLastDot(""), 0);
}

TEST(TextEdits, ReplaceFirstLineValueAndCharCode) {
    std::string text = "one two one";
    ReplaceFirst(text, "one", "1");
    EXPECT_EQ(text, "1 two one");
    ReplaceFirst(text, "ONE", "x"); // with regard to case
    EXPECT_EQ(text, "1 two one");
    // An empty search text must leave the text alone, although std::string::find would report it
    // at position 0.
    ReplaceFirst(text, "", "x");
    EXPECT_EQ(text, "1 two one");

    text = "Name = Q1\r\nFORMAT = N2\r\nStart = 3";
    // The label is found in any capitals and keeps its own spelling. The new value goes directly
    // behind it and replaces everything up to the CR LF, so the space after "=" has to be part of
    // the value.
    ReplaceLineValue(text, "format =", " N5.1");
    EXPECT_EQ(text, "Name = Q1\r\nFORMAT = N5.1\r\nStart = 3");
    ReplaceLineValue(text, "start =", " 12 "); // no CR LF after it: to the end
    EXPECT_EQ(text, "Name = Q1\r\nFORMAT = N5.1\r\nStart = 12 ");
    ReplaceLineValue(text, "missing", "x");
    EXPECT_EQ(text, "Name = Q1\r\nFORMAT = N5.1\r\nStart = 12 ");

    text = "a\tb\tc";
    ReplaceCharCode(text, 9, 32);
    EXPECT_EQ(text, "a b c");
    text = "caf\xE9";
    // The code is given as 0 to 255, while the same byte in a signed char is negative; the match
    // must work all the same.
    ReplaceCharCode(text, 0xE9, 'e');
    EXPECT_EQ(text, "cafe");
    ReplaceCharCode(text, 'e', 300); // no such character: unchanged
    EXPECT_EQ(text, "cafe");
}

TEST(TextEdits, LineBreakMarkers) {
    struct Case {
        std::string in;
        std::string markers;
    };
    // A closing marker is added unless the text is empty or already ends with one. So "a\r\nb"
    // gains a second marker, while "\r\n" gives just one.
    const Case toMarkers[] = {
        {"a\r\nb", "a^^b^^"},   {"", ""}, {"a^^", "a^^"}, {"\r\n", "^^"},
        {"a\rb\n", "a\rb\n^^"}, // only the pair is a line break
    };
    for (const Case& c : toMarkers) {
        std::string text = c.in;
        LineBreaksToMarkers(text);
        EXPECT_EQ(text, c.markers) << c.in;
    }
    // Going there and back is therefore not exact: "a\r\nb" would return with a line break at its
    // end.
    std::string text = "a^^b^^";
    MarkersToLineBreaks(text);
    EXPECT_EQ(text, "a\r\nb\r\n");
    // Pairs are taken from the left: the first two signs become the line break and the third
    // stays.
    text = "^^^x";
    MarkersToLineBreaks(text);
    EXPECT_EQ(text, "\r\n^x");
}

TEST(TextEdits, BarsToSpaces) {
    // A bar turns into a space only where none stands beside it yet, so "a |b" does not get two. A
    // run of bars gives one space, and a bar at the end gives none, though one at the start does.
    const std::pair<std::string, std::string> cases[] = {
        {"a|b", "a b"},  {"a |b", "a b"}, {"a| b", "a b"}, {"a|", "a"},        {"|a", " a"},
        {"a||b", "a b"}, {"|", ""},       {"", ""},        {"x|y|z", "x y z"},
    };
    for (const auto& [in, expected] : cases) {
        std::string text = in;
        BarsToSpaces(text);
        EXPECT_EQ(text, expected) << in;
    }
}

TEST(TextEdits, UpperCaseOutsideQuotesAndCommas) {
    // Outside quotes \xE9 becomes \xC9, so accented letters of Windows-1252 change too, unlike
    // with AsciiUpperCase. Inside the quotes the same byte stays.
    std::string text = "select if v1 = \"yes\" and v2 = \"n\xE9\" or caf\xE9";
    UpperCaseOutsideQuotes(text);
    EXPECT_EQ(text, "SELECT IF V1 = \"yes\" AND V2 = \"n\xE9\" OR CAF\xC9");
    text = "a \"b";
    UpperCaseOutsideQuotes(text); // an open quote runs to the end
    EXPECT_EQ(text, "A \"b");

    EXPECT_EQ(CountCommas("a,b,,c"), 3);
    EXPECT_EQ(CountCommas(""), 0);
}

TEST(EscapeHTML, KeptTagsAndEscapes) {
    // Kept tags match in any capitals and come out in one spelling, <BR> as <br />. They must have
    // the exact form: an attribute, a slash or a space inside makes them plain text. An & stays
    // only when it starts a complete reference, by name, decimal or hex number; otherwise it
    // becomes &amp;.
    const std::pair<std::string, std::string> cases[] = {
        {"Tom & Jerry <B>bold</B> 3<4", "Tom &amp; Jerry <b>bold</b> 3&lt;4"},
        {"line<BR>next", "line<br />next"},
        {"<u>U</U><I>i</i><Em>e</eM>", "<u>U</u><i>i</i><em>e</em>"},
        {"a>b", "a&gt;b"},
        {"AT&T", "AT&amp;T"},
        {"&amp; &#38; &#x26; &eacute; &nbsp;", "&amp; &#38; &#x26; &eacute; &nbsp;"},
        {"& ; &#; &#x; &#12a; &1abc; &#99999999;",
         "&amp; ; &amp;#; &amp;#x; &amp;#12a; &amp;1abc; &amp;#99999999;"},
        // Quotes cannot end an attribute value.
        {"say \"hi\" it's", "say &quot;hi&quot; it&#39;s"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"<b onclick=x>", "&lt;b onclick=x&gt;"},
        {"<br/> <br >", "&lt;br/&gt; &lt;br &gt;"},
        // Bytes 0 and 1 are no way around the escaping.
        {"\0script\1"s, "\0script\1"s},
        {"", ""},
    };
    for (const auto& [in, expected] : cases)
        EXPECT_EQ(Escaped(in), expected) << in;
}

// Random texts of the characters that matter: outside the kept tags and
// references nothing active survives, and undoing the escapes gives the text.
TEST(EscapeHTML, NothingActiveGetsThrough) {
    const std::string alphabet = "<>&\"'#;x1bBrRu/ =\0\1"s;
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        // Lengths run from 0 to 23, so the empty text is covered too.
        const int length = static_cast<int>(rng() % 24);
        for (int i = 0; i < length; ++i)
            text += alphabet[rng() % alphabet.size()];
        const std::string html = Escaped(text);
        EXPECT_EQ(html.find('"'), std::string::npos) << text;
        EXPECT_EQ(html.find('\''), std::string::npos) << text;
        std::string stripped = html;
        // The tags <i> and <em> are left out because the alphabet has no i, e or m to form them.
        for (const char* tag : {"<br />", "<b>", "</b>", "<u>", "</u>"}) {
            for (size_t at; (at = stripped.find(tag)) != std::string::npos;)
                stripped.erase(at, std::string(tag).size());
        }
        EXPECT_EQ(stripped.find('<'), std::string::npos) << text;
        EXPECT_EQ(stripped.find('>'), std::string::npos) << text;
        // Without kept tags or references, the escaping undoes to the text.
        if (html == stripped && text.find('&') == std::string::npos) {
            // A text with a kept tag is left out because its spelling may have changed: Unescape
            // could not turn <br /> back into <BR>.
            EXPECT_EQ(Unescape(html), text);
        }
    }
}

TEST(EscapeHTML, ProtectAndRestoreTags) {
    std::string text = "x<BR>y<b>z</B><p>";
    // The brackets of kept tags become bytes 0 and 1, so a replacement of < and > made before the
    // restore does not touch them. The <p> is not a kept tag and keeps its real brackets.
    ProtectHTMLTags(text);
    EXPECT_EQ(text, "x\0br /\1y\0b\1z\0/b\1<p>"s);
    RestoreHTMLTags(text);
    EXPECT_EQ(text, "x<br />y<b>z</b><p>");
}

TEST(Soundex, Codes) {
    // The code is the first letter and four digits, filled up with zeros: ROBERT gives B 1, R 6, T
    // 3 and one 0. In a run of equal codes every second letter is dropped, counting from the
    // first: BBBBB codes only its third and fifth B, hence B1100. An H parts its neighbours, so S
    // and C in ASHCRAFT give a 2 each.
    const std::pair<std::string, std::string> cases[] = {
        {"ROBERT", "R1630"},   {"TYMCZAK", "T5220"}, {"robert", "R1630"}, // upper-cased first
        {"Rupert", "R1630"},   {"", "00000"},        {"A", "A0000"},
        {"BBB", "B1000"},      {"BBBBB", "B1100"},   {"PFISTER", "P2360"}, // runs record 1, 0, 1
        {"ASHCRAFT", "A2261"}, {"LEE", "L0000"},     {"caf\xE9", "C1000"},
    };
    for (const auto& [in, expected] : cases) {
        std::string text = in;
        Soundex(text);
        EXPECT_EQ(text, expected) << in;
    }
    // Only the first 75 characters count.
    std::string longText = std::string(74, 'A') + "B";
    Soundex(longText);
    EXPECT_EQ(longText, "A1000");
    // One more A moves the B to place 76, where it no longer adds a digit.
    longText = std::string(75, 'A') + "B";
    Soundex(longText);
    EXPECT_EQ(longText, "A0000");
}

TEST(ColumnLetters, SpreadsheetNames) {
    EXPECT_EQ(ColumnLetters(1), "A");
    EXPECT_EQ(ColumnLetters(26), "Z");
    EXPECT_EQ(ColumnLetters(27), "AA");
    EXPECT_EQ(ColumnLetters(52), "AZ");
    EXPECT_EQ(ColumnLetters(53), "BA");
    // The last name with two letters: 26 single letters plus 26 * 26 pairs make 702. Numbers
    // outside 1 to 702 give an empty text.
    EXPECT_EQ(ColumnLetters(702), "ZZ");
    EXPECT_EQ(ColumnLetters(0), "");
    EXPECT_EQ(ColumnLetters(703), "");
    // Against bijective base 26, the way spreadsheets number columns.
    for (int n = 1; n <= 702; ++n) {
        std::string expected;
        // These digits run from 1 to 26 with no zero, hence the k - 1. For 53, 52 % 26 = 0 gives A
        // and k becomes 2; then 1 % 26 gives B in front, so "BA".
        for (int k = n; k > 0; k = (k - 1) / 26)
            expected.insert(expected.begin(), static_cast<char>('A' + (k - 1) % 26));
        // ASSERT ends the test at the first wrong name, where EXPECT could report hundreds.
        ASSERT_EQ(ColumnLetters(n), expected) << n;
    }
}

TEST(DaysBetween, AgainstTheCalendar) {
    using namespace std::chrono;
    // Converting to sys_days turns each date into a day number, so leap years are counted by the
    // library and not by the test.
    auto days = [](year_month_day a, year_month_day b) {
        return static_cast<int64_t>((sys_days(b) - sys_days(a)).count());
    };
    EXPECT_EQ(DaysBetween("01-15-2024", "01-15-2024"), 0);
    // Dates are written month, day, year. 2024 is a leap year, so this is 16 + 29 + 1 = 46 days.
    EXPECT_EQ(DaysBetween("01-15-2024", "03-01-2024"), days(2024y / 1 / 15, 2024y / 3 / 1));
    EXPECT_EQ(DaysBetween("03-01-2023", "02-28-2023"), -1); // one day earlier
    EXPECT_EQ(DaysBetween("12-31-1999", "01-01-2000"), 1);
    EXPECT_EQ(DaysBetween("06-30-1970", "02-29-2000"), days(1970y / 6 / 30, 2000y / 2 / 29));
    // Slashes separate as well as dashes, and a second date before the first gives a negative
    // count.
    EXPECT_EQ(DaysBetween("02/29/2000", "06/30/1970"), days(2000y / 2 / 29, 1970y / 6 / 30));
    // A text that is no date gives -1 on either side, the same value as one day earlier above.
    EXPECT_EQ(DaysBetween("no date", "01-15-2024"), -1);
    EXPECT_EQ(DaysBetween("01-15-2024", ""), -1);
}

TEST(MakeDialogFilter, PatternsTwice) {
    // Each extension gets a * in front and a semicolon between it and the next. The list stands
    // once in brackets for the user to read and once behind the bar as the filter itself.
    EXPECT_EQ(MakeDialogFilter("Text files", ".txt .csv"), "Text files (*.txt;*.csv)|*.txt;*.csv");
    EXPECT_EQ(MakeDialogFilter("Codebooks", ".cod"), "Codebooks (*.cod)|*.cod");
    // Double and closing spaces must not produce an empty pattern.
    EXPECT_EQ(MakeDialogFilter("Data", ".dat  .txt "), "Data (*.dat;*.txt)|*.dat;*.txt");
}

TEST(Swaps, ExchangeValues) {
    double d1 = 1.5, d2 = -2.25;
    SwapDoubles(d1, d2);
    EXPECT_EQ(d1, -2.25);
    EXPECT_EQ(d2, 1.5);
    // Exact comparison is right even for 0.1f, since a swap moves the values without calculating.
    float f1 = 0.1f, f2 = 3.0f;
    SwapSingles(f1, f2);
    EXPECT_EQ(f1, 3.0f);
    EXPECT_EQ(f2, 0.1f);
    int32_t l1 = 100000, l2 = -7;
    SwapLongs(l1, l2);
    EXPECT_EQ(l1, -7);
    EXPECT_EQ(l2, 100000);
    // -32768 is the lowest value of the type; a swap by adding and subtracting could leave its
    // range.
    int16_t i1 = 3, i2 = -32768;
    SwapIntegers(i1, i2);
    EXPECT_EQ(i1, -32768);
    EXPECT_EQ(i2, 3);
    std::string s1 = "left", s2 = "right";
    SwapStrings(s1, s2);
    EXPECT_EQ(s1, "right");
    EXPECT_EQ(s2, "left");
}

TEST(OneLineText, EveryKindOfLineBreakBecomesTheMarker) {
    // CR LF counts as one break, but LF CR as two, so "\n\rx" gets two markers. Unlike
    // LineBreaksToMarkers, a lone CR or LF counts too, and no marker is added at the end of
    // "plain".
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a\r\nb", "a^^b"},
        {"a\nb\rc", "a^^b^^c"},
        {"a\r\n\r\n", "a^^^^"},
        {"\n\rx", "^^^^x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OneLineText(c.text), c.expected) << c.text;
}
