#pragma once
// The statistics of the two t-tests and their rank tests, apart from any
// output: weighted sums of a pass, then the figures the tables print.
// Sums are taken about the first value seen, so a variable whose values
// are all equal has a spread of exactly 0 and large values keep their
// digits.

#include <cstdint>
#include <optional>
#include <vector>

// A value stored for a rank test: a weighted case counts Fix(w + 0.5) times.
struct RankEntry {
    float Value = 0;
    int32_t Count = 1;
    int8_t Group = 0; // the sign of a difference (+1, -1), or the group (0, 1)
};

// The number of times a case of weight w takes part in a rank test.
int32_t RankCopies(double weight);

// Sorts the entries by value and replaces each value by its mid-rank: the
// mean of the positions its run of equal values takes, each entry standing
// for Count positions.
void AssignMidRanks(std::vector<RankEntry>& entries);

// --- Matched pairs -------------------------------------------------------------

struct PairedSums {
    void Add(double x1, double x2, double weight);

    bool Started = false;
    double K1 = 0, K2 = 0; // the first pair: the sums are about it
    double N = 0, S1 = 0, S2 = 0, S11 = 0, S22 = 0, S12 = 0, Sd = 0, Sdd = 0;
};

struct PairedResult {
    double N = 0;
    double Mean1 = 0, Mean2 = 0, SD1 = 0, SD2 = 0;
    // |t| and its two-tailed probability; empty when every difference is
    // the same non-zero value (no spread to test against).
    std::optional<double> T, P;
    double DF = 0;
    // Empty when either variable has no spread.
    std::optional<double> R;
};

// Needs N of at least 2.
PairedResult ComputePairedTTest(const PairedSums& sums);

// The signed-rank test over the non-zero differences (Group holds the sign,
// Value the magnitude).
struct SignedRankResult {
    int64_t Positives = 0, Negatives = 0;
    double PositiveSum = 0, NegativeSum = 0;
    double T = 0;
    int64_t Entries = 0;
    // From 11 entries on: the normal deviate and its two-tailed probability.
    std::optional<double> Z, P;
};
SignedRankResult ComputeSignedRanks(std::vector<RankEntry> entries);

// --- Independent samples -------------------------------------------------------

class GroupSums {
public:
    void Add(double x, double weight);
    double Weight() const { return n_; }
    double Mean() const;
    // Variance with the denominator N - 1.
    double Variance() const;

private:
    bool started_ = false;
    double k_ = 0;
    double n_ = 0, s_ = 0, ss_ = 0;
};

struct IndependentResult {
    double N1 = 0, N2 = 0;
    double Mean1 = 0, Mean2 = 0, SD1 = 0, SD2 = 0;
    std::optional<double> T, P; // pooled variance; empty when both groups have no spread but differ
    double DF = 0;
};
// Needs N1 and N2 of at least 2.
IndependentResult ComputeIndependentTTest(const GroupSums& group1, const GroupSums& group2);

// Mann-Whitney U over the entries of both groups (Group 0 or 1), placed by
// the stored entries, so weights that are not whole numbers still give a
// median and consistent ranks.
struct MannWhitneyResult {
    int64_t N1 = 0, N2 = 0;
    std::optional<double> Median1, Median2; // empty for a group without entries
    double RankSum1 = 0, RankSum2 = 0;
    double U = 0;
    // Unless both groups hold fewer than 7 entries.
    std::optional<double> Z, P;
};
MannWhitneyResult ComputeMannWhitney(std::vector<RankEntry> entries);
