/*
 * Finds the eigenvalues and eigenvectors of a symmetric matrix, and separately inverts one by
 * sweeps. The decomposition works on one-based copies: the reduction leaves a tridiagonal matrix
 * in d and e, the accumulation turns what it stored in a into the product of its reflections, and
 * the QL loop rotates the columns of a while it drives e towards zero. Each stage reads what the
 * one before left in a, d and e, so their order is fixed.
 */
#include "analysis/stats/SymmetricEigen.h"

#include <cmath>

namespace stats {

namespace {

constexpr double kEta = 9.999999e-39;
constexpr double kMachineEpsilon = 1e-15;
constexpr int kIterationLimit = 60;
constexpr double kShiftLimit = 1e18;

} // namespace

SymmetricEigenResult DecomposeSymmetric(const Matrix& input) {
    const Index n = input.rows();
    SymmetricEigenResult result;
    if (n < 1 || input.cols() != n) return result;
    const double tol = kEta / kMachineEpsilon;
    // One-based work arrays, as the published procedures index them.
    Matrix a = Matrix::Zero(n + 1, n + 1);
    for (Index i = 1; i <= n; ++i)
        for (Index k = 1; k <= i; ++k)
            a(i, k) = input(i - 1, k - 1);
    Vector d = Vector::Zero(n + 1);
    Vector e = Vector::Zero(n + 1);

    // Householder reduction.
    for (Index i = n; i >= 2; --i) {
        Index l = i - 2;
        double f = a(i, i - 1);
        double g = 0;
        for (Index k = 1; k <= l; ++k)
            g += a(i, k) * a(i, k);
        double h = f * f + g;
        // Row i is already tridiagonal to within tol, so no reflection is made. The 0 in d(i)
        // tells the accumulation to skip it; i = 2 ends here with l = 0.
        if (g <= tol) {
            e(i) = f;
            d(i) = 0;
            continue;
        }
        ++l;
        // g takes the sign opposite to f, so f - g adds magnitudes and does not cancel. With f = 3
        // and 16 from the other entries, g = -5, h = 25 + 15 = 40 and the new entry is 8.
        g = f >= 0 ? -std::sqrt(h) : std::sqrt(h);
        e(i) = g;
        h -= f * g;
        a(i, i - 1) = f - g;
        f = 0;
        for (Index j = 1; j <= l; ++j) {
            // The scaled reflection vector goes into the unused upper triangle, where the
            // accumulation picks it up.
            a(j, i) = a(i, j) / h;
            g = 0;
            for (Index k = 1; k <= j; ++k)
                g += a(j, k) * a(i, k);
            // The matrix lives in the lower triangle, so the rest of row j is read from column j.
            for (Index k = j + 1; k <= l; ++k)
                g += a(k, j) * a(i, k);
            e(j) = g / h;
            f += g * a(j, i);
        }
        const double hh = f / (h + h);
        for (Index j = 1; j <= l; ++j) {
            f = a(i, j);
            g = e(j) - hh * f;
            // Stored before the inner loop, which needs the corrected e(k) for k up to and
            // including j.
            e(j) = g;
            for (Index k = 1; k <= j; ++k)
                a(j, k) -= f * e(k) + g * a(i, k);
        }
        d(i) = h;
    }

    // Accumulation of the transformations.
    d(1) = 0;
    e(1) = 0;
    for (Index i = 1; i <= n; ++i) {
        const Index l = i - 1;
        if (l != 0 && d(i) != 0) {
            for (Index j = 1; j <= l; ++j) {
                double g = 0;
                for (Index k = 1; k <= l; ++k)
                    g += a(i, k) * a(k, j);
                for (Index k = 1; k <= l; ++k)
                    a(k, j) -= g * a(k, i);
            }
        }
        // d(i) has served as the skip mark and now takes the tridiagonal diagonal, before a(i, i)
        // is overwritten with 1.
        d(i) = a(i, i);
        a(i, i) = 1;
        for (Index j = 1; j <= l; ++j) {
            a(i, j) = 0;
            a(j, i) = 0;
        }
    }

    // QL iteration with implicit shifts.
    for (Index i = 2; i <= n; ++i)
        e(i - 1) = e(i);
    e(n) = 0;
    double b = 0;
    double f = 0;
    for (Index l = 1; l <= n; ++l) {
        int iterations = 0;
        // The threshold b carries over from one l to the next and can only rise.
        const double h0 = kMachineEpsilon * std::abs(d(l)) * std::abs(e(l));
        if (b < h0) b = h0;
        Index m = l;
        while (m < n && std::abs(e(m)) > b)
            ++m;
        if (m != l) {
            do {
                // Giving up leaves Values and Vectors empty and Converged false.
                if (iterations == kIterationLimit) return result;
                ++iterations;
                // e(l) is not 0 here: its magnitude is above b. The shift h is the eigenvalue of
                // the leading 2 by 2 block nearer d(l): for d = 1, 3 and e = 1, p = 1, t = 2.414
                // and h = 0.586.
                double p = (d(l + 1) - d(l)) / (2 * e(l));
                // The clamp keeps p * p far from overflow when e(l) is tiny.
                if (std::abs(p) > kShiftLimit) p = p > 0 ? kShiftLimit : -kShiftLimit;
                double r = std::sqrt(p * p + 1);
                const double t = p >= 0 ? p + r : p - r;
                double h = d(l) - e(l) / t;
                for (Index i = l; i <= n; ++i)
                    d(i) -= h;
                // f sums the shifts taken off d(l) to d(n); it is added back once d(l) is final.
                f += h;
                p = d(m);
                double c = 1;
                double s = 0;
                for (Index i = m - 1; i >= l; --i) {
                    const double g = c * e(i);
                    h = c * p;
                    // Dividing by the larger of the two keeps the ratio within 1. For p = 3 and
                    // e(i) = 4, c = 0.75 and r = 1.25, giving s = 0.8 and c = 0.6.
                    if (std::abs(e(i)) > std::abs(p)) {
                        c = p / e(i);
                        r = std::sqrt(c * c + 1);
                        e(i + 1) = r * (s * e(i));
                        s = 1 / r;
                        c /= r;
                    } else {
                        c = e(i) / p;
                        r = std::sqrt(c * c + 1);
                        e(i + 1) = r * (s * p);
                        s = c / r;
                        c = 1 / r;
                    }
                    p = c * d(i) - s * g;
                    d(i + 1) = s * (c * g + s * d(i)) + h;
                    // The same rotation on columns i and i + 1 keeps the vectors in step with d
                    // and e.
                    for (Index k = 1; k <= n; ++k) {
                        h = a(k, i + 1);
                        a(k, i + 1) = s * a(k, i) + c * h;
                        a(k, i) = c * a(k, i) - s * h;
                    }
                }
                e(l) = s * p;
                d(l) = c * p;
            } while (std::abs(e(l)) > b);
        }
        d(l) += f;
    }

    // Largest first; of equal values the later one moves up.
    for (Index i = 1; i < n; ++i) {
        Index k = i;
        double p = d(i);
        for (Index j = i + 1; j <= n; ++j)
            if (d(j) >= p) {
                k = j;
                p = d(j);
            }
        if (k != i) {
            d(k) = d(i);
            d(i) = p;
            for (Index j = 1; j <= n; ++j)
                std::swap(a(j, i), a(j, k));
        }
    }
    result.Values = d.segment(1, n);
    result.Vectors = a.block(1, 1, n, n);
    result.Converged = true;
    return result;
}

std::optional<Matrix> InvertBySweeps(const Matrix& input, double tolerance) {
    const Index p = input.rows();
    if (input.cols() != p) return std::nullopt;
    // The upper triangle only; after every sweep it holds minus the inverse.
    Matrix a = input.triangularView<Eigen::Upper>();
    Vector b(p);
    for (Index k = 0; k < p; ++k) {
        const double pivot = a(k, k);
        // Written as a negated comparison so that a NaN pivot is refused too.
        if (!(std::abs(pivot) >= tolerance)) return std::nullopt;
        // Gathers row k of the full symmetric matrix from the upper triangle, column k above the
        // diagonal and row k right of it, and clears it for the update.
        for (Index j = 0; j <= k; ++j) {
            b(j) = a(j, k);
            a(j, k) = 0;
        }
        for (Index j = k; j < p; ++j) {
            b(j) = a(k, j);
            a(k, j) = 0;
        }
        // With -1 here the update below also fills the cleared cells: b(j) / pivot beside the
        // diagonal and -1 / pivot on it. A 1 by 1 matrix of 4 becomes -0.25, negated at the end to
        // 0.25.
        b(k) = -1;
        for (Index i = 0; i < p; ++i)
            for (Index j = i; j < p; ++j)
                a(i, j) -= b(i) * b(j) / pivot;
    }
    Matrix inverse = -a;
    inverse.triangularView<Eigen::StrictlyLower>() =
        inverse.transpose().triangularView<Eigen::StrictlyLower>();
    return inverse;
}

} // namespace stats
