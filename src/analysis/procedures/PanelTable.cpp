#include "analysis/procedures/PanelTable.h"

#include <algorithm>

#include "analysis/output/ResultsWriter.h"
#include "base/NumberText.h"

namespace {

constexpr const char* kRowPrefix = "\\trgaph0\\trleft-0 ";

std::string FontText(float size) {
    return "\\plain \\f0\\fs" + IntegerText(static_cast<int64_t>(2 * size)) + " ";
}

std::string RowDefinition(const PanelTable& t, int j1, int je, int32_t step, bool heading) {
    std::string row = std::string("\\trowd") + kRowPrefix;
    int32_t x = t.LabelWidth;
    if (t.StatisticCell) {
        row += "\\cellx" + IntegerText(x);
        x += 600;
        if (!heading) row += "\\clbrdrr\\brdrs\\brdrw20";
        row += "\\cellx" + IntegerText(x);
    } else {
        x += 600;
        if (!heading) row += "\\clbrdrr\\brdrs\\brdrw20";
        row += "\\cellx" + IntegerText(x);
    }
    for (int j = j1; j <= je; ++j) {
        x += step;
        if (heading) row += "\\clbrdrb\\brdrs\\brdrw20";
        row += "\\cellx" + IntegerText(x);
    }
    return row + "\\pard \\widctlpar\\intbl \\pard ";
}

bool PrintBlock(ResultsWriter& writer, const PanelTable& t, const PanelLayout& layout, int j1, int je, int r1,
                int re, int32_t step, const std::function<bool()>& stopped) {
    const std::string font = FontText(layout.FontSize);
    writer.PrintResults(font);
    writer.EndLine();
    writer.EndLine();
    writer.PrintResults("\\ul " + t.Title + "\\ulnone ");
    writer.EndLine();
    writer.EndLine();
    writer.PrintResults(font);
    std::string head =
        RowDefinition(t, j1, je, step, true) + "\\intbl \\ql " + t.HeadLabel + "\\cell \\pard \\intbl \\qr ";
    if (t.StatisticCell) head += "\\cell ";
    for (int j = j1; j <= je; ++j)
        head += t.Head(j) + "\\cell ";
    writer.PrintResults(head);
    writer.EndTableRow();
    const std::string body = RowDefinition(t, j1, je, step, false);
    for (int r = r1; r <= re; ++r) {
        if (t.BlankRow) {
            std::string blank = body + "\\intbl \\ql \\cell \\pard \\intbl \\qc \\cell \\pard \\intbl \\qr ";
            for (int j = j1; j <= je; ++j)
                blank += "\\cell ";
            writer.PrintResults(blank);
            writer.EndTableRow();
        }
        for (int line = 1; line <= t.StatisticLines; ++line) {
            std::string text = body + "\\intbl \\qj " + t.RowLabel(r, line) + "\\cell \\pard \\intbl \\qr ";
            if (t.StatisticCell) text += t.Statistic(line) + "\\cell ";
            for (int j = j1; j <= je; ++j)
                text += t.Cell(r, j, line) + "\\cell ";
            writer.PrintResults(text);
            writer.EndTableRow();
            if (stopped && stopped()) return false;
        }
    }
    writer.PrintResults(font);
    return true;
}

} // namespace

bool PrintPanelTable(ResultsWriter& writer, const PanelTable& t, const PanelLayout& layout,
                     const std::function<bool()>& stopped) {
    ResultsWriterState& w = writer.State();
    const auto step =
        static_cast<int32_t>(static_cast<int32_t>(layout.ColumnSpacing * 1440) + layout.ColumnWidth * 1440);
    const int32_t used = t.LabelWidth + 600;
    // At least one column and one row per block, or the layout makes no progress.
    const int perBlock = std::max(1, step > 0 ? static_cast<int>((w.PrintableWidth - used) / step) : 1);
    w.MeasuredLineHeight = writer.MeasureText("A", layout.FontSize, w.PrintableWidth);
    const int lines = t.StatisticLines + (t.BlankRow ? 1 : 0);
    bool broken = false;
    int j1 = 1;
    int r1 = t.FirstRow;
    if (t.LastRow < t.FirstRow) return true;
    while (j1 <= t.LastColumn) {
        const int je = std::min(j1 + perBlock - 1, t.LastColumn);
        for (;;) {
            if (t.Shape == PanelShape::BelowDiagonal && r1 <= j1) r1 = j1 + 1;
            if (t.Shape == PanelShape::FromDiagonal && r1 < j1) r1 = j1;
            int re = t.LastRow;
            const auto fitting = [&] {
                const int64_t room = static_cast<int64_t>(w.PageBottom) - w.FootnoteHeight - w.PagePosition -
                                     w.MeasuredLineHeight -
                                     static_cast<int64_t>(t.ReservedLines) * w.LineHeight;
                const int64_t per = std::max<int64_t>(1, static_cast<int64_t>(lines) * w.MeasuredLineHeight);
                return room / per;
            };
            if (w.EcologyFlag == 0) {
                re = static_cast<int>(std::min<int64_t>(r1 + fitting() - 1, t.LastRow));
                if (re < t.LastRow && !broken) {
                    broken = true;
                    writer.NewResultsPage();
                    re = static_cast<int>(std::min<int64_t>(r1 + fitting() - 1, t.LastRow));
                }
                re = std::max(re, r1);
            }
            if (!PrintBlock(writer, t, layout, j1, je, r1, re, step, stopped)) return false;
            if (re == t.LastRow && je == t.LastColumn) return true;
            writer.NewResultsPage();
            if (re < t.LastRow) {
                r1 = re + 1;
                continue;
            }
            break;
        }
        j1 = je + 1;
        r1 = t.Shape == PanelShape::Rectangle ? t.FirstRow : je + 1;
    }
    return true;
}
