// The table builder: the stops of a column table under each justification
// and edge rule, the heading row, tab-stop rows and label lines, RTF table
// rows with their rules and alignments, and the heading again after a page
// break. The RTF is compared byte for byte: the procedures' documents must
// stay as they were when they move onto the builder.

#include "analysis/procedures/ResultsTable.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "analysis/output/ResultsWriter.h"
#include "startup/Settings.h"
#include "support/PlatformDoubles.h"
#include "support/procedure/ProcedureRunFixture.h"

namespace {

// The stops a paragraph ends with beyond the paper's right edge (12240
// twips), so that the default stops never apply: from the (n + 1)th to the
// 13th.
std::string OffPage(int n) {
    std::string text;
    for (int i = n + 1; i <= 13; ++i)
        text += "\\tx" + std::to_string(12240 + 100 * i) + " ";
    return text;
}

class ResultsTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseProcedureTestSettings(settings, "/nonexistent");
        ResultsWriterState& w = writer.State();
        w.LineHeight = w.MeasuredLineHeight = 240;
        w.PageBottom = 2000;
        w.PagePosition = 1000;
    }
    // What the writer holds (no file is open).
    const std::string& Text() { return writer.State().Output; }

    ScopedPlatform platform;
    SettingsValues settings;
    ResultsWriter writer{settings, "analyst"};
    ResultsTable table{writer};
};

std::vector<int32_t> Positions(const std::vector<TabStop>& stops) {
    std::vector<int32_t> p;
    for (const TabStop& s : stops)
        p.push_back(s.Position);
    return p;
}

TEST_F(ResultsTableTest, ColumnStopsUnderEachJustificationAndEdgeRule) {
    // Columns 301 and 500 wide (values 200 and 500), a label column of 1000
    // and a gap of 100.5: positions are the running sums made whole, halves
    // to even.
    ColumnLayout layout;
    layout.LabelWidth = 1000;
    layout.Gap = 100.5;
    layout.Columns = {{"Mean", 301, 200}, {"SD", 500, 500}};
    struct Case {
        CellAlign justification;
        EdgeStop edge;
        bool wholeHalf;
        std::vector<int32_t> heading;
        std::vector<int32_t> values;
    };
    const Case cases[] = {
        // Right: each heading and value at the column's right edge; no edge stop.
        {CellAlign::Right, EdgeStop::BeforeEdge, false, {1402, 2002}, {1402, 2002}},
        // Left: headings at the column's start, values right-aligned at the
        // start plus the widest value; the edge stop one twip before the edge
        // (2002 - 1), or at the edge since the last column's values fill it.
        {CellAlign::Left, EdgeStop::BeforeEdge, false, {1100, 1502, 2001}, {1300, 2002}},
        {CellAlign::Left, EdgeStop::AtEdgeWhenValuesFill, false, {1100, 1502, 2002}, {1300, 2002}},
        // Centre: the middle of the column (1100.5 + 150.5 = 1251 half to
        // even 1251... the sum 1251.0); values shifted left by half the
        // spare width ((301 - 200) / 2 = 50).
        {CellAlign::Centre, EdgeStop::BeforeEdge, false, {1251, 1752, 2001}, {1352, 2002}},
        // The half width made whole first: 150.5 -> 150, 250 -> 250.
        {CellAlign::Centre, EdgeStop::BeforeEdge, true, {1250, 1752, 2001}, {1352, 2002}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(LetterOfAlign(k.justification) + (k.wholeHalf ? " whole half" : ""));
        layout.Justification = k.justification;
        layout.Edge = k.edge;
        layout.WholeHalfWidth = k.wholeHalf;
        EXPECT_EQ(Positions(HeadingStops(layout)), k.heading);
        EXPECT_EQ(Positions(ValueStops(layout)), k.values);
    }
    // No edge stop at the edge when the heading is wider than the values.
    layout.Columns.back().ValueWidth = 400;
    layout.Justification = CellAlign::Left;
    layout.Edge = EdgeStop::AtEdgeWhenValuesFill;
    bool edge = true;
    EXPECT_EQ(HeadingStops(layout, &edge).size(), 2u);
    EXPECT_FALSE(edge);
}

TEST_F(ResultsTableTest, HeadingRowThenValueStopsThenRows) {
    ColumnLayout layout;
    layout.LabelWidth = 1000;
    layout.Gap = 100;
    layout.Justification = CellAlign::Left;
    layout.Columns = {ColumnLayout::Measured("N", 100, 300), ColumnLayout::Measured("Mean", 400, 200)};
    table.ColumnHeading(layout);
    table.LabelLines({"A long", "label"});
    table.Row({"", "12", "3.5"});
    EXPECT_EQ(Text(), "\\pard \\tql\\tx1100 \\tql\\tx1500 \\tqr\\tx1899 " + OffPage(3) +
                          "\\ul \\tab N\\tab Mean\\tab \\ulnone \\par "
                          "\\pard \\tqr\\tx1400 \\tqr\\tx1700 " +
                          OffPage(2) + "A long\\par label\\tab 12\\tab 3.5\\par ");
    EXPECT_EQ(writer.State().PagePosition, 1000 + 3 * 240);
}

TEST_F(ResultsTableTest, LinesAndFragments) {
    table.Stops({{720, CellAlign::Left}});
    table.UnderlinedLine("Quartiles");
    table.IndentedLine("1= " + Plain("{x}"));
    table.UnderlinedRow({"Variation", "DF"});
    table.Footnote("Note: " + PlainCell("a\tb"));
    EXPECT_EQ(Text(), "\\pard \\tql\\tx720 " + OffPage(1) +
                          "\\ul Quartiles\\ulnone \\par \\tab 1= \\{x\\}\\par "
                          "\\ul Variation\\tab DF\\ulnone \\par \\par Note: a b\\par ");
    EXPECT_EQ(Cells({"(A) Level 1 ", "", " 4 "}), "(A) Level 1 \\tab \\tab  4 ");
    EXPECT_EQ(Underlined("t") + "(9)", "\\ul t\\ulnone (9)");
    EXPECT_EQ(Indented("x"), "\\tab x");
}

TEST_F(ResultsTableTest, CellRowsWithRulesAndAlignments) {
    // A matrix header row: the value columns ruled below; then a body row
    // whose statistic cell is ruled on its right.
    table.CellRow(
        {{720}, {1320}, {2040, false, true}, {2760, false, true}},
        {{"", CellAlign::Left}, {"", CellAlign::Right}, {"V1", CellAlign::Right}, {"V2", CellAlign::Right}});
    table.CellRow({{720}, {1320, true}, {2040}},
                  {{"V3", CellAlign::Justified}, {" r ", CellAlign::Right}, {".512", CellAlign::Right}});
    table.CellRow({{720}, {1320, true}, {2040}},
                  {{"", CellAlign::Left}, {"", CellAlign::Centre}, {"", CellAlign::Right}});
    EXPECT_EQ(
        Text(),
        "\\trowd\\trgaph0\\trleft-0 \\cellx720\\cellx1320\\clbrdrb\\brdrs\\brdrw20\\cellx2040"
        "\\clbrdrb\\brdrs\\brdrw20\\cellx2760\\pard \\widctlpar\\intbl \\pard "
        "\\intbl \\ql \\cell \\pard \\intbl \\qr \\cell V1\\cell V2\\cell \\intbl \\row\\pard "
        "\\trowd\\trgaph0\\trleft-0 \\cellx720\\clbrdrr\\brdrs\\brdrw20\\cellx1320\\cellx2040"
        "\\pard \\widctlpar\\intbl \\pard \\intbl \\qj V3\\cell \\pard \\intbl \\qr  r \\cell .512\\cell "
        "\\intbl \\row\\pard "
        "\\trowd\\trgaph0\\trleft-0 \\cellx720\\clbrdrr\\brdrs\\brdrw20\\cellx1320\\cellx2040"
        "\\pard \\widctlpar\\intbl \\pard \\intbl \\ql \\cell \\pard \\intbl \\qc \\cell \\pard \\intbl "
        "\\qr \\cell \\intbl \\row\\pard ");
}

TEST_F(ResultsTableTest, HeadingAgainAfterAPageBreak) {
    int headings = 0;
    const auto heading = [&] { ++headings; };
    // 1000 + 4 x 240 = 1960 fits above 2000; 5 lines do not.
    table.KeepRoom(4, heading);
    EXPECT_EQ(headings, 0);
    EXPECT_EQ(Text(), "");
    table.KeepRoom(5, heading);
    EXPECT_EQ(headings, 1);
    EXPECT_NE(Text().find("\\page"), std::string::npos);
    // While saving paper a table never starts a page.
    writer.State().EcologyFlag = -1;
    writer.State().PagePosition = 1990;
    table.KeepRoom(5, heading);
    EXPECT_EQ(headings, 1);
}

TEST_F(ResultsTableTest, RowsStatedPieceByPiece) {
    // A listing's row: its definition kept for the rows after, left cells,
    // a cell of two lines and a cell pushed down a line.
    const std::string definition = CellRowDefinition({{1000, false, true}, {2500, false, true}});
    EXPECT_EQ(definition, "\\trowd\\trgaph0\\trleft-0 \\clbrdrb\\brdrs\\brdrw20\\cellx1000"
                          "\\clbrdrb\\brdrs\\brdrw20\\cellx2500\\pard \\widctlpar\\intbl \\pard ");
    table.CellRowOf(definition + InTable() + NextCellParagraph(CellAlign::Left) +
                    CellLines({"Age", "in years"}) + CellEnd() + CellLineBreak() + "Sex" + CellEnd());
    EXPECT_EQ(Text(), definition + "\\intbl \\pard \\intbl \\ql Age\\line in years\\cell \\line Sex\\cell "
                                   "\\intbl \\row\\pard ");
    // A table row ends at the measured height, not the line height.
    writer.State().LineHeight = 300;
    EXPECT_EQ(writer.State().PagePosition, 1240);
    table.TextLine("a");
    table.TextLine();
    EXPECT_EQ(writer.State().PagePosition, 1720);

    // A crosstab's stub and value cells, the option's letter as given.
    EXPECT_EQ(CellParagraph(CellAlign::Justified) + "x" + CellEnd() + NextCellParagraph(CellAlign::Right) +
                  CellRowEnd(),
              "\\intbl \\qj x\\cell \\pard \\intbl \\qr \\intbl \\row\\pard ");
    EXPECT_EQ(NextCellParagraph("c"), "\\pard \\intbl \\qc ");
    EXPECT_EQ(NextCellParagraph(""), "\\pard \\intbl \\q ");
    EXPECT_EQ(EmptyCellRowDefinition(2), "\\trowd\\cellx0\\cellx0\\pard \\widctlpar\\intbl \\pard ");
    EXPECT_EQ(CellLines({}), "");
    // An underline closed after the line end, and line ends that leave the
    // page position alone.
    EXPECT_EQ(UnderlineOn() + "a" + LineEnds(1) + UnderlineOff(), "\\ul a\\par \\ulnone ");
    EXPECT_EQ(LineEnds(0), "");
    EXPECT_EQ(LineEnds(2), "\\par \\par ");
}

TEST_F(ResultsTableTest, AMatrixRowKeepsAGapInItsCells) {
    // A correlation matrix's row: the label cell, the r/p cell ruled on its
    // right, a column ruled below.
    EXPECT_EQ(SpacedCellRowDefinition(72, {{2160, false, false}, {2760, true, false}, {3840, false, true}}),
              "\\trowd \\trgaph72 \\cellx2160\\clbrdrr\\brdrs\\brdrw20\\cellx2760"
              "\\clbrdrb\\brdrs\\brdrw20\\cellx3840\\pard \\widctlpar\\intbl \\pard ");
    EXPECT_EQ(SpacedCellRowDefinition(0, {}), "\\trowd \\trgaph0 \\pard \\widctlpar\\intbl \\pard ");
}

TEST_F(ResultsTableTest, RoomWithATwipBelowAndRoomWhileSavingPaper) {
    ResultsWriterState& w = writer.State();
    w.FootnoteHeight = 40;
    // Above the footnote at 1960: 1000 + 4 x 240 = 1960 fits exactly, with
    // no twip below it.
    EXPECT_TRUE(table.Room(4));
    EXPECT_FALSE(table.RoomBelow(4));
    EXPECT_TRUE(table.RoomBelow(3));
    EXPECT_TRUE(table.RoomOnPage(4));
    EXPECT_FALSE(table.RoomOnPage(5));
    // While saving paper there is always room, except on the page itself.
    w.EcologyFlag = -1;
    EXPECT_TRUE(table.Room(5));
    EXPECT_TRUE(table.RoomBelow(5));
    EXPECT_FALSE(table.RoomOnPage(5));
}

TEST(ResultsFont, HalfPointsWrittenEachWay) {
    // A whole size reads the same each way; a quarter-point size (19.5 half
    // points) is made whole to the nearest (halves away from 0), cut, or
    // kept as its number.
    struct Case {
        double halfPoints;
        HalfPoints written;
        const char* rtf;
    };
    const Case cases[] = {
        {20, HalfPoints::Nearest, "\\plain \\f0\\fs20 "},
        {20, HalfPoints::Truncated, "\\plain \\f0\\fs20 "},
        {20, HalfPoints::AsNumber, "\\plain \\f0\\fs20 "},
        {19.5, HalfPoints::Nearest, "\\plain \\f0\\fs20 "},
        {19.5, HalfPoints::Truncated, "\\plain \\f0\\fs19 "},
        {19.5, HalfPoints::AsNumber, "\\plain \\f0\\fs19.5 "},
        {18.25, HalfPoints::Nearest, "\\plain \\f0\\fs18 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.halfPoints) + " " + std::to_string(static_cast<int>(c.written)));
        EXPECT_EQ(PlainFont(c.halfPoints, c.written), c.rtf);
    }
    EXPECT_EQ(PlainFont(21), "\\plain \\f0\\fs21 ");
}

TEST_F(ResultsTableTest, APageBreakAloneAndACellParagraphWithoutAnAlignment) {
    // A document taken up again below a finished page: the break only, the
    // page model as it was.
    table.PageBreak();
    EXPECT_EQ(Text(), "\\page ");
    EXPECT_EQ(writer.State().PagePosition, 1000);
    // A set's name spanning a block table: the row's one cell underlined,
    // then a paragraph in the table that states no alignment.
    table.CellRowOf(CellRowDefinition({{2500}}) + CellParagraph(CellAlign::Justified) + Underlined("Set 1") +
                    CellEnd() + NextCellParagraph());
    EXPECT_EQ(Text(), "\\page \\trowd\\trgaph0\\trleft-0 \\cellx2500\\pard \\widctlpar\\intbl \\pard "
                      "\\intbl \\qj \\ul Set 1\\ulnone \\cell \\pard \\intbl \\intbl \\row\\pard ");
    EXPECT_EQ(NextCellParagraph(), "\\pard \\intbl ");
}

TEST_F(ResultsTableTest, TextAFragmentShows) {
    // What a cell shows is measured: control words (with a sign, digits and
    // the blank after them) and groups drop out; escaped characters stay as
    // the characters they stand for.
    const std::pair<const char*, const char*> cases[] = {
        {"\\ul 1.000\\ulnone ", "1.000"},
        {"{\\b Factor}\\line 1", "Factor1"},
        {"\\li-120 x\\fs20y", "xy"},
        {"\\{a\\}\\\\b", "{a}\\b"},
        {"caf\\'e9", "caf\xe9"},
        {"\\'4", "'4"}, // too short for a character code: the quote stands as it is
        {"end\\", "end\\"},
        {"", ""},
    };
    for (const auto& [rtf, shown] : cases)
        EXPECT_EQ(ShownText(rtf), shown) << rtf;
}

TEST_F(ResultsTableTest, CellsThatKeepAGapAndAPageHeading) {
    // A banner row: cells keeping 60 twips each side, the value cells ruled
    // below; its value paragraph aligned and indented on one side.
    EXPECT_EQ(GappedCellRowDefinition({{2000}, {2100}, {3000, false, true}}, 60),
              "\\trowd\\trgaph60\\trleft-60 \\cellx2000\\cellx2100\\clbrdrb\\brdrs\\brdrw20\\cellx3000"
              "\\pard \\widctlpar\\intbl \\pard ");
    EXPECT_EQ(GappedCellRowDefinition({{720, true}}, 0), CellRowDefinition({{720, true}}));
    EXPECT_EQ(CellAlignment(CellAlign::Right) + SideIndent("r", 60), "\\qr \\ri60 ");
    EXPECT_EQ(NextCellParagraph("l") + SideIndent("l", 0), "\\pard \\intbl \\ql \\li0 ");
    // The first page's heading: the title in its field, no font line after.
    ResultsWriterState& w = writer.State();
    w.HeadingTemplateRTF = "[(HEADING)]";
    w.TitleTemplateRTF = "<(TITLE)>";
    w.Texts.HeadingText = "Survey";
    w.Texts.ProcedureTitle = "(#)";
    table.PageHeading("Sales");
    EXPECT_EQ(Text(), w.PageHeadingRTF);
    EXPECT_NE(Text().find("[Survey]"), std::string::npos) << Text();
    EXPECT_NE(Text().find("<Sales>"), std::string::npos) << Text();
    EXPECT_EQ(Text().find("\\fs"), std::string::npos) << Text();
}

} // namespace
