#pragma once
// The frequency table of one variable or one multiple-response group: its
// content (row texts and cells, summary figures) as plain values, and the
// writing of that content into the results document with tab stops, page
// breaks that repeat the heading, and underlines.
//
// Expanded format: one row per category with label, count, percent and a
// cumulative percent or a confidence interval. Compressed format: several
// "code - count" cells per line. Then the summary lines.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/procedures/CategoryList.h"
#include "analysis/procedures/frequencies/FrequencyOptions.h"
#include "analysis/stats/FrequencyStatistics.h"

class ResultsWriter;

// What the table is about.
struct FrequencyTotals {
    double Total = 0;   // records read (Cases of a group)
    double Missing = 0; // records without a value (NoResponseCases of a group)
    double Valid() const { return Total - Missing; }
    // Groups only: the weight of every counted answer.
    std::optional<double> Responses;
    bool MultipleResponse() const { return Responses.has_value(); }
};

// The percent base the options ask for.
double PercentBaseOf(const FrequencyTotals& totals, PercentBase base);

// --- Expanded format ---------------------------------------------------------

// Tab stops: 1 at 720 (left), 2, 3, 4 right-aligned at W - 3600, W - 2160 and
// W - 720 (W the printable width, at most 11520); labels are as wide as
// stop 2 - stop 1 - 1080.
struct ExpandedStops {
    int32_t Positions[4] = {0, 0, 0, 0};
    int32_t LabelWidth = 0;
};
ExpandedStops ExpandedTabStops(int32_t printableWidth);

// The column heads after the heading label: Number, Percent, Cumulative or
// the confidence level ("95% CI").
std::vector<std::string> ExpandedColumnHeads(const FrequencyOptions& options);

struct ExpandedRow {
    std::string Text;    // label, code, or code "=" label (bars as blanks)
    bool Hidden = false; // labelled "HIDE": no row, but in the cumulative figures
    std::vector<std::string> Cells;
};

// Everything the expanded format needs besides the categories and totals.
struct ExpandedFigures {
    bool FractionalCounts = false;
    std::string NoValueLabel;
    std::string PlusMinusSymbol;
    std::optional<double> CriticalT; // of the confidence interval, when one is shown
};

// The rows of the expanded format: the cells of each category (count,
// percent or "---" below the minimum of valid cases, cumulative percent,
// confidence interval), cumulative figures running over hidden rows too.
std::vector<ExpandedRow> ExpandedRows(const std::vector<Category>& categories, const FrequencyTotals& totals,
                                      const FrequencyOptions& options, const ExpandedFigures& figures);

// The Total row's cells: count, then the summed percent (once more with
// cumulative percents); a group shows its percents only over responses.
std::vector<std::string> ExpandedTotalCells(const std::vector<Category>& categories,
                                            const FrequencyTotals& totals, const FrequencyOptions& options,
                                            bool fractionalCounts);

// The mean line(s): "Mean = ..." and with ME=S "SD = ...", over the
// categories whose code is a number; none when no such category has a
// count, for dichotomy groups (codes are variables), or with ME=N.
std::vector<std::string> MeanLines(const std::vector<Category>& categories, const FrequencyOptions& options);

// The summary lines after the mean: "Missing Cases =" and, with PB=R,
// "Response Percent = "; for a group the five summary figures.
std::vector<std::string> SummaryLines(const FrequencyTotals& totals, const FrequencyOptions& options,
                                      bool fractionalCounts);

// Whether the t-tests follow the table: not when the response percent shown
// was 0.
bool SummaryAllowsTTests(const FrequencyTotals& totals, const FrequencyOptions& options, bool summaryShown);

// --- Compressed format -------------------------------------------------------

struct CompressedColumns {
    int32_t ColumnWidth = 0; // widest code + 720, at most W / 2 - 362
    int Columns = 1;         // columns of ColumnWidth with gaps of 360 (at most 14)
    int32_t RightEdge = 0;   // x: where the last column ends
    bool ShortenCodes = false;
};
CompressedColumns CompressedLayout(int32_t widestCode, int32_t printableWidth);

// The cells of each line: "code - count" (count as a printed number) and
// empty cells after the last category.
std::vector<std::vector<std::string>> CompressedCells(const std::vector<Category>& categories, int columns);

// --- Writing -----------------------------------------------------------------

struct TableText {
    std::vector<std::string> HeadingLines; // the wrapped heading label
    float FontSize = 10;
};

// Writes the table (expanded or compressed) and its summary lines; false
// when a stop request ended it. `summaryShown` tells whether the summary
// figures were written (for the t-tests).
bool WriteFrequencyTable(ResultsWriter& writer, const std::vector<Category>& categories,
                         const FrequencyTotals& totals, const FrequencyOptions& options,
                         const ExpandedFigures& figures, const TableText& text, bool compressed,
                         const std::function<bool()>& stop, bool& summaryShown);

// The widest code of the categories at the font size.
int32_t WidestCode(const ResultsWriter& writer, const std::vector<Category>& categories, float fontSize);
