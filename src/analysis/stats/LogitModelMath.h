#pragma once
// The mathematics of the binary-outcome models: the two links with their
// densities and log probabilities computed without overflow, the normal
// quantile of the starting values, and the in-place sweep that inverts the
// information matrix, refusing a near-singular one.

#include "analysis/stats/Matrix.h"

namespace stats {

// Standard normal distribution function, density and quantile (0 < p < 1),
// exact to double precision where the six-digit polynomial would be off by
// up to 1e-5. The estimation does not clamp the probabilities either (to
// [1e-8, 0.99999999]): a case far in a tail keeps its exact log probability,
// which moves the fitted figures only in their sixth decimal on thin tails.
double NormalCdf(double x);
double NormalDensity(double x);
double NormalQuantile(double p);

enum class BinaryLink { Logit, Probit };

// What one case at linear predictor eta contributes: the probability of
// outcome 1, the log probabilities of both outcomes (exact far into the
// tails), and the case's score and information weights: the score of the
// case is ScoreWeight(y) times its design vector, its information
// InformationWeight times the outer product (expected information; for the
// logistic link that is also the observed one).
struct LinkValues {
    double P1 = 0.5;
    double LogP1 = 0;
    double LogP0 = 0;
    double Density = 0; // dP1/deta
    double LogDensity = 0;
    double InformationWeight = 0;
    double ScoreWeight(double y) const;
};
LinkValues EvaluateBinaryLink(BinaryLink link, double eta);

// The value of the link at probability p: the logit or the normal deviate.
double LinkOfProbability(BinaryLink link, double p);

// Inverts the symmetric positive definite matrix `a` in place by sweeping
// every pivot. A pivot at or below `relativeTolerance` times its diagonal
// entry before the sweep means the columns are (nearly) dependent: the
// sweep stops and returns false, leaving `a` undefined.
bool SweepInvert(Matrix& a, double relativeTolerance = 1e-10);

} // namespace stats
