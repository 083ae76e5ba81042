#include <gtest/gtest.h>

#include "analysis/output/GraphFileWriter.h"
#include "results/GraphFile.h"

namespace {

std::string Block(const std::string& name, int type, int kind, int rows, int columns,
                  const std::string& legend, const std::string& axis, const std::vector<std::string>& data) {
    std::string text = name + "\r\n " + std::to_string(type) + " \r\n 0 \r\n " + std::to_string(kind) +
                       " \r\nTitle\r\nBottom\r\nLeft\r\n 1 \r\n " + std::to_string(rows) + " \r\n " +
                       std::to_string(columns) + " \r\n" + legend + "\r\n" + axis + "\r\n";
    for (const auto& line : data)
        text += line + "\r\n";
    return text + "..\r\n";
}

TEST(GraphFileTest, WriterBlocksReadBackAsTheirCharts) {
    GraphBlock pie;
    pie.Name = "Pie Chart of Region";
    pie.GraphType = 1;
    pie.Title = "Region";
    pie.RowCount = 1;
    pie.ValuesPerRow = 3;
    pie.PointLabels = {"North", "South\tEast", "\"West\""};
    pie.SetLabels = {"", "", ""};
    pie.DataRows = {{" 10", " 20.5", " 30"}};

    GraphBlock bars; // a crosstab: rows are the points, columns the series
    bars.Name = "..";
    bars.GraphType = 3;
    bars.ValueKind = 1;
    bars.RowCount = 3;
    bars.ValuesPerRow = 2;
    bars.PointLabels = {"Men", "Women"};
    bars.SetLabels = {"", "", ""};
    bars.DataRows = {{"Low", "1", "2"}, {"Mid", "3", "4"}, {"High\r\nend", "5", "6"}};

    GraphBlock scatter;
    scatter.Name = "Scattergram: AGE - By - INCOME";
    scatter.GraphType = 9;
    scatter.ValueKind = 99;
    scatter.RowCount = 2;
    scatter.ValuesPerRow = 1;
    scatter.PointLabels = {"Cases"};
    scatter.SetLabels = {""};
    scatter.DataRows = {{"", "1.5", "20"}, {"", "-2", "30"}};

    GraphFileWriter writer("unused");
    writer.Append(pie);
    writer.Append(bars);
    writer.Append(scatter);

    const GraphList list = ScanPredefinedGraphText(writer.Text());
    ASSERT_TRUE(list.Valid);
    EXPECT_EQ(list.Names,
              (std::vector<std::string>{"Pie Chart of Region", ".. ", "Scattergram: AGE - By - INCOME"}));

    GraphRead read = ReadPlotText(writer.Text(), 0, false);
    ASSERT_TRUE(read.Valid);
    const ChartModel& p = read.Chart;
    EXPECT_EQ(p.GraphType, 1);
    EXPECT_EQ(p.Points, 3);
    EXPECT_EQ(p.Series, 1);
    EXPECT_EQ(p.LegendLabels, (std::vector<std::string>{"North", "South East", "West"}));
    EXPECT_DOUBLE_EQ(p.Value(1, 0), 20.5);
    EXPECT_EQ(p.LabelMode, 3);
    EXPECT_EQ(p.Title, "Region");

    read = ReadPlotText(writer.Text(), 1, true);
    const ChartModel& b = read.Chart;
    EXPECT_EQ(b.Points, 3);
    EXPECT_EQ(b.Series, 2);
    EXPECT_EQ(b.LegendLabels, (std::vector<std::string>{"Men", "Women"}));
    EXPECT_EQ(b.AxisLabels, (std::vector<std::string>{"Low", "Mid", "High  end"}));
    EXPECT_DOUBLE_EQ(b.Value(2, 1), 6);
    EXPECT_EQ(b.LabelMode, 1);
    EXPECT_TRUE(b.FixedValueAxis);
    EXPECT_EQ(b.AxisMaximum, 100);

    read = ReadPlotText(writer.Text(), 2, false);
    const ChartModel& s = read.Chart;
    EXPECT_TRUE(s.XY);
    EXPECT_EQ(s.Points, 2);
    EXPECT_DOUBLE_EQ(s.Value(1, 0), -2);
    EXPECT_DOUBLE_EQ(s.XValue(1, 0), 30);
    EXPECT_EQ(s.LegendLabels[0], "Cases");
}

TEST(GraphFileTest, BlockShapes) {
    // One row of four values against four rows of one value.
    const std::string oneRow = Block("a", 3, 0, 1, 4, "", "w\tx\ty\tz", {"1\t2\t3\t4"});
    ChartModel c = ReadPlotText(oneRow, 0, false).Chart;
    EXPECT_EQ(c.Points, 4);
    EXPECT_EQ(c.Series, 1);
    EXPECT_DOUBLE_EQ(c.Value(3, 0), 4);
    EXPECT_EQ(c.AxisLabels[2], "y");

    const std::string fourRows = Block("b", 3, 0, 4, 1, "", "", {"w\t1", "x\t2", "y\t3", "z\t4"});
    c = ReadPlotText(fourRows, 0, false).Chart;
    EXPECT_EQ(c.Points, 4);
    EXPECT_EQ(c.Series, 1);
    EXPECT_EQ(c.AxisLabels[3], "z");
    EXPECT_DOUBLE_EQ(c.Value(3, 0), 4);

    // A single X-Y point.
    c = ReadPlotText(Block("c", 9, 99, 1, 1, "", "", {"\t7\t8"}), 0, false).Chart;
    EXPECT_EQ(c.Points, 1);
    EXPECT_DOUBLE_EQ(c.Value(0, 0), 7);
    EXPECT_DOUBLE_EQ(c.XValue(0, 0), 8);
    EXPECT_EQ(c.LabelMode, 1);

    // Five rows announced, three given before "..": the rest stay at 0.
    const std::string shortBlock = "d\r\n3\r\n0\r\n0\r\nT\r\nB\r\nL\r\n1\r\n5\r\n1\r\n\r\n\r\n"
                                   "a\t1\r\nb\t2\r\nc\t3\r\n..\r\n";
    c = ReadPlotText(shortBlock, 0, false).Chart;
    EXPECT_EQ(c.Points, 5);
    EXPECT_DOUBLE_EQ(c.Value(2, 0), 3);
    EXPECT_DOUBLE_EQ(c.Value(3, 0), 0);
    EXPECT_EQ(c.AxisLabels[4], "");
}

// A histogram block names only its lowest value (at the first class) and its
// highest (at the last): every class is labelled with its range, and its
// bars fill their room so that they touch. The file's labels stay for copies.
TEST(GraphFileTest, HistogramClassesAreLabelledAndTouch) {
    const std::string histogram =
        Block("Histogram: Age", 3, 0, 6, 1, " ", " ", {"18\t4", "\t9", "\t12", "\t7", "\t3", "84\t1"});
    ChartModel c = ReadPlotText(histogram, 0, false).Chart;
    ASSERT_TRUE(c.Histogram);
    // (84 - 18) / 6 = 11 a class.
    const std::vector<std::string> expected = {"18-29", "29-40", "40-51", "51-62", "62-73", "73-84"};
    for (int p = 0; p < 6; ++p)
        EXPECT_EQ(ShownPointLabel(c, p), expected[static_cast<size_t>(p)]) << p;
    EXPECT_DOUBLE_EQ(BarFill(c), 1.0);
    EXPECT_EQ(c.AxisLabels[1], "");
    EXPECT_EQ(MakeDelimitedData(c, '\t', false, false).find("29-40"), std::string::npos);

    // Narrow classes keep the decimals that tell them apart.
    c = ReadPlotText(Block("Histogram: Score", 4, 0, 3, 1, " ", " ", {"1\t4", "\t9", "1.6\t2"}), 0, false)
            .Chart;
    ASSERT_TRUE(c.Histogram);
    EXPECT_EQ(ShownPointLabel(c, 0), "1-1.2");
    EXPECT_EQ(ShownPointLabel(c, 2), "1.4-1.6");

    // Other bars keep their labels and stand apart.
    c = ReadPlotText(Block("Bar Chart of Age", 3, 0, 3, 1, "", "", {"Young\t4", "Mid\t9", "Old\t2"}), 0,
                     false)
            .Chart;
    EXPECT_FALSE(c.Histogram);
    EXPECT_EQ(ShownPointLabel(c, 1), "Mid");
    EXPECT_LT(BarFill(c), 1.0);
}

TEST(GraphFileTest, FieldsAndLabels) {
    EXPECT_EQ(SplitTabLine("a\tb\t"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(SplitTabLine(""), (std::vector<std::string>{""}));
    EXPECT_EQ(SplitTabLine("a\t\tc"), (std::vector<std::string>{"a", "", "c"}));

    const std::pair<const char*, const char*> labels[] = {
        {"  \"Quoted\"  ", "Quoted"}, {"\"", ""}, {"\"\"", "\""}, {"plain", "plain"}, {"end\"", "end"}};
    for (const auto& [in, out] : labels)
        EXPECT_EQ(RefineNextString(in), out) << in;
    EXPECT_EQ(RefineNextString(std::string(100, 'x')).size(), 80u);

    // A blank value field leaves its cell alone, and not given (a box is
    // drawn from the given figures only); a trailing TAB adds no field.
    ChartModel c =
        ReadPlotText(Block("e", 3, 0, 2, 3, "s1\ts2\ts3", "", {"p\t1\t \t3\t", "q\t4\t5\t6"}), 0, false)
            .Chart;
    EXPECT_DOUBLE_EQ(c.Value(0, 1), 0);
    EXPECT_DOUBLE_EQ(c.Value(0, 2), 3);
    EXPECT_FALSE(c.IsGiven(0, 1));
    EXPECT_TRUE(c.IsGiven(0, 0));
    EXPECT_TRUE(c.IsGiven(0, 2));
    EXPECT_TRUE(c.IsGiven(1, 1));
    // Extra fields beyond the series are dropped.
    c = ReadPlotText(Block("f", 3, 0, 2, 1, "", "", {"p\t1\t99", "q\t2"}), 0, false).Chart;
    EXPECT_DOUBLE_EQ(c.Value(0, 0), 1);

    // A title of 100 characters keeps 80.
    std::string longTitle = Block("g", 1, 0, 1, 1, "", "", {"1"});
    longTitle.replace(longTitle.find("Title"), 5, std::string(100, 'T'));
    EXPECT_EQ(ReadPlotText(longTitle, 0, false).Chart.Title.size(), 80u);
}

TEST(GraphFileTest, DamagedFiles) {
    const std::string two = Block("one", 3, 0, 1, 1, "", "", {"1"}) + Block("two", 3, 0, 1, 1, "", "", {"2"});
    // The third block is found by the ".." lines, whatever the counts say.
    const std::string lying = Block("liar", 3, 0, 9, 9, "", "", {"1"}) + two;
    GraphRead read = ReadPlotText(lying, 2, false);
    EXPECT_TRUE(read.Valid);
    EXPECT_EQ(read.Chart.Name, "two");

    // A blank line after the last "..": a block that never ends.
    GraphList list = ScanPredefinedGraphText(two + "\r\n");
    EXPECT_FALSE(list.Valid);
    EXPECT_EQ(list.Error, kGraphFileListError);
    EXPECT_TRUE(list.Names.empty());

    // Asking for a block beyond the file.
    read = ReadPlotText(two, 5, false);
    EXPECT_FALSE(read.Valid);
    EXPECT_EQ(read.Error, kGraphFileReadError);

    // A missing file: not valid, no message.
    list = ScanPredefinedGraphs("/nonexistent/folder/user.gph");
    EXPECT_FALSE(list.Valid);
    EXPECT_TRUE(list.Error.empty());

    // Counts no chart can hold are refused; the block still reads.
    read = ReadPlotText(Block("huge", 3, 0, 30000, 30000, "", "", {"a\t1"}), 0, false);
    EXPECT_EQ(read.Chart.Points, 0);
    read = ReadPlotText(Block("neg", 3, 0, -3, 2, "x", "y", {}), 0, false);
    EXPECT_EQ(read.Chart.Points, 0);
    // An empty file lists no graphs.
    list = ScanPredefinedGraphText("");
    EXPECT_TRUE(list.Valid);
    EXPECT_TRUE(list.Names.empty());
}

TEST(GraphFileTest, DelimitedData) {
    // A single-series bar chart: one header row of categories, one row of values.
    ChartModel c =
        ReadPlotText(Block("a", 3, 0, 1, 3, "", "Yes\tNo, never\t=SUM(A1)", {"1\t0.5\t-0.25"}), 0, false)
            .Chart;
    EXPECT_EQ(MakeDelimitedData(c, ',', false, true), "Yes,\"No, never\",'=SUM(A1)\r\n1,.5,-.25\r\n");
    EXPECT_EQ(MakeDelimitedData(c, '\t', false, false), "Yes\tNo, never\t=SUM(A1)\r\n1\t.5\t-.25\r\n");
    EXPECT_EQ(MakeDelimitedData(c, '\t', true, false),
              "\"Yes\"\t\"No, never\"\t\"=SUM(A1)\"\r\n1\t.5\t-.25\r\n");

    // A crosstab: empty first cell, series labels, a row per category.
    c = ReadPlotText(Block("b", 3, 0, 2, 2, "Men\tWo\"men", "", {"Low\t1\t2", "High\t3\t4"}), 0, false).Chart;
    EXPECT_EQ(MakeDelimitedData(c, ',', false, true), ",Men,\"Wo\"\"men\"\r\nLow,1,2\r\nHigh,3,4\r\n");

    // No labels at all: no header row.
    c = ReadPlotText(Block("c", 3, 0, 1, 2, "", "", {"1\t2"}), 0, false).Chart;
    EXPECT_EQ(MakeDelimitedData(c, ',', false, true), "1,2\r\n");
}

} // namespace
