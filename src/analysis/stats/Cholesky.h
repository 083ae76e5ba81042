#pragma once
// The Cholesky factor of a symmetric positive definite matrix and the
// inverse of an upper triangular matrix, as the canonical discriminant
// functions whiten the total matrix by the within-groups one.

#include <optional>

#include "analysis/stats/Matrix.h"

namespace stats {

// The upper triangular U with U'U = a, from the upper triangle of `a` row by
// row; nothing when a pivot is not positive (a is not positive definite).
std::optional<Matrix> UpperCholesky(const Matrix& a);

// The inverse of an upper triangular matrix whose diagonal has no zero, by
// substitution from the last row up.
Matrix InvertUpperTriangular(const Matrix& u);

} // namespace stats
