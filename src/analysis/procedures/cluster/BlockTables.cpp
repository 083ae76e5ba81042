#include "analysis/procedures/cluster/BlockTables.h"

#include <algorithm>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/ProcedureFrame.h"
#include "analysis/procedures/TableFormats.h"
#include "base/NumberText.h"

namespace {

constexpr const char* kBottomBorder = "\\clbrdrb\\brdrs\\brdrw20";
constexpr const char* kRowStart = "\\trowd\\trgaph0\\trleft-0 ";
constexpr const char* kRowEnd = "\\pard \\widctlpar\\intbl \\pard ";

} // namespace

bool PrintBlockTable(ResultsWriter& writer, ProcedureFrame& frame, const BlockLayout& layout,
                     const BlockTable& t) {
    ResultsWriterState& w = writer.State();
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
    const auto line = [&](const std::string& text) {
        writer.PrintResults(text);
        writer.EndLine();
    };
    const auto font = [&](float size) { writer.PrintResults(BodyFontRTF(2.0 * size)); };
    const auto definition = [&](int c1, int c2, bool heading) {
        std::string def = kRowStart;
        if (!heading) def += "\\clbrdrr\\brdrs\\brdrw20";
        def += "\\cellx" + IntegerText(labelWidth + 100);
        int32_t x = labelWidth + 100;
        for (int c = c1; c <= c2; ++c) {
            x += pitch;
            def += std::string(heading ? kBottomBorder : "") + "\\cellx" + IntegerText(x);
        }
        return def + kRowEnd;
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
            writer.NewResultsPage();
            firstLayout = false;
            r2 = fit();
        }
        font(layout.TitleFontSize);
        writer.EndLine();
        writer.EndLine();
        line("\\ul " + t.Title + "\\ulnone ");
        writer.EndLine();
        font(layout.FontSize);
        std::string heading =
            definition(c1, c2, true) + "\\intbl \\ql " + t.Corner + "\\cell \\pard \\intbl \\qr ";
        for (int c = c1; c <= c2; ++c)
            heading += t.Heading(c) + "\\cell ";
        writer.PrintResults(heading);
        writer.EndTableRow();
        const std::string plain = definition(c1, c2, false);
        int32_t right = labelWidth + 100 + (c2 - c1 + 1) * pitch;
        for (int r = r1; r <= r2; ++r) {
            if (t.GroupBefore) {
                const std::string group = t.GroupBefore(r);
                if (!group.empty()) {
                    writer.PrintResults(std::string(kRowStart) + "\\cellx" + IntegerText(right) + kRowEnd +
                                        "\\intbl \\qj \\ul " + group + "\\ulnone \\cell \\pard \\intbl ");
                    writer.EndTableRow();
                }
            }
            std::string row = plain + "\\intbl \\qj " + t.RowLabel(r) + "\\cell \\pard \\intbl \\qr ";
            for (int c = c1; c <= c2; ++c)
                row += t.Cell(r, c) + "\\cell ";
            writer.PrintResults(row);
            writer.EndTableRow();
            if (frame.Stopped()) return false;
        }
        font(layout.FontSize);
        if (c2 == t.Columns && r2 == t.Rows) return true;
        writer.NewResultsPage();
        if (r2 < t.Rows) {
            r1 = r2 + 1;
        } else {
            r1 = 1;
            c1 = c2 + 1;
        }
    }
}
