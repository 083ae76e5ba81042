/*
 * Turns the computed cells of the one-table report into final text, then into widths, a row order
 * and a column layout. FormatTableCells rewrites the cells in place and has to run first, because
 * measuring, sorting and writing all work on the text it leaves. MeasureOneTable yields the
 * geometry that OneTableLayout takes, and its TooWide flag is to be checked before that geometry
 * is used. SortedRowOrder moves no rows but returns indexes into Cells.
 */
#include "analysis/procedures/descriptives/OneTable.h"

#include <algorithm>
#include <cmath>

#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/TableFormats.h"
#include "analysis/procedures/descriptives/ValueFormatting.h"
#include "base/NumberText.h"

namespace {

bool IsWholeNumberColumn(int k) {
    return k == kStatMinimum || k == kStatMaximum || k == kStatRange || k == kStatSum || k == kStatMedian ||
           k == kStatMode || k == kStatValidCount;
}

// The chosen columns, each once.
std::vector<int> DistinctColumns(const DescriptiveOptions& options) {
    // The first occurrence keeps its place. Formatting relies on there being no repeats: a second
    // pass over an interval cell would find no slash in "1.2 - 3.4" and replace it with zeros.
    std::vector<int> columns;
    for (int k : options.TableColumns)
        if (std::find(columns.begin(), columns.end(), k) == columns.end()) columns.push_back(k);
    return columns;
}

int32_t Whole(double twips) {
    return CLngClamped(twips);
}

} // namespace

std::string TableJustification(const DescriptiveOptions& options) {
    return options.LabelJustification.empty() ? "r" : options.LabelJustification;
}

void FormatTableCells(OneTableRows& rows, const DescriptiveOptions& options) {
    const int dp = options.DecimalPlaces;
    for (auto& row : rows.Cells) {
        for (int k : DistinctColumns(options)) {
            auto& cell = row[static_cast<std::size_t>(k)];
            // Tested before any parsing, so that the marker is not turned into a number.
            if (cell == kNotComputed) continue;
            const bool wholeColumn = IsWholeNumberColumn(k);
            const auto fmt = [&](double x) {
                return Format(x, BuildValueFormat(x, false, wholeColumn, true, dp));
            };
            if (k == kStatMode) {
                if (cell.find("Multi") != std::string::npos) {
                    cell = "----";
                    continue;
                }
                // Two modes arrive joined by an ampersand: "3 & 5" is split into "3 " and " 5",
                // and each part is formatted separately. With no ampersand the first substr takes
                // the whole cell.
                const auto amp = cell.find('&');
                std::string text = fmt(Val(cell.substr(0, amp)));
                if (amp != std::string::npos) text += " & " + fmt(Val(cell.substr(amp + 1)));
                cell = text;
            } else if (k == kStatConfidence95 || k == kStatConfidence99) {
                // The search starts at index 1, so a slash in first position does not count. A
                // cell without a usable slash becomes a zero interval, which guarantees that the
                // split below finds one.
                if (cell.size() < 2 || cell.find('/', 1) == std::string::npos) cell = " 0 / 0";
                const auto slash = cell.find('/', 1);
                cell = fmt(Val(cell.substr(0, slash))) + " - " + fmt(Val(cell.substr(slash + 1)));
            } else {
                cell = fmt(Val(cell));
            }
        }
    }
}

TableGeometry MeasureOneTable(const OneTableRows& rows, const DescriptiveOptions& options,
                              int32_t widestLabel, int32_t printableWidth, const TextWidth& width) {
    TableGeometry g;
    g.ColumnGap =
        std::max(static_cast<double>(options.ColumnSpacing) * 1440, static_cast<double>(kMinimumColumnGap));
    g.LabelColumnWidth = Whole(static_cast<double>(options.LabelWidth) * 1440);
    // Every statistic is measured, chosen or not; only the chosen ones add to TableWidth below.
    for (int k = 0; k < kStatisticCount; ++k) {
        const auto column = static_cast<std::size_t>(k);
        g.ColumnWidths[column] = width(rows.Labels[column]);
        for (const auto& row : rows.Cells) {
            const int32_t w = width(row[column]);
            g.ColumnWidths[column] = std::max(g.ColumnWidths[column], w);
            g.ValueWidths[column] = std::max(g.ValueWidths[column], w);
        }
    }
    for (int k : DistinctColumns(options)) {
        const int32_t w = g.ColumnWidths[static_cast<std::size_t>(k)];
        // A column whose label and values all measure zero takes no gap either.
        if (w > 0) g.TableWidth += g.ColumnGap + w;
    }
    const double needed = g.TableWidth + (options.ExactWidth ? g.LabelColumnWidth : 0);
    // A paragraph holds 14 tab stops; the heading may need one more than the columns.
    const bool tooManyStops = static_cast<int>(options.TableColumns.size()) + 1 > kTabStopsSize - 1;
    if (needed > printableWidth || tooManyStops) {
        g.TooWide = true;
        return g;
    }
    if (!options.ExactWidth) {
        // TableWidth already has a gap before each column, so one more is set aside beside the
        // label. With 9360 printable, a gap of 360 and columns of 5000, a widest label of 2000
        // gives a label column of 2360; one of 5000 does not fit and gets the remaining 4000.
        if (g.TableWidth + g.ColumnGap + widestLabel < printableWidth)
            g.LabelColumnWidth = Whole(g.ColumnGap + widestLabel);
        else
            g.LabelColumnWidth = Whole(printableWidth - g.TableWidth - g.ColumnGap);
    }
    return g;
}

std::vector<std::size_t> SortedRowOrder(const OneTableRows& rows, const DescriptiveOptions& options) {
    const std::size_t count = rows.Cells.size();
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = i;
    if (options.SortOrder == 0 || options.TableColumns.empty()) return order;
    const auto key = static_cast<std::size_t>(options.TableColumns.front());
    const auto keep = static_cast<int64_t>(options.SortFixedRows);
    const auto n = static_cast<int64_t>(count);
    // Positions are 1-based here and go through order, so swapping indexes is enough to move a
    // row.
    const auto value = [&](int64_t i) {
        return Val(rows.Cells[order[static_cast<std::size_t>(i - 1)]][key]);
    };
    // A Shell sort over the first n - keep rows: with 10 rows and 2 fixed, the gaps are 4, 2 and
    // 1. When keep is n or more, the gap is never positive and the order stays as it was.
    int64_t gap = n - keep;
    for (;;) {
        gap /= 2;
        if (gap <= 0) break;
        // This bound keeps i + gap within n - keep, so the fixed rows are never compared or
        // swapped.
        for (int64_t j = 1; j <= n - gap - keep; ++j) {
            int64_t i = j;
            for (;;) {
                const double a = value(i);
                const double b = value(i + gap);
                // Equal values must stop the inner loop too; swapping them would be wasted work.
                // Any nonzero SortOrder other than 1 sorts descending.
                if (options.SortOrder == 1 ? a <= b : a >= b) break;
                std::swap(order[static_cast<std::size_t>(i - 1)],
                          order[static_cast<std::size_t>(i + gap - 1)]);
                i -= gap;
                if (i < 1) break;
            }
        }
    }
    return order;
}

ColumnLayout OneTableLayout(const OneTableRows& rows, const TableGeometry& g,
                            const DescriptiveOptions& options) {
    ColumnLayout layout;
    layout.LabelWidth = g.LabelColumnWidth;
    layout.Gap = g.ColumnGap;
    layout.Justification = AlignOfLetter(TableJustification(options));
    layout.Edge = EdgeStop::AtEdgeWhenValuesFill;
    // Repeated columns are kept here, in the same sequence as RowCellsText, so headings and values
    // line up.
    for (int k : options.TableColumns) {
        const auto column = static_cast<std::size_t>(k);
        layout.Columns.push_back({rows.Labels[column], g.ColumnWidths[column], g.ValueWidths[column]});
    }
    return layout;
}

std::string RowCellsText(const TableRow& cells, const DescriptiveOptions& options) {
    // The empty first entry holds the label's place, which makes the first value the second cell.
    std::vector<std::string> row{""};
    for (int k : options.TableColumns)
        row.push_back(cells[static_cast<std::size_t>(k)]);
    return Cells(row);
}
