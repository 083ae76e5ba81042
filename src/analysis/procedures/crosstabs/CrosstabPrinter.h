#pragma once
// Writes the crosstab tables, the statistics block and the interaction
// analysis into the results document through the run's results writer,
// breaking wide tables into column blocks and long ones into row blocks,
// each block on a page of its own with the title and header rows repeated.
// Every label, code and heading goes into the document as plain text.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/procedures/ResultsTable.h"
#include "analysis/procedures/crosstabs/CrosstabCells.h"
#include "analysis/procedures/crosstabs/CrosstabLayout.h"
#include "analysis/procedures/crosstabs/CrosstabStatistics.h"
#include "analysis/procedures/crosstabs/CrosstabTable.h"

class ResultsWriter;

// How the variables of the table in hand are named.
struct CrosstabHeadings {
    std::string RowLabel; // display labels (LB)
    std::string ColumnLabel;
    // A control variable splits the tables and has a display label.
    bool HasControl = false;
    std::string ControlLabel;
    std::string ControlCode;
    std::string ControlCategoryLabel;
};

class CrosstabPrinter {
public:
    // tableFontSize: the tables' points; resultsFontSize: the text around
    // them. tocEntry collects one line per table block.
    CrosstabPrinter(ResultsWriter& writer, const CrosstabsOptions& options, float tableFontSize,
                    float resultsFontSize, std::string& tocEntry);

    // One table of the given kind (not the interaction analysis), with at
    // least one row and one column. The page heading is written before the
    // first table of the call.
    void PrintTable(TableKind kind, const CrosstabTable& table, const CrosstabHeadings& headings,
                    const CellLayout& layout, const CellContents& cells, bool printStatistics,
                    bool equiweighted);
    // The statistics block under the table printed last.
    void PrintStatisticsBlock(const std::vector<StatisticsLine>& lines);
    // The interaction analysis table.
    void PrintInteraction(const CrosstabTable& table, const CrosstabHeadings& headings, int decimalPlaces);
    // A table that cannot be made: its title line and the reason.
    void PrintNotice(const CrosstabHeadings& headings, const std::string& message);
    // A line of plain text (escaped).
    void PrintLine(const std::string& text);

    // The title of a table block: "Crosstabs: row - By - column" and the
    // control category.
    static std::string TableTitle(TableKind kind, const CrosstabHeadings& headings, bool equiweighted);

private:
    void WriteHeadingOnce();
    void PrintTableTitle(const std::string& title);
    // The writer's MeasureText, each text, size and width measured once:
    // the tables of a call wrap the same titles and labels again.
    int32_t WrappedHeight(const std::string& text, float fontSize, int32_t width);
    void PrintSpacerRow(int cells);
    void PrintRowLabelCell(std::string stub);
    std::string StubText(const CrosstabCategory& row) const;
    // The stub texts of a row's content lines: the label wrapped to the stub,
    // from the row-label line on (earlier when it needs more lines); what
    // does not fit on the row's lines is shortened on its last line.
    std::vector<std::string> RowStubLines(const std::string& label, const CellLayout& layout) const;

    ResultsWriter& writer_;
    ResultsTable table_;
    const CrosstabsOptions& options_;
    float tableFontSize_;
    float resultsFontSize_;
    std::string& tocEntry_;
    bool headingPending_ = true;
    int widestStubLabel_ = 0;
    int statsReserveLines_ = 5;
    // The block being printed.
    TableGeometry geometry_;
    std::string rowDefinition_;
    std::map<std::tuple<std::string, float, int32_t>, int32_t> heights_;
};
