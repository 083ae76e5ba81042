#include "analysis/stats/CorrespondenceAnalysis.h"

#include <cmath>

#include "analysis/stats/SymmetricEigen.h"

namespace stats {

CorrespondenceDecomposition DecomposeCorrespondence(const Matrix& counts) {
    CorrespondenceDecomposition d;
    const Index rows = counts.rows();
    const Index columns = counts.cols();
    const double total = counts.sum();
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
    d.ColumnSide = columns < rows;
    const Matrix z = d.ColumnSide ? Matrix(d.Residuals.transpose() * d.Residuals)
                                  : Matrix(d.Residuals * d.Residuals.transpose());
    d.TotalInertia = z.trace();
    const SymmetricEigenResult e = DecomposeSymmetric(z);
    // The trivial eigenvalue is zero, so only convergence is asked for.
    d.Converged = e.Converged;
    d.Eigenvalues = e.Values;
    d.Eigenvectors = e.Vectors;
    return d;
}

} // namespace stats
