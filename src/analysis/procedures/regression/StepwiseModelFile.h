#pragma once
// The prediction model file of the stepwise kind: the fitted multiple
// regression equation that the multi-variable prediction window reads, its
// writer, its reader and the prediction with its interval. After the fields
// the window has always read, the file carries the inverse cross-products of
// the equation's variables and their means, so that an interval uses the
// equation's own variables.

#include <optional>
#include <string>
#include <vector>

struct StepwisePredictionModel {
    int DecimalPlaces = 0;
    int ListedCount = 0; // independent variables listed
    double CaseCount = 0;
    double CriticalT = 0;
    double EstimateSE = 0;
    double Constant = 0;
    // One entry per variable in the equation, in list order.
    std::vector<double> SweepDiagonal, FToRemove;
    double FToRemoveLimit = 0;
    int ForcedCount = 0;
    std::vector<std::string> Labels; // "V12  label" ...; the dependent's last
    int MeanSubstitution = 0;
    std::vector<double> Means, Coefficients;
    int IntervalKind = 0; // 0 none, 1 confidence, 2 prediction
    float ConfidenceLevel = 0;
    double HalfWidth = 0;
    // Row by row, t x t; the means of the fit.
    std::vector<double> Inverse;
    std::vector<double> FitMeans;
};

// The file's text, one item a line, each ended by CR LF.
std::string WriteStepwiseModelText(const StepwisePredictionModel& model);
// The model back from the text; nothing when the text is not a stepwise
// model or is cut short.
std::optional<StepwisePredictionModel> ReadStepwiseModelText(const std::string& text);

struct StepwisePrediction {
    double Predicted = 0;
    std::optional<std::pair<double, double>> Limits;
};
// The predicted value at x (one value per variable in the equation) and,
// when the model has an interval, its limits.
StepwisePrediction PredictFromStepwiseModel(const StepwisePredictionModel& model,
                                            const std::vector<double>& x);

// What the prediction window shows for the values typed for the variables
// of the equation (nothing for a blank cell, which takes the variable's
// mean): the dependent's label, an empty line, "Predicted value = " and,
// with an interval, an empty line and the "Lower" and "Upper" lines.
std::string StepwiseAnswerText(const StepwisePredictionModel& model,
                               const std::vector<std::optional<double>>& typed);
