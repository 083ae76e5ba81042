/*
 * Checks the RTF that the writer produces piece by piece, mostly with no file open, so that
 * everything printed gathers in State().Output and can be compared exactly. The tests set the
 * shared state by hand (line heights, PagePosition, PageBottom, footnote, page number), call one
 * step and look at both the text and the state it leaves. InitResultsWriter comes first where the
 * preamble matters, since it builds the text into which the page setup is put. The page tests rest
 * on one rule: a page is filled with empty paragraphs down to the footnote zone, then gets its
 * footnote, and only then a break if another page follows. The last test opens a real file and
 * covers the path from opening to closing.
 */
#include "analysis/output/ResultsWriter.h"

#include <gtest/gtest.h>

#include "WriterFixture.h"
#include "analysis/output/HeadingTemplates.h"
#include "base/RtfText.h"
#include "base/SafeFile.h"
#include "support/TempDir.h"

namespace {

using ResultsWriterPage = WriterTest;

TEST_F(ResultsWriterPage, InitMeasuresTheLineAndTakesAnEmptyDocumentAsPreamble) {
    Writer().InitResultsWriter();
    const auto& w = State();
    EXPECT_EQ(w.LineHeight, 240);
    std::string document = EmptyRtfDocument("Courier New", 10.0);
    // Drops the closing brace: the preamble is an empty document left open, so that what is
    // printed later falls inside its group. Whoever finishes the document has to print the "}".
    document.pop_back();
    EXPECT_EQ(w.RTFPreamble, document);
    EXPECT_NE(w.RTFPreamble.find("\\plain"), std::string::npos);
    EXPECT_NE(w.RTFPreamble.find("\\deftab"), std::string::npos);
    EXPECT_NE(w.RTFPreamble.find("{\\f0\\fnil\\fcharset0 Courier New;}"), std::string::npos);

    // A changed font size takes effect only through another InitResultsWriter. Both heights are 24
    // twips a point: 10 * 24 = 240 and 12 * 24 = 288.
    Settings().ResultsFontSize = 12.0f;
    Writer().InitResultsWriter();
    EXPECT_EQ(w.LineHeight, 288);
}

TEST_F(ResultsWriterPage, PageSetupCodesGoBeforePlainInMarginOrderLeftTopRightBottom) {
    struct Case {
        int paperWidth, paperHeight;
        double left, right, top, bottom;
        std::string codes;
    };
    // The landscape code appears only when the width is greater than the height, so the square
    // page has none. Fractions are rounded to whole twips: 1134.4 becomes 1134 and 567.6 becomes
    // 568.
    const Case cases[] = {
        {12240, 15840, 1440, 1080, 720, 720,
         "\\paperw12240\\paperh15840\\margl1440\\margt720\\margr1080\\margb720"},
        {15840, 12240, 1440, 1440, 1080, 1080,
         "\\paperw15840\\paperh12240\\margl1440\\margt1080\\margr1440\\margb1080\\lndscpsxn"},
        {12240, 12240, 0, 0, 0, 0, "\\paperw12240\\paperh12240\\margl0\\margt0\\margr0\\margb0"},
        // Numbers in any numeric form are written as plain digits.
        {11906, 16838, 1134.0, 1134.4, 567.6, 1701.0,
         "\\paperw11906\\paperh16838\\margl1134\\margt568\\margr1134\\margb1701"},
    };
    for (const auto& c : cases) {
        Settings().PaperWidth = static_cast<int16_t>(c.paperWidth);
        Settings().PaperHeight = static_cast<int16_t>(c.paperHeight);
        Writer().InitResultsWriter();
        const std::string& preamble = State().RTFPreamble;
        const size_t plain = preamble.find("\\plain");
        // The expected text is put together from the preamble as it stands before the call. The
        // codes go in at the first \plain, and the rest of the preamble follows unchanged.
        const std::string expected = preamble.substr(0, plain) + c.codes + preamble.substr(plain);
        // The arguments run left, right, top, bottom, while the codes come out left, top, right,
        // bottom. The first case has unlike left and right margins, so swapped values would show.
        EXPECT_EQ(Writer().PageSetupRTF(c.left, c.right, c.top, c.bottom), expected) << c.codes;
    }
}

TEST_F(ResultsWriterPage, LineEndsAdvanceThePosition) {
    auto& w = State();
    w.LineHeight = 240;
    // Unlike LineHeight on purpose: EndLine advances by LineHeight, the other two by
    // MeasuredLineHeight, and equal values would hide a mix-up.
    w.MeasuredLineHeight = 276;
    struct Case {
        void (ResultsWriter::*end)();
        std::string text;
        int32_t advance;
    };
    const Case cases[] = {
        {&ResultsWriter::EndLine, "\\par ", 240},
        {&ResultsWriter::EndTextLine, "\\par ", 276},
        {&ResultsWriter::EndTableRow, "\\intbl \\row\\pard ", 276},
    };
    for (const auto& c : cases) {
        w.Output.clear();
        w.PagePosition = 1000;
        (Writer().*c.end)();
        EXPECT_EQ(w.Output, c.text);
        EXPECT_EQ(w.PagePosition, 1000 + c.advance);
    }
}

// The page break with its footnote zone. PageBottom 15120 and a footnote of
// 480 twips: the zone starts where PagePosition + LineHeight reaches 14640.
TEST_F(ResultsWriterPage, NewPageFillsToTheFootnoteZoneThenBreaks) {
    struct Case {
        int32_t footnoteHeight;
        int ecology;
        int32_t position;
        int fillLines; // empty paragraphs before the footnote
    };
    // A line is added while PagePosition + LineHeight stays below 14640. The positions 14399 and
    // 14400 sit on either side of that limit: 14399 + 240 = 14639 leaves room for one line, 14400
    // + 240 = 14640 for none.
    const Case cases[] = {
        {480, 0, 14000, 2},                   // 14240, 14480, then 14720 would reach the zone
        {480, 0, 14399, 1},                   // one line, then exactly at the zone
        {480, 0, 14400, 0},                   // already there
        {480, 0, 15000, 0},                   // past it: no empty paragraphs
        {480, 0, 2000, 52},                   // (14400 - 2000) / 240 rounded up
        {480, -1, 2000, 1},                   // ecology: one line whatever the position
        {480, -1, 15000, 1}, {0, 0, 2000, 0}, // no footnote: nothing before the break
        {0, -1, 2000, 0},
    };
    for (const auto& c : cases) {
        NewWriter();
        // Fetched after NewWriter in every round, so that no state of the case before is used.
        auto& w = State();
        w.Texts.HeadingText = "Survey";
        w.HeadingTemplateRTF = "{\\deftab720 \\b (HEADING)\\b0\\par }";
        w.FootnoteTemplateRTF = "{\\deftab720 (FOOTNOTE)\\par }";
        // The footnote of the page being left is printed from this ready text, not from the
        // template above; the heading of the new page is filled from its template during the
        // break.
        w.FootnoteRTF = "{FOOT}";
        w.FootnoteHeight = c.footnoteHeight;
        State().EcologyFlag = static_cast<int16_t>(c.ecology);
        w.LineHeight = 240;
        w.PageBottom = 15120;
        w.PagePosition = c.position;
        w.PageNumber = 4;

        Writer().NewResultsPage();

        std::string expected = Repeat("\\par ", c.fillLines);
        if (c.footnoteHeight != 0) expected += "{FOOT}";
        // Ecology mode separates the pages by two empty paragraphs instead of a break, yet the
        // heading is still printed and the page still counted.
        expected += c.ecology ? "\\par \\par " : "\\page ";
        expected += "{\\deftab720 \\b Survey\\b0\\par }";
        EXPECT_EQ(w.Output, expected) << "position " << c.position << " ecology " << c.ecology;
        EXPECT_EQ(Count(w.Output, "\\page"), c.ecology ? 0 : 1);
        EXPECT_EQ(w.PageNumber, 5);
        // The heading of the new page: one line, below the top margin.
        EXPECT_EQ(w.HeadingHeight, 240);
        // The position starts again below the new heading: its height of 240 plus the top margin
        // of 720.
        EXPECT_EQ(w.PagePosition, 240 + 720);
    }
}

// Fills the page by the same rule as NewResultsPage, but adds neither break nor heading. In
// ecology mode the two differ: NewResultsPage puts one empty paragraph before the footnote,
// FinishLastPage puts none.
TEST_F(ResultsWriterPage, FinishLastPageWritesTheFootnoteWithoutABreak) {
    struct Case {
        int32_t footnoteHeight;
        int ecology;
        int32_t position;
        std::string expected;
    };
    const Case cases[] = {
        {480, 0, 14000, "\\par \\par {FOOT}"},
        {480, 0, 14400, "{FOOT}"},
        {480, -1, 2000, "{FOOT}"}, // ecology: the footnote follows the text
        {0, 0, 2000, ""},          // only the page is counted
        {0, -1, 2000, ""},
    };
    for (const auto& c : cases) {
        NewWriter();
        auto& w = State();
        w.FootnoteRTF = "{FOOT}";
        w.FootnoteHeight = c.footnoteHeight;
        State().EcologyFlag = static_cast<int16_t>(c.ecology);
        w.LineHeight = 240;
        w.PageBottom = 15120;
        w.PagePosition = c.position;
        w.PageNumber = 7;
        Writer().FinishLastPage();
        EXPECT_EQ(w.Output, c.expected);
        // The counter goes up even when there is no footnote and nothing is printed.
        EXPECT_EQ(w.PageNumber, 8);
    }
}

// The counter is held at the largest 32-bit signed value, as counting on would overflow. Both
// methods that advance it are tried at the limit.
TEST_F(ResultsWriterPage, ThePageCounterStopsAtItsLargestValue) {
    State().PageNumber = 2147483646;
    Writer().FinishLastPage();
    EXPECT_EQ(State().PageNumber, 2147483647);
    Writer().FinishLastPage();
    Writer().NewResultsPage();
    EXPECT_EQ(State().PageNumber, 2147483647);
}

// With no line height the position would stay at 1000 and never reach the zone at 14640, so a fill
// that only waits for the zone would not end. The expected result is the footnote with no empty
// paragraph before it.
TEST_F(ResultsWriterPage, ZeroLineHeightDoesNotHangTheFootnoteFill) {
    auto& w = State();
    w.FootnoteRTF = "{FOOT}";
    w.FootnoteHeight = 480;
    w.LineHeight = 0;
    w.PageBottom = 15120;
    w.PagePosition = 1000;
    Writer().FinishLastPage();
    EXPECT_EQ(w.Output, "{FOOT}");
}

TEST_F(ResultsWriterPage, TabStopStrings) {
    TabPositionArray positions{};
    TabAlignmentArray alignments;
    // Stops are counted from 1; element 0 is not used.
    positions[1] = 5000;
    alignments[1] = "r";
    positions[2] = 7200;
    alignments[2] = "c";
    positions[3] = 9000;
    alignments[3] = "l";

    // Slots left free up to 13 are filled with stops beyond the 12240 paper, each placed by its
    // own index. With one real stop the first filler is number 2, at 12240 + 200 = 12440, not
    // 12340.
    auto stops = [](int from) { // the stops past the paper from `from` to 13
        std::string text;
        for (int i = from; i <= 13; ++i)
            text += "\\tx" + std::to_string(12240 + 100 * i) + " ";
        return text;
    };
    struct Case {
        int n;
        std::string expected;
    };
    const Case cases[] = {
        {0, "\\pard " + stops(1)},
        {1, "\\pard \\tqr\\tx5000 " + stops(2)},
        {3, "\\pard \\tqr\\tx5000 \\tqc\\tx7200 \\tql\\tx9000 " + stops(4)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Writer().SetTabStops(positions, alignments, c.n), c.expected) << c.n;

    // One right stop at 5000 on a 12240 page, written out in full.
    EXPECT_EQ(Writer().SetTabStops(positions, alignments, 1),
              "\\pard \\tqr\\tx5000 \\tx12440 \\tx12540 \\tx12640 \\tx12740 \\tx12840 \\tx12940 \\tx13040 "
              "\\tx13140 \\tx13240 \\tx13340 \\tx13440 \\tx13540 ");

    // 13 or 14 stops: none added beyond the paper.
    for (int i = 1; i <= 14; ++i) {
        positions[i] = 500 * i;
        alignments[i] = "l";
    }
    // The fillers end at slot 13, so neither count leaves one to add. The real stops reach 14 *
    // 500 = 7000 at most, so a "\tx12" could only come from a filler.
    for (int n : {13, 14}) {
        const std::string text = Writer().SetTabStops(positions, alignments, n);
        EXPECT_EQ(Count(text, "\\tx"), n);
        EXPECT_EQ(text.find("\\tx12"), std::string::npos);
    }
}

// Before the point stands one "#" more than the number has whole digits, with the sign ignored:
// 123.4 and -123.9 both give "####". Below 1 in size there is none. After the point come decimals
// - 1 times "#" and a final "0", so three places give "##0".
TEST_F(ResultsWriterPage, DecimalFormats) {
    struct Case {
        double value;
        int decimals;
        std::string pattern;
    };
    const Case cases[] = {
        {123.4, 1, "####.0"},
        {0.25, 2, ".#0"},
        {-5.5, 3, "##.##0"},
        {12.7, 1, "###.0"},
        {-0.5, 2, ".#0"},
        {0.0, 3, ".##0"},
        {1.0, 1, "##.0"},
        {-123.9, 1, "####.0"},
        {99999.5, 2, "######.#0"},
        {0.999, 4, ".###0"},
        // No places asked for: still one, never a negative count of "#".
        {0.5, 0, ".0"},
        {3.25, -2, "##.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeDecimalFormat(c.value, c.decimals), c.pattern) << c.value << " " << c.decimals;
}

// RTF font sizes are whole numbers of half points, so 31.5 has to be rounded and comes out as 32.
TEST_F(ResultsWriterPage, BodyFontCodesUseWholeHalfPoints) {
    EXPECT_EQ(BodyFontRTF(20), "\\plain \\f0\\fs20 ");
    EXPECT_EQ(BodyFontRTF(30), "\\plain \\f0\\fs30 ");
    EXPECT_EQ(BodyFontRTF(31.5), "\\plain \\f0\\fs32 ");
}

TEST_F(ResultsWriterPage, PrinterFontIsANewPlainFont) {
    auto& font = State().PrinterFont;
    // Set beforehand so that a style left over from the former font would be noticed.
    font.Bold = true;
    font.Italic = true;
    Writer().SetPrinterFont("Times New Roman", 7.5f);
    EXPECT_EQ(font.Name, "Times New Roman");
    EXPECT_EQ(font.Size, 7.5f);
    EXPECT_FALSE(font.Bold || font.Italic || font.Underline || font.Strikethrough);
}

TEST_F(ResultsWriterPage, ResultsFileIsReplacedOnlyWhenClosed) {
    TempDir dir;
    const std::string path = dir.Write("results.rtf", "old results");
    ASSERT_TRUE(Writer().OpenResultsFile(path));
    Writer().PrintResults("{\\rtf1 new");
    Writer().EndLine();
    std::string contents;
    // Read while the results file is still open: the old contents must remain until
    // CloseResultsFile puts the new ones in their place.
    ASSERT_TRUE(ReadWholeFile(path, contents));
    EXPECT_EQ(contents, "old results");
    Writer().PrintResults("}\r\n");
    ASSERT_TRUE(Writer().CloseResultsFile());
    ASSERT_TRUE(ReadWholeFile(path, contents));
    EXPECT_EQ(contents, "{\\rtf1 new\\par }\r\n");
    // Text goes either to the open file or to Output, not to both.
    EXPECT_TRUE(State().Output.empty());

    // A file that cannot be opened is not silently written elsewhere.
    EXPECT_FALSE(Writer().OpenResultsFile(dir.File("no/such/folder/results.rtf")));
    // After a failed open, printed text is dropped until CloseResultsFile is called. That call
    // reports the failure by returning false and ends this state, so the next text goes to Output
    // again.
    Writer().PrintResults("lost");
    EXPECT_TRUE(State().Output.empty());
    EXPECT_FALSE(Writer().CloseResultsFile());
    // With no file open the writer prints to Output.
    Writer().PrintResults("to memory");
    EXPECT_EQ(State().Output, "to memory");
}

} // namespace
