/*
 * Computes the statistics of a two-way table from its cells and totals. ExpectedCounts feeds
 * PearsonChiSquare, whose chi-square the callers pass on to Phi, CramersV and
 * ContingencyCoefficient; likewise CountPairs must run before OrdinalAssociation, and Entropy
 * before DistributionIndex. Totals are summed afresh from the cells at each call, so a table may
 * be changed freely between calls. Undefined results come back as NaN or as an empty optional,
 * depending on the function.
 */
#include "analysis/stats/ContingencyTable.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/stats/Distributions.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Only an exact 0 counts as undefined; NaN then stands in for the infinity that a plain division
// could give.
double Ratio(double numerator, double denominator) {
    return denominator == 0.0 ? kNaN : numerator / denominator;
}

} // namespace

// Negative sizes become 0. Cells is sized from the members Rows and Columns, not from the
// arguments, which works because both are declared before it.
ContingencyTable::ContingencyTable(int rows, int columns)
    : Rows(std::max(rows, 0)), Columns(std::max(columns, 0)),
      Cells(static_cast<size_t>(Rows) * static_cast<size_t>(Columns), 0.0) {}

// The first row sets the width: a shorter row leaves zeros at its end, and the surplus of a longer
// one is dropped.
ContingencyTable ContingencyTable::FromRows(const std::vector<std::vector<double>>& rows) {
    ContingencyTable table(static_cast<int>(rows.size()),
                           rows.empty() ? 0 : static_cast<int>(rows[0].size()));
    for (int i = 0; i < table.Rows; ++i)
        for (int j = 0; j < table.Columns && j < static_cast<int>(rows[static_cast<size_t>(i)].size()); ++j)
            table.At(i, j) = rows[static_cast<size_t>(i)][static_cast<size_t>(j)];
    return table;
}

double ContingencyTable::RowTotal(int row) const {
    double sum = 0.0;
    for (int j = 0; j < Columns; ++j)
        sum += At(row, j);
    return sum;
}

double ContingencyTable::ColumnTotal(int column) const {
    double sum = 0.0;
    for (int i = 0; i < Rows; ++i)
        sum += At(i, column);
    return sum;
}

double ContingencyTable::Total() const {
    double sum = 0.0;
    for (const double cell : Cells)
        sum += cell;
    return sum;
}

ContingencyTable ExpectedCounts(const ContingencyTable& observed) {
    ContingencyTable expected(observed.Rows, observed.Columns);
    const double n = observed.Total();
    if (!(n > 0.0)) return expected;
    // With a single row or column, row total x column total / N would return the observed counts
    // themselves and the chi-square would be 0. Counts of 10, 20 and 30 expect 20 each instead.
    if (observed.Rows == 1 || observed.Columns == 1) {
        const double even = n / static_cast<double>(observed.Rows * observed.Columns);
        std::fill(expected.Cells.begin(), expected.Cells.end(), even);
        return expected;
    }
    // Taken once up front, as ColumnTotal walks the whole column at each call.
    std::vector<double> columnTotals(static_cast<size_t>(observed.Columns));
    for (int j = 0; j < observed.Columns; ++j)
        columnTotals[static_cast<size_t>(j)] = observed.ColumnTotal(j);
    for (int i = 0; i < observed.Rows; ++i) {
        const double rowTotal = observed.RowTotal(i);
        for (int j = 0; j < observed.Columns; ++j)
            expected.At(i, j) = rowTotal * columnTotals[static_cast<size_t>(j)] / n;
    }
    return expected;
}

double ChiSquareTerm(double observed, double expected, double yatesAmount) {
    if (!(expected > 0.0)) return 0.0;
    // With O = 10, E = 9.8 and a correction of 0.5 the difference is -0.3; without the floor its
    // square would add to the chi-square.
    const double deviation = std::max(0.0, std::fabs(observed - expected) - yatesAmount);
    return deviation * deviation / expected;
}

ChiSquareTest PearsonChiSquare(const ContingencyTable& observed, bool yatesCorrection, int zeroRowsKept,
                               int zeroColumnsKept) {
    ChiSquareTest test;
    const int r = observed.Rows;
    const int c = observed.Columns;
    test.DegreesOfFreedom =
        static_cast<double>(r - 1 - zeroRowsKept) * static_cast<double>(c - 1 - zeroColumnsKept);
    // A 1 x 4 table gives 0 x 3 = 0 and falls back to 3 degrees of freedom. A 2 x 3 table with one
    // zero row kept gives 0 x 2 = 0 and stays at 0, since neither side is 1.
    if (test.DegreesOfFreedom <= 0.0) {
        test.HasDegreesOfFreedom = false;
        if (r == 1)
            test.DegreesOfFreedom = c - 1;
        else if (c == 1)
            test.DegreesOfFreedom = r - 1;
    }
    // Decided after the fallback above, so a 1 x 2 table, with its 1 degree of freedom, can be
    // corrected too.
    test.YatesAmount = yatesCorrection && test.DegreesOfFreedom == 1.0 ? 0.5 : 0.0;

    const ContingencyTable expected = ExpectedCounts(observed);
    for (int i = 0; i < r; ++i) {
        for (int j = 0; j < c; ++j) {
            const double e = expected.At(i, j);
            // Cells expecting 0, as in a kept all-zero row, are counted here although they add
            // nothing to the chi-square.
            if (e < 5.0) ++test.SmallExpectedCells;
            test.ChiSquare += ChiSquareTerm(observed.At(i, j), e, test.YatesAmount);
        }
    }
    test.Probability = ProbabilityOfChiSquare(test.ChiSquare, test.DegreesOfFreedom);
    return test;
}

// Needs a positive expected count; unlike ChiSquareTerm it does not check, and 0 gives NaN or an
// infinity.
double PearsonResidual(double observed, double expected) {
    return (observed - expected) / std::sqrt(expected);
}

double ResidualVariance(double rowTotal, double columnTotal, double total) {
    return (1.0 - rowTotal / total) * (1.0 - columnTotal / total);
}

double AdjustedResidual(double observed, double rowTotal, double columnTotal, double total) {
    const double expected = rowTotal * columnTotal / total;
    return PearsonResidual(observed, expected) / std::sqrt(ResidualVariance(rowTotal, columnTotal, total));
}

double Phi(double chiSquare, double total) {
    return std::sqrt(chiSquare / total);
}

// A table with a single row or column has m = 0 and so no V: NaN.
double CramersV(double chiSquare, double total, int rows, int columns) {
    const int m = std::min(rows, columns) - 1;
    return m > 0 ? std::sqrt(chiSquare / total / m) : kNaN;
}

double ContingencyCoefficient(double chiSquare, double total) {
    return std::sqrt(chiSquare / (total + chiSquare));
}

// For rows 30 10 / 5 25 the largest row total is 40 and the column maxima are 30 + 25 = 55, so
// lambda is (55 - 40) / (70 - 40) = 0.5.
std::optional<double> LambdaRowsDependent(const ContingencyTable& table) {
    double largestRow = 0.0;
    for (int i = 0; i < table.Rows; ++i)
        largestRow = std::max(largestRow, table.RowTotal(i));
    double columnMaxima = 0.0;
    for (int j = 0; j < table.Columns; ++j) {
        double largest = 0.0;
        for (int i = 0; i < table.Rows; ++i)
            largest = std::max(largest, table.At(i, j));
        columnMaxima += largest;
    }
    const double n = table.Total();
    // All cases lie in one row, so there is no error of prediction to reduce.
    if (n - largestRow == 0.0) return std::nullopt;
    return (columnMaxima - largestRow) / (n - largestRow);
}

std::optional<double> CohensKappa(const ContingencyTable& table, const std::vector<int>& diagonalColumn) {
    const double n = table.Total();
    if (!(n > 0.0)) return std::nullopt;
    double agreement = 0.0;
    double chance = 0.0;
    for (int i = 0; i < table.Rows && i < static_cast<int>(diagonalColumn.size()); ++i) {
        const int j = diagonalColumn[static_cast<size_t>(i)];
        // A row without a matching column adds to neither sum, but its cases still count in n.
        if (j < 0 || j >= table.Columns) continue;
        agreement += table.At(i, j) / n;
        chance += table.RowTotal(i) / n * table.ColumnTotal(j) / n;
    }
    if (chance == 1.0) return std::nullopt;
    return (agreement - chance) / (1.0 - chance);
}

// Rows 10 20 / 30 40 give 10 x 40 = 400 concordant and 20 x 30 = 600 discordant pairs, 200 + 1200
// tied in the row and 300 + 800 tied in the column.
PairCounts CountPairs(const ContingencyTable& table) {
    PairCounts pairs;
    const int r = table.Rows;
    const int c = table.Columns;
    if (r == 0 || c == 0) return pairs;
    // below[j]: the cases of the rows after the current one, in columns 0..j
    // (cumulative), so the cases lower-left and lower-right of a cell are two
    // look-ups instead of a loop.
    std::vector<double> columnSums(static_cast<size_t>(c), 0.0);
    std::vector<double> cumulative(static_cast<size_t>(c), 0.0);
    // From the last row up, so that columnSums holds exactly the rows below the current one.
    for (int i = r - 1; i >= 0; --i) {
        double running = 0.0;
        for (int j = 0; j < c; ++j) {
            running += columnSums[static_cast<size_t>(j)];
            cumulative[static_cast<size_t>(j)] = running;
        }
        const double belowAll = running;
        double rowTotal = 0.0;
        double rowSquares = 0.0;
        for (int j = 0; j < c; ++j) {
            const double n = table.At(i, j);
            if (n == 0.0) continue;
            const double leftBelow = j > 0 ? cumulative[static_cast<size_t>(j - 1)] : 0.0;
            const double rightBelow = belowAll - cumulative[static_cast<size_t>(j)];
            pairs.Concordant += n * rightBelow;
            pairs.Discordant += n * leftBelow;
            rowTotal += n;
            rowSquares += n * n;
        }
        // (T² - Σn²) / 2 is the sum of the products of each two different cells: for 10 and 20,
        // (900 - 500) / 2 = 200 = 10 x 20.
        pairs.SameRow += (rowTotal * rowTotal - rowSquares) / 2.0;
        // The row joins the sums only after its own pairs are counted; earlier, its cells would
        // pair with each other as if in different rows.
        for (int j = 0; j < c; ++j)
            columnSums[static_cast<size_t>(j)] += table.At(i, j);
    }
    for (int j = 0; j < c; ++j) {
        double columnTotal = 0.0;
        double columnSquares = 0.0;
        for (int i = 0; i < r; ++i) {
            columnTotal += table.At(i, j);
            columnSquares += table.At(i, j) * table.At(i, j);
        }
        pairs.SameColumn += (columnTotal * columnTotal - columnSquares) / 2.0;
    }
    return pairs;
}

// With 400 concordant and 600 discordant pairs gamma is -200 / 1000 = -0.2. `total` must be the N
// of the table the pairs were counted from.
OrdinalMeasures OrdinalAssociation(const PairCounts& pairs, double total, int rows, int columns) {
    const double p = pairs.Concordant;
    const double q = pairs.Discordant;
    const double m = std::min(rows, columns);
    OrdinalMeasures measures;
    measures.Gamma = Ratio(p - q, p + q);
    measures.TauA = Ratio(2.0 * (p - q), (total - 1.0) * total);
    measures.TauB = Ratio(p - q, std::sqrt((p + q + pairs.SameColumn) * (p + q + pairs.SameRow)));
    measures.TauC = Ratio(2.0 * m * (p - q), (m - 1.0) * total * total);
    measures.SomersDColumnsDependent = Ratio(p - q, p + q + pairs.SameColumn);
    measures.SomersDRowsDependent = Ratio(p - q, p + q + pairs.SameRow);
    // The denominator is the mean of those of the two one-sided measures.
    measures.SomersDSymmetric = Ratio(p - q, (pairs.SameColumn + pairs.SameRow) * 0.5 + p + q);
    return measures;
}

// Cells 10 5 / 4 8 give an odds ratio of 80 / 20 = 4, Q = 3 / 5 = 0.6 and Y = (2 - 1) / (2 + 1) =
// 0.33.
std::optional<OddsRatioMeasures> OddsRatioOf(double a, double b, double c, double d) {
    if (a == 0.0 || b == 0.0 || c == 0.0 || d == 0.0) return std::nullopt;
    OddsRatioMeasures measures;
    measures.OddsRatio = a * d / (b * c);
    measures.YulesQ = (measures.OddsRatio - 1.0) / (measures.OddsRatio + 1.0);
    const double root = std::sqrt(measures.OddsRatio);
    measures.YulesY = (root - 1.0) / (root + 1.0);
    return measures;
}

double Entropy(const ContingencyTable& table) {
    const double n = table.Total();
    double h = 0.0;
    for (const double cell : table.Cells) {
        // p ln p tends to 0 with p, but computed at 0 it would be NaN. The skip also spares an
        // all-zero table the division by n = 0.
        if (cell == 0.0) continue;
        const double p = cell / n;
        h -= p * std::log(p);
    }
    return h / std::log(2.0);
}

// Four equal cells have 2 bits of log2(4) = 2, an index of 1. A single cell has a largest entropy
// of 0 and gives NaN.
double DistributionIndex(double entropy, int rows, int columns) {
    const double largest = std::log(static_cast<double>(rows) * columns) / std::log(2.0);
    return Ratio(entropy, largest);
}

std::optional<InteractionEffect> InteractionOf(double a, double b, double c, double d) {
    if (a == 0.0 && b == 0.0 && c == 0.0 && d == 0.0) return std::nullopt;
    InteractionEffect effect;
    if (a == 0.0 || b == 0.0 || c == 0.0 || d == 0.0) {
        // Haldane-Anscombe: without it an empty cell makes the log odds infinite.
        a += 0.5;
        b += 0.5;
        c += 0.5;
        d += 0.5;
        effect.ZeroCellCorrected = true;
    }
    // Cells 10 0 / 5 5 become 10.5 0.5 / 5.5 5.5: lambda is ln 21 = 3.04, the standard error 1.57
    // and z 1.94.
    effect.Lambda = std::log(a) + std::log(d) - std::log(c) - std::log(b);
    effect.StandardError = std::sqrt(1.0 / a + 1.0 / b + 1.0 / c + 1.0 / d);
    effect.Z = effect.Lambda / effect.StandardError;
    effect.Probability = ProbabilityOfZ(std::fabs(effect.Z));
    return effect;
}

// Rows 10 30 / 10 10 have N = 60 and column totals 20 and 40; both columns are scaled to 30,
// giving 15 22.5 / 15 7.5.
ContingencyTable Equiweighted(const ContingencyTable& table) {
    ContingencyTable result(table.Rows, table.Columns);
    const double n = table.Total();
    for (int j = 0; j < table.Columns; ++j) {
        const double columnTotal = table.ColumnTotal(j);
        if (!(columnTotal > 0.0)) continue;
        for (int i = 0; i < table.Rows; ++i)
            result.At(i, j) = n * table.At(i, j) / (table.Columns * columnTotal);
    }
    return result;
}
