#pragma once
// The part of a FREQUENCIES pass that is the same for one variable and for a
// multiple-response group once the categories are counted: sort and zero
// removal, the results document (heading, table, t-tests) and the charts.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/procedures/CategoryList.h"
#include "analysis/procedures/ProcedureFrame.h"
#include "analysis/procedures/frequencies/FrequencyOptions.h"
#include "analysis/procedures/frequencies/FrequencyTable.h"
#include "study/DataFileReader.h"

class RunContext;

// The frame of every FREQUENCIES pass: the font size is the pass's own, so a
// zoom or a one-off PI never carries into the next pass, and never below one
// point.
ProcedureFrameStyle FrequencyFrameStyle();

struct PassContent {
    std::vector<Category> Categories;
    CodeMatching Matching = CodeMatching::Numeric; // how codes sort
    FrequencyTotals Totals;
    FrequencyOptions Options;
    std::string ExpandedTitle;
    std::string HeadingLabel;
    std::string ChartName;  // names the chart blocks
    std::string ChartTitle; // the title, or the label
    double PieDivisor = 0;
};

// Sorts and thins the categories, then writes the document and the charts.
// Returns when done, stopped (the document dropped) or failed (the run's
// error set).
void WriteFrequencyPass(RunContext& run, ProcedureFrame& frame, PassContent& content);

// The number of categories a pass may make: the records the data file can
// hold (its length over its first line's), plus 2, and at least 3000.
std::size_t CategoryLimitOf(uint64_t fileLength, std::size_t firstLineLength);

// The weight variable's field, when the run weights its records.
std::optional<DataField> WeightFieldOf(const RunContext& run);

// ExpandedTitle, the heading label and the table-of-contents line of a pass
// over one variable (or a group read in code mode): the title's first "(#)"
// names the variable, and then the table needs no label of its own.
struct PassTitles {
    std::string ExpandedTitle;
    std::string HeadingLabel;
};
PassTitles TitlesOf(RunContext& run, const std::string& titleText, const std::string& label);

// Whether a value-label text holds more labels than a table takes (3000).
bool TooManyValueLabels(std::size_t labels);
