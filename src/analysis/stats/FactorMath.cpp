/*
 * Carries a correlation matrix through factor analysis: an estimate goes on its diagonal, an
 * extractor peels off factors one at a time, and a rotation turns the resulting loadings. The
 * extractors deflate private copies, so the matrix passed in stays as it was, while the two
 * orthogonal rotations change the loadings in place through RotatePair. The oblique solution
 * leaves its inputs alone and needs the correlations again beside the loadings. It shares the
 * sweeping inverse with the squared multiple correlations. No state outlives a call.
 */
#include "analysis/stats/FactorMath.h"

#include <algorithm>
#include <cmath>

namespace stats {

namespace {

bool Polled(const StopPoll& stop) {
    return stop && stop();
}

// Turns columns j and l by the angle whose tangent is t; returns sin^2.
double RotatePair(Matrix& loadings, Index j, Index l, double t) {
    // With t = 0.75 the root is 1.25, so c = 0.8, s = 0.6 and the result is 0.36. Since c^2 + s^2
    // = 1, each row keeps its sum of squares, which RotateVarimax relies on when it undoes its
    // scaling.
    const double root = std::sqrt(1 + t * t);
    const double c = 1 / root;
    const double s = t / root;
    for (Index i = 0; i < loadings.rows(); ++i) {
        const double x = loadings(i, j);
        const double y = loadings(i, l);
        loadings(i, j) = c * x + s * y;
        loadings(i, l) = c * y - s * x;
    }
    return s * s;
}

} // namespace

bool SweepInverse(Matrix& a) {
    const Index n = a.rows();
    if (n != a.cols()) return false;
    // The sweeps overwrite the diagonal, so the original is kept to scale the pivot test: an
    // original 100 needs a pivot beyond 1e-10, one of 1 or less needs 1e-12. The negated
    // comparison also turns away NaN.
    const Vector diagonal = a.diagonal();
    for (Index e = 0; e < n; ++e) {
        const double pivot = a(e, e);
        // A pivot lost to rounding is a singular matrix, not a huge inverse.
        if (!(std::abs(pivot) > 1e-12 * std::max(1.0, std::abs(diagonal(e))))) return false;
        // Row and column e must stay undivided while the other cells are computed from them.
        for (Index r = 0; r < n; ++r) {
            if (r == e) continue;
            for (Index c = 0; c < n; ++c)
                if (c != e) a(r, c) -= a(r, e) * a(e, c) / pivot;
        }
        for (Index c = 0; c < n; ++c)
            if (c != e) {
                a(e, c) /= pivot;
                a(c, e) /= pivot;
            }
        // The sweeps build up the negated inverse, hence the sign change at the end: a 1 x 1
        // matrix of 4 becomes -0.25, then 0.25.
        a(e, e) = -1 / pivot;
    }
    a = -a;
    return a.allFinite();
}

bool PutCommunalityEstimates(Matrix& r, CommunalityEstimate kind) {
    const Index p = r.rows();
    switch (kind) {
    case CommunalityEstimate::Units:
        r.diagonal().setOnes();
        return true;
    case CommunalityEstimate::HighestRowCorrelation:
        for (Index s = 0; s < p; ++s) {
            double highest = 0;
            for (Index i = 0; i < p; ++i)
                if (i != s) highest = std::max(highest, std::abs(r(s, i)));
            r(s, s) = highest;
        }
        return true;
    case CommunalityEstimate::SquaredMultipleCorrelation: {
        // Swept in a copy, so r keeps its values when the inverse fails. Two variables correlating
        // 0.6 have 1 / 0.64 = 1.5625 on the inverse's diagonal, which gives 1 - 0.64 = 0.36, the
        // squared correlation.
        Matrix inverse = r;
        inverse.diagonal().setOnes();
        if (!SweepInverse(inverse)) return false;
        for (Index i = 0; i < p; ++i)
            r(i, i) = 1 - 1 / inverse(i, i);
        return true;
    }
    }
    return false;
}

PowerIterationResult ExtractByPowerIteration(const Matrix& reduced, const PowerIterationSettings& settings,
                                             const StopPoll& stop) {
    PowerIterationResult result;
    const Index p = reduced.rows();
    result.TotalVariance = reduced.trace();
    result.Loadings.resize(p, 0);
    result.Eigenvalues.resize(0);
    if (p == 0) return result;
    const Index count = std::min<Index>(settings.Count, p);
    // A pass that reaches the limit ends before its convergence test, so a limit of 1 could never
    // succeed; 2 leaves one pass that can.
    const int limit = std::max(settings.IterationLimit, 2);
    const double tolerance = settings.Tolerance * static_cast<double>(p);
    // The square has the same eigenvectors and positive eigenvalues, so
    // the iteration never alternates between two signs.
    Matrix a = reduced * reduced;
    // Fixed before any deflation, so the test for a vanished product keeps the same yardstick as
    // the residual shrinks.
    const double scale = std::max(1.0, a.diagonal().cwiseAbs().maxCoeff());
    double cumulative = 0;
    for (;;) {
        if (result.Eigenvalues.size() == p) break;
        Vector trial = Vector::Ones(p);
        Vector product(p);
        bool converged = false;
        bool exhausted = false;
        // A start vector with nothing left in the residual's directions
        // gives a zero product; the unit vectors are tried next.
        for (Index start = -1; start < p && !converged;) {
            bool restart = false;
            for (int iteration = 1; iteration <= limit; ++iteration) {
                if (Polled(stop)) {
                    result.Stopped = true;
                    return result;
                }
                product.noalias() = a * trial;
                Index at = 0;
                product.cwiseAbs().maxCoeff(&at);
                // h keeps its sign, so the division makes the entry of largest magnitude exactly 1
                // and successive trial vectors can be compared entry by entry.
                const double h = product(at);
                if (!(std::abs(h) > 1e-13 * scale)) {
                    restart = true;
                    break;
                }
                product /= h;
                const double change = (trial - product).cwiseAbs().sum();
                trial = product;
                if (iteration == limit) break;
                if (change <= tolerance) {
                    converged = true;
                    break;
                }
            }
            if (converged) break;
            if (!restart) break; // out of iterations
            // Only a vanished product leads here. When the last unit vector vanishes too, the
            // residual is spent, and the components found so far stand without a failure.
            ++start;
            if (start == p) {
                exhausted = true;
                break;
            }
            trial = Vector::Unit(p, start);
        }
        if (exhausted) break;
        if (!converged) {
            result.FailedComponent = static_cast<int>(result.Eigenvalues.size()) + 1;
            break;
        }
        Vector u = trial.normalized();
        // For the unit vector u this is the eigenvalue of the squared matrix; 4 here means a
        // lambda of 2. The deflation below has to subtract this value, not lambda, because a holds
        // the square.
        const double squared = u.dot(a * u);
        const double lambda = std::sqrt(std::abs(squared));
        const double share = result.TotalVariance > 0 ? lambda / result.TotalVariance : 0;
        // This test comes before the component is stored, the tests of the other two rules after
        // it, so those rules keep the component that ends the loop.
        if (settings.Rule == FactorCountRule::MinimumProportion && share < settings.MinimumShare) break;
        cumulative += share;
        Vector loading = u * std::sqrt(lambda);
        if (loading.sum() < 0) {
            loading = -loading;
        }
        const Index k = result.Loadings.cols();
        result.Loadings.conservativeResize(p, k + 1);
        result.Loadings.col(k) = loading;
        result.Eigenvalues.conservativeResize(k + 1);
        result.Eigenvalues(k) = lambda;
        a.noalias() -= squared * u * u.transpose();
        if (settings.Rule == FactorCountRule::Count && k + 1 >= count) break;
        if (settings.Rule == FactorCountRule::Proportion && cumulative >= settings.Proportion) break;
    }
    return result;
}

Vector CommunalitiesOf(const Matrix& loadings) {
    return loadings.rowwise().squaredNorm();
}

Vector FactorVariancesOf(const Matrix& loadings) {
    return loadings.colwise().squaredNorm().transpose();
}

int RotateVarimax(Matrix& loadings, float angle, int sweepLimit, const StopPoll& stop) {
    const Index p = loadings.rows();
    const Index k = loadings.cols();
    const double pairs = static_cast<double>(k * (k - 1) / 2);
    // An angle of 3.6 with 3 factors, hence 3 pairs, gives 0.01 * 3 = 0.03. A single factor has no
    // pairs: sum and threshold are both 0 and one sweep is reported.
    const double threshold = static_cast<double>(angle / 360.0f) * pairs;
    Vector root = CommunalitiesOf(loadings).cwiseSqrt();
    // A variable without common variance keeps its (zero) loadings.
    for (Index i = 0; i < p; ++i)
        if (root(i) > 0) loadings.row(i) /= root(i);
    const double n = static_cast<double>(p);
    int sweeps = 0;
    double sum = 0;
    do {
        sum = 0;
        for (Index j = 0; j + 1 < k; ++j) {
            // -1 sets a stopped run apart from a sweep count; the rows are then still scaled by
            // their roots and may be partly turned.
            if (Polled(stop)) return -1;
            for (Index l = j + 1; l < k; ++l) {
                double a = 0, b = 0, c = 0, d = 0;
                for (Index i = 0; i < p; ++i) {
                    const double x = loadings(i, j);
                    const double y = loadings(i, l);
                    // For a point at angle w, u and v carry cos 2w and sin 2w, so c and d add up
                    // terms in cos 4w and sin 4w. That is why phi takes a quarter of the
                    // arctangent.
                    const double u = (x + y) * (x - y);
                    const double v = 2 * x * y;
                    a += u;
                    b += v;
                    c += (u - v) * (u + v);
                    d += 2 * u * v;
                }
                const double num = d - 2 * a * b / n;
                const double den = c - (a * a - b * b) / n;
                // The full quadrant of (den, num): with num = 0 and den < 0
                // the criterion's maximum lies at a quarter turn of 4 phi = pi.
                const double phi = std::atan2(num, den) * 0.25;
                sum += RotatePair(loadings, j, l, std::sin(phi));
            }
        }
        ++sweeps;
    } while (sum > threshold && sweeps < sweepLimit);
    // The turns kept the length of every row, so the saved roots bring the original communalities
    // back.
    for (Index i = 0; i < p; ++i)
        if (root(i) > 0) loadings.row(i) *= root(i);
    return sweeps;
}

PowerVectorResult ExtractPowerVectors(const Matrix& reduced, const PowerVectorSettings& settings,
                                      const StopPoll& stop) {
    PowerVectorResult result;
    const Index p = reduced.rows();
    Matrix r = reduced;
    result.TotalVariance = r.trace();
    result.Loadings.resize(p, 0);
    const bool byRule = settings.Count <= 0;
    const Index count = byRule ? p : std::min<Index>(settings.Count, p);
    double cumulative = 0;
    for (Index f = 0; f < count; ++f) {
        if (Polled(stop)) {
            result.Stopped = true;
            return result;
        }
        Index pivot = -1;
        double best = 0;
        for (Index a = 0; a < p; ++a) {
            // Cubes keep the sign and favour large entries: 0.9, 0.1 and -0.5 give 0.729 + 0.001 -
            // 0.125 = 0.605. Of rows with equal sums the first wins.
            const double cubes = r.row(a).array().cube().sum();
            if (cubes > 0 && cubes > best) {
                best = cubes;
                pivot = a;
            }
        }
        if (pivot < 0) break; // nothing positive is left to extract
        Vector w = r.col(pivot).array().cube();
        Vector y;
        bool defined = true;
        for (int iteration = 0; iteration < 2 && defined; ++iteration) {
            if (Polled(stop)) {
                result.Stopped = true;
                return result;
            }
            y = r * w;
            // d is w'rw and must be positive for the root. With y scaled by 1 / sqrt(d),
            // subtracting y y' cancels r * w for the weights used here. Otherwise the extraction
            // ends with the factors already stored.
            const double d = y.dot(w);
            defined = d > 0;
            if (!defined) break;
            y *= std::sqrt(1 / d);
            w = y.array().cube();
        }
        if (!defined) break;
        const Index k = result.Loadings.cols();
        result.Loadings.conservativeResize(p, k + 1);
        result.Loadings.col(k) = y;
        r.noalias() -= y * y.transpose();
        // A positive Count bypasses these tests. Without one, shares add up under any rule but the
        // minimum share: a column with squares summing to 1.2 in a total of 4 adds 0.3.
        if (byRule) {
            const double share = result.TotalVariance > 0 ? y.squaredNorm() / result.TotalVariance : 0;
            if (settings.Rule == FactorCountRule::MinimumProportion) {
                if (share < settings.MinimumShare) {
                    // The column is already stored, so dropping it means shrinking back to the k
                    // earlier ones.
                    result.Loadings.conservativeResize(p, k);
                    break;
                }
            } else {
                cumulative += share;
                if (cumulative >= settings.Proportion) break;
            }
        }
    }
    return result;
}

int RotateCrossFactor(Matrix& loadings, int sweepLimit) {
    const Index p = loadings.rows();
    const Index k = loadings.cols();
    const double threshold = static_cast<double>(k * (k - 1) / 2) * 0.0025;
    int sweeps = 0;
    double sum = 0;
    do {
        sum = 0;
        for (Index j = 0; j + 1 < k; ++j)
            for (Index l = j + 1; l < k; ++l) {
                double x3 = 0, y3 = 0, px = 0, qy = 0;
                for (Index i = 0; i < p; ++i) {
                    const double x = loadings(i, j);
                    const double y = loadings(i, l);
                    x3 += x * x * x;
                    y3 += y * y * y;
                    px += y * x * x * x;
                    qy += x * y * y * y;
                }
                if (x3 == 0 || y3 == 0) continue; // no direction to weigh by
                // px / x3 is the mean of column l weighted by the cubes of column j, and qy / y3
                // the reverse. Half their difference is the tangent: 0.3 and 0.1 give 0.1.
                sum += RotatePair(loadings, j, l, (px / x3 - qy / y3) * 0.5);
            }
        ++sweeps;
    } while (sum > threshold && sweeps < sweepLimit);
    return sweeps;
}

ObliqueResult RotateOblique(const Matrix& loadings, const Matrix& correlations, double tolerance) {
    ObliqueResult result;
    const Index p = loadings.rows();
    const Index k = loadings.cols();
    const Vector largest = loadings.cwiseAbs().rowwise().maxCoeff();
    Matrix markers = Matrix::Zero(p, k);
    for (Index f = 0; f < k; ++f) {
        for (Index i = 0; i < p; ++i) {
            const double l = loadings(i, f);
            // With a tolerance of 0.1, loadings of 0.7 and -0.65 mark the first factor with 1 and
            // the second with -1, so one variable can mark several factors.
            if (largest(i) - std::abs(l) <= tolerance) markers(i, f) = l >= 0 ? 1.0 : -1.0;
        }
        if (markers.col(f).cwiseAbs().sum() <= 0) {
            result.FactorWithoutMarker = static_cast<int>(f) + 1;
            return result;
        }
    }
    Matrix r = correlations;
    r.diagonal().setOnes();
    const Matrix z = r * markers;
    Matrix phi = markers.transpose() * z;
    Matrix structure(p, k);
    for (Index f = 0; f < k; ++f) {
        // A composite's variance can vanish: two variables correlating 1 but marked with opposite
        // signs give 1 + 1 - 2 = 0, and there is no scale to divide by.
        if (!(phi(f, f) > 0)) {
            result.Singular = true;
            return result;
        }
        structure.col(f) = z.col(f) / std::sqrt(phi(f, f));
    }
    // Copied first, because the loop below overwrites the diagonal with ones while it still needs
    // the old roots.
    const Vector roots = phi.diagonal().cwiseSqrt();
    for (Index g = 0; g < k; ++g)
        for (Index h = 0; h < k; ++h)
            phi(g, h) = g == h ? 1.0 : phi(g, h) / (roots(g) * roots(h));
    result.FactorCorrelations = phi;
    Matrix psi = phi;
    if (!SweepInverse(psi)) {
        result.Singular = true;
        return result;
    }
    // Every cell by the formula: the lower cells differ from the upper ones
    // whenever the diagonal of the inverse does.
    Matrix t(k, k);
    for (Index b = 0; b < k; ++b) {
        // SweepInverse judges pivots by magnitude alone, so the sign is checked here before the
        // root is taken. For composites correlating 0.6, psi has 1.5625 and -0.9375, and a column
        // of t becomes 1.25 and -0.75.
        if (!(psi(b, b) > 0)) {
            result.Singular = true;
            return result;
        }
        for (Index a = 0; a < k; ++a)
            t(a, b) = psi(a, b) / std::sqrt(psi(b, b));
    }
    result.Loadings = structure * t;
    result.ColumnCorrelations = Matrix::Zero(k, k);
    const double n = static_cast<double>(p);
    for (Index h = 0; h < k; ++h)
        for (Index g = 0; g <= h; ++g) {
            const auto x = result.Loadings.col(g).array();
            const auto y = result.Loadings.col(h).array();
            const double nxy = n * (x * y).sum() - x.sum() * y.sum();
            const double dx = n * x.square().sum() - x.sum() * x.sum();
            const double dy = n * y.square().sum() - y.sum() * y.sum();
            // A column of equal loadings has no spread, so its correlations are set to 0, the one
            // with itself included.
            const double value = dx > 0 && dy > 0 ? nxy / (std::sqrt(dx) * std::sqrt(dy)) : 0;
            result.ColumnCorrelations(h, g) = value;
            result.ColumnCorrelations(g, h) = value;
        }
    return result;
}

} // namespace stats
