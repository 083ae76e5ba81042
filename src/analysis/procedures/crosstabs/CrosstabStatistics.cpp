/*
 * Turns the counts of a crosstab into chi-square, its probability and the measures of association,
 * and then into the text lines shown below the table. ComputeTableStatistics runs first: it stores
 * the chi-square results in any case, and the measures only if statistics are still wanted after
 * the degrees-of-freedom check. StatisticsBlockLines then formats that result and needs the same
 * table beside it, since the totals and the table's shape are read from there. Flags in the result
 * tell it which measures exist.
 */
#include "analysis/procedures/crosstabs/CrosstabStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "analysis/procedures/TableFormats.h"
#include "analysis/procedures/crosstabs/CrosstabsFormatting.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"

namespace {

constexpr float kUndefined = std::numeric_limits<float>::quiet_NaN();

float Single(double value) {
    return ToSingle(value);
}

// An empty optional means the measure has no value for this table. It is stored as NaN, which
// keeps it apart from a measure that really is 0.
float Single(const std::optional<double>& value) {
    return value ? ToSingle(*value) : kUndefined;
}

} // namespace

// The analyses argument is both read and changed, so a caller that still needs its own choices
// afterwards must pass a copy.
TableStatistics ComputeTableStatistics(const CrosstabTable& table, bool yatesCorrection,
                                       const std::vector<int>& kappaDiagonal, TableAnalyses& analyses) {
    // Slots not filled below keep 0 rather than NaN, so readers must go by the flags and the
    // table's shape, not by the value.
    TableStatistics s;
    const ContingencyTable& counts = table.Counts;
    const int r = counts.Rows;
    const int c = counts.Columns;
    const double n = table.ValidTotal;

    const ChiSquareTest test =
        PearsonChiSquare(counts, yatesCorrection, table.ZeroRowsKept, table.ZeroColumnsKept);
    s.DegreesOfFreedom = test.DegreesOfFreedom;
    s.YatesAmount = test.YatesAmount;
    s.ChiSquareSum = test.ChiSquare;
    s.SmallExpectedCount = test.SmallExpectedCells;
    s.NoDegreesOfFreedom = !test.HasDegreesOfFreedom;
    s.Values[kChiSquare] = Single(test.ChiSquare);
    // Clearing Statistics here also causes the early return below, which leaves Association false.
    // ObservedExpected stays as the caller set it.
    if (s.NoDegreesOfFreedom) {
        analyses.Statistics = false;
        analyses.Residual = false;
        analyses.Interaction = false;
        analyses.Equiweight = false;
    }
    s.Values[kDegreesOfFreedom] = Single(test.DegreesOfFreedom);
    s.Values[kChanceProbability] = Single(test.Probability);
    if (!analyses.Statistics) return s;

    // The measures are defined on Pearson's chi-square, never on the
    // continuity-corrected one.
    const double chiSquare =
        test.YatesAmount > 0.0 ? PearsonChiSquare(counts, false).ChiSquare : test.ChiSquare;
    s.Association = true;
    s.Values[kPhiOrCramersV] = Single(r == 2 && c == 2 ? Phi(chiSquare, n) : CramersV(chiSquare, n, r, c));
    s.Values[kContingency] = Single(ContingencyCoefficient(chiSquare, n));
    s.Values[kLambda] = Single(LambdaRowsDependent(counts));
    // Kappa needs to know which column stands for the same category as each row. An empty diagonal
    // means there is no such pairing, even when the table is square.
    if (r == c && !kappaDiagonal.empty()) {
        s.HasKappa = true;
        s.Values[kKappa] = Single(CohensKappa(counts, kappaDiagonal));
    }
    const OrdinalMeasures ordinal = OrdinalAssociation(CountPairs(counts), n, r, c);
    // Tau-B is filled for square tables only, the same condition under which StatisticsBlockLines
    // prints it. The two tests must change together.
    if (r == c) s.Values[kTauB] = Single(ordinal.TauB);
    s.Values[kTauC] = Single(ordinal.TauC);
    s.Values[kSomersDXIndependent] = Single(ordinal.SomersDColumnsDependent);
    s.Values[kSomersDYIndependent] = Single(ordinal.SomersDRowsDependent);
    s.Values[kSomersDSymmetric] = Single(ordinal.SomersDSymmetric);
    s.Values[kGamma] = Single(ordinal.Gamma);
    s.Values[kTauA] = Single(ordinal.TauA);
    if (r == 2 && c == 2) {
        // No odds ratio comes back when it cannot be formed. HasOddsRatio then stays false and the
        // lines for it and Yule's measures are left out.
        if (const auto odds =
                OddsRatioOf(counts.At(0, 0), counts.At(0, 1), counts.At(1, 0), counts.At(1, 1))) {
            s.HasOddsRatio = true;
            s.Values[kOddsRatio] = Single(odds->OddsRatio);
            s.Values[kYulesQ] = Single(odds->YulesQ);
            s.Values[kYulesY] = Single(odds->YulesY);
        }
    }
    const double entropy = Entropy(counts);
    s.Values[kEntropy] = Single(entropy);
    s.Values[kDistributionIndex] = Single(DistributionIndex(entropy, r, c));
    return s;
}

// One small cell in a 2x2 table gives 100 * 1 / 4, so "Caution: 1 cell (25%) E<5". The test on
// cells also keeps the division from meeting zero.
std::string CautionNote(int smallExpectedCount, int cells) {
    if (smallExpectedCount == 0 || cells <= 0) return {};
    const std::string percent = Format(100.0 * smallExpectedCount / cells, "###");
    if (smallExpectedCount == 1) return "Caution: 1 cell (" + percent + "%) E<5";
    return "Caution: " + Format(smallExpectedCount, "##") + " cells (" + percent + "%) E<5";
}

std::vector<StatisticsLine> StatisticsBlockLines(const TableStatistics& s, const CrosstabTable& table,
                                                 bool printStatistics, int decimalPlaces) {
    const int r = table.Rows();
    const int c = table.Columns();
    const double n = table.ValidTotal;
    auto v = [&](int index) {
        return FormatFixedDecimals(s.Values[static_cast<size_t>(index)], decimalPlaces);
    };
    // The probability gets at least three decimals, even when the other statistics are printed
    // with fewer.
    const std::string p = FormatFixedDecimals(s.Values[kChanceProbability], std::max(decimalPlaces, 3));
    const std::string caution = CautionNote(s.SmallExpectedCount, r * c);

    std::vector<StatisticsLine> lines;
    lines.push_back({std::string(s.YatesAmount == 0.5 ? "Corrected " : "") + "Chi-Square = " + v(kChiSquare),
                     "Valid Cases =" + PrintCount(n)});
    // A caution takes the place of the degrees of freedom, which then move into the probability
    // line below, so the block keeps three opening lines either way.
    lines.push_back({caution.empty() ? "Degrees Of Freedom =" + PrintNumber(s.DegreesOfFreedom) : caution,
                     "Missing Cases =" + PrintCount(table.Missing)});
    lines.push_back({caution.empty() ? "Probability Of Chance =" + p
                                     : "Probability (df=" + Trim(Str(s.DegreesOfFreedom)) + ") = " + p,
                     "Response Rate =" + Format(n / (n + table.Missing), " ##0.0%")});
    // Association is false when ComputeTableStatistics returned early; the measures would then
    // print as zeros.
    if (!printStatistics || !s.Association || s.DegreesOfFreedom == 0.0) return lines;

    // One degree of freedom means (r-1)*(c-1) = 1, a 2x2 table, which is where
    // ComputeTableStatistics stored Phi instead of Cramer's V.
    lines.push_back({std::string(s.DegreesOfFreedom == 1.0 ? "Phi" : "Cramer's V") + "=" + v(kPhiOrCramersV),
                     "Somer's D =" + v(kSomersDXIndependent) + " (X Indep)"});
    lines.push_back(
        {"Contingency Coeff. =" + v(kContingency), "Somer's D =" + v(kSomersDYIndependent) + " (Y Indep)"});
    lines.push_back({"Tau-A =" + v(kTauA), "Somer's D =" + v(kSomersDSymmetric) + " (Symm)"});
    // With measures, a table that is not square gets nine lines, a square one ten through this
    // line, and a 2x2 table with an odds ratio eleven.
    if (r == c)
        lines.push_back({"Tau-B =" + v(kTauB), s.HasKappa ? "Cohen's Kappa =" + v(kKappa) : std::string()});
    lines.push_back({"Tau-C = " + v(kTauC), "Gamma = " + v(kGamma)});
    lines.push_back({"Entropy =" + v(kEntropy), "Lambda =" + v(kLambda)});
    lines.push_back(
        {"Distribution Index =" + v(kDistributionIndex), s.HasOddsRatio ? "Yule's Q =" + v(kYulesQ) : ""});
    if (s.HasOddsRatio) lines.push_back({"Odds Ratio = " + v(kOddsRatio), "Yule's Y =" + v(kYulesY)});
    return lines;
}
