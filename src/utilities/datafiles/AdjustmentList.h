#pragma once
// The list of data files to rewrite after field widths changed in a codebook
// being saved: names one a line or separated by commas, each completed to a
// ".dat" file (a name without folder in the project folder).

#include <string>
#include <string_view>
#include <vector>

// The names of the list text: lines and commas separate them, blank names
// are dropped, the order kept.
std::vector<std::string> SplitDataNames(std::string_view text);

struct AdjustmentList {
    bool Ok = false;
    // Each existing file once (a file named twice would be rewritten twice).
    std::vector<std::string> Paths;
    std::string Message; // "Data file "X" not found."
    size_t Caret = 0;    // where the missing name stands in the text
};

AdjustmentList CompleteAdjustmentList(std::string_view text, std::string_view projectPath);
