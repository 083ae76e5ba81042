#pragma once
// What DISCRIMINANT leaves besides its results: the saved variables study
// (the predicted group and the first two canonical variables, one data line
// for each line of the data file read) and the prediction model file of the
// "Discrim" kind, with its reader and the probabilities that the prediction
// window shows.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The layout of the saved variables: the predicted group's field, then two
// canonical fields of one width.
struct SavedDiscriminantLayout {
    int GroupWidth = 1;
    bool GroupAlpha = false;
    std::string GroupFormat; // the dependent variable's format, widened when a code is longer
    int CanonicalWidth = 6;
    int DecimalPlaces = 2;
};

// The dependent variable's format and the longest group code give the group
// field; the canonical fields are DP + 4 wide ("##0." and the decimals), or
// wider when the largest value needs it, so no field runs into the next.
SavedDiscriminantLayout SavedLayoutOf(std::string_view dependentFormat, std::size_t longestCode,
                                      int decimalPlaces, double largestMagnitude);

// The saved study's codebook: "Predicted" with the dependent variable's
// format, question and labels, then Canon1 and Canon2.
std::string SavedDiscriminantCodebook(const SavedDiscriminantLayout& layout, std::string_view programVersion,
                                      std::string_view dependentName, std::string_view dependentQuestion,
                                      std::string_view dependentLabels);

// One data line (without its line end): the predicted code and the two
// canonical values, or blanks over the whole line for a record that was not
// classified.
std::string SavedDiscriminantLine(const SavedDiscriminantLayout& layout, const std::string* code,
                                  double first, double second);

struct DiscriminantModel {
    int DecimalPlaces = 3;
    std::vector<double> Constants;                 // per group
    std::vector<double> SweepDiagonal;             // per model variable
    std::vector<std::string> Labels;               // per model variable
    std::vector<std::vector<double>> Scores;       // [variable][group], not used by the reader
    std::vector<std::vector<double>> Coefficients; // [variable][group]
    std::vector<std::vector<double>> Centroids;    // [variable][group]
    std::vector<std::string> GroupLines;           // "code = name"
};

// The file's text, one item a line, each ended by CR LF.
std::string DiscriminantModelText(const DiscriminantModel& model);
// The model back from the text; nothing when the text is not a whole
// "Discrim" model.
std::optional<DiscriminantModel> ReadDiscriminantModelText(std::string_view text);
// True when the text's first line names the "Discrim" kind.
bool IsDiscriminantModelText(std::string_view text);

// The probability of each group for the values typed (nothing for a blank
// row, which takes the group's own mean): the classification scores made
// probabilities, the largest score lowered first so none overflows.
std::vector<double> DiscriminantProbabilities(const DiscriminantModel& model,
                                              const std::vector<std::optional<double>>& typed);
// The answer the prediction window shows.
std::string DiscriminantAnswerText(const DiscriminantModel& model,
                                   const std::vector<std::optional<double>>& typed);
