#pragma once
// The analysis of variance of the eleven designs, from the cells the data
// pass collected to the rows of the summary table and what the LSD step
// compares. Pure computations: the procedure prints what comes out.
//
// Designs 2 to 11 use the unweighted means of the cells scaled by the
// harmonic mean cell count, so that unbalanced data keep the layout of the
// design; design 1 uses the weighted sums.

#include <array>
#include <string>
#include <vector>

inline constexpr int kAnovaDesignCount = 11;
inline constexpr int kAnovaMaxLevels = 90;
inline constexpr int kAnovaMaxCells = 8100;
// The mean square or F ratio of a row that shows none.
inline constexpr double kNotApplicable = -99;

// The stored name of design 1..11.
const std::string& AnovaDesignName(int design);
// 1 for design 1, 2 for designs 2 and 4, 3 for the others.
int AnovaFactorCount(int design);

// Count, sum and sum of squares of each cell (a, b, c), levels from 1; after
// Complete() the sum is the cell's mean.
class AnovaCells {
public:
    AnovaCells(int la, int lb, int lc);
    int La() const { return la_; }
    int Lb() const { return lb_; }
    int Lc() const { return lc_; }
    int CellCount() const { return la_ * lb_ * lc_; }
    // 0-based index of the cell of levels (a, b, c), each from 1.
    int Index(int a, int b, int c) const { return (a - 1) + (b - 1) * la_ + (c - 1) * la_ * lb_; }

    void Add(int a, int b, int c, double value, double weight);
    // Cell means, the within-cell sum of squares and the harmonic mean count.
    void Complete();

    double Count(int a, int b, int c) const { return n_[static_cast<std::size_t>(Index(a, b, c))]; }
    double Mean(int a, int b, int c) const { return sum_[static_cast<std::size_t>(Index(a, b, c))]; }
    double SumOfSquares(int a, int b, int c) const { return ss_[static_cast<std::size_t>(Index(a, b, c))]; }
    double TotalWeight() const { return totalWeight_; }
    double TotalSum() const { return totalSum_; }
    double TotalSquares() const { return totalSquares_; }
    double WithinSquares() const { return within_; }
    double HarmonicMean() const { return harmonic_; }
    bool AnyObservation() const { return harmonicSum_ > 0; }

private:
    int la_, lb_, lc_;
    std::vector<double> n_, sum_, ss_;
    double totalWeight_ = 0, totalSum_ = 0, totalSquares_ = 0;
    double within_ = 0, harmonic_ = 1, harmonicSum_ = 0;
};

// The sums of squares of the unweighted cell means.
struct AnovaSums {
    double A = 0, B = 0, C = 0, AB = 0, AC = 0, BC = 0, ABC = 0;
    double Cells = 0, Within = 0, Total = 0;
};
AnovaSums UnweightedMeanSums(const AnovaCells& cells, int design);

struct AnovaRow {
    std::string Name;
    long long DF = 0;
    double SS = 0;
    double MS = 0;
    double F = 0; // kNotApplicable for rows that are never tested
    double P = 1;
    // An effect that has no valid test (no denominator for its factor types,
    // or a denominator mean square of 0): printed as such and never
    // significant.
    bool NoTest = false;
};

// What the LSD step compares: entries 0..2 the levels of A, B, C, entry 3
// the cells of two factors. An error term of 0 means no comparisons.
struct LsdInput {
    std::array<double, 4> ErrorTerm{};
    std::array<long long, 4> ErrorDF{};
    // The error term already is the variance of a difference of two means.
    bool PerLevel = false;
    bool Run = false;
};

struct AnovaResult {
    // Rows 1..R in printing order (index 0 unused); the last is Total.
    std::vector<AnovaRow> Rows;
    std::string Note;
    LsdInput Lsd;
    // A message that stops the analysis; the rows are then not printed.
    std::string Failure;
};

// Fixed or random factor, 'F' or 'R' ('F' for a factor given no type).
struct AnovaFactorTypes {
    std::array<char, 3> Letter{'F', 'F', 'F'};
    bool Random(int factor) const { return Letter[static_cast<std::size_t>(factor)] == 'R'; }
};

// The analysis of one design over completed cells. `criticalF` decides
// which effects are significant (p <= criticalF after rounding p to single
// precision).
AnovaResult AnalyseDesign(int design, const AnovaCells& cells, const AnovaFactorTypes& types,
                          float criticalF);

// A probability at or below a critical level, compared in single precision;
// a row without a test is never significant.
bool Significant(const AnovaRow& row, float critical);
bool AtOrBelow(double p, float critical);

// The Kruskal-Wallis test of values in groups 1..k, with the correction for
// ties.
struct KruskalWallisResult {
    double H = 0;
    int DF = 0;
    double P = 1;
    bool Valid = false; // fewer than two groups with values, or all values equal
};
KruskalWallisResult KruskalWallis(const std::vector<float>& values, const std::vector<int>& groups, int k);
