/*
 * Writes a counted banner table as RTF table rows, one page of rows and columns at a time, and a
 * separate list of chi-square tests. The constructor fixes formats and column width,
 * PrepareColumnHeadings wraps the column labels once for the whole table, and PrintPage then
 * writes the heading rows and the body of one page. The page's row and column range and the
 * current row definition are members that the writing helpers share, so they must be set before a
 * helper runs. Each row's cells have to match the boundaries of the definition it is written with.
 */
#include "analysis/procedures/banners/BannerPrinter.h"

#include <algorithm>
#include <cmath>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/TableFormats.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

std::string FontOfSize(float size) {
    // RTF counts font sizes in half-points, so a size of 9 is passed as 18.
    return BodyFontRTF(2.0 * size);
}

// A level as the legend writes it: ".05".
std::string LevelText(float level) {
    std::string text = NumberToTextSingle(level);
    text = std::string(TrimBlanks(text));
    // Drops the zero before the point, so "0.05" becomes ".05"; a text that does not begin with
    // "0." stays as it is.
    if (text.rfind("0.", 0) == 0) text.erase(0, 1);
    return text;
}

} // namespace

// The words follow the order in which WriteBody prints the statistics, so each key line describes
// the value line at the same place in a cell. The result is empty when the key is off.
std::string CellKeyText(const BannerOptions& o) {
    if (!o.KeyShown) return {};
    std::string key;
    if (o.ShowCounts) key = "Number";
    if (o.IndexValues) key = "Index";
    auto add = [&key](const char* word) {
        if (!key.empty()) key += CellLineBreak();
        key += word;
    };
    if (o.ShowRowPercents) add("Row %");
    if (o.ShowColumnPercents) add("Col %");
    if (o.ShowTotalPercents) add("Tot %");
    return key;
}

BannerPrinter::BannerPrinter(ResultsWriter& writer, const BannerTable& table, const BannerOptions& options,
                             const BannerMarks& marks, const BannerGeometry& geometry, int rows, int columns)
    : w_(writer), table_(writer), t_(table), o_(options), m_(marks), g_(geometry), rows_(rows),
      columns_(columns) {
    // Half the column gap is the side indent of a cell, which is why texts are wrapped to the cell
    // width less one whole gap.
    halfGap_ = g_.ColumnGap / 2;
    // At least one line, because a row without a chosen statistic still prints its count.
    statLines_ =
        std::max(1, o_.ShowCounts + o_.ShowRowPercents + o_.ShowColumnPercents + o_.ShowTotalPercents);
    // The formats and the percent sign must be set before the column width below, since
    // WidestEntry measures texts built with them. A decimal in counts needs both fractional counts
    // and a weighted table.
    countFormat_ = g_.FractionalCounts && t_.Weighted ? "######0.0" : "########0";
    percentFormat_ = o_.PercentDecimals == 1 ? "##0.0" : "##0";
    meanFormat_ = "#######0";
    // Two mean decimals give "#######0.00"; with none the format has no point.
    if (o_.MeanDecimals > 0) meanFormat_ += "." + std::string(static_cast<std::size_t>(o_.MeanDecimals), '0');
    percentSign_ = o_.PercentSymbolShown ? "%" : "";
    // Narrow CW and CS options still leave every entry its whole cell and a
    // blank before it; a table that fits as asked keeps its widths.
    g_.ColumnWidth = std::max(g_.ColumnWidth, WidestEntry() + std::max(g_.ColumnGap, kMinimumColumnGap));
}

// Measures the entries as they will print, over the whole table and not one page, so that the
// panels share one column width. It has to follow the same choices as CellText and the row
// writers, or an entry could be wider than its cell.
int BannerPrinter::WidestEntry() const {
    int widest = 0;
    const auto measure = [&](const std::string& text) {
        if (!text.empty()) widest = std::max(widest, w_.MeasureTextWidth(text, g_.FontSize));
    };
    const int kinds[4] = {o_.ShowCounts, o_.ShowRowPercents, o_.ShowColumnPercents, o_.ShowTotalPercents};
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < columns_; ++c) {
            if (m_.ColumnHidden[static_cast<std::size_t>(c)]) continue;
            measure(m_.Letters[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
            if (t_.ColumnKind(c) == ItemKind::Mean || t_.RowKind(r) == ItemKind::Mean) {
                const MeanMoments& mm =
                    t_.Cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].Moments;
                // Unavailable moments print as an empty cell, so they need no width.
                if (mm.Unavailable) continue;
                if (mm.N == 0) {
                    measure(o_.NoDataMark);
                    continue;
                }
                // The three values are measured whatever MeanDispersion asks for, so the width
                // does not depend on that option.
                for (const double value : {mm.Mean, mm.StdDev, mm.StdError})
                    measure(Number(value, meanFormat_));
                continue;
            }
            bool any = false;
            for (int k = 0; k < 4; ++k) {
                if (!kinds[k]) continue;
                any = true;
                bool noPercent = false;
                // firstLine is passed as true because total cells under TotalCountsOnly give an
                // empty text on later lines, which would hide the width of their count.
                measure(CellText(r, c, k + 1, true, noPercent));
            }
            bool noPercent = false;
            // Mirrors WriteBody, which falls back to counts when no statistic is chosen.
            if (!any) measure(CellText(r, c, 1, true, noPercent));
        }
    }
    return widest;
}

std::string BannerPrinter::Number(double value, const std::string& format) const {
    return Format(value, format);
}

// A Total or Mean row without a label of its own takes its item's heading. Category rows show
// "code=label" when stub codes are on, for instance "1=Yes", but a net has its label alone.
std::string BannerPrinter::StubRowLabel(int r) const {
    const BannerItem& item = t_.Stub.ItemAt(r);
    const BannerCategory& c = t_.Stub.CategoryAt(r);
    if (item.Kind != ItemKind::Variable) return c.Label.empty() ? item.Heading : c.Label;
    if (!o_.StubCodesShown || c.Net) return c.Label;
    return c.Code + "=" + c.Label;
}

// Sets n to the number of lines in the returned text, from 1 to most, which callers use for
// heights and padding. The wrapped lines are counted from 1.
std::string BannerPrinter::WrappedText(const std::string& label, int width, int most, int& n) const {
    WrappedLineArray lines;
    n = std::max(1, w_.WrapLabel(label, g_.FontSize, width, lines));
    if (n == 1) return Plain(label);
    if (n > most) {
        // The last line kept takes the rest, cut with dots to fit.
        n = most;
        std::string last = lines[static_cast<std::size_t>(n)] + " " + lines[static_cast<std::size_t>(n + 1)];
        w_.TruncateWithDots(last, g_.FontSize, width);
        lines[static_cast<std::size_t>(n)] = last;
    }
    std::vector<std::string> shown;
    for (int k = 1; k <= n; ++k)
        shown.push_back(Plain(lines[static_cast<std::size_t>(k)]));
    return CellLines(shown);
}

// Must run before PrintPage, as WriteHeadingRows takes the wrapped texts and their line counts
// from here. It covers the columns of the whole table, so one call serves all panels.
void BannerPrinter::PrepareColumnHeadings() {
    const int line = w_.State().MeasuredLineHeight;
    // The key stands in the same row as the labels and takes one line per statistic, so the height
    // starts from that.
    labelHeight_ = o_.KeyShown ? line * statLines_ : line;
    // Hidden columns keep these starting values, an empty heading and one line, which keeps both
    // vectors indexed by table column.
    headings_.assign(static_cast<std::size_t>(columns_), {});
    labelLines_.assign(static_cast<std::size_t>(columns_), 1);
    const int width = g_.ColumnWidth - g_.ColumnGap;
    const int most = std::max(1, o_.BannerLabelLines);
    for (int c = 0; c < columns_; ++c) {
        if (m_.ColumnHidden[static_cast<std::size_t>(c)]) continue;
        const std::string& label = m_.ColumnLabels[static_cast<std::size_t>(c)];
        int n = 0;
        std::string text = WrappedText(label, width, most, n);
        headings_[static_cast<std::size_t>(c)] = text;
        labelLines_[static_cast<std::size_t>(c)] = n;
        labelHeight_ = std::max(labelHeight_, line * n);
    }
}

// Gives the height of a row in lines for planning pages, and must stay in step with what WriteBody
// prints. With two statistics and a label that wraps to four lines, a category row takes 1 + 2 + 2
// = 5, and its letters flag is added to that.
int BannerPrinter::RowLines(int r) const {
    int lines = 1;
    const ItemKind kind = t_.RowKind(r);
    if (kind == ItemKind::Mean) {
        // A mean row with both SD and SE counts 1 + 1 + 2 = 4 lines.
        lines +=
            1 + (o_.MeanDispersion == 1 || o_.MeanDispersion == 2 ? 1 : 0) + (o_.MeanDispersion == 3 ? 2 : 0);
    } else if (kind == ItemKind::Total) {
        lines += o_.TotalCountsOnly ? 1 : statLines_;
    } else {
        int extra = 0;
        if (!g_.TruncateStub) {
            WrappedLineArray wrapped;
            // Wraps to the same width as WriteBody; a different width would plan another number of
            // label lines than is printed.
            const int n = w_.WrapLabel(StubRowLabel(r), g_.FontSize, g_.StubWidth - g_.ColumnGap, wrapped);
            extra = std::max(0, n - statLines_);
        }
        lines += statLines_ + extra;
    }
    // One line more than the row prints, as room for the row's spacing.
    return lines + m_.RowLettersFlag[static_cast<std::size_t>(r)];
}

// Builds the right edges of the cells from the left margin on. With a stub of 2880, gaps of 144
// and columns of 1008, two items of one column each give 2880, 3024, 4032, 4176 and 5184. The rule
// is passed for the column cells and not for the stub or the gaps.
std::string BannerPrinter::DefineTableRow(bool ruled) const {
    std::vector<CellBoundary> cells{{g_.StubWidth}, {g_.StubWidth + g_.VariableGap}};
    int right = g_.StubWidth + g_.VariableGap;
    int previous = firstColumn_;
    for (int c = firstColumn_; c <= lastColumn_; ++c) {
        if (m_.ColumnHidden[static_cast<std::size_t>(c)]) continue;
        if (t_.ColumnItem(c) != t_.ColumnItem(previous)) {
            right += g_.VariableGap;
            cells.push_back({right});
            // Compares with the last visible column placed, so hidden columns inside an item add
            // no gap. An item hidden as a whole would get no gap here while Spacer still writes
            // its cell; WriteHeadingRows turns such a panel away before this is called.
            previous = c;
        }
        right += g_.ColumnWidth;
        cells.push_back({right, false, ruled});
    }
    return GappedCellRowDefinition(cells, halfGap_);
}

// Opens a row with the current rowDefinition_, closes the stub cell and the gap cell after it, and
// leaves the first value cell open for the caller. DefineTableRow's result must be stored before
// this is used.
std::string BannerPrinter::StubCells(std::string_view label, std::string_view align) const {
    return rowDefinition_ + CellParagraph(CellAlign::Left) + std::string(label) + CellEnd() + CellEnd() +
           NextCellParagraph(align) + SideIndent(align, halfGap_);
}

// Ends the empty gap cell between two items and gives nothing after the panel's last column. Loops
// call it for hidden columns too, because the last column of an item may be hidden and its gap
// cell is still in the row definition.
std::string BannerPrinter::Spacer(int c) const {
    return c < lastColumn_ && t_.ColumnItem(c) != t_.ColumnItem(c + 1) ? CellEnd() : std::string();
}

void BannerPrinter::WriteEmptyTableRow() {
    std::string row = StubCells("", "r");
    for (int c = firstColumn_; c <= lastColumn_; ++c) {
        if (!m_.ColumnHidden[static_cast<std::size_t>(c)]) row += CellEnd();
        row += Spacer(c);
    }
    table_.CellRowOf(row);
}

void BannerPrinter::PrintSupplementalHeading(const std::string& text) {
    // An empty text leaves out the blank line below as well.
    if (text.empty()) return;
    table_.Text(FontOfSize(g_.FontSize));
    table_.TextLine(Plain(text));
    table_.TextLine();
}

// Writes up to three heading rows and an empty row, and leaves rowDefinition_ set for the body.
// False means that a banner item has no visible column in this panel, and PrintPage then writes no
// body.
bool BannerPrinter::WriteHeadingRows() {
    ResultsWriterState& s = w_.State();
    const int line = s.MeasuredLineHeight;
    // Runs of visible columns of one banner item.
    struct Run {
        int First, Last, Visible;
    };
    std::vector<Run> runs;
    for (int c = firstColumn_; c <= lastColumn_;) {
        int e = c;
        while (e < lastColumn_ && t_.ColumnItem(e + 1) == t_.ColumnItem(c))
            ++e;
        int visible = 0;
        for (int k = c; k <= e; ++k)
            visible += m_.ColumnHidden[static_cast<std::size_t>(k)] ? 0 : 1;
        // A run spans hidden columns but counts the visible ones: items 0,0,1 with column 1 hidden
        // give {0, 1, 1} and {2, 2, 1}.
        runs.push_back({c, e, visible});
        c = e + 1;
    }
    // Row 1: the banner item headings, one merged cell per run.
    std::vector<CellBoundary> cells{{g_.StubWidth}, {g_.StubWidth + g_.VariableGap}};
    int right = g_.StubWidth + g_.VariableGap;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        if (k > 0) {
            right += g_.VariableGap;
            cells.push_back({right});
        }
        // The merged cell is as wide as its visible columns together, so its edges meet those
        // DefineTableRow gives for the rows below.
        right += runs[k].Visible * g_.ColumnWidth;
        cells.push_back({right, false, o_.UnderlineBannerHeadings != 0});
    }
    const std::string& hj = o_.HeadingJustification;
    table_.Text(GappedCellRowDefinition(cells, halfGap_) + InTable() + Plain(o_.NEqualsText) + CellEnd() +
                CellEnd() + NextCellParagraph(hj) + SideIndent(hj, halfGap_));
    const int most = std::max(1, o_.BannerHeadingLines);
    int headingLines = 1;
    for (const Run& run : runs) {
        if (run.Visible == 0) {
            // A banner item without a printable column in this panel.
            table_.TextLine();
            table_.TextLine(
                "Unable to print table - At least one banner variable does not have value labels.");
            table_.Text(FontOfSize(g_.FontSize));
            return false;
        }
        WrappedLineArray lines;
        const int width = run.Visible * g_.ColumnWidth - g_.ColumnGap;
        // The tallest heading must be known before the texts are built, since bottom justification
        // pads the shorter ones up to it; hence two passes over the runs.
        headingLines = std::max(headingLines, std::min(most, w_.WrapLabel(t_.Banner.ItemAt(run.First).Heading,
                                                                          g_.FontSize, width, lines)));
    }
    std::string row;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const std::string& heading = t_.Banner.ItemAt(runs[k].First).Heading;
        const int width = runs[k].Visible * g_.ColumnWidth - g_.ColumnGap;
        int n = 0;
        std::string text = WrappedText(heading, width, most, n);
        // With a tallest heading of three lines, a heading of one line gets two line breaks in
        // front.
        if (o_.BottomJustifyHeading)
            for (int i = n; i < headingLines; ++i)
                text = CellLineBreak() + text;
        row += text + CellEnd();
        if (k + 1 < runs.size()) row += CellEnd();
    }
    // The row's height is its tallest heading's.
    table_.Text(row + CellRowEnd());
    // Rows sent through Text have their height added to PagePosition by hand here; for rows sent
    // through CellRowOf this class adds just the extra label lines.
    s.PagePosition += headingLines * line;

    // Row 2: the value labels (the key at the left).
    int labelLines = o_.KeyShown ? statLines_ : 1;
    for (int c = firstColumn_; c <= lastColumn_; ++c)
        if (!m_.ColumnHidden[static_cast<std::size_t>(c)])
            labelLines = std::max(labelLines, labelLines_[static_cast<std::size_t>(c)]);
    // When the codes are shown, the rule under the labels moves down to the codes row.
    rowDefinition_ = DefineTableRow(o_.UnderlineBannerLabels && !o_.BannerCodesShown);
    row = StubCells(CellKeyText(o_), o_.LabelJustification);
    for (int c = firstColumn_; c <= lastColumn_; ++c) {
        const auto cs = static_cast<std::size_t>(c);
        if (!m_.ColumnHidden[cs]) {
            std::string text = headings_[cs];
            if (o_.BottomJustifyLabels)
                for (int i = labelLines_[cs]; i < labelLines; ++i)
                    text = CellLineBreak() + text;
            // The added line breaks leave a blank line above and below the label.
            if (o_.ExtraSpacing) text = CellLineBreak() + text + CellLineBreak();
            row += text + CellEnd();
        }
        row += Spacer(c);
    }
    table_.Text(row + CellRowEnd());
    s.PagePosition += labelLines * line;

    // Row 3: the codes (the letters when tests run).
    if (o_.BannerCodesShown || o_.SignificanceTests) {
        rowDefinition_ = DefineTableRow(o_.UnderlineBannerLabels != 0);
        row = StubCells("", o_.CodeJustification);
        for (int c = firstColumn_; c <= lastColumn_; ++c) {
            if (!m_.ColumnHidden[static_cast<std::size_t>(c)])
                row += Plain(m_.ColumnCodes[static_cast<std::size_t>(c)]) + CellEnd();
            row += Spacer(c);
        }
        table_.Text(row + CellRowEnd());
        s.PagePosition += line;
    }
    // The body rows are written with this definition, so the rule must be gone before the first of
    // them.
    rowDefinition_ = DefineTableRow(false);
    WriteEmptyTableRow();
    return true;
}

// kind is 1 for the count, 2 for the row percent, 3 for the column percent and 4 for the total
// percent or index. The text is empty for a total cell on a later line under TotalCountsOnly.
std::string BannerPrinter::CellText(int r, int c, int kind, bool firstLine, bool& noPercent) const {
    BannerCells cells(t_, o_);
    noPercent = false;
    const bool totalRow = t_.RowKind(r) == ItemKind::Total;
    const bool totalColumn = t_.ColumnKind(c) == ItemKind::Total;
    CellValue v;
    std::string format = percentFormat_;
    bool done = false;
    if ((totalRow || totalColumn) && o_.TotalCountsOnly) {
        if (!firstLine) return {};
        noPercent = true;
        v = cells.CountValue(r, c);
        format = countFormat_;
        done = true;
    }
    const bool recordBase = totalRow && o_.TotalRowRecordBase;
    // Applies where exactly one of row and column is a total. A swap value of 1 exchanges kinds 2
    // and 3; another nonzero value changes kind 2 in a total column and kind 3 in a total row, so
    // both lines there show the same percent.
    if (!done && o_.TotalPercentSwap != 0 && totalRow != totalColumn) {
        if (o_.TotalPercentSwap == 1 || totalColumn) {
            if (kind == 2) v = cells.ColumnPercent(r, c, recordBase), done = true;
        }
        if (!done && (o_.TotalPercentSwap == 1 || totalRow)) {
            if (kind == 3) v = cells.RowPercent(r, c, recordBase), done = true;
        }
    }
    if (!done) {
        switch (kind) {
        case 1:
            v = cells.CountValue(r, c);
            format = countFormat_;
            break;
        case 2:
            v = cells.RowPercent(r, c, recordBase);
            break;
        case 3:
            v = cells.ColumnPercent(r, c, recordBase);
            break;
        default:
            v = o_.IndexValues ? cells.Index(r, c) : cells.TotalPercent(r, c);
            break;
        }
    }
    // Cells with too small a base or count show the mark in place of their value, counts included.
    if (v.Base < o_.MinimumBase || t_.Count(r, c) < o_.MinimumCount) return o_.NoDataMark;
    // An index is cut down to a whole number and carries no percent sign: 112.7 prints as 112.
    if (o_.IndexValues && kind == 4 && !noPercent && format != countFormat_) {
        return Number(std::floor(v.Value), countFormat_);
    }
    std::string text = Number(v.Value, format);
    if (kind != 1 && !noPercent) text += percentSign_;
    return text;
}

// Writes one line of a stub row across the panel. The reference parameters carry state from line
// to line: labelIndex picks the next label line, while prefix and extraLines serve the first line
// written and are then cleared.
void BannerPrinter::WriteStatisticLine(int r, int kind, const std::vector<std::string>& labelLines,
                                       int& labelIndex, int& lineNumber, bool& firstLine, std::string& prefix,
                                       int& extraLines) {
    // Total rows under TotalCountsOnly have a single line, so the calls for further statistics
    // write nothing.
    if (t_.RowKind(r) == ItemKind::Total && o_.TotalCountsOnly && !firstLine) return;
    const std::string label = static_cast<std::size_t>(labelIndex) < labelLines.size()
                                  ? labelLines[static_cast<std::size_t>(labelIndex)]
                                  : std::string();
    // The value cells stay in the stub's paragraph, aligned right.
    std::string row = rowDefinition_ + CellParagraph(CellAlign::Left) + label + CellEnd() + CellEnd() +
                      CellAlignment(CellAlign::Right) + SideIndent("r", halfGap_);
    ++labelIndex;
    ++lineNumber;
    for (int c = firstColumn_; c <= lastColumn_; ++c) {
        if (m_.ColumnHidden[static_cast<std::size_t>(c)]) {
            row += Spacer(c);
            continue;
        }
        if (t_.ColumnKind(c) == ItemKind::Mean) {
            const MeanMoments& mm =
                t_.Cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].Moments;
            std::string text;
            // A Mean column shows the mean beside the first statistic and the spread beside the
            // second, so a row with one statistic has no line for the spread.
            if (lineNumber == 1 || (lineNumber == 2 && o_.MeanDispersion != 0)) {
                if (mm.Unavailable || t_.RowKind(r) == ItemKind::Mean)
                    text = {};
                else if (mm.N == 0)
                    text = o_.NoDataMark;
                else if (lineNumber == 1)
                    text = Number(mm.Mean, meanFormat_);
                else
                    text = Number(o_.MeanDispersion == 1 ? mm.StdDev : mm.StdError, meanFormat_);
            }
            row += text + CellEnd() + Spacer(c);
            continue;
        }
        bool noPercent = false;
        const std::string text = CellText(r, c, kind, firstLine, noPercent);
        if ((t_.RowKind(r) == ItemKind::Total || t_.ColumnKind(c) == ItemKind::Total) && o_.TotalCountsOnly &&
            !firstLine)
            row += CellEnd();
        else
            row += prefix + text + CellEnd();
        row += Spacer(c);
    }
    // The first line is taller by the label lines folded into it, which the row writer is not
    // told, so their height is added here.
    w_.State().PagePosition += extraLines * w_.State().MeasuredLineHeight;
    table_.CellRowOf(row);
    firstLine = false;
    prefix.clear();
    extraLines = 0;
}

// The crossing with a hidden column writes no cell, but its Spacer is still needed to match the
// definition. The row labels are fixed words, so the stub label wrapped in WriteBody is not used
// for Mean items.
void BannerPrinter::WriteMeanRows(int r) {
    auto row = [&](const std::string& label, int which) {
        std::string cells = StubCells(label, "r");
        for (int c = firstColumn_; c <= lastColumn_; ++c) {
            if (!m_.ColumnHidden[static_cast<std::size_t>(c)]) {
                const MeanMoments& mm =
                    t_.Cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].Moments;
                std::string text;
                // The crossing of two Mean items stays empty.
                if (t_.ColumnKind(c) == ItemKind::Mean || mm.Unavailable)
                    text = {};
                else if (mm.N == 0)
                    text = o_.NoDataMark;
                else
                    text = Number(which == 0 ? mm.Mean : which == 1 ? mm.StdDev : mm.StdError, meanFormat_);
                cells += text + CellEnd();
            }
            cells += Spacer(c);
        }
        table_.CellRowOf(cells);
    };
    row("Mean", 0);
    if (o_.MeanDispersion == 1 || o_.MeanDispersion == 3) row("SD", 1);
    if (o_.MeanDispersion == 2 || o_.MeanDispersion == 3) row("SE", 2);
}

// Prints the rows of the page between headings and legend. It relies on rowDefinition_ from
// WriteHeadingRows and on the page range from PrintPage.
void BannerPrinter::WriteBody() {
    ResultsWriterState& s = w_.State();
    const int line = s.MeasuredLineHeight;
    const int tableWidth = [&] {
        int width = g_.StubWidth + g_.VariableGap;
        for (int c = firstColumn_; c <= lastColumn_; ++c) {
            if (m_.ColumnHidden[static_cast<std::size_t>(c)]) continue;
            if (c > firstColumn_ && t_.ColumnItem(c) != t_.ColumnItem(c - 1)) width += g_.VariableGap;
            width += g_.ColumnWidth;
        }
        return width;
    }();
    for (int r = firstRow_; r <= lastRow_; ++r) {
        if (CheckStop()) return;
        const BannerItem& item = t_.Stub.ItemAt(r);
        std::string label = StubRowLabel(r);
        // The page's first row counts as a start even in the middle of an item, so the heading is
        // repeated on the new page and marked as continued.
        const bool startsItem = r == firstRow_ || t_.RowItem(r) != t_.RowItem(r - 1);
        if (o_.StubHeadingRows && startsItem && item.Kind == ItemKind::Variable) {
            std::string heading = item.Heading;
            if (r == firstRow_ && r > 0 && t_.RowItem(r - 1) == t_.RowItem(r)) heading += "  (Cont.)";
            WrappedLineArray lines;
            const int n = std::max(1, w_.WrapLabel(heading, g_.FontSize, tableWidth - g_.ColumnGap, lines));
            const std::string text = o_.UnderlineHeadings ? Underlined(Plain(heading)) : Plain(heading);
            // One cell across the table, as tall as the heading's lines.
            table_.Text(GappedCellRowDefinition({{tableWidth}}, halfGap_) + InTable() + text + CellEnd() +
                        CellRowEnd());
            s.PagePosition += n * line;
            WriteEmptyTableRow();
        }
        // Tested after the heading is written, so an item whose first category is hidden still
        // gets its heading.
        if (item.Kind == ItemKind::Variable && IsHidden(t_.Stub.CategoryAt(r).Label)) continue;
        // Label lines beside the statistic lines; extra lines go into the
        // first one, and every value of that line moves down with them.
        WrappedLineArray wrapped;
        int n = std::max(1, w_.WrapLabel(label, g_.FontSize, g_.StubWidth - g_.ColumnGap, wrapped));
        std::vector<std::string> lines;
        for (int k = 1; k <= n; ++k)
            lines.push_back(Plain(wrapped[static_cast<std::size_t>(k)]));
        std::string prefix;
        int extra = 0;
        if (n > statLines_) {
            if (g_.TruncateStub) {
                std::string last = wrapped[static_cast<std::size_t>(statLines_)] + " " +
                                   wrapped[static_cast<std::size_t>(statLines_ + 1)];
                w_.TruncateWithDots(last, g_.FontSize, g_.StubWidth - g_.ColumnGap);
                lines.resize(static_cast<std::size_t>(statLines_));
                lines.back() = Plain(last);
            } else {
                extra = n - statLines_;
                for (int k = 0; k < extra; ++k)
                    prefix += CellLineBreak();
                std::string first = lines[0];
                for (int k = 1; k <= extra; ++k)
                    first += CellLineBreak() + lines[static_cast<std::size_t>(k)];
                std::vector<std::string> joined{first};
                for (int k = extra + 1; k < n; ++k)
                    joined.push_back(lines[static_cast<std::size_t>(k)]);
                lines = joined;
            }
        }
        if (item.Kind == ItemKind::Mean) {
            WriteMeanRows(r);
        } else {
            int labelIndex = 0, lineNumber = 0;
            bool firstLine = true;
            const int kinds[4] = {o_.ShowCounts, o_.ShowRowPercents, o_.ShowColumnPercents,
                                  o_.ShowTotalPercents};
            bool any = false;
            for (int k = 0; k < 4; ++k)
                if (kinds[k]) {
                    any = true;
                    WriteStatisticLine(r, k + 1, lines, labelIndex, lineNumber, firstLine, prefix, extra);
                }
            // Without a chosen statistic the row prints its count, in agreement with the minimum
            // of one in statLines_.
            if (!any) WriteStatisticLine(r, 1, lines, labelIndex, lineNumber, firstLine, prefix, extra);
        }
        if (o_.SignificanceTests && m_.RowLettersFlag[static_cast<std::size_t>(r)]) {
            bool some = false;
            for (int c = firstColumn_; c <= lastColumn_; ++c)
                some = some || !m_.Letters[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].empty();
            // The flag holds for the whole row, while this looks at the columns of the panel, so a
            // panel without letters gets no empty row.
            if (some) {
                std::string row = StubCells("", "r");
                for (int c = firstColumn_; c <= lastColumn_; ++c) {
                    if (!m_.ColumnHidden[static_cast<std::size_t>(c)])
                        row += Plain(m_.Letters[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) +
                               CellEnd();
                    row += Spacer(c);
                }
                table_.CellRowOf(row);
            }
        }
        if (r != lastRow_) {
            // Between two items VariableSpacing applies if it is above zero, otherwise LineSpacing
            // does. The last row of the page is left out, which also keeps r + 1 inside the table.
            const int spacing = t_.RowItem(r + 1) != t_.RowItem(r) && o_.VariableSpacing > 0
                                    ? o_.VariableSpacing
                                    : o_.LineSpacing;
            for (int k = 0; k < spacing; ++k)
                WriteEmptyTableRow();
        }
    }
    if (o_.SignificanceTests && m_.TestsRun) {
        table_.TextLine();
        table_.TextLine("Significance Tests Between Columns:   Lower case: p<" +
                        LevelText(o_.ConfidenceLevel1) + "   Upper case: p<" +
                        LevelText(o_.ConfidenceLevel2));
    }
    // Sets the results font again for what is written after the table.
    table_.Text(FontOfSize(g_.ResultsFontSize));
}

// Both ranges include their last index, as FitRows and NextPanel give it. The members must be set
// first because the heading and body writers read the page from them.
void BannerPrinter::PrintPage(int firstRow, int lastRow, int firstColumn, int lastColumn) {
    firstRow_ = firstRow;
    lastRow_ = lastRow;
    firstColumn_ = firstColumn;
    lastColumn_ = lastColumn;
    table_.Text(FontOfSize(g_.FontSize));
    if (!WriteHeadingRows()) return;
    WriteBody();
}

// Lists a test for each pair of a banner variable and a stub variable that yields one. It works
// from the whole table and not from the page range, so it does not depend on PrintPage.
void BannerPrinter::WriteChiSquareSection(int sigPrecision) {
    ResultsWriterState& s = w_.State();
    const int width = std::min(s.PrintableWidth, 11520);
    // The last 3600 are kept for the three value columns. A printable width of 12000 is held to
    // 11520, which gives a label width of 7920 and stops at 9360, 10080 and 11520.
    const int labelWidth = width - 3600;
    // A lambda because the heading is written at once for the first page and also handed to
    // KeepRoom below.
    auto heading = [&] {
        table_.Text(FontOfSize(g_.ResultsFontSize));
        table_.UnderlinedLine("Chi-square statistics for all variable pairs");
        table_.BlankLines(1);
        table_.Stops({{labelWidth + 1440, CellAlign::Right},
                      {labelWidth + 2160, CellAlign::Right},
                      {labelWidth + 3600, CellAlign::Right}});
        table_.UnderlinedRow({"Rows -by- Columns", "Chi-Square", "DF", "Probability"});
        // The values stand a little left of their headings' ends.
        table_.Stops({{labelWidth + 1440 - 240, CellAlign::Right},
                      {labelWidth + 2160, CellAlign::Right},
                      {labelWidth + 3600 - 240, CellAlign::Right}});
    };
    table_.NewPage();
    heading();
    for (std::size_t b = 0; b < t_.Banner.Items.size(); ++b) {
        const BannerItem& bi = t_.Banner.Items[b];
        for (std::size_t si = 0; si < t_.Stub.Items.size(); ++si) {
            const BannerItem& sItem = t_.Stub.Items[si];
            // Total and Mean items have no categories to test against each other.
            if (bi.Kind != ItemKind::Variable || sItem.Kind != ItemKind::Variable) continue;
            if (CheckStop()) return;
            std::vector<int> rowsOf, columnsOf;
            for (int r = 0; r < rows_; ++r)
                if (t_.RowItem(r) == static_cast<int>(si)) rowsOf.push_back(r);
            for (int c = 0; c < columns_; ++c)
                if (t_.ColumnItem(c) == static_cast<int>(b)) columnsOf.push_back(c);
            if (rowsOf.empty() || columnsOf.empty()) continue;
            std::vector<std::vector<double>> block;
            for (int r : rowsOf) {
                std::vector<double> line;
                for (int c : columnsOf)
                    line.push_back(t_.Count(r, c));
                block.push_back(std::move(line));
            }
            // Without a result for the block the pair is left out, with no line in the list.
            const std::optional<ChiSquareLine> chi = BlockChiSquare(block, o_.YatesCorrection != 0);
            if (!chi) continue;
            const std::string title = sItem.Heading + " -by- " + bi.Heading;
            WrappedLineArray lines;
            const int n = std::max(1, w_.WrapLabel(title, g_.ResultsFontSize, labelWidth - 360, lines));
            // Room is asked for the whole title before its first line goes out, as the values
            // stand on its last line.
            table_.KeepRoom(n, heading);
            // The title's later lines stand indented.
            for (int k = 1; k < n; ++k)
                table_.Line((k > 1 ? "   " : "") + Plain(lines[static_cast<std::size_t>(k)]));
            // With a title of three lines, the first two are written above and the third shares
            // this row with the values; a title of one line is not indented.
            table_.Row({(n > 1 ? "   " : "") + Plain(lines[static_cast<std::size_t>(n)]),
                        Format(chi->Statistic, MakeDecimalFormat(chi->Statistic, sigPrecision)),
                        Format(chi->DegreesOfFreedom, "###"),
                        Format(chi->Probability, MakeDecimalFormat(chi->Probability, sigPrecision))});
        }
    }
}
