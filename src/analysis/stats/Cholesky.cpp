/*
 * Factors a matrix `a` into an upper triangle U and inverts such a triangle V = U^-1, so that the
 * two in turn give the inverse of `a` as V V'.
 */
#include "analysis/stats/Cholesky.h"

#include <cmath>

namespace stats {

std::optional<Matrix> UpperCholesky(const Matrix& a) {
    const Index m = a.rows();
    if (a.cols() != m) return std::nullopt;
    Matrix u = Matrix::Zero(m, m);
    for (Index i = 0; i < m; ++i) {
        double reciprocal = 0;
        for (Index j = i; j < m; ++j) {
            double s = a(i, j);
            for (Index r = i - 1; r >= 0; --r)
                s -= u(r, i) * u(r, j);
            if (j == i) {
                // Negated so that a NaN pivot fails too, before the root and the reciprocal use
                // it.
                if (!(s > 0)) return std::nullopt;
                u(i, i) = std::sqrt(s);
                reciprocal = 1 / u(i, i);
            } else {
                u(i, j) = s * reciprocal;
            }
        }
    }
    return u;
}

Matrix InvertUpperTriangular(const Matrix& u) {
    const Index m = u.rows();
    Matrix v = Matrix::Zero(m, m);
    // Row k of the inverse is built from the rows below it, so they must be finished first.
    for (Index k = m - 1; k >= 0; --k) {
        v(k, k) = 1 / u(k, k);
        for (Index c = m - 1; c > k; --c) {
            double s = 0;
            for (Index r = k + 1; r <= c; ++r)
                s += u(k, r) * v(r, c);
            v(k, c) = -s * v(k, k);
        }
    }
    return v;
}

} // namespace stats
