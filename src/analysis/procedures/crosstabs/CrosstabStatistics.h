#pragma once
// The chi-square test and the measures of association under a crosstab, as
// they are printed: each statistic held as a 4-byte value, and the lines of
// the statistics block.

#include <array>
#include <string>
#include <vector>

#include "analysis/procedures/crosstabs/CrosstabTable.h"

// Indexes of TableStatistics.
enum CrosstabStatisticIndex : int {
    kChiSquare = 1,
    kDegreesOfFreedom = 2,
    kChanceProbability = 3,
    kPhiOrCramersV = 7,
    kContingency = 8,
    kGamma = 9,
    kLambda = 10,
    kKappa = 11,
    kEntropy = 12,
    kDistributionIndex = 13,
    kTauA = 14,
    kTauB = 15,
    kTauC = 16,
    kSomersDXIndependent = 17,
    kSomersDYIndependent = 18,
    kSomersDSymmetric = 19,
    kOddsRatio = 20,
    kYulesQ = 21,
    kYulesY = 22,
};

// Which analyses a table gets: the options as given, switched off for a
// table that cannot carry them.
struct TableAnalyses {
    bool Statistics = false;       // ST
    bool Residual = false;         // RA
    bool Interaction = false;      // IA
    bool Equiweight = false;       // EQ
    bool ObservedExpected = false; // OE
};

struct TableStatistics {
    std::array<float, 23> Values{};
    double DegreesOfFreedom = 0.0;
    double YatesAmount = 0.0;
    double ChiSquareSum = 0.0;
    int SmallExpectedCount = 0;
    bool NoDegreesOfFreedom = false;
    bool Association = false;  // the measures after the third line were computed
    bool HasKappa = false;     // square table whose rows and columns are the same categories
    bool HasOddsRatio = false; // 2x2 without an empty cell
};

// Computes the statistics of the table and switches off, for this table,
// what a table without degrees of freedom cannot carry (ST, RA, IA, EQ).
// kappaDiagonal pairs each row with its category's column (MatchingDiagonal);
// empty when the categories differ. Phi, Cramer's V and the contingency
// coefficient come from the uncorrected chi-square.
TableStatistics ComputeTableStatistics(const CrosstabTable& table, bool yatesCorrection,
                                       const std::vector<int>& kappaDiagonal, TableAnalyses& analyses);

// One line of the statistics block: the left part, and the part after the
// tab stop (empty: no tab).
struct StatisticsLine {
    std::string Left;
    std::string Right;
};
// The lines of the block: three, or up to eleven with the measures.
std::vector<StatisticsLine> StatisticsBlockLines(const TableStatistics& statistics,
                                                 const CrosstabTable& table, bool printStatistics,
                                                 int decimalPlaces);

// The caution note on small expected values, empty when there are none:
// "Caution: 3 cells (33%) E<5".
std::string CautionNote(int smallExpectedCount, int cells);
