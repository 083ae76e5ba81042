#pragma once
// The options of the DESCRIPTIVE procedure: which statistics to show, the
// one-table mode and its layout, labels, decimals, division points and the
// population size, read from option texts (the stored defaults first, then
// the procedure's own items).

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/options/OptionRows.h"

// Statistic indexes: the columns of the one-table report and the show switches.
enum DescriptiveStatisticIndex : int {
    kStatMinimum = 0,
    kStatMaximum = 1,
    kStatRange = 2,
    kStatSum = 3,
    kStatMean = 4,
    kStatMedian = 5,
    kStatMode = 6,
    kStatVariance = 7,
    kStatStdDeviation = 8,
    kStatStdError = 9,
    kStatConfidence95 = 10,
    kStatConfidence99 = 11,
    kStatUnbiasedVariance = 12,
    kStatUnbiasedStdDeviation = 13,
    kStatSkewness = 14,
    kStatKurtosis = 15,
    kStatNormalityTest = 16,
    kStatValidCount = 17,
};
inline constexpr int kShowSwitchCount = 17;  // indexes 0 .. 16 have a show switch
inline constexpr int kStatisticCount = 18;   // indexes 0 .. 17 are columns
inline constexpr int kTableCellColumns = 19; // TableCells columns 0 .. 18

// "MI MA RA ... KS NC": the key at character p (0, 3, 6, ...) has index p / 3.
inline constexpr std::string_view kStatisticKeys = "MI MA RA SU ME MD MO VA SD SE C5 C9 UV US SK KU KS NC";

// The column label of a statistic in the one-table report ("Minimum", "SD", "95% CI", ...).
std::string_view StatisticColumnLabel(int index);

struct DescriptiveOptions {
    std::array<bool, kShowSwitchCount> Show{}; // by statistic index
    bool ShowQuartiles = false;
    bool ShowIles = false;
    int DecimalPlaces = 0;
    bool OneAnalysis = false;
    ::Labeling Labeling = ::Labeling::Unset;
    std::string StatisticsList;
    int SortOrder = 0; // 0 none, 1 ascending, 2 descending
    int SortFixedRows = 0;
    int IleCount = 0;
    float PopulationSize = 0; // 0: infinite
    bool ExtraSpacing = false;
    float ColumnSpacing = 0;        // inches
    std::string LabelJustification; // "l", "r", "c" or empty
    float LabelWidth = 0;           // inches
    bool ExactWidth = false;
    double ZoomRatio = 1;
    // The chosen statistic indexes of the one-table report, in list order.
    std::vector<int> TableColumns;
};

// What an option text is applied with.
struct OptionTextContext {
    // The procedure's own options ask for one table ("OA=Y" in any case): only
    // then does an "ST" list choose the statistics.
    bool StatisticsListApplies = false;
    // The LocalZoom setting: a "ZF" item counts only while it is on.
    bool LocalZoom = false;
};

// Applies one option text: every key the procedure knows, in the order of
// its key table (so "ST" overrides the show switches of the same text); a
// key counts at its first place with "=" in exact case, its value is the
// rest of the text, and a value outside the
// accepted ones leaves the option as it was.
void ApplyDescriptiveOptionText(DescriptiveOptions& options, std::string_view text,
                                const OptionTextContext& context);

// Applies an "ST" value: clears the 17 show switches, then takes the
// two-letter codes between the first "(" and the next ")" (or the whole
// value), separated by blanks or commas, as the table's columns in order.
void ParseStatisticsList(DescriptiveOptions& options, std::string_view list);

// The groups of the iles block: IleCount, or ten (deciles) when the block is
// turned on (DC=Y) without a count of two or more.
int EffectiveIleCount(const DescriptiveOptions& options);
