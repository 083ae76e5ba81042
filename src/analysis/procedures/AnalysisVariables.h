#pragma once
// The "Variables in the Analysis" table that CLUSTER, PCA and CANONICAL print
// before their results: each variable's number and wrapped label, the
// procedure's own columns (CANONICAL's Set), the mean and SD with
// descriptives, then the case counts and the response percent.

#include <cstdint>
#include <string>
#include <vector>

class ProcedureFrame;
class ResultsTable;

struct AnalysisVariable {
    std::string Shown;              // "V12"
    std::string Label;              // the codebook's text, wrapped to the label column
    std::vector<std::string> Cells; // the procedure's own columns, before the mean
    std::string Mean, SD;           // written with descriptives
};

struct AnalysisVariables {
    bool Descriptives = false;
    int32_t StatisticWidth = 0;        // the least width of a column with descriptives
    float ColumnSpacing = 0;           // inches
    std::vector<std::string> Headings; // the procedure's own columns' headings
    std::vector<AnalysisVariable> Variables;
    std::vector<std::string> CountLines; // before the valid cases
    double Valid = 0, Missing = 0, Substitutions = 0;
    bool MeanSubstitution = false;
    std::string ResponsePercent; // the figure, as the procedure writes it
    bool BlankLineAfter = false;
};

void PrintAnalysisVariables(ProcedureFrame& frame, ResultsTable& table, float fontSize,
                            const AnalysisVariables& variables);
