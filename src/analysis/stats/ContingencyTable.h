#pragma once
// Statistics of a two-way table of weighted counts: expected counts, the
// chi-square test, residuals, the measures of association and the 2x2
// interaction effects. Rows are the first variable (X), columns the second
// (Y). Pure computations in double precision: no state, no messages.

#include <optional>
#include <vector>

struct ContingencyTable {
    int Rows = 0;
    int Columns = 0;
    std::vector<double> Cells; // Rows x Columns, one row after the other

    ContingencyTable() = default;
    ContingencyTable(int rows, int columns);
    // Rows of equal length; an empty list gives an empty table.
    static ContingencyTable FromRows(const std::vector<std::vector<double>>& rows);

    // Cells counted from 0.
    double& At(int row, int column) { return Cells[static_cast<size_t>(row * Columns + column)]; }
    double At(int row, int column) const { return Cells[static_cast<size_t>(row * Columns + column)]; }

    double RowTotal(int row) const;
    double ColumnTotal(int column) const;
    double Total() const;
};

// Expected counts under independence, row total x column total / N; a table
// of one row or one column expects an even spread, N / cells (a goodness of
// fit against equal shares). Cells are 0 when N is not positive.
ContingencyTable ExpectedCounts(const ContingencyTable& observed);

// One cell's share of the chi-square: max(0, |O - E| - yatesAmount)^2 / E,
// 0 when E is not positive. The correction never makes a cell count more.
double ChiSquareTerm(double observed, double expected, double yatesAmount);

struct ChiSquareTest {
    double ChiSquare = 0.0;
    double DegreesOfFreedom = 0.0;
    double Probability = 1.0;
    double YatesAmount = 0.0;   // 0.5 when the continuity correction was applied
    int SmallExpectedCells = 0; // cells whose expected count is below 5
    // False when (rows - 1 - zero rows kept) x (columns - 1 - zero columns
    // kept) is not positive; the degrees of freedom are then those of a single
    // row or column (cells - 1), or that product.
    bool HasDegreesOfFreedom = true;
};

// Pearson's chi-square of the table. The continuity correction is applied
// when asked for and the test has exactly one degree of freedom. Kept
// all-zero rows and columns take no degrees of freedom and add nothing.
ChiSquareTest PearsonChiSquare(const ContingencyTable& observed, bool yatesCorrection, int zeroRowsKept = 0,
                               int zeroColumnsKept = 0);

// (O - E) / sqrt(E).
double PearsonResidual(double observed, double expected);
// (1 - row total / N) x (1 - column total / N): the variance factor of the
// adjusted residual.
double ResidualVariance(double rowTotal, double columnTotal, double total);
// The Pearson residual over the square root of its variance factor:
// (O - E) / sqrt(E (1 - R / N) (1 - C / N)).
double AdjustedResidual(double observed, double rowTotal, double columnTotal, double total);

// Phi = sqrt(chi-square / N); Cramer's V = phi / sqrt(min(rows, columns) - 1).
double Phi(double chiSquare, double total);
double CramersV(double chiSquare, double total, int rows, int columns);
double ContingencyCoefficient(double chiSquare, double total);

// Goodman and Kruskal's lambda with the row variable predicted from the
// column variable: (sum of the column maxima - largest row total) / (N -
// largest row total). Nothing when the rows leave nothing to predict.
std::optional<double> LambdaRowsDependent(const ContingencyTable& table);

// Cohen's kappa. diagonalColumn gives, for each row, the column of the same
// category (the table need not list both in the same order). Nothing when
// the agreement by chance is complete.
std::optional<double> CohensKappa(const ContingencyTable& table, const std::vector<int>& diagonalColumn);

// Pairs of cases: concordant (one case higher in both variables), discordant
// (higher in one, lower in the other), and tied in one variable only.
struct PairCounts {
    double Concordant = 0.0;
    double Discordant = 0.0;
    double SameRow = 0.0;    // same row, different columns
    double SameColumn = 0.0; // same column, different rows
};
PairCounts CountPairs(const ContingencyTable& table);

struct OrdinalMeasures {
    double Gamma = 0.0;
    double TauA = 0.0;
    double TauB = 0.0;
    double TauC = 0.0;
    double SomersDColumnsDependent = 0.0; // X independent
    double SomersDRowsDependent = 0.0;    // Y independent
    double SomersDSymmetric = 0.0;
};
// The measures from the pair counts; a measure whose denominator is 0 is NaN.
OrdinalMeasures OrdinalAssociation(const PairCounts& pairs, double total, int rows, int columns);

// 2x2 table a b / c d without an empty cell: odds ratio ad / bc and Yule's Q
// (OR - 1) / (OR + 1) and Y (sqrt OR - 1) / (sqrt OR + 1).
struct OddsRatioMeasures {
    double OddsRatio = 0.0;
    double YulesQ = 0.0;
    double YulesY = 0.0;
};
std::optional<OddsRatioMeasures> OddsRatioOf(double a, double b, double c, double d);

// Entropy of the cell shares in bits, and the same relative to its largest
// possible value log2(rows x columns).
double Entropy(const ContingencyTable& table);
double DistributionIndex(double entropy, int rows, int columns);

// The interaction of a 2x2 sub-table a b / c d: the log odds ratio
// ln(ad / bc), its standard error sqrt(1/a + 1/b + 1/c + 1/d), z and its
// two-tailed probability. A sub-table with an empty cell gets 0.5 added to
// each of its four cells first; an all-empty sub-table has none.
struct InteractionEffect {
    double Lambda = 0.0;
    double StandardError = 0.0;
    double Z = 0.0;
    double Probability = 0.0;
    bool ZeroCellCorrected = false;
};
std::optional<InteractionEffect> InteractionOf(double a, double b, double c, double d);

// Every column scaled to the same total N / columns, keeping N. Columns
// whose total is not positive are left at 0.
ContingencyTable Equiweighted(const ContingencyTable& table);
