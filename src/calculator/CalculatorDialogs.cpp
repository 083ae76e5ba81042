#include "calculator/CalculatorDialogs.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "analysis/stats/Distributions.h"
#include "base/NumberText.h"
#include "calculator/CalculatorText.h"

namespace {

// The probability limits of the dialogs that take a probability, as the
// single-precision values they are compared with.
const float kLowestProbability = 0.0001f;
const float kHighestProbability = 0.9999f;
// The exact tails lose their fourth decimal for counts far above this, and
// Fisher's test walks every table of the margins.
constexpr double kLargestCount = 1e7;
constexpr long long kLargestFisherTotal = 1000000;

CalcOutcome Refuse(int box) {
    CalcOutcome outcome;
    outcome.refusedBox = box;
    outcome.beep = true;
    return outcome;
}

// A grid dialog empties its answer before it reads the grid.
CalcOutcome RefuseGrid() {
    CalcOutcome outcome = Refuse(kGridRefused);
    outcome.answer = std::string();
    return outcome;
}

CalcOutcome Answer(std::string answer, std::optional<std::string> clipboard) {
    CalcOutcome outcome;
    outcome.answer = std::move(answer);
    outcome.clipboard = std::move(clipboard);
    return outcome;
}

CalcOutcome AnswerCopied(const std::string& answer) {
    return Answer(answer, answer);
}

bool Empty(const BoxTexts& boxes, int box) {
    return box > static_cast<int>(boxes.size()) || boxes[box - 1].empty();
}

float Value(const BoxTexts& boxes, int box) {
    return Empty(boxes, box) ? 0.0f : BoxValue(boxes[box - 1]);
}

double DoubleValue(const BoxTexts& boxes, int box) {
    return Empty(boxes, box) ? 0.0 : BoxDoubleValue(boxes[box - 1]);
}

// The first box whose number does not fit a single-precision value (the
// overflow a typed value of 1E39 or more is); 0 when all fit.
int OverflowingBox(const BoxTexts& boxes) {
    for (size_t i = 0; i < boxes.size(); ++i)
        if (!boxes[i].empty() && !std::isfinite(BoxValue(boxes[i]))) return static_cast<int>(i) + 1;
    return 0;
}

bool OutsideProbabilityRange(float p) {
    return p < kLowestProbability || p > kHighestProbability;
}

bool Whole(double v) {
    return v == std::floor(v);
}

const std::string kEnded = std::string(kCRLF) + kCRLF;

std::string Cell(const GridCells& cells, int row, int column) {
    if (row < 0 || row >= static_cast<int>(cells.size())) return {};
    const auto& line = cells[row];
    if (column < 0 || column >= static_cast<int>(line.size())) return {};
    return line[column];
}

float CellValue(const std::string& text) {
    return BoxValue(text);
}

// A grid with a number beyond single precision cannot be analysed.
bool GridOverflows(const GridCells& cells) {
    for (const auto& row : cells)
        for (const auto& text : row)
            if (!text.empty() && !std::isfinite(CellValue(text))) return true;
    return false;
}

// Two-tailed probability and range of a standardised limit: the part of the
// distribution between the mean and the limit.
struct Half {
    double h;
    int sign;
};

CalcOutcome RangeOutcome(Half lower, Half upper, const std::string& firstClipboardLine, float low,
                         float high) {
    double within = lower.sign == upper.sign ? std::fabs(lower.h - upper.h) : lower.h + upper.h;
    within = std::min(1.0, within);
    const std::string inside = "Probability of a value falling within the range = " + ProbabilityText(within);
    const std::string outside =
        "Probability of a value falling outside the range = " + ProbabilityText(1.0 - within);
    const std::string clipboard = firstClipboardLine + kCRLF + "Defined Range: " + PlainText(low) + " - " +
                                  PlainText(high) + kCRLF + inside + kCRLF + outside + kCRLF;
    return Answer(inside + kEnded + outside, clipboard);
}

int Sign(double v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// The finite-population factor of a sample of n from a population of N; 1
// without a population.
double PopulationFactor(bool populationEmpty, float population, float n) {
    if (populationEmpty || population == 0.0f) return 1.0;
    return (static_cast<double>(population) - n) / (static_cast<double>(population) - 1.0);
}

// The answer of a t-test from summary figures: t, its df and p.
CalcOutcome TTestAnswer(double t, double df) {
    const double p = TTwoTailedExact(t, df);
    const std::string answer = "t-statistic = " + StatisticText(t) + kEnded +
                               "Degrees of freedom = " + StrText(df) + kEnded +
                               "Two-tailed probability = " + ProbabilityText(p);
    return Answer(answer, "t(" + PlainText(df) + ")=" + StatisticText(t) + ", p=" + ProbabilityText(p));
}

// The required size of a sample: the margin is met only from the next whole
// number up; a size a hair above a whole number from rounding stays there.
double RequiredSize(double n) {
    const double whole = std::floor(n);
    if (n - whole <= 1e-9 * std::max(1.0, n)) return whole;
    return whole + 1.0;
}

} // namespace

// Distributions.

CalcOutcome CalculateNormalProbability(const BoxTexts& boxes) {
    if (const int box = OverflowingBox(boxes)) return Refuse(box);
    const float z = std::fabs(Value(boxes, 1));
    if (Empty(boxes, 1) || z == 0.0f) return Refuse(1);
    const double p = NormalTwoTailed(z);
    return Answer("Two-tailed probability = " + ProbabilityText(p),
                  "z=" + PlainText(z) + ", p=" + ProbabilityText(p));
}

CalcOutcome CalculateCriticalZ(const BoxTexts& boxes) {
    if (const int box = OverflowingBox(boxes)) return Refuse(box);
    const float p = Value(boxes, 1);
    if (Empty(boxes, 1) || OutsideProbabilityRange(p)) return Refuse(1);
    const double z = NormalTwoTailedCritical(p);
    const double at = NormalTwoTailed(z);
    return Answer("z value = " + StatisticText(z), "z=" + StatisticText(z) + ", p=" + ProbabilityText(at));
}

CalcOutcome CalculateNormalRange(const BoxTexts& boxes) {
    if (const int box = OverflowingBox(boxes)) return Refuse(box);
    for (int box = 1; box <= 4; ++box)
        if (Empty(boxes, box)) return Refuse(box);
    const float mean = Value(boxes, 1);
    const float sd = Value(boxes, 2);
    const float low = Value(boxes, 3);
    const float high = Value(boxes, 4);
    if (sd <= 0.0f) return Refuse(2);
    auto half = [&](float limit) {
        const double r = (static_cast<double>(limit) - mean) / sd;
        // The part between the mean and the limit; none at the mean itself.
        return Half{r == 0.0 ? 0.0 : (1.0 - NormalTwoTailed(r)) / 2.0, Sign(r)};
    };
    return RangeOutcome(half(low), half(high), "Mean=" + PlainText(mean) + " (SD=" + PlainText(sd) + ")", low,
                        high);
}

CalcOutcome CalculateTProbability(const BoxTexts& boxes) {
    if (const int box = OverflowingBox(boxes)) return Refuse(box);
    const float t = std::fabs(Value(boxes, 1));
    if (Empty(boxes, 1) || t == 0.0f) return Refuse(1);
    const double df = DoubleValue(boxes, 2);
    if (Empty(boxes, 2) || df < 1.0) return Refuse(2);
    const double p = TTwoTailedExact(t, df);
    return Answer("Two-tailed probability = " + ProbabilityText(p),
                  "t(" + PlainDoubleText(df) + ")=" + PlainText(t) + ", p=" + ProbabilityText(p));
}

CalcOutcome CalculateCriticalT(const BoxTexts& boxes) {
    if (const int box = OverflowingBox(boxes)) return Refuse(box);
    const float p = Value(boxes, 1);
    if (Empty(boxes, 1) || OutsideProbabilityRange(p)) return Refuse(1);
    const double df = DoubleValue(boxes, 2);
    if (df < 1.0) return Refuse(2);
    const double t = TTwoTailedCritical(p, df);
    const double at = TTwoTailedExact(t, df);
    return Answer("t value = " + StatisticText(t),
                  "t(" + PlainDoubleText(df) + ")=" + StatisticText(t) + ", p=" + ProbabilityText(at));
}

CalcOutcome CalculateTRange(const BoxTexts& boxes) {
    if (const int box = OverflowingBox(boxes)) return Refuse(box);
    if (Empty(boxes, 1)) return Refuse(1);
    const float mean = Value(boxes, 1);
    const float sd = Value(boxes, 2);
    const float n = Value(boxes, 3);
    if (Empty(boxes, 2) || sd <= 0.0f) return Refuse(2);
    if (Empty(boxes, 3) || n < 2.0f) return Refuse(3);
    if (Empty(boxes, 4)) return Refuse(4);
    if (Empty(boxes, 5)) return Refuse(5);
    const float low = Value(boxes, 4);
    const float high = Value(boxes, 5);
    const float df = n - 1.0f;
    auto half = [&](float limit) {
        const double r = (static_cast<double>(limit) - mean) / sd;
        return Half{r == 0.0 ? 0.0 : (1.0 - TTwoTailedExact(r, df)) / 2.0, Sign(r)};
    };
    return RangeOutcome(half(low), half(high),
                        "Mean=" + PlainText(mean) + ", SD=" + PlainText(sd) + " (N=" + PlainText(n) + ")",
                        low, high);
}

CalcOutcome CalculateFProbability(const BoxTexts& boxes) {
    if (const int box = OverflowingBox(boxes)) return Refuse(box);
    if (Empty(boxes, 1)) return Refuse(1);
    const float f = Value(boxes, 1);
    const double df1 = DoubleValue(boxes, 2);
    if (Empty(boxes, 2) || df1 < 1.0) return Refuse(2);
    const double df2 = DoubleValue(boxes, 3);
    if (Empty(boxes, 3) || df2 < 1.0) return Refuse(3);
    const double p = FUpperTailExact(f, df1, df2);
    return Answer("Probability  = " + ProbabilityText(p), "F(" + PlainDoubleText(df1) + "," +
                                                              PlainDoubleText(df2) + ")=" + PlainText(f) +
                                                              ", p=" + ProbabilityText(p));
}

CalcOutcome CalculateCriticalF(const BoxTexts& boxes) {
    if (const int box = OverflowingBox(boxes)) return Refuse(box);
    const float p = Value(boxes, 1);
    if (Empty(boxes, 1) || OutsideProbabilityRange(p)) return Refuse(1);
    const double df1 = DoubleValue(boxes, 2);
    if (df1 < 1.0) return Refuse(2);
    const double df2 = DoubleValue(boxes, 3);
    if (df2 < 2.0) return Refuse(3);
    const double f = FUpperCritical(p, df1, df2);
    const double at = FUpperTailExact(f, df1, df2);
    return Answer("F value = " + StatisticText(f), "F(" + PlainDoubleText(df1) + "," + PlainDoubleText(df2) +
                                                       ")=" + StatisticText(f) +
                                                       ", p=" + ProbabilityText(at));
}

CalcOutcome CalculateChiSquareProbability(const BoxTexts& boxes) {
    if (const int box = OverflowingBox(boxes)) return Refuse(box);
    const float chi = std::fabs(Value(boxes, 1));
    if (Empty(boxes, 1) || chi == 0.0f) return Refuse(1);
    const double df = DoubleValue(boxes, 2);
    if (Empty(boxes, 2) || df < 1.0) return Refuse(2);
    const double p = ChiSquareUpperTail(chi, df);
    return Answer("Probability = " + Format(p, "###.###0"),
                  "X2(" + PlainDoubleText(df) + ")=" + PlainText(chi) + ", p=" + ProbabilityText(p));
}

CalcOutcome CalculateCriticalChiSquare(const BoxTexts& boxes) {
    if (const int box = OverflowingBox(boxes)) return Refuse(box);
    const float p = Value(boxes, 1);
    if (Empty(boxes, 1) || OutsideProbabilityRange(p)) return Refuse(1);
    const double df = DoubleValue(boxes, 2);
    if (df < 1.0) return Refuse(2);
    const double x = ChiSquareUpperCritical(p, df);
    const double at = ChiSquareUpperTail(x, df);
    return Answer("Chi-square value = " + StatisticText(x),
                  "X2(" + PlainDoubleText(df) + ")=" + StatisticText(x) + ", p=" + ProbabilityText(at));
}

// Counts.

CalcOutcome CalculateFisherExact(const BoxTexts& boxes) {
    if (const int box = OverflowingBox(boxes)) return Refuse(box);
    long long cells[4] = {0, 0, 0, 0};
    for (int box = 1; box <= 4; ++box)
        if (Empty(boxes, box)) return Refuse(box);
    for (int box = 1; box <= 4; ++box) {
        // Counts are whole: a fraction rounds to the nearest (a half to even).
        const auto count = CLng(Value(boxes, box));
        if (!count || *count < 0) return Refuse(box);
        cells[box - 1] = *count;
    }
    const long long total = cells[0] + cells[1] + cells[2] + cells[3];
    if (total == 0 || total > kLargestFisherTotal) return Refuse(1);
    const FisherExactResult r = FisherExact2x2(cells[0], cells[1], cells[2], cells[3]);
    const double oneTailed = std::min(r.lessTail, r.greaterTail);
    const std::string answer = "Fisher's exact probability = " + ProbabilityText(r.twoSided) +
                               " (two-tailed)" + kEnded +
                               "One-tailed probability = " + ProbabilityText(oneTailed) + kEnded +
                               "Probability of the observed table = " + ProbabilityText(r.observed) + kEnded;
    return AnswerCopied(answer);
}

namespace {

// "< .0001", "= .0547" or "> .9999", and whether the figure was shown.
std::pair<std::string, bool> TailText(double p) {
    if (p < 0.0001) return {"< .0001", false};
    if (p > 0.9999) return {"> .9999", false};
    return {"= " + ProbabilityText(p), true};
}

} // namespace

CalcOutcome CalculateBinomial(const BoxTexts& boxes) {
    if (const int box = OverflowingBox(boxes)) return Refuse(box);
    const float n = Value(boxes, 1);
    if (Empty(boxes, 1) || n < 2.0f || !Whole(n) || n > kLargestCount) return Refuse(1);
    const float p = Value(boxes, 2);
    if (Empty(boxes, 2) || OutsideProbabilityRange(p)) return Refuse(2);
    const float x = Value(boxes, 3);
    if (Empty(boxes, 3) || x < 1.0f || !Whole(x) || x > n) return Refuse(3);
    const double expected = std::floor(static_cast<double>(ToSingle(static_cast<double>(n) * p)));
    const bool upper = x > expected;
    // The upper tail of x or more successes is the lower tail of n - x or
    // fewer failures.
    const double tail = upper ? BinomialLowerTail(n - x, n, 1.0 - static_cast<double>(p))
                              : BinomialLowerTail(x, n, static_cast<double>(p));
    const auto [figure, shown] = TailText(tail);
    const std::string answer = "Probability of " + Format(x, "####0") + " or " +
                               (upper ? "more successes " : "fewer successes ") + figure;
    return Answer(answer, shown ? std::optional<std::string>(answer) : std::nullopt);
}

CalcOutcome CalculatePoisson(const BoxTexts& boxes) {
    if (const int box = OverflowingBox(boxes)) return Refuse(box);
    const float x = Value(boxes, 1);
    if (Empty(boxes, 1) || x < 0.0f || !Whole(x) || x > kLargestCount) return Refuse(1);
    const float m = Value(boxes, 2);
    if (Empty(boxes, 2) || m <= 0.0f || m > kLargestCount) return Refuse(2);
    const bool upper = m < x;
    const double tail = upper ? 1.0 - PoissonLowerTail(x - 1.0, m) : PoissonLowerTail(x, m);
    const auto [figure, shown] = TailText(tail);
    const std::string answer =
        "Probability of " + Format(x, "####0") + " or " + (upper ? "more events " : "fewer events ") + figure;
    return Answer(answer, shown ? std::optional<std::string>(answer) : std::nullopt);
}

// Percents.

CalcOutcome CalculateOneSamplePercents(const BoxTexts& boxes) {
    if (const int box = OverflowingBox(boxes)) return Refuse(box);
    const float p1 = Value(boxes, 1);
    const float p2 = Value(boxes, 2);
    const float n = Value(boxes, 3);
    if (!(p1 > 0.0f && p1 < 100.0f)) return Refuse(1);
    if (!(p2 > 0.0f && p2 < 100.0f)) return Refuse(2);
    // A sample of one or fewer leaves no degrees of freedom.
    if (n <= 1.0f) return Refuse(3);
    const double a = static_cast<double>(p1) / 100.0;
    const double b = static_cast<double>(p2) / 100.0;
    const double d = a - b;
    const double se = std::sqrt(((a + b) - d * d) / n);
    return TTestAnswer(std::fabs(d / se), static_cast<double>(n) - 1.0);
}

CalcOutcome CalculateTwoSamplePercents(const BoxTexts& boxes) {
    if (const int box = OverflowingBox(boxes)) return Refuse(box);
    if (Empty(boxes, 1)) return Refuse(1);
    const float nA = Value(boxes, 2);
    if (nA == 0.0f) return Refuse(2);
    if (Empty(boxes, 3)) return Refuse(3);
    const float nB = Value(boxes, 4);
    if (nB == 0.0f) return Refuse(4);
    if (static_cast<double>(nA) + nB <= 2.0) return Refuse(4);
    const double a = Value(boxes, 1) / 100.0;
    const double b = Value(boxes, 3) / 100.0;
    const double pooled = (nA * a + nB * b) / (static_cast<double>(nA) + nB);
    const double se = std::sqrt((1.0 / nA + 1.0 / nB) * pooled * (1.0 - pooled));
    // Both percents 0 (or 100) leave no variation to test against.
    if (!(se > 0.0) || !std::isfinite(se)) return Refuse(1);
    return TTestAnswer(std::fabs((a - b) / se), static_cast<double>(nA) + nB - 2.0);
}

CalcOutcome CalculatePercentInterval(const BoxTexts& boxes) {
    if (const int box = OverflowingBox(boxes)) return Refuse(box);
    const float percent = Value(boxes, 1);
    const float n = Value(boxes, 2);
    const float population = Value(boxes, 3);
    const float level = Value(boxes, 4);
    float alpha = ToSingle(1.0 - static_cast<double>(level) / 100.0);
    if (Empty(boxes, 1) || percent < 0.0f || percent > 100.0f) return Refuse(1);
    if (n <= 1.0f) return Refuse(2);
    if (population > 0.0f && population < n) return Refuse(3);
    const double f = PopulationFactor(Empty(boxes, 3), population, n);
    if (!(alpha > 0.0f && alpha < 1.0f)) return Refuse(4);
    alpha = std::clamp(alpha, kLowestProbability, kHighestProbability);
    const double p = static_cast<double>(percent) / 100.0;
    const double se = std::sqrt(p * f * (1.0 - p) / (static_cast<double>(n) - 1.0));
    const double df = static_cast<double>(n) - 1.0;
    const double t = TTwoTailedCritical(alpha, df);
    // The continuity term 1/(2n) as a proportion, in percentage points.
    const double half = t * se * 100.0 + 100.0 / (2.0 * n);
    const double used = ToSingle((1.0 - static_cast<double>(alpha)) * 100.0);
    const std::string answer = "Standard error of the proportion = " + StatisticText(se) + kEnded +
                               "Degrees of freedom = " + StrText(df) + kEnded + StrText(used) +
                               "% Confidence interval  = " + StatisticText(percent) + kPlusMinus + " " +
                               StatisticText(half) + kEnded +
                               "Confidence interval range = " + StatisticText(percent - half) + " to " +
                               StatisticText(percent + half);
    return AnswerCopied(answer);
}

// Means from summary figures.

CalcOutcome CalculateIndependentT(const BoxTexts& boxes) {
    if (const int box = OverflowingBox(boxes)) return Refuse(box);
    const float m1 = Value(boxes, 1), s1 = Value(boxes, 2), n1 = Value(boxes, 3);
    const float m2 = Value(boxes, 4), s2 = Value(boxes, 5), n2 = Value(boxes, 6);
    if (Empty(boxes, 1)) return Refuse(1);
    if (s1 == 0.0f) return Refuse(2);
    if (n1 == 0.0f) return Refuse(3);
    if (Empty(boxes, 4)) return Refuse(4);
    if (s2 == 0.0f) return Refuse(5);
    if (n2 == 0.0f) return Refuse(6);
    const double df = static_cast<double>(n1) + n2 - 2.0;
    if (df <= 0.0) return Refuse(6);
    const double v1 = static_cast<double>(s1) * s1;
    const double v2 = static_cast<double>(s2) * s2;
    const double pooled = ((n1 - 1.0) * v1 + (n2 - 1.0) * v2) / df;
    const double se = std::sqrt((1.0 / n2 + 1.0 / n1) * pooled);
    if (!(se > 0.0) || !std::isfinite(se)) return Refuse(3);
    return TTestAnswer(std::fabs((static_cast<double>(m1) - m2) / se), df);
}

CalcOutcome CalculateMeanInterval(const BoxTexts& boxes) {
    if (const int box = OverflowingBox(boxes)) return Refuse(box);
    const float m = Value(boxes, 1), s = Value(boxes, 2), n = Value(boxes, 3);
    const float population = Value(boxes, 4), level = Value(boxes, 5);
    float alpha = ToSingle(1.0 - static_cast<double>(level) / 100.0);
    if (Empty(boxes, 1)) return Refuse(1);
    if (s <= 0.0f) return Refuse(2);
    if (n <= 1.0f) return Refuse(3);
    if (population > 0.0f && population < n) return Refuse(4);
    const double f = PopulationFactor(Empty(boxes, 4), population, n);
    if (!(alpha > 0.0f && alpha < 1.0f)) return Refuse(5);
    alpha = std::clamp(alpha, kLowestProbability, kHighestProbability);
    const double se = ToSingle(s / std::sqrt(static_cast<double>(n)) * std::sqrt(f));
    const double df = static_cast<double>(n) - 1.0;
    const double t = TTwoTailedCritical(alpha, df);
    const double margin = t * se;
    const double used = ToSingle((1.0 - static_cast<double>(alpha)) * 100.0);
    const std::string answer =
        "Standard error of the mean = " + StatisticText(se) + kEnded + "Degrees of freedom = " + StrText(df) +
        kEnded + StrText(used) + "% Confidence interval  = " + Format(m, ".###0 ") + kPlusMinus + " " +
        Format(margin, ".###0") + kEnded + "Confidence interval range = " + StatisticText(m - margin) +
        " to " + StatisticText(m + margin);
    return AnswerCopied(answer);
}

CalcOutcome CalculatePopulationMean(const BoxTexts& boxes) {
    if (const int box = OverflowingBox(boxes)) return Refuse(box);
    const float m = Value(boxes, 1), s = Value(boxes, 2), n = Value(boxes, 3);
    const float population = Value(boxes, 4), mu = Value(boxes, 5);
    if (Empty(boxes, 1)) return Refuse(1);
    if (s <= 0.0f) return Refuse(2);
    if (n <= 1.0f) return Refuse(3);
    // A population no larger than the sample leaves no sampling error to test.
    if (population > 0.0f && population <= n) return Refuse(4);
    const double f = PopulationFactor(Empty(boxes, 4), population, n);
    if (Empty(boxes, 5)) return Refuse(5);
    const double se = ToSingle(s / std::sqrt(static_cast<double>(n)) * std::sqrt(f));
    if (!(se > 0.0)) return Refuse(4);
    const double df = static_cast<double>(n) - 1.0;
    const double t = (static_cast<double>(m) - mu) / se;
    const double p = TTwoTailedExact(t, df);
    const std::string answer = "Standard error of the mean = " + StatisticText(se) + kEnded +
                               "t-statistic = " + StatisticText(t) + kEnded +
                               "Degrees of freedom = " + StrText(df) + kEnded +
                               "Two-tailed probability = " + ProbabilityText(p);
    return Answer(answer, "t(" + PlainText(df) + ")=" + StatisticText(t) + ", p=" + ProbabilityText(p));
}

CalcOutcome CalculateTwoDeviations(const BoxTexts& boxes) {
    if (const int box = OverflowingBox(boxes)) return Refuse(box);
    float s1 = Value(boxes, 1), n1 = Value(boxes, 2), s2 = Value(boxes, 3), n2 = Value(boxes, 4);
    if (Empty(boxes, 1) || s1 <= 0.0f) return Refuse(1);
    if (Empty(boxes, 2) || n1 < 2.0f) return Refuse(2);
    if (Empty(boxes, 3) || s2 <= 0.0f) return Refuse(3);
    if (Empty(boxes, 4) || n2 < 2.0f) return Refuse(4);
    int largerBox = 1;
    if (s1 < s2) {
        std::swap(s1, s2);
        std::swap(n1, n2);
        largerBox = 3;
    }
    const float f = ToSingle(static_cast<double>(ToSingle(static_cast<double>(s1) * s1)) /
                             ToSingle(static_cast<double>(s2) * s2));
    // A ratio beyond single precision has no probability to show.
    if (!std::isfinite(f)) return Refuse(largerBox);
    const double df1 = n1 - 1.0, df2 = n2 - 1.0;
    // The upper tail of F as it stands, not doubled; the answer says that it
    // is one-tailed.
    const double p = FUpperTailExact(f, df1, df2);
    const std::string answer =
        "F-ratio = " + StatisticText(f) + kEnded + "Degrees of freedom =" + StrText(df1) + " and" +
        StrText(df2) + kEnded +
        "One-tailed probability that the difference was due to chance = " + ProbabilityText(p);
    return Answer(answer, "F(" + PlainText(df1) + "," + PlainText(df2) + ")=" + PlainText(f) +
                              ", p=" + ProbabilityText(p));
}

// Sample sizes.

CalcOutcome CalculatePercentSampleSize(const BoxTexts& boxes) {
    if (const int box = OverflowingBox(boxes)) return Refuse(box);
    float population = Value(boxes, 1);
    const float rate = ToSingle(Value(boxes, 2) / 100.0);
    const float error = ToSingle(Value(boxes, 3) / 100.0);
    const float level = Value(boxes, 4);
    const float alpha = ToSingle(1.0 - static_cast<double>(level) / 100.0);
    if (population == 0.0f) population = 1e36f;
    if (rate <= 0.0f || rate > 1.0f) return Refuse(2);
    if (error == 0.0f) return Refuse(3);
    if (OutsideProbabilityRange(alpha)) return Refuse(4);
    if (population < 0.0f) return Refuse(1);
    const double z = NormalTwoTailedCritical(alpha);
    const double unlimited =
        z * z * rate * (1.0 - static_cast<double>(rate)) / (static_cast<double>(error) * error);
    const double n = unlimited / (unlimited / population + 1.0);
    if (!std::isfinite(ToSingle(n))) return Refuse(3);
    const double required = RequiredSize(n);
    const std::string answer = "Required sample size =" + StrText(required) + kEnded;
    const std::string clipboard = "Population size =" + StrText(population) + kCRLF +
                                  "Estimate of the population rate = " + StrText(rate) + kCRLF +
                                  "Maximum acceptable error =" + StrText(error) + kCRLF +
                                  "Confidence level =" + StrText(level) + kCRLF +
                                  "Required sample size =" + StrText(required) + kCRLF;
    return Answer(answer, clipboard);
}

CalcOutcome CalculateMeanSampleSize(const BoxTexts& boxes) {
    if (const int box = OverflowingBox(boxes)) return Refuse(box);
    const float sigma = Value(boxes, 1), d = Value(boxes, 2), level = Value(boxes, 3);
    const float alpha = ToSingle(1.0 - static_cast<double>(level) / 100.0);
    if (sigma == 0.0f) return Refuse(1);
    if (d == 0.0f) return Refuse(2);
    if (OutsideProbabilityRange(alpha)) return Refuse(3);
    const double z = NormalTwoTailedCritical(alpha);
    const double n = z * z * sigma * sigma / (static_cast<double>(d) * d);
    // A size beyond single precision: the deviation is too large for the margin.
    if (!std::isfinite(ToSingle(n))) return Refuse(std::fabs(sigma) > std::fabs(d) ? 1 : 2);
    const double required = RequiredSize(n);
    const std::string answer = "Required sample size =" + StrText(required) + kEnded;
    const std::string clipboard =
        "Population SD =" + StrText(sigma) + kCRLF + "Maximum acceptable error =" + StrText(d) + kCRLF +
        "Confidence level =" + StrText(level) + kCRLF + "Required sample size =" + StrText(required) + kCRLF;
    return Answer(answer, clipboard);
}

// Grid dialogs.

namespace {

constexpr int kGridDataRows = 99;

struct Moments {
    double n = 0, meanX = 0, meanY = 0, ssX = 0, ssY = 0, sxy = 0;
};

Moments PairMoments(const std::vector<double>& x, const std::vector<double>& y) {
    Moments m;
    m.n = static_cast<double>(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        m.meanX += x[i];
        m.meanY += y[i];
    }
    m.meanX /= m.n;
    m.meanY /= m.n;
    for (size_t i = 0; i < x.size(); ++i) {
        const double dx = x[i] - m.meanX, dy = y[i] - m.meanY;
        m.ssX += dx * dx;
        m.ssY += dy * dy;
        m.sxy += dx * dy;
    }
    return m;
}

// Mean ranks of equal values (1, 2, 2, 3 rank as 1, 2.5, 2.5, 4).
std::vector<double> MidRanks(const std::vector<double>& values) {
    std::vector<size_t> order(values.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a] < values[b]; });
    std::vector<double> ranks(values.size());
    size_t first = 0;
    while (first < order.size()) {
        size_t last = first;
        while (last + 1 < order.size() && values[order[last + 1]] == values[order[first]])
            ++last;
        const double rank = (static_cast<double>(first + 1) + static_cast<double>(last + 1)) / 2.0;
        for (size_t k = first; k <= last; ++k)
            ranks[order[k]] = rank;
        first = last + 1;
    }
    return ranks;
}

// A correlation within rounding of the input's single precision of ±1.
bool Perfect(double r) {
    return 1.0 - r * r <= 1e-12;
}

const char* const kNoMoreStatistics = "Additional statistics cannot be calculated.";

} // namespace

CalcOutcome CalculateCorrelation(const GridCells& cells, CorrelationMethod method) {
    if (GridOverflows(cells)) return RefuseGrid();
    std::vector<double> x, y;
    for (int row = 0; row < kGridDataRows; ++row) {
        const std::string xs = Cell(cells, row, 0), ys = Cell(cells, row, 1);
        if (xs.empty() && ys.empty()) break;
        if (xs.empty() || ys.empty()) continue;
        x.push_back(CellValue(xs));
        y.push_back(CellValue(ys));
    }
    if (x.size() < 3) return RefuseGrid();
    const double n = static_cast<double>(x.size());
    const double df = n - 2.0;

    auto noVariance = [](bool inX) {
        CalcOutcome outcome =
            Answer(std::string("There is no variance in the ") +
                       (inX ? "independent variable." : "dependent variable.") + kEnded + kNoMoreStatistics,
                   std::nullopt);
        outcome.beep = true;
        return outcome;
    };

    if (method == CorrelationMethod::Spearman) {
        // The correlation of the mid-ranks: with ties it is the rank
        // correlation, where 1 - 6D/(n^3 - n) is not.
        const Moments m = PairMoments(MidRanks(x), MidRanks(y));
        if (m.ssX == 0.0 || m.ssY == 0.0) return noVariance(m.ssX == 0.0);
        const double rho = m.sxy / std::sqrt(m.ssX * m.ssY);
        if (Perfect(rho)) {
            CalcOutcome outcome =
                Answer("The correlation coefficient is " + StatisticText(rho) + kEnded + kNoMoreStatistics,
                       std::nullopt);
            outcome.beep = true;
            return outcome;
        }
        const double t = rho * std::sqrt(df) / std::sqrt(1.0 - rho * rho);
        std::string answer = "Correlation coefficient rho = " + StatisticText(rho) + kEnded +
                             "t-test for the significance of the coefficient = " + StatisticText(t) + kEnded;
        if (n < 25)
            answer += "Number of data pairs =" + StrText(n) + kEnded +
                      "Probability must be determined from a table because of the small sample size.";
        else
            answer += "Degrees of freedom = " + StrText(df) + kEnded +
                      "Two-tailed probability = " + ProbabilityText(TTwoTailedExact(t, df));
        return Answer(answer, std::nullopt);
    }

    const Moments m = PairMoments(x, y);
    if (m.ssX == 0.0 || m.ssY == 0.0) return noVariance(m.ssX == 0.0);
    const double b = m.sxy / m.ssX;
    const double a = m.meanY - m.meanX * b;
    const double r = m.sxy / std::sqrt(m.ssX * m.ssY);
    const double r2 = r * r;
    const std::string model =
        "Model:  y = " + StatisticText(a) + " + " + StatisticText(b) + " x + Error" + kEnded;
    if (Perfect(r)) {
        CalcOutcome outcome =
            Answer((method == CorrelationMethod::Regression ? model : std::string()) +
                       "The correlation coefficient is " + StatisticText(r) + kEnded + kNoMoreStatistics,
                   std::nullopt);
        outcome.beep = true;
        return outcome;
    }
    const double t = r * std::sqrt(df) / std::sqrt(1.0 - r2);
    if (method == CorrelationMethod::Pearson) {
        const double se = (1.0 - r2) / std::sqrt(n);
        const std::string answer = "Correlation coefficient = " + StatisticText(r) + kEnded +
                                   "Standard error of the coefficient = " + StatisticText(se) + kEnded +
                                   "t-test for the significance of the coefficient = " + StatisticText(t) +
                                   kEnded + "Degrees of freedom = " + StrText(df) + kEnded +
                                   "Two-tailed probability = " + ProbabilityText(TTwoTailedExact(t, df));
        return Answer(answer, std::nullopt);
    }
    const double residual = std::max(0.0, m.ssY - m.sxy * m.sxy / m.ssX);
    const double see = std::sqrt(residual / df);
    const double tb = b * std::sqrt(m.ssX) / see;
    const std::string answer = model + "Standard error of the estimate = " + StatisticText(see) + kEnded +
                               "t-test for the significance of the slope = " + StatisticText(tb) + kCRLF +
                               "Degrees of freedom = " + StrText(df) + kCRLF +
                               "Two-tailed probability = " + ProbabilityText(TTwoTailedExact(tb, df)) +
                               kEnded + "r-squared = " + StatisticText(r2);
    return AnswerCopied(answer);
}

CalcOutcome CalculateChiSquareTable(const GridCells& cells, bool useYates) {
    if (GridOverflows(cells)) return RefuseGrid();
    constexpr int kRows = 100, kColumns = 26;
    int r = 0, c = 0;
    while (r < kRows && !Cell(cells, r, 0).empty())
        ++r;
    while (c < kColumns && !Cell(cells, 0, c).empty())
        ++c;
    if (r == 0) return RefuseGrid();
    const double yates = useYates && r == 2 && c == 2 ? 0.5 : 0.0;
    std::vector<std::vector<double>> observed(r, std::vector<double>(c));
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < c; ++j) {
            const std::string text = Cell(cells, i, j);
            if (text.empty()) return RefuseGrid();
            observed[i][j] = CellValue(text);
            // Counts cannot be negative; a table with one has no expected counts.
            if (observed[i][j] < 0.0) return RefuseGrid();
        }
    std::vector<double> rowTotals(r, 0.0), columnTotals(c, 0.0);
    for (int i = 0; i < r; ++i) {
        for (int j = 0; j < c; ++j)
            rowTotals[i] += observed[i][j];
        if (rowTotals[i] == 0.0)
            return Answer("Row" + StrText(i + 1) + " has no nonzero data.", std::nullopt);
    }
    for (int j = 0; j < c; ++j) {
        for (int i = 0; i < r; ++i)
            columnTotals[j] += observed[i][j];
        if (columnTotals[j] == 0.0)
            return Answer("Column" + StrText(j + 1) + " has no nonzero data.", std::nullopt);
    }
    double total = 0.0;
    for (double v : rowTotals)
        total += v;
    const bool oneWay = r == 1 || c == 1;
    const double df = oneWay ? r * c - 1.0 : (r - 1.0) * (c - 1.0);
    double chi = 0.0;
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < c; ++j) {
            const double expected = oneWay ? total / (r * c) : columnTotals[j] * rowTotals[i] / total;
            // The correction never turns a difference below one half around.
            const double difference = std::max(0.0, std::fabs(observed[i][j] - expected) - yates);
            chi += difference * difference / expected;
        }
    // Totals beyond single precision: the table cannot be analysed.
    if (!std::isfinite(ToSingle(total)) || !std::isfinite(ToSingle(chi))) return RefuseGrid();
    const double p = ChiSquareUpperTail(chi, df);
    const std::string answer =
        std::string(yates != 0.0 ? "Corrected chi-square statistic = " : "Chi-square statistic = ") +
        StatisticText(chi) + kEnded + "Degrees of freedom = " + StrText(df) + kEnded +
        "Probability of chance = " + ProbabilityText(p);
    return Answer(answer, "X2(DF=" + PlainText(df) + ", N=" + PlainText(total) + ")=" + StatisticText(chi) +
                              ", p=" + ProbabilityText(p));
}

CalcOutcome CalculateSampleStatistics(const GridCells& cells, const std::string& populationText) {
    if (GridOverflows(cells)) return RefuseGrid();
    std::vector<double> values;
    for (int row = 0; row < kGridDataRows; ++row) {
        const std::string text = Cell(cells, row, 0);
        if (text.empty()) break;
        values.push_back(CellValue(text));
    }
    if (values.size() < 2) return RefuseGrid();
    const double n = static_cast<double>(values.size());
    double sum = 0.0;
    for (double v : values)
        sum += v;
    const double mean = sum / n;
    double ss = 0.0;
    for (double v : values)
        ss += (v - mean) * (v - mean);
    const double sd = std::sqrt(ss / (n - 1.0));
    const float population = BoxValue(populationText);
    if (!std::isfinite(population)) return RefuseGrid();
    const bool corrected = population > n;
    const double f =
        corrected ? (static_cast<double>(population) - n) / (static_cast<double>(population) - 1.0) : 1.0;
    const double se = sd / std::sqrt(n) * std::sqrt(f);
    std::sort(values.begin(), values.end());
    const size_t h = values.size() / 2;
    const double median = values.size() % 2 == 0 ? (values[h - 1] + values[h]) / 2.0 : values[h];
    const std::string answer =
        "Mean = " + StatisticText(mean) + "     N =" + StrText(n) + kEnded +
        "Unbiased standard deviation = " + StatisticText(sd) + kEnded +
        (corrected ? "Corrected standard error of the mean = " : "Standard error of the mean = ") +
        StatisticText(se) + kEnded + "Median = " + StatisticText(median);
    return AnswerCopied(answer);
}

CalcOutcome CalculateMatchedPairs(const GridCells& cells) {
    if (GridOverflows(cells)) return RefuseGrid();
    std::vector<double> a, b;
    for (int row = 0; row < kGridDataRows; ++row) {
        const std::string as = Cell(cells, row, 0), bs = Cell(cells, row, 1);
        if (as.empty() && bs.empty()) break;
        if (as.empty() || bs.empty()) continue;
        a.push_back(CellValue(as));
        b.push_back(CellValue(bs));
    }
    if (a.size() < 2) return RefuseGrid();
    const double n = static_cast<double>(a.size());
    std::vector<double> d(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        // The difference of two single-precision values, as stored.
        d[i] = ToSingle(a[i] - b[i]);
    auto meanOf = [n](const std::vector<double>& v) {
        double s = 0.0;
        for (double x : v)
            s += x;
        return s / n;
    };
    auto sdOf = [n](const std::vector<double>& v, double mean) {
        double ss = 0.0;
        for (double x : v)
            ss += (x - mean) * (x - mean);
        return std::sqrt(ss / (n - 1.0));
    };
    const double meanA = meanOf(a), meanB = meanOf(b), meanD = meanOf(d);
    const double sdA = sdOf(a, meanA), sdB = sdOf(b, meanB), sdD = sdOf(d, meanD);
    // Differences equal to the input's seven digits are one constant.
    const double scale = std::fabs(meanA) + std::fabs(meanB) + sdA + sdB;
    if (sdD <= 1e-6 * scale) {
        CalcOutcome outcome =
            Answer("The difference between the variables is a constant and has no variance.  A "
                   "matched pairs t-test is not possible with this data",
                   std::nullopt);
        outcome.beep = true;
        return outcome;
    }
    const double t = std::fabs(meanD / (sdD / std::sqrt(n)));
    const double df = n - 1.0;
    const double p = TTwoTailedExact(t, df);
    const std::string answer =
        "Var. 1:  Mean = " + StatisticText(meanA) + "    Unbiased SD = " + StatisticText(sdA) + kEnded +
        "Var. 2:  Mean = " + StatisticText(meanB) + "    Unbiased SD = " + StatisticText(sdB) + kEnded +
        "t-statistic = " + StatisticText(t) + kEnded + "Degrees of freedom = " + StrText(df) + kEnded +
        "Two-tailed probability = " + ProbabilityText(p);
    const std::string clipboard =
        "Var. 1:  Mean = " + StatisticText(meanA) + "    SD = " + StatisticText(sdA) + kEnded +
        "Var. 2:  Mean = " + StatisticText(meanB) + "    SD = " + StatisticText(sdB) + kEnded + "t(" +
        PlainText(df) + ")=" + StatisticText(t) + ", p=" + ProbabilityText(p);
    return Answer(answer, clipboard);
}

CalcOutcome CalculateGroupAnova(const GridCells& cells) {
    if (GridOverflows(cells)) return Refuse(kGridRefused);
    int k = 0;
    while (k < kGridDataRows && !Cell(cells, k, 0).empty())
        ++k;
    if (k < 2) return Refuse(kGridRefused);
    std::vector<double> means(k), sds(k), sizes(k);
    for (int i = 0; i < k; ++i) {
        for (int column = 0; column < 3; ++column)
            if (Cell(cells, i, column).empty()) return Refuse(kGridRefused);
        means[i] = CellValue(Cell(cells, i, 0));
        sds[i] = CellValue(Cell(cells, i, 1));
        if (!(sds[i] > 0.0)) return Refuse(kGridRefused);
        sizes[i] = CellValue(Cell(cells, i, 2));
        if (!(sizes[i] >= 2.0)) return Refuse(kGridRefused);
    }
    double total = 0.0, weighted = 0.0;
    for (int i = 0; i < k; ++i) {
        total += sizes[i];
        weighted += sizes[i] * means[i];
    }
    const double grand = weighted / total;
    double between = 0.0, within = 0.0;
    for (int i = 0; i < k; ++i) {
        between += sizes[i] * (means[i] - grand) * (means[i] - grand);
        within += sds[i] * sds[i] * (sizes[i] - 1.0);
    }
    const double dfBetween = k - 1.0, dfWithin = total - k;
    const double msBetween = between / dfBetween, msWithin = within / dfWithin;
    const float f = ToSingle(msBetween / msWithin);
    // Sums of squares beyond single precision cannot be analysed.
    if (!std::isfinite(f) || !std::isfinite(ToSingle(total)) || !std::isfinite(ToSingle(between + within)))
        return Refuse(kGridRefused);
    const double p = FUpperTailExact(f, dfBetween, dfWithin);

    std::vector<std::vector<std::string>> table(11, std::vector<std::string>(6));
    table[0] = {"Source of", "", "Sum of", "Mean", "", ""};
    table[1] = {"Variation", "DF", "Squares", "Squares", "F-ratio", "Prob."};
    const std::string dashes = "------------";
    table[2] = {dashes, dashes, dashes, dashes, dashes, dashes};
    table[3] = {"Between",
                StrText(dfBetween),
                Format(between, "#######.0"),
                Format(msBetween, "#######.0"),
                Format(f, "#####.##0"),
                ProbabilityText(p)};
    table[4] = {"Within", StrText(dfWithin), Format(within, "#######.0"), Format(msWithin, "#######.0"), "",
                ""};
    table[5] = {"Total", StrText(total - 1.0), Format(between + within, "#######.0"), "", "", ""};
    table[7] = {" Post-hoc", "t-tests   ", "", "", "", ""};
    table[9] = {"Group", "Group", "t-value", "DF", "Prob.", ""};
    table[10] = {dashes, dashes, dashes, dashes, dashes, ""};
    // Each pair is tested against the within-groups mean square, so its
    // t has that mean square's degrees of freedom (Fisher's LSD).
    for (int i = 0; i < k - 1; ++i)
        for (int j = i + 1; j < k; ++j) {
            const double se = std::sqrt((1.0 / sizes[j] + 1.0 / sizes[i]) * msWithin);
            const double t = (means[i] - means[j]) / se;
            table.push_back({StrText(i + 1), StrText(j + 1), StatisticText(t), StrText(dfWithin),
                             Format(TTwoTailedExact(t, dfWithin), "#.###0"), ""});
            table.emplace_back(6);
        }
    table.emplace_back(6);
    table.emplace_back(6);
    CalcOutcome outcome;
    outcome.clipboard = "F(" + PlainText(dfBetween) + "," + PlainText(dfWithin) + ")=" + PlainText(f) +
                        ", p=" + ProbabilityText(p);
    outcome.table = std::move(table);
    return outcome;
}

const std::vector<BoxDialogDefinition>& BoxDialogs() {
    static const std::vector<BoxDialogDefinition> dialogs = {
        {"Distr1a", "Probability of a z value", {"Enter the z value:"}, 274, CalculateNormalProbability},
        {"Distr1b",
         "Critical z for a given probability",
         {"Enter the two-tailed probability:"},
         275,
         CalculateCriticalZ},
        {"Distr1c",
         "Probability of a defined range",
         {"Enter the sample mean:", "Enter the sample unbiased standard deviation:",
          "Enter the lower limit of the range:", "Enter the upper limit of the range:"},
         276,
         CalculateNormalRange},
        {"Distr2a",
         "Probability of a t value",
         {"Enter the t value:", "Enter the degrees of freedom:"},
         278,
         CalculateTProbability},
        {"Distr2b",
         "Critical t for a given probability",
         {"Enter the two-tailed probability:", "Enter the degrees of freedom:"},
         279,
         CalculateCriticalT,
         2},
        {"Distr2c",
         "Probability of a defined range",
         {"Enter the sample mean:", "Enter the sample unbiased standard deviation:", "Enter the sample size:",
          "Enter the lower limit of the range:", "Enter the upper limit of the range:"},
         280,
         CalculateTRange},
        {"Distr3a",
         "Probability of an F-ratio",
         {"Enter the F-ratio:", "Enter the numerator degrees of freedom:",
          "Enter the denominator degrees of freedom:"},
         282,
         CalculateFProbability},
        {"Distr3b",
         "Critical F for a given probability",
         {"Enter the probability:", "Enter the numerator degrees of freedom:",
          "Enter the denominator degrees of freedom:"},
         283,
         CalculateCriticalF},
        {"Distr4a",
         "Probability of a chi-square value",
         {"Enter the chi-square value:", "Enter the degrees of freedom:"},
         285,
         CalculateChiSquareProbability},
        {"Distr4b",
         "Critical chi-square for a given probability",
         {"Enter the probability:", "Enter the degrees of freedom:"},
         286,
         CalculateCriticalChiSquare,
         2},
        {"Counts2", "Fisher's exact test", {"", "", "", ""}, 289, CalculateFisherExact, 0, true},
        {"Counts3",
         "Binomial test",
         {"Enter the number of trials:", "Enter the probability of success on each trial:",
          "Enter the number of successes:"},
         290,
         CalculateBinomial},
        {"Counts4",
         "Poisson distribution events test",
         {"Enter the observed frequency:", "Enter the expected frequency:"},
         291,
         CalculatePoisson},
        {"Percent1",
         "One sample t-test between percents",
         {"Enter the first percent:", "Enter the second percent:", "Enter the sample size:"},
         294,
         CalculateOneSamplePercents},
        {"Percent2",
         "Two sample t-test between percents",
         {"Enter the first percent:", "Enter the sample size for the first percent:",
          "Enter the second percent:", "Enter the sample size for the second percent:"},
         295,
         CalculateTwoSamplePercents,
         0,
         false,
         true},
        {"Percent3",
         "Confidence interval around a percent",
         {"Enter the percent:", "Enter the sample size:", "Enter the population size:",
          "Enter the desired confidence interval (%):"},
         296,
         CalculatePercentInterval},
        {"Means2",
         "Independent groups t-test between means",
         {"Enter the mean of the first group:", "Enter the unbiased standard deviation of the first group:",
          "Enter the sample size of the first group:", "Enter the mean of the second group:",
          "Enter the unbiased standard deviation of the second group:",
          "Enter the sample size of the second group:"},
         300,
         CalculateIndependentT},
        {"Means3",
         "Confidence interval around a mean",
         {"Enter the mean:", "Enter the unbiased standard deviation:", "Enter the sample size:",
          "Enter the population size:", "Enter the desired confidence interval (%):"},
         301,
         CalculateMeanInterval,
         5},
        {"Means4",
         "Compare sample mean to a population mean",
         {"Enter the sample mean:", "Enter the sample unbiased standard deviation:", "Enter the sample size:",
          "Enter the population size:", "Enter the population mean:"},
         302,
         CalculatePopulationMean},
        {"Means5",
         "Compare two standard deviations",
         {"Enter the first standard deviation:", "Enter the first sample size:",
          "Enter the second standard deviation:", "Enter the second sample size:"},
         303,
         CalculateTwoDeviations},
        {"Sample1",
         "Determine sample size for percents",
         {"Enter the best estimate of the population size:",
          "Enter the best estimate of the rate in the population (%):",
          "Enter the maximum acceptable difference (%):", "Enter the desired confidence level (%):"},
         307,
         CalculatePercentSampleSize},
        {"Sample2",
         "Determine sample size for means",
         {"Enter the population standard deviation:", "Enter the maximum acceptable difference:",
          "Enter the desired confidence level (%):"},
         308,
         CalculateMeanSampleSize},
    };
    return dialogs;
}

const BoxDialogDefinition* FindBoxDialog(const std::string& name) {
    for (const auto& d : BoxDialogs())
        if (name == d.name) return &d;
    return nullptr;
}
