#pragma once
// Correspondence analysis of a two-way table of counts: proportions,
// masses, standardised residuals, the cross-product matrix of the smaller
// side and its eigen decomposition. The eigenvalues are the principal
// inertias; their sum, the trace of the cross-product matrix, is the total
// inertia. The last eigenvalue is the trivial one (zero up to rounding).

#include "analysis/stats/Matrix.h"

namespace stats {

struct CorrespondenceDecomposition {
    Matrix Proportions; // counts over the grand total
    Vector RowMasses, ColumnMasses;
    Matrix Residuals;        // (p - r c) / sqrt(r c); 0 where a mass is 0
    bool ColumnSide = false; // the columns' matrix (fewer columns than rows)
    Vector Eigenvalues;      // descending, one per point of the smaller side
    Matrix Eigenvectors;     // column k: the unit eigenvector of Eigenvalues(k)
    double TotalInertia = 0;
    bool Converged = false;
};

CorrespondenceDecomposition DecomposeCorrespondence(const Matrix& counts);

} // namespace stats
