/*
 * Measures the texts to fix the column widths, derives the tab stops from them, then prints the
 * heading, an entry per variable and the closing counts. The widths come first because the label
 * width decides how many lines a label wraps to, and so whether its entry still fits the page. The
 * heading is a lambda because a page break within the table prints it again.
 */
#include "analysis/procedures/AnalysisVariables.h"
#include "analysis/output/ResultsWriter.h"
#include "analysis/procedures/ProcedureFrame.h"
#include "analysis/procedures/ResultsTable.h"
#include "analysis/procedures/TableFormats.h"
#include "base/NumberText.h"
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

void PrintAnalysisVariables(ProcedureFrame& frame, ResultsTable& table, float fontSize,
                            const AnalysisVariables& variables) {
    ResultsWriter& writer = frame.Writer();
    const bool ds = variables.Descriptives;
    const int32_t a = 1080;
    const int32_t c = ColumnGap(variables.ColumnSpacing * 1440);
    int32_t dw = ds ? variables.StatisticWidth : 100;
    // The statistics' columns hold their widest figure.
    for (std::size_t i = 0; ds && i < variables.Variables.size(); ++i)
        dw = std::max({dw, writer.MeasureTextWidth(variables.Variables[i].Mean, fontSize),
                       writer.MeasureTextWidth(variables.Variables[i].SD, fontSize)});
    int32_t widest = 0;
    for (const AnalysisVariable& v : variables.Variables)
        widest = std::max(widest, writer.MeasureTextWidth(v.Label, fontSize));
    const int columns = 2 + static_cast<int>(variables.Headings.size());
    // The label column takes the widest label, cut to what the other columns leave but at least
    // 720. With a printable width of 10800, two columns, c = 200 and dw = 1000, 7320 is left; a
    // widest label of 3000 fits, and the stops fall at 5280 and 6480.
    const int32_t label =
        std::max<int32_t>(std::min(widest, frame.State().PrintableWidth - a - columns * (c + dw)), 720);
    const int32_t t1 = a + label + c + dw;
    std::vector<TabStop> stops;
    for (int i = 0; i < columns; ++i)
        stops.push_back({t1 + i * (c + dw), CellAlign::Right});
    std::vector<TabStop> rowStops = stops;
    rowStops.insert(rowStops.begin(), {a, CellAlign::Left});
    std::vector<std::string> headings{"Variable"};
    headings.insert(headings.end(), variables.Headings.begin(), variables.Headings.end());
    if (ds) {
        headings.insert(headings.end(), {"Mean", "SD"});
    } else {
        headings.emplace_back();
    }
    const auto heading = [&] {
        table.UnderlinedLine(std::string("Variables in the Analysis") +
                             (ds ? " - Descriptive Statistics" : ""));
        table.BlankLines(1);
        table.Stops(stops);
        table.UnderlinedRow(headings);
        table.Stops(rowStops);
    };
    heading();
    WrappedLineArray lines{};
    for (const AnalysisVariable& v : variables.Variables) {
        // Wrapped lines count from 1, and the last one shares its row with the figures: three
        // lines give two indented lines, then the row. The minimum of 1 gives a label without
        // lines its row too.
        const int count = std::max(writer.WrapLabel(v.Label, fontSize, label, lines), 1);
        if (!frame.Room(count)) {
            table.NewPage();
            heading();
        }
        table.Text(v.Shown);
        for (int k = 1; k < count; ++k)
            table.IndentedLine(Plain(lines[static_cast<std::size_t>(k)]));
        std::vector<std::string> cells{"", Plain(lines[static_cast<std::size_t>(count)])};
        cells.insert(cells.end(), v.Cells.begin(), v.Cells.end());
        if (ds) cells.insert(cells.end(), {v.Mean, v.SD});
        table.Row(cells);
    }
    // The 4 are the blank line and the valid, missing and response lines, so the closing block
    // stays on one page.
    if (!frame.Room(4 + static_cast<int>(variables.CountLines.size()))) table.NewPage();
    table.Line();
    for (const std::string& line : variables.CountLines)
        table.Line(line);
    table.Line("Number of Valid Cases =" + PrintNumber(variables.Valid));
    table.Line("Number of Missing Cases =" + PrintNumber(variables.Missing));
    std::string response = "Response Percent = " + variables.ResponsePercent + " %";
    if (variables.MeanSubstitution && variables.Substitutions > 0)
        response += "(Mean Substitution Used" + Str(variables.Substitutions) + " Times)";
    table.Line(response);
    if (variables.BlankLineAfter) table.Line();
}
