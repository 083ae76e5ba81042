/*
 * Produces one frequency table in which each variable is a row and each answer a column, with
 * optional t-tests and charts. The options are read first, then rows are built from the variable
 * list, cases are counted into them, and the counts are sorted, merged and extended with total and
 * mean columns. The finished table is written in panels of columns, each with its own widths and
 * headings, and the charts are drawn from the same table. The steps share one table object and
 * depend on their order: the text formats must be set before widths are measured, and the table
 * must be in its final shape before it is written.
 */
#include "analysis/procedures/frequencies/OneAnalysis.h"

#include <algorithm>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedure/RunContext.h"
#include "analysis/procedures/ResultsTable.h"
#include "analysis/procedures/TableFormats.h"
#include "analysis/procedures/frequencies/FrequencyCharts.h"
#include "analysis/procedures/frequencies/FrequencyNames.h"
#include "analysis/procedures/frequencies/FrequencyPass.h"
#include "analysis/procedures/frequencies/FrequencyScan.h"
#include "analysis/procedures/frequencies/GroupPercentTTests.h"
#include "analysis/procedures/frequencies/OneAnalysisCharts.h"
#include "analysis/procedures/frequencies/OneAnalysisLayout.h"
#include "analysis/procedures/frequencies/OneAnalysisOptions.h"
#include "analysis/procedures/frequencies/OneAnalysisTable.h"
#include "analysis/stats/FrequencyStatistics.h"
#include "base/NumberText.h"
#include "base/TextHelpers.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

namespace {

// Run is the only entry and is meant for one call per object. It sets the options and formats that
// the other methods read; WritePanel sets panel_, geometry_ and headings_, on which WriteRow,
// WidestEntry and WriteColumnHeadings rely.
class OneAnalysisRun {
public:
    explicit OneAnalysisRun(RunContext& run)
        : run_(run), frame_(run, kFrequenciesOptionTable, FrequencyFrameStyle()), w_(run.Writer),
          table_(run.Writer) {}
    void Run();

private:
    bool ReadData();
    void Shape();
    bool WriteTable();
    void WritePanel(const std::vector<int>& panel, bool firstPanel);
    void WriteColumnHeadings();
    void WriteRow(int row);
    // The widest number of the panel's cells, in twips.
    int32_t WidestEntry() const;
    bool WriteTTests();
    OneAnalysisChartData ChartData() const;

    // True when fewer than `lines` lines are left on the page.
    bool NeedsBreak(int lines) const { return !table_.Room(lines); }
    // The stops at `positions`, all aligned alike or with the last (the
    // table's right edge) right-aligned.
    void Stops(const std::vector<int32_t>& positions, char alignment, bool rightEdge = false) {
        // `alignment` is passed on as a one-letter view of the parameter, which lives as long as
        // this call.
        std::vector<TabStop> stops;
        for (std::size_t i = 0; i < positions.size(); ++i)
            stops.push_back({positions[i], rightEdge && i + 1 == positions.size()
                                               ? CellAlign::Right
                                               : AlignOfLetter(std::string_view(&alignment, 1))});
        table_.Stops(stops);
    }
    bool ShownColumn(int k) const { return !HidesColumn(t_.ColumnLabels[static_cast<std::size_t>(k)]); }
    double PercentOfCell(int row, int column, double base) const {
        return PercentOf(t_.CellAt(row, column), base);
    }
    // Needs fractional_, which Run sets before any data is read.
    std::string CountText(double value) const { return Format(value, CountFormat(fractional_)); }

    RunContext& run_;
    ProcedureFrame frame_;
    ResultsWriter& w_;
    ResultsTable table_;
    OneAnalysisOptions o_;
    OneAnalysisTable t_;
    // The variables of the table, each followed by a comma, with the marks that the
    // multiple-response groups add.
    std::string items_;
    std::string expandedTitle_;
    std::string percentFormat_;
    std::string meanFormat_;
    std::string percentSign_;
    // Width of the text for 100 percent with its sign, at the table's font size.
    int32_t percentTextWidth_ = 0;
    bool fractional_ = false;
    // The panel being written.
    std::vector<int> panel_;
    // Belongs to the panel being written; WritePanel may widen it after measuring the entries.
    OneAnalysisGeometry geometry_;
    ColumnHeadings headings_;
};

// Field r of a case belongs to table row r, so fields and formats are added in row order. False
// means the frame is done with and Run must write nothing more.
bool OneAnalysisRun::ReadData() {
    CaseReader cases(CaseSourceOf(run_, FrequenciesWeights()));
    if (!frame_.OpenCases(cases)) {
        frame_.Discard();
        return false;
    }
    std::vector<std::string> formats;
    for (int r = 0; r < t_.Rows(); ++r) {
        const int v = t_.RowVariables[static_cast<std::size_t>(r)];
        cases.AddField(DataFieldOf(run_.Codebook, v));
        // A row whose variable is 0 or lies outside the codebook has no format there and is read
        // as N1.
        formats.push_back(v > 0 && v < kCodebookTableSize
                              ? run_.Codebook.VarFormats[static_cast<std::size_t>(v)]
                              : std::string("N1"));
    }
    OneAnalysisCounter counter(t_, formats, o_.CategoryCreation == 1, o_.PrintCodes == 1);
    std::vector<std::string_view> fields(static_cast<std::size_t>(t_.Rows()));
    while (cases.Next()) {
        // The views are filled anew for each case and handed to the counter before the reader
        // moves to the next one.
        for (std::size_t r = 0; r < fields.size(); ++r)
            fields[r] = cases.Field(r);
        counter.Add(fields, cases.Weight());
    }
    return frame_.EndOfPass(cases.End(), cases.Error());
}

// The order matters. Empty columns go and group rows merge before the total and mean columns are
// added, so those two are not taken for answer columns in the earlier steps. Rows are sorted last,
// once their means are known.
void OneAnalysisRun::Shape() {
    auto stop = [this] { return run_.StopRequested(); };
    if (o_.SortType == 1) {
        // Codes compare as numbers when the last variable row is numeric.
        bool numeric = false;
        // Looks from the last row upward, passing over rows with variable 0, and lets the first
        // real variable decide for the whole table.
        for (int r = t_.Rows() - 1; r >= 0; --r) {
            const int v = t_.RowVariables[static_cast<std::size_t>(r)];
            if (v == 0) continue;
            numeric = MatchingOfFormat(run_.Codebook.VarFormats[static_cast<std::size_t>(v)]) ==
                      CodeMatching::Numeric;
            break;
        }
        // A stopped sort leaves the table half shaped. Run asks for a stop straight after Shape,
        // before it opens the results.
        if (!SortOneAnalysisColumns(t_, numeric, o_.SortOrder == 1, stop)) return;
    }
    if (o_.ZeroValues == 0) DropEmptyColumns(t_);
    MergeGroupRows(t_);
    if (o_.PrintTotal == 1) AddTotalColumn(t_);
    // The last argument is true when the standard deviation is wanted and both number lines are
    // printed, the case in which WriteRow puts the mean on the count line and the deviation below
    // it.
    if (o_.PrintMean != 0)
        AddMeanColumn(t_, o_.MeanColumnPosition == 1,
                      o_.PrintMean == 2 && o_.PrintCounts == 1 && o_.PrintPercents == 1);
    ComputeRowMeans(t_);
    if (o_.SortVariables != 0)
        SortOneAnalysisRows(t_, o_.SortVariables == 2, o_.SortKeptRows, o_.PrintPercents == 1, o_.PercentBase,
                            stop);
}

// Leaves the heading stops in force, so callers have to set the body stops again before writing a
// row. It runs once per panel and again after each page break within it.
void OneAnalysisRun::WriteColumnHeadings() {
    frame_.WriteFont();
    const char labelJustification = o_.LabelJustification != 0 ? o_.LabelJustification : 'r';
    const char codeJustification = o_.CodeJustification != 0 ? o_.CodeJustification : 'r';
    const std::vector<int32_t> labelStops = HeadingStopPositions(geometry_, labelJustification);
    // The last stop (the table's right edge) is right-aligned.
    Stops(labelStops, labelJustification, true);
    const int printCodes = o_.PrintCodes == 1 ? 1 : 0;
    for (int m = headings_.FirstHeadLine; m <= headings_.LastHeadLine - printCodes; ++m) {
        const bool underline = m == headings_.LastHeadLine && printCodes == 0;
        // The empty first cell stands over the row labels.
        std::vector<std::string> cells{""};
        for (const auto& column : headings_.Lines)
            cells.push_back(PlainCell(column[static_cast<std::size_t>(m)]));
        // The underline runs on to the right edge.
        if (underline) cells.emplace_back();
        table_.TextLine(underline ? Underlined(Cells(cells)) : Cells(cells));
    }
    if (printCodes == 1) {
        // Codes have a justification of their own, so the stops are set again for their line.
        Stops(HeadingStopPositions(geometry_, codeJustification), codeJustification, true);
        std::vector<std::string> cells{""};
        for (const auto& column : headings_.Lines)
            cells.push_back(PlainCell(column[6]));
        cells.emplace_back();
        table_.TextLine(Underlined(Cells(cells)));
    }
}

void OneAnalysisRun::WriteRow(int r) {
    const bool record = t_.RowLabels[static_cast<std::size_t>(r)] == "Record";
    const std::string label = record ? std::string() : t_.RowLabels[static_cast<std::size_t>(r)];
    WrappedLineArray wrapped;
    const int labelLines = w_.WrapLabel(label, frame_.FontSize(), geometry_.LabelColumnWidth, wrapped);
    const int numberLines = o_.PrintCounts + o_.PrintPercents;
    const int needed = std::max(labelLines, numberLines);
    const int blankLines = static_cast<int>(Fix(o_.BlankLines));
    // The blank lines after the row count too, so a row and its spacing are kept on one page. A
    // new page needs the headings again and then the body stops that they replaced.
    if (NeedsBreak(needed + blankLines)) {
        frame_.WriteFont();
        table_.NewPage();
        WriteColumnHeadings();
        Stops(BodyStopPositions(geometry_, o_.LabelJustification != 0 ? o_.LabelJustification : 'r'), 'r');
    }
    // Wrapped lines count from 1. A number outside the label gives an empty text, which the count
    // line uses when the label is shorter than the numbers.
    auto line = [&](int n) { return n >= 1 && n <= labelLines ? wrapped[static_cast<std::size_t>(n)] : ""; };
    for (int n = 1; n <= labelLines - numberLines; ++n)
        table_.TextLine(PlainCell(line(n)));
    const double base = RowBaseOf(t_, r, o_.PercentBase);
    // A base below the minimum replaces the percents with dashes; the counts are still shown.
    const bool suppressed = base < o_.MinimumDenominator;
    if (o_.PrintCounts == 1) {
        std::vector<std::string> cells{PlainCell(line(labelLines - o_.PrintPercents))};
        for (int k : panel_) {
            if (record)
                cells.emplace_back(" ");
            else if (k == t_.MeanColumn && o_.PrintMean > 0)
                cells.push_back(PlainCell(Format(t_.CellAt(r, k), meanFormat_)));
            else
                cells.push_back(PlainCell(CountText(t_.CellAt(r, k))));
        }
        table_.TextLine(Cells(cells));
    }
    if (o_.PrintPercents == 1) {
        std::vector<std::string> cells{PlainCell(line(labelLines))};
        for (int k : panel_) {
            std::string& cell = cells.emplace_back();
            // With counts printed, the mean already stands on the line above, so this cell takes
            // the standard deviation or stays empty. Without counts the mean moves here. Leaving
            // early keeps dashes and percent signs out of the mean column.
            if (k == t_.MeanColumn && o_.PrintMean > 0) {
                if (record)
                    cell = " ";
                else if (o_.PrintCounts == 0)
                    cell = PlainCell(Format(t_.CellAt(r, k), meanFormat_));
                else if (o_.PrintMean == 2)
                    cell = PlainCell(Format(t_.RowStdDevs[static_cast<std::size_t>(r)], meanFormat_));
                continue;
            }
            if (suppressed)
                cell = "---";
            else if (record)
                cell = " ";
            else
                cell = PlainCell(Format(PercentOfCell(r, k, base), percentFormat_) + percentSign_);
        }
        table_.TextLine(Cells(cells));
    }
    for (int i = 0; i < blankLines; ++i)
        table_.TextLine();
}

// Measures the same texts that WriteRow prints, so a change of format has to be made in both. It
// goes through every row of the panel, which lets one set of widths serve all its pages.
int32_t OneAnalysisRun::WidestEntry() const {
    const float size = frame_.FontSize();
    int32_t widest = 0;
    const auto measure = [&](const std::string& text) {
        widest = std::max(widest, w_.MeasureTextWidth(text, size));
    };
    for (int r = 0; r < t_.Rows(); ++r) {
        const double base = RowBaseOf(t_, r, o_.PercentBase);
        for (int k : panel_) {
            const double cell = t_.CellAt(r, k);
            if (k == t_.MeanColumn && o_.PrintMean > 0) {
                measure(Format(cell, meanFormat_));
                if (o_.PrintMean == 2)
                    measure(Format(t_.RowStdDevs[static_cast<std::size_t>(r)], meanFormat_));
                continue;
            }
            if (o_.PrintCounts == 1) measure(CountText(cell));
            if (o_.PrintPercents == 1)
                measure(base < o_.MinimumDenominator
                            ? std::string("---")
                            : Format(PercentOfCell(r, k, base), percentFormat_) + percentSign_);
        }
    }
    return widest;
}

void OneAnalysisRun::WritePanel(const std::vector<int>& panel, bool firstPanel) {
    // Has to be set before WidestEntry is called, which reads the columns from panel_.
    panel_ = panel;
    geometry_ = ComputeColumnWidths(o_, static_cast<int>(panel.size()), w_.State().PrintableWidth,
                                    t_.RowLabelWidth, percentTextWidth_);
    std::vector<std::string> labels;
    std::vector<std::string> codes;
    for (int k : panel) {
        labels.push_back(t_.ColumnLabels[static_cast<std::size_t>(k)]);
        codes.push_back(t_.ColumnCodes[static_cast<std::size_t>(k)]);
    }
    const float size = frame_.FontSize();
    // Reads the cell width from geometry_ at each call, so a second call wraps the headings to the
    // widened cells.
    const auto wrapHeadings = [&] {
        const int32_t cell = geometry_.CellWidth;
        headings_ = WrapColumnHeadings(
            labels, codes, o_.PrintCodes == 1,
            [&](const std::string& text) {
                WrappedLineArray lines;
                const int n = w_.WrapLabel(text, size, cell, lines);
                // Element 0 of the wrapped lines is not text, so the copy starts at element 1.
                return std::vector<std::string>(lines.begin() + 1, lines.begin() + 1 + n);
            },
            [&](const std::string& text) {
                std::string cut = text;
                w_.TruncateWithDots(cut, size, cell);
                return cut;
            });
    };
    wrapHeadings();
    // Narrow CW and CS options: the cells widen to their widest entry and
    // keep a blank between them. Columns that already stand apart keep the
    // widths the options give.
    const int32_t widestEntry = WidestEntry();
    int32_t widest = widestEntry;
    for (const auto& column : headings_.Lines)
        for (const std::string& line : column)
            if (!line.empty()) widest = std::max(widest, w_.MeasureTextWidth(line, size));
    // Headings count in the test, but the cells grow just to the widest number, since headings can
    // wrap again. If cell and entry are both 600 wide with no gap between columns, the cell stays
    // at 600 and only the gap grows.
    if (geometry_.CellWidth + geometry_.ColumnGap < widest + kMinimumColumnGap) {
        geometry_.CellWidth = std::max(geometry_.CellWidth, widestEntry);
        geometry_.ColumnGap = std::max(geometry_.ColumnGap, kMinimumColumnGap);
        geometry_.PercentTextWidth = std::min(percentTextWidth_, geometry_.CellWidth);
        // The table width follows from cell and gap and has to be worked out again after either
        // changes.
        geometry_.TableWidth = geometry_.ShownColumns * (geometry_.CellWidth + geometry_.ColumnGap);
        wrapHeadings();
    }
    if (!firstPanel) {
        // The next columns of a table too wide for one set of stops.
        table_.TextLine();
        const int headLines = headings_.LastHeadLine - headings_.FirstHeadLine + 1;
        // Asks for two lines more than the headings, so that they do not end up alone at the foot
        // of a page.
        if (NeedsBreak(headLines + 2)) {
            frame_.WriteFont();
            table_.NewPage();
        }
    }
    WriteColumnHeadings();
    Stops(BodyStopPositions(geometry_, o_.LabelJustification != 0 ? o_.LabelJustification : 'r'), 'r');
    if (o_.ExtraSpacing == 1) table_.BlankLines(1);
    for (int r = 0; r < t_.Rows(); ++r)
        WriteRow(r);
}

// False means that the t-tests were stopped; the caller then discards the document.
bool OneAnalysisRun::WriteTable() {
    frame_.WriteHeading(expandedTitle_);
    if (!o_.SupplementalHeading.empty()) {
        std::string heading = o_.SupplementalHeading;
        // The first "#" of the heading gives way to the weighted number of records.
        ReplaceFirst(heading, "#", NumberToTextSingle(ToSingle(t_.WeightedRecords)));
        table_.TextLine(PlainCell(heading));
        for (int i = 0; i < static_cast<int>(Fix(o_.HeadingBlankLines)); ++i)
            table_.TextLine();
    }
    std::vector<int> shown;
    // Table columns count from 1. Hidden columns drop out before the split into panels, so they
    // take no room.
    for (int k = 1; k <= t_.ColumnCount; ++k)
        if (ShownColumn(k)) shown.push_back(k);
    const std::vector<std::vector<int>> panels = ColumnPanels(shown);
    for (std::size_t p = 0; p < panels.size(); ++p)
        WritePanel(panels[p], p == 0);
    if (o_.CriticalT > 0 && !WriteTTests()) return false;
    return true;
}

// Compares the answer columns of each row in pairs and writes those that differ significantly.
// False is returned when the user stops the run, true also when there is nothing to test.
bool OneAnalysisRun::WriteTTests() {
    const SettingsValues& settings = run_.Settings;
    PercentTTestWriter t(w_, o_.CriticalT, settings.SigPrecision, settings.NoValueLabel, o_.ExtraSpacing == 1,
                         frame_.FontSize(), true);
    if (t.NeedsBreak(6, true)) t.NewPage();
    table_.BlankLines(2);
    if (t_.WeightedRecords == 0) {
        table_.Line("Sample size (including missings) is zero.  T-test between groups not possible");
        return true;
    }
    // Leaves out the total and a mean column at the end. Five answers, a total and a last mean
    // make 7 columns, so 5 remain. A mean in column 1 stays in this range and is skipped in the
    // loop.
    int columns = t_.ColumnCount - o_.PrintTotal;
    if (o_.PrintMean > 0 && t_.MeanColumn != 1) --columns;
    std::vector<int> tested;
    // One slot more than the columns, because labels are indexed by column number from 1; the
    // lower bound of 0 keeps the size valid.
    std::vector<std::string> labels(static_cast<std::size_t>(std::max(columns, 0)) + 1);
    for (int k = 1; k <= columns; ++k) {
        std::string label = t_.ColumnLabels[static_cast<std::size_t>(k)];
        // A column made from the data carries code and "=" as its label.
        if (o_.PrintCodes == 0 && !label.empty() && label.back() == '=') label.clear();
        labels[static_cast<std::size_t>(k)] = label;
        if (k != t_.MeanColumn && ShownColumn(k)) tested.push_back(k);
    }
    t.Heading();
    const double n = t_.WeightedRecords;
    // Two groups are compared at a time, which costs two degrees of freedom. All rows share the
    // same record count and so the same value.
    const double df = n - 2;
    for (int r = 0; r < t_.Rows(); ++r) {
        if (t.NeedsBreak(4)) {
            t.NewPage();
            t.Heading();
        }
        table_.BlankLines(1);
        std::string label = t_.RowLabels[static_cast<std::size_t>(r)];
        w_.TruncateWithDots(label, frame_.FontSize(), w_.State().PrintableWidth - 720);
        table_.UnderlinedLine(PlainCell(label));
        std::vector<double> counts;
        for (int k : tested)
            counts.push_back(t_.CellAt(r, k));
        bool stopped = false;
        // The pairs hold positions in `counts`, not table columns; `tested` turns them back into
        // columns below.
        const std::vector<PercentPair> pairs = SignificantPairs(
            counts, n, df, o_.CriticalT, [this] { return run_.StopRequested(); }, stopped);
        if (stopped) return false;
        for (const PercentPair& pair : pairs) {
            if (t.NeedsBreak(2 + o_.ExtraSpacing)) {
                t.NewPage();
                t.Heading();
                table_.BlankLines(1);
            }
            if (o_.ExtraSpacing == 1) table_.BlankLines(1);
            const int a = tested[pair.First];
            const int b = tested[pair.Second];
            table_.Line(PairFirstLine(
                pair.Test, df, settings.SigPrecision,
                {t_.ColumnCodes[static_cast<std::size_t>(a)], labels[static_cast<std::size_t>(a)]},
                settings.NoValueLabel));
            table_.Line(PairSecondLine(
                {t_.ColumnCodes[static_cast<std::size_t>(b)], labels[static_cast<std::size_t>(b)]},
                settings.NoValueLabel));
        }
        if (pairs.empty()) t.NoSignificantDifferences();
    }
    return true;
}

// Keeps only shown columns that are neither total nor mean. Counts and Percents are indexed by
// column first, then by row.
OneAnalysisChartData OneAnalysisRun::ChartData() const {
    OneAnalysisChartData d;
    std::vector<int> chartColumns;
    for (int k = 1; k <= t_.ColumnCount; ++k)
        if (ShownColumn(k) && !IsExtraColumn(t_, k)) chartColumns.push_back(k);
    for (int k : chartColumns)
        d.ChartLabels.push_back(t_.ColumnLabels[static_cast<std::size_t>(k)]);
    d.Counts.assign(chartColumns.size(), std::vector<double>(static_cast<std::size_t>(t_.Rows()), 0.0));
    d.Percents = d.Counts;
    for (int r = 0; r < t_.Rows(); ++r) {
        // Added for the record row as well, before it is skipped, so that row r means the same in
        // all the lists. Its counts and percents stay 0.
        d.RowQuestions.push_back(t_.RowQuestions[static_cast<std::size_t>(r)]);
        d.RowMeans.push_back(t_.RowMeans[static_cast<std::size_t>(r)]);
        if (t_.RowLabels[static_cast<std::size_t>(r)] == "Record") continue;
        const double base = RowBaseOf(t_, r, o_.PercentBase);
        // A percent held back for its small base stays 0 in the chart, while its count is kept.
        const bool suppressed = o_.PrintPercents == 1 && base < o_.MinimumDenominator;
        for (std::size_t c = 0; c < chartColumns.size(); ++c) {
            d.Counts[c][static_cast<std::size_t>(r)] = t_.CellAt(r, chartColumns[c]);
            if (!suppressed)
                d.Percents[c][static_cast<std::size_t>(r)] = PercentOfCell(r, chartColumns[c], base);
        }
    }
    d.MeanDecimals = o_.MeanDecimals;
    d.DecimalPlaces = o_.DecimalPlaces;
    // The title, or the label of the last variable of the list.
    d.TitleText = expandedTitle_;
    // Goes upward from the last row until a row with a variable gives a text that is not empty.
    if (d.TitleText.empty())
        for (int r = t_.Rows() - 1; r >= 0 && d.TitleText.empty(); --r)
            if (t_.RowVariables[static_cast<std::size_t>(r)] != 0)
                d.TitleText = t_.RowLabels[static_cast<std::size_t>(r)];
    return d;
}

void OneAnalysisRun::Run() {
    ProcedureState& s = run_.Procedure;
    const SettingsValues& settings = run_.Settings;
    const bool started = frame_.Start(
        [&](const PrintOptions& print, const ProcedureOptionTexts& texts) -> std::optional<double> {
            // The pass takes its first variable off the count here and collects the whole list:
            // "1" and "2,3" become "1,2,3,".
            s.List2Count -= 1;
            s.List2Index = s.List2Count > 0 ? -999 : 999;
            items_ = s.CurrentVariable2 + ",";
            if (!s.VariableList2.empty()) items_ += s.VariableList2 + ",";
            o_ = ReadOneAnalysisOptions(texts.Stored, texts.Given, texts.LocalZoom, print.zoom);
            return o_.TableZoom;
        });
    if (!started) return;
    // The marks must be in items_ before the rows are built from it.
    for (const std::string& groups : o_.MultipleResponseGroups)
        MarkMultipleResponseRuns(groups, items_, s.ProcedureVarList);
    // The widths are scaled once, ahead of all layout, so WritePanel can use them as they are.
    if (o_.TableZoom != 1) {
        o_.ColumnSpacing *= o_.TableZoom;
        o_.ColumnWidth = ToSingle(o_.ColumnWidth * o_.TableZoom);
        o_.LabelWidth = ToSingle(o_.LabelWidth * o_.TableZoom);
    }
    // One pass covers the whole list.
    s.PassCount = 0;

    percentFormat_ = PercentFormat(o_.DecimalPlaces);
    meanFormat_ = MeanFormat(o_.MeanDecimals);
    percentSign_ = OneAnalysisPercentSign(o_);
    // Needs the percent format and sign set just above, and the font size of the started frame.
    percentTextWidth_ = w_.MeasureTextWidth(Format(100, percentFormat_) + percentSign_, frame_.FontSize());
    fractional_ = ShowsFractionalCounts(settings.WeightOption, settings.FractionalCounts);

    expandedTitle_ = s.ProcedureTitle;
    // One table covers several variables, so the place for a variable number is removed rather
    // than filled.
    ReplaceFirst(expandedTitle_, "(#)", "");
    w_.State().ExpandedTitle = expandedTitle_;
    s.TOCEntry = (!expandedTitle_.empty() ? expandedTitle_ : std::string(kOneAnalysisCaption)) + "\t" +
                 Str(w_.State().PageNumber);

    OneAnalysisRowSource source;
    source.Codebook = &run_.Codebook;
    source.NumberText = [this](int v) { return VariableNumberText(run_, v); };
    const float size = frame_.FontSize();
    source.MeasureWidth = [this, size](std::string_view text) { return w_.MeasureTextWidth(text, size); };
    BuildOneAnalysisRows(t_, items_, o_.Labeling, source, s.ProcedureVarList);
    if (o_.MultipleResponseAll == 1) MarkAllRowsOneGroup(t_);

    // A pass that fails or stops has dropped its document.
    if (!ReadData()) return;
    // A stop during sorting is noticed right after this call, before any results are opened.
    Shape();
    if (frame_.DiscardWhenStopped()) return;
    if (!frame_.OpenResults()) return;
    // Part of the table may already be written when the t-tests are stopped, so the document is
    // dropped as a whole.
    if (!WriteTable()) {
        frame_.Discard();
        return;
    }
    // The chart data comes from the shaped table, so the charts show the same order of rows and
    // columns as the text.
    frame_.Finish(OneAnalysisChartBlocks(ChartData(), ChartSettingsOf(settings)));
}

} // namespace

void RunOneAnalysisFrequencies(RunContext& run) {
    OneAnalysisRun(run).Run();
}
