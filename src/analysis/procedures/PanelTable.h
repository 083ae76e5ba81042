#pragma once
// The RTF tables of the multivariate procedures (FACTOR's loadings and
// correlations, DISCRIMINANT's correlations, coefficients, classification
// matrix and canonical tables): a label column, an optional statistic cell,
// value columns in panels that fit the printable width, and rows in blocks
// that fit the page, each block under the title and the head row again.
// Every block holds at least one column and one row, so a label column too
// wide for the page or a page too short for a row never stops the paging.

#include <cstdint>
#include <functional>
#include <string>

class ResultsWriter;

// Which cells of a square table the rows of a panel start from.
enum class PanelShape {
    Rectangle,     // every panel from the first row
    BelowDiagonal, // a panel's rows start below its first column
    FromDiagonal,  // a panel's rows start at its first column
};

struct PanelTable {
    std::string Title;
    std::string HeadLabel; // the head row's label cell
    int LastColumn = 0;
    int FirstRow = 1;
    int LastRow = 0;
    int32_t LabelWidth = 0; // twips
    bool StatisticCell = false;
    PanelShape Shape = PanelShape::Rectangle;
    int StatisticLines = 1;
    bool BlankRow = false;
    // Lines kept free below a block besides its head row.
    int ReservedLines = 4;
    std::function<std::string(int column)> Head;
    std::function<std::string(int row, int line)> RowLabel;
    std::function<std::string(int line)> Statistic;
    std::function<std::string(int row, int column, int line)> Cell;
};

struct PanelLayout {
    float ColumnSpacing = 0.1f; // inches
    float ColumnWidth = 0.75f;  // inches
    float FontSize = 10;        // points
};

// Prints the table; false when `stopped` answered true after a row (the
// rest is not printed).
bool PrintPanelTable(ResultsWriter& writer, const PanelTable& table, const PanelLayout& layout,
                     const std::function<bool()>& stopped);
