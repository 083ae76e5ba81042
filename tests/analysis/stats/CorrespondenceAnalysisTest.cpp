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

TEST(CorrespondenceAnalysisTest, PointsAgreeWithR) {
    // R, as above, then F <- (s$u %*% diag(s$d))/sqrt(r); G <- (s$v %*% diag(s$d))/sqrt(c)
    //   100*c*G[,1]^2/s$d[1]^2; G[,1]^2/rowSums(G[,1:2]^2)
    //   passive row (7,7,7): sum(x*G[,1])/(sum(x)*s$d[1]) = -0.1156858321
    //   passive column (1,2,3,4): sum(y*F[,2])/(sum(y)*s$d[2]) = -0.1190213498
    //   sqrt(1+s$d[1:2])/s$d[1:2]: 2.165171829 4.231538801
    const auto d = stats::DecomposeCorrespondence(SampleTable());
    const auto p = stats::PointsOf(d, false);
    ASSERT_EQ(p.Dimensions, 2);
    const double rows[4][2] = {{-0.8677371500, 0.2653645865},
                               {-0.1713433114, -0.3498009176},
                               {0.7008700985, 0.2369921952},
                               {0.2728902491, -0.1483008232}};
    const double columns[3][2] = {
        {-0.79290248810, 0.1765636014}, {-0.01218313783, -0.4118747510}, {0.60356040408, 0.1679026382}};
    // Each dimension's sign is the eigenvector's: pin it by the first column.
    double sign[2];
    for (int k = 0; k < 2; ++k)
        sign[k] = p.Columns(0, k) * columns[0][k] < 0 ? -1 : 1;
    for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(sign[k] * p.Rows(i, k), rows[i][k], 1e-9) << i << "," << k;
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(sign[k] * p.Columns(j, k), columns[j][k], 1e-9) << j << "," << k;
    }
    const double contributions[] = {56.40779768058, 0.01294742612, 43.57925489330};
    const double cosines[] = {0.9527562251544, 0.0008741946665, 0.9281707338443};
    const auto scaled = stats::PointsOf(d, true);
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(stats::Contribution(p.Columns, d.ColumnMasses, p, false, j, 0), contributions[j], 1e-8);
        EXPECT_NEAR(stats::Contribution(scaled.Columns, d.ColumnMasses, scaled, true, j, 0), contributions[j],
                    1e-8);
        EXPECT_NEAR(stats::SquaredCosine(p.Columns, j, 0), cosines[j], 1e-10);
        EXPECT_NEAR(scaled.Columns(j, 1), p.Columns(j, 1) * 4.231538801, 1e-8);
    }
    stats::Matrix passiveRow(2, 3);
    passiveRow << 7, 7, 7, 0, 0, 0;
    const stats::Matrix fb = stats::ProjectPassive(passiveRow, p.Columns, p, 2);
    EXPECT_NEAR(sign[0] * fb(0, 0), -0.1156858321, 1e-9);
    EXPECT_EQ(fb.row(1).norm(), 0);
    stats::Matrix passiveColumn(1, 4);
    passiveColumn << 1, 2, 3, 4;
    EXPECT_NEAR(sign[1] * stats::ProjectPassive(passiveColumn, p.Rows, p, 2)(0, 1), -0.1190213498, 1e-9);
}

} // namespace
