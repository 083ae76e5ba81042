#include "design/codebook/CodebookText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CodebookSetup.h"
#include "base/Platform.h"
#include "startup/Settings.h"
#include "support/PlatformDoubles.h"
#include "support/WorkGrowth.h"

namespace {

// With the headless platform's fixed-width measurer a character of the
// 10-point design font is 120 twips wide.
class CodebookTextTest : public CodebookStateTest {
protected:
    void SetUp() override { font.pointSize = 10.0; }

    ScopedPlatform platform;
    FontSpec font;
};

struct SplitCase {
    int16_t validCodes;
    int16_t valueLabels;
    int16_t skipCodes;
    std::vector<std::string> lines;
    int32_t width;
};

TEST_F(CodebookTextTest, SplitResponseLinesFollowsTheFormSettings) {
    const std::vector<SplitCase> cases = {
        {-1, -1, -1, {"1=Yes ;5", "2=No "}, 8 * 120},
        {-1, -1, 0, {"1=Yes", "2=No"}, 5 * 120},
        {-1, 0, 0, {"1", "2"}, 1 * 120},
        {0, -1, 1, {" ;5", " "}, 3 * 120},
        {0, -1, 0, {}, 0},
    };
    for (const SplitCase& c : cases) {
        std::string text = "1=Yes;5\r\n2=No   ";
        std::vector<std::string> lines = {"stale"};
        int32_t width = -1;
        SplitResponseLines(text, {c.validCodes, c.valueLabels, c.skipCodes}, font, lines, width);
        EXPECT_EQ(lines, c.lines) << c.validCodes << c.valueLabels << c.skipCodes;
        EXPECT_EQ(width, c.width) << c.validCodes << c.valueLabels << c.skipCodes;
        // The caller's text loses its trailing blanks and ends with CR LF.
        EXPECT_EQ(text, "1=Yes;5\r\n2=No\r\n");
    }

    // A list of valid codes is cut at its ";" like any other line; empty
    // lines go.
    std::string text = "1-5;9\r\n\r\n7=Other;12 \r\n";
    std::vector<std::string> lines;
    int32_t width = 0;
    SplitResponseLines(text, {-1, -1, 0}, font, lines, width);
    EXPECT_EQ(lines, (std::vector<std::string>{"1-5", "7=Other"}));
    EXPECT_EQ(text, "1-5;9\r\n\r\n7=Other;12 \r\n");
}

TEST_F(CodebookTextTest, MeasureResponseColumnTakesTheWidestLineOfTheColumn) {
    const std::vector<std::string> lines = {"a", "abc", "ab", "abcdef", "x"};
    EXPECT_EQ(MeasureResponseColumn(lines, 2, 1, font), 3 * 120 + 50);
    EXPECT_EQ(MeasureResponseColumn(lines, 2, 2, font), 6 * 120 + 50);
    EXPECT_EQ(MeasureResponseColumn(lines, 2, 3, font), 1 * 120 + 50);
    EXPECT_EQ(MeasureResponseColumn(lines, 2, 4, font), 0);
}

TEST_F(CodebookTextTest, FitTextLengthHalvesTowardsTheWidth) {
    // Widths are 120 per character plus 50: 5 characters are 650.
    EXPECT_EQ(FitTextLength("abcdefghij", 800, font), 6);
    EXPECT_EQ(FitTextLength("abcdefghij", 650, font), 5); // an exact hit stops the search
    EXPECT_EQ(FitTextLength("ab", 10, font), 2);          // too short to search
    // A text that fits whole still comes back shorter than itself.
    EXPECT_EQ(FitTextLength("abcd", 100000, font), 3);
}

TEST_F(CodebookTextTest, WrapTextBreaksAfterBreakCharacters) {
    std::vector<std::string> lines;
    std::string text = "alpha-beta";
    EXPECT_TRUE(WrapText(text, 800, font, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"alpha-", "beta"}));

    // No break character: cut where the text stops fitting.
    text = "abcdefghij";
    EXPECT_TRUE(WrapText(text, 800, font, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"abcdef", "ghij"}));

    // CR LF becomes two blanks in the caller's text; the blank a line breaks
    // at stays on it, the blanks that start the next line go.
    text = "one two\r\nthree";
    EXPECT_TRUE(WrapText(text, 1000, font, lines));
    EXPECT_EQ(text, "one two  three");
    EXPECT_EQ(lines, (std::vector<std::string>{"one two ", "three"}));

    text = "";
    EXPECT_TRUE(WrapText(text, 800, font, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{" "}));

    text = "short";
    EXPECT_TRUE(WrapText(text, 800, font, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"short"}));
}

TEST_F(CodebookTextTest, WidthsBeyondTheTwipRangeNeverCountAsFitting) {
    // A character of a 10^9-point font is far wider than any 32-bit width:
    // the text must not wrap into one line or measure as narrow.
    font.pointSize = 1e9;
    std::string text = "abcdefgh";
    std::vector<std::string> lines;
    EXPECT_TRUE(WrapText(text, 800, font, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"ab", "cd", "ef", "gh"}));
    EXPECT_EQ(FitTextLength("abcdefgh", 800, font), 2);
    EXPECT_EQ(MeasureResponseColumn({"a"}, 1, 1, font), 2147483647);
}

TEST_F(CodebookTextTest, WrapTextStopsAtTwentyFiveLines) {
    std::string text;
    for (int k = 0; k < 30; ++k)
        text += "word" + std::to_string(k) + " ";
    std::vector<std::string> lines;
    EXPECT_FALSE(WrapText(text, 900, font, lines));
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines.front(), "word0 ");
    EXPECT_EQ(lines.back(), "word24 ");
}

TEST_F(CodebookTextTest, EndRTFLineEndsTheParagraph) {
    std::string rtf = "{\\rtf1 Text";
    int32_t position = 1440;
    EndRTFLine(rtf, position, 276);
    EXPECT_EQ(rtf, "{\\rtf1 Text\\par ");
    EXPECT_EQ(position, 1716);
}

TEST_F(CodebookTextTest, SmallTextRewrites) {
    std::string text = "a\r\nb\nc\n";
    ReplaceLineFeeds(text);
    EXPECT_EQ(text, "a\r^^b^^c^^");

    const std::vector<std::pair<std::string, std::string>> html = {
        {" <b>Customer</b>  <i>survey</i>", "Customer survey"},
        {"a < b", "a < b"},
        {"  plain   text  ", "plain text"},
        {"x <b>y</b> <z", "x y <z"},
        {"1 > 0 <br>done", "1 > 0 done"},
        {"<p></p>", ""},
        // A tag runs from the first "<" to the first ">" behind it.
        {"<a<b>c>", "c>"},
        {"<<b>>x", ">x"},
        {"a<b<c", "a<b<c"},
    };
    for (const auto& [input, expected] : html) {
        std::string stripped = input;
        StripHtmlTags(stripped);
        EXPECT_EQ(stripped, expected) << input;
    }
}

TEST_F(CodebookTextTest, StripHtmlTagsTakesLongTextsInOnePass) {
    auto tagged = [](size_t tags) {
        std::string text;
        for (size_t k = 0; k < tags; ++k)
            text += "<b>x</b> ";
        return text + "<unclosed";
    };
    std::string text = tagged(400000);
    std::string expected;
    for (int k = 0; k < 400000; ++k)
        expected += k == 0 ? "x" : " x";
    expected += " <unclosed";
    StripHtmlTags(text);
    EXPECT_EQ(text, expected);
    // Sixteen times the tags, the same work per tag: searching from the start
    // and shifting the rest of the text for every tag would make it sixteen
    // times as much per tag.
    const std::string small = tagged(500);
    const std::string large = tagged(8000);
    const double growth = WorkPerUnitGrowth(
        [&] {
            std::string input = small;
            StripHtmlTags(input);
        },
        [&] {
            std::string input = large;
            StripHtmlTags(input);
        },
        16);
    EXPECT_LT(growth, 4.0);
}

TEST_F(CodebookTextTest, DefaultNameAndLabel) {
    BuildCodebook({{"AGE", "N2"}, {"", "N1"}, {"  ", "N1"}});
    Codebook().VarQuestions[1] = "Age in years";
    EXPECT_EQ(GetVariableName(1), "AGE");
    EXPECT_EQ(GetVariableName(2), "V2");
    EXPECT_EQ(GetVariableName(3), "  "); // only an empty name is replaced
    EXPECT_EQ(GetVariableName(12), "V12");
    EXPECT_EQ(GetVariableLabel(1), "Age in years");
    EXPECT_EQ(GetVariableLabel(2), "Listing of: V2");
}

TEST_F(CodebookTextTest, SettingsGiveTheDesignFontAndLineOptions) {
    ResetSettings();
    Settings().DesignFontName = "Courier New";
    Settings().DesignFontSize = 12.0f;
    Settings().VTFValidCodes = -1;
    Settings().VTFValueLabels = 0;
    Settings().VTFSkipCodes = 1;
    const FontSpec design = DesignFontFromSettings();
    EXPECT_EQ(design.name, "Courier New");
    EXPECT_EQ(design.pointSize, 12.0);
    const ResponseLineOptions options = ResponseLineOptionsFromSettings();
    EXPECT_EQ(options.VTFValidCodes, -1);
    EXPECT_EQ(options.VTFValueLabels, 0);
    EXPECT_EQ(options.VTFSkipCodes, 1);
    ResetSettings();
}

} // namespace
