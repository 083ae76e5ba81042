#pragma once
// Reading the graph file the procedures write (analysis/output/GraphFileWriter.h):
// blocks of lines, each ended by a line "..". The chart window lists the
// blocks by their first line and reads the one the user picks into a chart
// model.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The chart a block describes. It has Points (the categories along the axis,
// or the slices of a pie) and Series. Each point has an axis label; legend
// labels belong to the series, or to the points when there is one series.
struct ChartModel {
    std::string Name;
    int16_t GraphType = 0;
    int16_t GraphStyle = 0;
    int16_t ValueKind = 0; // 99: X-Y pairs; 1: percentages
    int16_t GridStyle = 0;
    std::string Title;
    std::string BottomTitle;
    std::string LeftTitle;
    std::string RightTitle;
    int Points = 0;
    int Series = 0;
    std::vector<std::string> AxisLabels;   // one per point
    std::vector<std::string> LegendLabels; // one per series, or per point when Series is 1
    std::vector<double> Values;            // point-major: Values[point * Series + series]
    std::vector<double> XValues;           // X-Y charts, the same shape
    std::vector<char> Given;               // the same shape: a data line set the value
    bool XY = false;
    // Percentage bars with the 100 % top: the value axis is fixed.
    bool FixedValueAxis = false;
    double AxisMinimum = 0;
    double AxisMaximum = 0;
    int AxisTicks = 0;
    int LabelMode = 3; // 1: the axis labels are shown; 3: none were given
    // A histogram (its block names the lowest value at its first class and
    // the highest at its last): the range of every class, for the axis. The
    // file's own labels stay in AxisLabels, which the data copies keep.
    bool Histogram = false;
    std::vector<std::string> ClassLabels;

    // Sets the counts; cells start at 0 and labels empty. False (and the
    // counts unchanged) for counts the chart cannot hold.
    bool SetCounts(int points, int series);
    double Value(int point, int series) const { return Values[Index(point, series)]; }
    double XValue(int point, int series) const { return XValues[Index(point, series)]; }
    // A cell no data line sets keeps 0, but is not given: a box drawn from
    // its figures leaves it out.
    bool IsGiven(int point, int series) const { return Given[Index(point, series)] != 0; }
    void SetValue(int point, int series, double v) {
        Values[Index(point, series)] = v;
        Given[Index(point, series)] = 1;
    }
    void SetXValue(int point, int series, double v) { XValues[Index(point, series)] = v; }
    int LegendCount() const { return Series == 1 ? Points : Series; }
    // Pies and bars of one series: their data are one row of point values.
    bool OneRowTable() const;

private:
    size_t Index(int point, int series) const { return static_cast<size_t>(point) * Series + series; }
};

// The most cells a chart may have; a block asking for more is not drawn.
inline constexpr int64_t kMaxChartCells = 1'000'000;
// Titles and labels keep at most this many characters.
inline constexpr size_t kMaxChartText = 80;

inline constexpr std::string_view kGraphFileListError = "Error in Orvalis's Graphics File!";
inline constexpr std::string_view kGraphFileReadError = "Error in .gra file";

struct GraphList {
    bool Valid = false; // the file exists and every block is closed by ".."
    std::string Error;  // a message to show (empty: none)
    std::vector<std::string> Names;
};

// The names of all blocks in file order. A missing file is not valid and has
// no message; a block without its ".." makes the whole file invalid.
GraphList ScanPredefinedGraphs(const std::string& path);
GraphList ScanPredefinedGraphText(std::string_view text);

struct GraphRead {
    bool Valid = true;
    std::string Error;
    ChartModel Chart;
};

// Reads block `index` (from 0). `barTop100` is the setting that fixes the
// value axis of percentage bars at 0 to 100.
GraphRead ReadPlotData(const std::string& path, int index, bool barTop100);
GraphRead ReadPlotText(std::string_view text, int index, bool barTop100);

// The label a chart shows under point `point`: a histogram's class range,
// else the axis label, else (one series) the point's legend label, else its
// number from 1.
std::string ShownPointLabel(const ChartModel& chart, int point);
// Sets Histogram and ClassLabels from the block's name, type and labels
// (ReadPlotText does; a chart file read back does it again).
void LabelHistogramClasses(ChartModel& chart);
// The part of a category's room its bars fill: a histogram's classes touch
// (1), other bars stand apart (0.8).
double BarFill(const ChartModel& chart);

// The fields of one TAB line: a TAB that ends the line gives no empty last
// field; an empty line is one empty field.
std::vector<std::string> SplitTabLine(std::string_view line);
// A label as the chart takes it: trimmed, a closing double quote dropped,
// then an opening one when more than one character is left, cut to 80.
std::string RefineNextString(std::string_view label);

// The chart's data as a delimited table (one header row when any column has
// a label, then one row per point, or one row of point values for pies and
// bars of one series), rows ended by CR LF. Fields holding the delimiter, a
// double quote or a line break are quoted (quotes doubled); `quoteLabels`
// quotes every label. With `guardFormulas` a label that a spreadsheet would
// read as a formula gets a leading apostrophe.
std::string MakeDelimitedData(const ChartModel& chart, char delimiter, bool quoteLabels, bool guardFormulas);
// A value as the table writes it: plain number text without a leading zero (".5").
std::string DelimitedNumber(double value);
