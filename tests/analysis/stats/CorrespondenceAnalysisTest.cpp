// Correspondence analysis of a table against R's svd of the standardised
// residuals, with the diagonal table's exact inertias and the invariance
// under transposing and scaling.

#include "analysis/stats/CorrespondenceAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

stats::Matrix SampleTable() {
    stats::Matrix t(4, 3);
    t << 20, 5, 3, 10, 15, 8, 2, 6, 25, 4, 9, 12;
    return t;
}

TEST(CorrespondenceAnalysisTest, InertiasAndVectorsAgreeWithR) {
    // R: tab <- matrix(c(20,5,3,10,15,8,2,6,25,4,9,12), nrow=4, byrow=TRUE)
    //   P <- tab/sum(tab); r <- rowSums(P); c <- colSums(P)
    //   S <- (P - r %o% c)/sqrt(r %o% c); s <- svd(S); s$d^2; s$v
    //   chisq.test(tab)$statistic/sum(tab)
    const auto d = stats::DecomposeCorrespondence(SampleTable());
    ASSERT_TRUE(d.Converged);
    EXPECT_TRUE(d.ColumnSide); // 3 columns, 4 rows
    EXPECT_NEAR(d.Eigenvalues(0), 3.37175458474e-01, 1e-11);
    EXPECT_NEAR(d.Eigenvalues(1), 7.06966383449e-02, 1e-11);
    EXPECT_NEAR(d.Eigenvalues(2), 0, 1e-12);
    EXPECT_NEAR(d.TotalInertia, 0.407872096819, 1e-11);
    const double v[3][2] = {
        {-0.75105124779, 0.3652410366}, {-0.01137867572, -0.8400909943}, {0.66014585429, 0.4010562386}};
    for (int k = 0; k < 2; ++k) {
        const double sign = d.Eigenvectors(0, k) * v[0][k] < 0 ? -1 : 1;
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(sign * d.Eigenvectors(j, k), v[j][k], 1e-8);
    }
    // The trivial vector: the square roots of the column masses.
    EXPECT_NEAR(std::abs(d.Eigenvectors(0, 2)), std::sqrt(d.ColumnMasses(0)), 1e-10);
}

TEST(CorrespondenceAnalysisTest, DiagonalTableAndInvariances) {
    const auto diagonal = stats::DecomposeCorrespondence(stats::Matrix::Identity(3, 3) * 10);
    ASSERT_TRUE(diagonal.Converged);
    EXPECT_FALSE(diagonal.ColumnSide);
    EXPECT_NEAR(diagonal.TotalInertia, 2, 1e-14);
    EXPECT_NEAR(diagonal.Eigenvalues(0), 1, 1e-12);
    EXPECT_NEAR(diagonal.Eigenvalues(1), 1, 1e-12);
    EXPECT_NEAR(diagonal.Eigenvalues(2), 0, 1e-12);
    EXPECT_NEAR(diagonal.RowMasses(1), 1.0 / 3, 1e-15);

    const auto base = stats::DecomposeCorrespondence(SampleTable());
    const struct {
        const char* name;
        stats::Matrix table;
    } cases[] = {{"transposed", SampleTable().transpose()}, {"scaled", SampleTable() * 7.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = stats::DecomposeCorrespondence(c.table);
        EXPECT_NEAR(d.TotalInertia, base.TotalInertia, 1e-12);
        for (int k = 0; k < 2; ++k)
            EXPECT_NEAR(d.Eigenvalues(k), base.Eigenvalues(k), 1e-12);
    }
    // A row of zeros has no mass and no residuals.
    stats::Matrix withEmpty(4, 3);
    withEmpty << 20, 5, 3, 0, 0, 0, 2, 6, 25, 4, 9, 12;
    const auto empty = stats::DecomposeCorrespondence(withEmpty);
    EXPECT_TRUE(empty.Converged);
    EXPECT_EQ(empty.Residuals.row(1).norm(), 0);
}

} // namespace
