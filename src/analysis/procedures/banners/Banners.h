#pragma once
// BANNERS: the stub variables (before BY) by the banner variables (after
// BY) in one table of counts, percentages and means over one scan of the
// data, with letters marking the columns that differ, page by page, and the
// chi-square of every pair of variables on request. For a MAP procedure the
// table is also left in the Map work file for perceptual mapping.

class RunContext;

void RunBannerTables(RunContext& run);
