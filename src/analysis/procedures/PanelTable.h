#pragma once
// The RTF tables of the multivariate procedures (FACTOR, DISCRIMINANT, PCA,
// CANONICAL): a label column, an optional statistic cell, value columns in
// panels that fit the printable width, and rows in blocks that fit the page,
// each block under the title and the header rows again. Every panel holds at
// least one column and every block one row, so a label column too wide for
// the page or a page too short for a row never stalls the paging.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ResultsWriter;

// Which cells of a square table the rows of a panel start from.
enum class PanelShape {
    Rectangle,     // every panel from the first row
    BelowDiagonal, // a panel's rows start below its first column
    FromDiagonal,  // a panel's rows start at its first column
};

// Where a table goes onto a new page.
enum class PanelPaging {
    // Each block's rows are counted before it is printed, at the line height
    // measured for the table's font; a table the rest of the page cannot hold
    // starts a new page once, and every later block starts a new page.
    CountedBlocks,
    // Rows run on until the page is full, then the title and header rows come
    // again on a new page; a panel starts a new page when it is not the first
    // or when its head and first row would not fit.
    FlowingRows,
};

struct PanelTable {
    std::string Title;
    std::string TitleFont; // RTF font codes before the title and after each block or panel
    std::string BodyFont;  // the header and body rows'
    float FontSize = 10;   // points of BodyFont, to measure CountedBlocks' lines
    PanelPaging Paging = PanelPaging::CountedBlocks;
    // CountedBlocks: lines kept free below a block besides its head row.
    int ReservedLines = 4;
    int32_t LabelWidth = 0;  // twips
    int32_t SecondWidth = 0; // the statistic cell; 0: none
    int32_t Pitch = 0;       // each value column
    // The body rows' vertical rule stands on the label cell itself, or else on
    // the cell after it (the statistic cell, or the first value column).
    bool RuleOnLabel = false;
    int Columns = 0;
    int FirstRow = 1;
    int LastRow = 0;
    PanelShape Shape = PanelShape::Rectangle;
    int LinesPerRow = 1;
    bool Spacer = false;        // a blank row before each row
    bool SpacerCentred = false; // the blank row's statistic cell centred
    std::string HeadLabel;      // the label cell of the last header row
    // Header rows, the last ruled below: each gives the text over `column`.
    std::vector<std::function<std::string(int column)>> Headers;
    std::function<std::string(int row, int line)> RowLabel;
    std::function<std::string(int row, int line)> Second;
    std::function<std::string(int row, int column, int line)> Cell;
};

// The pitch of a value column of `width` inches after `spacing` inches, in twips.
int32_t PanelPitch(float spacing, float width);

// Prints the table; false when `stopped` answered true after a row (the
// rest is not printed).
bool PrintPanelTable(ResultsWriter& writer, const PanelTable& table, const std::function<bool()>& stopped);
