/*
 * Checks the arithmetic that fits a crosstab onto printed pages. Widths in inches become a stub
 * and a column pitch, these decide how many columns share a block, and the line height decides how
 * many rows do. The tests also cover the lines held back for statistics and the RTF row definition
 * built from the same widths. Lengths are in twips, 1440 to the inch.
 */
#include <gtest/gtest.h>

#include "analysis/procedures/crosstabs/CrosstabLayout.h"

namespace {

CrosstabsOptions Geometry(double lw, double cs, double cw, bool exact, bool key) {
    CrosstabsOptions o;
    o.LabelingWidth = lw;
    o.ColumnSpacing = cs;
    o.ColumnWidth = cw;
    o.ExactWidth = exact;
    o.PrintKey = key;
    return o;
}

} // namespace

TEST(CrosstabLayoutGeometry, StubAndColumnWidths) {
    struct Case {
        const char* what;
        CrosstabsOptions options;
        int widest, printable;
        // The pitch is gap plus column width, here 144 + 1080 = 1224. perBlock is what fits beside
        // the stub: (9310 - 1144) / 1224 = 6.67 gives 6.
        int stub, gap, pitch, perBlock;
    };
    // With EW=N the stub shrinks to the widest label plus one gap, 1000 + 144 = 1144, but does not
    // grow past LW. The key needs at least 1440, and a stub that leaves no room still gets one
    // column.
    const Case cases[] = {
        // Letter paper with 1-inch margins: 12240 - 2880 - 50.
        {"EW=N narrows the stub to the labels", Geometry(2, .1, .75, false, false), 1000, 9310, 1144, 144,
         1224, 6},
        {"EW=Y keeps LW", Geometry(2, .1, .75, true, false), 1000, 9310, 2880, 144, 1224, 5},
        {"wide labels keep LW", Geometry(2, .1, .75, false, false), 4000, 9310, 2880, 144, 1224, 5},
        {"KY=Y makes room for the key", Geometry(.5, .1, .75, false, true), 300, 9310, 1440, 144, 1224, 6},
        {"a stub as wide as the page", Geometry(10, .1, .75, true, false), 1000, 9310, 14400, 144, 1224, 1},
    };
    for (const auto& c : cases) {
        const TableGeometry g = ComputeTableGeometry(c.options, c.widest, c.printable);
        EXPECT_EQ(g.StubWidth, c.stub) << c.what;
        EXPECT_EQ(g.ColumnGap, c.gap) << c.what;
        EXPECT_EQ(g.ColumnPitch, c.pitch) << c.what;
        EXPECT_EQ(g.ColumnsPerBlock, c.perBlock) << c.what;
    }
    CrosstabsOptions zoomed = Geometry(.5, .1, .75, false, true);
    zoomed.ZoomFactor = 0.5;
    // The minimum width for the key scales with the zoom: 1440 x 0.5 = 720.
    EXPECT_EQ(ComputeTableGeometry(zoomed, 300, 9310).StubWidth, 720);
}

TEST(CrosstabLayoutGeometry, ColumnBlocksKeepTheLastColumnWithTheTotals) {
    struct Case {
        int columns, perBlock;
        // First and last column of each block, zero-based and inclusive.
        std::vector<std::pair<int, int>> blocks;
    };
    // The Totals need a column beside the last category. With 12 columns at 4 per block, the third
    // block could hold 8 to 11 but stops at 10, so that column 11 and the Totals print together.
    const Case cases[] = {
        {5, 5, {{0, 3}, {4, 4}}}, // column 5 would end the block: it goes on with the Totals
        {6, 5, {{0, 4}, {5, 5}}},
        {3, 5, {{0, 2}}},
        {3, 1, {{0, 0}, {1, 1}, {2, 2}}}, // one column per block never stalls
        {1, 1, {{0, 0}}},
        {12, 4, {{0, 3}, {4, 7}, {8, 10}, {11, 11}}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<int, int>> blocks;
        // The limit of 50 ends the loop if a returned column fails to move forward, so the case
        // fails instead of hanging.
        for (int first = 0; first < c.columns && blocks.size() < 50;) {
            const int last = LastColumnOfBlock(first, c.perBlock, c.columns);
            blocks.emplace_back(first, last);
            first = last + 1;
        }
        EXPECT_EQ(blocks, c.blocks) << c.columns << " columns, " << c.perBlock << " per block";
    }
}

TEST(CrosstabLayoutGeometry, RowBlocks) {
    struct Case {
        const char* what;
        int first, rows, available, lines;
        bool ecology;
        int last;
    };
    // Line height 240: a row of 4 content lines and its spacer takes 1200.
    const Case cases[] = {
        {"four rows fit", 0, 10, 5000, 4, false, 3},
        {"the rest fits with room for the totals", 0, 3, 5000, 4, false, 2},
        {"the last row moves on with the totals", 0, 4, 5000, 4, false, 2},
        {"a later block", 4, 10, 5000, 4, false, 7},
        {"no room: still one row", 2, 10, 100, 4, false, 2},
        {"one row left, no room: it stays", 9, 10, 100, 4, false, 9},
        {"ecology: every row", 0, 40, 100, 4, true, 39},
        {"one content line", 0, 30, 5000, 1, false, 9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LastRowOfBlock(c.first, c.rows, c.available, 240, c.lines, c.ecology), c.last) << c.what;
}

// The reserve is two more than the lengths of the statistics block: 11 lines for a 2 x 2 table
// with an odds ratio, 10 for other square tables, 9 for non-square ones and 3 without statistics.
// Residual tables reserve nothing.
TEST(CrosstabLayoutGeometry, StatisticsReserve) {
    EXPECT_EQ(StatsReserveLines(TableKind::Residual, true, 2, 2), 0);
    EXPECT_EQ(StatsReserveLines(TableKind::CountPercent, false, 3, 3), 5);
    EXPECT_EQ(StatsReserveLines(TableKind::CountPercent, true, 2, 2), 13);
    EXPECT_EQ(StatsReserveLines(TableKind::CountPercent, true, 3, 3), 12);
    EXPECT_EQ(StatsReserveLines(TableKind::ObservedExpected, true, 3, 4), 11);
}

TEST(CrosstabLayoutRtf, RowDefinitionsAndPadding) {
    // Each \cellx gives a cell's right edge, here 1144 + k x 1224. Border words apply to the
    // \cellx after them, so the stub cell stays without a border.
    EXPECT_EQ(
        TableRowDefinition(1144, 1224, 3, true),
        "\\trowd\\trgaph0\\trleft-0 \\cellx1144\\clbrdrb\\brdrs\\brdrw20\\cellx2368\\clbrdrb\\brdrs\\brdrw20"
        "\\cellx3592\\clbrdrb\\brdrs\\brdrw20\\cellx4816\\pard \\widctlpar\\intbl \\pard ");
    EXPECT_EQ(TableRowDefinition(1000, 500, 0, false),
              "\\trowd\\trgaph0\\trleft-0 \\cellx1000\\pard \\widctlpar\\intbl \\pard ");
    // Blank lines fill the height difference: (720 - 240) / 240 = 2. A negative difference gives
    // 0.
    EXPECT_EQ(PadLineCount(720, 240, 240), 2);
    EXPECT_EQ(PadLineCount(720, 720, 240), 0);
    EXPECT_EQ(PadLineCount(240, 720, 240), 0);
}
