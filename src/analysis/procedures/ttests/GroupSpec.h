#pragma once
// The two groups of an independent-samples t-test: "(1/2)(3)" lists codes,
// "(LO-3)(4-HI)" gives ranges. A specification is a list when it holds "/"
// or has no "-" after its first character (so "-5" is the code -5).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// spec1 and spec2 of a grouping text such as "(1/2)(3)".
std::pair<std::string, std::string> SplitGroupSpecs(std::string_view codes);

// Whether the trimmed grouping value belongs to the group. A numeric
// variable compares numbers (01 matches 1); a text one compares characters.
bool InGroup(std::string_view value, std::string_view spec, bool textVariable);

// The value labels of a stored label list ("1=Male^^2=Female^^").
std::vector<std::string> ValueLabelPieces(std::string_view responses);

// The group's label from the value labels of its codes, joined by "+";
// the specification itself when it is a range or no code has a label.
std::string GroupLabel(std::string_view spec, const std::vector<std::string>& labels, bool textVariable);
