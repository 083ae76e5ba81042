#include "analysis/output/TextMeasuring.h"

#include <gtest/gtest.h>

#include <vector>

#include "WriterFixture.h"

namespace {

using TextMeasuring = WriterTest;

std::vector<std::string> Wrap(std::string_view text, int32_t maxWidth) {
    WrappedLineArray lines;
    const int count = WrapLabel(Settings(), text, 10.0f, maxWidth, lines);
    return std::vector<std::string>(lines.begin() + 1, lines.begin() + 1 + count);
}

using Lines = std::vector<std::string>;

TEST_F(TextMeasuring, WidthIsTheMeasuredWidthTimes105Truncated) {
    struct Case {
        std::string text;
        float size;
        int32_t width;
    };
    const Case cases[] = {
        {"", 10.0f, 0},  {"A", 10.0f, 105},   {"ABC", 10.0f, 315},   {"AB", 8.0f, 168},
        {"A", 9.0f, 94}, {"ABC", 10.5f, 330}, {"Arial", 12.0f, 630},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Writer().MeasureTextWidth(c.text, c.size), c.width) << c.text << " " << c.size;
}

TEST_F(TextMeasuring, HeightCountsLaidOutLines) {
    struct Case {
        std::string text;
        int32_t width;
        int lines;
    };
    const Case cases[] = {
        {"A", 12240, 1},
        {"", 12240, 1}, // an empty paragraph is still a line
        {"AB\nCD", 12240, 2},
        {"AB\r\nCD\n", 12240, 3},               // a final paragraph end opens an empty paragraph
        {"aaaa bbbb cccc dddd", 1000, 2},       // "aaaa bbbb " then "cccc dddd"
        {"aaaaaaaaaa ", 1000, 1},               // a blank at the line's end hangs
        {"abcdefghijklmnopqrstuvwxy", 1000, 3}, // a word wider than the width: 10 + 10 + 5
        {"ABC", 50, 3},                         // narrower than a character: one a line
        {"ABC", 0, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Writer().MeasureText(c.text, 10.0f, c.width), 240 * c.lines) << c.text << " at " << c.width;
    EXPECT_EQ(Writer().MeasureText("A", 12.0f, 12240), 288);
}

// 10 characters fit in 1050 twips, 9 in 1049.
TEST_F(TextMeasuring, WrapLabelLines) {
    struct Case {
        std::string text;
        int32_t maxWidth;
        Lines lines;
    };
    const Case cases[] = {
        {"", 1050, {" "}},
        {"Yes|No", 1050, {"Yes", "No"}}, // forced even though both fit
        {"Yes|", 1050, {"Yes"}},         // no empty last line
        {"a||b", 1050, {"a", "", "b"}},
        {"  Fits  ", 1050, {"Fits"}},
        {"Strongly agree with it", 1050, {"Strongly", "agree", "with it"}}, // a blank is lost
        {"Part-time/Full-time", 1050, {"Part-time/", "Full-time"}},         // "/" stays
        {"Well-known thing", 1050, {"Well-", "known", "thing"}},            // "-" stays
        {"abcdefghijklmnopqrstuvwxyz", 1050, {"abcdefghi-", "jklmnopqr-", "stuvwxyz"}},
        {"abcdefghij", 1049, {"abcdefgh-", "ij"}}, // 9 fit: 8 and a hyphen
        {"Agree (strongly)", 1050, {"Agree", "(strongly)"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Wrap(c.text, c.maxWidth), c.lines) << c.text;
}

TEST_F(TextMeasuring, SmartParseRefusesABreakThatLeavesTheLineTooShort) {
    Settings().SmartParse = 50;
    // The only break leaves "A " (210 twips) under half of 1050: the word is split.
    EXPECT_EQ(Wrap("A verylongwordhere", 1050), (Lines{"A verylon-", "gwordhere"}));
    // A break past half the width is kept.
    EXPECT_EQ(Wrap("Answers verylong", 1050), (Lines{"Answers", "verylong"}));
    Settings().SmartParse = 0;
    EXPECT_EQ(Wrap("A verylongwordhere", 1050), (Lines{"A", "verylongw-", "ordhere"}));
}

TEST_F(TextMeasuring, NarrowColumnsStillEndOneCharacterALine) {
    // One character fits (105 <= 150): each line one character and a hyphen.
    EXPECT_EQ(Wrap("ABCD", 150), (Lines{"A-", "B-", "C-", "D"}));
    // Not even one fits: still one character a line, and the loop ends.
    EXPECT_EQ(Wrap("ABC", 50), (Lines{"A-", "B-", "C"}));
    EXPECT_EQ(Wrap("ABC", 0), (Lines{"A-", "B-", "C"}));
    EXPECT_EQ(Wrap("AB CD", -100), (Lines{"A-", "B-", "C-", "D"}));
}

TEST_F(TextMeasuring, WrapLabelStopsAt25Lines) {
    std::string forced;
    for (int i = 0; i < 40; ++i)
        forced += "x" + std::to_string(i) + "|";
    WrappedLineArray lines;
    lines[0] = "untouched";
    EXPECT_EQ(Writer().WrapLabel(forced, 10.0f, 1050, lines), 25);
    EXPECT_EQ(lines[25], "x24");
    EXPECT_EQ(lines[0], "untouched");

    const std::string longWord(400, 'w');
    EXPECT_EQ(Writer().WrapLabel(longWord, 10.0f, 50, lines), 25);
    EXPECT_EQ(lines[25], "w-");
}

TEST_F(TextMeasuring, EveryWrappedLineFitsWhenAWordFits) {
    const std::string label =
        "Satisfaction with the overall quality of service, staff/management and value-for-money";
    for (int32_t width : {1050, 1500, 2100, 3000, 5000}) {
        WrappedLineArray lines;
        const int count = Writer().WrapLabel(label, 10.0f, width, lines);
        std::string joined;
        for (int i = 1; i <= count; ++i) {
            EXPECT_LE(Writer().MeasureTextWidth(lines[i], 10.0f), width) << lines[i];
            joined += lines[i];
        }
        // Blanks and hyphens aside, the lines hold the label.
        auto letters = [](std::string_view text) {
            std::string out;
            for (char c : text)
                if (c != ' ' && c != '-') out += c;
            return out;
        };
        const std::string compact = letters(label);
        const std::string compactJoined = letters(joined);
        EXPECT_EQ(compactJoined, compact) << "no text lost at width " << width;
    }
}

TEST_F(TextMeasuring, TruncateWithDots) {
    struct Case {
        std::string text;
        int32_t width;
        int dots;
        std::string result;
    };
    const Case cases[] = {
        {"ABC", 316, -1, "ABC"},           // narrower: unchanged
        {"ABC", 315, 0, "AB"},             // exactly as wide: still shortened
        {"ABC", 315, -1, "..."},           // no room beside the dots
        {"ABCDEFGHIJ", 735, -1, "ABC..."}, // under 735 - 315
        {"ABCDEFGHIJ", 735, 0, "ABCDEF"},  // 630 < 735, 735 is not
        {"ABCDEFGHIJ", 100, 0, ""},        // not even the first character
        {"", 0, 0, ""},
    };
    for (const auto& c : cases) {
        Settings().TruncateDots = static_cast<int16_t>(c.dots);
        std::string text = c.text;
        Writer().TruncateWithDots(text, 10.0f, c.width);
        EXPECT_EQ(text, c.result) << c.text << " at " << c.width << " dots " << c.dots;
    }
}

} // namespace
