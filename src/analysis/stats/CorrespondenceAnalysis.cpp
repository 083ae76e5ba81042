/*
 * Splits a table of counts into the principal axes of its departure from independence and places
 * rows and columns on them. DecomposeCorrespondence yields masses, residuals and eigenpairs;
 * PointsOf turns these into coordinates, from which SquaredCosine, Contribution and ProjectPassive
 * work. The Carroll-Green-Schaffer flag given to Contribution must match the one PointsOf used for
 * the coordinates.
 */
#include "analysis/stats/CorrespondenceAnalysis.h"

#include <algorithm>
#include <cmath>

#include "analysis/stats/SymmetricEigen.h"

namespace stats {

CorrespondenceDecomposition DecomposeCorrespondence(const Matrix& counts) {
    CorrespondenceDecomposition d;
    const Index rows = counts.rows();
    const Index columns = counts.cols();
    const double total = counts.sum();
    // An all-zero table keeps zero proportions, so masses, residuals and inertia become 0 rather
    // than NaN.
    d.Proportions = total != 0 ? Matrix(counts / total) : Matrix::Zero(rows, columns);
    d.RowMasses = d.Proportions.rowwise().sum();
    d.ColumnMasses = d.Proportions.colwise().sum().transpose();
    d.Residuals = Matrix::Zero(rows, columns);
    for (Index i = 0; i < rows; ++i)
        for (Index j = 0; j < columns; ++j) {
            const double expected = d.RowMasses(i) * d.ColumnMasses(j);
            // A row or column without mass lies at the origin.
            if (expected > 0) d.Residuals(i, j) = (d.Proportions(i, j) - expected) / std::sqrt(expected);
        }
    // The smaller of the two cross products is decomposed: a 10 x 3 table needs a 3 x 3 matrix.
    // PointsOf reads the flag to know which side the eigenvectors belong to.
    d.ColumnSide = columns < rows;
    const Matrix z = d.ColumnSide ? Matrix(d.Residuals.transpose() * d.Residuals)
                                  : Matrix(d.Residuals * d.Residuals.transpose());
    // The trace is the sum of the squared residuals, that is chi-square / N.
    d.TotalInertia = z.trace();
    const SymmetricEigenResult e = DecomposeSymmetric(z);
    // The trivial eigenvalue is zero, so only convergence is asked for.
    d.Converged = e.Converged;
    d.Eigenvalues = e.Values;
    d.Eigenvectors = e.Vectors;
    return d;
}

CorrespondencePoints PointsOf(const CorrespondenceDecomposition& d, bool carrollGreenSchaffer) {
    CorrespondencePoints p;
    const Index rows = d.Proportions.rows();
    const Index columns = d.Proportions.cols();
    const Index n = d.Eigenvalues.size();
    // The last eigenvalue is left out as the trivial one. The positive ones are counted but then
    // used as the first m, which relies on the order largest first.
    for (Index k = 0; k + 1 < n; ++k)
        if (static_cast<float>(d.Eigenvalues(k)) > 0) ++p.Dimensions;
    const Index m = p.Dimensions;
    p.Rows = Matrix::Zero(rows, m);
    p.Columns = Matrix::Zero(columns, m);
    p.SingularValues = Vector::Zero(m);
    for (Index k = 0; k < m; ++k) {
        const double lambda = d.Eigenvalues(k);
        const double s = std::sqrt(lambda);
        p.SingularValues(k) = s;
        // One side from its eigenvectors, the other by the transition formula
        // from its profiles; a point without mass stays at the origin.
        Matrix& own = d.ColumnSide ? p.Columns : p.Rows;
        Matrix& other = d.ColumnSide ? p.Rows : p.Columns;
        const Vector& ownMass = d.ColumnSide ? d.ColumnMasses : d.RowMasses;
        const Vector& otherMass = d.ColumnSide ? d.RowMasses : d.ColumnMasses;
        for (Index a = 0; a < own.rows(); ++a)
            if (ownMass(a) > 0) own(a, k) = d.Eigenvectors(a, k) * std::sqrt(lambda / ownMass(a));
        for (Index b = 0; b < other.rows(); ++b) {
            if (otherMass(b) <= 0) continue;
            double sum = 0;
            for (Index a = 0; a < own.rows(); ++a) {
                const double cell = d.ColumnSide ? d.Proportions(b, a) : d.Proportions(a, b);
                sum += cell / otherMass(b) * own(a, k);
            }
            // The weighted mean of the own side's points, divided by the singular value; s is
            // above 0 because only positive eigenvalues were counted.
            other(b, k) = sum / s;
        }
        // Must follow the transition step: a stretched own side would carry its factor into the
        // other side, which would then be stretched twice. For s = 0.5 the factor is sqrt(1.5) /
        // 0.5 = 2.45.
        if (carrollGreenSchaffer) {
            const double stretch = std::sqrt(1 + s) / s;
            p.Rows.col(k) *= stretch;
            p.Columns.col(k) *= stretch;
        }
    }
    return p;
}

// The distance covers only the dimensions present in `coordinates`, so the cosines of a point away
// from the origin sum to 1 over them.
double SquaredCosine(const Matrix& coordinates, Index point, Index k) {
    const double distance = coordinates.row(point).squaredNorm();
    if (distance <= 0 || k >= coordinates.cols()) return 0;
    return coordinates(point, k) * coordinates(point, k) / distance;
}

double Contribution(const Matrix& coordinates, const Vector& masses, const CorrespondencePoints& points,
                    bool carrollGreenSchaffer, Index point, Index k) {
    if (k >= points.Dimensions) return 0;
    const double s = points.SingularValues(k);
    const double lambda = s * s;
    double share = 100 * masses(point) * coordinates(point, k) * coordinates(point, k) / lambda;
    // The stretch multiplied squared coordinates by (1 + s) / lambda; this takes it out again, so
    // the shares remain percentages of the axis.
    if (carrollGreenSchaffer) share *= lambda / (1 + s);
    return share;
}

// Places extra rows of counts by the transition formula of PointsOf without letting them affect
// the axes. `other` holds the points of the side that the columns of `counts` stand for.
Matrix ProjectPassive(const Matrix& counts, const Matrix& other, const CorrespondencePoints& points,
                      Index dimensions) {
    Matrix result = Matrix::Zero(counts.rows(), dimensions);
    for (Index b = 0; b < counts.rows(); ++b) {
        const double total = counts.row(b).sum();
        if (total == 0) continue;
        // Dimensions asked for beyond those found stay 0, as do rows whose total is 0.
        for (Index k = 0; k < std::min(dimensions, points.Dimensions); ++k)
            result(b, k) = counts.row(b).dot(other.col(k)) / (total * points.SingularValues(k));
    }
    return result;
}

} // namespace stats
