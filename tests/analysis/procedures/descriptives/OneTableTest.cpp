/*
 * Checks the one-table output of the descriptives procedure, from raw cell texts to printed rows.
 * Rows are built by hand and then formatted, sorted or measured; the measured geometry, with the
 * rows and options, gives a column layout, and that gives the tab stops for headings and values.
 * Text width is a fixed 100 twips a character, so the expected positions are plain arithmetic. A
 * test often changes one options object as it goes, so later checks depend on the settings left by
 * earlier ones.
 */
#include "analysis/procedures/descriptives/OneTable.h"

#include <gtest/gtest.h>

namespace {

// 100 twips a character.
const TextWidth kWidth = [](std::string_view text) { return static_cast<int32_t>(100 * text.size()); };

// The order of the columns matters: it is the printing order, and the first entry is the key that
// SortedRowOrder sorts by.
DescriptiveOptions Columns(std::vector<int> columns, int decimals = 2) {
    DescriptiveOptions o;
    o.OneAnalysis = true;
    o.TableColumns = std::move(columns);
    o.DecimalPlaces = decimals;
    return o;
}

// Cells are given sparsely, as pairs of statistic index and text, and an index not named keeps
// what a new TableRow holds. Labels are filled just for the columns in the options at the time of
// the call, so a test that changes TableColumns later has to stay with statistics labelled here.
OneTableRows Rows(const DescriptiveOptions& o, std::vector<std::vector<std::pair<int, std::string>>> cells) {
    OneTableRows rows;
    for (int k : o.TableColumns)
        rows.Labels[static_cast<std::size_t>(k)] = std::string(StatisticColumnLabel(k));
    for (const auto& row : cells) {
        TableRow r;
        for (const auto& [k, text] : row)
            r[static_cast<std::size_t>(k)] = text;
        rows.Cells.push_back(r);
    }
    return rows;
}

TEST(OneTable, CellsAreFormattedByColumn) {
    const auto o =
        Columns({kStatMinimum, kStatMean, kStatStdDeviation, kStatMode, kStatConfidence95, kStatValidCount});
    auto rows =
        Rows(o, {
                    {{0, "3"}, {4, "3"}, {8, "1.5"}, {6, "2 & 5"}, {10, "10.53 / 14.47"}, {17, " 25"}},
                    {{0, "2.50"}, {4, "4.25"}, {8, "n/a"}, {6, "Multi-Modal"}, {10, "n/a"}, {17, " 9.3"}},
                });
    // Rewrites the cells in place, so the rows must be read after this call.
    FormatTableCells(rows, o);
    const auto& a = rows.Cells[0];
    EXPECT_EQ(a[kStatMinimum], "3");
    EXPECT_EQ(a[kStatMean], "3.00") << "the mean always shows its decimals";
    EXPECT_EQ(a[kStatStdDeviation], "1.50");
    EXPECT_EQ(a[kStatMode], "2 & 5");
    EXPECT_EQ(a[kStatConfidence95], "10.53 - 14.47");
    EXPECT_EQ(a[kStatValidCount], "25");
    const auto& b = rows.Cells[1];
    EXPECT_EQ(b[kStatMinimum], "2.50");
    EXPECT_EQ(b[kStatStdDeviation], "n/a");
    EXPECT_EQ(b[kStatMode], "----");
    EXPECT_EQ(b[kStatConfidence95], "n/a");
    // The raw count carries a leading space, which is dropped. A whole count stays bare, but a
    // weighted one is filled up to the decimals asked for.
    EXPECT_EQ(b[kStatValidCount], "9.30");
}

TEST(OneTable, WidthsLabelColumnAndTooWide) {
    auto o = Columns({kStatMinimum, kStatMean});
    o.ColumnSpacing = 0.25f; // 360 twips
    o.LabelWidth = 2;
    const auto rows = Rows(o, {{{0, "3"}, {4, "12.25"}}, {{0, "100"}, {4, "4.00"}}});
    // "Minimum" 700 wide, values up to 300; "Mean" 400, values up to 500.
    auto g = MeasureOneTable(rows, o, 1500, 9000, kWidth);
    EXPECT_EQ(g.ColumnWidths[kStatMinimum], 700);
    EXPECT_EQ(g.ValueWidths[kStatMinimum], 300);
    EXPECT_EQ(g.ColumnWidths[kStatMean], 500);
    // Each statistic column brings its own spacing in front, which makes 1920 in all.
    EXPECT_DOUBLE_EQ(g.TableWidth, 360 + 700 + 360 + 500);
    EXPECT_FALSE(g.TooWide);
    EXPECT_EQ(g.LabelColumnWidth, 360 + 1500) << "the widest label and the spacing";
    // Little room: the label column takes what is left.
    g = MeasureOneTable(rows, o, 8000, 9000, kWidth);
    // The label would like 8000 + 360, which with the 1920 of the statistics comes to 10280, more
    // than the 9000 available. That leaves 7080 for it, and a further spacing of 360 is held back:
    // 6720.
    EXPECT_EQ(g.LabelColumnWidth, 9000 - 1920 - 360);
    // EW=Y keeps LW, and counts it in the width check.
    o.ExactWidth = true;
    g = MeasureOneTable(rows, o, 1500, 9000, kWidth);
    EXPECT_EQ(g.LabelColumnWidth, 2880);
    // The fixed label column of 2880 and the statistics' 1920 make 4800, over the 4000 given.
    // Without the exact width the same room is enough, because then the 1920 alone is compared.
    EXPECT_TRUE(MeasureOneTable(rows, o, 1500, 4000, kWidth).TooWide);
    o.ExactWidth = false;
    EXPECT_FALSE(MeasureOneTable(rows, o, 1500, 4000, kWidth).TooWide);
    EXPECT_TRUE(MeasureOneTable(rows, o, 1500, 1900, kWidth).TooWide);
    // A column named twice is printed twice but counted once.
    o.TableColumns = {kStatMinimum, kStatMean, kStatMinimum};
    EXPECT_DOUBLE_EQ(MeasureOneTable(rows, o, 1500, 9000, kWidth).TableWidth, 1920);
    // More columns than a paragraph has tab stops.
    o.TableColumns.assign(14, kStatMinimum);
    // The huge room rules out width as the cause, so the 14 columns alone must raise the flag.
    EXPECT_TRUE(MeasureOneTable(rows, o, 100, 1000000, kWidth).TooWide);
}

std::vector<int32_t> Positions(const std::vector<TabStop>& stops) {
    std::vector<int32_t> p;
    for (const TabStop& s : stops)
        p.push_back(s.Position);
    return p;
}

std::vector<CellAlign> Alignments(const std::vector<TabStop>& stops) {
    std::vector<CellAlign> a;
    for (const TabStop& s : stops)
        a.push_back(s.Align);
    return a;
}

TEST(OneTable, TabStopsFollowTheJustification) {
    auto o = Columns({kStatMinimum, kStatMean});
    o.ColumnSpacing = 0.25f;
    const auto rows = Rows(o, {{{0, "3"}, {4, "12.25"}}});
    auto g = MeasureOneTable(rows, o, 1000, 9000, kWidth);
    // The positions below build on this value, so a wrong one ends the test here. The first column
    // runs from 1720 to 2420, the second from 2780 to 3280.
    ASSERT_EQ(g.LabelColumnWidth, 1360);
    constexpr CellAlign L = CellAlign::Left, C = CellAlign::Centre, R = CellAlign::Right;
    // Right: stops at each column's right edge.
    o.LabelJustification = "r";
    // Starts as true so that the false expected below shows that HeadingStops writes the flag even
    // when it adds no edge stop.
    bool edge = true;
    auto heading = HeadingStops(OneTableLayout(rows, g, o), &edge);
    EXPECT_EQ(Positions(heading), (std::vector<int32_t>{1360 + 360 + 700, 2420 + 360 + 500}));
    EXPECT_EQ(Alignments(heading), (std::vector<CellAlign>{R, R}));
    EXPECT_FALSE(edge);
    EXPECT_EQ(Positions(ValueStops(OneTableLayout(rows, g, o))), Positions(heading));
    // Left: labels at the left edge, values as a right-aligned block from it;
    // the last column's values fill it, so the heading gets a stop at the edge.
    o.LabelJustification = "l";
    heading = HeadingStops(OneTableLayout(rows, g, o), &edge);
    EXPECT_EQ(Positions(heading), (std::vector<int32_t>{1720, 2780, 3280}));
    EXPECT_EQ(Alignments(heading), (std::vector<CellAlign>{L, L, R}));
    EXPECT_TRUE(edge);
    auto values = ValueStops(OneTableLayout(rows, g, o));
    // The value "3" is 100 wide, so its block ends at 1820, while "12.25" takes the full 500 and
    // ends at 3280.
    EXPECT_EQ(Positions(values), (std::vector<int32_t>{1720 + 100, 2780 + 500}));
    EXPECT_EQ(Alignments(values), (std::vector<CellAlign>{R, R}));
    // Centre: labels centred, values a block centred in the column.
    o.LabelJustification = "c";
    heading = HeadingStops(OneTableLayout(rows, g, o));
    EXPECT_EQ(Positions(heading), (std::vector<int32_t>{1720 + 350, 2780 + 250, 3280}));
    EXPECT_EQ(Alignments(heading), (std::vector<CellAlign>{C, C, R}));
    values = ValueStops(OneTableLayout(rows, g, o));
    // A block 100 wide in a column of 700 leaves 300 on each side, so its right edge is 2420 - 300
    // = 2120.
    EXPECT_EQ(Positions(values), (std::vector<int32_t>{1720 + 700 - 300, 2780 + 500}));
    const ColumnLayout layout = OneTableLayout(rows, g, o);
    ASSERT_EQ(layout.Columns.size(), 2u);
    EXPECT_EQ(layout.Columns[0].Heading, "Minimum");
    EXPECT_EQ(layout.Columns[1].Heading, "Mean");
    // A tab precedes each cell, the first included, so the tabs match the two value stops and not
    // the three heading stops.
    EXPECT_EQ(RowCellsText(rows.Cells[0], o), "\\tab 3\\tab 12.25");
    // LJ not given: right.
    o.LabelJustification.clear();
    EXPECT_EQ(Alignments(HeadingStops(OneTableLayout(rows, g, o))), (std::vector<CellAlign>{R, R}));
}

TEST(OneTable, RowsSortByTheFirstColumnKeepingTheLastRows) {
    auto o = Columns({kStatMean, kStatMinimum});
    const auto rows = Rows(o, {{{4, "3.00"}}, {{4, "7.50"}}, {{4, "1.25"}}, {{4, "9.00"}}, {{4, "2.00"}}});
    EXPECT_EQ(SortedRowOrder(rows, o), (std::vector<std::size_t>{0, 1, 2, 3, 4})) << "no SV";
    o.SortOrder = 1;
    // The result lists row indexes in printing order and the rows themselves stay put: 1.25 is row
    // 2, 2.00 is row 4, and so on.
    EXPECT_EQ(SortedRowOrder(rows, o), (std::vector<std::size_t>{2, 4, 0, 1, 3}));
    o.SortOrder = 2;
    EXPECT_EQ(SortedRowOrder(rows, o), (std::vector<std::size_t>{3, 1, 0, 4, 2}));
    o.SortFixedRows = 1; // SV=D1: the last row stays last
    EXPECT_EQ(SortedRowOrder(rows, o), (std::vector<std::size_t>{3, 1, 0, 2, 4}));
    o.SortFixedRows = 4; // one row left to sort
    EXPECT_EQ(SortedRowOrder(rows, o), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    // More fixed rows than the table has must leave the order as it was.
    o.SortFixedRows = 9;
    EXPECT_EQ(SortedRowOrder(rows, o), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    // Mode cells sort by their first value, "----" and markers as 0.
    auto modes = Columns({kStatMode});
    modes.SortOrder = 1;
    const auto modeRows = Rows(modes, {{{6, "5 & 7"}}, {{6, "----"}}, {{6, "2"}}});
    // The sort keys are 5, 0 and 2.
    EXPECT_EQ(SortedRowOrder(modeRows, modes), (std::vector<std::size_t>{1, 2, 0}));
}

} // namespace
