#pragma once
// Two helpers of the banner tables of means over option and list texts: the
// total entry (code 0) of a comma-separated code list moved to its front or
// end, and the weight a "WT=" group of the option text gives one code of one
// variable.

#include <optional>
#include <string>
#include <string_view>

// Drops every entry "0" of the list and puts one at its front ("0," & list)
// or its end (list & ",0"). A list of nothing but total entries becomes empty.
void MoveTotalCode(bool front, std::string& list);

// The weight that WT=(Vn code=weight, ...) groups of `options` give `code` of
// variable `variable`; nothing when the text says WT=N, has no WT= groups,
// or the first group of the variable does not list the code.
std::optional<double> GetCodeWeight(std::string_view options, int variable, std::string_view code);
