#pragma once
// The graph file a procedure leaves for the chart window: blocks of lines,
// each ended by a line "..". A block names its chart, gives the chart's type,
// style and value kind, three titles, the shape of its data and the
// tab-separated label and data lines.
//
// The writer gathers a run's blocks and replaces the file in one step when
// the run commits them, so a run that is stopped or fails leaves the earlier
// file whole, and nothing of an earlier or interrupted run can end up among
// this run's blocks.

#include <string>
#include <string_view>
#include <vector>

#include "base/SafeFile.h"

struct GraphBlock {
    std::string Name; // the chart window lists the block by it
    int GraphType = 0;
    int Style = 0;
    int ValueKind = 0; // 99: data lines hold (Y, X) pairs
    std::string Title;
    std::string BottomTitle;
    std::string LeftTitle;
    int ChartNumber = 1; // passed to the chart unchanged
    int RowCount = 0;
    int ValuesPerRow = 0;
    std::vector<std::string> PointLabels;
    std::vector<std::string> SetLabels;
    std::vector<std::vector<std::string>> DataRows; // fields of each data line
};

// A text made fit for one field of a block: TAB, CR and LF become blanks,
// and a text that is exactly ".." (a block's end) gets a blank after it.
std::string GraphFieldText(std::string_view text);

// The block's lines, each ending in CR LF, the last one "..": numbers of
// their own lines in print form (" 3 "), fields joined by TAB.
std::string GraphBlockText(const GraphBlock& block);

class GraphFileWriter {
public:
    explicit GraphFileWriter(std::string path) : path_(std::move(path)) {}

    const std::string& Path() const { return path_; }
    void Append(const GraphBlock& block) { text_ += GraphBlockText(block); }
    // Blocks written before all others (summary charts of a whole run).
    void Prepend(const GraphBlock& block) { text_.insert(0, GraphBlockText(block)); }
    const std::string& Text() const { return text_; }

    // Replaces the file with the gathered blocks (an empty file when none).
    // The graph file belongs to the last procedure and the next one replaces
    // it, so it is not waited for on disk.
    FileResult Commit() const { return ReplaceFile(path_, text_, Durability::RenameOnly); }

private:
    std::string path_;
    std::string text_;
};
