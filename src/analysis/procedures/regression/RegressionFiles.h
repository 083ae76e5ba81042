#pragma once
// What REGRESS leaves besides its results: the number formats of its case
// tables, the saved variables study (a codebook and a fixed-width data
// file with one line per line of the data file read) and the prediction
// model file of the regression kind with its reader.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/procedures/regression/RegressionModel.h"

// The cases of a run that keeps none in memory but reads them many times
// (the robust fit's iterations, the outlier pass): each case's line, IV and
// DV in 20 bytes, in memory up to a budget, past it in an unnamed work file
// read back in order.
class RegressionCaseFile {
public:
    // The work file, when one is needed, goes into `folder`.
    RegressionCaseFile(std::string folder, std::size_t memoryBytes);
    ~RegressionCaseFile();
    RegressionCaseFile(const RegressionCaseFile&) = delete;
    RegressionCaseFile& operator=(const RegressionCaseFile&) = delete;

    // False, with Error(), when the work file cannot be written.
    bool Add(int32_t line, double iv, double dv);
    // Every case in order, numbered from 1, Work set to the DV; false, with
    // Error(), when the work file cannot be read.
    bool ForEach(const std::function<void(RegressionCase&)>& each) const;
    int64_t Count() const { return count_; }
    // The cases held in memory.
    int64_t InMemory() const;
    const std::string& Error() const { return error_; }

private:
    bool Spill();

    std::string folder_;
    std::size_t memoryBytes_;
    std::vector<char> held_; // the cases not in the work file, after those that are
    int fd_ = -1;
    uint64_t fileBytes_ = 0;
    int64_t count_ = 0;
    mutable std::string error_;
};

// A pattern of "#" and "0" with `integer` digits (the last one always
// shown) and, when `decimals` is above 0, a point and that many decimals
// (the last always shown): (3, 2) gives "##0.#0".
std::string DigitPattern(int integer, int decimals);
// The length of a number as written in general form with its leading blank
// or minus sign (" 250" is 4, "-7" is 2).
int WrittenLength(double value);
// The value in the pattern; an empty pattern writes general form without
// blanks.
std::string FormatWithPattern(double value, const std::string& pattern);

struct RegressionFormats {
    std::string Record, IVValue, DVValue, Predicted, Residual, Standardized;
    std::string PercentError = "###0.0";
};
struct FieldWidths {
    int IVInteger = 0, IVDecimal = 0, DVInteger = 0, DVDecimal = 0;
};
RegressionFormats MakeRegressionFormats(const RegressionModel& model, const FieldWidths& widths,
                                        int decimalPlaces);

// "95" for 95, "97.5" for 97.5, "" for 0.
std::string LevelText(float level);

// The lower and upper limit of the interval around the prediction at a
// transformed IV value, each back-transformed; the smaller first, since a
// decreasing back-transformation swaps them.
std::pair<double, double> IntervalLimits(const RegressionModel& model, double transformedIV,
                                         double halfWidth);

struct SavedVariablesInput {
    const RegressionModel* Model = nullptr;
    const RegressionFormats* Formats = nullptr;
    // Records of the data file read: the data file gets one line for each.
    int64_t DataLines = 0;
    int IntervalKind = 0;
    std::string LevelText;
    double CriticalT = 0;
    std::string DVName;     // "Record" for the record number
    std::string DVQuestion; // empty for the record number
    std::string ProgramVersion;
};
struct SavedVariablesText {
    std::string Codebook;
    // False when the pass over the data that gives the cases failed or was
    // stopped: the lines are not all there.
    bool Complete = true;
};
// Receives the data file's lines in order, each ended by CR LF.
using DataLineSink = std::function<void(std::string_view line)>;
// The codebook's text; the data lines go to `dataLine`, one for each line of
// the data file read (blank where no case was kept). Each field is as wide
// as its pattern or its widest value, whichever is wider, so no value is
// ever cut.
SavedVariablesText MakeSavedVariables(const SavedVariablesInput& input, const DataLineSink& dataLine);

// The model the prediction window reads.
struct RegressionPredictionModel {
    std::string DVPowerCode; // "" after a robust fit
    int IVTransform = 7;
    double IVMinimum = 0;
    double DVShift = 0;
    double CriticalT = 0;
    double EstimateSE = 0;
    double CaseCount = 0;
    double IVMean = 0, IVVariance = 0; // of the transformed IV
    std::string IVLabel, DVLabel;
    int TransformFlag = -1; // -1: the power transformations apply, 0 after a robust fit
    double Slope = 0, Intercept = 0;
    int DVDecimals = 0;
    int IntervalKind = 0;
    float ConfidenceLevel = 0;
};
// The 19 lines of the file, each ended by CR LF, labels on lines of their
// own (a line break inside one becomes a blank).
std::string WriteRegressionModelText(const RegressionPredictionModel& model);
// The model back from the file's text, one item a line (so a comma or a
// quote inside a label changes nothing); nothing for a text that is not a
// regression model.
std::optional<RegressionPredictionModel> ReadRegressionModelText(const std::string& text);

struct ModelPrediction {
    double Predicted = 0;
    // When the model has an interval: its limits, the smaller first.
    std::optional<std::pair<double, double>> Limits;
};
ModelPrediction PredictFromModel(const RegressionPredictionModel& model, double x);
