#pragma once
// The chart blocks of a frequency table for the graph file: a pie chart,
// then bar charts of percents and of counts, vertical and horizontal, as the
// chart settings ask. Percents divide by the unrounded base and are 0 over a
// base of 0, so the charts agree with the table.

#include <string>
#include <vector>

#include "analysis/output/GraphFileWriter.h"
#include "analysis/procedures/CategoryList.h"

struct SettingsValues;

struct FrequencyChartSettings {
    bool Use3D = false;
    bool FavorTitle = false;
    int PercentCountBoth = 0;   // 0 percents, 1 counts, 2 both
    int VerticalHorizontal = 0; // 0 vertical, 1 horizontal, 2 both
    int PieLabeling = 0;
    int VerticalLabeling = 0;
    int HorizontalLabeling = 0;
    std::string WordPercent;
    std::string WordCount;
    std::string NEquals;
};
FrequencyChartSettings ChartSettingsOf(const SettingsValues& settings);

struct FrequencyChartInput {
    std::vector<Category> Categories;
    std::string ShortName;    // names the blocks
    std::string TitleText;    // the procedure's title, or the table's label
    std::string HeadingLabel; // empty when the title named the variable
    int Decimals = 0;         // of the percents
    double PieDivisor = 0;    // valid count (responses of a group)
    double PercentBase = 0;
    bool MultipleResponse = false; // percent bars titled "Percent"
};

// The blocks in the order pie, vertical percents, horizontal percents,
// vertical counts, horizontal counts (those the settings ask for).
std::vector<GraphBlock> FrequencyChartBlocks(FrequencyChartInput input,
                                             const FrequencyChartSettings& settings);

// The data label of one point by labelling mode (0 to 7; any other mode
// shows the label).
std::string ChartDataLabel(int mode, const std::string& label, double count, double divisor, int decimals,
                           const std::string& nEquals);
