#pragma once
// The options of a one-analysis FREQUENCIES table (OA=Y): one row per
// variable (or multiple-response group), one column per response category.
// Read from the stored defaults, then from the procedure's own options, by
// the one option reader (OptionText.h): a code counts only where an item
// begins, never inside a quoted heading. Every field starts at zero (texts
// empty); a value a rule does not accept leaves the field as it was, except
// CT, which falls to 0.

#include <string>
#include <string_view>
#include <vector>

struct OneAnalysisOptions {
    int SortType = 0;  // 0 none, 1 by code (by frequency is read, then taken as none)
    int SortOrder = 0; // 0 ascending, 1 descending
    int ZeroValues = 0;
    int TableFormat = 0; // read, no effect
    int DecimalPlaces = 0;
    int OneAnalysis = 0; // read, no effect
    int Labeling = 0;    // 1 question, 2 name, 3 number
    int PrintCounts = 0;
    int PrintPercents = 0;
    int PrintTotal = 0;
    float CriticalT = 0;
    int PrintCodes = 0;
    int PercentBase = 0; // 0 cases, 1 responses
    int CategoryCreation = 0;
    int SortVariables = 0; // 0 none, 1 ascending, 2 descending
    int SortKeptRows = 0;
    int MultipleResponseAll = 0;
    // The MR values that are not "Y" (of the stored defaults, then of the
    // procedure's options): each marks its groups.
    std::vector<std::string> MultipleResponseGroups;
    float LabelWidth = 0; // inches
    int ExactWidth = 0;
    std::string SupplementalHeading;
    int PercentSymbol = 0;
    double MinimumDenominator = 0;
    int PrintMean = 0;          // 0 none, 1 mean, 2 mean and standard deviation
    int MeanColumnPosition = 0; // 0 last, 1 first
    double BlankLines = 0;
    double ColumnSpacing = 0; // inches
    float ColumnWidth = 0;    // inches
    double HeadingBlankLines = 0;
    char LabelJustification = 0; // 'l', 'r', 'c'; 0 when never given
    char CodeJustification = 0;
    int ExtraSpacing = 0;
    int MeanDecimals = 0;
    double TableZoom = 1;
};

// Reads one option text into `options`. `localZoom` lets ZF count.
void ApplyOneAnalysisOptions(OneAnalysisOptions& options, std::string_view optionText, bool localZoom);

// The options of a run: starting from the print options' zoom, the shipped
// defaults (kShippedFrequencyDefaults), the stored defaults, then the
// procedure's options; then the supplemental heading
// without its quotes, no mean column without a mean, sorting by frequency
// taken as none.
OneAnalysisOptions ReadOneAnalysisOptions(std::string_view defaults, std::string_view procedureOptions,
                                          bool localZoom, double printZoom);

// Derived formats.
std::string OneAnalysisPercentSign(const OneAnalysisOptions& options); // "%" or ""

// Marks the runs of an MR group list in a comma-ended item list ("4,5,6,7,")
// and in a comma-separated variable list: a group found as a run of
// consecutive items, in order, keeps its first item and makes the others
// negative ("4,5,-6,7," for MR=(V5-V6)). Ranges take the numbers from the
// first to the second (none when the second is smaller).
void MarkMultipleResponseRuns(std::string_view value, std::string& itemList, std::string& procedureVarList);
