#pragma once
// Significance levels for the statistical procedures. ProbabilityOfT and
// ProbabilityOfZ are two-tailed, ProbabilityOfF and ProbabilityOfChiSquare
// upper-tail. Pure computations: no state, no messages.

// Two-tailed probability of |T| >= |t| with df degrees of freedom (df above
// 999 is taken as 1000). The caller's df is not changed.
double ProbabilityOfT(double t, double df);

// Upper-tail probability of an F ratio at least f (0 for an infinite f). Both
// degrees of freedom are rounded to whole numbers and written back to the
// caller's variables.
double ProbabilityOfF(double f, double& df1, double& df2);

// Upper-tail probability of a chi-square value at least x with df degrees of
// freedom; NaN for a df of -2, where the series would divide by zero.
double ProbabilityOfChiSquare(double x, double df);

// Two-tailed probability of a standard normal deviate at least |z|; 0 beyond
// |z| > 6 and never above 0.9999.
double ProbabilityOfZ(double z);
