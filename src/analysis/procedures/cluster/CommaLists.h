#pragma once
// Reading comma-separated lists of numbers (3,7,12): the variable sets of
// CANONICAL and one field of a list. The fields are never trimmed; blanks
// inside a field only matter to the reading of its number.

#include <string_view>
#include <vector>

// The number of fields of the list plus one (1 for the empty text).
int CountSetVariables(std::string_view list);

// Consecutive numbers for the fields of one set in the numbering of both
// sets together: from 1 for set 1, from the size of set 1 plus 1 for set 2
// (any other set number counts as set 1). Only the number of fields matters.
std::vector<int> NumberSetVariables(std::string_view list, int setNumber, int firstSetSize);

// The number of the field with 0-based `index` (an index past the last
// field gives the last field; a field without a number gives 0).
double GetListValue(double index, std::string_view list);
