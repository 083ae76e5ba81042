#include "analysis/procedures/cluster/BlockTables.h"

#include <algorithm>
#include <vector>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/ProcedureFrame.h"
#include "analysis/procedures/ResultsTable.h"
#include "analysis/procedures/TableFormats.h"

bool PrintBlockTable(ResultsWriter& writer, ProcedureFrame& frame, const BlockLayout& layout,
                     const BlockTable& t) {
    ResultsWriterState& w = writer.State();
    ResultsTable table(writer);
    const auto labelWidth = static_cast<int32_t>(layout.LabelWidth * 1440);
    // Narrow CS and CW options widen the columns to their widest entry and a
    // blank before it.
    int32_t widest = 0;
    for (int c = 1; c <= t.Columns; ++c) {
        widest = std::max(widest, writer.MeasureTextWidth(t.Heading(c), layout.FontSize));
        for (int r = 1; r <= t.Rows; ++r)
            widest = std::max(widest, writer.MeasureTextWidth(t.Cell(r, c), layout.FontSize));
    }
    const int32_t pitch = PitchForWidest(
        static_cast<int32_t>(static_cast<int32_t>(layout.ColumnSpacing * 1440) + layout.ColumnWidth * 1440),
        widest);
    // At least one column a block and one row a page, so a narrow page or a
    // wide label column can never stall the table.
    const int perBlock = std::max(1, (w.PrintableWidth - labelWidth - 100) / std::max(pitch, 1));
    w.MeasuredLineHeight = static_cast<int16_t>(writer.MeasureText("A", layout.FontSize, w.PrintableWidth));
    const int32_t h = std::max<int32_t>(w.MeasuredLineHeight, 1);
    const auto font = [&](float size) { table.Text(BodyFontRTF(2.0 * size)); };
    // The heading row rules its value cells below, a body row its label cell
    // on the right.
    const auto boundaries = [&](int c1, int c2, bool heading) {
        std::vector<CellBoundary> cells{{labelWidth + 100, !heading, false}};
        int32_t x = labelWidth + 100;
        for (int c = c1; c <= c2; ++c) {
            x += pitch;
            cells.push_back({x, false, heading});
        }
        return cells;
    };
    bool firstLayout = true;
    int c1 = 1;
    int r1 = 1;
    while (true) {
        const int c2 = std::min(t.Columns, c1 + perBlock - 1);
        const auto fit = [&] {
            if (w.EcologyFlag != 0) return t.Rows;
            const int32_t room = w.PageBottom - w.FootnoteHeight - w.PagePosition - h;
            const int rows = std::max(1, static_cast<int>((room - 4 * w.LineHeight) / h));
            return std::min(t.Rows, r1 + rows - 1);
        };
        int r2 = fit();
        if (r2 < t.Rows && firstLayout) {
            table.NewPage();
            firstLayout = false;
            r2 = fit();
        }
        font(layout.TitleFontSize);
        table.BlankLines(2);
        table.UnderlinedLine(t.Title);
        table.BlankLines(1);
        font(layout.FontSize);
        std::vector<TableCell> heading{{t.Corner, CellAlign::Left}};
        for (int c = c1; c <= c2; ++c)
            heading.push_back({t.Heading(c), CellAlign::Right});
        table.CellRow(boundaries(c1, c2, true), heading);
        const std::vector<CellBoundary> plain = boundaries(c1, c2, false);
        int32_t right = labelWidth + 100 + (c2 - c1 + 1) * pitch;
        for (int r = r1; r <= r2; ++r) {
            if (t.GroupBefore) {
                const std::string group = t.GroupBefore(r);
                if (!group.empty())
                    table.CellRowOf(CellRowDefinition({{right}}) + CellParagraph(CellAlign::Justified) +
                                    Underlined(group) + CellEnd() + NextCellParagraph());
            }
            std::vector<TableCell> row{{t.RowLabel(r), CellAlign::Justified}};
            for (int c = c1; c <= c2; ++c)
                row.push_back({t.Cell(r, c), CellAlign::Right});
            table.CellRow(plain, row);
            if (frame.Stopped()) return false;
        }
        font(layout.FontSize);
        if (c2 == t.Columns && r2 == t.Rows) return true;
        table.NewPage();
        if (r2 < t.Rows) {
            r1 = r2 + 1;
        } else {
            r1 = 1;
            c1 = c2 + 1;
        }
    }
}
