#pragma once
// The chart blocks of a one-analysis table: bar charts of the row means,
// then bar charts of the percents and of the counts, each vertical and
// horizontal and with the legend "Value Labels" (one set per row) and
// "Variables" (one set per category), as the chart settings ask.

#include <string>
#include <vector>

#include "analysis/output/GraphFileWriter.h"
#include "analysis/procedures/frequencies/FrequencyCharts.h"

struct OneAnalysisChartData {
    std::vector<std::string> RowQuestions; // one per row written (empty for a "Record" row)
    std::vector<double> RowMeans;
    std::vector<std::string> ChartLabels;      // one per chart column
    std::vector<std::vector<double>> Counts;   // [chart column][row]
    std::vector<std::vector<double>> Percents; // [chart column][row]
    std::string TitleText;
    int MeanDecimals = 0;
    int DecimalPlaces = 0;
};

std::vector<GraphBlock> OneAnalysisChartBlocks(const OneAnalysisChartData& data,
                                               const FrequencyChartSettings& settings);
