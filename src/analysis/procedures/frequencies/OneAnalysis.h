#pragma once
// FREQUENCIES with OA=Y: one table of every variable of the command, a row
// per variable (or multiple-response group) and a column per response
// category, with Total and Mean columns, t-tests between the percents of
// each row, and bar charts of means, percents and counts. One pass covers
// the whole list.

class RunContext;

void RunOneAnalysisFrequencies(RunContext& run);

// The table-of-contents caption of a one-analysis table without a title.
inline constexpr const char* kOneAnalysisCaption = "Frequencies";
