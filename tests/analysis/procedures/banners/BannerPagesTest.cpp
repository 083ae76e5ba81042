// The page plan of a banner table: panels of columns beside the stub and
// runs of rows down the page. Every panel holds a column and every page a
// row, so a stub wider than the page or a row taller than it never plans
// the same page again.

#include <gtest/gtest.h>

#include <vector>

#include "analysis/procedures/banners/BannerPages.h"

namespace {

PanelPlan Panels(std::vector<int> items, int space, bool cut) {
    PanelPlan plan;
    plan.Item = std::move(items);
    plan.Hidden.assign(plan.Item.size(), 0);
    plan.ColumnWidth = 1000;
    plan.VariableGap = 100;
    plan.BannerSpace = space;
    plan.CutItems = cut;
    return plan;
}

// The panels from column 0 to the end: their last columns.
std::vector<int> AllPanels(const PanelPlan& plan) {
    std::vector<int> lasts;
    int first = 0;
    const int count = static_cast<int>(plan.Item.size());
    while (first < count && lasts.size() <= plan.Item.size()) {
        const int last = NextPanel(plan, first).LastColumn;
        lasts.push_back(last);
        first = last + 1;
    }
    return lasts;
}

RowPlan Rows(const std::vector<std::pair<int, ItemKind>>& items, int lines, int start, int limit,
             int compress) {
    RowPlan plan;
    for (const auto& [item, kind] : items)
        plan.Rows.push_back({item, kind, lines, false});
    plan.LineHeight = 100;
    plan.Start = start;
    plan.Limit = limit;
    plan.Compress = compress;
    return plan;
}

std::vector<int> AllPages(const RowPlan& plan) {
    std::vector<int> lasts;
    int first = 0, done = 0;
    const int count = static_cast<int>(plan.Rows.size());
    while (first < count && lasts.size() <= plan.Rows.size()) {
        const int last = FitRows(plan, first, done);
        lasts.push_back(last);
        first = last + 1;
    }
    return lasts;
}

} // namespace

TEST(BannerPagesTest, PanelsOfColumns) {
    struct Case {
        std::vector<int> items;
        int space;
        bool cut;
        std::vector<int> lasts;
    } cases[] = {
        // Everything fits: one panel.
        {{1, 1, 2, 2}, 5000, false, {3}},
        // Whole items per panel unless CO cuts them.
        {{1, 1, 2, 2}, 3300, false, {1, 3}},
        {{1, 1, 2, 2}, 3300, true, {2, 3}},
        // An item wider than a panel runs on over several panels.
        {{1, 1, 1, 1, 1}, 2200, false, {1, 3, 4}},
        // The stub leaves no room for one column: one column a panel.
        {{1, 1, 2}, 500, false, {0, 1, 2}},
        {{1, 1, 2}, -3000, true, {0, 1, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AllPanels(Panels(c.items, c.space, c.cut)), c.lasts) << c.space;
    // Hidden columns take no room.
    PanelPlan hidden = Panels({1, 1, 1, 1}, 2200, false);
    hidden.Hidden = {0, 1, 1, 0};
    EXPECT_EQ(AllPanels(hidden), (std::vector<int>{3}));
}

TEST(BannerPagesTest, RunsOfRows) {
    using K = ItemKind;
    struct Case {
        std::vector<std::pair<int, ItemKind>> rows;
        int lines, start, limit, compress;
        std::vector<int> lasts;
    } cases[] = {
        // All rows fit one page.
        {{{0, K::Variable}, {0, K::Variable}, {1, K::Variable}}, 1, 0, 1000, 2, {2}},
        // CO=N: every stub variable on a page of its own.
        {{{0, K::Variable}, {0, K::Variable}, {1, K::Variable}}, 1, 0, 1000, 0, {1, 2}},
        // CO=P: a variable that does not fit moves whole to the next page.
        {{{0, K::Variable}, {0, K::Variable}, {1, K::Variable}, {1, K::Variable}}, 1, 0, 300, 1, {1, 3}},
        // CO=Y: pages filled row by row.
        {{{0, K::Variable}, {0, K::Variable}, {1, K::Variable}, {1, K::Variable}}, 1, 0, 300, 2, {2, 3}},
        // A variable longer than a page is cut inside.
        {{{0, K::Variable}, {0, K::Variable}, {0, K::Variable}, {0, K::Variable}}, 1, 0, 200, 1, {1, 3}},
        // Rows taller than the page, and headings that fill it: one row a page.
        {{{0, K::Variable}, {0, K::Variable}, {1, K::Variable}}, 20, 0, 1000, 1, {0, 1, 2}},
        {{{0, K::Variable}, {1, K::Total}, {2, K::Variable}}, 1, 5000, 1000, 1, {0, 1, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AllPages(Rows(c.rows, c.lines, c.start, c.limit, c.compress)), c.lasts)
            << c.lines << " " << c.limit << " CO " << c.compress;
    // A Total that belongs to the next variable (TP=F) moves with it.
    RowPlan first =
        Rows({{0, K::Variable}, {0, K::Variable}, {1, K::Total}, {2, K::Variable}, {2, K::Variable}}, 1, 0,
             350, 1);
    first.TotalFirst = true;
    EXPECT_EQ(AllPages(first), (std::vector<int>{1, 4}));
}
