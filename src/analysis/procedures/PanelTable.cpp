/*
 * Prints a table in panels of columns and blocks of rows, with all texts supplied by the table's
 * callbacks. PrintPanelTable makes one PanelPrinter, which settles the column pitch first, since
 * both the panel size and the cell boundaries depend on it. Print then walks the panels and
 * repeats the title and headers at each page break. With counted blocks the last row of a block is
 * worked out before its heading is printed; with flowing rows the position is tested before each
 * row. Both ways read and move the page position kept in the writer's state.
 */
#include "analysis/procedures/PanelTable.h"

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/ResultsTable.h"
#include "analysis/procedures/TableFormats.h"

namespace {

// Decides which rules RowDefinition draws: vertical for a body row, below the value cells for the
// last header row, none for the other headers.
enum class RowKind { Header, LastHeader, Body };

// The row's cells: the label, the statistic cell, the value columns. A body
// row rules the label cell's right side (or the next cell's: its left); the
// last header row rules the value cells below.
std::string RowDefinition(const PanelTable& t, int32_t pitch, int c1, int c2, RowKind kind) {
    const bool body = kind == RowKind::Body;
    std::vector<CellBoundary> cells;
    cells.push_back({t.LabelWidth, body && t.RuleOnLabel, false});
    // Carries the vertical rule to the next cell pushed and is cleared there, so one cell takes
    // it: the statistic cell when there is one, otherwise the first value column.
    bool ruleNext = body && !t.RuleOnLabel;
    int32_t x = t.LabelWidth + t.SecondWidth;
    if (t.SecondWidth > 0) {
        cells.push_back({x, ruleNext, false});
        ruleNext = false;
    }
    for (int c = c1; c <= c2; ++c) {
        x += pitch;
        cells.push_back({x, ruleNext, kind == RowKind::LastHeader});
        ruleNext = false;
    }
    return CellRowDefinition(cells);
}

// The label and statistic cells of a row; the value cells follow, right aligned.
std::string RowStart(const PanelTable& t, CellAlign labelAlign, const std::string& label,
                     CellAlign secondAlign, const std::string& second) {
    // Without a statistic cell the paragraph opened after the label already belongs to the first
    // value column, so it has to be right aligned whatever the caller asked.
    if (t.SecondWidth == 0) secondAlign = CellAlign::Right;
    std::string text = CellParagraph(labelAlign) + label + CellEnd() + NextCellParagraph(secondAlign);
    if (t.SecondWidth > 0) text += second + CellEnd();
    if (secondAlign != CellAlign::Right) text += NextCellParagraph(CellAlign::Right);
    return text;
}

// Serves one table: broken_ and the measured sizes are not reset between calls of Print. It keeps
// references to the writer, the table and the stop test, which must outlive it.
class PanelPrinter {
public:
    PanelPrinter(ResultsWriter& writer, const PanelTable& t, const std::function<bool()>& stopped)
        : writer_(writer), table_(writer), w_(writer.State()), t_(t), stopped_(stopped) {}

    bool Print();

private:
    bool Counted() const { return t_.Paging == PanelPaging::CountedBlocks; }
    int PanelFirstRow(int c1) const;
    int BlockEnd(int r1);
    bool PageFull() const;
    void PrintTop(int c1, int c2);
    bool PrintRow(int r, int c1, int c2, const std::string& definition);

    ResultsWriter& writer_;
    ResultsTable table_;
    // The writer's live state, not a copy, so page positions are current after each row or new
    // page.
    ResultsWriterState& w_;
    const PanelTable& t_;
    const std::function<bool()>& stopped_;
    int32_t WidestPitch() const;

    int32_t pitch_ = 0;
    // Printed lines one table row takes, its spacer included.
    int rowLines_ = 1;
    int32_t rowHeight_ = 1; // FlowingRows: a line's height as the table starts
    // Set once a block has been moved to a new page for lack of room, so that this happens at most
    // once a table.
    bool broken_ = false;
};

// For a panel starting at column 6 with FirstRow 1, the rows begin at 7 below the diagonal, at 6
// from the diagonal, and at 1 in a rectangle.
int PanelPrinter::PanelFirstRow(int c1) const {
    switch (t_.Shape) {
    case PanelShape::BelowDiagonal:
        return std::max(t_.FirstRow, c1 + 1);
    case PanelShape::FromDiagonal:
        return std::max(t_.FirstRow, c1);
    case PanelShape::Rectangle:
        break;
    }
    return t_.FirstRow;
}

// The last row of a counted block from `r1`; the first block that does not
// fit what is left of the page moves to a new one.
int PanelPrinter::BlockEnd(int r1) {
    // Without page limits the whole table is one block.
    if (w_.EcologyFlag != 0) return t_.LastRow;
    const auto fitting = [&] {
        // With the bottom at 14000, no footnotes, the position at 2000, lines of 240 and 4
        // reserved lines, 14000 - 2000 - 240 - 960 leaves 10800. One-line rows of 240 then give 45
        // rows, so a block from row 1 ends at row 45. The 64-bit sums keep large line counts from
        // overflowing.
        const int64_t room = static_cast<int64_t>(w_.PageBottom) - w_.FootnoteHeight - w_.PagePosition -
                             w_.MeasuredLineHeight - static_cast<int64_t>(t_.ReservedLines) * w_.LineHeight;
        const int64_t per = std::max<int64_t>(1, static_cast<int64_t>(rowLines_) * w_.MeasuredLineHeight);
        return static_cast<int>(std::min<int64_t>(r1 + room / per - 1, t_.LastRow));
    };
    int re = fitting();
    // The count is repeated after the page break because the position has changed.
    if (re < t_.LastRow && !broken_) {
        broken_ = true;
        table_.NewPage();
        re = fitting();
    }
    // The count can fall below r1 when there is no room left; a block still takes its first row,
    // so the paging moves on.
    return std::max(re, r1);
}

// FlowingRows: whether the next row would run past the page.
bool PanelPrinter::PageFull() const {
    return w_.EcologyFlag == 0 &&
           w_.PagePosition + rowLines_ * rowHeight_ > w_.PageBottom - w_.FootnoteHeight;
}

void PanelPrinter::PrintTop(int c1, int c2) {
    table_.Text(t_.TitleFont);
    table_.BlankLines(2);
    table_.UnderlinedLine(t_.Title);
    table_.BlankLines(1);
    table_.Text(t_.BodyFont);
    for (std::size_t k = 0; k < t_.Headers.size(); ++k) {
        // The last header row alone carries HeadLabel and the rule above the body.
        const bool last = k + 1 == t_.Headers.size();
        std::string row =
            RowDefinition(t_, pitch_, c1, c2, last ? RowKind::LastHeader : RowKind::Header) +
            RowStart(t_, CellAlign::Left, last ? t_.HeadLabel : std::string(), CellAlign::Right, "");
        for (int c = c1; c <= c2; ++c)
            row += t_.Headers[k](c) + CellEnd();
        table_.CellRowOf(row);
    }
}

bool PanelPrinter::PrintRow(int r, int c1, int c2, const std::string& definition) {
    // The blank row uses the body row's definition, so the vertical rule runs through it unbroken.
    if (t_.Spacer) {
        std::string blank =
            definition +
            RowStart(t_, CellAlign::Left, "", t_.SpacerCentred ? CellAlign::Centre : CellAlign::Right, "");
        for (int c = c1; c <= c2; ++c)
            blank += CellEnd();
        table_.CellRowOf(blank);
    }
    for (int line = 1; line <= t_.LinesPerRow; ++line) {
        std::string text =
            definition + RowStart(t_, CellAlign::Justified, t_.RowLabel(r, line), CellAlign::Right,
                                  t_.SecondWidth > 0 ? t_.Second(r, line) : std::string());
        for (int c = c1; c <= c2; ++c)
            text += t_.Cell(r, c, line) + CellEnd();
        table_.CellRowOf(text);
        // An empty stop function means the table cannot be interrupted; calling it unchecked would
        // throw.
        if (stopped_ && stopped_()) return false;
    }
    return true;
}

bool PanelPrinter::Print() {
    // Counted blocks are measured in the table's own font, and the height stays in the writer's
    // state afterwards. Flowing rows take the height already there.
    if (Counted()) w_.MeasuredLineHeight = writer_.MeasureText("A", t_.FontSize, w_.PrintableWidth);
    rowLines_ = t_.LinesPerRow + (t_.Spacer ? 1 : 0);
    rowHeight_ = std::max<int32_t>(w_.MeasuredLineHeight, 1);
    // An empty row range prints nothing, not even the title, and counts as success.
    if (t_.LastRow < t_.FirstRow) return true;
    const int32_t left = t_.LabelWidth + t_.SecondWidth;
    pitch_ = WidestPitch();
    const int perPanel = std::max(1, (w_.PrintableWidth - left) / pitch_);
    for (int c1 = 1; c1 <= t_.Columns; c1 += perPanel) {
        const int c2 = std::min(t_.Columns, c1 + perPanel - 1);
        int r = PanelFirstRow(c1);
        int blockEnd = t_.LastRow;
        if (Counted()) {
            blockEnd = BlockEnd(r);
        } else {
            if (c1 > 1 && w_.EcologyFlag == 0) table_.NewPage();
            // Title lines, header rows and the first body row must fit together, or the panel
            // starts on a new page.
            const int head = 6 + static_cast<int>(t_.Headers.size()) + rowLines_;
            if (w_.EcologyFlag == 0 &&
                w_.PagePosition + head * w_.LineHeight > w_.PageBottom - w_.FootnoteHeight)
                table_.NewPage();
        }
        PrintTop(c1, c2);
        const std::string definition = RowDefinition(t_, pitch_, c1, c2, RowKind::Body);
        for (; r <= t_.LastRow; ++r) {
            // Here a counted block always has broken_ set, because its end lies before LastRow, so
            // the BlockEnd call below does not break the page a second time. It must follow
            // NewPage to count from the new position.
            if (Counted() ? r > blockEnd : PageFull()) {
                if (Counted()) table_.Text(t_.TitleFont);
                table_.NewPage();
                if (Counted()) blockEnd = BlockEnd(r);
                PrintTop(c1, c2);
            }
            if (!PrintRow(r, c1, c2, definition)) return false;
        }
        table_.Text(t_.TitleFont);
        // Gives the next counted panel a fresh page; after the last panel the page is left open
        // for what follows.
        if (Counted() && c2 < t_.Columns) table_.NewPage();
    }
    return true;
}

// The column pitch the options give, widened so that no value and no word
// of a heading comes closer to its neighbour than the least column gap.
int32_t PanelPrinter::WidestPitch() const {
    int32_t widest = 0;
    const auto measure = [&](const std::string& rtf) {
        const std::string shown = ShownText(rtf);
        // Words are measured one by one, as a cell can wrap at blanks: "Mean square" needs the
        // width of its wider word, not of both.
        std::size_t start = 0;
        while (start < shown.size()) {
            std::size_t end = shown.find(' ', start);
            if (end == std::string::npos) end = shown.size();
            if (end > start)
                widest =
                    std::max(widest, writer_.MeasureTextWidth(shown.substr(start, end - start), t_.FontSize));
            start = end + 1;
        }
    };
    for (int c = 1; c <= t_.Columns; ++c) {
        for (const auto& header : t_.Headers)
            measure(header(c));
        // Starting from the column's own first row keeps cells outside the triangle from widening
        // the table. Each Cell measured here is asked for again when printed, so the callbacks
        // must give the same text twice.
        for (int r = PanelFirstRow(c); r <= t_.LastRow; ++r)
            for (int line = 1; line <= t_.LinesPerRow; ++line)
                measure(t_.Cell(r, c, line));
    }
    return PitchForWidest(t_.Pitch, widest);
}

} // namespace

// Spacing is cut to whole twips before the width is added: 0.1 and 0.75 inches give 144 + 1080 =
// 1224.
int32_t PanelPitch(float spacing, float width) {
    return static_cast<int32_t>(static_cast<int32_t>(spacing * 1440) + width * 1440);
}

bool PrintPanelTable(ResultsWriter& writer, const PanelTable& table, const std::function<bool()>& stopped) {
    return PanelPrinter(writer, table, stopped).Print();
}
