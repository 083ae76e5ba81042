/*
 * Tests the differences between banner columns and scores blocks of counts by chi-square.
 * MarkColumns drives the column tests: it names the visible columns with letters, turns two cells
 * of a row into a t statistic, and lets LevelOfT place that t against the two confidence levels. A
 * pair that reaches a level puts the other column's letter into both cells. The t functions return
 * nothing when no comparison can be made, and such a pair earns no letter. BlockChiSquare stands
 * apart and works on a plain grid of counts.
 */
#include "analysis/procedures/banners/BannerTests.h"

#include <cmath>

#include "analysis/stats/Distributions.h"
#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"

// Pools both samples into one proportion p and divides the difference by its standard error. With
// 0.5 on 100 and 0.3 on 100, p is 0.4, v is 0.24 * 0.02 = 0.0048 and t is about 2.89 with 198
// degrees of freedom. Proportions are fractions here, so percentages must be divided by 100 first.
std::optional<DifferenceT> ProportionDifferenceT(double p1, double n1, double p2, double n2) {
    if (p1 > 1 || p2 > 1 || n1 == 0 || n2 == 0 || (p1 == 0 && p2 == 0)) return std::nullopt;
    const double p = (p2 * n2 + p1 * n1) / (n2 + n1);
    const double v = p * (1 - p) * (1 / n2 + 1 / n1);
    // Two proportions of 1 give p = 1 and no variance. Written as a negated test, this also turns
    // away a NaN, which would otherwise reach the square root.
    if (!(v > 0)) return std::nullopt;
    const double df = n2 + n1 - 2;
    if (df < 1) return std::nullopt;
    return DifferenceT{std::fabs(p2 - p1) / std::sqrt(v), df};
}

// Weights the two variances by n - 1 before pooling. Means 5 and 7, both with deviation 2 on 10
// cases, give a pooled variance of 4, v = 4 * 0.2 = 0.8 and t of about 2.24 with 18 degrees of
// freedom.
std::optional<DifferenceT> MeanDifferenceT(double m1, double s1, double n1, double m2, double s2, double n2) {
    // Two cases on each side also keep df at 2 or more, so the division below never meets a zero.
    if (s1 == 0 || n1 < 2 || s2 == 0 || n2 < 2) return std::nullopt;
    const double df = n2 + n1 - 2;
    const double pooled = ((n2 - 1) * s2 * s2 + (n1 - 1) * s1 * s1) / df;
    const double v = pooled * (1 / n2 + 1 / n1);
    if (v == 0) return std::nullopt;
    return DifferenceT{std::fabs(m2 - m1) / std::sqrt(v), df};
}

std::optional<double> ProportionDifferenceProbability(double p1, double n1, double p2, double n2) {
    const std::optional<DifferenceT> d = ProportionDifferenceT(p1, n1, p2, n2);
    if (!d) return std::nullopt;
    return ProbabilityOfT(d->T, d->Df);
}

std::optional<double> MeanDifferenceProbability(double m1, double s1, double n1, double m2, double s2,
                                                double n2) {
    const std::optional<DifferenceT> d = MeanDifferenceT(m1, s1, n1, m2, s2, n2);
    if (!d) return std::nullopt;
    return ProbabilityOfT(d->T, d->Df);
}

std::string ColumnLetter(int k) {
    // Past Z the letters go on in pairs, so no character of the results
    // document's own syntax ("[", "\", "]") ever names a column.
    std::string letter;
    // Counts in base 26 without a zero digit, hence the shift by one here and the step back on
    // each turn. Index 25 gives "Z"; index 26 becomes 27, yields "A", leaves 1, yields "A" again
    // and ends as "AA". A negative index gives an empty string.
    ++k;
    while (k > 0) {
        --k;
        letter.insert(letter.begin(), static_cast<char>('A' + k % 26));
        k /= 26;
    }
    return letter;
}

SignificanceLevel LevelOf(double probability, float c1, float c2) {
    const float p = ToSingle(probability);
    // The negated comparison sends a NaN probability to None instead of letting it fall through to
    // Upper.
    if (!(p < c1)) return SignificanceLevel::None;
    if (p > c2) return SignificanceLevel::Lower;
    return SignificanceLevel::Upper;
}

std::string LetterFor(double probability, float c1, float c2, const std::string& letter) {
    switch (LevelOf(probability, c1, c2)) {
    case SignificanceLevel::Lower:
        return LowerCase(letter);
    case SignificanceLevel::Upper:
        return letter;
    default:
        return {};
    }
}

SignificanceLevel LevelOfT(const DifferenceT& d, float c1, float c2) {
    // ProbabilityOfT's series takes hundreds of terms at the large degrees of
    // freedom of big bases; the incomplete beta gives the same tail to about
    // 1e-13. Only a tail within a hair of either level goes to the series,
    // so the level is always the one the series gives.
    const double df = std::floor(d.Df + 0.5);
    const double fast = TTwoTailedExact(d.T, df);
    if (std::isfinite(fast)) {
        // The level changes in one direction as the probability grows, so equal levels at both
        // ends of the margin settle everything between them. For a tail of 0.03 the margin is
        // about 3.1e-8.
        const double margin = 1e-9 + 1e-6 * fast;
        const SignificanceLevel below = LevelOf(fast - margin, c1, c2);
        if (below == LevelOf(fast + margin, c1, c2)) return below;
    }
    return LevelOf(ProbabilityOfT(d.T, d.Df), c1, c2);
}

// Compares each kept cell with its expected count. For rows {10, 20} and {20, 10} each cell
// expects 15, so the statistic is 4 * 25 / 15 = 6.67, or 4 * 4.5 * 4.5 / 15 = 5.4 with the
// correction. The first row's length is used for all rows, so the block must be rectangular.
std::optional<ChiSquareLine> BlockChiSquare(const std::vector<std::vector<double>>& block, bool yates) {
    const std::size_t rows = block.size();
    const std::size_t columns = rows == 0 ? 0 : block[0].size();
    // With counts that are not negative, dropping the empty rows and columns keeps the expected
    // counts above zero, and they are divisors below.
    std::vector<std::size_t> keptColumns, keptRows;
    for (std::size_t c = 0; c < columns; ++c) {
        double sum = 0;
        for (std::size_t r = 0; r < rows; ++r)
            sum += block[r][c];
        if (sum > 0) keptColumns.push_back(c);
    }
    for (std::size_t r = 0; r < rows; ++r) {
        double sum = 0;
        for (std::size_t c : keptColumns)
            sum += block[r][c];
        if (sum > 0) keptRows.push_back(r);
    }
    const double R = static_cast<double>(keptRows.size()), C = static_cast<double>(keptColumns.size());
    ChiSquareLine line;
    line.DegreesOfFreedom = (R - 1) * (C - 1);
    // A single remaining row or column makes the product zero. It is then judged as a list of
    // cells with one degree of freedom fewer than it has cells; a lone cell has nothing to be
    // compared with.
    if (!(line.DegreesOfFreedom > 0)) {
        if (R == 1 && C == 1) return std::nullopt;
        if (R == 1)
            line.DegreesOfFreedom = C - 1;
        else if (C == 1)
            line.DegreesOfFreedom = R - 1;
    }
    const double correction = yates && line.DegreesOfFreedom == 1 ? 0.5 : 0;
    double n = 0;
    for (std::size_t r : keptRows)
        for (std::size_t c : keptColumns)
            n += block[r][c];
    const bool flat = R == 1 || C == 1;
    for (std::size_t c : keptColumns) {
        double columnTotal = 0;
        for (std::size_t r : keptRows)
            columnTotal += block[r][c];
        for (std::size_t r : keptRows) {
            double rowTotal = 0;
            for (std::size_t k : keptColumns)
                rowTotal += block[r][k];
            // In a flat block, degrees of freedom plus one is the number of cells, so the cells
            // are expected to be equal. Counts of 10, 20 and 30 expect 20 each and give a
            // statistic of 5 + 0 + 5 = 10.
            const double e = flat ? n / static_cast<double>(ToSingle(line.DegreesOfFreedom + 1))
                                  : rowTotal * columnTotal / n;
            // The correction stops at zero: a cell 0.3 away from its expected count adds nothing,
            // rather than the square of -0.2.
            const double d = std::max(0.0, std::fabs(block[r][c] - e) - correction);
            line.Statistic += d * d / e;
        }
    }
    line.Probability = ProbabilityOfChiSquare(line.Statistic, line.DegreesOfFreedom);
    return line;
}

bool IsHidden(const std::string& label) {
    // The whole label has to match, so "Hide this" stays visible.
    return UpperCase(label) == "HIDE";
}

BannerMarks MarkColumns(const BannerTable& t, const BannerOptions& o, int rows, int columns) {
    BannerMarks m;
    const auto nc = static_cast<std::size_t>(columns);
    m.ColumnHidden.assign(nc, 0);
    m.ColumnCodes.assign(nc, {});
    m.ColumnLabels.assign(nc, {});
    m.Letters.assign(static_cast<std::size_t>(rows), std::vector<std::string>(nc));
    m.RowLettersFlag.assign(static_cast<std::size_t>(rows), 0);
    for (int c = 0; c < columns; ++c) {
        const BannerCategory& cat = t.Banner.CategoryAt(c);
        m.ColumnHidden[static_cast<std::size_t>(c)] = IsHidden(cat.Label) ? 1 : 0;
        m.ColumnCodes[static_cast<std::size_t>(c)] = cat.Code;
        m.ColumnLabels[static_cast<std::size_t>(c)] = cat.Label;
    }
    // Without tests the columns keep their category codes, the letters stay empty and TestsRun
    // stays false.
    if (!o.SignificanceTests) return m;
    // Letters run over the visible columns of each banner variable with more
    // than one column; a lone column gets a blank.
    for (int c = 0; c < columns;) {
        const auto [first, last] = t.ColumnBlock(c);
        // A block may reach past the printed columns, so its end is cut to the last of them.
        const int end = std::min(last, columns - 1);
        const bool lone = first == end || t.ColumnKind(c) != ItemKind::Variable;
        int next = 0;
        for (int k = first; k <= end; ++k) {
            const auto ks = static_cast<std::size_t>(k);
            // Hidden columns use up no letter: if the second of three columns is hidden, the first
            // is A and the third is B. Hidden and mean columns keep their category code.
            if (m.ColumnHidden[ks] || t.ColumnKind(k) == ItemKind::Mean) continue;
            m.ColumnCodes[ks] = lone ? std::string(" ") : ColumnLetter(next++);
        }
        c = end + 1;
    }
    BannerCells cells(t, o);
    // A pair of columns earns the same level whichever side is tested: each
    // pair of a row is tested once. kUntested: not yet; kNoTest: no test.
    constexpr int8_t kUntested = -1, kNoTest = -2;
    std::vector<int8_t> pairLevels;
    for (int r = 0; r < rows; ++r) {
        if (IsHidden(t.Stub.CategoryAt(r).Label)) continue;
        const bool meanRow = t.RowKind(r) == ItemKind::Mean;
        int pairsOf = -1; // the first column of the block pairLevels holds
        for (int c = 0; c < columns; ++c) {
            if (m.ColumnHidden[static_cast<std::size_t>(c)] || t.ColumnKind(c) != ItemKind::Variable)
                continue;
            if (meanRow ? !o.MeanTests : !o.PercentTests) continue;
            m.TestsRun = true;
            const auto [first, last0] = t.ColumnBlock(c);
            const int last = std::min(last0, columns - 1);
            const auto width = static_cast<std::size_t>(last - first + 1);
            if (pairsOf != first) {
                // Levels hold for one row and one block. pairsOf starts at -1 for each row, so the
                // grid is cleared there as well as on entering another block.
                pairLevels.assign(width * width, kUntested);
                pairsOf = first;
            }
            std::string letters;
            const MeanMoments& mine =
                t.Cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].Moments;
            const CellValue own = cells.ColumnPercent(r, c, false);
            for (int k = first; k <= last; ++k) {
                if (k == c || m.ColumnHidden[static_cast<std::size_t>(k)]) continue;
                // The smaller column index comes first, so both directions of a pair share one
                // slot. In a block of width 3, columns 0 and 2 use slot 2 whichever of them is
                // being marked.
                int8_t& level = pairLevels[static_cast<std::size_t>(std::min(c, k) - first) * width +
                                           static_cast<std::size_t>(std::max(c, k) - first)];
                if (level == kUntested) {
                    std::optional<DifferenceT> d;
                    if (meanRow) {
                        const MeanMoments& other =
                            t.Cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)].Moments;
                        if (first != last)
                            d = MeanDifferenceT(mine.Mean, mine.StdDev, mine.N, other.Mean, other.StdDev,
                                                other.N);
                    } else {
                        const CellValue them = cells.ColumnPercent(r, k, false);
                        // ColumnPercent gives percentages, while the proportion test takes
                        // fractions.
                        if (own.Value / 100 <= 1)
                            d = ProportionDifferenceT(own.Value / 100, own.Base, them.Value / 100, them.Base);
                    }
                    level = d ? static_cast<int8_t>(LevelOfT(*d, o.ConfidenceLevel1, o.ConfidenceLevel2))
                              : kNoTest;
                }
                // The letter is that of the other column, so a difference between A and B shows B
                // in A's cell and A in B's. The values for None and kNoTest match neither branch.
                if (level == static_cast<int8_t>(SignificanceLevel::Lower))
                    letters += LowerCase(m.ColumnCodes[static_cast<std::size_t>(k)]);
                else if (level == static_cast<int8_t>(SignificanceLevel::Upper))
                    letters += m.ColumnCodes[static_cast<std::size_t>(k)];
            }
            m.Letters[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = letters;
            if (!letters.empty()) m.RowLettersFlag[static_cast<std::size_t>(r)] = 1;
        }
    }
    return m;
}
