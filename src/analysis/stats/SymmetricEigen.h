#pragma once
// All eigenvalues and eigenvectors of a real symmetric matrix: Householder
// reduction to tridiagonal form with the transformations kept, then QL
// iteration with implicit shifts (at most 60 per eigenvalue), then a sort
// by eigenvalue, largest first. The multivariate procedures decompose their
// correlation, covariance and inertia matrices with it, so every printed
// eigenvector has the sign and order this routine gives.
//
// Also the inversion by symmetric sweeps with its singularity test, which
// gives the variance inflation factors of the components procedure.

#include <optional>

#include "analysis/stats/Matrix.h"

namespace stats {

struct SymmetricEigenResult {
    Vector Values;  // descending; among equal values the later index first
    Matrix Vectors; // column k: the unit eigenvector of Values(k)
    bool Converged = false;
    // Converged, and the smallest eigenvalue above 0: the test the
    // procedures make before they use the decomposition.
    bool PositiveDefinite() const { return Converged && Values.size() > 0 && Values(Values.size() - 1) > 0; }
};

// Decomposes the symmetric matrix whose diagonal and lower triangle `a`
// holds (the upper triangle is not read).
SymmetricEigenResult DecomposeSymmetric(const Matrix& a);

// The inverse of a symmetric matrix by sweeps on its upper triangle, the
// pivots taken in order without search. Nothing when a pivot's magnitude is
// below `tolerance` (absolute): the matrix is singular to within it.
std::optional<Matrix> InvertBySweeps(const Matrix& a, double tolerance = 1e-17);

} // namespace stats
