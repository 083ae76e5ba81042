/*
 * Checks the statistics printed under a crosstab and the dropping of empty categories before it is
 * printed. A table is built from raw cells, ComputeTableStatistics fills in the figures and may
 * switch analyses off, and StatisticsBlockLines lays the figures out as left and right texts. The
 * lines are compared literally, including the trailing spaces after some values.
 */
#include <gtest/gtest.h>

#include "analysis/procedures/crosstabs/CrosstabStatistics.h"

// The figures in these lines are R's and PSPP's for the same tables (see
// tests/analysis/stats/ContingencyTableTest.cpp for the commands), rounded
// to the printed decimals:
//   t1 12 0 / 5 9; t2 20 10 / 5 15; t3 10 4 2 / 3 12 5 / 1 6 15.

namespace {

// Labels stay empty because rows and columns are matched by code. Codes are numbered from 1 on
// both sides, so a square table starts with matching categories.
CrosstabTable TableOf(const std::vector<std::vector<double>>& cells, double missing = 0) {
    CrosstabTable table;
    table.Counts = ContingencyTable::FromRows(cells);
    for (int i = 0; i < table.Counts.Rows; ++i)
        table.RowCategories.push_back({std::to_string(i + 1), ""});
    for (int j = 0; j < table.Counts.Columns; ++j)
        table.ColumnCategories.push_back({std::to_string(j + 1), ""});
    table.Missing = missing;
    RetotalTable(table);
    return table;
}

std::vector<StatisticsLine> Lines(const CrosstabTable& table, bool yates, bool statistics, int dp,
                                  TableAnalyses* switched = nullptr) {
    // These switches are both input and output: ComputeTableStatistics clears the ones the table
    // cannot support. They must therefore be read, and copied to the caller, only after that call.
    TableAnalyses analyses{statistics, true, true, true, true};
    const TableStatistics s = ComputeTableStatistics(table, yates, MatchingDiagonal(table, true), analyses);
    if (switched) *switched = analyses;
    return StatisticsBlockLines(s, table, analyses.Statistics, dp);
}

void ExpectLines(const std::vector<StatisticsLine>& actual, const std::vector<StatisticsLine>& expected,
                 const char* name) {
    // A failed ASSERT leaves this helper only, not the calling test, but that is enough to keep
    // the loop from indexing past the shorter list.
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].Left, expected[i].Left) << name << " line " << i + 1;
        EXPECT_EQ(actual[i].Right, expected[i].Right) << name << " line " << i + 1;
    }
}

} // namespace

TEST(CrosstabStatisticsBlock, SquareTableWithSmallExpectedCells) {
    // Two expected counts are below 5: 16 x 14 / 58 = 3.86 and 20 x 14 / 58 = 4.83, so 2 of 9
    // cells give 22%. The caution takes the line of the degrees of freedom, which move into the
    // probability line.
    ExpectLines(Lines(TableOf({{10, 4, 2}, {3, 12, 5}, {1, 6, 15}}), false, true, 3),
                {
                    {"Chi-Square = 26.795", "Valid Cases = 58 "},
                    {"Caution: 2 cells (22%) E<5", "Missing Cases = 0 "},
                    {"Probability (df=4) = 0.000", "Response Rate = 100.0%"},
                    {"Cramer's V=0.481", "Somer's D =0.536 (X Indep)"},
                    {"Contingency Coeff. =0.562", "Somer's D =0.542 (Y Indep)"},
                    {"Tau-A =0.361", "Somer's D =0.539 (Symm)"},
                    {"Tau-B =0.539", "Cohen's Kappa =0.450"},
                    {"Tau-C = 0.532", "Gamma = 0.736"},
                    {"Entropy =2.811", "Lambda =0.417"},
                    {"Distribution Index =0.887", ""},
                },
                "t3");
}

TEST(CrosstabStatisticsBlock, TwoByTwoWithYatesAndTheOddsRatio) {
    // Phi and the contingency coefficient come from the uncorrected chi-square.
    ExpectLines(Lines(TableOf({{20, 10}, {5, 15}}), true, true, 4),
                {
                    {"Corrected Chi-Square = 6.7500", "Valid Cases = 50 "},
                    {"Degrees Of Freedom = 1 ", "Missing Cases = 0 "},
                    {"Probability Of Chance =0.0094", "Response Rate = 100.0%"},
                    {"Phi=0.4082", "Somer's D =0.4167 (X Indep)"},
                    {"Contingency Coeff. =0.3780", "Somer's D =0.4000 (Y Indep)"},
                    {"Tau-A =0.2041", "Somer's D =0.4082 (Symm)"},
                    {"Tau-B =0.4082", "Cohen's Kappa =0.4000"},
                    {"Tau-C = 0.4000", "Gamma = 0.7143"},
                    {"Entropy =1.8464", "Lambda =0.2500"},
                    {"Distribution Index =0.9232", "Yule's Q =0.7143"},
                    {"Odds Ratio = 6.0000", "Yule's Y =0.4202"},
                },
                "t2");
}

TEST(CrosstabStatisticsBlock, TwoByTwoWithAnEmptyCellHasNoOddsRatio) {
    // The odds ratio would divide by 0 x 5, so its line is left out and Yule's Q goes blank too.
    // Asking for 0 decimals still prints one for most figures and three for the probability.
    const auto lines = Lines(TableOf({{12, 0}, {5, 9}}), false, true, 0);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0].Left, "Chi-Square = 11.8");
    EXPECT_EQ(lines[1].Left, "Caution: 2 cells (50%) E<5");
    EXPECT_EQ(lines[2].Left, "Probability (df=1) = 0.001");
    EXPECT_EQ(lines[3].Left, "Phi=0.7");
    EXPECT_EQ(lines[9].Left, "Distribution Index =0.8");
    EXPECT_EQ(lines[9].Right, "");
}

TEST(CrosstabStatisticsBlock, WithoutStatisticsOnlyTheChiSquareLines) {
    // Fractional counts are kept as they are. The response rate is valid over all cases: 40 / 42.5
    // = 94.1%.
    const auto lines =
        Lines(TableOf({{3.5, 2, 1.5, 4}, {1, 6.5, 2.5, 3}, {2, 1.5, 5, 7.5}}, 2.5), false, false, 2);
    // R: chisq.test(t4, correct=FALSE): X-squared = 9.4929, df = 6, p = 0.1477;
    // $expected is below 5 in all but one of the twelve cells.
    ExpectLines(lines,
                {
                    {"Chi-Square = 9.49", "Valid Cases = 40 "},
                    {"Caution: 11 cells (92%) E<5", "Missing Cases = 2.5 "},
                    {"Probability (df=6) = 0.148", "Response Rate = 94.1%"},
                },
                "t4");
}

TEST(CrosstabStatisticsBlock, NonSquareTablesHaveNoTauBOrKappaLine) {
    // Tau-B and Kappa share a line that only square tables have, so Tau-C moves up from index 7 to
    // index 6.
    const auto lines = Lines(TableOf({{3.5, 2, 1.5, 4}, {1, 6.5, 2.5, 3}, {2, 1.5, 5, 7.5}}), false, true, 5);
    ASSERT_EQ(lines.size(), 9u);
    // PSPP: Cramer's V .34447321, Kendall's tau-c .21187500, Gamma .28214732.
    EXPECT_EQ(lines[3].Left, "Cramer's V=0.34447");
    EXPECT_EQ(lines[6].Left, "Tau-C = 0.21188");
    EXPECT_EQ(lines[6].Right, "Gamma = 0.28215");
    for (const auto& line : lines)
        EXPECT_EQ(line.Left.find("Tau-B"), std::string::npos);
}

TEST(CrosstabStatisticsBlock, KappaOnlyWhenRowsAndColumnsAreTheSameCategories) {
    CrosstabTable table = TableOf({{10, 4, 2}, {3, 12, 5}, {1, 6, 15}});
    // The rows are now 1, 2, 3 and the columns 1, 2, 4. The table is still square, so Tau-B stays,
    // but the diagonal no longer pairs equal categories and Kappa is blank.
    table.ColumnCategories[2].Code = "4";
    const auto lines = Lines(table, false, true, 3);
    EXPECT_EQ(lines[6].Left, "Tau-B =0.539");
    EXPECT_EQ(lines[6].Right, "");
    // The same categories in another order are paired by code.
    CrosstabTable reordered = TableOf({{2, 10, 4}, {5, 3, 12}, {15, 1, 6}});
    reordered.ColumnCategories = {{"3", ""}, {"1", ""}, {"2", ""}};
    TableAnalyses analyses{true, false, false, false, false};
    const TableStatistics s =
        ComputeTableStatistics(reordered, false, MatchingDiagonal(reordered, true), analyses);
    ASSERT_TRUE(s.HasKappa);
    EXPECT_NEAR(s.Values[kKappa], 0.4503610108, 1e-6); // vcd::Kappa(t3)
}

TEST(CrosstabStatisticsBlock, OneRowTableIsAGoodnessOfFitAndSwitchesOffTheAnalyses) {
    TableAnalyses switched;
    // A single row is tested against equal shares: 60 / 3 = 20 expected per cell gives (100 + 0 +
    // 100) / 20 = 10. The Yates flag has no effect here, and as Statistics is cleared only three
    // lines are printed.
    const auto lines = Lines(TableOf({{10, 20, 30}}), true, true, 3, &switched);
    // R: chisq.test(c(10, 20, 30)): X-squared = 10, df = 2, p-value = 0.006737947
    ExpectLines(lines,
                {
                    {"Chi-Square = 10.000", "Valid Cases = 60 "},
                    {"Degrees Of Freedom = 2 ", "Missing Cases = 0 "},
                    {"Probability Of Chance =0.007", "Response Rate = 100.0%"},
                },
                "one row");
    EXPECT_FALSE(switched.Statistics);
    EXPECT_FALSE(switched.Residual);
    EXPECT_FALSE(switched.Interaction);
    EXPECT_FALSE(switched.Equiweight);
    EXPECT_TRUE(switched.ObservedExpected);
}

TEST(CrosstabStatisticsBlock, CautionNotes) {
    EXPECT_EQ(CautionNote(3, 9), "Caution: 3 cells (33%) E<5");
    EXPECT_EQ(CautionNote(1, 4), "Caution: 1 cell (25%) E<5");
    EXPECT_EQ(CautionNote(1, 300), "Caution: 1 cell (%) E<5"); // rounds to 0: no digits
    // With no small cells the note is empty, and the block prints its degrees of freedom line
    // instead.
    EXPECT_EQ(CautionNote(0, 9), "");
}

TEST(CrosstabTableReduction, EmptyCategoriesAreDroppedOrKept) {
    CrosstabTable table = TableOf({{1, 0, 2}, {0, 0, 0}, {0, 0, 0}, {3, 0, 1}});
    // ReduceTable changes the table in place, so the copy for the second mode is taken first.
    CrosstabTable kept = table;
    ReduceTable(table, false);
    EXPECT_EQ(table.Rows(), 2); // two adjacent empty rows both go
    EXPECT_EQ(table.Columns(), 2);
    // Categories are removed together with their counts, so the survivors keep their original
    // codes: the second row left is the fourth one entered.
    EXPECT_EQ(table.RowCategories[1].Code, "4");
    EXPECT_EQ(table.ColumnCategories[1].Code, "3");
    EXPECT_EQ(table.ValidTotal, 7);
    EXPECT_EQ(table.ColumnTotals, (std::vector<double>{4, 3}));
    ReduceTable(kept, true);
    EXPECT_EQ(kept.Rows(), 4);
    // Kept empty categories are counted, two rows and one column here.
    EXPECT_EQ(kept.ZeroRowsKept, 2);
    EXPECT_EQ(kept.ZeroColumnsKept, 1);
    EXPECT_EQ(kept.ValidTotal, 7);
    // Negative totals go even with ZV=Y.
    CrosstabTable negative = TableOf({{-1, 0}, {2, 3}});
    ReduceTable(negative, true);
    EXPECT_EQ(negative.Rows(), 1);
}
