/*
 * Turns measured columns, cells and texts into RTF and sends it through the results writer. In a
 * tab-stop table the heading stops and value stops are worked out from the same layout, and each
 * new list of stops starts a paragraph, so the value stops go out only after the heading row.
 * Table rows with borders are either written in one call or put together by the caller from string
 * pieces: definition, cell paragraphs, cell ends, row end, in that order. The fragment functions
 * only return text; page position and page room stay with the writer's state, which the table
 * shares by reference.
 */
#include "analysis/procedures/ResultsTable.h"

#include <algorithm>
#include <cctype>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/TableFormats.h"
#include "base/NumberText.h"
#include "base/RtfText.h"

namespace {

const char* AlignLetter(CellAlign align) {
    switch (align) {
    case CellAlign::Left:
        return "l";
    case CellAlign::Centre:
        return "c";
    case CellAlign::Right:
        return "r";
    case CellAlign::Justified:
        return "j";
    }
    // Reached only by a value outside the enum; left is also RTF's own default.
    return "l";
}

// Positions are summed as doubles and made whole only at the end, so fractions of the label width
// or gap do not add up from column to column.
int32_t Whole(double twips) {
    return CLngClamped(twips);
}

} // namespace

// Both widths are kept because the value stops need the difference: a heading of 900 over values
// of 600 gives Width 900 and ValueWidth 600.
TableColumn ColumnLayout::Measured(std::string heading, int32_t headingWidth, int32_t widest) {
    TableColumn column;
    column.Heading = std::move(heading);
    column.ValueWidth = widest;
    column.Width = std::max(headingWidth, widest);
    return column;
}

// x is the right edge of the column before, at first the label's. With a label of 2000, a gap of
// 100 and a width of 900, the stop is 2100 for a left heading, 2550 for a centred one and 3000 for
// a right one; the next column then starts from 3000.
std::vector<TabStop> HeadingStops(const ColumnLayout& layout, bool* edgeStop) {
    std::vector<TabStop> stops;
    double x = layout.LabelWidth;
    for (const TableColumn& c : layout.Columns) {
        double position = x + layout.Gap + c.Width;
        if (layout.Justification == CellAlign::Left) position = x + layout.Gap;
        if (layout.Justification == CellAlign::Centre)
            position = x + layout.Gap + (layout.WholeHalfWidth ? Whole(c.Width / 2.0) : c.Width / 2.0);
        stops.push_back({Whole(position), layout.Justification});
        x += layout.Gap + c.Width;
    }
    // A right-justified heading already ends at the table's edge. A left or centred one ends
    // sooner, so an extra stop lets an empty underlined cell carry the rule on to the edge.
    bool edge = false;
    if (layout.Justification != CellAlign::Right && !layout.Columns.empty()) {
        const TableColumn& last = layout.Columns.back();
        if (layout.Edge == EdgeStop::BeforeEdge) {
            stops.push_back({Whole(x) - 1, CellAlign::Right});
            edge = true;
        } else if (last.ValueWidth == last.Width) {
            stops.push_back({Whole(x), CellAlign::Right});
            edge = true;
        }
    }
    if (edgeStop) *edgeStop = edge;
    return stops;
}

// Uses the same running x as HeadingStops, so the columns agree. For a label of 2000, a gap of
// 100, a width of 900 and values of 600, the stop is 2700 under a left heading, 2850 under a
// centred one (shift 150) and 3000 under a right one.
std::vector<TabStop> ValueStops(const ColumnLayout& layout) {
    std::vector<TabStop> stops;
    double x = layout.LabelWidth;
    for (const TableColumn& c : layout.Columns) {
        // Values as wide as the column or wider get no shift, so a centred column's stop never
        // passes its right edge. An odd difference is cut: 301 gives 150.
        const int32_t shift = c.ValueWidth < c.Width ? (c.Width - c.ValueWidth) / 2 : 0;
        double position = x + layout.Gap + c.Width;
        if (layout.Justification == CellAlign::Left) position = x + layout.Gap + c.ValueWidth;
        if (layout.Justification == CellAlign::Centre) position = x + layout.Gap + c.Width - shift;
        stops.push_back({Whole(position), CellAlign::Right});
        x += layout.Gap + c.Width;
    }
    return stops;
}

// Whatever is not exactly "l", "c" or "j" becomes right, including an empty text and capital
// letters.
CellAlign AlignOfLetter(std::string_view letter) {
    if (letter == "l") return CellAlign::Left;
    if (letter == "c") return CellAlign::Centre;
    if (letter == "j") return CellAlign::Justified;
    return CellAlign::Right;
}

std::string LetterOfAlign(CellAlign align) {
    return AlignLetter(align);
}

std::string Plain(std::string_view text) {
    return EscapeRtfText(text);
}

std::string PlainCell(std::string_view text) {
    return TableCellText(text);
}

// The blank after a control word ends it and is not shown; without it, text starting with a letter
// or digit would be read as part of the word.
std::string Underlined(std::string_view rtf) {
    return "\\ul " + std::string(rtf) + "\\ulnone ";
}

std::string Indented(std::string_view rtf) {
    return "\\tab " + std::string(rtf);
}

std::string Cells(std::initializer_list<std::string_view> cells) {
    std::string text;
    // An empty first cell still counts as a cell, so the second one lands on the first stop.
    bool first = true;
    for (std::string_view cell : cells) {
        if (!first) text += "\\tab ";
        text += cell;
        first = false;
    }
    return text;
}

std::string Cells(const std::vector<std::string>& cells) {
    std::string text;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) text += "\\tab ";
        text += cells[i];
    }
    return text;
}

// The writer is not owned and must outlive the table.
ResultsTable::ResultsTable(ResultsWriter& writer) : writer_(writer) {}

// The two lists run in parallel: entry i of both describes the same stop.
void ResultsTable::Stops(const std::vector<TabStop>& stops) {
    std::vector<int32_t> positions;
    std::vector<std::string> alignments;
    for (const TabStop& stop : stops) {
        positions.push_back(stop.Position);
        alignments.emplace_back(AlignLetter(stop.Align));
    }
    writer_.PrintResults(writer_.SetTabStops(positions, alignments));
}

void ResultsTable::Text(std::string_view rtf) {
    writer_.PrintResults(rtf);
}

void ResultsTable::Line(std::string_view rtf) {
    if (!rtf.empty()) writer_.PrintResults(rtf);
    writer_.EndLine();
}

void ResultsTable::BlankLines(int count) {
    for (int i = 0; i < count; ++i)
        writer_.EndLine();
}

void ResultsTable::Row(const std::vector<std::string>& cells) {
    Line(Cells(cells));
}

void ResultsTable::RowText(const std::vector<std::string>& cells) {
    Text(Cells(cells));
}

// The underline takes in the tabs between the cells, so the rule runs unbroken across the gaps.
void ResultsTable::UnderlinedRow(const std::vector<std::string>& cells) {
    Line(Underlined(Cells(cells)));
}

void ResultsTable::UnderlinedLine(std::string_view rtf) {
    Line(Underlined(rtf));
}

void ResultsTable::IndentedLine(std::string_view rtf) {
    Line(Indented(rtf));
}

void ResultsTable::LabelLines(const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Text(lines[i]);
        if (i + 1 < lines.size()) writer_.EndLine();
    }
}

void ResultsTable::Footnote(std::string_view rtf) {
    BlankLines(1);
    Line(rtf);
}

// The empty first cell stands over the label column. The last empty cell is added only when
// HeadingStops made a stop for it; otherwise its tab would run past the last stop. The value stops
// stay in force for the rows the caller writes next.
void ResultsTable::ColumnHeading(const ColumnLayout& layout) {
    bool edge = false;
    Stops(HeadingStops(layout, &edge));
    std::vector<std::string> cells{""};
    for (const TableColumn& c : layout.Columns)
        cells.push_back(c.Heading);
    if (edge) cells.emplace_back();
    UnderlinedRow(cells);
    Stops(ValueStops(layout));
}

// Boundaries and cells are matched by order and their counts are not compared, so the caller gives
// one boundary for each cell.
void ResultsTable::CellRow(const std::vector<CellBoundary>& boundaries, const std::vector<TableCell>& cells) {
    std::string row = "\\trowd\\trgaph0\\trleft-0 ";
    for (const CellBoundary& b : boundaries) {
        // Border words belong to the next \cellx, so they must come before it. The edge is a
        // position, not a width: two cells of 1000 twips end at 1000 and 2000.
        if (b.RuleRight) row += "\\clbrdrr\\brdrs\\brdrw20";
        if (b.RuleBelow) row += "\\clbrdrb\\brdrs\\brdrw20";
        row += "\\cellx" + IntegerText(b.Right);
    }
    row += "\\pard \\widctlpar\\intbl \\pard ";
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // Paragraph settings carry over from cell to cell, so left, right, right writes an
        // alignment for the first two cells only. \pard clears the table mark as well, hence
        // \intbl again; the first cell needs no \pard because the definition ends with one.
        if (i == 0 || cells[i].Align != cells[i - 1].Align)
            row += std::string(i == 0 ? "" : "\\pard ") + "\\intbl \\q" + AlignLetter(cells[i].Align) + " ";
        row += cells[i].Text + "\\cell ";
    }
    writer_.PrintResults(row);
    writer_.EndTableRow();
}

bool ResultsTable::Room(int lines) const {
    return writer_.RoomForLines(lines);
}

void ResultsTable::NewPage() {
    writer_.NewResultsPage();
}

// Room is asked once, before the heading, so a block taller than a page gets one new page and no
// more.
void ResultsTable::KeepRoom(int lines, const std::function<void()>& heading) {
    if (Room(lines)) return;
    NewPage();
    if (heading) heading();
}

std::string UnderlineOn() {
    return "\\ul ";
}

std::string UnderlineOff() {
    return "\\ulnone ";
}

std::string LineEnds(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "\\par ";
    return text;
}

// Gives the same definition that CellRow writes, so a change to one belongs in the other too.
std::string CellRowDefinition(const std::vector<CellBoundary>& boundaries) {
    std::string row = "\\trowd\\trgaph0\\trleft-0 ";
    for (const CellBoundary& b : boundaries) {
        if (b.RuleRight) row += "\\clbrdrr\\brdrs\\brdrw20";
        if (b.RuleBelow) row += "\\clbrdrb\\brdrs\\brdrw20";
        row += "\\cellx" + IntegerText(b.Right);
    }
    return row + "\\pard \\widctlpar\\intbl \\pard ";
}

std::string EmptyCellRowDefinition(int cells) {
    std::string row = "\\trowd";
    for (int i = 0; i < cells; ++i)
        row += "\\cellx0";
    return row + "\\pard \\widctlpar\\intbl \\pard ";
}

std::string CellParagraph(CellAlign align) {
    return std::string("\\intbl \\q") + AlignLetter(align) + " ";
}

std::string NextCellParagraph(CellAlign align) {
    return "\\pard " + CellParagraph(align);
}

// An empty letter leaves a bare \q, which names no alignment, so the paragraph keeps the default
// that \pard restored.
std::string NextCellParagraph(std::string_view letter) {
    return "\\pard \\intbl \\q" + std::string(letter) + " ";
}

std::string InTable() {
    return "\\intbl ";
}

std::string CellEnd() {
    return "\\cell ";
}

std::string CellLineBreak() {
    return "\\line ";
}

// The closing \pard takes the text that follows out of the table.
std::string CellRowEnd() {
    return "\\intbl \\row\\pard ";
}

std::string CellLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += CellLineBreak();
        text += lines[i];
    }
    return text;
}

// The comparison is strict: with the page bottom at 15000, a footnote of 500, the position at
// 14000 and two lines of 250, the lines end at exactly 14500 and do not fit here, while RoomOnPage
// accepts them. The sums are widened to 64 bits before multiplying, so a large line count does not
// overflow.
bool ResultsTable::RoomBelow(int lines) const {
    const ResultsWriterState& w = writer_.State();
    if (w.EcologyFlag != 0) return true;
    const int64_t bottom = static_cast<int64_t>(w.PageBottom) - w.FootnoteHeight;
    return static_cast<int64_t>(w.PagePosition) + static_cast<int64_t>(lines) * w.LineHeight < bottom;
}

bool ResultsTable::RoomOnPage(int lines) const {
    const ResultsWriterState& w = writer_.State();
    return static_cast<int64_t>(w.PagePosition) + static_cast<int64_t>(lines) * w.LineHeight +
               w.FootnoteHeight <=
           w.PageBottom;
}

void ResultsTable::TextLine(std::string_view rtf) {
    if (!rtf.empty()) writer_.PrintResults(rtf);
    writer_.EndTextLine();
}

void ResultsTable::CellRowOf(std::string_view rtf) {
    writer_.PrintResults(rtf);
    writer_.EndTableRow();
}

std::string ShownText(std::string_view rtf) {
    std::string shown;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        // Only bare braces reach this test; an escaped one is consumed together with its backslash
        // below.
        if (c == '{' || c == '}') continue;
        if (c != '\\' || i + 1 >= rtf.size()) {
            shown += c;
            continue;
        }
        const char next = rtf[i + 1];
        // Two hex digits make one byte: \'e9 gives 14 * 16 + 9 = 233. A character that is not a
        // hex digit counts as zero.
        if (next == '\'' && i + 3 < rtf.size()) {
            const auto hex = [](char h) {
                if (h >= '0' && h <= '9') return h - '0';
                if (h >= 'a' && h <= 'f') return h - 'a' + 10;
                if (h >= 'A' && h <= 'F') return h - 'A' + 10;
                return 0;
            };
            shown += static_cast<char>(hex(rtf[i + 2]) * 16 + hex(rtf[i + 3]));
            i += 3;
        } else if (std::isalpha(static_cast<unsigned char>(next))) {
            // A control word is its letters, an optional minus, digits and at most one blank, so
            // "\fs20 Mean" shows "Mean" and a second blank would be kept. \tab and \par leave
            // nothing behind. i stops on the last character consumed because the loop steps on by
            // one.
            std::size_t j = i + 1;
            while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j])))
                ++j;
            if (j < rtf.size() && rtf[j] == '-') ++j;
            while (j < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[j])))
                ++j;
            if (j < rtf.size() && rtf[j] == ' ') ++j;
            i = j - 1;
        } else {
            shown += next;
            ++i;
        }
    }
    return shown;
}

void ResultsTable::PageHeading(const std::string& expandedTitle) {
    // The fields must be filled in first, since the heading is read from the writer's state right
    // after.
    writer_.ReplaceHeadingFields(expandedTitle);
    writer_.PrintResults(writer_.State().PageHeadingRTF);
}

// A row definition's start followed by its cells' rules and right edges.
static std::string RowOfCells(std::string row, const std::vector<CellBoundary>& boundaries) {
    for (const CellBoundary& b : boundaries) {
        if (b.RuleRight) row += "\\clbrdrr\\brdrs\\brdrw20";
        if (b.RuleBelow) row += "\\clbrdrb\\brdrs\\brdrw20";
        row += "\\cellx" + IntegerText(b.Right);
    }
    return row + "\\pard \\widctlpar\\intbl \\pard ";
}

// RTF applies the gap on both sides of a cell, so 60 keeps the texts of neighbouring cells 120
// twips apart.
std::string SpacedCellRowDefinition(int32_t gap, const std::vector<CellBoundary>& boundaries) {
    return RowOfCells("\\trowd \\trgaph" + IntegerText(gap) + " ", boundaries);
}

// Moving the row left by the half gap puts the first cell's text back on the margin: 108 gives
// \trgaph108\trleft-108. The minus sign is written here, so halfGap must not be negative; zero
// gives the same text as CellRowDefinition.
std::string GappedCellRowDefinition(const std::vector<CellBoundary>& boundaries, int32_t halfGap) {
    const std::string gap = IntegerText(halfGap);
    return RowOfCells("\\trowd\\trgaph" + gap + "\\trleft-" + gap + " ", boundaries);
}

// For 21.5 half points, Truncated writes 21 and AsNumber keeps the fraction. Nearest returns at
// once because BodyFontRTF supplies the whole font text, not just the size.
std::string PlainFont(double halfPoints, HalfPoints written) {
    std::string size;
    switch (written) {
    case HalfPoints::Nearest:
        return BodyFontRTF(halfPoints);
    case HalfPoints::Truncated:
        size = IntegerText(static_cast<int64_t>(halfPoints));
        break;
    case HalfPoints::AsNumber:
        size = NumberToText(halfPoints);
        break;
    }
    return "\\plain \\f0\\fs" + size + " ";
}

void ResultsTable::PageBreak() {
    writer_.PrintResults("\\page ");
}

std::string NextCellParagraph() {
    return "\\pard " + InTable();
}

std::string CellAlignment(CellAlign align) {
    return std::string("\\q") + AlignLetter(align) + " ";
}

// The letter becomes part of the control word: "l" with 200 gives \li200.
std::string SideIndent(std::string_view letter, int32_t twips) {
    return "\\" + std::string(letter) + "i" + IntegerText(twips) + " ";
}
