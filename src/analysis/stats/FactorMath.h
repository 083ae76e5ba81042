#pragma once
// Factor extraction and rotation on a correlation matrix: communality
// estimates, principal components by power iteration on the squared matrix,
// pairwise varimax, power-vector factors with a weighted cross-factor
// rotation, and a marker-variable oblique solution. Loadings are p x k
// (variables in rows, factors in columns).

#include <functional>
#include <string>

#include "analysis/stats/Matrix.h"

namespace stats {

// Polled between steps; true stops the work.
using StopPoll = std::function<bool()>;

// Inverts a symmetric matrix in place by sweeping its pivots in order,
// without pivot search. False (the matrix then undefined) when a pivot is
// not clearly above 0 relative to its original diagonal, as for collinear
// variables.
bool SweepInverse(Matrix& a);

enum class CommunalityEstimate { Units = 1, HighestRowCorrelation = 2, SquaredMultipleCorrelation = 3 };

// Puts the estimates on the diagonal of a correlation matrix. False when the
// squared multiple correlations need an inverse that does not exist.
bool PutCommunalityEstimates(Matrix& correlations, CommunalityEstimate kind);

enum class FactorCountRule {
    Count = 1,             // a fixed number of components
    Proportion = 2,        // until their share of the total reaches a proportion (that one kept)
    MinimumProportion = 3, // while each explains at least a share (the first below dropped)
};

struct PowerIterationSettings {
    int IterationLimit = 500; // iterations per component
    double Tolerance = 1e-6;  // on the summed change of the trial vector
    FactorCountRule Rule = FactorCountRule::MinimumProportion;
    int Count = 0;           // for Count (capped at p)
    double Proportion = 0;   // for Proportion, a fraction
    double MinimumShare = 0; // for MinimumProportion, a fraction
};

struct PowerIterationResult {
    Matrix Loadings;          // p x k: unit eigenvectors scaled by the root of the eigenvalue
    Vector Eigenvalues;       // k
    double TotalVariance = 0; // trace of the reduced matrix
    int FailedComponent = 0;  // 1-based component that did not converge; 0 when none
    bool Stopped = false;
};

// Principal components of a reduced correlation matrix by power iteration on
// its square, deflating after each component; each loading column is turned
// so that it sums to a non-negative value.
PowerIterationResult ExtractByPowerIteration(const Matrix& reduced, const PowerIterationSettings& settings,
                                             const StopPoll& stop = {});

// Sums of squared loadings: per variable (communalities) and per factor.
Vector CommunalitiesOf(const Matrix& loadings);
Vector FactorVariancesOf(const Matrix& loadings);

// Varimax on the loadings normalised by the roots of their communalities,
// pair by pair; sweeps until the sum of squared sines of a sweep is at most
// (angle / 360) per pair, or `sweepLimit` sweeps (at least one) have run.
// Returns the number of sweeps.
int RotateVarimax(Matrix& loadings, float angle, int sweepLimit, const StopPoll& stop = {});

struct PowerVectorSettings {
    int Count = 0; // factors to extract; 0: the rule decides
    FactorCountRule Rule = FactorCountRule::MinimumProportion;
    double Proportion = 0;
    double MinimumShare = 0;
};
struct PowerVectorResult {
    Matrix Loadings; // p x k
    double TotalVariance = 0;
    bool Stopped = false;
};
// Power-vector factors of a reduced correlation matrix: each from the row of
// the residual matrix with the largest sum of cubes, two weighted iterations,
// then deflation.
PowerVectorResult ExtractPowerVectors(const Matrix& reduced, const PowerVectorSettings& settings,
                                      const StopPoll& stop = {});

// The weighted cross-factor rotation of power-vector loadings; returns the
// number of sweeps.
int RotateCrossFactor(Matrix& loadings, int sweepLimit);

struct ObliqueResult {
    Matrix Loadings;             // p x k oblique loadings
    Matrix ColumnCorrelations;   // k x k correlations between the loading columns
    Matrix FactorCorrelations;   // k x k correlations between the marker composites
    int FactorWithoutMarker = 0; // 1-based; 0 when every factor has a marker
    bool Singular = false;       // the composites' correlations cannot be inverted
};

// The marker-variable oblique solution from orthogonal loadings: a variable
// marks a factor when its loading there is within `tolerance` of its
// largest absolute loading (a negative one marks with a negative sign).
ObliqueResult RotateOblique(const Matrix& loadings, const Matrix& correlations, double tolerance);

} // namespace stats
