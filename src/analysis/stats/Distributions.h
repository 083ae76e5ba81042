#pragma once
// Every probability, critical-value search and normal approximation the
// procedures use, in one place, so that two procedures never carry two
// copies of one tail. ProbabilityOfT and ProbabilityOfZ are two-tailed,
// ProbabilityOfF and ProbabilityOfChiSquare upper-tail. Each keeps the
// precision and the shortcuts its tables were printed with (the single
// precision search stays single precision). Pure computations: no state, no
// messages.

#include <optional>

// The normal distribution.

// Two-tailed probability of a standard normal deviate at least |z|; 0 beyond
// |z| > 6 and never above 0.9999.
double ProbabilityOfZ(double z);

// Normal distribution function by the polynomial approximation with
// coefficients 0.436184, -0.120168, 0.937298: the coefficients rounded to six
// digits leave an error of up to 1.15e-5 (near |z| = 0.53), not the 1e-5 of
// the unrounded ones.
double NormalDistributionApprox(double z);

// Two-tailed probability of a standard normal deviate at least |z|, to full
// double precision (no cut-off at either end).
double NormalTwoTailed(double z);

// Student's t.

// Two-tailed probability of |T| >= |t| with df degrees of freedom, df rounded
// to a whole number as ProbabilityOfF does. The caller's df is not changed.
double ProbabilityOfT(double t, double df);

// Two-tailed critical t for `alpha` and df degrees of freedom, searched on a
// grid that narrows tenfold from steps of 1 (5 when df is below 3) down to
// 0.0001 (0.00005): the first grid point whose significance is at most alpha.
// Empty when df is below 1 or alpha outside (0, 1).
std::optional<double> FindCriticalT(double alpha, double df);
// The same search in single precision from 0 with steps of 1 whatever df is
// (the box-and-whisker chart's bands).
std::optional<float> FindCriticalTSingle(double alpha, double df);

// Two-tailed critical t of a confidence level (0.95 for 95 %) with df degrees
// of freedom; empty when there is no such value (df below 1, level not
// between 0 and 1).
std::optional<double> CriticalTOfLevel(double level, double df);

// F.

// Upper-tail probability of an F ratio at least f (0 for an infinite f), exact
// at any degrees of freedom. Both degrees of freedom are rounded to whole
// numbers and written back to the caller's variables.
double ProbabilityOfF(double f, double& df1, double& df2);

// Chi-square.

// Upper-tail probability of a chi-square value at least x with df degrees of
// freedom; NaN for a df of -2, where the series would divide by zero.
double ProbabilityOfChiSquare(double x, double df);
// The exact upper tail Q(df / 2, x / 2) in log space, for any x and df > 0:
// 1 at x <= 0, and tiny tails come out as small numbers, never as a failure.
double ChiSquareUpperTail(double x, double df);

// Exact tails and critical values for any positive degrees of freedom,
// fractional ones included, to double precision (what the calculator and any
// later procedure that must agree with published tables use).

// I_x(a, b), the regularized incomplete beta function, for a, b > 0.
double RegularizedIncompleteBeta(double a, double b, double x);
// Two-tailed probability of |T| >= |t| with df degrees of freedom.
double TTwoTailedExact(double t, double df);
// Upper-tail probability of an F ratio at least f; 1 for f <= 0.
double FUpperTailExact(double f, double df1, double df2);

// The statistic whose tail probability is alpha (0 < alpha < 1): the
// two-tailed normal and t values, the upper-tail F and chi-square values.
// NaN for alpha outside (0, 1) or degrees of freedom not above 0.
double NormalTwoTailedCritical(double alpha);
double TTwoTailedCritical(double alpha, double df);
double FUpperCritical(double alpha, double df1, double df2);
double ChiSquareUpperCritical(double alpha, double df);

// P(X <= k) for X binomial with n trials and success probability p, and for
// X Poisson with mean m (k, n whole, 0 <= p <= 1, m > 0).
double BinomialLowerTail(double k, double n, double p);
double PoissonLowerTail(double k, double m);

// Fisher's exact test of the 2 x 2 table (a b / c d) given its margins: the
// probability of the observed table, the one-sided tails (tables with a cell
// a no larger, no smaller) and the two-sided probability (every table no more
// probable than the observed one).
struct FisherExactResult {
    double observed = 0;
    double lessTail = 0;
    double greaterTail = 0;
    double twoSided = 0;
};
FisherExactResult FisherExact2x2(long long a, long long b, long long c, long long d);
