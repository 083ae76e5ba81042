#pragma once
// The DESCRIPTIVE procedure: summary statistics of numeric variables, as a
// report per variable (one variable per pass of the run loop) or, with
// OA=Y, one table of chosen statistics over the whole list; histogram and
// distribution charts per variable and, over a one-table run, bar charts of
// the means and medians and a box-and-whisker chart, in the graph file.

#include <cstddef>

#include "analysis/procedure/RunContext.h"

// What a call may hold in memory. The distinct field texts of its variables
// are counted in tallies of at most TallyBytes together; a variable whose
// tally would pass it is read again in value ranges of at most HeldValues
// distinct values (RangePasses.h), which gives the same results.
struct DescriptiveLimits {
    std::size_t TallyBytes = std::size_t{16} << 20;
    std::size_t HeldValues = std::size_t{1} << 17;
};

void RunDescriptiveStatistics(RunContext& run);
// The same within other limits (tests).
void RunDescriptiveStatisticsWithin(RunContext& run, const DescriptiveLimits& limits);
