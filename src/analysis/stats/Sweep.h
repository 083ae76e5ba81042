#pragma once
// The sweep operator on a symmetric matrix kept in its upper triangle (i <= j
// only is read or written), as stepwise regression uses it on a correlation
// matrix with the dependent variable last: sweeping in a variable (action -1)
// leaves -1/pivot on its diagonal, its standardized coefficient in the last
// column and 1 - R squared in the last diagonal entry; sweeping it out again
// (action +1) restores the matrix.

#include "analysis/stats/Matrix.h"

namespace stats {

// Sweeps `m` on variable j with action -1 (enter) or +1 (remove). False,
// leaving the matrix unchanged, when the pivot m(j, j) is 0.
bool SweepVariable(Matrix& m, int j, double action);

} // namespace stats
