#include "analysis/stats/FactorMath.h"

#include <gtest/gtest.h>

#include <Eigen/Eigenvalues>

#include <cmath>

namespace {

using stats::Matrix;
using stats::Vector;

// Twelve cases of six ratings; R: X <- matrix(c(...), ncol = 6, byrow = TRUE).
Matrix Ratings() {
    Matrix x(12, 6);
    x << 5, 4, 3, 2, 6, 5, 3, 3, 2, 4, 2, 3, 4, 5, 4, 3, 5, 4, 2, 1, 2, 5, 1, 2, 5, 5, 5, 1, 6, 6, 1, 2, 1, 4,
        2, 1, 4, 3, 4, 2, 4, 5, 3, 4, 3, 3, 3, 3, 2, 2, 3, 5, 2, 2, 5, 4, 5, 2, 5, 4, 3, 2, 2, 4, 3, 3, 4, 4,
        3, 1, 5, 5;
    return x;
}

Matrix Correlations() {
    const Matrix x = Ratings();
    const Matrix centred = x.rowwise() - x.colwise().mean();
    const Matrix cov = centred.transpose() * centred;
    const Vector sd = cov.diagonal().cwiseSqrt();
    return sd.cwiseInverse().asDiagonal() * cov * sd.cwiseInverse().asDiagonal();
}

// Columns agree up to sign.
void ExpectSameColumns(const Matrix& actual, const Matrix& expected, double tolerance) {
    ASSERT_EQ(actual.rows(), expected.rows());
    ASSERT_EQ(actual.cols(), expected.cols());
    for (Eigen::Index f = 0; f < expected.cols(); ++f) {
        const double sign = actual.col(f).dot(expected.col(f)) < 0 ? -1 : 1;
        for (Eigen::Index i = 0; i < expected.rows(); ++i)
            EXPECT_NEAR(sign * actual(i, f), expected(i, f), tolerance)
                << "variable " << i << " factor " << f;
    }
}

TEST(FactorMath, PowerIterationMatchesEigenDecompositionAndR) {
    const Matrix r = Correlations();
    stats::PowerIterationSettings settings;
    settings.Rule = stats::FactorCountRule::Count;
    settings.Count = 6;
    settings.Tolerance = 1e-12;
    settings.IterationLimit = 100000;
    const auto result = stats::ExtractByPowerIteration(r, settings);
    ASSERT_EQ(result.FailedComponent, 0);
    ASSERT_EQ(result.Eigenvalues.size(), 6);
    // R: eigen(cor(X), symmetric = TRUE)$values
    const double fromR[] = {5.0985242087115843, 0.3718770885905367, 0.2737697979389481,
                            0.1323868881617581, 0.0820570042024822, 0.0413850123946868};
    Eigen::SelfAdjointEigenSolver<Matrix> solver(r);
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(result.Eigenvalues(k), fromR[k], 1e-8) << k;
        EXPECT_NEAR(result.Eigenvalues(k), solver.eigenvalues()(5 - k), 1e-8) << k;
    }
    // R: L <- e$vectors[, 1:2] %*% diag(sqrt(e$values[1:2]));
    //    L <- sweep(L, 2, sign(colSums(L)), "*")
    Matrix expected(6, 2);
    expected << 0.956285900797243, 0.0598995053185840, 0.892509528079614, -0.0248283090524869,
        0.846277940397821, 0.5160273773387215, -0.924249921626004, 0.2720401344096211, 0.959342102617287,
        -0.1342855865939437, 0.946945978950903, -0.0966953218266336;
    const Matrix first = result.Loadings.leftCols(2);
    for (int f = 0; f < 2; ++f) {
        EXPECT_GE(first.col(f).sum(), 0); // the sign rule, not only up to sign
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(first(i, f), expected(i, f), 1e-6);
    }
    // All components: communalities 1, total variance p.
    EXPECT_NEAR(result.TotalVariance, 6, 1e-12);
    EXPECT_TRUE(stats::CommunalitiesOf(result.Loadings).isApprox(Vector::Ones(6), 1e-8));
}

TEST(FactorMath, FactorCountRules) {
    const Matrix r = Correlations();
    struct Case {
        stats::FactorCountRule rule;
        int count;
        double proportion, share;
        int expected;
    };
    // Shares of the eigenvalues: .850, .062, .046, .022, ...
    const Case cases[] = {
        {stats::FactorCountRule::Count, 2, 0, 0, 2},
        {stats::FactorCountRule::Count, 9, 0, 0, 6},                // capped at p
        {stats::FactorCountRule::Proportion, 0, 0.5, 0, 1},         // the first reaches it and is kept
        {stats::FactorCountRule::Proportion, 0, 0.9, 0, 2},         // .850 + .062
        {stats::FactorCountRule::MinimumProportion, 0, 0, 0.05, 2}, // .046 is dropped
    };
    for (const Case& c : cases) {
        stats::PowerIterationSettings settings;
        settings.Rule = c.rule;
        settings.Count = c.count;
        settings.Proportion = c.proportion;
        settings.MinimumShare = c.share;
        settings.Tolerance = 1e-10;
        settings.IterationLimit = 100000;
        EXPECT_EQ(stats::ExtractByPowerIteration(r, settings).Eigenvalues.size(), c.expected)
            << static_cast<int>(c.rule) << " " << c.count;
    }
}

TEST(FactorMath, IdentityMatrixAndIterationBudget) {
    // Uncorrelated variables: every component has eigenvalue 1; after the
    // first the all-ones start vector has nothing left and others are tried.
    stats::PowerIterationSettings settings;
    settings.Rule = stats::FactorCountRule::Count;
    settings.Count = 4;
    const auto identity = stats::ExtractByPowerIteration(Matrix::Identity(4, 4), settings);
    ASSERT_EQ(identity.Eigenvalues.size(), 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(identity.Eigenvalues(k), 1, 1e-12);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(identity.Loadings(i, 0), 0.5, 1e-12);

    // Two iterations cannot meet a tolerance of 0 on this matrix: the first
    // component fails and nothing is kept.
    settings.IterationLimit = 2;
    settings.Tolerance = 0;
    const auto failed = stats::ExtractByPowerIteration(Correlations(), settings);
    EXPECT_EQ(failed.FailedComponent, 1);
    EXPECT_EQ(failed.Eigenvalues.size(), 0);
    // A limit of 0 (the option not given) still ends.
    settings.IterationLimit = 0;
    EXPECT_EQ(stats::ExtractByPowerIteration(Correlations(), settings).FailedComponent, 1);
}

TEST(FactorMath, CommunalityEstimates) {
    Matrix two(2, 2);
    two << 1, 0.4, 0.4, 1;
    ASSERT_TRUE(stats::PutCommunalityEstimates(two, stats::CommunalityEstimate::HighestRowCorrelation));
    EXPECT_DOUBLE_EQ(two(0, 0), 0.4);
    EXPECT_DOUBLE_EQ(two.trace(), 0.8);
    Matrix six = Correlations();
    ASSERT_TRUE(stats::PutCommunalityEstimates(six, stats::CommunalityEstimate::SquaredMultipleCorrelation));
    // R: 1 - 1 / diag(solve(cor(X)))
    const double smc[] = {0.920960164757187, 0.769533749215990, 0.692335168673775,
                          0.869364406288223, 0.911834037234968, 0.910739861020986};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(six(i, i), smc[i], 1e-12);
    // R: sum(diag(R3)) with R3 the matrix above
    EXPECT_NEAR(six.trace(), 5.07476738719113, 1e-12);
    // Perfectly collinear variables have no inverse.
    Matrix collinear(3, 3);
    collinear << 1, 1, 0.5, 1, 1, 0.5, 0.5, 0.5, 1;
    EXPECT_FALSE(
        stats::PutCommunalityEstimates(collinear, stats::CommunalityEstimate::SquaredMultipleCorrelation));
}

TEST(FactorMath, SweepInverseMatchesEigen) {
    const Matrix r = Correlations();
    Matrix swept = r;
    ASSERT_TRUE(stats::SweepInverse(swept));
    EXPECT_TRUE((swept * r).isApprox(Matrix::Identity(6, 6), 1e-10));
}

TEST(FactorMath, VarimaxMatchesR) {
    Matrix loadings(6, 2);
    loadings << 0.956285900797243, 0.0598995053185840, 0.892509528079614, -0.0248283090524869,
        0.846277940397821, 0.5160273773387215, -0.924249921626004, 0.2720401344096211, 0.959342102617287,
        -0.1342855865939437, 0.946945978950903, -0.0966953218266336;
    const Vector communalities = stats::CommunalitiesOf(loadings);
    Matrix rotated = loadings;
    const int sweeps = stats::RotateVarimax(rotated, 1e-6f, 1000);
    EXPECT_GT(sweeps, 1);
    // R: unclass(varimax(L, normalize = TRUE, eps = 1e-12)$loadings)
    Matrix expected(6, 2);
    expected << 0.743830064399365, 0.603976415182449, 0.741095206541172, 0.497963449948889, 0.389440204392783,
        0.911486112768354, -0.910465949440693, -0.315111896418299, 0.859059586615782, 0.447645524119876,
        0.827142291514195, 0.471054457470777;
    ExpectSameColumns(rotated, expected, 1e-6);
    EXPECT_TRUE(stats::CommunalitiesOf(rotated).isApprox(communalities, 1e-12));
    // The pairwise algorithm step by step at an angle of 1 degree: R,
    // pairwise_varimax(L, rf = 1, limit = 100) (normalise by sqrt(rowSums(L^2)),
    // t <- sin(atan2(num, den) / 4) per pair, stop when the sweep's sum of
    // s^2 is at most rf / 360 per pair) gives 3 sweeps and these loadings.
    Matrix pairwise = loadings;
    EXPECT_EQ(stats::RotateVarimax(pairwise, 1.0f, 100), 3);
    Matrix fromScript(6, 2);
    fromScript << 0.743830640906410, 0.603975705181727, 0.741095681856754, 0.497962742558691,
        0.389441074424052, 0.911485741039594, -0.910466250220789, -0.315111027360475, 0.859060013901860,
        0.447644704130378, 0.827142741144575, 0.471053667946955;
    EXPECT_TRUE(pairwise.isApprox(fromScript, 1e-12));
    // A loose angle stops early but keeps the communalities; one factor is
    // left as it is.
    Matrix loose = loadings;
    EXPECT_EQ(stats::RotateVarimax(loose, 5.0f, 0), 1);
    EXPECT_TRUE(stats::CommunalitiesOf(loose).isApprox(communalities, 1e-12));
    Matrix one = loadings.leftCols(1);
    stats::RotateVarimax(one, 1.0f, 10);
    EXPECT_TRUE(one.isApprox(loadings.leftCols(1), 1e-14));
}

TEST(FactorMath, VarimaxTurnsAQuarterWhenOnlyTheDenominatorIsNegative) {
    // Loadings on the diagonals of the plane: num = 0, den < 0. The best
    // varimax position is 45 degrees away, where each variable loads on one
    // factor only; an arctangent without its quadrant leaves the pair as is.
    Matrix l(4, 2);
    const double h = std::sqrt(0.5);
    l << h, h, h, -h, -h, h, -h, -h;
    stats::RotateVarimax(l, 0.01f, 50);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(l.row(i).cwiseAbs().maxCoeff(), 1.0, 1e-6) << i;
}

TEST(FactorMath, ObliqueMarkerSolutionMatchesR) {
    // The varimax loadings above, tolerance 0.15; the markers are
    // (1 1 / 1 0 / 0 1 / -1 0 / 1 0 / 1 0).
    Matrix lv(6, 2);
    lv << 0.743830064399365, 0.603976415182449, 0.741095206541172, 0.497963449948889, 0.389440204392783,
        0.911486112768354, -0.910465949440693, -0.315111896418299, 0.859059586615782, 0.447645524119876,
        0.827142291514195, 0.471054457470777;
    const auto result = stats::RotateOblique(lv, Correlations(), 0.15);
    ASSERT_EQ(result.FactorWithoutMarker, 0);
    ASSERT_FALSE(result.Singular);
    // R: M <- (mx - abs(Lv) <= tol) * sign(Lv); Z <- R %*% M; Phi <- t(M) %*% Z;
    //    S <- sweep(Z, 2, sqrt(diag(Phi)), "/"); Psi <- solve(cov2cor(Phi));
    //    V <- S %*% sweep(Psi, 2, sqrt(diag(Psi)), "/")
    Matrix expected(6, 2);
    expected << 0.196322369045334, 0.2136615323486066, 0.410780139362906, -0.0456979826305484,
        -0.196322369045335, 0.5714261970543264, -0.533164949647676, 0.1598698362786086, 0.436015609010222,
        -0.0406470379367834, 0.362037223861077, 0.0325533244973304;
    for (int i = 0; i < 6; ++i)
        for (int f = 0; f < 2; ++f)
            EXPECT_NEAR(result.Loadings(i, f), expected(i, f), 1e-10);
    // R: cor(V)[2, 1]; cov2cor(Phi)[2, 1]
    EXPECT_NEAR(result.ColumnCorrelations(1, 0), -0.613010712883172, 1e-10);
    EXPECT_NEAR(result.FactorCorrelations(1, 0), 0.911166329250808, 1e-10);

    // Three factors, where the diagonal of the inverse differs (11.8, 5.85,
    // 7.92): every cell of the transformation by its own formula. Copying the
    // upper cells into the lower ones would give V[2, 1] = -1.066.
    // R: the same with L <- e$vectors[, 1:3] %*% diag(sqrt(e$values[1:3])),
    //    Lv <- varimax(L, normalize = TRUE, eps = 1e-14)$loadings, tol <- 0.3
    Matrix lv3(6, 3);
    lv3 << 0.719481099879191, 0.557058983769416, 0.336124562707135, 0.421528888340976, 0.372010414954163,
        0.819547049452959, 0.347682205955148, 0.871306433707232, 0.320682239349569, -0.812385138058630,
        -0.244548400406980, -0.459311179587963, 0.721021430235043, 0.366711255893229, 0.534714137864881,
        0.833827785670186, 0.430686555792978, 0.284296920040745;
    const auto three = stats::RotateOblique(lv3, Correlations(), 0.3);
    ASSERT_EQ(three.FactorWithoutMarker, 0);
    ASSERT_FALSE(three.Singular);
    Matrix expected3(6, 3);
    expected3 << 0.184396022493555, 0.1998387773789777, -0.04434539760450074, -0.167884637259936,
        0.0422077501809629, 0.50289041946973123, -0.184396022493556, 0.5877726185167638, 0.04434539760450074,
        -0.382765356893718, 0.1666774598534003, 0.00132497751503102, 0.167884637259935, -0.0422077501809636,
        0.18228394120191549, 0.380155228406426, 0.0090464326553831, -0.13661356608238506;
    EXPECT_TRUE(three.Loadings.isApprox(expected3, 1e-9)) << three.Loadings;

    // A factor that no variable marks.
    Matrix unmarked(3, 2);
    unmarked << 0.9, 0.1, 0.8, 0.2, 0.7, 0.3;
    EXPECT_EQ(stats::RotateOblique(unmarked, Matrix::Identity(3, 3), 0.05).FactorWithoutMarker, 2);
}

TEST(FactorMath, PowerVectorsAndCrossFactorKeepCommonVariance) {
    Matrix r = Correlations();
    stats::PutCommunalityEstimates(r, stats::CommunalityEstimate::SquaredMultipleCorrelation);
    stats::PowerVectorSettings settings;
    settings.Count = 2;
    const auto result = stats::ExtractPowerVectors(r, settings);
    ASSERT_EQ(result.Loadings.cols(), 2);
    // One factor from a rank-one matrix gives it back exactly.
    Vector a(4);
    a << 0.9, 0.8, 0.7, 0.6;
    const Matrix rankOne = a * a.transpose();
    settings.Count = 1;
    const auto exact = stats::ExtractPowerVectors(rankOne, settings);
    ASSERT_EQ(exact.Loadings.cols(), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(exact.Loadings(i, 0), a(i), 1e-12);
    // By the rule: the second factor of the rank-one matrix explains nothing.
    settings.Count = 0;
    settings.Rule = stats::FactorCountRule::MinimumProportion;
    settings.MinimumShare = 0.05;
    EXPECT_EQ(stats::ExtractPowerVectors(rankOne, settings).Loadings.cols(), 1);

    Matrix rotated = result.Loadings;
    const Vector before = stats::CommunalitiesOf(rotated);
    stats::RotateCrossFactor(rotated, 100);
    EXPECT_TRUE(stats::CommunalitiesOf(rotated).isApprox(before, 1e-12));
}

} // namespace
