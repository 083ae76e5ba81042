#pragma once
// How a banner table is cut into pages: the banner columns into panels that
// fit beside the stub, the stub rows into runs that fit the page height.
// Every panel holds at least one column and every page at least one row, so
// a stub wider than the page or a row taller than it still makes progress
// (the page then overflows) instead of planning the same page forever.

#include <vector>

#include "analysis/procedures/banners/BannerTable.h"

struct PanelPlan {
    std::vector<int> Hidden; // by column
    std::vector<int> Item;   // banner item of each column
    int ColumnWidth = 0;
    int VariableGap = 0;
    int BannerSpace = 0;   // printable width less the stub
    bool CutItems = false; // CO=Y or B: items may be cut between panels
};

struct Panel {
    int LastColumn = 0;
    int Width = 0; // spacers and visible columns
};

// The panel that starts at `firstColumn`.
Panel NextPanel(const PanelPlan& plan, int firstColumn);

struct RowPlanRow {
    int Item = 0;
    ItemKind Kind = ItemKind::Variable;
    int Lines = 1; // height in lines, letters included
    bool Hidden = false;
};

struct RowPlan {
    std::vector<RowPlanRow> Rows;
    int LineHeight = 1;
    int Start = 0; // the page position the body rows start from
    int Limit = 0; // the lowest position a row may reach
    bool Ecology = false;
    int Compress = 0; // CO: N 0, P 1, Y 2, B 3
    bool HeadingRows = false;
    int VariableSpacing = 0;
    bool TotalFirst = false;
};

// The last row of the page that starts at `firstRow`; `valuesDone` (the
// rows of the first row's item printed on earlier pages) is read and
// updated for the next page.
int FitRows(const RowPlan& plan, int firstRow, int& valuesDone);
