// The one-analysis table: its options, the multiple-response runs of the
// item list, rows, columns and counts, the shaping, the geometry of columns
// and headings, and the chart blocks.

#include <gtest/gtest.h>

#include "analysis/procedures/frequencies/OneAnalysisCharts.h"
#include "analysis/procedures/frequencies/OneAnalysisLayout.h"
#include "analysis/procedures/frequencies/OneAnalysisOptions.h"
#include "analysis/procedures/frequencies/OneAnalysisTable.h"
#include "study/CodebookTables.h"

namespace {

OneAnalysisOptions Read(std::string_view procedure, std::string_view defaults = "", bool localZoom = false) {
    return ReadOneAnalysisOptions(defaults, procedure, localZoom, 1.0);
}

TEST(OneAnalysisOptions, KeyRules) {
    // The shipped defaults: counts and percents, a label column of 2 inches,
    // cells of .75 with gaps of .1.
    const OneAnalysisOptions none = Read("");
    EXPECT_EQ(none.PrintCounts + none.PrintPercents, 2);
    EXPECT_EQ(none.LabelWidth, 2.0f);
    EXPECT_EQ(none.ColumnWidth, 0.75f);
    EXPECT_DOUBLE_EQ(none.ColumnSpacing, 0.1);
    EXPECT_EQ(none.LabelJustification, 0);
    EXPECT_EQ(none.PrintTotal + none.PrintMean, 0);

    EXPECT_EQ(Read(" PF=R", " PF=N").PrintCounts, 0);
    EXPECT_EQ(Read(" PF=R", " PF=N").PrintPercents, 1);
    for (const char* both : {" PF=NR", " PF=RN", " PF=PN", " PF=X"}) {
        EXPECT_EQ(Read(both).PrintCounts, 1) << both;
        EXPECT_EQ(Read(both).PrintPercents, 1) << both;
    }
    EXPECT_EQ(Read(" PF=N").PrintPercents, 0);
    EXPECT_EQ(Read("", " PF=R").PrintCounts, 0) << "the stored defaults come after the shipped ones";

    EXPECT_EQ(Read(" ST=F").SortType, 0);
    EXPECT_EQ(Read(" ST=C").SortType, 1);
    EXPECT_EQ(Read(" TF=E").TableFormat, 0);
    EXPECT_EQ(Read(" CT=0").CriticalT, 0);
    EXPECT_EQ(Read(" CT=.05 CT=2").CriticalT, 0.05f) << "the first item counts";
    EXPECT_EQ(Read(" CT=2").CriticalT, 0);
    EXPECT_EQ(Read(" CT=0.00005").CriticalT, 0);
    EXPECT_EQ(Read(" MC=F ME=Y").MeanColumnPosition, 1);
    EXPECT_EQ(Read(" MC=F").MeanColumnPosition, 0) << "no mean, no mean column";
    EXPECT_EQ(Read(" MC=N ME=Y", " MC=F").MeanColumnPosition, 1) << "N is not accepted";
    EXPECT_EQ(Read(" DP=X").DecimalPlaces, 0);
    EXPECT_EQ(Read(" M1=3").MeanDecimals, 3);
    EXPECT_EQ(Read(" SV=D3").SortVariables, 2);
    EXPECT_EQ(Read(" SV=D3").SortKeptRows, 3);
    EXPECT_EQ(Read(" SV=A").SortKeptRows, 0);
    EXPECT_EQ(Read(" LJ=C CJ=R").LabelJustification, 'c');
    EXPECT_EQ(Read(" LJ=C CJ=R").CodeJustification, 'r');
    EXPECT_EQ(Read(" LW=2 CW=.5 CS=.1").LabelWidth, 2.0f);
    EXPECT_EQ(Read(" LW=12 CW=4 CS=0").ColumnWidth, 0.75f) << "out of range: the value before stays";
    EXPECT_EQ(Read(" ZF=150").TableZoom, 1.0);
    EXPECT_EQ(Read(" ZF=150", "", true).TableZoom, 1.5);

    // The heading: quoted text without its quotes; a "#" stays for the count.
    EXPECT_EQ(Read(" SH=\"Number of cases = #\" PT=Y").SupplementalHeading, "Number of cases = #");
    EXPECT_EQ(Read(" SH=\"Number of cases = #\" PT=Y").PrintTotal, 1);
    EXPECT_EQ(Read(" SH=Cases").SupplementalHeading, "");
    EXPECT_EQ(Read(" SH=\"\"").SupplementalHeading, "");
    // A code counts at its first place with "=", also inside the quoted
    // heading or another word.
    EXPECT_EQ(Read(" SH=\"PT=Y ME=S\"").PrintTotal, 1);
    EXPECT_EQ(Read(" SH=\"PT=Y ME=S\"").PrintMean, 2);
    EXPECT_EQ(Read(" XPT=Y").PrintTotal, 1);
    EXPECT_EQ(Read(" PT=N XPT=Y").PrintTotal, 0);

    // MR=Y of the defaults stays; the procedure's MR=N is a list of no group.
    const OneAnalysisOptions mr = Read(" MR=N", " MR=Y");
    EXPECT_EQ(mr.MultipleResponseAll, 1);
    EXPECT_EQ(mr.MultipleResponseGroups, std::vector<std::string>{"N"});
}

TEST(OneAnalysisOptions, MultipleResponseRuns) {
    struct Case {
        const char* value;
        const char* items;
        const char* expected;
    };
    const Case cases[] = {
        {"(V5-V6)", "4,5,6,7,", "4,5,-6,7,"},
        {"(V5 - V7)", "4,5,6,7,", "4,5,-6,-7,"},
        {"(V3,V5)", "3,4,5,", "3,4,5,"}, // not a run of the list
        {"(V5-V3)", "3,4,5,", "3,4,5,"}, // a range down takes no number
        {"(V1-V2)(V4-V5)", "1,2,3,4,5,", "1,-2,3,4,-5,"},
        {"(V5-V6", "4,5,6,7,", "4,5,6,7,"},
        {"(V1-V99999)", "1,2,", "1,2,"},
        // Numbers no variable has, beyond where a double counts every whole number.
        {"(V10000000000000000)", "1,2,", "1,2,"},
        {"(V99999999999999999999-V99999999999999999999)(V1-V2)", "1,2,", "1,-2,"},
    };
    for (const Case& c : cases) {
        std::string items = c.items;
        std::string vars = std::string(c.items).substr(0, std::string(c.items).size() - 1);
        MarkMultipleResponseRuns(c.value, items, vars);
        EXPECT_EQ(items, c.expected) << c.value;
        EXPECT_EQ(vars + ",", c.expected) << c.value;
    }
    // The variable list is marked on its own.
    std::string items = "5,6,";
    std::string vars = "6,7";
    MarkMultipleResponseRuns("(V6-V7)", items, vars);
    EXPECT_EQ(items, "5,6,");
    EXPECT_EQ(vars, "6,-7");
}

// A codebook of a few variables for the rows.
class OneAnalysisRows : public ::testing::Test {
protected:
    void SetUp() override {
        Variable(1, "Q1", "N1", "First question", "1=Good^^2=Fair^^3=Poor^^");
        Variable(2, "Q2", "N1", "", "1=Good^^2=Fair^^3=Poor^^");
        Variable(3, "", "N1", "", "1=Yes^^");
        Variable(4, "T", "A2", "Text answer", "a=Alpha^^b =Beta^^=Blank^^");
        source.Codebook = &codebook;
        source.NumberText = [](int v) { return "V" + std::to_string(v + 100); };
        source.MeasureWidth = [](std::string_view text) { return static_cast<int32_t>(text.size()) * 100; };
    }
    void Variable(int n, const char* name, const char* format, const char* question, const char* labels) {
        const auto k = static_cast<std::size_t>(n);
        codebook.VarNames[k] = name;
        codebook.VarFormats[k] = format;
        codebook.VarQuestions[k] = question;
        codebook.VarResponses[k] = labels;
    }
    OneAnalysisTable Build(std::string_view items, int labeling = 0) {
        OneAnalysisTable t;
        std::string vars;
        BuildOneAnalysisRows(t, items, labeling, source, vars);
        return t;
    }
    // Counts records: fields of the rows in order, with weights.
    void Count(OneAnalysisTable& t,
               const std::vector<std::pair<std::vector<std::string_view>, double>>& records,
               bool fromData = false, bool printCodes = false) {
        std::vector<std::string> formats;
        for (int v : t.RowVariables)
            formats.push_back(codebook.VarFormats[static_cast<std::size_t>(v)]);
        OneAnalysisCounter counter(t, formats, fromData, printCodes);
        for (const auto& [fields, weight] : records)
            counter.Add(fields, weight);
    }

    CodebookTables codebook;
    OneAnalysisRowSource source;
};

TEST_F(OneAnalysisRows, RowsLabelsAndColumns) {
    std::string vars = "1,2,3,0";
    OneAnalysisTable t;
    BuildOneAnalysisRows(t, "1,-2,3,0,", 0, source, vars);
    EXPECT_EQ(t.RowItems, (std::vector<int>{1, -2, 3, 0}));
    EXPECT_EQ(t.RowVariables, (std::vector<int>{1, 2, 3, 0}));
    // Each row its question, else name, else number; item 0 is "Record".
    EXPECT_EQ(t.RowLabels, (std::vector<std::string>{"First question", "Q2", "V103", "Record"}));
    EXPECT_EQ(t.RowNames, (std::vector<std::string>{"Q1", "Q2", "V103", ""}));
    EXPECT_EQ(t.RowLabelWidth, 1400);
    EXPECT_EQ(vars, "0") << "one item off the list for every row after the first";
    // The first row's labels are the columns; the third row's one label
    // replaced the first slot.
    EXPECT_EQ(t.ColumnCount, 3);
    EXPECT_EQ(t.NextColumn, 4);
    EXPECT_EQ(t.ColumnLabels[1], "Yes");
    EXPECT_EQ(t.ColumnLabels[2], "") << "the slot after a row's last label is emptied";
    EXPECT_EQ(Build("1,", 2).RowLabels[0], "Q1");
    EXPECT_EQ(Build("1,", 3).RowLabels[0], "V101");
}

TEST_F(OneAnalysisRows, CountsWithWeightsBlanksAndDataColumns) {
    OneAnalysisTable t = Build("1,2,");
    Count(t, {{{"1", "01"}, 1}, {{" 1.0", " "}, 2.5}, {{"7", "2"}, 1}, {{"", "3"}, 0.5}});
    EXPECT_EQ(t.WeightedRecords, 5);
    EXPECT_EQ(t.CellAt(0, 1), 3.5); // 1 and 1.0
    EXPECT_EQ(t.CellAt(0, 0), 1.5); // 7 (labels only) and a blank
    EXPECT_EQ(t.CellAt(1, 1), 1);   // 01
    EXPECT_EQ(t.CellAt(1, 0), 2.5); // a blank
    EXPECT_EQ(t.CellAt(1, 3), 0.5);

    // From the data: a value without a column opens one, "7=" without codes.
    OneAnalysisTable d = Build("1,2,");
    Count(d, {{{"7", "7"}, 1}, {{"8", "1"}, 1}}, true, false);
    EXPECT_EQ(d.ColumnCount, 5);
    EXPECT_EQ(d.ColumnCodes[4], "7");
    EXPECT_EQ(d.ColumnLabels[4], "7=");
    EXPECT_EQ(d.CellAt(1, 4), 1) << "a later row matches the new column";
    EXPECT_EQ(d.ColumnLabels[5], "8=");

    // Text: exact codes; a code with a blank before its "=" takes nothing; a
    // blank code takes the blank fields.
    OneAnalysisTable text = Build("4,");
    Count(text, {{{"a"}, 1}, {{"A"}, 1}, {{"b"}, 1}, {{""}, 1}});
    EXPECT_EQ(text.CellAt(0, 1), 1);
    EXPECT_EQ(text.CellAt(0, 2), 0);
    EXPECT_EQ(text.CellAt(0, 3), 1) << "the blank field goes to the blank code";
    EXPECT_EQ(text.CellAt(0, 0), 2);

    // A Record row counts nothing.
    OneAnalysisTable record = Build("0,");
    Count(record, {{{""}, 1}});
    EXPECT_EQ(record.CellAt(0, 0), 0);
    EXPECT_EQ(record.WeightedRecords, 1);
}

TEST_F(OneAnalysisRows, Shaping) {
    // Codes 10, 9, 2 sort as numbers for a numeric last row, as text otherwise.
    OneAnalysisTable t;
    t.RowItems = {1};
    t.RowVariables = {1};
    t.RowLabels = t.RowQuestions = t.RowNames = {"Q"};
    t.RowMeans = t.RowStdDevs = {0};
    t.CellCounts = {{0, 1, 2, 3}};
    t.SetSlot(1, "10", "ten");
    t.SetSlot(2, "9", "nine");
    t.SetSlot(3, "2", "two");
    t.ColumnCount = 3;
    OneAnalysisTable text = t;
    ASSERT_TRUE(SortOneAnalysisColumns(t, true, false, nullptr));
    EXPECT_EQ(t.ColumnCodes[1] + t.ColumnCodes[2] + t.ColumnCodes[3], "2910");
    EXPECT_EQ(t.CellCounts[0], (std::vector<double>{0, 3, 2, 1}));
    ASSERT_TRUE(SortOneAnalysisColumns(text, false, false, nullptr));
    EXPECT_EQ(text.ColumnCodes[1] + text.ColumnCodes[2] + text.ColumnCodes[3], "1029");

    // Empty columns go; groups fold; Total and Mean columns; mean 4, SD 2 for
    // codes 1 and 5 weighing 1 and 3 (R: x <- c(1,5,5,5); mean(x), sd(x) -> 4 2).
    OneAnalysisTable g = Build("1,-2,3,");
    Count(g, {{{"1", "5", "1"}, 1}, {{"3", "3", "1"}, 3}});
    DropEmptyColumns(g);
    EXPECT_EQ(g.ColumnCount, 2) << "the column of code 2 had no count";
    MergeGroupRows(g);
    ASSERT_EQ(g.Rows(), 2);
    EXPECT_EQ(g.RowLabels[0], "First question");
    EXPECT_EQ(g.CellAt(0, 1), 1);
    EXPECT_EQ(g.CellAt(0, 2), 6) << "3 x 3 of both variables";
    EXPECT_EQ(g.CellAt(0, 0), 1) << "the 5 of the second variable has no column";
    AddTotalColumn(g);
    AddMeanColumn(g, true, true);
    EXPECT_EQ(g.MeanColumn, 1);
    EXPECT_EQ(g.TotalColumn, 4);
    EXPECT_EQ(g.ColumnLabels[1], "Mean & SD");
    EXPECT_EQ(g.ColumnLabels[4], "Total");
    EXPECT_EQ(g.CellAt(0, 4), 7);
    ComputeRowMeans(g);
    // Row 0: code 1 once, code 3 six times: mean 19/7.
    EXPECT_NEAR(g.CellAt(0, 1), 19.0 / 7, 1e-12);

    OneAnalysisTable m = Build("1,");
    Count(m, {{{"1"}, 1}, {{"3"}, 3}});
    m.SetSlot(3, "5", "Five");
    AddTotalColumn(m);
    AddMeanColumn(m, false, false);
    EXPECT_EQ(m.MeanColumn, 5);
    ComputeRowMeans(m);
    EXPECT_DOUBLE_EQ(m.CellAt(0, 5), 4.0);
    EXPECT_DOUBLE_EQ(m.RowStdDevs[0], 2.0);

    // Row sort by the share of the first column; kept rows stay.
    OneAnalysisTable r = Build("1,2,3,");
    Count(r, {{{"1", "1", "2"}, 1}, {{"2", "1", "1"}, 1}, {{"", "1", "2"}, 1}});
    ASSERT_TRUE(SortOneAnalysisRows(r, true, 0, true, 1, nullptr));
    EXPECT_EQ(r.RowVariables, (std::vector<int>{2, 1, 3})) << "shares 1.0, 0.5 and 0.33 of the answered";
    OneAnalysisTable k = Build("1,2,3,");
    Count(k, {{{"1", "1", "1"}, 1}});
    ASSERT_TRUE(SortOneAnalysisRows(k, false, 5, false, 0, nullptr));
    EXPECT_EQ(k.RowVariables, (std::vector<int>{1, 2, 3}));
}

TEST(OneAnalysisLayout, ColumnWidths) {
    OneAnalysisOptions o;
    o.LabelWidth = 2;
    o.ColumnWidth = 1;
    o.ColumnSpacing = 0.25;
    // Four columns of 1440 + 360 leave 9310 - 7200 = 2110: the label column
    // takes the smallest of that, LW and the widest label.
    OneAnalysisGeometry g = ComputeColumnWidths(o, 4, 9310, 2500, 500);
    EXPECT_EQ(g.LabelColumnWidth, 2110);
    EXPECT_EQ(g.CellWidth, 1440);
    EXPECT_EQ(g.TableWidth, 7200);
    EXPECT_EQ(ComputeColumnWidths(o, 4, 9310, 1000, 500).LabelColumnWidth, 1000);
    // Five columns leave 310, less than a cell: the label column becomes the
    // widest label / 1.7 and the cells share the rest.
    g = ComputeColumnWidths(o, 5, 9310, 2500, 1500);
    EXPECT_EQ(g.LabelColumnWidth, 1471); // 2500 / 1.7 = 1470.6
    EXPECT_EQ(g.CellWidth, 1208);        // (9310 - 1471) / 5 - 360 = 1207.8
    EXPECT_EQ(g.PercentTextWidth, 1208); // lowered to the cell
    EXPECT_EQ(g.TableWidth, 5 * (1208 + 360));
    // EW=Y: the label column keeps LW and the cells narrow.
    o.ExactWidth = 1;
    g = ComputeColumnWidths(o, 5, 9310, 2500, 500);
    EXPECT_EQ(g.LabelColumnWidth, 2880);
    EXPECT_EQ(g.CellWidth, 926); // (9310 - 2880) / 5 - 360 = 926
    EXPECT_EQ(ComputeColumnWidths(o, 3, 9310, 2500, 500).CellWidth, 1440);
}

TEST(OneAnalysisLayout, TabStopsByJustification) {
    OneAnalysisGeometry g;
    g.LabelColumnWidth = 2000;
    g.CellWidth = 1001;
    g.ColumnGap = 200;
    g.ShownColumns = 2;
    g.TableWidth = 2 * 1201;
    g.PercentTextWidth = 400;
    EXPECT_EQ(HeadingStopPositions(g, 'r'),
              (std::vector<int32_t>{2000 + 1201 - 100, 2000 + 2402 - 100, 4401}));
    EXPECT_EQ(HeadingStopPositions(g, 'l'), (std::vector<int32_t>{2200, 3401, 4401}));
    // The middle of a cell 1001 wide, rounded half to even: 2700.5 -> 2700, 3901.5 -> 3902.
    EXPECT_EQ(HeadingStopPositions(g, 'c'), (std::vector<int32_t>{2700, 3902, 4401}));
    EXPECT_EQ(HeadingStopPositions(g, 0), HeadingStopPositions(g, 'r'));
    const auto r = BodyStopPositions(g, 'r');
    ASSERT_EQ(r.size(), 14u);
    EXPECT_EQ(r[0], 3201);
    EXPECT_EQ(r[13], 2000 + 14 * 1201);
    EXPECT_EQ(BodyStopPositions(g, 'l')[1], 2000 + 1201 + 200 + 400);
    EXPECT_EQ(BodyStopPositions(g, 'c')[0], 2000 + 200 + 700); // 500.5 + 200 = 700.5 -> 700
}

TEST(OneAnalysisLayout, ColumnHeadingsWrapToFiveBottomAlignedLines) {
    // The wrap gives one line per word here; the shortening marks its cut.
    const WrapText wrap = [](const std::string& text) {
        std::vector<std::string> lines;
        std::size_t from = 0;
        while (from <= text.size()) {
            const std::size_t blank = text.find(' ', from);
            lines.push_back(text.substr(from, blank == std::string::npos ? std::string::npos : blank - from));
            if (blank == std::string::npos) break;
            from = blank + 1;
        }
        return lines;
    };
    const ShortenText shorten = [](const std::string& text) { return text.substr(0, 3) + "..."; };
    const ColumnHeadings h =
        WrapColumnHeadings({"a b c d e f g", "Total", "x y"}, {"1", "  ", "3"}, false, wrap, shorten);
    ASSERT_EQ(h.Lines.size(), 3u);
    EXPECT_EQ(h.Lines[0][1], "a");
    EXPECT_EQ(h.Lines[0][4], "d");
    EXPECT_EQ(h.Lines[0][5], "e f...") << "lines 5 and 6 joined and cut; line 7 dropped";
    EXPECT_EQ(h.Lines[1][5], "Total");
    EXPECT_EQ(h.Lines[1][4], "");
    EXPECT_EQ(h.Lines[2][4], "x");
    EXPECT_EQ(h.Lines[2][5], "y");
    EXPECT_EQ(h.Lines[2][6], "") << "no codes";
    EXPECT_EQ(h.FirstHeadLine, 1);
    EXPECT_EQ(h.LastHeadLine, 5);
    const ColumnHeadings codes = WrapColumnHeadings({"Total", "x y"}, {"  ", "3"}, true, wrap, shorten);
    EXPECT_EQ(codes.FirstHeadLine, 4);
    EXPECT_EQ(codes.LastHeadLine, 6);
    EXPECT_EQ(codes.Lines[1][6], "3");

    // Panels of at most thirteen columns.
    std::vector<int> shown;
    for (int k = 1; k <= 27; ++k)
        shown.push_back(k);
    const auto panels = ColumnPanels(shown);
    ASSERT_EQ(panels.size(), 3u);
    EXPECT_EQ(panels[0].size(), 13u);
    EXPECT_EQ(panels[2], (std::vector<int>{27}));
}

TEST(OneAnalysisCharts, BlocksInOrderWithBothLegends) {
    OneAnalysisChartData d;
    d.RowQuestions = {"First", ""};
    d.RowMeans = {3.456, 0};
    d.ChartLabels = {"Good", "Poor"};
    d.Counts = {{12.5, 0}, {3, 0}};
    d.Percents = {{33.333, 0}, {10, 0}};
    d.TitleText = "Title";
    d.MeanDecimals = 0;
    d.DecimalPlaces = 1;
    FrequencyChartSettings s;
    s.VerticalHorizontal = 2;
    s.PercentCountBoth = 2;
    s.FavorTitle = true;
    s.WordPercent = "Pct";
    s.WordCount = "N";
    const auto blocks = OneAnalysisChartBlocks(d, s);
    std::vector<std::string> names;
    for (const GraphBlock& b : blocks)
        names.push_back(b.Name);
    EXPECT_EQ(names, (std::vector<std::string>{
                         "Vertical Bar Chart of Means",
                         "Horizontal Bar Chart of Means",
                         "Vertical Bar - Legend: Value Labels - (Percents)",
                         "Vertical Bar - Legend: Variables - (Percents)",
                         "Horizontal Bar - Legend: Value Labels - (Percents)",
                         "Horizontal Bar - Legend: Variables - (Percents)",
                         "Vertical Bar - Legend: Value Labels - (Counts)",
                         "Vertical Bar - Legend: Variables - (Counts)",
                         "Horizontal Bar - Legend: Value Labels - (Counts)",
                         "Horizontal Bar - Legend: Variables - (Counts)",
                     }));
    EXPECT_EQ(GraphBlockText(blocks[0]),
              "Vertical Bar Chart of Means\r\n 3 \r\n 0 \r\n 0 \r\nTitle\r\n\r\nMean "
              "Average\r\n 1 \r\n 1 \r\n 2 \r\nFirst\t\r\n \t \r\n3\t0\r\n..\r\n");
    EXPECT_EQ(GraphBlockText(blocks[1]),
              "Horizontal Bar Chart of Means\r\n 3 \r\n 1 \r\n 0 \r\nTitle\r\nMean "
              "Average\r\n\r\n 2 \r\n 1 \r\n 2 \r\n\t\r\nFirst\t\r\n3\t0\r\n..\r\n");
    // Value Labels: a set per row; Variables: a set per category.
    EXPECT_EQ(GraphBlockText(blocks[2]),
              "Vertical Bar - Legend: Value Labels - (Percents)\r\n 3 \r\n 0 \r\n 1 \r\n"
              "Title\r\n\r\nPct\r\n 1 \r\n 2 \r\n 2 \r\nGood\tPoor\r\n\t\r\n"
              "First\t33.3\t10.0\r\n\t0.0\t0.0\r\n..\r\n");
    EXPECT_EQ(GraphBlockText(blocks[7]),
              "Vertical Bar - Legend: Variables - (Counts)\r\n 3 \r\n 0 \r\n 0 \r\n"
              "Title\r\n\r\nN\r\n 1 \r\n 2 \r\n 2 \r\nFirst\t\r\n\t\r\n"
              "Good\t12.5\t0\r\nPoor\t3\t0\r\n..\r\n");
    s.VerticalHorizontal = 1;
    s.PercentCountBoth = 0;
    EXPECT_EQ(OneAnalysisChartBlocks(d, s).size(), 3u);
}

} // namespace
