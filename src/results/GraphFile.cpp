/*
 * Turns a text of blocks, each closed by a ".." line, into chart models, and writes a model back
 * out as a delimited table. Listing and reading share one line reader, so the position of a name
 * in the list is the index that picks its block. A read skips the earlier blocks, takes the header
 * lines in fixed order, sizes the model from the two counts, then fills labels and values from TAB
 * lines. The counts must be set before any label or value is stored, and histogram classes are
 * worked out last because they depend on the finished labels.
 */
#include "results/GraphFile.h"

#include <algorithm>
#include <cmath>

#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"

namespace {

// Lines of the file, read one at a time: CR LF or LF ends a line, and the
// text after the last line end is a last line only when it is not empty.
class LineReader {
public:
    // Keeps only a view, so the caller's text must outlive the reader.
    explicit LineReader(std::string_view text) : text_(text) {}
    // The position may lie one past the size after a last line without a line feed, hence >= and
    // not ==.
    bool AtEnd() const { return pos_ >= text_.size(); }
    bool Next(std::string& line) {
        // `line` is left untouched at the end of the text, so a caller that passes a fresh string
        // sees an empty line.
        if (AtEnd()) return false;
        size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) end = text_.size();
        std::string_view part = text_.substr(pos_, end - pos_);
        if (!part.empty() && part.back() == '\r') part.remove_suffix(1);
        line.assign(part);
        pos_ = end + 1;
        return true;
    }
    // Reads lines up to and including the next ".."; false when the text ends first.
    bool SkipBlock() {
        std::string line;
        while (Next(line))
            if (line == "..") return true;
        return false;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// A line missing at the end of the text reads as 0, the same as in CountLine, where a count of 0
// then makes SetCounts refuse the chart.
int16_t NumberLine(LineReader& reader) {
    std::string line;
    if (!reader.Next(line)) return 0;
    return CIntClamped(Val(line));
}

int32_t CountLine(LineReader& reader) {
    std::string line;
    if (!reader.Next(line)) return 0;
    return CLngClamped(Val(line));
}

std::string TitleLine(LineReader& reader) {
    std::string line;
    reader.Next(line);
    if (line.size() > kMaxChartText) line.resize(kMaxChartText);
    return line;
}

// Fields of blanks only are skipped by ReadPlotText: the label stays empty, and the value stays 0
// and not given, unlike a written "0".
bool Blank(std::string_view field) {
    return TrimBlanks(field).empty();
}

} // namespace

bool ChartModel::SetCounts(int points, int series) {
    if (points < 1 || series < 1) return false;
    // Multiplied in 64 bits, since two int counts such as 100000 and 100000 would overflow 32 bits
    // before the comparison. Both checks come before the first assignment, so a refusal leaves the
    // model as it was.
    if (int64_t{points} * series > kMaxChartCells) return false;
    Points = points;
    Series = series;
    const size_t cells = static_cast<size_t>(points) * series;
    Values.assign(cells, 0.0);
    XValues.assign(cells, 0.0);
    Given.assign(cells, 0);
    AxisLabels.assign(points, std::string());
    // Must agree with LegendCount, which bounds the writes to this vector.
    LegendLabels.assign(series == 1 ? points : series, std::string());
    return true;
}

bool ChartModel::OneRowTable() const {
    return Series == 1 && GraphType >= 1 && GraphType <= 4;
}

std::vector<std::string> SplitTabLine(std::string_view line) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            fields.emplace_back(line.substr(start));
            break;
        }
        fields.emplace_back(line.substr(start, tab - start));
        start = tab + 1;
        // Only one closing TAB is absorbed: "a", TAB, TAB gives "a" and one empty field, while
        // "a", TAB gives just "a".
        if (start == line.size()) break; // a closing TAB ends the line
    }
    return fields;
}

std::string RefineNextString(std::string_view label) {
    // Trimming first lets the quotes be found behind outer blanks; blanks inside the quotes stay.
    // The cut to length comes last, so dropped quotes don't count towards it.
    std::string text = Trim(label);
    if (!text.empty() && text.back() == '"') text.pop_back();
    if (text.size() > 1 && text.front() == '"') text.erase(0, 1);
    if (text.size() > kMaxChartText) text.resize(kMaxChartText);
    return text;
}

GraphList ScanPredefinedGraphText(std::string_view text) {
    GraphList list;
    LineReader reader(text);
    std::string name;
    // The first line after a ".." is taken as a name whatever it holds, so a stray line after the
    // last block opens a block that never closes and empties the whole list. An empty text is a
    // valid list without names.
    while (reader.Next(name)) {
        list.Names.push_back(name);
        if (!reader.SkipBlock()) {
            list.Names.clear();
            list.Error = std::string(kGraphFileListError);
            return list;
        }
    }
    list.Valid = true;
    return list;
}

GraphList ScanPredefinedGraphs(const std::string& path) {
    std::string text;
    // The default result is not valid and has no message, so a missing or unreadable file stays
    // silent here, whereas ReadPlotData reports an error.
    if (!PathExists(path) || !ReadWholeFile(path, text)) return {};
    return ScanPredefinedGraphText(text);
}

GraphRead ReadPlotText(std::string_view text, int index, bool barTop100) {
    GraphRead read;
    LineReader reader(text);
    // Each SkipBlock stops just after a "..", so after `index` rounds the next line is the wanted
    // block's name.
    for (int k = 0; k < index; ++k) {
        if (!reader.SkipBlock()) {
            read.Valid = false;
            read.Error = std::string(kGraphFileReadError);
            return read;
        }
    }
    // A negative index runs no round above and is caught here, as is an index equal to the number
    // of blocks.
    if (index < 0 || reader.AtEnd()) {
        read.Valid = false;
        read.Error = std::string(kGraphFileReadError);
        return read;
    }

    ChartModel& chart = read.Chart;
    reader.Next(chart.Name);
    chart.GraphType = NumberLine(reader);
    chart.GraphStyle = NumberLine(reader);
    chart.ValueKind = NumberLine(reader);
    chart.Title = TitleLine(reader);
    chart.BottomTitle = TitleLine(reader);
    chart.LeftTitle = TitleLine(reader);
    chart.GridStyle = NumberLine(reader);
    const int32_t rows = CountLine(reader);
    const int32_t columns = CountLine(reader);
    const bool xy = chart.ValueKind == 99;
    // A single row holds one value per point and has no label field in front; X-Y rows keep the
    // label, Y, X layout even when there is only one.
    const bool singleRow = rows == 1 && !xy;
    // One row of several columns becomes that many points of one series, so the legend line then
    // names the points. If the counts are refused, Points and Series stay 0, and the bound checks
    // below stop before anything is indexed; the result is an empty chart that still counts as
    // valid.
    if (rows == 1)
        chart.SetCounts(columns, 1);
    else
        chart.SetCounts(rows, columns);

    bool axisLabelGiven = false;
    std::string line;
    // Legend line: field j is legend entry j.
    if (reader.Next(line)) {
        const auto fields = SplitTabLine(line);
        for (size_t j = 0; j < fields.size(); ++j) {
            if (static_cast<int>(j) >= chart.LegendCount()) break;
            if (!Blank(fields[j])) chart.LegendLabels[j] = RefineNextString(fields[j]);
        }
    }
    // Axis-label line: field j is point j.
    if (reader.Next(line)) {
        const auto fields = SplitTabLine(line);
        for (size_t j = 0; j < fields.size(); ++j) {
            if (static_cast<int>(j) >= chart.Points) break;
            if (Blank(fields[j])) continue;
            chart.AxisLabels[j] = RefineNextString(fields[j]);
            axisLabelGiven = true;
        }
    }
    // Data lines.
    for (int32_t r = 0; r < rows; ++r) {
        // A ".." before the announced number of rows ends the data; the rows not reached keep 0
        // and stay not given.
        if (!reader.Next(line) || line == "..") break;
        const auto fields = SplitTabLine(line);
        if (singleRow) {
            for (size_t j = 0; j < fields.size(); ++j) {
                if (static_cast<int>(j) >= chart.Points) break;
                if (!Blank(fields[j])) chart.SetValue(static_cast<int>(j), 0, Val(fields[j]));
            }
            continue;
        }
        if (r >= chart.Points) break;
        for (size_t j = 0; j < fields.size(); ++j) {
            // Field 0 is the point's label, so series numbers lag the field by one: "Jan", 3, 5 in
            // row 0 stores 3 for series 0 and 5 for series 1. A label here replaces one from the
            // axis-label line.
            if (j == 0) {
                if (!Blank(fields[0])) {
                    chart.AxisLabels[r] = RefineNextString(fields[0]);
                    axisLabelGiven = true;
                }
                continue;
            }
            if (Blank(fields[j])) continue;
            const double v = Val(fields[j]);
            // Y comes before X. Only Y marks the cell as given, since SetXValue leaves Given
            // alone.
            if (xy) {
                if (j == 1)
                    chart.SetValue(r, 0, v);
                else if (j == 2)
                    chart.SetXValue(r, 0, v);
                else
                    break;
            } else {
                if (static_cast<int>(j) > chart.Series) break;
                chart.SetValue(r, static_cast<int>(j) - 1, v);
            }
        }
    }

    chart.XY = xy;
    if ((chart.GraphType == 3 || chart.GraphType == 4) && chart.ValueKind == 1 && barTop100) {
        chart.FixedValueAxis = true;
        chart.AxisMinimum = 0;
        chart.AxisMaximum = 100;
        chart.AxisTicks = 5;
    }
    chart.LabelMode = xy || axisLabelGiven ? 1 : 3;
    // Has to follow the data lines and the setting of XY, because it tests both the axis labels
    // and XY.
    LabelHistogramClasses(chart);
    return read;
}

std::string ShownPointLabel(const ChartModel& chart, int point) {
    if (chart.Histogram && point < static_cast<int>(chart.ClassLabels.size()))
        return chart.ClassLabels[point];
    if (point < static_cast<int>(chart.AxisLabels.size()) && !chart.AxisLabels[point].empty())
        return chart.AxisLabels[point];
    if (chart.Series == 1 && point < static_cast<int>(chart.LegendLabels.size()))
        return chart.LegendLabels[point];
    return std::to_string(point + 1);
}

double BarFill(const ChartModel& chart) {
    return chart.Histogram ? 1.0 : 0.8;
}

namespace {

// A number of a class bound, with as many decimals as the class width needs.
std::string BoundText(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    double rounded = std::round(value * scale) / scale;
    // Rounding a tiny negative number gives minus zero; this makes it a plain 0. Any other rounded
    // value is at least 1 / scale in size and passes unchanged.
    if (std::abs(rounded) < 0.5 / scale) rounded = 0;
    return Trim(Str(rounded));
}

} // namespace

void LabelHistogramClasses(ChartModel& chart) {
    // Cleared first, so that a repeated call on the same model starts afresh and every early
    // return leaves it a plain chart.
    chart.Histogram = false;
    chart.ClassLabels.clear();
    const int n = chart.Points;
    if (chart.Name.rfind("Histogram: ", 0) != 0 || (chart.GraphType != 3 && chart.GraphType != 4) ||
        chart.Series != 1 || chart.XY || n < 2)
        return;
    // The writer labels the first class with the lowest value and the last
    // with the highest, the classes between not at all.
    for (int p = 1; p + 1 < n; ++p)
        if (!chart.AxisLabels[p].empty()) return;
    const std::string& first = chart.AxisLabels[0];
    const std::string& last = chart.AxisLabels[n - 1];
    if (first.empty() || last.empty()) return;
    const double low = Val(first), high = Val(last);
    // Guarantees a positive width for the logarithm below; written as a negation so that a NaN
    // bound is turned away too.
    if (!(high > low)) return;
    const double width = (high - low) / n;
    // One decimal more than the width's leading digit needs, from 0 to 6. Labels 0 and 10 over 4
    // classes give width 2.5 and 1 decimal, so the classes read 0-2.5, 2.5-5 and so on; width 0.25
    // gives 2 decimals, width 10 gives none.
    const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(width))) + 1, 0, 6);
    chart.Histogram = true;
    // The last class ends at `high` itself rather than at the computed sum, so floating-point
    // error cannot shift the top bound.
    for (int k = 0; k < n; ++k)
        chart.ClassLabels.push_back(BoundText(low + k * width, decimals) + "-" +
                                    BoundText(k + 1 == n ? high : low + (k + 1) * width, decimals));
}

GraphRead ReadPlotData(const std::string& path, int index, bool barTop100) {
    std::string text;
    if (!PathExists(path) || !ReadWholeFile(path, text)) {
        GraphRead read;
        read.Valid = false;
        read.Error = std::string(kGraphFileReadError);
        return read;
    }
    return ReadPlotText(text, index, barTop100);
}

namespace {

bool NeedsQuotes(std::string_view field, char delimiter) {
    return field.find(delimiter) != std::string_view::npos || field.find('"') != std::string_view::npos ||
           field.find('\r') != std::string_view::npos || field.find('\n') != std::string_view::npos;
}

std::string LabelField(std::string_view label, char delimiter, bool quoteLabels, bool guardFormulas) {
    std::string text(label);
    // The apostrophe goes in before quoting, so it ends up inside the quotes. Values don't pass
    // through here, so a negative number keeps its bare minus sign.
    if (guardFormulas && !text.empty() &&
        (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' || text[0] == '\t' ||
         text[0] == '\r'))
        text.insert(0, 1, '\'');
    if (!quoteLabels && !NeedsQuotes(text, delimiter)) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace

std::string DelimitedNumber(double value) {
    return Trim(Str(value));
}

std::string MakeDelimitedData(const ChartModel& chart, char delimiter, bool quoteLabels, bool guardFormulas) {
    // Turned, the points run across: labels A and B over 3 and 5 give "A,B" and "3,5". Otherwise
    // each point is a row led by its label, as in "Jan,3,5".
    const bool turned = chart.OneRowTable();
    const int columns = turned ? chart.Points : chart.Series;
    auto columnLabel = [&](int j) -> std::string {
        std::string label;
        if (turned)
            label = j < static_cast<int>(chart.LegendLabels.size()) ? chart.LegendLabels[j] : std::string();
        else if (chart.Series == 1)
            label = chart.LegendLabels.empty() ? std::string() : chart.LegendLabels[0];
        else
            label = chart.LegendLabels[j];
        // For a turned table this lets a point without a legend label show its axis label, which
        // the single data row has no other place for.
        if (label.empty() && j < chart.Points) label = chart.AxisLabels[j];
        return label;
    };
    std::string out;
    bool anyLabel = false;
    for (int j = 0; j < columns; ++j)
        if (!columnLabel(j).empty()) anyLabel = true;
    if (anyLabel) {
        // An empty corner field keeps the headings above their values, because each row below
        // starts with a label.
        if (!turned) out += delimiter;
        for (int j = 0; j < columns; ++j) {
            if (j > 0) out += delimiter;
            out += LabelField(columnLabel(j), delimiter, quoteLabels, guardFormulas);
        }
        out += "\r\n";
    }
    if (turned) {
        for (int p = 0; p < chart.Points; ++p) {
            if (p > 0) out += delimiter;
            out += DelimitedNumber(chart.Value(p, 0));
        }
        if (chart.Points > 0) out += "\r\n";
        return out;
    }
    for (int p = 0; p < chart.Points; ++p) {
        out += LabelField(chart.AxisLabels[p], delimiter, quoteLabels, guardFormulas);
        out += delimiter;
        for (int s = 0; s < chart.Series; ++s) {
            if (s > 0) out += delimiter;
            out += DelimitedNumber(chart.Value(p, s));
        }
        out += "\r\n";
    }
    return out;
}
