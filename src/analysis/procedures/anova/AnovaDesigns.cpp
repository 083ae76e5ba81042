/*
 * Turns the cell counts, sums and squares of one of eleven designs into an analysis of variance
 * table, with F tests and the error terms for LSD comparisons, and ranks raw values for the
 * Kruskal-Wallis test. Observations go into AnovaCells through Add, then Complete turns the sums
 * into means, and AnalyseDesign may read them only after that. Apart from the one factor design,
 * sums of squares come from UnweightedMeanSums, and each design regroups them into its own rows.
 * Within a design the order is fixed: add rows, compute mean squares, test, then fill the LSD
 * input from the test results.
 */
#include "analysis/procedures/anova/AnovaDesigns.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "analysis/stats/Distributions.h"
#include "base/NumberText.h"

namespace {

const std::array<std::string, kAnovaDesignCount + 1> kDesignNames = {
    "",
    "One factor completely randomized design",
    "randomized complete block design",
    "Randomized complete block design with sampling",
    "Two factor factorial in completely randomized design",
    "Two factor factorial in randomized complete block design",
    "Three factor factorial in completely randomized design",
    "Three factor nested design",
    "Split-plot with completely randomized design of main plots",
    "Split-plot with randomized complete block design of main plots",
    "Split-plot with sub-units arranged in strips",
    "Latin square design",
};

const std::string kReplications = "Replications";
const std::string kError = "Error";
const std::string kTotal = "Total";
const std::string kInteraction = "(Interaction)";

// Within-cell squares below this count as zero, so rounding residue from equal values in a cell
// does not pass for replication.
constexpr double kNoReplications = 1e-11;

// A whole number of degrees of freedom from a total weight that fractional
// weights may leave fractional: the nearest, halves to the even one.
long long WholeDF(double df) {
    // std::nearbyint follows the current rounding mode; halves go to even under the default mode.
    return static_cast<long long>(std::nearbyint(df));
}

// Builds the rows of an AnovaResult it does not own. Row 0 is reserved for a pooled error term,
// effects and errors start at 1, and the total must be added last because Total() simply takes the
// last row.
class Table {
public:
    explicit Table(AnovaResult& result) : r_(result) { r_.Rows.assign(1, AnovaRow{}); }

    int Add(std::string name, double ss, long long df) {
        AnovaRow row;
        row.Name = std::move(name);
        row.SS = ss;
        row.DF = df;
        r_.Rows.push_back(std::move(row));
        return static_cast<int>(r_.Rows.size()) - 1;
    }
    // A reference taken here should not be kept across Add, whose push_back may move the rows.
    AnovaRow& operator[](int i) { return r_.Rows[static_cast<std::size_t>(i)]; }
    int Total() const { return static_cast<int>(r_.Rows.size()) - 1; }

    // The degrees-of-freedom check and the mean squares; every row starts
    // untested (F not applicable) until a test sets it. False with the
    // failure set when a row has no degrees of freedom.
    bool MeanSquares(int design) {
        const int total = Total();
        // Skips row 0, which Pool fills later, and the total, which gets no mean square.
        for (int i = 1; i < total; ++i) {
            AnovaRow& row = (*this)[i];
            if (row.DF <= 0) {
                // The first failing row decides the message, and the name is checked before the
                // design. A Latin square of side 2 has (2-1)*(2-2) = 0 error degrees of freedom
                // and so reports missing replications, while side 1 fails at row A with the Latin
                // square message.
                if (row.Name.find(kError) != std::string::npos)
                    r_.Failure = "Error - Design Requires Replications In The Data.";
                else if (design == 11)
                    r_.Failure = "Error In Latin Square Design.";
                else
                    r_.Failure = "Error - A Factor In The Design Contains Fewer Than Two Levels.";
                return false;
            }
            row.MS = row.SS / static_cast<double>(row.DF);
            row.F = kNotApplicable;
        }
        (*this)[total].MS = kNotApplicable;
        (*this)[total].F = kNotApplicable;
        return true;
    }

    // Row t tested over the mean square of row d (row 0: the pooled term).
    void Test(int t, int d) {
        AnovaRow& row = (*this)[t];
        const AnovaRow& over = (*this)[d];
        row.NoTest = false;
        // A denominator without variance gives no ratio.
        if (!(over.MS > 0) || over.DF <= 0) {
            NoTest(t);
            return;
        }
        row.F = row.MS / over.MS;
        double df1 = static_cast<double>(row.DF);
        double df2 = static_cast<double>(over.DF);
        row.P = ProbabilityOfF(row.F, df1, df2);
    }
    void NoTest(int t) {
        AnovaRow& row = (*this)[t];
        // F = 0 and P = 1 are placeholders; the flag is what keeps Significant from reading them
        // as a result.
        row.F = 0;
        row.P = 1;
        row.NoTest = true;
    }
    // Row 0 as the pooled term of two rows.
    void Pool(int i, int e) {
        // Degrees of freedom and squares are added before dividing: SS 12 on 4 and SS 18 on 6 pool
        // to 30 / 10 = 3. MeanSquares must have succeeded first, which guarantees a positive
        // divisor. A second call overwrites the first pooled term.
        AnovaRow& pooled = (*this)[0];
        pooled.DF = (*this)[i].DF + (*this)[e].DF;
        pooled.SS = (*this)[i].SS + (*this)[e].SS;
        pooled.MS = pooled.SS / static_cast<double>(pooled.DF);
    }
    bool Sig(int i, float critical) { return Significant((*this)[i], critical); }

private:
    AnovaResult& r_;
};

std::string Interaction(const std::string& letters) {
    return letters + " " + kInteraction;
}

// Designs 4 and 5: A and B by the factor types, with the interaction I and
// the error E (I == E without replications).
void TestTwoFactors(Table& t, int a, int b, int i, int e, const AnovaFactorTypes& types, float cf,
                    AnovaResult& result, const char* poolNote) {
    // Without replications the caller passes the same row twice, and testing it over itself would
    // give a meaningless F of 1.
    const bool own = i != e;
    if (own) t.Test(i, e);
    const bool ra = types.Random(0);
    const bool rb = types.Random(1);
    if (ra && rb) {
        // With both factors random the interaction is the denominator. Only an interaction that
        // was tested and found not significant is merged with the error, so Test(i, e) has to run
        // before this.
        if (!own || t.Sig(i, cf)) {
            t.Test(a, i);
            t.Test(b, i);
        } else {
            t.Pool(i, e);
            t.Test(a, 0);
            t.Test(b, 0);
            result.Note = poolNote;
        }
    } else {
        // With at most one random factor, a factor is tested over the interaction when the other
        // one is random, and over the error otherwise.
        t.Test(a, rb ? i : e);
        t.Test(b, ra ? i : e);
    }
}

// Design 6: the denominator of A, B, C, AB, BC, AC (rows 1..6) by the types;
// 0 no test, -1 the error row, 7 the ABC row, others that row.
std::array<int, 6> ThreeFactorDenominators(const AnovaFactorTypes& types) {
    // One bit per random factor, A = 4, B = 2, C = 1, so A and C random gives 5. An effect is
    // tested over its interaction with the random factor it does not contain; if there are two
    // such factors no single row serves and the entry is 0. With A and B random, A and B use AB
    // (row 4), C has no test, and BC and AC use ABC (row 7).
    const int key = (types.Random(0) ? 4 : 0) + (types.Random(1) ? 2 : 0) + (types.Random(2) ? 1 : 0);
    constexpr int E = -1;
    switch (key) {
    case 0: // F F F
        return {E, E, E, E, E, E};
    case 7: // R R R
        return {0, 0, 0, 7, 7, 7};
    case 6: // R R F
        return {4, 4, 0, E, 7, 7};
    case 4: // R F F
        return {E, 4, 6, E, 7, E};
    case 3: // F R R
        return {0, 5, 5, 7, E, 7};
    case 1: // F F R
        return {6, 5, E, 7, E, E};
    case 2: // F R F
        return {4, E, 5, E, E, 7};
    default: // 5: R F R
        return {6, 0, 6, 7, 7, E};
    }
}

bool OnePerCellDesign(int design) {
    // Designs 1, 4, 6 and 7 are the ones left out; they can take their error from the variation
    // inside cells.
    return design == 2 || design == 3 || design == 5 || (design >= 8 && design <= 11);
}

} // namespace

const std::string& AnovaDesignName(int design) {
    // A number outside the valid range selects the empty entry at index 0, so the lookup stays
    // within the array.
    return kDesignNames[static_cast<std::size_t>(design >= 1 && design <= kAnovaDesignCount ? design : 0)];
}

int AnovaFactorCount(int design) {
    // Counts the cell axes in use, not only treatments: replications occupy the second axis in
    // design 2 and the third in design 5. Any other number, including an invalid one, yields 3.
    if (design == 1) return 1;
    if (design == 2 || design == 4) return 2;
    return 3;
}

// Level counts below one are raised to one, so an unused axis still has a single level. Members
// are initialised in declaration order, so la_, lb_ and lc_ must be declared before n_, and n_
// before sum_ and ss_.
AnovaCells::AnovaCells(int la, int lb, int lc)
    : la_(std::max(la, 1)), lb_(std::max(lb, 1)), lc_(std::max(lc, 1)),
      n_(static_cast<std::size_t>(la_ * lb_ * lc_)), sum_(n_.size()), ss_(n_.size()) {}

// Accumulates weighted sums: value 3 with weight 2 adds 2 to the count, 6 to the sum and 18 to the
// squares. Must not be called after Complete, when sum_ holds means instead of sums.
void AnovaCells::Add(int a, int b, int c, double value, double weight) {
    const auto i = static_cast<std::size_t>(Index(a, b, c));
    const double wx = value * weight;
    n_[i] += weight;
    sum_[i] += wx;
    ss_[i] += wx * value;
    totalWeight_ += weight;
    totalSum_ += wx;
    totalSquares_ += wx * value;
}

// Converts sum_ from sums to means in place, so it must run exactly once, after the last Add. The
// overall totals keep their raw values.
void AnovaCells::Complete() {
    within_ = 0;
    harmonicSum_ = 0;
    for (std::size_t i = 0; i < n_.size(); ++i) {
        if (!(n_[i] > 0)) continue;
        // Needs the sum before the next line replaces it with the mean. Values 2 and 4 give 20 -
        // 6*6/2 = 2.
        within_ += ss_[i] - sum_[i] * sum_[i] / n_[i];
        sum_[i] /= n_[i];
        harmonicSum_ += 1.0 / n_[i];
    }
    // Also clears slightly negative residues. Repeated equal values in a cell give zero here as
    // well, so they do not count as replication in AnalyseDesign.
    if (within_ < kNoReplications) within_ = 0;
    // Two cells with counts 2 and 4 give 2 / (0.5 + 0.25) = 2.67, the common cell size used to
    // scale the sums of squares. With no filled cell it falls back to 1 instead of dividing by
    // zero.
    harmonic_ = harmonicSum_ > 0 ? static_cast<double>(CellCount()) / harmonicSum_ : 1.0;
}

// Treats each cell mean as one observation and scales the result by the harmonic mean cell size,
// so that unequal counts do not weight the effects. For a 2 x 2 x 1 layout with means 1, 2 / 3, 4
// and one value per cell, k = 100/4 = 25, A = (9 + 49)/2 - 25 = 4, B = (16 + 36)/2 - 25 = 1, and
// AB = 30 - 25 - 4 - 1 = 0.
AnovaSums UnweightedMeanSums(const AnovaCells& cells, int design) {
    const int la = cells.La(), lb = cells.Lb(), lc = cells.Lc();
    std::vector<double> ma(static_cast<std::size_t>(la)), mb(static_cast<std::size_t>(lb)),
        mc(static_cast<std::size_t>(lc)), mab(static_cast<std::size_t>(la * lb)),
        mac(static_cast<std::size_t>(la * lc)), mbc(static_cast<std::size_t>(lb * lc));
    double q = 0;
    for (int a = 1; a <= la; ++a)
        for (int b = 1; b <= lb; ++b)
            for (int c = 1; c <= lc; ++c) {
                // A Latin square leaves most cells empty; they add nothing to the margins.
                if (!(cells.Count(a, b, c) > 0)) continue;
                const double m = cells.Mean(a, b, c);
                q += m * m;
                ma[static_cast<std::size_t>(a - 1)] += m;
                mb[static_cast<std::size_t>(b - 1)] += m;
                mc[static_cast<std::size_t>(c - 1)] += m;
                mab[static_cast<std::size_t>((a - 1) * lb + b - 1)] += m;
                mac[static_cast<std::size_t>((a - 1) * lc + c - 1)] += m;
                mbc[static_cast<std::size_t>((b - 1) * lc + c - 1)] += m;
            }
    const auto squares = [](const std::vector<double>& v) {
        return std::accumulate(v.begin(), v.end(), 0.0, [](double s, double x) { return s + x * x; });
    };
    // Summing any one margin gives the grand total of the cell means; mc is just one choice.
    const double g = std::accumulate(mc.begin(), mc.end(), 0.0);
    const double cellCount = static_cast<double>(cells.CellCount());
    const double k = g * g / cellCount;
    const double h = cells.HarmonicMean();
    AnovaSums s;
    s.Cells = h * (q - k);
    s.A = h * (squares(ma) / (lb * lc) - k);
    s.B = h * (squares(mb) / (la * lc) - k);
    s.C = h * (squares(mc) / (la * lb) - k);
    // A two-way margin still contains both main effects, so they are taken out here, which is why
    // A, B and C are computed first.
    s.AB = h * (squares(mab) / lc - k) - s.A - s.B;
    s.AC = h * (squares(mac) / lb - k) - s.A - s.C;
    s.BC = h * (squares(mbc) / la - k) - s.B - s.C;
    s.ABC = s.Cells - s.A - s.B - s.C - s.AB - s.AC - s.BC;
    s.Within = cells.WithinSquares();
    // A Latin square of side a fills a*a of a*a*a cells, so k carries a divisor that is a times
    // too large; multiplying by lc restores the usual correction, g*g/(a*a).
    s.Total = design == 11 ? cells.TotalSquares() - k * lc : s.Cells + s.Within;
    return s;
}

bool AtOrBelow(double p, float critical) {
    // p is brought to the precision of critical first. The float 0.01 lies slightly below the
    // double 0.01, so a direct comparison would miss a p of exactly 0.01.
    return ToSingle(p) <= critical;
}

bool Significant(const AnovaRow& row, float critical) {
    // Rows without a ratio, such as the total, are never significant, so callers may ask about a
    // row without checking that it was tested.
    if (row.NoTest || row.F == kNotApplicable) return false;
    return AtOrBelow(row.P, critical);
}

AnovaResult AnalyseDesign(int design, const AnovaCells& cells, const AnovaFactorTypes& types, float cf) {
    AnovaResult result;
    Table t(result);
    const long long a = cells.La(), b = cells.Lb(), c = cells.Lc();
    const double n = cells.TotalWeight();
    // True when values differ inside some cell, which is not the same as a cell holding more than
    // one case.
    const bool replicated = cells.WithinSquares() > 0;
    LsdInput& lsd = result.Lsd;

    // Works from the raw weighted totals rather than the cell means, so levels count by their
    // size. Groups {1, 3} and {5} give total 35 - 27 = 8, A = 33 - 27 = 6 and error 2 on 3 - 2 = 1
    // degree of freedom.
    if (design == 1) {
        const double mean = cells.TotalSum() / n;
        const double total = cells.TotalSquares() - n * mean * mean;
        double between = 0;
        for (int i = 1; i <= a; ++i)
            between += cells.Count(i, 1, 1) * cells.Mean(i, 1, 1) * cells.Mean(i, 1, 1);
        const double ssA = between - n * mean * mean;
        t.Add("A", ssA, a - 1);
        t.Add(kError, total - ssA, WholeDF(n) - a);
        t.Add(kTotal, total, WholeDF(n) - 1);
        if (!t.MeanSquares(design)) return result;
        t.Test(1, 2);
        // The plain mean square is stored here, whereas designs that set PerLevel store 2*MS/n for
        // a mean of n values.
        lsd.ErrorTerm[0] = t[2].MS;
        lsd.ErrorDF[0] = t[2].DF;
        lsd.Run = t.Sig(1, cf);
        return result;
    }

    // These designs hold one observation per cell: several different values
    // in a cell would go into the error with the degrees of freedom of one.
    if (OnePerCellDesign(design) && replicated) {
        result.Failure = "ERROR - This design takes one observation per cell; some cells hold several "
                         "different values.";
        return result;
    }

    const AnovaSums s = UnweightedMeanSums(cells, design);
    switch (design) {
    // The second axis holds the blocks. Each A mean averages b values, so the squared standard
    // error of a difference is 2*MS/b: MS 6 with 3 blocks gives 4.
    case 2: {
        t.Add(kReplications, s.B, b - 1);
        t.Add("A", s.A, a - 1);
        t.Add(kError, s.Total - s.A - s.B, (b - 1) * (a - 1));
        t.Add(kTotal, s.Total, a * b - 1);
        if (!t.MeanSquares(design)) return result;
        t.Test(2, 3);
        lsd.PerLevel = true;
        lsd.ErrorTerm[0] = 2 * t[3].MS / static_cast<double>(b);
        lsd.ErrorDF[0] = t[3].DF;
        lsd.Run = t.Sig(2, cf);
        break;
    }
    case 3: {
        t.Add(kReplications, s.B, b - 1);
        t.Add("A", s.A, a - 1);
        t.Add("Experimental " + kError, s.AB, (b - 1) * (a - 1));
        // All parts involving the sample axis are summed, and their degrees of freedom collapse to
        // a*b*(c-1).
        t.Add("Sampling " + kError, s.C + s.AC + s.BC + s.ABC, a * b * (c - 1));
        t.Add(kTotal, s.Total, a * b * c - 1);
        if (!t.MeanSquares(design)) return result;
        t.Test(3, 4);
        // The experimental error is tested over the sampling error first, because the outcome
        // selects the denominator for A: the pooled term if not significant, the experimental
        // error itself if significant.
        if (!t.Sig(3, cf)) {
            t.Pool(3, 4);
            t.Test(2, 0);
            result.Note = "F-test For Factor A Pools Experimental & Sampling Errors.";
        } else {
            t.Test(2, 3);
        }
        lsd.PerLevel = true;
        lsd.ErrorTerm[0] = 2 * t[3].MS / static_cast<double>(b * c);
        lsd.ErrorDF[0] = t[3].DF;
        lsd.Run = t.Sig(2, cf);
        break;
    }
    case 4: {
        t.Add("A", s.A, a - 1);
        t.Add("B", s.B, b - 1);
        if (replicated) {
            // Only variation inside cells can separate the interaction from the error. Without it
            // the interaction squares become the error, in row 3.
            t.Add(Interaction("AB"), s.AB, (a - 1) * (b - 1));
            t.Add(kError, s.Total - s.A - s.B - s.AB, WholeDF(n) - a * b);
        } else {
            t.Add(kError, s.AB, (a - 1) * (b - 1));
        }
        t.Add(kTotal, s.Total, WholeDF(n) - 1);
        if (!t.MeanSquares(design)) return result;
        const int e = t.Total() - 1;
        TestTwoFactors(t, 1, 2, replicated ? 3 : e, e, types, cf, result,
                       "F-tests for Factors A & B pool interaction & error terms.");
        for (int k = 0; k < 3; ++k) {
            // Slots 0 and 1 belong to A and B and slot 3 to the interaction; slot 2 is for factor
            // C, hence the jump from 2 to 3. Terms of effects that are not significant are then
            // set to zero.
            lsd.ErrorTerm[k == 2 ? 3 : k] = t[e].MS;
            lsd.ErrorDF[k == 2 ? 3 : k] = t[e].DF;
        }
        lsd.Run = t.Sig(1, cf) || t.Sig(2, cf) || (replicated && t.Sig(3, cf));
        if (!t.Sig(1, cf)) lsd.ErrorTerm[0] = 0;
        if (!t.Sig(2, cf)) lsd.ErrorTerm[1] = 0;
        if (!replicated || !t.Sig(3, cf)) lsd.ErrorTerm[3] = 0;
        break;
    }
    case 5: {
        t.Add(kReplications, s.C, c - 1);
        t.Add("A", s.A, a - 1);
        t.Add("B", s.B, b - 1);
        t.Add(Interaction("AB"), s.AB, (a - 1) * (b - 1));
        // Replications sit on the third axis, and everything crossed with them is error. For a =
        // 2, b = 3, c = 4 the parts have 3 + 6 + 6 = 15 degrees of freedom, equal to 3 * 5.
        t.Add(kError, s.AC + s.BC + s.ABC, (c - 1) * (a * b - 1));
        t.Add(kTotal, s.Total, a * b * c - 1);
        if (!t.MeanSquares(design)) return result;
        TestTwoFactors(t, 2, 3, 4, 5, types, cf, result,
                       "F-tests For Factors A & B Pool Interaction & Error Terms.");
        const double ms = t[5].MS;
        lsd.PerLevel = true;
        // The divisor is the number of values behind each mean: b*c for a level of A, a*c for a
        // level of B, c for an AB cell.
        lsd.ErrorTerm = {2 * ms / static_cast<double>(b * c), 2 * ms / static_cast<double>(a * c), 0,
                         2 * ms / static_cast<double>(c)};
        lsd.ErrorDF = {t[5].DF, t[5].DF, 0, t[5].DF};
        lsd.Run = t.Sig(2, cf) || t.Sig(3, cf) || t.Sig(4, cf);
        if (!t.Sig(2, cf)) lsd.ErrorTerm[0] = 0;
        if (!t.Sig(3, cf)) lsd.ErrorTerm[1] = 0;
        if (!t.Sig(4, cf)) lsd.ErrorTerm[3] = 0;
        break;
    }
    case 6: {
        t.Add("A", s.A, a - 1);
        t.Add("B", s.B, b - 1);
        t.Add("C", s.C, c - 1);
        // The row order AB, BC, AC must match ThreeFactorDenominators, which refers to rows by
        // number.
        t.Add(Interaction("AB"), s.AB, (a - 1) * (b - 1));
        t.Add(Interaction("BC"), s.BC, (b - 1) * (c - 1));
        t.Add(Interaction("AC"), s.AC, (a - 1) * (c - 1));
        if (replicated) {
            t.Add(Interaction("ABC"), s.ABC, (a - 1) * (b - 1) * (c - 1));
            t.Add(kError, s.Within, WholeDF(n) - a * b * c);
            t.Add(kTotal, s.Total, WholeDF(n) - 1);
        } else {
            // This error lands in row 7, where ABC stands when there are replications, so a
            // denominator of 7 is valid in both tables.
            t.Add(kError, s.ABC, (a - 1) * (b - 1) * (c - 1));
            t.Add(kTotal, s.Total, a * b * c - 1);
        }
        if (!t.MeanSquares(design)) return result;
        const int e = t.Total() - 1;
        if (replicated) t.Test(7, e);
        const std::array<int, 6> over = ThreeFactorDenominators(types);
        for (int r = 1; r <= 6; ++r) {
            const int d = over[static_cast<std::size_t>(r - 1)];
            if (d == 0)
                t.NoTest(r);
            else
                t.Test(r, d < 0 ? e : d);
        }
        for (int k = 0; k < 4; ++k) {
            lsd.ErrorTerm[k] = t[e].MS;
            lsd.ErrorDF[k] = t[e].DF;
        }
        bool any = false, anyInteraction = false;
        for (int r = 1; r < e; ++r) {
            any = any || t.Sig(r, cf);
            // Rows from 4 up are interactions, and they share the single LSD slot 3, which is kept
            // if at least one of them is significant.
            if (r >= 4) anyInteraction = anyInteraction || t.Sig(r, cf);
        }
        lsd.Run = any;
        for (int k = 0; k < 3; ++k)
            if (!t.Sig(k + 1, cf)) lsd.ErrorTerm[k] = 0;
        if (!anyInteraction) lsd.ErrorTerm[3] = 0;
        break;
    }
    case 7: {
        t.Add("A", s.A, a - 1);
        // Nested levels have no crossed interaction, so AB joins B with (b-1) + (a-1)*(b-1) =
        // a*(b-1) degrees of freedom; C absorbs its interactions likewise. No LSD input is filled
        // in for this design.
        t.Add("B within A", s.B + s.AB, a * (b - 1));
        t.Add("C within B", s.C + s.AC + s.BC + s.ABC, a * b * (c - 1));
        if (replicated) {
            t.Add("Experimental " + kError, s.Within, WholeDF(n) - a * b * c);
            t.Add(kTotal, s.Total, WholeDF(n) - 1);
        } else {
            t.Add(kTotal, s.Total, a * b * c - 1);
        }
        if (!t.MeanSquares(design)) return result;
        const bool ra = types.Random(0), rb = types.Random(1), rc = types.Random(2);
        if (replicated) {
            t.Test(3, 4);
            t.Test(2, rc ? 3 : 4);
            if (rb && rc)
                t.Test(1, 2);
            else if (!rb && !rc)
                t.Test(1, 4);
            else if (!rb && rc)
                t.Test(1, 3);
            else
                t.NoTest(1);
        } else {
            // "C within B" is the error.
            if (ra && rb) {
                t.Test(1, 2);
                t.Test(2, 3);
            } else if (!ra && !rb) {
                t.NoTest(1);
                t.NoTest(2);
            } else if (!ra && rb) {
                t.Test(1, 3);
                t.Test(2, 3);
            } else {
                t.Test(1, 2);
                t.NoTest(2);
            }
        }
        break;
    }
    case 8:
    case 9: {
        // Row numbers are kept because design 9 has an extra replications row that shifts the
        // later ones: error B is row 5 in design 8 and row 6 in design 9.
        int rowA = 0, errorA = 0, rowB = 0, rowAB = 0, errorB = 0;
        rowA = t.Add("A", s.A, a - 1);
        if (design == 8) {
            // Here replications are not a separate source, so C joins AC as the main-plot error,
            // with a*(c-1) degrees of freedom.
            errorA = t.Add(kError + " A", s.C + s.AC, a * (c - 1));
        } else {
            t.Add(kReplications, s.C, c - 1);
            errorA = t.Add(kError + " A", s.AC, (a - 1) * (c - 1));
        }
        rowB = t.Add("B", s.B, b - 1);
        rowAB = t.Add(design == 8 ? std::string("AB ") : Interaction("AB"), s.AB, (a - 1) * (b - 1));
        errorB = t.Add(kError + " B", s.BC + s.ABC, a * (b - 1) * (c - 1));
        t.Add(kTotal, s.Total, a * b * c - 1);
        if (!t.MeanSquares(design)) return result;
        const bool ra = types.Random(0), rb = types.Random(1);
        // AB goes first because the choice for A below depends on whether it is significant.
        t.Test(rowAB, errorB);
        t.Test(rowB, ra ? rowAB : errorB);
        if (rb && t.Sig(rowAB, cf))
            t.NoTest(rowA);
        else
            t.Test(rowA, errorA);
        lsd.PerLevel = true;
        lsd.ErrorTerm[0] = 2 * t[errorA].MS / static_cast<double>(b * c);
        lsd.ErrorDF[0] = t[errorA].DF;
        lsd.ErrorTerm[1] = 2 * t[errorB].MS / static_cast<double>(a * c);
        lsd.ErrorDF[1] = t[errorB].DF;
        lsd.Run = t.Sig(rowA, cf) || t.Sig(rowB, cf);
        if (!t.Sig(rowA, cf)) lsd.ErrorTerm[0] = 0;
        if (!t.Sig(rowB, cf)) lsd.ErrorTerm[1] = 0;
        break;
    }
    case 10: {
        t.Add("A", s.A, a - 1);
        t.Add(kReplications, s.C, c - 1);
        t.Add(kError + " A", s.AC, (a - 1) * (c - 1));
        t.Add("B", s.B, b - 1);
        t.Add(kError + " B", s.BC, (b - 1) * (c - 1));
        t.Add(Interaction("AB"), s.AB, (a - 1) * (b - 1));
        t.Add("Residual", s.ABC, (a - 1) * (b - 1) * (c - 1));
        t.Add(kTotal, s.Total, a * b * c - 1);
        if (!t.MeanSquares(design)) return result;
        // Each effect has its own error, namely its interaction with the replications: A over row
        // 3, B over row 5, AB over the residual. Factor types play no part.
        t.Test(1, 3);
        t.Test(4, 5);
        t.Test(6, 7);
        lsd.PerLevel = true;
        lsd.ErrorTerm[0] = 2 * t[3].MS / static_cast<double>(b * c);
        lsd.ErrorDF[0] = t[3].DF;
        lsd.ErrorTerm[1] = 2 * t[5].MS / static_cast<double>(a * c);
        lsd.ErrorDF[1] = t[5].DF;
        lsd.Run = t.Sig(1, cf) || t.Sig(4, cf);
        if (!t.Sig(1, cf)) lsd.ErrorTerm[0] = 0;
        if (!t.Sig(4, cf)) lsd.ErrorTerm[1] = 0;
        break;
    }
    case 11: {
        // All three axes must have the same number of levels, so a supplies every degree of
        // freedom. Side 4 gives 3 + 3 + 3 + 6 = 15.
        t.Add("A", s.A, a - 1);
        t.Add("B", s.B, a - 1);
        t.Add("C", s.C, a - 1);
        double error = s.Total - s.A - s.B - s.C;
        // A square that fits exactly leaves a rounding residue, not a
        // negative sum of squares.
        if (error < 0 && error > -1e-9 * std::max(1.0, std::fabs(s.Total))) error = 0;
        t.Add(kError, error, (a - 1) * (a - 2));
        t.Add(kTotal, s.Total, a * a - 1);
        for (int r = 1; r <= 4; ++r)
            if (t[r].DF > 0 && t[r].SS < 0) {
                result.Failure = "Error In Latin Square Design.";
                return result;
            }
        if (!t.MeanSquares(design)) return result;
        for (int r = 1; r <= 3; ++r)
            t.Test(r, 4);
        // Each factor whose test is significant has its levels compared.
        lsd.PerLevel = true;
        for (int k = 0; k < 3; ++k) {
            lsd.ErrorTerm[k] = t.Sig(k + 1, cf) ? 2 * t[4].MS / static_cast<double>(a) : 0;
            lsd.ErrorDF[k] = t[4].DF;
        }
        lsd.Run = t.Sig(1, cf) || t.Sig(2, cf) || t.Sig(3, cf);
        break;
    }
    default:
        result.Failure = "Invalid Anova Type";
        break;
    }
    return result;
}

// Ranks all values together and compares the rank sums of groups 1 to k. values and groups run in
// parallel, one group number per value. Valid is set only when a statistic could be computed.
KruskalWallisResult KruskalWallis(const std::vector<float>& values, const std::vector<int>& groups, int k) {
    KruskalWallisResult r;
    const std::size_t n = values.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return values[x] < values[y]; });
    std::vector<double> rankSum(static_cast<std::size_t>(std::max(k, 0)) + 1);
    std::vector<double> count(rankSum.size());
    double ties = 0;
    for (std::size_t s = 0; s < n;) {
        std::size_t e = s;
        while (e + 1 < n && values[order[e + 1]] == values[order[s]])
            ++e;
        const double run = static_cast<double>(e - s + 1);
        // Tied values share the average of their positions. Sorted values 3, 5, 5, 9 get ranks 1,
        // 2.5, 2.5, 4, and the pair adds 2*2*2 - 2 = 6 to ties.
        const double rank = (static_cast<double>(s + 1) + static_cast<double>(e + 1)) / 2.0;
        ties += run * run * run - run;
        for (std::size_t i = s; i <= e; ++i) {
            const int g = groups[order[i]];
            if (g < 1 || g > k) continue;
            rankSum[static_cast<std::size_t>(g)] += rank;
            count[static_cast<std::size_t>(g)] += 1;
        }
        // Jumps past the whole run of ties; the for statement has no step of its own.
        s = e + 1;
    }
    double sum = 0;
    int used = 0;
    for (int g = 1; g <= k; ++g) {
        const auto i = static_cast<std::size_t>(g);
        if (count[i] == 0) continue; // a level whose cases all weigh below one half
        sum += rankSum[i] * rankSum[i] / count[i];
        ++used;
    }
    const double nn = static_cast<double>(n);
    // For the four values above this is 1 - 6/60 = 0.9. It is 0 when all values are equal or there
    // are fewer than two, and the function then returns before dividing by it.
    const double correction = nn > 1 ? 1.0 - ties / (nn * nn * nn - nn) : 0;
    // Counts only groups that have cases, so it is -1 for empty input.
    r.DF = used - 1;
    if (used < 2 || !(correction > 0)) return r;
    // With groups {3, 5} and {5, 9} the rank sums are 3.5 and 6.5, sum is 27.25, and H =
    // (0.6*27.25 - 15) / 0.9 = 1.5.
    r.H = (12.0 / (nn * nn + nn) * sum - 3.0 * (nn + 1.0)) / correction;
    r.P = ProbabilityOfChiSquare(r.H, r.DF);
    r.Valid = true;
    return r;
}
