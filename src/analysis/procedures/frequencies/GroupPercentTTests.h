#pragma once
// T-tests between the percents of the categories of one question (one
// sample): every pair of categories is tested and the pairs whose
// two-tailed probability is at most the critical value are listed after the
// table, with t, the degrees of freedom, p and the two categories.

#include <functional>
#include <string>
#include <vector>

#include "analysis/stats/FrequencyStatistics.h"

class ResultsWriter;

struct PercentPair {
    std::size_t First = 0; // positions in the list tested
    std::size_t Second = 0;
    PercentTTest Test;
};

// The listed pairs among `counts` (weighted counts of the categories taking
// part): proportions count / n, df degrees of freedom; a pair is listed when
// its p, in single precision, is at most `critical`. Pairs that cannot be
// tested (both 0, equal, no variance) are passed over. Empty when stopped
// (`stopped` then says so).
std::vector<PercentPair> SignificantPairs(const std::vector<double>& counts, double n, double df,
                                          double critical, const std::function<bool()>& stop, bool& stopped);

// One side of a listed pair: code and label (empty: the NoValueLabel text).
struct PairSide {
    std::string Code;
    std::string Label;
};

// The section's heading and lines, through the results writer.
class PercentTTestWriter {
public:
    PercentTTestWriter(ResultsWriter& writer, double critical, int sigPrecision, std::string noValueLabel,
                       bool extraSpacing, float fontSize, bool fontBeforeHeading);

    // Page check for n lines ("at least" the room left breaks when `atLeast`).
    bool NeedsBreak(int lines, bool atLeast = false) const;
    void NewPage();
    // "T-tests between group percents ..." and the note, marked "(Continued)"
    // after the first time; then the stop of the result lines at 2 inches.
    void Heading();
    // The two lines of a pair: "t(df)=t, p=p" with the first category, then
    // the second category.
    void Pair(const PercentTTest& test, double df, const PairSide& first, const PairSide& second);
    void NoSignificantDifferences();
    void Font();

private:
    ResultsWriter& w_;
    double critical_;
    int sigPrecision_;
    std::string noValueLabel_;
    bool extraSpacing_;
    float fontSize_;
    bool fontBeforeHeading_;
    bool headingShown_ = false;
    bool pairWritten_ = false;
};

// The line texts of a pair, as RTF (tests read them).
std::string PairFirstLine(const PercentTTest& test, double df, int sigPrecision, const PairSide& side,
                          const std::string& noValueLabel);
std::string PairSecondLine(const PairSide& side, const std::string& noValueLabel);

// The whole section after a frequency table (categories in table order):
// proportions over `total`, df = valid - 1. False when stopped.
struct TTestCategory {
    std::string Code;
    std::string Label;
    double Count = 0;
};
bool WriteGroupPercentTTests(ResultsWriter& writer, const std::vector<TTestCategory>& categories,
                             double total, double valid, double critical, int sigPrecision,
                             const std::string& noValueLabel, bool extraSpacing, float fontSize,
                             const std::function<bool()>& stop);
