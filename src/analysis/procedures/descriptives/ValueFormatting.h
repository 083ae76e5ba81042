#pragma once
// How the descriptive statistics show a number: a whole number, or a number
// with exactly the chosen decimals (DP), by a Format picture of the value's
// own width.

#include <string>
#include <string_view>

// Shown where a statistic cannot be computed from the variable's values.
inline constexpr std::string_view kNotComputed = "n/a";

// A value is whole when it equals its whole part.
bool IsWholeValue(double value);

// The picture for `value`: a digit place for every digit of its whole part
// ("##0"), then "." and `decimals` zeros unless `wholeNumber` is set, or a
// one-table run formats a whole value of a whole-number column.
std::string BuildValueFormat(double value, bool wholeNumber, bool wholeNumberColumn, bool oneAnalysis,
                             int decimals);

// A report value: with `wholeTest` a whole value shows no decimals; every
// other value shows `decimals` decimals.
std::string FormatReportValue(double value, bool wholeTest, int decimals);
