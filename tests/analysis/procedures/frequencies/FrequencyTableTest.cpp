// The frequency table's content (cells, totals, mean and summary lines) and
// its layout in the results document: expanded rows with wrapped labels and
// page breaks that repeat the heading, and the compressed format.

#include "analysis/procedures/frequencies/FrequencyTable.h"

#include <gtest/gtest.h>

#include "FrequencyFixture.h"
#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/frequencies/FrequencyCharts.h"

namespace {

std::vector<Category> Make(std::vector<std::tuple<std::string, std::string, double>> items) {
    std::vector<Category> categories;
    for (auto& [code, label, count] : items)
        categories.push_back({code, label, count});
    return categories;
}

// The options of a table whose stored defaults leave the counts out (the
// shipped defaults show them).
FrequencyOptions Options(std::string_view text) {
    return ReadFrequencyOptions(" PN=N", text, false, false);
}

TEST(FrequencyTableContent, CellsOfTheExpandedRows) {
    struct Case {
        const char* options;
        std::vector<std::vector<std::string>> cells;
    };
    // Yes 2, Hide 3, No 5 and |Bar 0 of 20 records, 10 valid.
    const auto categories = Make({{"1", "Yes", 2}, {"2", "hide", 3}, {"3", "No", 5}, {"4", "", 0}});
    FrequencyTotals totals{20, 10, std::nullopt};
    const Case cases[] = {
        {" PN=Y CP=Y", {{"2", "10", "10"}, {"3", "15", "25"}, {"5", "25", "50"}, {"0", "0", "50"}}},
        {" PB=R CP=Y DP=1", {{"20.0", "20.0"}, {"30.0", "50.0"}, {"50.0", "100.0"}, {"0.0", "100.0"}}},
        {" PB=R PP=Y", {{"20 %"}, {"30 %"}, {"50 %"}, {"0 %"}}},
        // MN=30 with 10 valid: every percent "---".
        {" PN=Y CP=Y MN=30",
         {{"2", "---", "---"}, {"3", "---", "---"}, {"5", "---", "---"}, {"0", "---", "---"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const auto rows = ExpandedRows(categories, totals, Options(c.options), ExpandedFigures{});
        ASSERT_EQ(rows.size(), 4u);
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].Cells, c.cells[i]) << i;
        EXPECT_TRUE(rows[1].Hidden);
        EXPECT_FALSE(rows[0].Hidden);
    }
    // Row texts: label, code without one, or code "=" label with PC=Y.
    ExpandedFigures figures;
    figures.NoValueLabel = "(none)";
    auto rows = ExpandedRows(Make({{"1", "Yes|Sure", 1}, {"9", "", 1}}), totals, Options(""), figures);
    EXPECT_EQ(rows[0].Text, "Yes Sure");
    EXPECT_EQ(rows[1].Text, "9");
    rows = ExpandedRows(Make({{"1", "Yes", 1}, {"9", "", 1}}), totals, Options(" PC=Y"), figures);
    EXPECT_EQ(rows[0].Text, "1=Yes");
    EXPECT_EQ(rows[1].Text, "9=(none)");

    // The Total row keeps its percents when MN hides the others; a group over
    // cases shows its count only.
    EXPECT_EQ(ExpandedTotalCells(categories, totals, Options(" PN=Y CP=Y MN=30"), false),
              (std::vector<std::string>{"10", "50", "50"}));
    FrequencyTotals group{20, 10, 14.0};
    EXPECT_EQ(ExpandedTotalCells(categories, group, Options(" PN=Y"), false),
              (std::vector<std::string>{"10"}));
    EXPECT_EQ(ExpandedTotalCells(categories, group, Options(" PN=Y PB=R"), true),
              (std::vector<std::string>{"10.0", "71"}));
    // A total of 0 prints as 0.
    EXPECT_EQ(ExpandedTotalCells(Make({{"1", "Yes", 0}}), totals, Options(" PN=Y"), false)[0], "0");
}

TEST(FrequencyTableContent, MeanAndSummaryLines) {
    const auto three = Make({{"1", "a", 1}, {"2", "b", 1}, {"3", "c", 1}});
    EXPECT_EQ(MeanLines(three, Options(" ME=S")), (std::vector<std::string>{"Mean = 2", "SD = 1"}));
    EXPECT_EQ(MeanLines(three, Options(" ME=Y M1=2")), (std::vector<std::string>{"Mean = 2.00"}));
    EXPECT_TRUE(MeanLines(three, Options(" ME=N")).empty());
    // A mean below one half keeps its digit.
    EXPECT_EQ(MeanLines(Make({{"0", "a", 7}, {"1", "b", 3}}), Options(" ME=Y")),
              (std::vector<std::string>{"Mean = 0"}));
    // Only codes that are numbers are averaged; blank codes and texts are not.
    EXPECT_EQ(
        MeanLines(Make({{"1", "a", 1}, {"", "blank", 5}, {"x", "text", 9}, {"3", "c", 1}}), Options(" ME=Y")),
        (std::vector<std::string>{"Mean = 2"}));
    EXPECT_TRUE(MeanLines(Make({{"V6", "e-mail", 5}, {"V7", "phone", 3}}), Options(" ME=S")).empty());
    EXPECT_TRUE(MeanLines(Make({{"1", "a", 0}}), Options(" ME=Y")).empty());

    // 40 records, 10 missing, PB=R: response percent 75.
    FrequencyTotals totals{40, 10, std::nullopt};
    EXPECT_EQ(SummaryLines(totals, Options(" PB=R PP=Y"), false),
              (std::vector<std::string>{"Missing Cases = 10", "Response Percent = 75 %"}));
    EXPECT_EQ(SummaryLines(totals, Options(""), false), (std::vector<std::string>{"Missing Cases = 10"}));
    FrequencyTotals allMissing{40, 40, std::nullopt};
    EXPECT_FALSE(SummaryAllowsTTests(allMissing, Options(" PB=R"), true));
    EXPECT_TRUE(SummaryAllowsTTests(allMissing, Options(" PB=N"), true));
    EXPECT_TRUE(SummaryAllowsTTests(allMissing, Options(" PB=R"), false));
    // Weighted missing counts print as they are kept.
    FrequencyTotals weighted{12, 2.5, std::nullopt};
    EXPECT_EQ(SummaryLines(weighted, Options(""), true)[0], "Missing Cases = 2.5");
}

TEST(FrequencyChartContent, PercentsOfTheUnroundedBaseAndZeroOnAnEmptyBase) {
    FrequencyChartSettings settings;
    settings.PercentCountBoth = 2;
    settings.VerticalLabeling = 1;
    settings.NEquals = "n=";
    FrequencyChartInput in;
    in.ShortName = "Q";
    in.Decimals = 1;
    // Weighted counts 5.5, 2.5 and .5 of a valid base of 8.5 (R: round(100 *
    // c(5.5, 2.5, .5) / 8.5, 1) -> 64.7 29.4 5.9); a base rounded to 9 would
    // give 61.1 27.8 5.6.
    in.Categories = Make({{"1", "Yes", 5.5}, {"2", "No", 2.5}, {"3", "Maybe", 0.5}});
    in.PieDivisor = in.PercentBase = 8.5;
    auto blocks = FrequencyChartBlocks(in, settings);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].DataRows[0], (std::vector<std::string>{"64.7", "29.4", "5.9"}));
    EXPECT_EQ(blocks[1].DataRows[0], (std::vector<std::string>{"64.7", "29.4", "5.9"}));
    EXPECT_EQ(blocks[2].DataRows[0], (std::vector<std::string>{"5.5", "2.5", ".5"}));
    EXPECT_EQ(blocks[1].SetLabels[0], "Yes (64.7%)");

    // No valid record: every percent is 0, never a division by zero; the
    // mean and percent pictures keep a digit before the point.
    in.Categories = Make({{"1", "Yes", 0}, {"2", "No", 0}});
    in.PieDivisor = in.PercentBase = 0;
    blocks = FrequencyChartBlocks(in, settings);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].DataRows[0], (std::vector<std::string>{"0.0", "0.0"}));
    EXPECT_EQ(blocks[1].DataRows[0], (std::vector<std::string>{"0.0", "0.0"}));
    EXPECT_EQ(blocks[1].SetLabels[0], "Yes (0.0%)");
    EXPECT_EQ(ChartDataLabel(4, "Yes", 0, 0, 1, "n="), "Yes (n=0)");
}

TEST(FrequencyTableContent, CompressedLayout) {
    struct Case {
        int32_t widest;
        int32_t width;
        CompressedColumns expected;
    };
    const Case cases[] = {
        {500, 9310, {1220, 6, 9120, false}},
        {5000, 9310, {4293, 2, 8946, true}}, // codes wider than half the page are shortened
        {0, 40000, {720, 14, 14 * 720 + 13 * 360, false}},
    };
    for (const Case& c : cases) {
        const CompressedColumns got = CompressedLayout(c.widest, c.width);
        EXPECT_EQ(got.ColumnWidth, c.expected.ColumnWidth) << c.widest;
        EXPECT_EQ(got.Columns, c.expected.Columns) << c.widest;
        EXPECT_EQ(got.RightEdge, c.expected.RightEdge) << c.widest;
        EXPECT_EQ(got.ShortenCodes, c.expected.ShortenCodes) << c.widest;
    }
    // Seven categories in three columns: three lines, two empty cells last.
    std::vector<Category> seven;
    for (int i = 1; i <= 7; ++i)
        seven.push_back({std::to_string(i), "", static_cast<double>(i)});
    const auto lines = CompressedCells(seven, 3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (std::vector<std::string>{"1 - 1", "2 - 2", "3 - 3"}));
    EXPECT_EQ(lines[2], (std::vector<std::string>{"7 - 7", "", ""}));
}

// The table written through a results writer (no file: the writer's Output).
class FrequencyTableLayout : public FrequencyFixture {
protected:
    std::string Write(const std::vector<Category>& categories, FrequencyTotals totals,
                      std::string_view options, bool compressed, int32_t pageBottom = 15000) {
        run = std::make_unique<RunContext>(*procedure, *codebook, settings, "analyst");
        ResultsWriter& w = run->Writer;
        EXPECT_TRUE(w.LoadHeadingTemplates(run->Settings));
        w.InitResultsWriter();
        ResultsWriterState& s = w.State();
        s.PrintableWidth = 9310;
        s.LineHeight = s.MeasuredLineHeight = 240;
        s.PageBottom = pageBottom;
        s.PagePosition = 1440;
        s.Output.clear();
        TableText text;
        text.HeadingLines = {"Heading"};
        text.FontSize = 10;
        bool summary = false;
        EXPECT_TRUE(WriteFrequencyTable(w, categories, totals, Options(options), ExpandedFigures{}, text,
                                        compressed, nullptr, summary));
        return s.Output;
    }
};

TEST_F(FrequencyTableLayout, LongLabelsWrapAndRowsAreNeverSplitAcrossPages) {
    // Labels are 9310 - 3600 - 720 - 1080 = 3910 twips wide: 37 characters of
    // the test measurer (105 twips each).
    const std::string label = "A label long enough to need a second line and a third one besides";
    const std::string out =
        Write(Make({{"1", label, 3}, {"2", "No", 1}}), {4, 0, std::nullopt}, " PN=Y", false);
    EXPECT_NE(
        out.find("\\tab A label long enough to need a second\\par \\tab    line and a third one besides\\tab "
                 "3\\tab 75\\par "),
        std::string::npos)
        << out;

    // A page of ten lines and rows of two: the rows go on after a page break
    // that writes the heading (and its tab stops) again, and no row is split.
    std::vector<Category> many;
    for (int i = 1; i <= 12; ++i)
        many.push_back(
            {std::to_string(i), "Row " + std::to_string(i) + " has a label that needs two lines", 1});
    const std::string paged = Write(many, {12, 0, std::nullopt}, "", false, 1440 + 10 * 240);
    EXPECT_GE(Count(paged, "\\page "), 1);
    EXPECT_EQ(Count(paged, "\\tab \\ul Heading\\tab Percent\\ulnone \\par "), Count(paged, "\\page ") + 1);
    for (int i = 1; i <= 12; ++i)
        EXPECT_EQ(Count(paged, "\\tab Row " + std::to_string(i) + " has"), 1) << i;
    for (std::size_t at = paged.find("\\page "); at != std::string::npos;
         at = paged.find("\\page ", at + 1)) {
        const std::size_t heading = paged.find("\\tab \\ul Heading\\tab Percent\\ulnone \\par ", at);
        ASSERT_NE(heading, std::string::npos);
        const std::size_t next =
            heading + std::string("\\tab \\ul Heading\\tab Percent\\ulnone \\par ").size();
        EXPECT_EQ(paged.substr(next, 9), "\\tab Row ") << "a page starts with a whole row";
    }

    // Extra spacing: a closing underline line instead of the last row's.
    const std::string spaced = Write(Make({{"1", "Yes", 1}}), {1, 0, std::nullopt}, " ES=Y CP=Y", false);
    EXPECT_NE(spaced.find("\\tab Yes\\tab 100\\tab 100\\par \\tab \\ul \\tab \\tab \\tab \\ulnone \\par "),
              std::string::npos)
        << spaced;
}

TEST_F(FrequencyTableLayout, CompressedLines) {
    std::vector<Category> seven;
    for (int i = 1; i <= 7; ++i)
        seven.push_back({std::to_string(i), "", static_cast<double>(i)});
    const std::string out = Write(seven, {30, 2, std::nullopt}, " PB=R", true);
    // One-character codes (105 twips) make columns of 825 twips; eight of
    // them fit, with gaps of 360, the last ending at 9120.
    EXPECT_NE(out.find("\\pard \\tqr\\tx9120 "), std::string::npos) << out;
    EXPECT_NE(out.find("\\pard \\tql\\tx1185 \\tql\\tx2370 "), std::string::npos) << out;
    EXPECT_NE(out.find("\\tql\\tx8295 \\tqr\\tx9120 "), std::string::npos) << out;
    EXPECT_NE(out.find("\\ul Heading\\tab \\ulnone \\par "), std::string::npos);
    // One line, underlined, with an empty eighth cell and a tab to the right edge.
    EXPECT_NE(
        out.find("\\ul 1 - 1\\tab 2 - 2\\tab 3 - 3\\tab 4 - 4\\tab 5 - 5\\tab 6 - 6\\tab 7 - 7\\tab \\tab "
                 "\\par \\ulnone "),
        std::string::npos)
        << out;
    EXPECT_NE(
        out.find(
            "\\tab Valid Cases = 28\\par \\tab Missing Cases = 2\\par \\tab Response Percent = 93\\par "),
        std::string::npos)
        << out;
}

} // namespace
