/*
 * Plans the pages of a banner table by adding up widths and heights from the plans; nothing is
 * printed here. NextPanel walks the columns from a given start and FitRows the rows, and both give
 * back the index of the last one taken, so the next panel or page starts one after it. Each fills
 * the space first and then steps back to an item boundary where the compression setting asks for
 * whole items.
 */
#include "analysis/procedures/banners/BannerPages.h"

#include <algorithm>
#include <cstdlib>

Panel NextPanel(const PanelPlan& plan, int first) {
    const int count = static_cast<int>(plan.Item.size());
    int width = 0, pendingGap = plan.VariableGap;
    int lastWholeColumn = first - 1, lastWholeWidth = 0;
    int last = first;
    bool placed = false; // a visible column is in the panel
    for (;;) {
        if (!plan.Hidden[static_cast<std::size_t>(last)]) {
            const bool startsItem =
                last == first || std::abs(plan.Item[static_cast<std::size_t>(last)]) !=
                                     std::abs(plan.Item[static_cast<std::size_t>(last - 1)]);
            if (startsItem) {
                // The boundary before a new item is noted with the width before the item's gap, so
                // stepping back needs no second walk.
                lastWholeColumn = last - 1;
                lastWholeWidth = width;
                width += plan.VariableGap;
                pendingGap = plan.VariableGap;
            }
            // The first visible column is placed even when it does not fit.
            if (placed && width + plan.ColumnWidth > plan.BannerSpace) {
                // Takes off the gap of an item that got no column into the panel; once a column is
                // placed pendingGap is 0 and nothing is taken off.
                width -= pendingGap;
                --last;
                break;
            }
            width += plan.ColumnWidth;
            pendingGap = 0;
            placed = true;
        }
        if (last == count - 1) {
            lastWholeColumn = count - 1;
            lastWholeWidth = width;
            break;
        }
        ++last;
    }
    // With items 0,0,1,1, gap 10, column width 100 and space 350, three columns fit at width 320,
    // but uncut items end the panel at column 1 with width 210. An item that fills the panel alone
    // is still cut.
    if (!plan.CutItems &&
        plan.Item[static_cast<std::size_t>(last)] != plan.Item[static_cast<std::size_t>(first)] &&
        lastWholeColumn >= first) {
        last = lastWholeColumn;
        width = lastWholeWidth;
    }
    return {std::max(last, first), width};
}

namespace {

// Gives 0 at the table's end or when the next row starts a new item; otherwise the count runs back
// over earlier pages as well.
int ValuesDoneAfter(const RowPlan& plan, int lastRow) {
    const int count = static_cast<int>(plan.Rows.size());
    if (lastRow + 1 >= count) return 0;
    const int item = plan.Rows[static_cast<std::size_t>(lastRow + 1)].Item;
    int done = 0;
    for (int r = lastRow; r >= 0 && plan.Rows[static_cast<std::size_t>(r)].Item == item; --r)
        ++done;
    return done;
}

} // namespace

int FitRows(const RowPlan& plan, int firstRow, int& valuesDone) {
    const int count = static_cast<int>(plan.Rows.size());
    auto row = [&](int r) -> const RowPlanRow& { return plan.Rows[static_cast<std::size_t>(r)]; };
    const bool wholeItems = plan.Compress == 0 || plan.Compress == 3;
    int fit = plan.Start;
    int rowsOnPage = 0;
    bool variableSeen = false;
    int lastRow = -1;
    bool full = false;
    for (int r = firstRow; r < count; ++r) {
        const RowPlanRow& current = row(r);
        const bool itemStarts = r == firstRow || current.Item != row(r - 1).Item;
        if (itemStarts && current.Kind == ItemKind::Variable) {
            if (variableSeen && wholeItems) {
                lastRow = firstRow + rowsOnPage - 1;
                break;
            }
            if (plan.HeadingRows) fit += plan.LineHeight;
            variableSeen = true;
        }
        if (!current.Hidden) {
            fit += current.Lines * plan.LineHeight;
            if (!(fit <= plan.Limit || plan.Ecology)) {
                full = true;
                break;
            }
        }
        ++rowsOnPage;
        const bool itemEnds = r + 1 == count || row(r + 1).Item != current.Item;
        if (itemEnds) {
            fit += plan.VariableSpacing * plan.LineHeight;
            if (wholeItems && variableSeen && current.Kind == ItemKind::Total &&
                current.Item != row(firstRow).Item && plan.TotalFirst) {
                // With totals first, a Total after a variable leads the next item, so the page
                // stops before it: five categories and a Total from row 0 make rowsOnPage 6 and
                // lastRow 4.
                lastRow = firstRow + rowsOnPage - 2;
                break;
            }
        }
    }
    if (lastRow < 0 && !full) lastRow = firstRow + rowsOnPage - 1;
    if (full) {
        // The row that overflowed is not counted yet, so this is firstRow - 1 when not even the
        // first row fits; the clamp below mends that.
        lastRow = firstRow + rowsOnPage - 1;
        const bool sameItem = lastRow >= firstRow && row(firstRow).Item == row(lastRow).Item;
        const bool totalHeads = lastRow >= firstRow && row(firstRow).Kind == ItemKind::Total &&
                                plan.TotalFirst && firstRow + 1 < count &&
                                row(lastRow).Item == row(firstRow + 1).Item;
        if (plan.Compress != 2 && lastRow >= firstRow && !sameItem && !totalHeads) {
            const RowPlanRow& end = row(lastRow);
            if (end.Kind == ItemKind::Total) {
                if (plan.TotalFirst) --lastRow;
            } else if (end.Kind == ItemKind::Variable) {
                // If rows 0 to 3 are one item and 4 to 6 the start of the next, the page ends at
                // 3.
                int back = lastRow - 1;
                while (back >= firstRow && row(back).Item == end.Item)
                    --back;
                if (back >= firstRow) {
                    lastRow = back;
                    if (plan.TotalFirst && row(back).Kind == ItemKind::Total) --lastRow;
                }
            }
        }
    }
    // At least one row a page, even when it overflows the page.
    lastRow = std::clamp(lastRow, firstRow, count - 1);
    valuesDone = ValuesDoneAfter(plan, lastRow);
    return lastRow;
}
