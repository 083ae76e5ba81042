/*
 * Checks the rules behind results files by calling them with literal values: file kinds and
 * captions, the recent list, zoom, page set-up, preview paging and the values that dialogs
 * convert. Page measures are in twips, 1440 to the inch and 20 to the point, and several tests
 * check a conversion next to its inverse. Most inputs are local to a test, but the page set-up
 * test switches the measurement unit held by DialogUnits() and has to put it back.
 */
#include <gtest/gtest.h>

#include "results/ResultsRules.h"
#include "startup/DialogRules.h"

namespace {

TEST(ResultsRulesTest, KindsAndCaptions) {
    const ResultsKind heading = ResultsKindOf("/p/Head.rtf", "/p/Head.rtf", "/p/Foot.rtf", "/p/Batch.rtf");
    EXPECT_EQ(heading.Kind, ResultsFileKind::Heading);
    EXPECT_TRUE(heading.SpecialFile);
    EXPECT_EQ(ResultsKindOf("/p/Batch.rtf", "", "", "/p/Batch.rtf").Kind, ResultsFileKind::BatchFile);
    const ResultsKind results = ResultsKindOf("/p/ann.rtf", "/p/Head.rtf", "", "");
    EXPECT_EQ(results.Kind, ResultsFileKind::Results);
    EXPECT_FALSE(results.SpecialFile);
    // An empty path equals the empty special paths, so SpecialFile is set while Kind stays
    // Results. The flag therefore can't be worked out from Kind alone.
    const ResultsKind empty = ResultsKindOf("", "", "", "");
    EXPECT_EQ(empty.Kind, ResultsFileKind::Results);
    EXPECT_TRUE(empty.SpecialFile);

    EXPECT_EQ(ResultsCaption(ResultsFileKind::Heading, "/p/H.rtf", "", "H"), "Heading: /p/H.rtf");
    EXPECT_EQ(ResultsCaption(ResultsFileKind::Footnote, "/p/F.rtf", "", "F"), "Footnote: /p/F.rtf");
    EXPECT_EQ(ResultsCaption(ResultsFileKind::BatchFile, "/p/B.rtf", "/p/B.rtf", "B"),
              "Current Batch File: /p/B.rtf");
    // A results file shows its short name in capitals, while the special kinds show the full path
    // as given.
    EXPECT_EQ(ResultsCaption(ResultsFileKind::Results, "/p/ann.rtf", "", "ann"), "Results File: ANN");
    EXPECT_EQ(ResultsCaption(ResultsFileKind::Results, "", "", ""), "Results File: None");
}

TEST(ResultsRulesTest, RecentList) {
    // Entries start at slot 1. Only those above a match shift down, so c and d keep their places
    // when b moves up.
    std::array<std::string, 11> list{};
    list[1] = "/p/a.rtf";
    list[2] = "/p/B.rtf";
    list[3] = "/p/c.rtf";
    list[4] = "/p/d.rtf";
    UpdateRecentList(list, "/p/b.rtf", 4); // already there in other letters: moves up
    EXPECT_EQ(list[1], "/p/b.rtf");
    EXPECT_EQ(list[2], "/p/a.rtf");
    EXPECT_EQ(list[3], "/p/c.rtf");
    EXPECT_EQ(list[4], "/p/d.rtf");
    UpdateRecentList(list, "/p/e.rtf", 4); // full: the oldest falls out
    EXPECT_EQ(list[1], "/p/e.rtf");
    EXPECT_EQ(list[4], "/p/c.rtf");
    EXPECT_EQ(list[5], "");
    EXPECT_EQ(RecentMenuCaption(2, "/p/results.rtf", "/p"), "&2 results");
}

TEST(ResultsRulesTest, Zoom) {
    EXPECT_EQ(ZoomFromText("75%"), 75);
    EXPECT_EQ(ZoomFromText("120"), 120);
    // Numbers out of range are refused like text that is no number, not clamped to the nearest
    // limit.
    EXPECT_EQ(ZoomFromText("5"), std::nullopt);
    EXPECT_EQ(ZoomFromText("450%"), std::nullopt);
    EXPECT_EQ(ZoomFromText("abc"), std::nullopt);
    // 12240-twip page, 1440 margins: normal view divides by 9360, page view by 12240.
    EXPECT_EQ(PageWidthZoom(9660, 12240, 1440, 1440, false), 100);
    // Both figures fit 300 twips being taken off the first argument: 9360 / 9360 is 100, and 9360
    // / 12240 is 76.47, cut to 76.
    EXPECT_EQ(PageWidthZoom(9660, 12240, 1440, 1440, true), 76);
}

TEST(ResultsRulesTest, PageSetUp) {
    EXPECT_EQ(MatchPaperSize(12240, 15840, false), 3);
    // With the landscape flag set, width and height are compared the other way round, so Letter
    // keeps index 3.
    EXPECT_EQ(MatchPaperSize(15840, 12240, true), 3);
    EXPECT_EQ(MatchPaperSize(11904, 16839, false), 0); // within 4 twips
    EXPECT_EQ(MatchPaperSize(8424, 11906, false), kUserDefinedPaper);

    // Landscape A4 and Legal are pages the settings can hold.
    PageValues a4{16837, 11906, 1440, 1440, 1440, 1440};
    EXPECT_TRUE(ValidatePageValues(a4));
    PageValues legal{20160, 12240, 720, 720, 720, 720};
    EXPECT_TRUE(ValidatePageValues(legal));
    PageValues bad = a4;
    bad.LeftMargin = 0;
    EXPECT_FALSE(ValidatePageValues(bad));
    bad = a4;
    bad.LeftMargin = 9000;
    bad.RightMargin = 8000; // no printable width left
    EXPECT_FALSE(ValidatePageValues(bad));
    bad = a4;
    // 6000 + 5906 is exactly the height of 11906: a page with no printable height left is refused,
    // not just one with overlapping margins.
    bad.TopMargin = 6000;
    bad.BottomMargin = 5906;
    EXPECT_FALSE(ValidatePageValues(bad));
    bad = a4;
    bad.PaperHeight = 40000;
    EXPECT_FALSE(ValidatePageValues(bad));

    int32_t w = 12240, h = 15840;
    OrientPage(w, h, true);
    EXPECT_EQ(w, 15840);
    OrientPage(w, h, false);
    EXPECT_EQ(w, 12240);

    // Letter in inches, A4 in centimetres.
    DialogUnits().MeasurementUnit = kUnitInches;
    EXPECT_EQ(Twips2DlgString(12240), "8.50");
    DialogUnits().MeasurementUnit = kUnitCentimetres;
    EXPECT_EQ(Twips2DlgString(11906), "21.00");
    // 16837 / 567 is 29.695, shown as 29.69; the exact 566.93 twips a centimetre would give 29.70.
    EXPECT_EQ(Twips2DlgString(16837), "29.69");
    // The comma counts as a decimal sign. 29.7 * 567 is about 16840, which only the tolerance in
    // the match still takes as A4.
    EXPECT_EQ(MatchPaperSize(DlgString2Twips("21"), DlgString2Twips("29,7"), false), 0);
    // The unit outlives this test, so inches are restored for whatever runs next.
    DialogUnits().MeasurementUnit = kUnitInches;
}

TEST(ResultsRulesTest, PreviewAndPrinting) {
    // A square page prints as portrait, though the preview below treats it as not upright.
    EXPECT_TRUE(PrintPortrait(12240, 12240));
    EXPECT_FALSE(PrintPortrait(15840, 12240));
    const std::tuple<int, int, int, int, int> cases[] = {
        // width, height, pages, pages per view, scroll maximum
        {12240, 15840, 3, 2, 1},
        // The last view shows the last page: never a view of no page (4 and
        // 8 pages reached views 2 and 4, both blank).
        {12240, 15840, 4, 2, 1},
        {12240, 15840, 5, 2, 2},
        {12240, 15840, 6, 2, 2},
        {12240, 15840, 8, 2, 3},
        {12240, 15840, 2968, 2, 1483},
        {12240, 15840, 2, 2, 0},
        {15840, 12240, 3, 1, 2},
        {15840, 12240, 1, 1, 0},
        // A square page is not upright: one page a view.
        {12240, 12240, 2, 1, 1},
        // One upright page: two pictures, the second empty.
        {12240, 15840, 1, 2, 0}};
    // The maximum is the number of views, rounded up, less one: 5 pages at 2 a view need 3 views,
    // so 2.
    for (const auto& [w, h, pages, perView, maximum] : cases) {
        const PreviewLayout layout = PreviewLayoutFor(w, h, pages);
        EXPECT_EQ(layout.PagesPerView, perView);
        EXPECT_EQ(layout.ScrollMaximum, maximum) << pages;
    }
    EXPECT_EQ(PreviewLabel(0, 2), "Pages 1 - 2");
    EXPECT_EQ(PreviewLabel(1, 2), "Pages 3 - 4");
    EXPECT_EQ(PreviewLabel(2, 1), "Page 3");
    // Pages numbered from 5 (a run told to start there).
    EXPECT_EQ(PreviewLabel(0, 2, 5), "Pages 5 - 6");
    // The first page is the start number plus view times pages per view: 5 + 32 * 2 = 69.
    EXPECT_EQ(PreviewLabel(32, 2, 5), "Pages 69 - 70");
    EXPECT_EQ(PreviewLabel(1, 1, 5), "Page 6");
}

TEST(ResultsRulesTest, DialogValues) {
    EXPECT_EQ(UndoCaption(EditKind::Input), "Undo Input");
    EXPECT_EQ(RedoCaption(EditKind::None), "Redo");
    EXPECT_EQ(GoToRange(1, 12), "(1-12)");
    EXPECT_EQ(GoToRange(5, 70), "(5-70)");

    FrameBoxes boxes{true, true, true, true, false, false, false};
    EXPECT_EQ(FrameStyleOf(boxes), 4143);
    EXPECT_EQ(FrameBoxesOf(4143), boxes);
    EXPECT_TRUE(FrameBoxesOf(64 + 128).DoubleLines);
    // The number is held between the two limits before it is multiplied by 20, so 0 rises to 1
    // point and 20 falls to 12, giving 240. Text without a number counts as 0.
    EXPECT_EQ(FramePointsToTwips(" 0 pt", 1, 12), 20);
    EXPECT_EQ(FramePointsToTwips("abc", 1, 12), 20);
    EXPECT_EQ(FramePointsToTwips("20 pt", 1, 12), 240);
    EXPECT_EQ(FramePointsToTwips("-3", 0, 12), 0);
    EXPECT_EQ(FrameTwipsText(60), " 3 pt");
    EXPECT_EQ(TableCount("7"), 7);
    EXPECT_EQ(TableCount("x"), 0);

    EXPECT_EQ(SwatchAt(6, 6), 0);
    // The results fit rows of four swatches, 20 apart from 6: column 1 of row 2 is 2 * 4 + 1 = 9.
    EXPECT_EQ(SwatchAt(26, 46), 9);
    EXPECT_EQ(SwatchAt(25, 46), std::nullopt); // on a border line
    EXPECT_EQ(SwatchAt(85, 10), std::nullopt);
    EXPECT_EQ(PaletteIndexOf(0xFF0000), 12);
    EXPECT_EQ(PaletteIndexOf(0x123456), 16);
    // The division drops the remainder (75 / 7 is 10.7), so going back gives 70, not 75.
    EXPECT_EQ(FontPointsFromSevenths(75), 10);
    EXPECT_EQ(FontSeventhsFromPoints(10), 70);
    EXPECT_EQ(FontStyleBitsOf({true, true, true}), 7);
    EXPECT_TRUE(FontStyleOf(7).Underline);
    // Reading stops at the comma, unlike the centimetre text in the page set-up test.
    EXPECT_DOUBLE_EQ(LeadingNumber("6,5"), 6);
}

} // namespace
