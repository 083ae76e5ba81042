/*
 * Carries a stepwise discriminant analysis from single cases to classification and canonical
 * functions. GroupMoments gathers weighted means and deviations per group in one pass, and
 * StatisticsOf pools them into the symmetric matrices W and T. SelectVariables sweeps its own
 * copies of both in step, so that partial lambdas can be read off the diagonals, and leaves the
 * swept copies in its result. ClassificationFunctionsOf works from those swept copies, while
 * CanonicalFunctionsOf factors the block it is given and so needs W and T as they were before the
 * sweeps.
 */
#include "analysis/stats/DiscriminantMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/stats/Cholesky.h"
#include "analysis/stats/Sweep.h"
#include "analysis/stats/SymmetricEigen.h"
#include "base/CpuClones.h"

namespace stats {

namespace {

// A variable whose within-groups sum of squares is below this has no
// spread to enter with.
constexpr double kToleranceLimit = 1e-7;
// A total residual below this makes the ratio meaningless.
constexpr double kTotalLimit = 1e-17;
// A variable whose within-groups residual given the model is below this
// share of its own sum of squares is a linear combination of the model's
// variables within the groups: entered, it would leave W singular and the
// functions meaningless.
constexpr double kRelativeTolerance = 1e-8;

// A case x of weight w added to a group of weight n (the case's included):
// its means and its deviations (see GroupMoments), four rows at a time over
// whole quads of columns, each cell (j, k) adding (w d_j) e_k; d and e take
// the case's deviations from the means before and after it (their padding
// stays 0). Wider vectors where the processor has them; the same operations
// on each cell, so the same sums.
ORVALIS_AVX2_CLONES void AddCase(double* __restrict mean, double* __restrict dev, double* __restrict d,
                                 double* __restrict e, const double* __restrict x, double w, double n,
                                 Index p, Index stride) {
    using Quad = double __attribute__((vector_size(32)));
    // When a case of weight 1 with x = 4 joins a group of weight 1 with mean 2, d is 2, the mean
    // becomes 2 + 2 / 2 = 3 and e is 1. The cell gains 1 * 2 * 1 = 2, which is (2 - 3)^2 + (4 -
    // 3)^2. Using d twice would give 4 and e twice 1, so the mean must move between the two.
    for (Index j = 0; j < p; ++j) {
        d[j] = x[j] - mean[j];
        mean[j] += w * d[j] / n;
        e[j] = x[j] - mean[j];
    }
    for (Index from = 0; from < p; from += 4) {
        // Rows shorten by four cells from block to block: with a stride of 8 they have 8 cells,
        // then 4. This walk has to match the layout that Cell computes.
        const Index length = stride - from;
        const double a0 = w * d[from], a1 = w * d[from + 1], a2 = w * d[from + 2], a3 = w * d[from + 3];
        const Quad s0 = {a0, a0, a0, a0}, s1 = {a1, a1, a1, a1}, s2 = {a2, a2, a2, a2}, s3 = {a3, a3, a3, a3};
        double* const r0 = dev;
        double* const r1 = r0 + length;
        double* const r2 = r1 + length;
        double* const r3 = r2 + length;
        for (Index k = 0; k < length; k += 4) {
            Quad after, sums;
            // Copied through memcpy because the vectors' storage need not be aligned to 32 bytes.
            std::memcpy(&after, e + from + k, sizeof after);
            std::memcpy(&sums, r0 + k, sizeof sums);
            sums += s0 * after;
            std::memcpy(r0 + k, &sums, sizeof sums);
            std::memcpy(&sums, r1 + k, sizeof sums);
            sums += s1 * after;
            std::memcpy(r1 + k, &sums, sizeof sums);
            std::memcpy(&sums, r2 + k, sizeof sums);
            sums += s2 * after;
            std::memcpy(r2 + k, &sums, sizeof sums);
            std::memcpy(&sums, r3 + k, sizeof sums);
            sums += s3 * after;
            std::memcpy(r3 + k, &sums, sizeof sums);
        }
        dev += 4 * length;
    }
}

} // namespace

GroupMoments::GroupMoments(Index groups, Index variables)
    : p_(variables), stride_((variables + 3) / 4 * 4), weights_(static_cast<std::size_t>(groups), 0.0),
      means_(static_cast<std::size_t>(groups * variables), 0.0), d_(static_cast<std::size_t>(stride_), 0.0),
      e_(static_cast<std::size_t>(stride_), 0.0) {
    // For 5 variables the stride is 8 and the blocks take 4 * 8 + 4 * 4 = 48 cells. The deviations
    // can be allocated only once this count is known.
    for (Index from = 0; from < p_; from += 4)
        cells_ += 4 * (stride_ - from);
    deviations_.assign(static_cast<std::size_t>(groups * cells_), 0.0);
}

Index GroupMoments::Cell(Index j, Index k) const {
    // Rows 4b to 4b + 3 take 4 (stride - 4b) cells, from column 4b on.
    const Index b = j / 4;
    // The first two terms add up the blocks above, 4 (stride - 4i) cells for each i below b. With
    // a stride of 8, Cell(5, 6) has b = 1 and gives 32 - 0 + 1 * 4 + 2 = 38. A k below 4b would
    // land in an earlier row.
    return 4 * b * stride_ - 8 * b * (b - 1) + (j % 4) * (stride_ - 4 * b) + (k - 4 * b);
}

void GroupMoments::Add(Index g, const double* x, double w) {
    double& weight = weights_[static_cast<std::size_t>(g)];
    // Raised before the call because AddCase divides by the weight with the case included. A
    // group's first case thus becomes its mean and adds no deviation.
    weight += w;
    AddCase(means_.data() + g * p_, deviations_.data() + g * cells_, d_.data(), e_.data(), x, w, weight, p_,
            stride_);
}

void GroupMoments::Merge(const GroupMoments& other) {
    for (Index g = 0; g < Groups(); ++g)
        MergeGroup(g, other, g);
}

void GroupMoments::MergeGroup(Index g, const GroupMoments& other, Index from) {
    const double nb = other.Weight(from);
    // Also keeps two empty groups from dividing 0 by 0 below.
    if (nb == 0) return;
    const double na = Weight(g);
    const double n = na + nb;
    double* mean = means_.data() + g * p_;
    const double* otherMean = other.Means(from);
    double* dev = deviations_.data() + g * cells_;
    const double* otherDev = other.deviations_.data() + from * cells_;
    std::vector<double> delta(static_cast<std::size_t>(p_));
    for (Index j = 0; j < p_; ++j)
        delta[static_cast<std::size_t>(j)] = otherMean[j] - mean[j];
    // Sums about two separate means lack the spread between those means, which is this factor
    // times delta_j delta_k. Weights 1 and 1 with means 2 and 4 add 0.5 * 2 * 2 = 2, as adding the
    // cases singly would.
    const double factor = na * nb / n;
    for (Index j = 0; j < p_; ++j)
        for (Index k = j; k < p_; ++k) {
            const Index cell = Cell(j, k);
            dev[cell] += otherDev[cell] +
                         factor * delta[static_cast<std::size_t>(j)] * delta[static_cast<std::size_t>(k)];
        }
    for (Index j = 0; j < p_; ++j)
        mean[j] += delta[static_cast<std::size_t>(j)] * nb / n;
    weights_[static_cast<std::size_t>(g)] = n;
}

double GroupMoments::Deviation(Index g, Index j, Index k) const {
    // MergeGroup updates only cells on or above the diagonal, so a pair below it must be read from
    // its mirror cell.
    if (j > k) std::swap(j, k);
    return deviations_[static_cast<std::size_t>(g * cells_ + Cell(j, k))];
}

GroupStatistics StatisticsOf(const GroupMoments& moments) {
    const Index groups = moments.Groups();
    const Index p = moments.Variables();
    GroupStatistics s;
    s.Weights = Vector::Zero(groups);
    s.Means = Matrix::Zero(groups, p);
    s.Variances = Matrix::Zero(groups, p);
    s.Within = Matrix::Zero(p, p);
    s.GrandMeans = Vector::Zero(p);
    for (Index g = 0; g < groups; ++g) {
        const double n = moments.Weight(g);
        s.Weights(g) = n;
        s.N += n;
        for (Index j = 0; j < p; ++j) {
            s.Means(g, j) = moments.Means(g)[j];
            // n is a sum of weights, not a count of cases; at 1 or less the divisor would be zero
            // or negative.
            s.Variances(g, j) = n > 1 ? moments.Deviation(g, j, j) / (n - 1) : 0;
            for (Index k = j; k < p; ++k)
                s.Within(j, k) += moments.Deviation(g, j, k);
        }
    }
    for (Index j = 0; j < p; ++j)
        for (Index k = 0; k < j; ++k)
            s.Within(j, k) = s.Within(k, j);
    if (s.N > 0)
        for (Index g = 0; g < groups; ++g)
            s.GrandMeans += s.Weights(g) * s.Means.row(g).transpose() / s.N;
    // T is W plus n_g d d' for each group, d being the group's means less the grand means. W must
    // already be mirrored here, since T takes over both of its triangles.
    s.Total = s.Within;
    for (Index g = 0; g < groups; ++g) {
        const Vector d = s.Means.row(g).transpose() - s.GrandMeans;
        s.Total += s.Weights(g) * d * d.transpose();
    }
    return s;
}

// With q = 2, 3 groups, n = 30 and lambda = 0.25: h = 2, a = 4 and s = sqrt(12 / 3) = 2. Then m =
// 26.5, the degrees of freedom are 4 and 2 * 26.5 + 1 - 2 = 52, and F = (2 - 1) * 52 / 4 = 13.
RaoF RaoApproximation(double lambda, int q, int groups, double n) {
    RaoF r;
    const double h = groups - 1;
    const double a = q * h;
    const double denominator = static_cast<double>(q) * q + h * h - 5;
    // The real s: rounding it, as a whole number, misstates F whenever
    // both q and G - 1 exceed 2.
    const double s = denominator > 0 ? std::sqrt((a * a - 4) / denominator) : 1;
    const double m = n - 1 - (q + groups) / 2.0;
    r.Df1 = a;
    r.Df2 = s * m + 1 - a / 2;
    // F stays 0 for an empty model, which would divide by 0, and for a lambda that is not
    // positive.
    if (lambda > 0 && a > 0) r.F = (std::pow(lambda, -1 / s) - 1) * r.Df2 / r.Df1;
    return r;
}

SelectionResult SelectVariables(const Matrix& within, const Matrix& total, double n, int groups,
                                SelectionSettings settings, const std::function<bool()>& stopped) {
    SelectionResult result;
    const auto p = static_cast<int>(within.rows());
    Matrix& w = result.Within;
    Matrix& t = result.Total;
    w = within;
    t = total;
    // Saved now because the sweeps overwrite the diagonal, and the tolerance tests compare with
    // the original sums of squares.
    const Vector withinSS = within.diagonal();
    const double h = groups - 1;
    const int forced = std::clamp(settings.Forced, 0, p);
    int q = 0;
    double lambda = 1;
    std::vector<double> fValues(static_cast<std::size_t>(p), 0.0);
    // Kept apart from the sign of the swept diagonal, which rounding can
    // turn for a variable that the model already determines.
    std::vector<char> inModel(static_cast<std::size_t>(p), 0);

    const auto record = [&](int k, StepKind kind, double f) {
        // Runs after the sweep and the change of q. An entered variable's diagonals are now -1/W
        // and -1/T of its residuals, so the ratio is its partial lambda W/T; after a removal it is
        // T/W, which takes that factor out again.
        lambda *= t(k, k) / w(k, k);
        SelectionStep step;
        step.Variable = k;
        step.Kind = kind;
        step.Lambda = lambda;
        step.F = f;
        step.InModel = q;
        step.Rao = RaoApproximation(lambda, q, groups, n);
        // Forced variables are never up for removal, so their F values stay 0.
        for (int v = forced; v < p; ++v) {
            const double wv = w(v, v);
            const double tv = t(v, v);
            if (inModel[static_cast<std::size_t>(v)] != 0) {
                if (tv != 0)
                    fValues[static_cast<std::size_t>(v)] = ((wv - tv) / tv) * (n - q - groups + 1) / h;
            } else if (wv > 0) {
                fValues[static_cast<std::size_t>(v)] = ((tv - wv) / wv) * (n - q - groups) / h;
            }
        }
        step.FValues = fValues;
        step.Inside = inModel;
        result.Steps.push_back(std::move(step));
    };
    // An action of -1 enters the variable and +1 takes it out. Both matrices must be swept alike,
    // or their diagonals would no longer describe the same model.
    const auto sweep = [&](int k, double action) {
        if (!SweepVariable(w, k, action) || !SweepVariable(t, k, action)) return false;
        inModel[static_cast<std::size_t>(k)] = action < 0 ? 1 : 0;
        return true;
    };
    const auto finish = [&](SelectionEnd end) {
        result.End = end;
        result.Lambda = lambda;
        for (int v = 0; v < p; ++v)
            if (inModel[static_cast<std::size_t>(v)] != 0) result.Model.push_back(v);
        return result;
    };

    for (int k = 0; k < forced; ++k) {
        if (std::abs(withinSS(k)) < kToleranceLimit || w(k, k) < kRelativeTolerance * withinSS(k)) {
            result.ToleranceVariable = k;
            return finish(SelectionEnd::Tolerance);
        }
        // Counted before the sweep because record derives the degrees of freedom from q.
        ++q;
        if (!sweep(k, -1)) {
            result.ToleranceVariable = k;
            return finish(SelectionEnd::Tolerance);
        }
        record(k, StepKind::Forced, 0);
    }
    if (forced == p) return finish(SelectionEnd::NothingQualifies);

    double fRemove = settings.FRemove;
    // Right after entry a variable's F-to-remove equals the F it entered with. With FEnter 4 and
    // FRemove 5, one entering at 4.5 would leave at once; here the limit becomes 3.9.
    if (fRemove >= settings.FEnter) fRemove = settings.FEnter - 0.1;
    // A negative F-to-remove would take out a variable that was never
    // considered for removal.
    fRemove = std::max(fRemove, 0.0);
    result.FRemove = fRemove;

    for (;;) {
        // Forced entries count towards the limit too.
        if (static_cast<int>(result.Steps.size()) >= settings.StepLimit)
            return finish(SelectionEnd::MaximumSteps);
        if (stopped && stopped()) return finish(SelectionEnd::Stopped);
        double e = 1;
        // Starting bound on the T/W of a removal. Since h is below groups, a ratio at or above it
        // cannot bring F under fRemove while n - q - groups + 1 is at least 1.
        double c = 1 + groups * fRemove;
        int entry = -1;
        int removal = -1;
        for (int v = forced; v < p; ++v) {
            if (std::abs(t(v, v)) < kTotalLimit) continue;
            const bool inside = inModel[static_cast<std::size_t>(v)] != 0;
            // Only for variables outside: inside the model the swept diagonal is negative and
            // would always fail this test.
            if (!inside && w(v, v) < kRelativeTolerance * withinSS(v)) continue;
            // Outside the model this is the partial lambda W/T, where smaller is better for entry.
            // Inside, the negative reciprocals turn it into T/W, about 1 or more, where the
            // smallest marks the variable that contributes least. Strict comparisons let the
            // earlier variable win a tie.
            const double r = w(v, v) / t(v, v);
            if (!(r < c)) continue;
            if (!inside) {
                if (r < e) {
                    e = r;
                    entry = v;
                }
            } else {
                removal = v;
                c = r;
            }
        }
        int direction = 0;
        int chosen = -1;
        double f = 0;
        if (entry >= 0) {
            // With e = 0.5, n = 30, q = 0 and 3 groups, F is 1 * 27 / 2 = 13.5. An e of 0 means
            // perfect separation and gives an infinite F, which passes any finite limit.
            const double fIn = e > 0 ? ((1 - e) / e) * (n - q - groups) / h : HUGE_VAL;
            if (fIn >= settings.FEnter) {
                direction = -1;
                chosen = entry;
                f = fIn;
            }
        }
        if (removal >= 0) {
            // The + 1 is there because q still counts the variable under test.
            const double fOut = (c - 1) * (n - q - groups + 1) / h;
            if (fOut < fRemove) {
                direction = 1;
                chosen = removal;
                f = fOut;
            }
        }
        if (direction == 0)
            return finish(q == 0 ? SelectionEnd::NoneEntered : SelectionEnd::NothingQualifies);
        if (std::abs(withinSS(chosen)) < kToleranceLimit) {
            result.ToleranceVariable = chosen;
            return finish(SelectionEnd::Tolerance);
        }
        // direction is -1 for an entry, so this raises q, and lowers it for a removal.
        q -= direction;
        if (!sweep(chosen, direction)) {
            q += direction;
            result.ToleranceVariable = chosen;
            return finish(SelectionEnd::Tolerance);
        }
        record(chosen, direction < 0 ? StepKind::Entered : StepKind::Removed, f);
    }
}

ClassificationFunctions ClassificationFunctionsOf(const SelectionResult& selection, const Matrix& groupMeans,
                                                  const Vector& priors, double n) {
    const Index groups = groupMeans.rows();
    const Index p = groupMeans.cols();
    ClassificationFunctions f;
    f.Coefficients = Matrix::Zero(groups, p);
    f.Constants = Vector::Zero(groups);
    const Matrix& w = selection.Within;
    const double scale = n - static_cast<double>(groups);
    for (Index g = 0; g < groups; ++g) {
        for (const int v : selection.Model) {
            double sum = 0;
            for (const int u : selection.Model)
                sum += w(std::min(u, v), std::max(u, v)) * groupMeans(g, u);
            // The swept block holds -W^-1, and the minus sign turns it back. With W = 10, n = 12,
            // 2 groups and a mean of 3, the sum is -0.3 and the coefficient 3. Only the upper
            // triangle is valid, hence the min and max above.
            f.Coefficients(g, v) = -scale * sum;
        }
        double constant = 0;
        for (const int u : selection.Model)
            constant += groupMeans(g, u) * f.Coefficients(g, u);
        // With an empty model only ln(prior) remains; a prior of 0 gives minus infinity.
        f.Constants(g) = -0.5 * constant + std::log(priors(g));
    }
    return f;
}

CanonicalFunctions CanonicalFunctionsOf(const Matrix& within, const Matrix& total,
                                        const std::vector<int>& model, int groups, double n) {
    CanonicalFunctions c;
    const auto m = static_cast<Index>(model.size());
    const Index functions = std::min<Index>(groups - 1, m);
    Matrix wm(m, m);
    Matrix tm(m, m);
    for (Index a = 0; a < m; ++a)
        for (Index b = 0; b < m; ++b) {
            wm(a, b) = within(model[static_cast<std::size_t>(a)], model[static_cast<std::size_t>(b)]);
            tm(a, b) = total(model[static_cast<std::size_t>(a)], model[static_cast<std::size_t>(b)]);
        }
    const std::optional<Matrix> u = UpperCholesky(wm);
    if (!u) {
        // On failure the eigenvalues and coefficients are left unfilled, so callers must look at
        // Failed first.
        c.Failed = CanonicalFunctions::Failure::Decomposition;
        return c;
    }
    const Matrix ui = InvertUpperTriangular(*u);
    // With W = U'U this symmetric matrix has the eigenvalues of W^-1 T, which a symmetric solver
    // can find although W^-1 T itself is not symmetric.
    const Matrix product = ui.transpose() * tm * ui;
    const SymmetricEigenResult eigen = DecomposeSymmetric(product);
    if (!eigen.PositiveDefinite()) {
        c.Failed = CanonicalFunctions::Failure::Eigen;
        return c;
    }
    // T = W + B makes each eigenvalue one more than that of W^-1 B. With W = 4 and T = 10 the
    // product is 2.5, leaving 1.5 = 6 / 4. Taking the head relies on descending order.
    c.Eigenvalues = (eigen.Values.head(functions).array() - 1).matrix();
    // U^-1 v has a within-groups sum of squares of 1, so the factor sqrt(n - G) brings the
    // variance, with divisor n - G, to 1.
    c.Coefficients = -std::sqrt(n - groups) * ui * eigen.Vectors.leftCols(functions);
    return c;
}

} // namespace stats
