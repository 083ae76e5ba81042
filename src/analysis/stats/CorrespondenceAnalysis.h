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

// The active points in principal coordinates over the positive dimensions
// (eigenvalues above 0 among all but the trivial last one), optionally
// rescaled by Carroll-Green-Schaffer: each dimension times
// sqrt(1 + s) / s, s the square root of its eigenvalue.
struct CorrespondencePoints {
    Index Dimensions = 0;  // positive dimensions
    Matrix Rows, Columns;  // (point, dimension)
    Vector SingularValues; // s(k) = sqrt(eigenvalue k)
};

CorrespondencePoints PointsOf(const CorrespondenceDecomposition& d, bool carrollGreenSchaffer);

// A point's squared cosine with dimension k over the positive dimensions
// (0 at the origin), and its contribution in percent to dimension k from
// its mass, the same with and without the rescaling.
double SquaredCosine(const Matrix& coordinates, Index point, Index k);
double Contribution(const Matrix& coordinates, const Vector& masses, const CorrespondencePoints& points,
                    bool carrollGreenSchaffer, Index point, Index k);

// Passive points of a table of counts against the active points of the
// other side (`other`): each profile's transition to the first `dimensions`
// dimensions; a passive point without counts lies at the origin.
Matrix ProjectPassive(const Matrix& counts, const Matrix& other, const CorrespondencePoints& points,
                      Index dimensions);

} // namespace stats
