#pragma once
// The files LOGIT and PROBIT leave for later use: the prediction model file
// of kinds "Logit" and "Probit" (one item per line, CR LF) with its reader,
// and the one-variable saved variables study of predicted probabilities.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct BinaryModel {
    std::string Kind; // "Logit" or "Probit"
    int DecimalPlaces = 3;
    double Constant = 0; // on the link's own scale
    // The independent variables' labels in list order, then the DV's.
    std::vector<std::string> Labels;
    bool MeanSubstitution = false;
    std::vector<double> Means;        // per independent variable
    std::vector<double> Coefficients; // per independent variable
    double LastProbability = 0;       // kept for older readers, not used
};

// The largest model a reader accepts (predictors).
inline constexpr int kMaxModelPredictors = 1000;

std::string BinaryModelFileText(const BinaryModel& model);
// The model in a file's text; nothing (with `error` set) when the text is
// not a whole Logit or Probit model: a wrong kind, a count out of range, a
// missing line or a number that does not read.
std::optional<BinaryModel> ReadBinaryModelFile(std::string_view text, std::string& error);

// The saved probability's decimals: the DP option, at least 3.
int SavedProbabilityDecimals(int decimalPlaces);
// Its field width: the decimals and three.
int SavedProbabilityWidth(int decimalPlaces);
// One data line: the probability right-justified in the field, or blanks.
std::string SavedProbabilityLine(std::optional<double> probability, int decimalPlaces);
// The saved study's codebook: one numeric variable "Probability".
std::string SavedProbabilityCodebook(int decimalPlaces, bool probit, std::string_view programVersion);
