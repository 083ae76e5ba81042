#pragma once
// Tests between the columns of one banner variable (a two-proportion test
// with a t probability and a pooled-variance t-test of means), the letters
// that name the columns, and the chi-square statistic of every pair of a
// banner and a stub variable.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/procedures/banners/BannerTable.h"

// The t statistic of a difference (its absolute value) and its degrees of
// freedom.
struct DifferenceT {
    double T = 0;
    double Df = 0;
};

// The t of the difference between two proportions and between two means,
// as the probabilities below take them; the same whichever side comes first.
std::optional<DifferenceT> ProportionDifferenceT(double p1, double n1, double p2, double n2);
std::optional<DifferenceT> MeanDifferenceT(double m1, double s1, double n1, double m2, double s2, double n2);

// The two-sided probability of the difference between two proportions
// (0..1) on bases n1 and n2, pooled, with n1 + n2 - 2 degrees of freedom;
// nothing when the comparison cannot be made (a base of 0, a proportion
// above 1, both 0, no variance).
std::optional<double> ProportionDifferenceProbability(double p1, double n1, double p2, double n2);

// The two-sided probability of the difference between two means with the
// standard deviations s1, s2 on weighted counts n1, n2 (pooled variance,
// n1 + n2 - 2 degrees of freedom); nothing without a variance or with fewer
// than two cases on either side.
std::optional<double> MeanDifferenceProbability(double m1, double s1, double n1, double m2, double s2,
                                                double n2);

// The letter of the k-th column of a group (0: "A"): A to Z, then AA, AB ...
std::string ColumnLetter(int k);

// A probability below C1 gives the letter, upper case when it is at most
// C2 (the levels compared in single precision); empty otherwise.
std::string LetterFor(double probability, float c1, float c2, const std::string& letter);

// Which letter a probability earns: none, the lower-case one (below C1) or
// the capital (at most C2).
enum class SignificanceLevel : int8_t { None, Lower, Upper };
SignificanceLevel LevelOf(double probability, float c1, float c2);
// The level of ProbabilityOfT(d.T, d.Df), found without its long series
// wherever the exact tail leaves no doubt.
SignificanceLevel LevelOfT(const DifferenceT& d, float c1, float c2);

struct ChiSquareLine {
    double Statistic = 0;
    double DegreesOfFreedom = 0;
    double Probability = 1;
};

// The chi-square of one block of counts ([row][column]); empty rows and
// columns are left out. Nothing when one row and one column remain. With
// `yates`, a block of one degree of freedom takes the continuity correction,
// never more than the difference itself.
std::optional<ChiSquareLine> BlockChiSquare(const std::vector<std::vector<double>>& block, bool yates);

// What the printing needs besides the counts: hidden columns, the columns'
// codes (their letters when tests run) and labels, and the letters of every
// cell.
struct BannerMarks {
    std::vector<int> ColumnHidden;
    std::vector<std::string> ColumnCodes;
    std::vector<std::string> ColumnLabels;
    std::vector<std::vector<std::string>> Letters; // [row][column]
    std::vector<int> RowLettersFlag;
    bool TestsRun = false;
};

// Hidden columns (label HIDE), the letters of each group of columns and the
// tests of every cell. `rows`/`columns` are the printed ones (the closing
// Totals left out).
BannerMarks MarkColumns(const BannerTable& table, const BannerOptions& options, int rows, int columns);

// True for a label that hides its row or column ("HIDE" in any case).
bool IsHidden(const std::string& label);
