#include "analysis/stats/Sweep.h"

namespace stats {

bool SweepVariable(Matrix& m, int j, double action) {
    const auto n = static_cast<int>(m.rows());
    const double pivot = m(j, j);
    if (pivot == 0) return false;
    // The pivot row of the symmetric matrix, gathered from its column above
    // the diagonal and its row from the diagonal on.
    Vector row(n);
    for (int i = 0; i <= j; ++i) {
        row(i) = m(i, j);
        m(i, j) = 0;
    }
    for (int i = j; i < n; ++i) {
        row(i) = m(j, i);
        m(j, i) = 0;
    }
    row(j) = action;
    for (int i = 0; i < n; ++i)
        for (int c = i; c < n; ++c)
            m(i, c) -= row(i) * row(c) / pivot;
    return true;
}

} // namespace stats
