#pragma once
// Canonical correlation of two sets of variables from their correlation
// matrix (set 1 first, the larger set), and the Gauss-Jordan inversion
// without pivot search that it shares: the roots through the eigen
// decomposition of R22 and of F' R21 R11^-1 R12 F (F' R22 F = I), the
// standardized weights of both sets, the loadings, the variance each
// variate extracts and its redundancy, the squared multiple correlation of
// each variable with the other set, and Wilks' lambda with Rao's F for
// the roots that remain after removing the first ones.

#include <vector>

#include "analysis/stats/Matrix.h"

namespace stats {

// Inverts `a` in place by Gauss-Jordan elimination, the pivots taken in
// order without search. False (the matrix unusable) at the first pivot below
// `minimumPivot`, compared signed, so a negative pivot fails too.
bool InvertInOrder(Matrix& a, double minimumPivot);

struct CanonicalSolution {
    // R11 or R22 is not positive definite, or a decomposition did not
    // converge: no solution.
    bool Singular = false;
    Vector Roots;          // the squared canonical correlations, largest first
    Vector Correlations;   // their square roots
    Matrix SetOneWeights;  // k1 x k2; a variate with a zero correlation has none (NaN)
    Matrix SetTwoWeights;  // k2 x k2; each variate has unit variance
    Matrix SetOneLoadings; // R11 A
    Matrix SetTwoLoadings; // R22 B
    // Per variate, for each set: the share of the set's variance the variate
    // extracts and that share times the root.
    Vector SetOneExtracted, SetOneRedundancy, SetTwoExtracted, SetTwoRedundancy;
};

// The solution of the correlation matrix `r` of k1 + k2 variables (k1 >=
// k2 >= 1). Roots a rounding error below 0 count as 0, a legitimate result.
CanonicalSolution SolveCanonical(const Matrix& r, int k1, int k2);

// The squared multiple correlation of each variable with the variables of
// the other set (set 1's first); empty when R11 or R22 has a pivot below
// 1e-12.
std::vector<double> SquaredMultipleCorrelations(const Matrix& r, int k1, int k2);

struct RaoTest {
    double Lambda = 1; // Wilks' lambda of this root and the later ones
    double F = 0;      // NaN when lambda is 0 (a perfect correlation)
    double Df1 = 0;
    double Df2 = 0;
    double Probability = 0;
};

// One test per root, the first with no root removed, from `n` cases.
std::vector<RaoTest> RaoTests(const Vector& roots, int k1, int k2, double n);

} // namespace stats
