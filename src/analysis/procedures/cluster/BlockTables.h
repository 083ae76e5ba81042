#pragma once
// The hand-built tables of CLUSTER and CANONICAL (centroids, the criterion
// function, coefficients, loadings): a label column and value columns in
// blocks of as many columns as fit beside it, over as many pages as the rows
// need, each block with the title and the heading row. A table that would
// not fit on the rest of the page but fits on a fresh one starts there.

#include <functional>
#include <string>

class ResultsWriter;
class ProcedureFrame;

struct BlockTable {
    std::string Title;
    std::string Corner; // the heading of the label column
    int Rows = 0;
    int Columns = 0;
    std::function<std::string(int column)> Heading;
    std::function<std::string(int row)> RowLabel;
    std::function<std::string(int row, int column)> Cell;
    // A row spanning the table before `row` (a set's name), or nothing.
    std::function<std::string(int row)> GroupBefore;
};

struct BlockLayout {
    float LabelWidth = 1.5f;    // inches
    float ColumnSpacing = 0.1f; // inches
    float ColumnWidth = 0.75f;  // inches
    float TitleFontSize = 10;   // points
    float FontSize = 10;        // points
};

// False when the user asked to stop (the caller discards the document).
bool PrintBlockTable(ResultsWriter& writer, ProcedureFrame& frame, const BlockLayout& layout,
                     const BlockTable& table);
