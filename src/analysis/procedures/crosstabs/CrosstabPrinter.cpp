/*
 * Prints crosstabs as RTF rows through a shared ResultsWriter, cutting a large table into page
 * blocks. PrintTable measures the texts, settles the geometry, then writes for each block a title,
 * header rows, data rows and, at the end of the rows, the totals. The methods share state:
 * geometry_ and rowDefinition_ must be set before a row is printed, and PrintTable leaves in
 * statsReserveLines_ the room that PrintStatisticsBlock asks for afterwards. The page heading is
 * held back until the first title or line needs it, and each printed title adds an entry to the
 * table of contents.
 */
#include "analysis/procedures/crosstabs/CrosstabPrinter.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/TableFormats.h"
#include "analysis/procedures/crosstabs/CrosstabInteraction.h"
#include "base/NumberText.h"

namespace {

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
    : writer_(writer), table_(writer), options_(options), tableFontSize_(tableFontSize),
      resultsFontSize_(resultsFontSize), tocEntry_(tocEntry) {}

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
    // A controlled table reads like "Crosstabs: Age - By - Sex  - Controlling For - Region
    // (2=North)".
    title += " " + headings.RowLabel + " - By - " + headings.ColumnLabel;
    if (headings.HasControl)
        title += "  - Controlling For - " + headings.ControlLabel + " (" + headings.ControlCode + "=" +
                 headings.ControlCategoryLabel + ")";
    return title;
}

// Callers may call this before any output; once the flag is cleared it returns at once. RTF font
// sizes are in half-points, hence the factor 2.0 on the font size.
void CrosstabPrinter::WriteHeadingOnce() {
    if (!headingPending_) return;
    ResultsWriterState& w = writer_.State();
    writer_.ReplaceHeadingFields(w.ExpandedTitle);
    table_.Text(w.PageHeadingRTF);
    table_.Text(BodyFontRTF(2.0 * resultsFontSize_));
    headingPending_ = false;
}

int32_t CrosstabPrinter::WrappedHeight(const std::string& text, float fontSize, int32_t width) {
    // try_emplace stores 0 for a new key and leaves a known one alone, so a text is measured once
    // per font size and width. Column labels and titles come back on each page of a long table,
    // which makes this worthwhile.
    auto [at, made] = heights_.try_emplace({text, fontSize, width}, 0);
    if (made) at->second = writer_.MeasureText(text, fontSize, width);
    return at->second;
}

void CrosstabPrinter::PrintTableTitle(const std::string& title) {
    ResultsWriterState& w = writer_.State();
    w.PagePosition += WrappedHeight(title, resultsFontSize_, w.PrintableWidth);
    // The title's own height is counted above, as it wraps.
    table_.Text(Underlined(Plain(title)) + LineEnds(1));
    table_.BlankLines(1);
    // Entries are separated by a line end, with none before the first. A table that runs over
    // several pages prints its title on each and so gets one entry per page.
    if (!tocEntry_.empty()) tocEntry_ += "\r\n";
    tocEntry_ += OneLine(title) + "\t" + Str(w.PageNumber);
}

std::string CrosstabPrinter::StubText(const CrosstabCategory& row) const {
    // With codes on, code 1 and label Male give "1=Male". PrintTable measures this same text for
    // the stub width, so both uses must keep going through here.
    return options_.PrintCodes ? row.Code + "=" + row.Label : row.Label;
}

// Writes an empty stub cell and then `cells` empty cells. The number must match the cells in the
// current rowDefinition_, which the caller sets beforehand.
void CrosstabPrinter::PrintSpacerRow(int cells) {
    std::string rtf = rowDefinition_ + CellParagraph(CellAlign::Justified) + CellEnd() +
                      NextCellParagraph(CellAlign::Right);
    for (int k = 0; k < cells; ++k)
        rtf += CellEnd();
    table_.CellRowOf(rtf);
}

// Opens a table row: the definition, the stub cell and the start of the next paragraph. The caller
// must follow it with the value cells and the row end through CellRowOf. The stub is taken by
// value because shortening changes it.
void CrosstabPrinter::PrintRowLabelCell(std::string stub) {
    // A text exactly as wide as the room (the widest label under EW=N) fits:
    // the writer shortens only what is not narrower than the width it gets.
    writer_.TruncateWithDots(stub, tableFontSize_, geometry_.StubWidth - geometry_.ColumnGap + 1);
    table_.Text(rowDefinition_ + CellParagraph(CellAlign::Justified) + Plain(stub) + CellEnd() +
                NextCellParagraph(CellAlign::Right));
}

// Spreads a long row label over the content lines that are shown, and returns one stub per line
// number. If the label line itself is not shown, all stubs stay empty.
std::vector<std::string> CrosstabPrinter::RowStubLines(const std::string& label,
                                                       const CellLayout& layout) const {
    // Indexed by line number 1 to 4; element 0 stays unused.
    std::vector<std::string> stubs(5);
    std::vector<int> shown;
    for (int line = 1; line <= 4; ++line)
        if (layout.Shows(line)) shown.push_back(line);
    const auto labelAt = std::find(shown.begin(), shown.end(), layout.RowLabelLine);
    if (labelAt == shown.end()) return stubs;
    WrappedLineArray lines{};
    const int count =
        writer_.WrapLabel(label, tableFontSize_, geometry_.StubWidth - geometry_.ColumnGap, lines);
    // From here on, room counts the shown lines, which may be fewer than the wrapped lines of the
    // label.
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

// Works in two stages: first all texts of the whole table are measured, so that each block has the
// same column pitch, then the blocks are printed. The outer loop walks the column blocks and the
// inner one the row blocks, one block to a page.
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
    // widestStubLabel_ is not reset here, so on one printer it can only grow from table to table:
    // a later table with short labels keeps the wider stub of an earlier one.
    geometry_ = ComputeTableGeometry(options_, widestStubLabel_, w.PrintableWidth);
    // A column is at least as wide as its widest figure, code and heading
    // word, and the least gap.
    // Figures repeat; a text measured once cannot widen the column again.
    int widestCell = 0;
    std::unordered_set<std::string> measured;
    const auto measure = [&](std::string_view text) {
        if (!measured.emplace(text).second) return;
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
    // A residual table prints no totals, so their texts must not widen its columns.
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
        // Labels wrap at blanks inside their column, so the longest word counts and not the whole
        // label: "Very satisfied" is measured as "Very" and "satisfied". The last word ends at the
        // label's size, and start then passes it and ends the loop.
        for (std::size_t start = 0; start < label.size();) {
            const std::size_t end = std::min(label.find(' ', start), label.size());
            measure(label.substr(start, end - start));
            start = end + 1;
        }
        if (options_.PrintCodes) measure(column.Code);
    }
    // A wider pitch lets fewer columns fit, so the columns per block must be worked out again.
    // With 9000 twips beside the stub, a pitch of 1000 gives 9 columns and one of 1400 gives 6.
    if (const int pitch = PitchForWidest(geometry_.ColumnPitch, widestCell); pitch != geometry_.ColumnPitch) {
        geometry_.ColumnPitch = pitch;
        geometry_.ColumnsPerBlock = std::max(1, (w.PrintableWidth - geometry_.StubWidth) / pitch);
    }
    // Kept for PrintStatisticsBlock, which therefore has to follow the table it belongs to.
    statsReserveLines_ = StatsReserveLines(kind, printStatistics, rows, columns);

    const bool ecology = w.EcologyFlag != 0;
    for (int firstColumn = 0;;) {
        // A table without columns ends here before any title is written.
        if (firstColumn >= columns) return;
        for (int firstRow = 0;;) {
            const int lastColumn = LastColumnOfBlock(firstColumn, geometry_.ColumnsPerBlock, columns);
            // Just the block that reaches the last column carries Totals. cellCount includes that
            // extra cell, and each row written below must fill it to match its definition.
            const bool hasTotals = lastColumn == columns - 1 && kind != TableKind::Residual;
            const int blockColumns = lastColumn - firstColumn + 1;
            const int cellCount = blockColumns + (hasTotals ? 1 : 0);
            // The column variable's label stands in one cell across the whole block, so its height
            // is measured at this width and not at the pitch of a single column.
            const int blockWidth = geometry_.ColumnPitch * cellCount;
            const int labelHeight = WrappedHeight(headings.ColumnLabel, tableFontSize_, blockWidth);
            // The key stands in the stub cell of the category label row and needs one line per
            // content line: three lines of 240 twips make at least 720. A taller category label
            // raises this further below.
            int headerHeight = options_.PrintKey ? lineHeight * layout.LineCount : lineHeight;
            std::vector<int> labelHeights(static_cast<size_t>(blockColumns), 0);
            for (int j = firstColumn; j <= lastColumn; ++j) {
                const int h = WrappedHeight(table.ColumnCategories[static_cast<size_t>(j)].Label,
                                            tableFontSize_, geometry_.ColumnPitch);
                labelHeights[static_cast<size_t>(j - firstColumn)] = h;
                headerHeight = std::max(headerHeight, h);
            }

            // The heading and title must be out before the room is worked out, because
            // PrintTableTitle moves PagePosition, from which available is taken.
            WriteHeadingOnce();
            PrintTableTitle(title);
            // With this option off, the title and its contents entry are still made, but no rows
            // follow.
            if (kind == TableKind::CountPercent && !options_.CountPercentTable) return;

            // Takes off everything still to be printed above the data rows: the variable label,
            // the category labels and, with codes on, one more line.
            const int available = w.PageBottom - w.FootnoteHeight - w.PagePosition - labelHeight -
                                  headerHeight - (options_.PrintCodes ? lineHeight : 0);
            const int lastRow =
                LastRowOfBlock(firstRow, rows, available, lineHeight, layout.LineCount, ecology);

            // The block: font, variable label row, category label row, code row.
            table_.Text(BodyFontRTF(2.0 * tableFontSize_));
            table_.Text(TableRowDefinition(geometry_.StubWidth, blockWidth, 1, options_.LabelUnderline));
            table_.Text(InTable() + CellEnd() + NextCellParagraph(options_.LabelJustification) +
                        Plain(headings.ColumnLabel) + CellEnd());
            // The header rows go out as plain text, so their heights are added to PagePosition by
            // hand here and after the next rows.
            w.PagePosition += labelHeight;
            table_.Text(CellRowEnd());

            const std::string justification = NextCellParagraph(options_.CodeJustification);
            // The rule belongs under the last header row. With codes printed, the code row below
            // takes it instead of this one.
            const bool underlineLabels = options_.CodeUnderline && !options_.PrintCodes;
            rowDefinition_ =
                TableRowDefinition(geometry_.StubWidth, geometry_.ColumnPitch, cellCount, underlineLabels);
            std::string rtf =
                rowDefinition_ + CellParagraph(CellAlign::Left) + key + CellEnd() + justification;
            // Adds its breaks to rtf, so it must run just before the label it pushes down. In a
            // header of 480 with lines of 240, a label of one line gets one break and a label of
            // two lines none.
            auto pad = [&](int height) {
                if (!options_.BottomJustification) return;
                for (int n = PadLineCount(headerHeight, height, lineHeight); n > 0; --n)
                    rtf += CellLineBreak();
            };
            for (int j = firstColumn; j <= lastColumn; ++j) {
                pad(labelHeights[static_cast<size_t>(j - firstColumn)]);
                rtf += Plain(table.ColumnCategories[static_cast<size_t>(j)].Label) + CellEnd();
            }
            if (hasTotals) {
                // "Totals" is taken as one line high; its width was measured with the columns.
                pad(lineHeight);
                rtf += "Totals" + CellEnd();
            }
            table_.Text(rtf + CellRowEnd());
            w.PagePosition += headerHeight;

            if (options_.PrintCodes) {
                rowDefinition_ = TableRowDefinition(geometry_.StubWidth, geometry_.ColumnPitch, cellCount,
                                                    options_.CodeUnderline);
                rtf = rowDefinition_ + CellParagraph(CellAlign::Left) + CellEnd() + justification;
                for (int j = firstColumn; j <= lastColumn; ++j)
                    rtf += Plain(table.ColumnCategories[static_cast<size_t>(j)].Code) + CellEnd();
                // Totals has no code, but its cell must still be closed to keep the row in step
                // with its definition.
                if (hasTotals) rtf += CellEnd();
                table_.Text(rtf + CellRowEnd());
                w.PagePosition += lineHeight;
            }

            // Data rows: a spacer row, then one table row per content line.
            rowDefinition_ = TableRowDefinition(geometry_.StubWidth, geometry_.ColumnPitch, cellCount, false);
            // Each row's stub texts are worked out once, then matched to its content lines by line
            // number. Lines that are not shown are skipped in both the stubs and the values.
            for (int i = firstRow; i <= lastRow; ++i) {
                PrintSpacerRow(cellCount);
                const std::vector<std::string> stubs =
                    RowStubLines(StubText(table.RowCategories[static_cast<size_t>(i)]), layout);
                for (int line = 1; line <= 4; ++line) {
                    if (!layout.Shows(line)) continue;
                    PrintRowLabelCell(stubs[static_cast<size_t>(line)]);
                    std::string values;
                    for (int j = firstColumn; j <= lastColumn; ++j)
                        values += Plain(cells.Cell(i, j, line)) + CellEnd();
                    if (hasTotals) values += cells.RowTotal(i, line, layout) + CellEnd();
                    table_.CellRowOf(values);
                }
            }
            // Totals rows come once per column block, under the block that holds the last row.
            if (lastRow == rows - 1 && kind != TableKind::Residual) {
                PrintSpacerRow(cellCount);
                for (const auto& totals : cells.TotalsRows(layout)) {
                    PrintRowLabelCell(totals.Stub);
                    std::string values;
                    // totals.Cells covers the whole table, so j is the table's column number and
                    // not a place within the block.
                    for (int j = firstColumn; j <= lastColumn; ++j)
                        values += totals.Cells[static_cast<size_t>(j)] + CellEnd();
                    if (hasTotals) values += totals.Total + CellEnd();
                    table_.CellRowOf(values);
                }
            }
            // The block was set in the table font; text after it goes back to the results font,
            // also when the method returns on the next line.
            table_.Text(BodyFontRTF(2.0 * resultsFontSize_));

            if (lastColumn >= columns - 1 && lastRow >= rows - 1) return;
            table_.NewPage();
            // All rows of the current columns are finished before the next columns begin. Two
            // column blocks and two row blocks print as left top, left bottom, right top, right
            // bottom.
            if (lastRow < rows - 1) {
                firstRow = lastRow + 1;
                continue;
            }
            // The next column block; with the ecology option too, so that no
            // column of a wide table is lost.
            firstColumn = lastColumn + 1;
            // Leaves the row loop, so the next column block starts again at row 0.
            break;
        }
    }
}

// Uses the reserve set by the latest PrintTable, so a call without a table before it has no
// fitting value to test.
void CrosstabPrinter::PrintStatisticsBlock(const std::vector<StatisticsLine>& lines) {
    // The block's room is reserved while saving paper too.
    if (!table_.RoomOnPage(statsReserveLines_)) table_.NewPage();
    table_.BlankLines(2);
    // The right part starts at a tab stop of 4320 twips, three inches; a line without a right part
    // gets no tab.
    table_.Stops({{4320, CellAlign::Left}});
    for (const StatisticsLine& line : lines)
        table_.Line(Plain(line.Left) + (line.Right.empty() ? std::string() : Indented(Plain(line.Right))));
}

void CrosstabPrinter::PrintInteraction(const CrosstabTable& table, const CrosstabHeadings& headings,
                                       int decimalPlaces) {
    // Run before the first value row and again after each page change. It sets the caption stops,
    // prints the captions and ends by setting the value stops, so the rows that follow it line up.
    auto heading = [&] {
        table_.Line(Plain(InteractionHeading(table.Rows(), table.Columns())));
        if (headings.HasControl)
            table_.Line(Plain("Controlling For: " + headings.ControlLabel + " (" + headings.ControlCode +
                              "=" + headings.ControlCategoryLabel + ")"));
        table_.BlankLines(1);
        table_.Stops({{2880, CellAlign::Left},
                      {4680, CellAlign::Left},
                      {6480, CellAlign::Left},
                      {8280, CellAlign::Left}});
        // The empty second field keeps the later captions in their columns; "Interaction" stands
        // in that place on the next line.
        table_.Row({"2x2 Table Specification", "", "Standard", "Standardized", "Two-Tailed"});
        table_.UnderlinedRow({"Rows  With  Columns", "Interaction", "Error", "Interaction", "Probability"});
        // The values stand right-aligned 720 twips right of the captions.
        table_.Stops({{3600, CellAlign::Right},
                      {5400, CellAlign::Right},
                      {7200, CellAlign::Right},
                      {9000, CellAlign::Right}});
    };
    heading();
    // The lines are built in full before the loop, so a page change in between does not disturb
    // them.
    for (const InteractionLine& line : InteractionLines(table, decimalPlaces)) {
        if (!table_.Room(1)) {
            table_.NewPage();
            heading();
        }
        // The specification holds category codes, which are raw text and go through Plain; the
        // other fields are formatted numbers.
        table_.Row({Plain(line.Specification), line.Lambda, line.StandardError, line.Z, line.Probability});
    }
}

// Prints a message in place of a table. The CountPercent kind gives the plain "Crosstabs:" title,
// and the contents entry is made as for a real table.
void CrosstabPrinter::PrintNotice(const CrosstabHeadings& headings, const std::string& message) {
    WriteHeadingOnce();
    PrintTableTitle(TableTitle(TableKind::CountPercent, headings, false));
    PrintLine(message);
}

// May be the first output of all, so it too writes the pending heading; after PrintNotice has done
// so, the call does nothing.
void CrosstabPrinter::PrintLine(const std::string& text) {
    WriteHeadingOnce();
    table_.Line(Plain(text));
}
