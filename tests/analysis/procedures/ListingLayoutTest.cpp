// The table listing's layout: headings, widths, the columns that fit, the
// cells of a record, its rows in RTF and the page decisions. Text is
// measured by a fixed-width measurer: 100 twips a character at 10 points,
// so MeasureTextWidth gives 105 a character.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/frequencies/ListingLayout.h"
#include "base/Platform.h"
#include "base/TextMeasurer.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

namespace {

class ListingLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatformServices services;
        services.measurer = &measurer;
        InstallPlatform(services);
        settings.ResultsFontName = "Courier New";
        settings.ResultsFontSize = 10;
        settings.PaperWidth = 12240;
        original.fill(0);
        for (int i = 0; i < 20; ++i)
            original[static_cast<size_t>(i)] = i;
    }
    void TearDown() override { ResetPlatform(); }

    void Variable(int v, const std::string& name, const std::string& format, int start,
                  const std::string& label = "") {
        const auto k = static_cast<size_t>(v);
        codebook.VarNames[k] = name;
        codebook.VarFormats[k] = format;
        codebook.VarStartColumns[k] = start;
        codebook.VarQuestions[k] = label;
        if (v > codebook.VarCount) codebook.VarCount = static_cast<int16_t>(v);
    }

    ListingLayout Layout(const std::vector<ListingColumn>& columns, const ListingLayoutSettings& s) {
        return LayOutListingColumns(columns, codebook, original, s, writer);
    }

    static ListingLayoutSettings Wide(int labeling = 2) {
        ListingLayoutSettings s;
        s.Labeling = labeling;
        s.FontSize = 10;
        s.MaxColumnTwips = 100000;
        s.PrintableWidth = 9000;
        return s;
    }

    FixedWidthMeasurer measurer{100};
    SettingsValues settings;
    ResultsWriter writer{settings, "analyst"};
    CodebookTables codebook;
    std::array<int, 20> original{};
};

TEST_F(ListingLayoutTest, HeadingTextsByLabeling) {
    Variable(1, "AGE", "N2", 1, "Age in years");
    Variable(2, "AGE2", "N2", 3, "AGE2");
    Variable(3, "X", "N1", 5, "");
    Variable(4, "", "N1", 6, "");
    original[4] = 12;
    struct Case {
        int labeling;
        int variable;
        const char* text;
    };
    const Case cases[] = {
        {1, 1, "Age in years"}, {2, 1, "AGE"},          {3, 1, "V1"}, {4, 1, "AGE: Age in years"},
        {4, 2, "AGE2"},         {4, 3, "X: "},          {1, 3, "X"},  {1, 4, "V12"},
        {2, 4, "V12"},          {0, 1, "Age in years"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            ListingHeadingText(c.labeling, codebook, c.variable, original[static_cast<size_t>(c.variable)]),
            c.text)
            << c.labeling << " " << c.variable;
}

TEST_F(ListingLayoutTest, WidthsComeFromSampleTexts) {
    Variable(1, "N3", "N3", 1);
    Variable(2, "A3", "A3", 4);
    Variable(3, "N2", "N2", 7);
    Variable(4, "N5", "N5.2", 9);
    ListingLayoutSettings s = Wide();
    s.SpacingTwips = 144;
    s.RecordNumberFormat = "N4";
    const ListingLayout plain = Layout({{0, 0}, {1, 0}, {2, 0}, {4, 0}}, s);
    EXPECT_EQ(plain.Widths, (std::vector<int32_t>{420 + 144, 315 + 144, 315 + 144, 525 + 144}));
    EXPECT_EQ(plain.Headings[0], (std::vector<std::string>{"Rec"}));
    EXPECT_FALSE(plain.ColumnsCut);

    // A combined group: its samples (members with a blank) and one spacing.
    const ListingLayout combined = Layout({{3, 3}, {1, -1}}, s);
    EXPECT_EQ(combined.Widths, (std::vector<int32_t>{210 + 420 + 144, 0}));
    EXPECT_EQ(combined.Headings[0], (std::vector<std::string>{"N2 N3"}));
    EXPECT_EQ(combined.HeadColumnCount(), 1);

    // A multiple-response group: as wide as its widest member (each member
    // adds a spacing after the comparison); each member's heading adds a line.
    const ListingLayout multiple = Layout({{3, 0}, {-1, 0}, {-2, 0}}, s);
    EXPECT_EQ(multiple.Widths, (std::vector<int32_t>{210 + 144 + 144 + 144, 0, 0}));
    EXPECT_EQ(multiple.Headings[0], (std::vector<std::string>{"N2", "N3", "A3"}));
    EXPECT_EQ(multiple.HeadingLineCounts[0], 3);
    EXPECT_EQ(multiple.MaxHeadingLines, 3);
}

TEST_F(ListingLayoutTest, LimitsAndFittingToThePage) {
    Variable(1, "A", "A30", 1);
    Variable(2, "B", "A2", 31);
    Variable(3, "C", "A10", 33);
    struct Case {
        std::vector<ListingColumn> columns;
        int32_t max;
        int32_t min;
        int32_t printable;
        std::vector<int32_t> widths;
        bool cut;
    };
    // The two-character column B is as wide as the missing mark "---" (315).
    const std::vector<Case> cases = {
        {{{1, 0}, {2, 0}}, 100000, 0, 9000, {3150, 315}, false},
        {{{1, 0}, {2, 0}}, 1000, 0, 9000, {1000, 315}, false},   // the maximum
        {{{1, 0}, {2, 0}}, 1000, 500, 9000, {1000, 500}, false}, // the minimum
        {{{1, 0}, {2, 0}}, 300, 500, 9000, {500, 500}, false},   // the minimum wins
        // A column that does not fit goes, and every one after it.
        {{{2, 0}, {1, 0}, {3, 0}}, 100000, 0, 2000, {315}, true},
        // The first column always stays.
        {{{1, 0}, {2, 0}}, 100000, 0, 2000, {3150}, true},
    };
    for (const Case& c : cases) {
        ListingLayoutSettings s = Wide();
        s.MaxColumnTwips = c.max;
        s.MinColumnTwips = c.min;
        s.PrintableWidth = c.printable;
        const ListingLayout layout = Layout(c.columns, s);
        EXPECT_EQ(layout.Widths, c.widths);
        EXPECT_EQ(layout.ColumnsCut, c.cut);
        EXPECT_EQ(layout.Columns.size(), c.widths.size());
    }
}

TEST_F(ListingLayoutTest, HeadingsWrapUpToTheRowLimit) {
    Variable(1, "aaaa bbbb cccc dddd", "A10", 1);
    ListingLayoutSettings s = Wide();
    EXPECT_EQ(Layout({{1, 0}}, s).Headings[0], (std::vector<std::string>{"aaaa bbbb", "cccc dddd"}));
    // A column at its widest cuts what passes the limit.
    s.MaxColumnTwips = 1050;
    s.HeadingRowLimit = 1;
    EXPECT_EQ(Layout({{1, 0}}, s).Headings[0], (std::vector<std::string>{"aaaa bbbb"}));
    settings.TruncateDots = -1;
    EXPECT_EQ(Layout({{1, 0}}, s).Headings[0], (std::vector<std::string>{"aaaa b..."}));
    // "|" breaks a heading.
    Variable(1, "Age|group", "A10", 1);
    s.HeadingRowLimit = 50;
    const ListingLayout layout = Layout({{1, 0}}, s);
    EXPECT_EQ(layout.Headings[0], (std::vector<std::string>{"Age", "group"}));
    EXPECT_EQ(layout.MaxHeadingLines, 2);
}

TEST_F(ListingLayoutTest, HeadingsWidenTheirColumnsUpToTheMaximumAndThePage) {
    // CW=.7, MW=1.5, CS=.1 and RL=3, as the demo's listing of promoters asks.
    Variable(1, "GROUP", "N1", 1, "Recommendation group");
    Variable(2, "WEIGHT", "N4.2", 2, "Sample weight (region and gender)");
    ListingLayoutSettings s = Wide(1);
    s.SpacingTwips = 144;
    s.MinColumnTwips = 1152;
    s.MaxColumnTwips = 2304;
    s.HeadingRowLimit = 3;
    const struct {
        int32_t printable;
        std::vector<int32_t> widths;
        std::vector<std::string> weightHeading;
    } cases[] = {
        // The longest word and its blank set the first column; the second
        // grows by twentieths of an inch until its heading takes three lines
        // ("Sample weight" with its blank needs 1470 twips).
        {9000, {1575 + 144, 1152 + 7 * 72}, {"Sample weight", "(region and", "gender)"}},
        // A page with room for 29 twips more: the heading is cut at the limit.
        {2900, {1575 + 144, 1152 + 29}, {"Sample", "weight", "(region a"}},
    };
    for (const auto& c : cases) {
        s.PrintableWidth = c.printable;
        const ListingLayout layout = Layout({{1, 0}, {2, 0}}, s);
        EXPECT_EQ(layout.Widths, c.widths) << c.printable;
        EXPECT_FALSE(layout.ColumnsCut) << c.printable;
        EXPECT_EQ(layout.Headings[0], (std::vector<std::string>{"Recommendation", "group"})) << c.printable;
        EXPECT_EQ(layout.Headings[1], c.weightHeading) << c.printable;
    }
}

TEST_F(ListingLayoutTest, CellsOfARecord) {
    Variable(1, "A", "N2", 1);
    Variable(2, "B", "N3", 3);
    Variable(3, "C", "A12", 6);
    const std::string record = "12  7a{b}\\\xe9|x   ";
    ListingLayoutSettings s = Wide();
    s.RecordNumberFormat = "N2";

    ListingLayout layout = Layout({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, s);
    ListingRecordCells cells = FormListingRecord(record, 7, layout, codebook, writer);
    EXPECT_EQ(cells.Lines[0], (std::vector<std::string>{"7"}));
    EXPECT_EQ(cells.Lines[1], (std::vector<std::string>{"12"}));
    EXPECT_EQ(cells.Lines[2], (std::vector<std::string>{"7"}));
    // "|" starts a new line in the cell.
    EXPECT_EQ(cells.Lines[3], (std::vector<std::string>{"a{b}\\\xe9", "x"}));
    EXPECT_EQ(cells.RowLines, 2);
    const std::string definition = ListingRowDefinition(layout, false);
    const std::string row1 = ListingRecordRowRTF(definition, layout, cells, 1);
    const std::string row2 = ListingRecordRowRTF(definition, layout, cells, 2);
    // Values are shown as they are written: RTF characters escaped.
    EXPECT_NE(row1.find("a\\{b\\}\\\\\\'e9\\cell "), std::string::npos) << row1;
    EXPECT_EQ(row2,
              definition + "\\intbl \\pard \\intbl \\ql \\cell \\cell \\cell x\\cell \\intbl \\row\\pard ");

    // Combined: joined with a blank; multiple response: one per line.
    layout = Layout({{1, 1}, {2, -2}}, s);
    layout.CombineGiven = true;
    EXPECT_EQ(FormListingRecord(record, 1, layout, codebook, writer).Lines[0],
              (std::vector<std::string>{"12 7"}));
    EXPECT_EQ(FormListingRecord("12   ", 1, layout, codebook, writer).Lines[0],
              (std::vector<std::string>{"12"}));
    layout = Layout({{1, 0}, {-2, 0}}, s);
    cells = FormListingRecord(record, 1, layout, codebook, writer);
    EXPECT_EQ(cells.Lines[0], (std::vector<std::string>{"12", "7"}));
    // An empty value shows "---" on the first line only.
    cells = FormListingRecord("     ", 1, layout, codebook, writer);
    EXPECT_NE(ListingRecordRowRTF("", layout, cells, 1).find("---\\cell "), std::string::npos);
}

TEST_F(ListingLayoutTest, HeadingRowAndRowDefinition) {
    Variable(1, "A{1}", "A5", 1);
    Variable(2, "Two|lines", "A5", 6);
    ListingLayoutSettings s = Wide();
    s.SpacingTwips = 85;
    const ListingLayout layout = Layout({{1, 0}, {2, 0}}, s);
    EXPECT_EQ(
        ListingRowDefinition(layout, true),
        "\\trowd\\trgaph0\\trleft-0 \\clbrdrb\\brdrs\\brdrw20\\cellx610\\clbrdrb\\brdrs\\brdrw20\\cellx1220"
        "\\pard \\widctlpar\\intbl \\pard ");
    EXPECT_EQ(
        ListingHeadingRowRTF(layout, true),
        ListingRowDefinition(layout, true) +
            "\\intbl \\pard \\intbl \\ql \\line A\\{1\\}\\cell Two\\line lines\\cell \\intbl \\row\\pard ");
    EXPECT_EQ(ListingBlankRowRTF("D", 2), "D\\intbl \\pard \\intbl \\ql \\cell \\cell ");
}

TEST(ListingPages, WhenAPageEnds) {
    ListingPageRules rules;
    rules.PageBottom = 10000;
    rules.FootnoteHeight = 0;
    rules.LineHeight = 200;
    rules.MeasuredLineHeight = 200;
    struct Case {
        int64_t position;
        int pageCount;
        int rowLines;
        int blankLine;
        std::optional<int> maxPages;
        bool noPageBreaks;
        bool ecology;
        ListingPageStep step;
    };
    using S = ListingPageStep;
    const Case cases[] = {
        {9000, 0, 1, 1, std::nullopt, false, false, S::Continue},
        {9700, 0, 1, 1, std::nullopt, false, false, S::NewPage},
        {9600, 0, 1, 1, std::nullopt, false, false, S::Continue}, // exactly to the bottom
        {9700, 50, 1, 1, std::nullopt, false, false, S::NewPage}, // no MP: no limit
        {9700, 0, 1, 0, std::nullopt, false, false, S::Continue}, // BL=N needs no blank row
        {9500, 0, 1, 1, 1, false, false, S::StopWithWarning},     // MP=1, the record and two lines
        {9300, 0, 1, 1, 1, false, false, S::Continue},
        {9700, 0, 1, 1, 2, false, false, S::NewPage},
        {9700, 0, 1, 1, 2, true, false, S::NewPage},             // LB=X: back to the top
        {9700, 1, 1, 1, 2, true, false, S::StopAtLimit},         // LB=X ends without a warning
        {9900, 0, 1, 1, std::nullopt, false, true, S::Continue}, // paper saving: no breaks
        {9900, 0, 1, 1, 1, false, true, S::StopWithWarning},
        {9900, 3, 1, 1, 5, false, true, S::Continue},
    };
    for (const Case& c : cases) {
        rules.BlankLine = c.blankLine;
        rules.MaxPages = c.maxPages;
        rules.NoPageBreaks = c.noPageBreaks;
        rules.Ecology = c.ecology;
        EXPECT_EQ(NextListingPageStep(rules, c.position, c.pageCount, c.rowLines), c.step)
            << c.position << " page " << c.pageCount;
    }
    EXPECT_EQ(PageLimitWarning(5),
              "Warning: The MP option has stopped this listing on page 5. Some data are not shown.");
}

} // namespace
