#pragma once
// The matrix tables of the multivariate procedures (correlation matrices,
// loadings, diagnostics): a label column, an optional second column and
// value columns, spread over panels of columns and over pages, with the
// title and the header rows repeated on each.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ResultsWriter;
class ProcedureFrame;

// What a panel of a matrix table shows.
struct MatrixPanelTable {
    std::string Title;
    int32_t LabelWidth = 0;  // the first cell
    int32_t SecondWidth = 0; // the second cell (0: none)
    int32_t Pitch = 0;       // each value cell
    int Columns = 0;
    int Rows = 0;
    bool LowerTriangle = false;
    int LinesPerRow = 1;
    bool Spacer = false;
    // Header rows: each gives the text of column c (1-based) of the row.
    std::vector<std::function<std::string(int)>> Headers;
    std::function<std::string(int row, int line)> RowLabel;
    std::function<std::string(int row, int line)> Second;
    std::function<std::string(int row, int column, int line)> Cell;
};

// Writes the table at `fontSize` (the title at the run's `resultsFontSize`).
// At least one column a panel and one row a block, so a narrow page or a
// wide label column can never stall it. False when the user asked to stop
// (the caller discards the document).
bool PrintMatrixPanels(ResultsWriter& writer, ProcedureFrame& frame, float resultsFontSize, float fontSize,
                       const MatrixPanelTable& table);
