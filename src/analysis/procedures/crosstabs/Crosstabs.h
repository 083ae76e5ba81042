#pragma once
// CROSSTABS: the crosstabulation of a row variable by a column variable,
// once over all records or once per category of each control variable,
// with the count and percent table, the chi-square test and measures of
// association, the residual and interaction analyses, the observed and
// expected table, and bar charts in the graph file.

class RunContext;

// One crosstab request of the procedure state: row variable
// CurrentVariable1, column variable CurrentVariable2, control variables
// VariableList3 (numbers separated by commas, empty for none). One pass over
// the data serves every table of the request.
void RunCrosstabs(RunContext& run);
