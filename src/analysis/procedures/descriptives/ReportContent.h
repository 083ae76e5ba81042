#pragma once
// What the descriptive statistics write for one variable: the lines of its
// report (statistic lines, quartiles, iles, counts), grouped into blocks that
// stay on one page, and the formatted cells of its row in the one-table
// report. A statistic that cannot be computed shows kNotComputed.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "analysis/procedures/descriptives/DescriptiveOptions.h"
#include "analysis/stats/DescriptiveMeasures.h"

// A group of report lines kept on one page: a new page starts before it when
// fewer than RoomLines lines are left. Every line is followed by a paragraph
// end; an empty line is a blank line.
struct ReportBlock {
    int RoomLines = 0;
    std::vector<std::string> Lines;
};

// The measures and intervals a variable's report or row shows.
struct VariableStatistics {
    DescriptiveMeasures Measures;
    std::optional<ConfidenceInterval> Confidence95;
    std::optional<ConfidenceInterval> Confidence99;
};
VariableStatistics ComputeVariableStatistics(DescriptiveMeasures measures);

// The report is written when the variable has at least two valid cases;
// otherwise this line stands in its place: "No Valid Cases", or "Only One
// Case Selected  -  Value =" and the value in print form.
bool HasReport(const DescriptiveMeasures& measures);
std::string ShortCaseLine(const DescriptiveMeasures& measures, double singleValue);

// The report's blocks after its heading, label and tab stops: a double-spaced
// line per chosen statistic, then the quartiles, the iles and the counts.
std::vector<ReportBlock> ReportBlocks(const VariableStatistics& statistics,
                                      const DescriptiveOptions& options);

// The variable's row of the one-table report, columns 0 to 18 by statistic
// index, before the table formats them again: every statistic, whether
// chosen or not, whole values without decimals; column 17 the valid weight
// in text form; column 18 empty.
using TableRow = std::array<std::string, kTableCellColumns>;
TableRow TableRowCells(const VariableStatistics& statistics, const DescriptiveOptions& options);
