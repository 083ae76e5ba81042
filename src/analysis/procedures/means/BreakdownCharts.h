#pragma once
// The graph-file blocks of a breakdown: bars of the subgroup means of all
// subgroup variables, bars per subgroup variable (vertical, horizontal or
// both), and box-and-whisker charts of the criterion within each subgroup.

#include <string>
#include <vector>

#include "analysis/output/GraphFileWriter.h"
#include "analysis/procedures/means/BreakdownGroups.h"

struct BreakdownChartSettings {
    bool Use3D = false;      // GraphUse3D
    int VerHorBoth = 0;      // GraphVerHorBoth: 0 vertical, 1 horizontal, 2 both
    bool BoxWhisker = false; // GraphDoBoxWhisker
    bool Overall = false;    // GraphOverall: an "Overall" point or box first
    bool FavorTitle = false; // GraphFavorTitle
    std::string WordMean;    // GraphWordMean
    std::string BoxItems;    // GraphBoxWhisker
};

struct BreakdownChartInput {
    std::string CriterionName; // C: its name, else "V" and its number
    std::string Title;         // T: the expanded title, else the criterion's label
    const CellMoments* Entire = nullptr;
    const std::vector<float>* EntireValues = nullptr; // sorted; empty without the values pass
    const std::vector<SubgroupVariable>* Variables = nullptr;
};

std::vector<GraphBlock> BreakdownChartBlocks(const BreakdownChartInput& input,
                                             const BreakdownChartSettings& settings);

// One box of a box-and-whisker chart: the first seven items of the setting
// over a cell's statistics and its sorted (unweighted) values. An element
// that cannot be computed (a division point of a cell without values) is
// empty.
std::vector<std::string> BoxElements(const std::string& items, const CellMoments& moments,
                                     const std::vector<float>& sorted);

// The division point b of a (a:b) of sorted values (1-based v(r)); nothing
// without values. Positions outside the values take the nearest end.
std::optional<double> DivisionPoint(double a, double b, const std::vector<float>& sorted);
