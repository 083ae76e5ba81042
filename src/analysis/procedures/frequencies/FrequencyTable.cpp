/*
 * Works out the rows, cells and summary lines of a frequency table as plain values and writes them
 * into the results document. WriteFrequencyTable makes one TableWriter per table and runs its
 * expanded or compressed form. Both forms set their tab stops with the heading, ask for room
 * before each block and begin a new page when there is none. A stop request ends the writing
 * between rows, and summaryShown turns true only after the summary lines are out.
 */
#include "analysis/procedures/frequencies/FrequencyTable.h"
#include "base/AsciiCase.h"

#include <algorithm>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/ResultsTable.h"
#include "analysis/procedures/TableFormats.h"
#include "base/NumberText.h"
#include "base/TextHelpers.h"

namespace {

// The case of the letters does not matter, but the label must be the whole word: "Hide" counts,
// "HIDE 1" does not. Only the expanded rows ask this.
bool IsHidden(const Category& c) {
    return AsciiUpperCase(c.Label) == "HIDE";
}

std::string PercentSuffix(const FrequencyOptions& o) {
    return o.PercentSymbol ? " %" : "";
}

std::string PercentText(double percent, const FrequencyOptions& o) {
    return Format(percent, PercentFormat(o.DecimalPlaces)) + PercentSuffix(o);
}

// A number written without a format: a blank before it when it is not
// negative; weighted counts to the precision they are kept in.
std::string PrintedCount(double value) {
    return StrSingle(ToSingle(value));
}

double CumulativeCount(const std::vector<Category>& categories) {
    double sum = 0;
    for (const Category& c : categories)
        sum += c.Count;
    return sum;
}

bool ShowsPercents(const FrequencyTotals& totals, const FrequencyOptions& o) {
    // A valid count equal to the minimum still shows percents: with a minimum of 30, 30 valid
    // cases pass and 29.5 give "---".
    return !(totals.Valid() < o.MinimumValid);
}

} // namespace

// With Total 200, Missing 20 and Responses 450, a group gets 200 over cases, 450 over responses
// and 180 over valid cases. One variable has no Responses, so each base but Cases gives it the
// valid count, 180.
double PercentBaseOf(const FrequencyTotals& totals, PercentBase base) {
    if (totals.MultipleResponse()) {
        switch (base) {
        case PercentBase::Cases:
            return totals.Total;
        case PercentBase::Responses:
            return *totals.Responses;
        case PercentBase::ValidCases:
            return totals.Valid();
        }
    }
    return base == PercentBase::Cases ? totals.Total : totals.Valid();
}

// At the full 11520 the stops are 720, 7920, 9360 and 10800, and labels get 7920 - 720 - 1080 =
// 6120. The label width is always w - 5400, so labels have room only on a wider page than that.
ExpandedStops ExpandedTabStops(int32_t printableWidth) {
    const int32_t w = std::min<int32_t>(printableWidth, 11520);
    ExpandedStops stops;
    stops.Positions[0] = 720;
    stops.Positions[1] = w - 3600;
    stops.Positions[2] = w - 2160;
    stops.Positions[3] = w - 720;
    stops.LabelWidth = stops.Positions[1] - stops.Positions[0] - 1080;
    return stops;
}

// The order must stay that of the cells in ExpandedRows, since heads and cells share the same tab
// stops.
std::vector<std::string> ExpandedColumnHeads(const FrequencyOptions& o) {
    std::vector<std::string> heads;
    if (o.PrintNumber) heads.emplace_back("Number");
    heads.emplace_back("Percent");
    if (o.CumulativePercents) heads.emplace_back("Cumulative");
    if (o.ConfidenceLevel > 0)
        heads.push_back(NumberToTextSingle(ToSingle(o.ConfidenceLevel * 100)) + "% CI");
    return heads;
}

// Makes one row per category, hidden ones included, so the row index stays the category index and
// the caller does the skipping. The cumulative figure adds the percents before they are formatted,
// which keeps rounding from piling up. Percents of 30, 50 and 20 run 30, 80, 100; with the second
// row hidden the reader sees 30 and then 100.
std::vector<ExpandedRow> ExpandedRows(const std::vector<Category>& categories, const FrequencyTotals& totals,
                                      const FrequencyOptions& o, const ExpandedFigures& figures) {
    const double base = PercentBaseOf(totals, o.Base);
    const bool percents = ShowsPercents(totals, o);
    const std::string countFormat = CountFormat(figures.FractionalCounts);
    std::vector<ExpandedRow> rows;
    double cumulative = 0;
    for (const Category& c : categories) {
        ExpandedRow row;
        row.Hidden = IsHidden(c);
        row.Text = c.Label.empty() ? c.Code : c.Label;
        // Code 1 labelled "Yes" gives "1=Yes", and without a label "1=" and the NoValueLabel text.
        // When codes are not printed, an unlabelled category shows its bare code.
        if (o.PrintCodes) row.Text = c.Code + "=" + (c.Label.empty() ? figures.NoValueLabel : c.Label);
        BarsToSpaces(row.Text);
        const double percent = PercentOf(c.Count, base);
        cumulative += percent;
        if (o.PrintNumber) row.Cells.push_back(Format(c.Count, countFormat));
        row.Cells.push_back(percents ? PercentText(percent, o) : "---");
        if (o.CumulativePercents) row.Cells.push_back(percents ? PercentText(cumulative, o) : "---");
        // The interval is the last cell, so a row for which no half width can be had is one cell
        // shorter and its other columns stay in place.
        if (o.ConfidenceLevel > 0 && figures.CriticalT) {
            // The interval of the percent shown: p, n and df from its base.
            if (const auto half = PercentHalfWidth(c.Count, base, *figures.CriticalT, o.Population))
                row.Cells.push_back(figures.PlusMinusSymbol + " " + PercentText(*half, o));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::string> ExpandedTotalCells(const std::vector<Category>& categories,
                                            const FrequencyTotals& totals, const FrequencyOptions& o,
                                            bool fractionalCounts) {
    const double base = PercentBaseOf(totals, o.Base);
    double percent = 0;
    // Hidden categories count here too, as they do in the cumulative percents of the rows.
    for (const Category& c : categories)
        percent += PercentOf(c.Count, base);
    std::vector<std::string> cells{Format(CumulativeCount(categories), CountFormat(fractionalCounts))};
    // A case may give several answers, so percents over cases need not add up to 100: 450 answers
    // from 200 cases would total 225.
    if (totals.MultipleResponse() && o.Base != PercentBase::Responses) return cells;
    cells.push_back(PercentText(percent, o));
    // The cumulative percent after the last category is this same sum.
    if (o.CumulativePercents) cells.push_back(PercentText(percent, o));
    return cells;
}

// Codes that are not numbers are left out together with their counts, so the mean covers the
// numeric categories alone. There are no lines when the counts do not add up to more than 0, or
// when MomentsOfCodes gives nothing.
std::vector<std::string> MeanLines(const std::vector<Category>& categories, const FrequencyOptions& o) {
    if (o.Mean == MeanLine::None || !(CumulativeCount(categories) > 0)) return {};
    std::vector<CodeCount> codes;
    for (const Category& c : categories)
        if (const auto value = ReadNumberText(c.Code)) codes.push_back({*value, c.Count});
    const std::optional<CodeMoments> m = MomentsOfCodes(codes);
    if (!m) return {};
    const std::string format = MeanFormat(o.MeanDecimals);
    std::vector<std::string> lines{"Mean = " + Format(m->Mean, format)};
    if (o.Mean == MeanLine::MeanAndDeviation) lines.push_back("SD = " + Format(m->StdDeviation, format));
    return lines;
}

// For one variable the response percent, when asked for, must stay the last line, because the
// compressed format takes it with back().
std::vector<std::string> SummaryLines(const FrequencyTotals& totals, const FrequencyOptions& o,
                                      bool fractionalCounts) {
    if (!totals.MultipleResponse()) {
        std::vector<std::string> lines{"Missing Cases =" + PrintedCount(totals.Missing)};
        if (o.Base == PercentBase::Responses)
            lines.push_back("Response Percent = " +
                            PercentText(ResponsePercent(totals.Valid(), totals.Total), o));
        return lines;
    }
    const std::string count = CountFormat(fractionalCounts);
    ResponseSummary s{totals.Total, *totals.Responses, totals.Missing};
    return {
        "Number of Cases =" + Format(s.Cases, count),
        "Number of Responses =" + Format(s.Responses, count),
        "Average Number Of Responses Per Case = " +
            Format(s.ResponsesPerCase(), PercentFormat(o.DecimalPlaces)),
        "Number Of Cases With At Least One Response =" + Format(s.ValidCases(), count),
        "Response Percent = " + PercentText(s.ResponsePercent(), o),
    };
}

// A summary that was not written holds nothing back, and neither does one variable whose summary
// has no response percent. Otherwise a response percent of exactly 0 keeps the t-tests out.
bool SummaryAllowsTTests(const FrequencyTotals& totals, const FrequencyOptions& o, bool summaryShown) {
    if (!summaryShown) return true;
    if (!totals.MultipleResponse() && o.Base != PercentBase::Responses) return true;
    return ResponsePercent(totals.Valid(), totals.Total) != 0;
}

// A widest code of 600 on a width of 9360 gives columns of 1320. The right edge then moves by 1680
// through 3000, 4680 and 6360 to 8040, and the next step, 9720, no longer fits: five columns.
CompressedColumns CompressedLayout(int32_t widestCode, int32_t printableWidth) {
    CompressedColumns c;
    c.ColumnWidth = widestCode + 720;
    const int32_t widest = printableWidth / 2 - 362;
    // On a width of 9360 the limit is 4318. A code of 5000 would need 5720, so the column is cut
    // to 4318, and two still fit: 4318 + 360 + 4318 = 8996.
    if (c.ColumnWidth > widest) {
        c.ColumnWidth = std::max<int32_t>(widest, 1);
        c.ShortenCodes = true;
    }
    c.Columns = 1;
    c.RightEdge = c.ColumnWidth;
    while (c.Columns < 14 && c.RightEdge + 360 + c.ColumnWidth < printableWidth) {
        ++c.Columns;
        c.RightEdge += 360 + c.ColumnWidth;
    }
    return c;
}

std::vector<std::vector<std::string>> CompressedCells(const std::vector<Category>& categories, int columns) {
    std::vector<std::vector<std::string>> lines;
    // At least 1, or the loop below would never move on. Five categories in three columns give two
    // lines, the second ending in one empty cell.
    const std::size_t per = static_cast<std::size_t>(std::max(columns, 1));
    for (std::size_t i = 0; i < categories.size(); i += per) {
        std::vector<std::string> cells;
        for (std::size_t k = i; k < i + per; ++k)
            cells.push_back(k < categories.size()
                                ? categories[k].Code + " -" + PrintedCount(categories[k].Count)
                                : std::string());
        lines.push_back(std::move(cells));
    }
    return lines;
}

int32_t WidestCode(const ResultsWriter& writer, const std::vector<Category>& categories, float fontSize) {
    int32_t widest = 0;
    for (const Category& c : categories)
        widest = std::max(widest, writer.MeasureTextWidth(c.Code, fontSize));
    return widest;
}

namespace {

// Writes one table. It keeps references to everything it is given, the stop function included, so
// the arguments must outlive it. Expanded and Compressed are the entry points; the other methods
// rely on the tab stops and layout these have set up.
class TableWriter {
public:
    TableWriter(ResultsWriter& writer, const std::vector<Category>& categories, const FrequencyTotals& totals,
                const FrequencyOptions& o, const ExpandedFigures& figures, const TableText& text,
                const std::function<bool()>& stop)
        : w_(writer), s_(writer.State()), table_(writer), categories_(categories), totals_(totals), o_(o),
          figures_(figures), text_(text), stop_(stop) {}

    bool Expanded(bool& summaryShown);
    bool Compressed(bool& summaryShown);

private:
    // An empty stop function means that the table cannot be interrupted.
    bool Stopped() const { return stop_ && stop_(); }
    // Only asks; the caller starts the page and repeats the heading where the next lines need it.
    bool NeedsBreak(int lines) const { return !table_.Room(lines); }
    // The body font is written again at the top of the new page. RTF counts font sizes in half
    // points, so 10 points are passed as 20.
    void NewPage() {
        table_.NewPage();
        table_.Text(BodyFontRTF(2.0 * text_.FontSize));
    }
    void ExpandedHeading();
    void CompressedHeading();
    void CompressedStops();
    void Summary(bool& summaryShown);

    ResultsWriter& w_;
    ResultsWriterState& s_;
    ResultsTable table_;
    const std::vector<Category>& categories_;
    const FrequencyTotals& totals_;
    const FrequencyOptions& o_;
    const ExpandedFigures& figures_;
    const TableText& text_;
    const std::function<bool()>& stop_;
    CompressedColumns compressed_;
};

// Also sets the tab stops the rows depend on, so it must run before the first row and again after
// a page break between rows. Of a wrapped heading label only the last line shares its line with
// the column heads; the earlier ones stand alone above it.
void TableWriter::ExpandedHeading() {
    const ExpandedStops stops = ExpandedTabStops(s_.PrintableWidth);
    table_.Stops({{stops.Positions[0], CellAlign::Left},
                  {stops.Positions[1], CellAlign::Right},
                  {stops.Positions[2], CellAlign::Right},
                  {stops.Positions[3], CellAlign::Right}});
    const std::vector<std::string>& lines = text_.HeadingLines;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        table_.IndentedLine(PlainCell(lines[i]));
    std::vector<std::string> cells{lines.empty() ? std::string() : PlainCell(lines.back())};
    for (const std::string& head : ExpandedColumnHeads(o_))
        cells.push_back(head);
    table_.IndentedLine(Underlined(Cells(cells)));
    if (o_.ExtraSpacing) table_.BlankLines(1);
}

void TableWriter::Summary(bool& summaryShown) {
    const std::vector<std::string> mean = MeanLines(categories_, o_);
    const int meanLines = static_cast<int>(mean.size());
    // The lines to ask room for: one variable with one mean line and a response percent asks for
    // (1 + 1) + 2 = 4, a group over cases with two mean lines for 3 + 2 + 1 = 6. A break here
    // repeats no heading, since the summary lines have no columns.
    const int check = totals_.MultipleResponse()
                          ? 3 + meanLines + (o_.Base != PercentBase::Responses ? 1 : 0)
                          : (meanLines + 1) + (o_.Base == PercentBase::Responses ? 2 : 1);
    if (NeedsBreak(check)) NewPage();
    if (!mean.empty()) {
        table_.BlankLines(1);
        for (const std::string& line : mean)
            table_.IndentedLine(line);
    }
    table_.BlankLines(1);
    for (const std::string& line : SummaryLines(totals_, o_, figures_.FractionalCounts))
        table_.IndentedLine(line);
    summaryShown = true;
}

// Works out all rows first, then writes them one by one. Returns false as soon as a stop is seen,
// leaving the part already written to the caller.
bool TableWriter::Expanded(bool& summaryShown) {
    const ExpandedStops stops = ExpandedTabStops(s_.PrintableWidth);
    const std::vector<ExpandedRow> rows = ExpandedRows(categories_, totals_, o_, figures_);
    ExpandedHeading();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (Stopped()) return false;
        const ExpandedRow& row = rows[i];
        // The row's share is already in the cumulative figures, so skipping it here only leaves
        // out its line.
        if (row.Hidden) continue;
        std::vector<std::string> lines;
        if (o_.TruncateLabels) {
            std::string line = row.Text;
            w_.TruncateWithDots(line, text_.FontSize, stops.LabelWidth);
            lines.push_back(line);
        } else {
            WrappedLineArray wrapped;
            const int n = w_.WrapLabel(row.Text, text_.FontSize, stops.LabelWidth, wrapped);
            // WrapLabel numbers its lines from 1. At least one is needed, because the cells below
            // are joined to lines.back().
            for (int k = 1; k <= n; ++k)
                lines.push_back(wrapped[static_cast<std::size_t>(k)]);
        }
        // Room is asked for all lines of the label at once, so that a wrapped category is not
        // split over two pages.
        if (NeedsBreak(static_cast<int>(lines.size()))) {
            NewPage();
            ExpandedHeading();
        }
        // The cells stand beside the last line of a wrapped label. With three lines, the first is
        // plain, the second is set in by three blanks, and the third is set in too and carries the
        // figures.
        for (std::size_t k = 0; k + 1 < lines.size(); ++k)
            table_.IndentedLine(PlainCell((k == 0 ? "" : "   ") + lines[k]));
        // The last row is underlined unless a line of its own closes the table.
        const bool last = i + 1 == rows.size() && !o_.ExtraSpacing;
        std::vector<std::string> cells{PlainCell((lines.size() > 1 ? "   " : "") + lines.back())};
        for (const std::string& cell : row.Cells)
            cells.push_back(PlainCell(cell));
        table_.IndentedLine(last ? Underlined(Cells(cells)) : Cells(cells));
        if (Stopped()) return false;
    }
    if (o_.ExtraSpacing) {
        // An underline under the label and each column.
        std::vector<std::string> cells(3 + (o_.CumulativePercents ? 1 : 0) +
                                       (o_.ConfidenceLevel > 0 ? 1 : 0));
        table_.IndentedLine(Underlined(Cells(cells)));
    }
    // Without the count column there is neither a Total row nor a summary; summaryShown stays
    // false, which SummaryAllowsTTests takes as leave for the t-tests.
    if (!o_.PrintNumber) return true;

    if (NeedsBreak(1)) {
        NewPage();
        ExpandedHeading();
    }
    if (o_.ExtraSpacing) table_.BlankLines(1);
    std::vector<std::string> total{"Total"};
    for (const std::string& cell : ExpandedTotalCells(categories_, totals_, o_, figures_.FractionalCounts))
        total.push_back(cell);
    table_.IndentedLine(Cells(total));
    Summary(summaryShown);
    return true;
}

// Uses a single stop at the right edge, and the empty second cell carries the underline out to it.
// The cells need other stops, so CompressedStops must follow before any of them is written.
void TableWriter::CompressedHeading() {
    table_.Stops({{compressed_.RightEdge, CellAlign::Right}});
    const std::vector<std::string>& lines = text_.HeadingLines;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        table_.Line(PlainCell(lines[i]));
    table_.Line(Underlined(Cells({lines.empty() ? std::string() : PlainCell(lines.back()), ""})));
    if (o_.ExtraSpacing) table_.BlankLines(1);
}

// The first column starts at the margin and needs no stop. Five columns of 1320 give left stops at
// 1680, 3360, 5040 and 6720, then the right edge at 8040.
void TableWriter::CompressedStops() {
    std::vector<TabStop> stops;
    const int c = compressed_.Columns;
    for (int i = 1; i < c; ++i)
        stops.push_back({i * (compressed_.ColumnWidth + 360), CellAlign::Left});
    stops.push_back({compressed_.RightEdge, CellAlign::Right});
    table_.Stops(stops);
}

bool TableWriter::Compressed(bool& summaryShown) {
    // Must come first: the heading, the stops and the cells all read this layout.
    compressed_ = CompressedLayout(WidestCode(w_, categories_, text_.FontSize), s_.PrintableWidth);
    CompressedHeading();
    CompressedStops();
    const int per = compressed_.Columns;
    for (std::size_t first = 0; first < categories_.size(); first += static_cast<std::size_t>(per)) {
        if (Stopped()) return false;
        if (NeedsBreak(1)) {
            NewPage();
            CompressedHeading();
            CompressedStops();
        }
        const bool lastLine = first + static_cast<std::size_t>(per) >= categories_.size();
        std::vector<std::string> cells;
        for (int k = 0; k < per; ++k) {
            const std::size_t i = first + static_cast<std::size_t>(k);
            if (i >= categories_.size()) {
                // Empty cells fill up a short last line, so that the closing cell added below
                // still lands on the stop at the right edge.
                cells.emplace_back();
                continue;
            }
            const Category& c = categories_[i];
            std::string code = c.Code;
            const std::string count = " -" + PrintedCount(c.Count);
            // Only the code is shortened, to the column width less the width of the count, so the
            // count is never cut.
            if (compressed_.ShortenCodes)
                w_.TruncateWithDots(code, text_.FontSize,
                                    compressed_.ColumnWidth - w_.MeasureTextWidth(count, text_.FontSize));
            cells.push_back(PlainCell(code + count));
        }
        // The last line's underline runs to the right edge and ends after
        // the line end.
        if (lastLine) {
            cells.emplace_back();
            table_.Line(UnderlineOn() + Cells(cells));
        } else {
            table_.Row(cells);
        }
    }
    table_.Text(UnderlineOff());
    if (NeedsBreak(4)) {
        NewPage();
        // The column stops are not set again, as no more cells follow and the summary sets a stop
        // of its own.
        CompressedHeading();
    }
    table_.BlankLines(1);
    table_.Stops({{720, CellAlign::Left}});
    table_.IndentedLine("Valid Cases =" + PrintedCount(totals_.Valid()));
    table_.IndentedLine("Missing Cases =" + PrintedCount(totals_.Missing));
    if (totals_.MultipleResponse()) {
        table_.BlankLines(1);
        // A group gets its five summary figures in addition to the valid and missing counts above.
        for (const std::string& line : SummaryLines(totals_, o_, figures_.FractionalCounts))
            table_.IndentedLine(line);
    } else if (o_.Base == PercentBase::Responses) {
        // The missing cases are already written above, so only the last line, the response
        // percent, is taken.
        table_.IndentedLine(SummaryLines(totals_, o_, figures_.FractionalCounts).back());
    }
    summaryShown = true;
    return true;
}

} // namespace

bool WriteFrequencyTable(ResultsWriter& writer, const std::vector<Category>& categories,
                         const FrequencyTotals& totals, const FrequencyOptions& options,
                         const ExpandedFigures& figures, const TableText& text, bool compressed,
                         const std::function<bool()>& stop, bool& summaryShown) {
    // Cleared first, so that a table stopped early reports no summary whatever the caller passed
    // in.
    summaryShown = false;
    TableWriter table(writer, categories, totals, options, figures, text, stop);
    return compressed ? table.Compressed(summaryShown) : table.Expanded(summaryShown);
}
