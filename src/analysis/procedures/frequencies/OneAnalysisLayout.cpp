/*
 * Computes where the columns of a one-analysis table stand and how their headings are split over
 * lines. ComputeColumnWidths comes first, since both stop functions work from the geometry it
 * returns. Heading wrapping and the split into panels are independent of that geometry; text
 * measuring is left to the wrap and shorten functions passed in.
 */
#include "analysis/procedures/frequencies/OneAnalysisLayout.h"

#include <algorithm>

#include "base/NumberText.h"

OneAnalysisGeometry ComputeColumnWidths(const OneAnalysisOptions& o, int shownColumns, int32_t printableWidth,
                                        int32_t rowLabelWidth, int32_t percentTextWidth) {
    OneAnalysisGeometry g;
    // 1440 twips make an inch; fractions of a twip are cut off.
    g.LabelColumnWidth = static_cast<int32_t>(Fix(static_cast<double>(o.LabelWidth) * 1440));
    g.ColumnGap = static_cast<int32_t>(Fix(o.ColumnSpacing * 1440));
    g.CellWidth = static_cast<int32_t>(Fix(static_cast<double>(o.ColumnWidth) * 1440));
    g.ShownColumns = shownColumns;
    g.PercentTextWidth = percentTextWidth;
    const auto tableWidth = [&] { return shownColumns * (g.CellWidth + g.ColumnGap); };
    g.TableWidth = tableWidth();
    // Cells sharing what the label column leaves.
    const auto shareCells = [&] {
        // Without columns there is nothing to divide by, and the cell width stays as set.
        if (shownColumns > 0)
            g.CellWidth = CLngClamped(
                static_cast<double>(printableWidth - g.LabelColumnWidth) / shownColumns - g.ColumnGap);
    };
    if (o.ExactWidth == 0) {
        const int32_t room = printableWidth - g.TableWidth;
        // Example with a page of 10000, cells of 1000 and gaps of 100: 5 columns take 5500 and
        // leave 4500, so the label column gets at most that. With 9 columns only 100 is left; a
        // widest label of 1700 then gives a label column of 1000 and cells of 9000 / 9 - 100 =
        // 900.
        if (room > g.CellWidth + g.ColumnGap) {
            g.LabelColumnWidth = std::min({room, g.LabelColumnWidth, rowLabelWidth});
        } else {
            g.LabelColumnWidth = CLngClamped(rowLabelWidth / 1.7);
            shareCells();
            // Body stops are offset by this width, so it must not exceed the narrowed cell.
            if (g.CellWidth < g.PercentTextWidth) g.PercentTextWidth = g.CellWidth;
        }
    } else if (g.TableWidth + g.LabelColumnWidth > printableWidth) {
        shareCells();
    }
    // The right edge follows the cells as they are.
    g.TableWidth = tableWidth();
    return g;
}

std::vector<int32_t> HeadingStopPositions(const OneAnalysisGeometry& g, char j) {
    std::vector<int32_t> stops;
    // With a label column of 1000, cells of 900 and gaps of 100, the first column's stop is 1100
    // for 'l', 1550 for 'c' and 1900 for 'r'.
    const int32_t pitch = g.CellWidth + g.ColumnGap;
    for (int k = 1; k <= g.ShownColumns; ++k) {
        const int32_t left = g.LabelColumnWidth + (k - 1) * pitch + g.ColumnGap;
        if (j == 'l')
            stops.push_back(left);
        else if (j == 'c')
            stops.push_back(CLngClamped(left + g.CellWidth / 2.0));
        else
            stops.push_back(g.LabelColumnWidth + k * pitch - 100);
    }
    stops.push_back(g.LabelColumnWidth + g.TableWidth - 1);
    return stops;
}

std::vector<int32_t> BodyStopPositions(const OneAnalysisGeometry& g, char j) {
    std::vector<int32_t> stops;
    const int32_t pitch = g.CellWidth + g.ColumnGap;
    // The stops are right-aligned, so the text width is added to reach the number's right end. In
    // the same geometry with a text width of 400, the first stop is 1500 for 'l', 1750 for 'c' and
    // 2000 for 'r'.
    const int32_t w = g.PercentTextWidth;
    for (int k = 1; k <= 14; ++k) {
        const int32_t left = g.LabelColumnWidth + (k - 1) * pitch + g.ColumnGap;
        if (j == 'l')
            stops.push_back(left + w);
        else if (j == 'c')
            stops.push_back(CLngClamped(left + g.CellWidth / 2.0 + w / 2.0));
        else
            stops.push_back(g.LabelColumnWidth + k * pitch);
    }
    return stops;
}

ColumnHeadings WrapColumnHeadings(const std::vector<std::string>& labels,
                                  const std::vector<std::string>& codes, bool printCodes,
                                  const WrapText& wrap, const ShortenText& shorten) {
    ColumnHeadings h;
    h.LastHeadLine = printCodes ? 6 : 5;
    int most = 0;
    for (std::size_t c = 0; c < labels.size(); ++c) {
        std::vector<std::string> lines = wrap(labels[c]);
        // Lines after the sixth are dropped. The join has to precede the resize, which discards
        // the sixth line.
        if (lines.size() > 5) {
            lines[4] = shorten(lines[4] + " " + lines[5]);
            lines.resize(5);
        }
        std::array<std::string, 7> column;
        const int used = static_cast<int>(lines.size());
        // A label of two lines lands in entries 4 and 5, leaving 1 to 3 empty.
        for (int i = 0; i < used; ++i)
            column[static_cast<std::size_t>(5 - used + 1 + i)] = lines[static_cast<std::size_t>(i)];
        if (printCodes && c < codes.size()) column[6] = codes[c];
        most = std::max(most, used);
        h.Lines.push_back(std::move(column));
    }
    // The tallest label sets the first line to print: 3 when it has three lines, 6 when no label
    // has text.
    h.FirstHeadLine = 5 - most + 1;
    return h;
}

std::vector<std::vector<int>> ColumnPanels(const std::vector<int>& shown) {
    std::vector<std::vector<int>> panels;
    // 30 columns make panels of 13, 13 and 4.
    for (std::size_t i = 0; i < shown.size(); i += kPanelColumns)
        panels.emplace_back(shown.begin() + static_cast<std::ptrdiff_t>(i),
                            shown.begin() +
                                static_cast<std::ptrdiff_t>(std::min(shown.size(), i + kPanelColumns)));
    // An empty list still gives one empty panel, so a caller looping over panels runs once.
    if (panels.empty()) panels.emplace_back();
    return panels;
}
