#pragma once
// Whether the predictors separate a binary outcome, told from the data
// alone. The maximum of the logit or probit likelihood exists exactly when
// no coefficient vector b puts every case with outcome 1 on one side of the
// plane x'b = 0 and every case with outcome 0 on the other, ties on the
// plane allowed but not every case on it (complete or quasi-complete
// separation). With s = +1 for outcome 1 and -1 for outcome 0 that is
//
//   max  sum_i s_i x_i'b   subject to  s_i x_i'b >= 0 for every case,
//                                      -1 <= b_j <= 1 (columns scaled to 1),
//
// positive. Its dual asks for weights mu_i >= 1 with sum_i mu_i s_i x_i = 0;
// it is solved here by the first phase of the simplex method on m equations
// (m the number of coefficients), each step one pass over the cases, so the
// cases need not be held.

#include <cstddef>
#include <functional>

namespace stats {

enum class Separation {
    Overlap,   // the outcomes overlap: the maximum exists
    Separated, // complete or quasi-complete separation: it does not
    Undecided, // the steps ran out (or a pass was stopped) before an answer
};

// One pass over the cases: `visit(x, one)` for each case, x its m values
// (1 for the constant, then the predictors), `one` whether its outcome is 1.
// A pass returns false when it was stopped.
using CaseVisitor = std::function<void(const double* x, bool one)>;
using CasePass = std::function<bool(const CaseVisitor& visit)>;

Separation OutcomeSeparation(std::size_t m, const CasePass& pass);

} // namespace stats
