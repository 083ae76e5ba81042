/*
 * Finds the canonical correlations between two sets of variables from their joint correlation
 * matrix, in which the k1 variables of set 1 come before the k2 of set 2. The solver reduces the
 * problem to a symmetric eigenproblem of size k2, then derives weights, loadings and shares of
 * variance from it. Its squared correlations, the roots, are what the significance tests take as
 * input. Singular input is reported through a flag or an empty result.
 */
#include "analysis/stats/CanonicalCorrelation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/stats/Distributions.h"
#include "analysis/stats/SymmetricEigen.h"

namespace stats {

namespace {

constexpr double kMinimumPivot = 1e-12;

} // namespace

// Gauss-Jordan elimination in place, without row exchanges. On a correlation matrix each pivot is
// the variance a variable keeps after the earlier ones: a correlation of 0.5 leaves 0.75 for the
// second. When it returns false, the matrix is left half reduced.
bool InvertInOrder(Matrix& a, double minimumPivot) {
    const Index n = a.rows();
    for (Index q = 0; q < n; ++q) {
        const double pivot = a(q, q);
        // Written as a negation so that a NaN pivot fails too.
        if (!(pivot >= minimumPivot)) return false;
        // Putting 1 here, and 0 in the other rows below, lets the column collect the inverse, so
        // no second matrix is needed.
        a(q, q) = 1;
        a.row(q) /= pivot;
        for (Index i = 0; i < n; ++i) {
            if (i == q) continue;
            const double f = a(i, q);
            a(i, q) = 0;
            a.row(i) -= f * a.row(q);
        }
    }
    return true;
}

CanonicalSolution SolveCanonical(const Matrix& r, int k1, int k2) {
    CanonicalSolution s;
    const Matrix r11 = r.topLeftCorner(k1, k1);
    const Matrix r12 = r.topRightCorner(k1, k2);
    const Matrix r21 = r.bottomLeftCorner(k2, k1);
    const Matrix r22 = r.bottomRightCorner(k2, k2);
    Matrix r11Inverse = r11;
    if (!InvertInOrder(r11Inverse, kMinimumPivot)) {
        s.Singular = true;
        return s;
    }
    const Matrix m = r21 * r11Inverse * r12;
    const SymmetricEigenResult e22 = DecomposeSymmetric(r22);
    if (!e22.PositiveDefinite()) {
        s.Singular = true;
        return s;
    }
    // F = V D^-1/2, so that F' R22 F = I.
    Matrix f = e22.Vectors;
    for (Index k = 0; k < k2; ++k)
        f.col(k) /= std::sqrt(std::abs(e22.Values(k)));
    // The whitening by F turns the problem into a symmetric one whose eigenvalues are the squared
    // canonical correlations.
    const Matrix reduced = f.transpose() * m * f;
    const SymmetricEigenResult roots = DecomposeSymmetric(reduced);
    if (!roots.Converged) {
        s.Singular = true;
        return s;
    }
    // M is positive semi-definite: a negative root is rounding.
    s.Roots = roots.Values.cwiseMax(0.0);
    s.Correlations = s.Roots.cwiseSqrt();
    Matrix b = f * roots.Vectors;
    for (Index k = 0; k < k2; ++k)
        b.col(k) /= std::sqrt(b.col(k).squaredNorm());
    // The diagonal holds the variance of each variate. Scaling it to 1 makes the products with R22
    // below true correlations.
    const Matrix variance = b.transpose() * r22 * b;
    for (Index k = 0; k < k2; ++k)
        b.col(k) /= std::sqrt(variance(k, k));
    s.SetTwoWeights = b;
    // These weights give variates with variance equal to the root, so dividing by the correlation
    // brings them to variance 1.
    Matrix a = r11Inverse * r12 * b;
    for (Index k = 0; k < k2; ++k) {
        // A variate of set 2 that set 1 does not predict at all has no
        // counterpart in set 1.
        if (s.Correlations(k) > 0)
            a.col(k) /= s.Correlations(k);
        else
            a.col(k).setConstant(std::numeric_limits<double>::quiet_NaN());
    }
    s.SetOneWeights = a;
    s.SetOneLoadings = r11 * a;
    s.SetTwoLoadings = r22 * b;
    // Loadings 0.8 and 0.6 in a set of two give a share of 0.5; with a root of 0.49 the redundancy
    // is 0.245.
    const auto extracted = [&](const Matrix& loadings, int size, Vector& share, Vector& redundancy) {
        share = loadings.colwise().squaredNorm().transpose() / static_cast<double>(size);
        redundancy = share.cwiseProduct(s.Roots);
    };
    extracted(s.SetOneLoadings, k1, s.SetOneExtracted, s.SetOneRedundancy);
    extracted(s.SetTwoLoadings, k2, s.SetTwoExtracted, s.SetTwoRedundancy);
    return s;
}

// Set 1 fills the first k1 places, set 2 the rest. With one variable in each set and a correlation
// of 0.6, both values are 0.36.
std::vector<double> SquaredMultipleCorrelations(const Matrix& r, int k1, int k2) {
    Matrix r11Inverse = r.topLeftCorner(k1, k1);
    Matrix r22Inverse = r.bottomRightCorner(k2, k2);
    if (!InvertInOrder(r11Inverse, kMinimumPivot) || !InvertInOrder(r22Inverse, kMinimumPivot)) return {};
    const Matrix r12 = r.topRightCorner(k1, k2);
    const Matrix r21 = r.bottomLeftCorner(k2, k1);
    std::vector<double> squared(static_cast<std::size_t>(k1 + k2));
    // r' R^-1 r of each variable's correlations with the other set.
    const Matrix t1 = r22Inverse * r21;
    for (Index j = 0; j < k1; ++j)
        squared[static_cast<std::size_t>(j)] = t1.col(j).dot(r21.col(j));
    const Matrix t2 = r11Inverse * r12;
    for (Index j = 0; j < k2; ++j)
        squared[static_cast<std::size_t>(k1 + j)] = t2.col(j).dot(r12.col(j));
    return squared;
}

// Test k covers root k and all later ones. Expects no more roots than the smaller set has
// variables; beyond that Df1 reaches 0 and F divides by it.
std::vector<RaoTest> RaoTests(const Vector& roots, int k1, int k2, double n) {
    const auto m = static_cast<int>(roots.size());
    std::vector<RaoTest> tests(static_cast<std::size_t>(m));
    double lambda = 1;
    // Runs backwards to build the products: roots 0.5 and 0.2 give lambda 0.8 for the last test
    // and 0.4 for the first.
    for (int k = m - 1; k >= 0; --k) {
        // A root of 1 or more (rounding) leaves no variance: lambda is 0.
        lambda *= std::max(0.0, 1 - roots(k));
        tests[static_cast<std::size_t>(k)].Lambda = lambda;
    }
    const double mm = (n - 1) - (k1 + k2 + 1) / 2.0;
    for (int k = 0; k < m; ++k) {
        RaoTest& t = tests[static_cast<std::size_t>(k)];
        const double a = k1 - k;
        const double b = k2 - k;
        t.Df1 = a * b;
        const double den = std::abs(a * a + b * b - 5);
        // Sizes 2 and 1 make both parts of the fraction 0, so s is set to 1. Sizes 3 and 2 give 32
        // / 8 and s = 2; with n = 100, mm is 96 and Df2 is 190.
        const double s = den == 0 ? 1 : std::sqrt(std::abs((a * a * b * b - 4) / den));
        t.Df2 = mm * s - t.Df1 / 2 + 1;
        // F would divide by zero here.
        if (t.Lambda <= 0) {
            t.F = std::numeric_limits<double>::quiet_NaN();
            t.Probability = 0;
            continue;
        }
        const double y = std::pow(t.Lambda, 1 / s);
        t.F = ((1 - y) / y) * t.Df2 / t.Df1;
        double df1 = t.Df1;
        // Only the probability uses whole degrees of freedom; F and the reported Df2 keep the
        // fraction.
        double df2 = std::floor(t.Df2);
        t.Probability = ProbabilityOfF(t.F, df1, df2);
    }
    return tests;
}

} // namespace stats
