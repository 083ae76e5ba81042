#pragma once
// The bar charts of a crosstab for the chart window: percentages, counts and
// residuals, vertical and horizontal, with the column or the row categories
// in the legend, as the graph settings choose.

#include <string>
#include <vector>

#include "analysis/output/GraphFileWriter.h"
#include "analysis/procedures/crosstabs/CrosstabPrinter.h"
#include "analysis/procedures/crosstabs/CrosstabTable.h"

struct CrosstabChartSettings {
    int PercentCountBoth = 0;       // GraphPctCntBoth: 0 percents, 1 counts, else both
    int VerticalHorizontalBoth = 0; // GraphVerHorBoth: 0 vertical, 1 horizontal, else both
    bool Residuals = false;         // GraphResiduals
    bool Use3D = false;             // GraphUse3D
    bool FavorTitle = false;        // GraphFavorTitle: 0 puts the title at the bottom
    int PercentMethod = 0;          // GraphPctMethod: 1 column total, 2 row total, else N
    std::string WordPercent;        // GraphWordPercent
    std::string WordCount;          // GraphWordCount
};

// The blocks of one table level in the order percentages, counts,
// residuals; within each vertical before horizontal; within each the column
// categories in the legend before the row categories. expandedTitle is the
// procedure's title with its "(#)" filled in (empty: the variables name the
// chart). Residuals are O - E computed from the counts.
std::vector<GraphBlock> CrosstabChartBlocks(const CrosstabTable& table, const CrosstabHeadings& headings,
                                            const CrosstabChartSettings& settings,
                                            const std::string& expandedTitle, int decimalPlaces);
