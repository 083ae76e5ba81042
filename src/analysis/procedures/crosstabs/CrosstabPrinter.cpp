#include "analysis/procedures/crosstabs/CrosstabPrinter.h"

#include <algorithm>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/TableFormats.h"
#include "analysis/procedures/crosstabs/CrosstabInteraction.h"
#include "base/NumberText.h"
#include "base/RtfText.h"

namespace {

constexpr std::string_view kBottomBorder = "\\clbrdrb\\brdrs\\brdrw20";

// A caption for the table of contents: one line, fields kept apart by the
// TAB before the page number.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return text;
}

} // namespace

CrosstabPrinter::CrosstabPrinter(ResultsWriter& writer, const CrosstabsOptions& options, float tableFontSize,
                                 float resultsFontSize, std::string& tocEntry)
    : writer_(writer), options_(options), tableFontSize_(tableFontSize), resultsFontSize_(resultsFontSize),
      tocEntry_(tocEntry) {}

std::string CrosstabPrinter::TableTitle(TableKind kind, const CrosstabHeadings& headings, bool equiweighted) {
    std::string title;
    switch (kind) {
    case TableKind::Residual:
        title = "Residual Analysis:";
        break;
    case TableKind::ObservedExpected:
        title = std::string(equiweighted ? "Equiweighted " : "") + "Contingency Table:";
        break;
    default:
        title = "Crosstabs:";
        break;
    }
    title += " " + headings.RowLabel + " - By - " + headings.ColumnLabel;
    if (headings.HasControl)
        title += "  - Controlling For - " + headings.ControlLabel + " (" + headings.ControlCode + "=" +
                 headings.ControlCategoryLabel + ")";
    return title;
}

void CrosstabPrinter::WriteHeadingOnce() {
    if (!headingPending_) return;
    ResultsWriterState& w = writer_.State();
    writer_.ReplaceHeadingFields(w.ExpandedTitle);
    writer_.PrintResults(w.PageHeadingRTF);
    writer_.PrintResults(BodyFontRTF(2.0 * resultsFontSize_));
    headingPending_ = false;
}

void CrosstabPrinter::PrintTableTitle(const std::string& title) {
    ResultsWriterState& w = writer_.State();
    w.PagePosition += writer_.MeasureText(title, resultsFontSize_, w.PrintableWidth);
    writer_.PrintResults("\\ul " + EscapeRtfText(title) + "\\ulnone \\par ");
    writer_.EndLine();
    if (!tocEntry_.empty()) tocEntry_ += "\r\n";
    tocEntry_ += OneLine(title) + "\t" + Str(w.PageNumber);
}

std::string CrosstabPrinter::StubText(const CrosstabCategory& row) const {
    return options_.PrintCodes ? row.Code + "=" + row.Label : row.Label;
}

void CrosstabPrinter::PrintSpacerRow(int cells) {
    std::string rtf = rowDefinition_ + "\\intbl \\qj \\cell \\pard \\intbl \\qr ";
    for (int k = 0; k < cells; ++k)
        rtf += "\\cell ";
    writer_.PrintResults(rtf);
    writer_.EndTableRow();
}

void CrosstabPrinter::PrintRowLabelCell(std::string stub) {
    // A text exactly as wide as the room (the widest label under EW=N) fits:
    // the writer shortens only what is not narrower than the width it gets.
    writer_.TruncateWithDots(stub, tableFontSize_, geometry_.StubWidth - geometry_.ColumnGap + 1);
    writer_.PrintResults(rowDefinition_ + "\\intbl \\qj " + EscapeRtfText(stub) +
                         "\\cell \\pard \\intbl \\qr ");
}

std::vector<std::string> CrosstabPrinter::RowStubLines(const std::string& label,
                                                       const CellLayout& layout) const {
    std::vector<std::string> stubs(5);
    std::vector<int> shown;
    for (int line = 1; line <= 4; ++line)
        if (layout.Shows(line)) shown.push_back(line);
    const auto labelAt = std::find(shown.begin(), shown.end(), layout.RowLabelLine);
    if (labelAt == shown.end()) return stubs;
    WrappedLineArray lines{};
    const int count =
        writer_.WrapLabel(label, tableFontSize_, geometry_.StubWidth - geometry_.ColumnGap, lines);
    const int room = static_cast<int>(shown.size());
    // One line (or a label that fits it) stays on the row-label line, cut as before.
    if (count <= 1 || room <= 1) {
        stubs[static_cast<size_t>(layout.RowLabelLine)] = label;
        return stubs;
    }
    const int used = std::min(count, room);
    const int first = std::min(static_cast<int>(labelAt - shown.begin()), room - used);
    for (int k = 1; k <= used; ++k)
        stubs[static_cast<size_t>(shown[static_cast<size_t>(first + k - 1)])] = lines[static_cast<size_t>(k)];
    std::string& last = stubs[static_cast<size_t>(shown[static_cast<size_t>(first + used - 1)])];
    for (int k = used + 1; k <= count; ++k)
        last += " " + lines[static_cast<size_t>(k)];
    return stubs;
}

void CrosstabPrinter::PrintTable(TableKind kind, const CrosstabTable& table, const CrosstabHeadings& headings,
                                 const CellLayout& layout, const CellContents& cells, bool printStatistics,
                                 bool equiweighted) {
    ResultsWriterState& w = writer_.State();
    const int rows = table.Rows();
    const int columns = table.Columns();
    const int lineHeight = w.MeasuredLineHeight;
    const std::string title = TableTitle(kind, headings, equiweighted);
    const std::string key = BuildCellKey(kind, layout, options_.PrintKey);

    // The stub is measured over the texts it shows.
    for (const CrosstabCategory& row : table.RowCategories)
        widestStubLabel_ = std::max(
            widestStubLabel_, static_cast<int>(writer_.MeasureTextWidth(StubText(row), tableFontSize_)));
    geometry_ = ComputeTableGeometry(options_, widestStubLabel_, w.PrintableWidth);
    // A column is at least as wide as its widest figure, code and heading
    // word, and the least gap.
    int widestCell = 0;
    const auto measure = [&](std::string_view text) {
        widestCell = std::max(widestCell, static_cast<int>(writer_.MeasureTextWidth(text, tableFontSize_)));
    };
    for (int line = 1; line <= 4; ++line) {
        if (!layout.Shows(line)) continue;
        for (int i = 0; i < rows; ++i) {
            for (int j = 0; j < columns; ++j)
                measure(cells.Cell(i, j, line));
            measure(cells.RowTotal(i, line, layout));
        }
    }
    if (kind != TableKind::Residual) {
        for (const auto& totals : cells.TotalsRows(layout)) {
            for (const std::string& cell : totals.Cells)
                measure(cell);
            measure(totals.Total);
        }
        measure("Totals");
    }
    for (const CrosstabCategory& column : table.ColumnCategories) {
        const std::string_view label = column.Label;
        for (std::size_t start = 0; start < label.size();) {
            const std::size_t end = std::min(label.find(' ', start), label.size());
            measure(label.substr(start, end - start));
            start = end + 1;
        }
        if (options_.PrintCodes) measure(column.Code);
    }
    if (const int pitch = PitchForWidest(geometry_.ColumnPitch, widestCell); pitch != geometry_.ColumnPitch) {
        geometry_.ColumnPitch = pitch;
        geometry_.ColumnsPerBlock = std::max(1, (w.PrintableWidth - geometry_.StubWidth) / pitch);
    }
    statsReserveLines_ = StatsReserveLines(kind, printStatistics, rows, columns);

    const bool ecology = w.EcologyFlag != 0;
    for (int firstColumn = 0;;) {
        if (firstColumn >= columns) return;
        for (int firstRow = 0;;) {
            const int lastColumn = LastColumnOfBlock(firstColumn, geometry_.ColumnsPerBlock, columns);
            const bool hasTotals = lastColumn == columns - 1 && kind != TableKind::Residual;
            const int blockColumns = lastColumn - firstColumn + 1;
            const int cellCount = blockColumns + (hasTotals ? 1 : 0);
            const int blockWidth = geometry_.ColumnPitch * cellCount;
            const int labelHeight = writer_.MeasureText(headings.ColumnLabel, tableFontSize_, blockWidth);
            int headerHeight = options_.PrintKey ? lineHeight * layout.LineCount : lineHeight;
            std::vector<int> labelHeights(static_cast<size_t>(blockColumns), 0);
            for (int j = firstColumn; j <= lastColumn; ++j) {
                const int h = writer_.MeasureText(table.ColumnCategories[static_cast<size_t>(j)].Label,
                                                  tableFontSize_, geometry_.ColumnPitch);
                labelHeights[static_cast<size_t>(j - firstColumn)] = h;
                headerHeight = std::max(headerHeight, h);
            }

            WriteHeadingOnce();
            PrintTableTitle(title);
            if (kind == TableKind::CountPercent && !options_.CountPercentTable) return;

            const int available = w.PageBottom - w.FootnoteHeight - w.PagePosition - labelHeight -
                                  headerHeight - (options_.PrintCodes ? lineHeight : 0);
            const int lastRow =
                LastRowOfBlock(firstRow, rows, available, lineHeight, layout.LineCount, ecology);

            // The block: font, variable label row, category label row, code row.
            writer_.PrintResults(BodyFontRTF(2.0 * tableFontSize_));
            writer_.PrintResults(TableRowDefinition(geometry_.StubWidth, blockWidth, 1,
                                                    options_.LabelUnderline ? kBottomBorder : ""));
            writer_.PrintResults("\\intbl \\cell \\pard \\intbl \\q" + options_.LabelJustification + " " +
                                 EscapeRtfText(headings.ColumnLabel) + "\\cell ");
            w.PagePosition += labelHeight;
            writer_.PrintResults("\\intbl \\row\\pard ");

            const std::string justification = "\\q" + options_.CodeJustification + " ";
            const bool underlineLabels = options_.CodeUnderline && !options_.PrintCodes;
            rowDefinition_ = TableRowDefinition(geometry_.StubWidth, geometry_.ColumnPitch, cellCount,
                                                underlineLabels ? kBottomBorder : "");
            std::string rtf =
                rowDefinition_ + "\\intbl \\ql " + key + "\\cell \\pard \\intbl " + justification;
            auto pad = [&](int height) {
                if (!options_.BottomJustification) return;
                for (int n = PadLineCount(headerHeight, height, lineHeight); n > 0; --n)
                    rtf += "\\line ";
            };
            for (int j = firstColumn; j <= lastColumn; ++j) {
                pad(labelHeights[static_cast<size_t>(j - firstColumn)]);
                rtf += EscapeRtfText(table.ColumnCategories[static_cast<size_t>(j)].Label) + "\\cell ";
            }
            if (hasTotals) {
                pad(lineHeight);
                rtf += "Totals\\cell ";
            }
            writer_.PrintResults(rtf + "\\intbl \\row\\pard ");
            w.PagePosition += headerHeight;

            if (options_.PrintCodes) {
                rowDefinition_ = TableRowDefinition(geometry_.StubWidth, geometry_.ColumnPitch, cellCount,
                                                    options_.CodeUnderline ? kBottomBorder : "");
                rtf = rowDefinition_ + "\\intbl \\ql \\cell \\pard \\intbl " + justification;
                for (int j = firstColumn; j <= lastColumn; ++j)
                    rtf += EscapeRtfText(table.ColumnCategories[static_cast<size_t>(j)].Code) + "\\cell ";
                if (hasTotals) rtf += "\\cell ";
                writer_.PrintResults(rtf + "\\intbl \\row\\pard ");
                w.PagePosition += lineHeight;
            }

            // Data rows: a spacer row, then one table row per content line.
            rowDefinition_ = TableRowDefinition(geometry_.StubWidth, geometry_.ColumnPitch, cellCount, "");
            for (int i = firstRow; i <= lastRow; ++i) {
                PrintSpacerRow(cellCount);
                const std::vector<std::string> stubs =
                    RowStubLines(StubText(table.RowCategories[static_cast<size_t>(i)]), layout);
                for (int line = 1; line <= 4; ++line) {
                    if (!layout.Shows(line)) continue;
                    PrintRowLabelCell(stubs[static_cast<size_t>(line)]);
                    std::string values;
                    for (int j = firstColumn; j <= lastColumn; ++j)
                        values += EscapeRtfText(cells.Cell(i, j, line)) + "\\cell ";
                    if (hasTotals) values += cells.RowTotal(i, line, layout) + "\\cell ";
                    writer_.PrintResults(values);
                    writer_.EndTableRow();
                }
            }
            if (lastRow == rows - 1 && kind != TableKind::Residual) {
                PrintSpacerRow(cellCount);
                for (const auto& totals : cells.TotalsRows(layout)) {
                    PrintRowLabelCell(totals.Stub);
                    std::string values;
                    for (int j = firstColumn; j <= lastColumn; ++j)
                        values += totals.Cells[static_cast<size_t>(j)] + "\\cell ";
                    if (hasTotals) values += totals.Total + "\\cell ";
                    writer_.PrintResults(values);
                    writer_.EndTableRow();
                }
            }
            writer_.PrintResults(BodyFontRTF(2.0 * resultsFontSize_));

            if (lastColumn >= columns - 1 && lastRow >= rows - 1) return;
            writer_.NewResultsPage();
            if (lastRow < rows - 1) {
                firstRow = lastRow + 1;
                continue;
            }
            // The next column block; with the ecology option too, so that no
            // column of a wide table is lost.
            firstColumn = lastColumn + 1;
            break;
        }
    }
}

void CrosstabPrinter::WriteTabStops(int count, const int* positions, const char* alignment) {
    ResultsWriterState& w = writer_.State();
    for (int k = 1; k <= count; ++k) {
        w.TabPositions[static_cast<size_t>(k)] = positions[k - 1];
        w.TabAlignments[static_cast<size_t>(k)] = alignment;
    }
    writer_.PrintResults(writer_.SetTabStops(w.TabPositions, w.TabAlignments, count));
}

void CrosstabPrinter::PrintStatisticsBlock(const std::vector<StatisticsLine>& lines) {
    ResultsWriterState& w = writer_.State();
    if (w.PagePosition + w.LineHeight * statsReserveLines_ + w.FootnoteHeight > w.PageBottom)
        writer_.NewResultsPage();
    writer_.EndLine();
    writer_.EndLine();
    const int stop = 4320;
    WriteTabStops(1, &stop, "l");
    for (const StatisticsLine& line : lines) {
        writer_.PrintResults(EscapeRtfText(line.Left));
        if (!line.Right.empty()) writer_.PrintResults("\\tab " + EscapeRtfText(line.Right));
        writer_.EndLine();
    }
}

void CrosstabPrinter::PrintInteraction(const CrosstabTable& table, const CrosstabHeadings& headings,
                                       int decimalPlaces) {
    ResultsWriterState& w = writer_.State();
    auto heading = [&] {
        writer_.PrintResults(EscapeRtfText(InteractionHeading(table.Rows(), table.Columns())));
        writer_.EndLine();
        if (headings.HasControl) {
            writer_.PrintResults(EscapeRtfText("Controlling For: " + headings.ControlLabel + " (" +
                                               headings.ControlCode + "=" + headings.ControlCategoryLabel +
                                               ")"));
            writer_.EndLine();
        }
        writer_.EndLine();
        const int captions[4] = {2880, 4680, 6480, 8280};
        WriteTabStops(4, captions, "l");
        writer_.PrintResults("2x2 Table Specification\\tab \\tab Standard\\tab Standardized\\tab Two-Tailed");
        writer_.EndLine();
        writer_.PrintResults("\\ul Rows  With  Columns\\tab Interaction\\tab Error\\tab Interaction\\tab "
                             "Probability\\ulnone ");
        writer_.EndLine();
        // The values stand right-aligned 720 twips right of the captions.
        const int values[4] = {3600, 5400, 7200, 9000};
        WriteTabStops(4, values, "r");
    };
    heading();
    for (const InteractionLine& line : InteractionLines(table, decimalPlaces)) {
        if (w.PagePosition + w.LineHeight > w.PageBottom - w.FootnoteHeight && w.EcologyFlag == 0) {
            writer_.NewResultsPage();
            heading();
        }
        writer_.PrintResults(EscapeRtfText(line.Specification) + "\\tab " + line.Lambda + "\\tab " +
                             line.StandardError + "\\tab " + line.Z + "\\tab " + line.Probability);
        writer_.EndLine();
    }
}

void CrosstabPrinter::PrintNotice(const CrosstabHeadings& headings, const std::string& message) {
    WriteHeadingOnce();
    PrintTableTitle(TableTitle(TableKind::CountPercent, headings, false));
    PrintLine(message);
}

void CrosstabPrinter::PrintLine(const std::string& text) {
    WriteHeadingOnce();
    writer_.PrintResults(EscapeRtfText(text));
    writer_.EndLine();
}
