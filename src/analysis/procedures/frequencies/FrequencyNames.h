#pragma once
// How FREQUENCIES names a variable in its titles, labels and charts.

#include <string>

class RunContext;

// The "V" number of a variable as the user knows it.
std::string VariableNumberText(const RunContext& run, int variable);

// How FREQUENCIES names a variable.
struct VariableNames {
    std::string Label;     // by LB, falling back on question, name, number
    std::string ShortName; // name, else number text
    std::string TitleText; // question, else name, else number text
};
VariableNames NamesOf(const RunContext& run, int variable, int labeling);
