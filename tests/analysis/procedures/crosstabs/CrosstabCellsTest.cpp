/*
 * Checks the text printed in crosstab cells: which lines a print format selects, the key that
 * names them, the cell and total strings, and the interaction lines for 2x2 sub-tables. The
 * content tests build a small table from literal counts and pass it either to CellContents, with a
 * table kind, formats, a percent factor, a correction and a chi-square total, or to
 * InteractionLines with a number of decimals. A layout from SetCellLines or AllCellLines decides
 * which total appears on which line. Expected values are formatted strings, so blanks, signs and
 * rounding are checked along with the arithmetic.
 */
#include <gtest/gtest.h>

#include "analysis/procedures/crosstabs/CrosstabCells.h"
#include "analysis/procedures/crosstabs/CrosstabInteraction.h"

namespace {

// Categories get their 1-based position as code and an empty label. The counts must be in place
// first, because their dimensions bound both loops, and RetotalTable runs last, once counts and
// categories agree.
CrosstabTable TableOf(const std::vector<std::vector<double>>& cells) {
    CrosstabTable table;
    table.Counts = ContingencyTable::FromRows(cells);
    for (int i = 0; i < table.Counts.Rows; ++i)
        table.RowCategories.push_back({std::to_string(i + 1), ""});
    for (int j = 0; j < table.Counts.Columns; ++j)
        table.ColumnCategories.push_back({std::to_string(j + 1), ""});
    RetotalTable(table);
    return table;
}

// Whole counts and no percent sign; tests using this format pass 100 as the percent factor, while
// those with a "%" format pass 1.
const CellFormats kPlain = MakeCellFormats(false, "");

} // namespace

TEST(CrosstabCellLines, PrintFormatDecidesLinesLabelAndTotals) {
    struct Case {
        int printFormat;
        int lineCount, rowLabelLine, totalCountLine, totalPercentLine;
    };
    const Case cases[] = {
        {kAllCellItems, 4, 2, 2, 3},
        {kCellCount, 1, 1, 1, 0},
        {kCellRowPercent | kCellTotalPercent, 2, 4, 0, 4},
        {kCellRowPercent | kCellColumnPercent, 2, 3, 0, 0},
        {kCellCount | kCellTotalPercent, 2, 4, 1, 4},
        {kCellColumnPercent, 1, 3, 0, 0},
    };
    for (const auto& c : cases) {
        const CellLayout layout = SetCellLines(c.printFormat, CellLayout{});
        EXPECT_EQ(layout.LineCount, c.lineCount) << c.printFormat;
        EXPECT_EQ(layout.RowLabelLine, c.rowLabelLine) << c.printFormat;
        EXPECT_EQ(layout.TotalCountLine, c.totalCountLine) << c.printFormat;
        EXPECT_EQ(layout.TotalPercentLine, c.totalPercentLine) << c.printFormat;
    }
    // Without any line the label line stays where it was.
    CellLayout before;
    before.RowLabelLine = 2;
    EXPECT_EQ(SetCellLines(0, before).RowLabelLine, 2);
}

TEST(CrosstabCellLines, Keys) {
    const CellLayout nt = SetCellLines(kCellCount | kCellTotalPercent, CellLayout{});
    EXPECT_EQ(BuildCellKey(TableKind::CountPercent, nt, true), "Number\\line Total %");
    EXPECT_EQ(BuildCellKey(TableKind::CountPercent, nt, false), "");
    EXPECT_EQ(BuildCellKey(TableKind::ObservedExpected, AllCellLines(), true),
              "Observed\\line Expected\\line ( O - E )\\line Contribution");
    EXPECT_EQ(BuildCellKey(TableKind::Residual, AllCellLines(), true),
              "Std. Residual\\line Variance\\line Adj. Residual\\line Probability");
    EXPECT_EQ(BuildCellKey(TableKind::CountPercent, AllCellLines(), true),
              "Number\\line Row %\\line Col %\\line Total %");
}

TEST(CrosstabCellContents, CountsPercentsAndTotals) {
    // Row totals are 12 and 14, column totals 17 and 9, and the grand total is 26.
    const CrosstabTable table = TableOf({{12, 0}, {5, 9}});
    const CellLayout all = AllCellLines();
    const CellContents plain(TableKind::CountPercent, table, kPlain, 100, 0, 0);
    EXPECT_EQ(plain.Cell(0, 0, 1), "12");
    EXPECT_EQ(plain.Cell(0, 0, 2), "100.0");
    EXPECT_EQ(plain.Cell(0, 0, 3), "70.6"); // 12 / 17
    EXPECT_EQ(plain.Cell(1, 1, 4), "34.6"); // 9 / 26
    EXPECT_EQ(plain.RowTotal(1, 1, all), "");
    EXPECT_EQ(plain.RowTotal(1, 2, all), "14");
    EXPECT_EQ(plain.RowTotal(1, 3, all), "53.8");
    EXPECT_EQ(plain.RowTotal(1, 4, all), "");
    const auto totals = plain.TotalsRows(all);
    ASSERT_EQ(totals.size(), 2u);
    EXPECT_EQ(totals[0].Stub, "Totals");
    EXPECT_EQ(totals[0].Cells, (std::vector<std::string>{"17", "9"}));
    EXPECT_EQ(totals[0].Total, "26");
    EXPECT_EQ(totals[1].Stub, "");
    EXPECT_EQ(totals[1].Cells, (std::vector<std::string>{"65.4", "34.6"}));
    EXPECT_EQ(totals[1].Total, "100.0");

    // PP=Y: the format multiplies and shows the sign.
    const CellContents signs(TableKind::CountPercent, table, MakeCellFormats(false, "%"), 1, 0, 0);
    EXPECT_EQ(signs.Cell(0, 0, 3), "70.6%");
    const CellLayout rt = SetCellLines(kCellRowPercent | kCellTotalPercent, CellLayout{});
    EXPECT_EQ(signs.RowTotal(0, 2, rt), "");
    EXPECT_EQ(signs.RowTotal(0, 4, rt), "46.2%");
    const auto rtTotals = signs.TotalsRows(rt);
    ASSERT_EQ(rtTotals.size(), 1u);
    // The stub goes to whichever totals row comes first, here the percent row because no count row
    // precedes it.
    EXPECT_EQ(rtTotals[0].Stub, "Totals");
    EXPECT_EQ(rtTotals[0].Total, "100.0%");
    EXPECT_TRUE(signs.TotalsRows(SetCellLines(kCellRowPercent | kCellColumnPercent, CellLayout{})).empty());
    const auto nOnly = plain.TotalsRows(SetCellLines(kCellCount, CellLayout{}));
    ASSERT_EQ(nOnly.size(), 1u);
    EXPECT_EQ(nOnly[0].Stub, "Totals");
}

TEST(CrosstabCellContents, ZeroTotalsGiveZeroPercentsAndFractionalCountsOneDecimal) {
    CrosstabTable table = TableOf({{2.5, 1}, {0, 0}});
    const CellContents plain(TableKind::CountPercent, table, MakeCellFormats(true, ""), 100, 0, 0);
    // The second row sums to 0, so its row percent would be 0 / 0; it prints as zero instead.
    EXPECT_EQ(plain.Cell(1, 0, 2), "0.0");
    EXPECT_EQ(plain.Cell(0, 0, 1), "2.5");
    const CellContents signs(TableKind::CountPercent, table, MakeCellFormats(false, "%"), 1, 0, 0);
    EXPECT_EQ(signs.Cell(1, 1, 2), "0.0%");
    // 2.5 rounds up to 3, not to the even neighbour 2.
    EXPECT_EQ(signs.Cell(0, 0, 1), "3"); // whole counts without fractional counts
}

TEST(CrosstabCellContents, ResidualAnalysisAgreesWithR) {
    // R: a <- chisq.test(t3); a$residuals; a$stdres; 2*pnorm(-abs(a$stdres))
    const CrosstabTable table = TableOf({{10, 4, 2}, {3, 12, 5}, {1, 6, 15}});
    const CellContents residual(TableKind::Residual, table, kPlain, 100, 0, 0);
    // Expected is 16 * 14 / 58 = 3.862, so the residual is (10 - 3.862) / sqrt(3.862) = 3.123.
    EXPECT_EQ(residual.Cell(0, 0, 1), "3.123");
    EXPECT_EQ(residual.Cell(0, 1, 1), "-0.840");
    EXPECT_EQ(residual.Cell(0, 0, 3), "4.214");
    EXPECT_EQ(residual.Cell(2, 2, 3), "3.712");
    EXPECT_EQ(residual.Cell(1, 1, 4), "0.012");
    // The probability is two-sided, so this cell's negative residual is taken by its absolute
    // value.
    EXPECT_EQ(residual.Cell(0, 1, 4), "0.210");
    // (1 - 16/58) (1 - 14/58)
    EXPECT_EQ(residual.Cell(0, 0, 2), "0.549");
    EXPECT_EQ(residual.RowTotal(0, 2, AllCellLines()), ""); // no Totals column
    EXPECT_TRUE(residual.TotalsRows(AllCellLines()).empty());
}

TEST(CrosstabCellContents, ContingencyTableShowsExpectedValuesAndContributions) {
    // R: chisq.test(t2, correct=TRUE): expected 15 15 / 10 10; each cell adds
    // (|O - E| - 0.5)^2 / E and the cells sum to X-squared = 6.75.
    const CrosstabTable table = TableOf({{20, 10}, {5, 15}});
    const CellContents contingency(TableKind::ObservedExpected, table, kPlain, 100, 0.5, 6.75);
    EXPECT_EQ(contingency.Cell(0, 0, 1), "20");
    EXPECT_EQ(contingency.Cell(0, 0, 2), "15.0");
    EXPECT_EQ(contingency.Cell(1, 0, 3), "-5.0");
    EXPECT_EQ(contingency.Cell(0, 0, 4), "1.4"); // 4.5^2 / 15 = 1.35
    EXPECT_EQ(contingency.Cell(1, 0, 4), "2.0"); // 4.5^2 / 10 = 2.025
    const CellLayout all = AllCellLines();
    EXPECT_EQ(contingency.RowTotal(0, 2, all), "30");
    EXPECT_EQ(contingency.RowTotal(0, 3, all), "2.7"); // 1.35 + 1.35
    const auto totals = contingency.TotalsRows(all);
    ASSERT_EQ(totals.size(), 2u);
    EXPECT_EQ(totals[0].Total, "50");
    // The second totals row sums contributions, not percents: 1.35 + 2.025 = 3.375 in each column.
    EXPECT_EQ(totals[1].Cells, (std::vector<std::string>{"3.4", "3.4"}));
    EXPECT_EQ(totals[1].Total, "6.8");
    // A cell that fits its expected value adds nothing, with the correction too.
    const CrosstabTable even = TableOf({{10, 10}, {10, 10}});
    EXPECT_EQ(CellContents(TableKind::ObservedExpected, even, kPlain, 100, 0.5, 0).Cell(0, 0, 4), "0.0");
}

TEST(CrosstabInteractionLines, SquareTableAgreesWithR) {
    // R: l <- log(a*d/(b*c)); se <- sqrt(1/a+1/b+1/c+1/d); 2*pnorm(-abs(l/se)), for
    // every 2x2 of t3; rows 1&2 with columns 1&2: 2.3026 0.8756 2.6297 0.0085.
    const CrosstabTable table = TableOf({{10, 4, 2}, {3, 12, 5}, {1, 6, 15}});
    EXPECT_EQ(InteractionHeading(3, 3), "Absolute and Standardized Values of Interaction Effects  (DF = 9)");
    const auto lines = InteractionLines(table, 2);
    // Three row pairs times three column pairs give nine lines. Column pairs vary fastest, so
    // lines[3] starts the second row pair.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0].Specification, "1 & 2  With  1 & 2");
    // Lambda is log(10 * 12 / (4 * 3)) = log(10) = 2.3026. The first character is the sign's
    // place: blank here, "-" for a negative value.
    EXPECT_EQ(lines[0].Lambda, " 2.30");
    EXPECT_EQ(lines[0].StandardError, " 0.88");
    EXPECT_EQ(lines[0].Z, " 2.63");
    // Probabilities drop the zero before the point and show three digits here, although two
    // decimals were asked for.
    EXPECT_EQ(lines[0].Probability, " .009");
    EXPECT_EQ(lines[1].Specification, "1 & 2  With  1 & 3");
    EXPECT_EQ(lines[2].Specification, "1 & 2  With  2 & 3");
    EXPECT_EQ(lines[2].Lambda, "- 0.18"); // -0.1823215568
    EXPECT_EQ(lines[3].Specification, "1 & 3  With  1 & 2");
    EXPECT_EQ(lines[8].Specification, "2 & 3  With  2 & 3");
    EXPECT_EQ(lines[4].Probability, " .001"); // 0.0008248694
    // Without DP the values are whole numbers followed by the point.
    EXPECT_EQ(InteractionLines(table, 0)[0].Lambda, " 2.");
}

TEST(CrosstabInteractionLines, EmptyCellsAreCorrectedAndEmptySubTablesLeftOut) {
    // R: ia(12+.5, 0+.5, 5+.5, 9+.5): 3.7654 1.5385 2.4474 0.0144
    const auto lines = InteractionLines(TableOf({{12, 0}, {5, 9}}), 4);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Lambda, " 3.7654");
    EXPECT_EQ(lines[0].StandardError, " 1.5385");
    EXPECT_EQ(lines[0].Z, " 2.4474");
    EXPECT_EQ(lines[0].Probability, " .0144");
    const auto sparse = InteractionLines(TableOf({{5, 0, 0}, {0, 0, 0}, {0, 0, 7}}), 2);
    // Rows 1&2 with columns 2&3 and rows 2&3 with columns 1&2 hold no case.
    EXPECT_EQ(sparse.size(), 7u);
}
