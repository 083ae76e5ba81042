/*
 * Checks how a crosstab table becomes chart blocks, from the choice and order of the blocks down
 * to the text written for one of them. Small helpers build a table, its headings and its chart
 * settings; CrosstabChartBlocks turns these into a list of GraphBlock values, and the tests pick
 * blocks from that list by position. Cell values are compared as formatted strings, so a change to
 * rounding, block order or title placement shows up here.
 */
#include <gtest/gtest.h>

#include "analysis/procedures/crosstabs/CrosstabCharts.h"

namespace {

// Category codes are the 1-based positions as text, while the labels come from the caller. Give
// one label per row and per column of cells: the categories are counted from the label lists, the
// counts from cells.
CrosstabTable Table(const std::vector<std::vector<double>>& cells, std::vector<std::string> rowLabels,
                    std::vector<std::string> columnLabels) {
    CrosstabTable table;
    table.Counts = ContingencyTable::FromRows(cells);
    for (size_t i = 0; i < rowLabels.size(); ++i)
        table.RowCategories.push_back({std::to_string(i + 1), rowLabels[i]});
    for (size_t j = 0; j < columnLabels.size(); ++j)
        table.ColumnCategories.push_back({std::to_string(j + 1), columnLabels[j]});
    // Runs once the counts are in place, because the totals used as bases for percents and
    // expected values come from them.
    RetotalTable(table);
    return table;
}

CrosstabHeadings Headings() {
    CrosstabHeadings h;
    h.RowLabel = "Age";
    h.ColumnLabel = "Gender";
    return h;
}

// For the first two arguments 0 selects percents or vertical bars alone and 2 selects both
// choices; a percentCount of 1 selects counts alone. PercentMethod keeps its default, which gives
// percents of the table total.
CrosstabChartSettings Settings(int percentCount, int verticalHorizontal, bool residuals) {
    CrosstabChartSettings s;
    s.PercentCountBoth = percentCount;
    s.VerticalHorizontalBoth = verticalHorizontal;
    s.Residuals = residuals;
    s.FavorTitle = true;
    s.WordPercent = "Percent";
    s.WordCount = "Count";
    return s;
}

// The cells sum to 100, so a percent of the total has the same digits as the count. The row totals
// are 40 and 60, the column totals 30 and 70.
const CrosstabTable kTable = Table({{10, 30}, {20, 40}}, {"Young", "Old"}, {"Female", "Male"});

} // namespace

TEST(CrosstabCharts, DefaultSettingsGiveTwoPercentBlocksWrittenLineByLine) {
    const auto blocks = CrosstabChartBlocks(kTable, Headings(), Settings(0, 0, false), "", 0);
    ASSERT_EQ(blocks.size(), 2u);
    // With the columns in the legend, a data line is a row label and its cells, separated by tabs.
    // Lines end in CR LF, numbers standing alone have a space on either side, and two dots close
    // the block.
    EXPECT_EQ(GraphBlockText(blocks[0]), "Vertical Bar - Legend: Gender - (Percents)\r\n"
                                         " 3 \r\n"
                                         " 0 \r\n"
                                         " 1 \r\n"
                                         "Age - By - Gender\r\n"
                                         "\r\n"
                                         "Percent\r\n"
                                         " 1 \r\n"
                                         " 2 \r\n"
                                         " 2 \r\n"
                                         "Female\tMale\r\n"
                                         "\t\r\n"
                                         "Young\t10\t30\r\n"
                                         "Old\t20\t40\r\n"
                                         "..\r\n");
    // The second block has the rows in the legend: its cells are transposed.
    EXPECT_EQ(blocks[1].Name, "Vertical Bar - Legend: Age - (Percents)");
    EXPECT_EQ(blocks[1].Title, "Gender - By - Age");
    EXPECT_EQ(blocks[1].PointLabels, (std::vector<std::string>{"Young", "Old"}));
    EXPECT_EQ(blocks[1].DataRows[0], (std::vector<std::string>{"Female", "10", "20"}));
}

TEST(CrosstabCharts, EverythingGivesTwelveBlocksInOrder) {
    // Three measures, two directions and two legends give 3 x 2 x 2 = 12 blocks. The legend
    // changes fastest and the measure slowest, so index 9 = 2 x 4 + 0 x 2 + 1 is residuals,
    // vertical, Age in the legend.
    const auto blocks = CrosstabChartBlocks(kTable, Headings(), Settings(2, 2, true), "", 0);
    std::vector<std::string> names;
    for (const auto& b : blocks)
        names.push_back(b.Name);
    EXPECT_EQ(names, (std::vector<std::string>{
                         "Vertical Bar - Legend: Gender - (Percents)",
                         "Vertical Bar - Legend: Age - (Percents)",
                         "Horizontal Bar - Legend: Gender - (Percents)",
                         "Horizontal Bar - Legend: Age - (Percents)",
                         "Vertical Bar - Legend: Gender - (Counts)",
                         "Vertical Bar - Legend: Age - (Counts)",
                         "Horizontal Bar - Legend: Gender - (Counts)",
                         "Horizontal Bar - Legend: Age - (Counts)",
                         "Vertical Bar - Legend: Gender - (Residuals)",
                         "Vertical Bar - Legend: Age - (Residuals)",
                         "Horizontal Bar - Legend: Gender - (Residuals)",
                         "Horizontal Bar - Legend: Age - (Residuals)",
                     }));
    // Horizontal bars have their values along the bottom, so the word for the measure becomes the
    // bottom title and the left title stays empty.
    const GraphBlock& horizontal = blocks[2];
    EXPECT_EQ(horizontal.Style, 1);
    EXPECT_EQ(horizontal.ChartNumber, 2);
    EXPECT_EQ(horizontal.BottomTitle, "Percent");
    EXPECT_EQ(horizontal.LeftTitle, "");
    // Counts and residuals: value kind 0, plain numbers. E(Young, Female) =
    // 40 x 30 / 100 = 12, so the residual is 10 - 12 = -2.
    EXPECT_EQ(blocks[4].ValueKind, 0);
    EXPECT_EQ(blocks[4].DataRows[0], (std::vector<std::string>{"Young", "10", "30"}));
    EXPECT_EQ(blocks[8].DataRows[0], (std::vector<std::string>{"Young", "-2", "2"}));
    // The expected Male cells are 40 x 70 / 100 = 28 and 60 x 70 / 100 = 42, which leaves 30 - 28
    // = 2 and 40 - 42 = -2.
    EXPECT_EQ(blocks[9].DataRows[1], (std::vector<std::string>{"Male", "2", "-2"}));
}

TEST(CrosstabCharts, PercentBasesDecimalsAndTitles) {
    CrosstabChartSettings s = Settings(0, 0, false);
    s.PercentMethod = 1; // column totals
    auto blocks = CrosstabChartBlocks(kTable, Headings(), s, "", 2);
    // The bases are the column totals: 10 / 30 and 30 / 70, at the two decimals passed as the last
    // argument.
    EXPECT_EQ(blocks[0].DataRows[0], (std::vector<std::string>{"Young", "33.33", "42.86"}));
    s.PercentMethod = 2; // row totals
    blocks = CrosstabChartBlocks(kTable, Headings(), s, "", 2);
    // Both cells now share the row total 40 as base. Trailing zeros are kept.
    EXPECT_EQ(blocks[0].DataRows[0], (std::vector<std::string>{"Young", "25.00", "75.00"}));
    // Without the title favoured the title goes to the bottom.
    s.FavorTitle = false;
    CrosstabHeadings control = Headings();
    control.HasControl = true;
    control.ControlLabel = "Region";
    control.ControlCategoryLabel = "North";
    // The text passed in replaces the generated "Age - By - Gender", and the control category
    // follows it after three spaces.
    blocks = CrosstabChartBlocks(kTable, control, s, "Survey (#)", 0);
    EXPECT_EQ(blocks[0].Name, "Vertical Bar - Legend: Gender - Region: North - (Percents)");
    EXPECT_EQ(blocks[0].Title, "");
    EXPECT_EQ(blocks[0].BottomTitle, "Survey (#)   Region: North");
    // A cell whose base is 0 shows 0.
    const CrosstabTable zero = Table({{0, 5}, {0, 5}}, {"A", "B"}, {"X", "Y"});
    s.PercentMethod = 1;
    // Field 0 is the row label, so field 1 is the cell of column X, whose total is 0.
    EXPECT_EQ(CrosstabChartBlocks(zero, Headings(), s, "", 0)[0].DataRows[0][1], "0");
}

TEST(CrosstabCharts, OneAxisCategoryIsWrittenAsASingleRowBlock) {
    const CrosstabTable one = Table({{3, 1, 4}}, {"Only"}, {"A", "B", "C"});
    // With a single row, the first block has one axis category and the column labels serve as both
    // point and set labels.
    const auto blocks = CrosstabChartBlocks(one, Headings(), Settings(1, 0, false), "", 0);
    ASSERT_EQ(blocks.size(), 2u);
    const GraphBlock& single = blocks[0];
    EXPECT_EQ(single.RowCount, 1);
    EXPECT_EQ(single.ValuesPerRow, 3);
    EXPECT_EQ(single.PointLabels, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(single.SetLabels, (std::vector<std::string>{"A", "B", "C"}));
    // The values start in field 0, as the chart reader takes a one-row block.
    EXPECT_EQ(single.DataRows, (std::vector<std::vector<std::string>>{{"3", "1", "4"}}));
    // With the rows in the legend there are three axis categories.
    EXPECT_EQ(blocks[1].RowCount, 3);
    EXPECT_EQ(blocks[1].DataRows[2], (std::vector<std::string>{"C", "4"}));
}
