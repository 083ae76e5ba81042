/*
 * Fits a line of a DV on an IV, with power transformations of either, and derives its errors,
 * residual figures and outlier handling. Run leads the way: it settles the transformations, fits,
 * checks and measures the fit, then may mark outliers and fit once more. The model works either on
 * stored Cases or on prepared sums with repeated passes over outside cases, and the presence of
 * summed_ decides which branch each step takes. A case's Work field changes its meaning on the
 * way: it is the transformed DV for Fit and the predicted DV after ComputeGoodnessOfFit, so the
 * order of the calls matters.
 */
#include "analysis/procedures/regression/RegressionModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "analysis/stats/LeastSquares.h"

namespace {

// As a requested transformation, 0 asks ComputeRSquaredTable to try 1 to 7.
constexpr int kAutomatic = 0;

// This and the next three tables share one index: 1 to 6 are the power transformations, 7 is none,
// and 0 and 8 have no text.
const std::array<std::string, 9> kPowerCodes = {"", "-1", "-.5", "-.25", "0", ".25", ".5", "1", ""};
// The 0 in slot 4 is the logarithm; Apply and Back handle that index apart, since raising to 0
// would give 1 for everything and 1 / 0 has no use as a power.
const std::array<double, 9> kPowers = {1, -1, -0.5, -0.25, 0, 0.25, 0.5, 1, 1};
const std::array<std::string, 9> kNames = {"",    "Reciprocal",  "Reciprocal Root", "Reciprocal Fourth Root",
                                           "Log", "Fourth Root", "Square Root",     "None",
                                           ""};
const std::array<std::string, 9> kRowLabels = {
    "", "Reciprocal", "Recip. Root", "1/(4th Root)", "Log", "Fourth Root", "Square Root", "None", ""};

bool IsPowerIndex(int index) {
    return index >= 1 && index <= 6;
}

// An index outside 0 to 8 falls to slot 0, so the tables are never read past their ends.
std::size_t Slot(int transform) {
    return transform >= 0 && transform <= 8 ? static_cast<std::size_t>(transform) : 0;
}

// The median of the values (reordered).
double Median(std::vector<double>& values) {
    const std::size_t n = values.size();
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(values.begin(), middle, values.end());
    const double upper = *middle;
    if (n % 2 == 1) return upper;
    // After nth_element nothing before the middle is greater than it, so the lower middle value is
    // the largest in front. For 4, 1, 3, 2 the upper is 3, the lower 2 and the median 2.5.
    const double lower = *std::max_element(values.begin(), middle);
    return (lower + upper) / 2;
}

// A number as 64 bits that compare as the numbers do (0 and -0 alike).
uint64_t OrderedBits(double value) {
    // Turns -0 into 0, as the two differ in bits but must get the same key.
    if (value == 0) value = 0;
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    constexpr uint64_t sign = uint64_t{1} << 63;
    // Negative numbers are inverted, so a larger magnitude gets a smaller key; the others get the
    // top bit set, which puts them above all negatives.
    return (bits & sign) != 0 ? ~bits : (bits | sign);
}

double FromOrderedBits(uint64_t key) {
    constexpr uint64_t sign = uint64_t{1} << 63;
    // A key with the top bit set came from a number that was not negative, so the step to undo is
    // picked by that bit.
    const uint64_t bits = (key & sign) != 0 ? (key & ~sign) : ~key;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

// Finds a median without storing all values. Each counting pass sorts the values of the current
// range into 65536 buckets by the next 16 bits of their keys and narrows the range to the bucket
// with the middle rank. Once at most `held` values remain, or all 64 bits are fixed after four
// such passes, a last pass settles the result. Every pass must deliver the same `count` values.
bool MedianOfPass(uint64_t count, const ValuePass& pass, double& median, uint64_t held) {
    median = 0;
    // No values is not a failure: the median is 0 and no pass is made.
    if (count == 0) return true;
    // The rank, from 0, of the upper middle value: 2 for 5 values, 3 for 6.
    const uint64_t rank = count / 2;
    int bits = 0;        // the bits of the range fixed so far
    uint64_t prefix = 0; // their value
    uint64_t below = 0;  // values below the range
    uint64_t inRange = count;
    // The test of bits comes first because shifting a 64-bit number by 64 is undefined.
    const auto within = [&](uint64_t key) { return bits == 0 || (key >> (64 - bits)) == prefix; };
    std::vector<uint64_t> counts;
    while (inRange > held && bits < 64) {
        counts.assign(65536, 0);
        // 48, 32, 16 and 0 in turn: the next 16 bits below those already fixed.
        const int shift = 48 - bits;
        if (!pass([&](double v) {
                const uint64_t key = OrderedBits(v);
                if (within(key)) ++counts[(key >> shift) & 0xFFFF];
            }))
            return false;
        uint64_t r = rank - below;
        std::size_t b = 0;
        // Walks to the bucket that holds the rank. With counts 3, 4, 5 and a rank of 5 in the
        // range, the first bucket is skipped, leaving 2, and the second holds it; below grows by
        // 3.
        while (b < counts.size() && counts[b] <= r) {
            r -= counts[b];
            below += counts[b];
            ++b;
        }
        // The pass delivered too few values to reach the rank.
        if (b == counts.size()) return false;
        prefix = (prefix << 16) | b;
        bits += 16;
        inRange = counts[b];
    }
    std::vector<double> values;
    // With all 64 bits fixed the values in the range are equal, so none need be kept, however many
    // there are.
    if (bits < 64) values.reserve(static_cast<std::size_t>(inRange));
    double maxBelow = -std::numeric_limits<double>::infinity();
    uint64_t seenBelow = 0;
    if (!pass([&](double v) {
            const uint64_t key = OrderedBits(v);
            if (within(key)) {
                if (bits < 64) values.push_back(v);
            } else if ((key >> (64 - bits)) < prefix) {
                // The largest value below the range is kept because it may be the lower middle
                // one.
                maxBelow = std::max(maxBelow, v);
                ++seenBelow;
            }
        }))
        return false;
    const uint64_t r = rank - below;
    // The last pass is checked against the counts of the earlier ones; a difference means the
    // passes did not deliver the same values.
    if (seenBelow != below || (bits < 64 && values.size() != inRange)) return false;
    double upper = 0;
    if (bits < 64) {
        const auto middle = values.begin() + static_cast<std::ptrdiff_t>(r);
        std::nth_element(values.begin(), middle, values.end());
        upper = *middle;
        if (count % 2 == 1) {
            median = upper;
            return true;
        }
        // When the upper middle value is the first of the range, the lower one lies outside it. Of
        // 4 values with 2 below the range, the rank is 2, r is 0 and maxBelow is taken.
        const double lower = r > 0 ? *std::max_element(values.begin(), middle) : maxBelow;
        median = (lower + upper) / 2;
        return true;
    }
    // One key is left, so the number is rebuilt from its bits.
    upper = FromOrderedBits(prefix);
    if (count % 2 == 1) {
        median = upper;
        return true;
    }
    median = ((r > 0 ? upper : maxBelow) + upper) / 2;
    return true;
}

const std::string& TransformPowerCode(int transform) {
    return kPowerCodes[Slot(transform)];
}
const std::string& TransformName(int transform) {
    return kNames[Slot(transform)];
}
const std::string& TransformRowLabel(int transform) {
    return kRowLabels[Slot(transform)];
}

double TransformShift(double minimum) {
    // Moves the smallest value to 1 when it is not positive, so that logarithms and negative
    // powers are defined: a minimum of -4 gives a shift of 5. Positive data stay where they are.
    return minimum > 0 ? 0.0 : 1.0 - minimum;
}

double Transformation::Apply(double x) const {
    if (!IsPowerIndex(Index)) return x;
    const double shifted = x + Shift;
    const double out = Index == 4 ? std::log(shifted) : std::pow(shifted, kPowers[Slot(Index)]);
    // Where the power or logarithm has no finite result, the value comes back as it was.
    return std::isfinite(out) ? out : x;
}

double Transformation::Back(double v) const {
    if (!IsPowerIndex(Index)) return v;
    // Undoes Apply in reverse order, the power first and the shift after. With index 2 and no
    // shift, 4 becomes 0.5, and 0.5 to the power 1 / -0.5 is 4 again.
    const double out = Index == 4 ? std::exp(v) - Shift : std::pow(v, 1.0 / kPowers[Slot(Index)]) - Shift;
    return std::isfinite(out) ? out : v;
}

// Asks for the sums of one pair of transformations and must come before the first Add, which
// serves only the pairs listed by then. The lists are rebuilt from the flags, so asking twice for
// a pair adds nothing.
void TransformedLineSums::Want(int ivTransform, int dvTransform) {
    const std::size_t iv = Slot(ivTransform), dv = Slot(dvTransform);
    wanted_[iv * kSize + dv] = true;
    ivWanted_[iv] = dvWanted_[dv] = true;
    const auto list = [](const auto& flags, auto& items, std::size_t& count) {
        count = 0;
        for (std::size_t i = 0; i < flags.size(); ++i)
            if (flags[i]) items[count++] = static_cast<uint8_t>(i);
    };
    list(wanted_, pairs_, pairCount_);
    list(ivWanted_, ivList_, ivCount_);
    list(dvWanted_, dvList_, dvCount_);
}

// Add transforms the values as they arrive, so the shifts must be set before the first one.
void TransformedLineSums::SetShifts(double ivShift, double dvShift) {
    ivShift_ = ivShift;
    dvShift_ = dvShift;
}

void TransformedLineSums::Add(double iv, double dv) {
    // Each value transformed once, exactly as the stored-case fit does it.
    std::array<double, kSize> x{}, y{};
    for (std::size_t i = 0; i < ivCount_; ++i) {
        const std::size_t t = ivList_[i];
        x[t] = Transformation{static_cast<int>(t), ivShift_}.Apply(iv);
    }
    for (std::size_t i = 0; i < dvCount_; ++i) {
        const std::size_t t = dvList_[i];
        y[t] = Transformation{static_cast<int>(t), dvShift_}.Apply(dv);
    }
    for (std::size_t i = 0; i < pairCount_; ++i) {
        // The pair number is taken apart as Want built it: the quotient is the IV's slot and the
        // remainder the DV's.
        const std::size_t k = pairs_[i];
        sums_[k].Add(x[k / kSize], y[k % kSize]);
    }
    // Counts cases, however many pairs are summed.
    count_ += 1;
}

const stats::LineSums* TransformedLineSums::Find(int ivTransform, int dvTransform) const {
    const std::size_t k = Slot(ivTransform) * kSize + Slot(dvTransform);
    return wanted_[k] ? &sums_[k] : nullptr;
}

// Tells whether the shifts set beforehand are those the data's minima call for. Only indexes 1 to
// 6 use a shift, so sums for untransformed values stay usable with any minimum. With a shift of 0
// set and a power wanted, a minimum of -2 calls for 3 and the answer is false.
bool TransformedLineSums::Usable(double ivMinimum, double dvMinimum) const {
    for (int t = 1; t <= 6; ++t) {
        if (ivWanted_[static_cast<std::size_t>(t)] && TransformShift(ivMinimum) != ivShift_) return false;
        if (dvWanted_[static_cast<std::size_t>(t)] && TransformShift(dvMinimum) != dvShift_) return false;
    }
    return true;
}

RegressionModel::RegressionModel(std::vector<RegressionCase> cases, RawStatistics raw,
                                 RegressionSettings settings)
    : Cases(std::move(cases)), Raw(raw), Settings(settings) {}

RegressionModel::RegressionModel(TransformedLineSums sums, RawStatistics raw, RegressionSettings settings)
    : Raw(raw), Settings(settings), summed_(std::move(sums)) {}

double RegressionModel::CaseCount() const {
    if (!summed_) return static_cast<double>(Cases.size());
    // passCount_ takes over once MarkOutliersInPass has deleted cases, as the sums still count
    // those.
    return passCount_ >= 0 ? passCount_ : summed_->Count();
}

double RegressionModel::TransformedIV(const RegressionCase& c) const {
    // A robust fit uses the IV as it is.
    return Settings.RobustFit ? c.IV : IVTransform.Apply(c.IV);
}

void RegressionModel::SelectTransforms(int ivTransform, int dvTransform) {
    IVTransform = {ivTransform, IsPowerIndex(ivTransform) ? TransformShift(Raw.IVMinimum) : 0.0};
    DVTransform = {dvTransform, IsPowerIndex(dvTransform) ? TransformShift(Raw.DVMinimum) : 0.0};
}

// Fit reads the DV from Work, so this must run again after the DV's transformation changes or
// ComputeGoodnessOfFit has put predictions there. With summed cases the list is empty and nothing
// happens.
void RegressionModel::TransformDVColumn() {
    for (RegressionCase& c : Cases)
        c.Work = DVTransform.Apply(c.DV);
}

void RegressionModel::Fit() {
    if (summed_) {
        const stats::LineSums* sums = summed_->Find(IVTransform.Index, DVTransform.Index);
        // A pair that was never asked for is fitted from empty sums.
        FitFrom(sums != nullptr ? *sums : stats::LineSums());
        return;
    }
    stats::LineSums sums;
    for (const RegressionCase& c : Cases)
        sums.Add(TransformedIV(c), c.Work);
    FitFrom(sums);
}

// Sets the line and its figures from sums, for stored and passed cases alike. The C sums are about
// the means and serve the ordinary line; the S sums are about 0 and serve the line through the
// origin.
void RegressionModel::FitFrom(const stats::LineSums& sums) {
    const double n = sums.Count();
    Cxx = sums.Cxx();
    Cyy = sums.Cyy();
    Cxy = sums.Cxy();
    Sxx = sums.Sxx();
    Syy = sums.Syy();
    Sxy = sums.Sxy();
    TransformedIVMean = sums.MeanX();
    TransformedDVMean = sums.MeanY();
    TransformedIVVariance = sums.VarianceX();
    TransformedDVVariance = sums.VarianceY();
    CorrelationR = Cxx > 0 && Cyy > 0 ? Cxy / std::sqrt(Cxx * Cyy) : 0.0;
    RSquared = CorrelationR * CorrelationR;
    DegreesOfFreedom = n - 2;
    EstimateStandardError = 0;
    // Needs more than 2 cases and an imperfect correlation. The max keeps a rounding error just
    // below 0 out of the square root.
    if (std::abs(CorrelationR) < 1 && Cxx > 0 && n > 2)
        EstimateStandardError = std::sqrt(std::max(0.0, (Cyy - Cxy * Cxy / Cxx) / (n - 2)));
    if (Settings.ForceZeroConstant) {
        // The line through the origin is judged by its own residuals about
        // 0, on n - 1 degrees of freedom, as a model without a constant is.
        Slope = Sxx > 0 ? Sxy / Sxx : 0.0;
        Intercept = 0;
        DegreesOfFreedom = n - 1;
        // For the points (1, 2), (2, 4) and (3, 7), Sxx is 14, Sxy 31 and Syy 69, so the residual
        // sum is 69 - 961 / 14 = 0.357 and the standard error sqrt(0.357 / 2) = 0.42.
        const double residual = Sxx > 0 ? std::max(0.0, Syy - Sxy * Sxy / Sxx) : Syy;
        EstimateStandardError = n > 1 ? std::sqrt(residual / (n - 1)) : 0.0;
        RSquared = Sxx > 0 && Syy > 0 ? Sxy * Sxy / (Sxx * Syy) : 0.0;
        // The square root has lost the sign, which is that of the slope.
        CorrelationR = std::copysign(std::sqrt(RSquared), Slope);
        return;
    }
    // Without spread of the IV the slope and intercept keep their earlier values, which is why the
    // robust fits set both to 0 first.
    if (Cxx > 0) {
        Slope = Cxy / Cxx;
        Intercept = TransformedDVMean - Slope * TransformedIVMean;
    }
}

void RegressionModel::ChecksAfterFit() {
    // Variances this small are rounding noise and count as 0.
    const double ivSD = Raw.IVVariance < 9.999999e-21 ? 0.0 : std::sqrt(Raw.IVVariance);
    const double dvSD = TransformedDVVariance < 9.999999e-21 ? 0.0 : std::sqrt(TransformedDVVariance);
    if (ivSD == 0) {
        CorrelationR = Slope = Intercept = 0;
    } else if (dvSD == 0) {
        Intercept = Raw.DVMean;
        Slope = 0;
        CorrelationR = 0;
    } else if (std::abs(CorrelationR) > 0.9999999) {
        // A correlation this close to a perfect one is made exactly 1 or -1.
        CorrelationR = std::copysign(1.0, CorrelationR);
    }
    // The R-squared of a line through the origin is measured about 0 by FitFrom and must not be
    // replaced here.
    if (!Settings.ForceZeroConstant) RSquared = CorrelationR * CorrelationR;
}

bool RegressionModel::FitRobustly() {
    // The ordinary fit gives the correlation and the standard error of the
    // estimate and the starting line; the iterations move only the line.
    for (RegressionCase& c : Cases)
        c.Work = c.DV;
    Slope = Intercept = 0;
    Fit();
    RobustConverged = false;
    RobustIterations = 0;
    std::vector<double> residuals(Cases.size());
    // At most 50 steps; RobustConverged stays false when they run out or a step cannot be made.
    for (int t = 1; t <= 50 && !RobustConverged; ++t) {
        if (StopRequested && StopRequested()) return false;
        for (std::size_t i = 0; i < Cases.size(); ++i)
            residuals[i] = Cases[i].DV - (Slope * Cases[i].IV + Intercept);
        const double median = Median(residuals);
        // The residuals are computed again from the cases, because Median has changed the order of
        // the list.
        for (std::size_t i = 0; i < Cases.size(); ++i)
            residuals[i] = std::abs(Cases[i].DV - (Slope * Cases[i].IV + Intercept) - median);
        // For normally distributed residuals the median absolute deviation is 0.6745 standard
        // deviations, so this scale estimates the standard deviation while far cases hardly move
        // it.
        const double scale = Median(residuals) / 0.6745;
        // Half the cases on the line or more: no weights can be formed and
        // the line stands.
        if (!(scale > 0)) break;
        RobustSums sums;
        for (const RegressionCase& c : Cases)
            sums.Add(c, Slope, Intercept, scale, t);
        if (!TakeWeightedLine(sums, t)) break;
    }
    return true;
}

// A case's robust weight at step `step` (Huber's for the first five steps,
// then the biweight) from its residual off the current line, and the
// weighted sums of the line it adds to.
void RobustSums::Add(const RegressionCase& c, double slope, double intercept, double scale, int step) {
    const double r = std::abs(c.DV - (slope * c.IV + intercept));
    double weight;
    if (step <= 5) {
        // With a scale of 2, residuals up to 3 weigh 1 and a residual of 6 weighs 3 / 6 = 0.5.
        weight = r <= 1.5 * scale ? 1.0 : 1.5 * scale / r;
    } else {
        const double u = r / (4.6 * scale);
        // With a scale of 2 the limit is 9.2: a residual of 4.6 gives u = 0.5 and a weight of
        // 0.5625, and beyond 9.2 a case has no say.
        weight = r <= 4.6 * scale ? (1 - u * u) * (1 - u * u) : 0.0;
    }
    w += weight;
    swx += weight * c.IV;
    swy += weight * c.DV;
    swxx += weight * c.IV * c.IV;
    swxy += weight * c.IV * c.DV;
}

// One step of the robust fit: the line of the weighted sums becomes the
// model's, and the fit has converged when neither coefficient moved by
// .001. Without weight or spread of the IV among the weighted cases the
// weighted line is undefined: false, and the last line stands.
bool RegressionModel::TakeWeightedLine(const RobustSums& s, int step) {
    // The weighted sum of squares of the IV about its weighted mean; the test of the weight avoids
    // a division by 0.
    const double spread = s.w > 0 ? s.swxx - s.swx * s.swx / s.w : 0.0;
    if (!(spread > 0)) return false;
    const double previousSlope = Slope;
    const double previousIntercept = Intercept;
    Slope = (s.swxy - s.swx * s.swy / s.w) / spread;
    // The weighted mean of the DV less the slope times that of the IV, so the line passes through
    // the weighted means.
    Intercept = s.swy / s.w - Slope * s.swx / s.w;
    RobustIterations = step;
    RobustConverged =
        std::abs(Slope - previousSlope) < 0.001 && std::abs(Intercept - previousIntercept) < 0.001;
    return true;
}

// Measures the residuals in the DV's own units, not the transformed ones. All totals start afresh
// because Run may call this twice. False means that the pass over the cases failed.
bool RegressionModel::ComputeGoodnessOfFit() {
    ResidualMean = ResidualVariance = 0;
    // Extreme starting values, which the first ordinary residual replaces.
    ResidualMinimum = 1e37;
    ResidualMaximum = -1e37;
    DVMinimum = Raw.DVMinimum;
    DVMaximum = Raw.DVMaximum;
    double k = 0, absolute = 0, signedSum = 0, percentCount = 0, squares = 0;
    const auto add = [&](RegressionCase& c) {
        const double predicted = Predicted(TransformedIV(c));
        const double e = c.DV - predicted;
        // MarkOutliers and ForEachFittedCase take the prediction of a stored case from here.
        c.Work = predicted;
        ResidualMaximum = std::max(ResidualMaximum, e);
        ResidualMinimum = std::min(ResidualMinimum, e);
        DVMaximum = std::max(DVMaximum, predicted);
        DVMinimum = std::min(DVMinimum, predicted);
        // Updates the sample variance (divisor one less than the count) and needs the mean from
        // before this case, so it must precede the next statement. For residuals 1 and 3 the
        // second step gives (0 + 1 * 4 / 2) / 1 = 2.
        if (k > 0)
            ResidualVariance =
                ((k - 1) * ResidualVariance + k * (e - ResidualMean) * (e - ResidualMean) / (k + 1)) / k;
        ResidualMean = (k * ResidualMean + e) / (k + 1);
        k += 1;
        // A DV of 0 or below has no percent error here; such cases are left out of the percent
        // means, which have their own count.
        if (c.DV >= 1e-14) {
            const double p = 100 * e / c.DV;
            absolute += std::abs(p);
            signedSum += p;
            percentCount += 1;
        }
        squares += e * e;
    };
    if (!summed_) {
        for (RegressionCase& c : Cases)
            add(c);
    } else if (!Pass(add)) {
        return false;
    }
    MeanAbsolutePercentError = percentCount > 0 ? absolute / percentCount : 0.0;
    MeanPercentError = percentCount > 0 ? signedSum / percentCount : 0.0;
    MeanSquareError = k > 0 ? squares / k : 0.0;
    ResidualStandardDeviation = ResidualVariance > 1e-14 ? std::sqrt(ResidualVariance) : 0.0;
    return true;
}

// Hands out each case with the predicted DV in Work. Stored cases already have it there, so
// ComputeGoodnessOfFit must have run since the last fit.
bool RegressionModel::ForEachFittedCase(const std::function<void(const RegressionCase&)>& each) const {
    if (!summed_) {
        for (const RegressionCase& c : Cases)
            each(c);
        return true;
    }
    // The predicted DV as the goodness of fit computed it.
    return Pass([&](RegressionCase& c) {
        c.Work = Predicted(TransformedIV(c));
        each(c);
    });
}

void RegressionModel::ComputeStandardErrors() {
    const double n = CaseCount();
    SlopeStandardError = InterceptStandardError = 0;
    if (Settings.ForceZeroConstant) {
        // The slope's error through the origin: sqrt(s² / Sxx) with s² on
        // n - 1 degrees of freedom (a positive figure whatever the slope's
        // sign).
        const double s2 = EstimateStandardError * EstimateStandardError;
        ResidualMeanSquare = s2;
        if (s2 >= 1e-14 && Sxx > 0) SlopeStandardError = std::sqrt(s2 / Sxx);
        return;
    }
    // The residual sum of squares of the fitted line over n - 2.
    ResidualMeanSquare = n > 2 ? (Cyy - Slope * Cxy) / (n - 2) : 0.0;
    // A robust fit keeps its residual mean square but gets no standard errors; they stay 0.
    if (ResidualMeanSquare < 1e-14 || Settings.RobustFit || !(Cxx > 0)) return;
    SlopeStandardError = std::sqrt(ResidualMeanSquare / Cxx);
    // For IVs 1, 2, 3, 4, Sxx is 30 and Cxx is 5; a mean square of 2 gives sqrt(2 / 5) = 0.63 for
    // the slope and sqrt(60 / 20) = 1.73 for the intercept.
    InterceptStandardError = std::sqrt(Sxx * ResidualMeanSquare / (n * Cxx));
}

// Judges stored cases by the predictions in Work, so it must follow ComputeGoodnessOfFit. The
// result tells whether the cases were judged, not whether an outlier was found.
bool RegressionModel::MarkOutliers() {
    OutliersDeleted = OutliersAdjusted = false;
    // Without spread of the residuals no case stands out.
    if (Settings.OutlierHandling == 0 || !(ResidualStandardDeviation > 0)) return false;
    const double sd = ResidualStandardDeviation;
    for (RegressionCase& c : Cases) {
        const double e = c.DV - c.Work;
        const float z = static_cast<float>(std::abs(e / sd));
        // Only a z strictly above the limit marks a case; a z that is not a number does not.
        if (!(z > Settings.OutlierDefinition)) continue;
        // A negative Number is the mark of an outlier; taking the absolute value first keeps a
        // case marked if it was marked before.
        c.Number = -std::abs(c.Number);
        if (Settings.OutlierHandling == 1) {
            OutliersDeleted = true;
        } else {
            OutliersAdjusted = true;
            // Pulls the DV to the limit on its own side. With a prediction of 10, a deviation of 2
            // and a definition of 3, a DV of 20 has z = 5 and becomes 16.
            c.DV = c.Work + (e > 0 ? 1.0 : -1.0) * static_cast<double>(Settings.OutlierDefinition) * sd;
        }
    }
    if (OutliersDeleted) {
        const std::size_t before = Cases.size();
        std::erase_if(Cases, [](const RegressionCase& c) { return c.Number < 0; });
        Raw.MissingCount += static_cast<double>(before - Cases.size());
    }
    if (OutliersDeleted || OutliersAdjusted) {
        stats::LineSums sums;
        for (const RegressionCase& c : Cases)
            sums.Add(c.DV, c.DV);
        AdjustedDVMean = sums.MeanY();
        AdjustedDVVariance = sums.VarianceY();
    }
    return true;
}

// Runs the caller's case pass and applies the outlier rule to each case on the way, so every
// reader sees the deleted or adjusted data without any of it being stored. Without a CasePass it
// succeeds and visits nothing.
bool RegressionModel::Pass(const CaseVisitor& each) const {
    if (!CasePass) return true;
    if (!outliers_.Active) return CasePass(each);
    const OutlierRule& rule = outliers_;
    // Each case judged by the fit before the outlier pass, as MarkOutliers
    // judges the stored ones.
    return CasePass([&](RegressionCase& c) {
        const double transformedIV = Settings.RobustFit ? c.IV : rule.IV.Apply(c.IV);
        // The rule keeps its own line and transformations, because the model's change during the
        // second fit while the judgement must not.
        const double predicted = rule.DV.Back(rule.Slope * transformedIV + rule.Intercept);
        const double e = c.DV - predicted;
        const float z = static_cast<float>(std::abs(e / rule.StandardDeviation));
        if (z > rule.Definition) {
            // A deleted case is simply not passed on.
            if (rule.Handling == 1) return;
            c.Number = -std::abs(c.Number);
            c.DV = predicted +
                   (e > 0 ? 1.0 : -1.0) * static_cast<double>(rule.Definition) * rule.StandardDeviation;
        }
        // Work follows the DV, which may just have been adjusted.
        c.Work = c.DV;
        each(c);
    });
}

bool RegressionModel::FitFromPass() {
    stats::LineSums sums;
    // Nothing in the model changes when the pass fails, since FitFrom comes after it.
    if (!Pass([&](RegressionCase& c) { sums.Add(TransformedIV(c), DVTransform.Apply(c.DV)); })) return false;
    FitFrom(sums);
    return true;
}

bool RegressionModel::FitRobustlyFromPass() {
    // FitRobustly over the cases of passes: the medians from MedianOfPass.
    Slope = Intercept = 0;
    if (!FitFromPass()) return false;
    RobustConverged = false;
    RobustIterations = 0;
    // MedianOfPass checks its passes against this number, so it must be the count of cases Pass
    // really delivers, without deleted ones.
    const auto n = static_cast<uint64_t>(CaseCount());
    for (int t = 1; t <= 50 && !RobustConverged; ++t) {
        if (StopRequested && StopRequested()) return false;
        double median = 0, spread = 0;
        // No residual is stored: they are worked out anew from the current line in every pass, so
        // each step reads the cases at least three times.
        if (!MedianOfPass(
                n,
                [&](const std::function<void(double)>& put) {
                    return Pass([&](RegressionCase& c) { put(c.DV - (Slope * c.IV + Intercept)); });
                },
                median))
            return false;
        if (!MedianOfPass(
                n,
                [&](const std::function<void(double)>& put) {
                    return Pass([&](RegressionCase& c) {
                        put(std::abs(c.DV - (Slope * c.IV + Intercept) - median));
                    });
                },
                spread))
            return false;
        const double scale = spread / 0.6745;
        if (!(scale > 0)) break;
        RobustSums sums;
        if (!Pass([&](RegressionCase& c) { sums.Add(c, Slope, Intercept, scale, t); })) return false;
        if (!TakeWeightedLine(sums, t)) break;
    }
    return true;
}

// The counterpart of MarkOutliers for passed cases. Here false means that the pass failed, and
// having nothing to judge is a success.
bool RegressionModel::MarkOutliersInPass() {
    OutliersDeleted = OutliersAdjusted = false;
    if (Settings.OutlierHandling == 0 || !(ResidualStandardDeviation > 0)) return true;
    // Switching the rule on first lets the pass below run through it: deleted cases do not arrive,
    // and adjusted ones come with a negative Number.
    outliers_ = {
        true,      Settings.OutlierHandling, Settings.OutlierDefinition, IVTransform, DVTransform, Slope,
        Intercept, ResidualStandardDeviation};
    stats::LineSums sums;
    double kept = 0;
    bool adjusted = false;
    if (!Pass([&](RegressionCase& c) {
            kept += 1;
            if (c.Number < 0) adjusted = true;
            sums.Add(c.DV, c.DV);
        }))
        return false;
    // Must be worked out before passCount_ is set, because CaseCount returns that afterwards.
    const double deleted = CaseCount() - kept;
    OutliersDeleted = outliers_.Handling == 1 && deleted > 0;
    OutliersAdjusted = outliers_.Handling == 2 && adjusted;
    if (!OutliersDeleted && !OutliersAdjusted) {
        // No case was touched, so the rule is switched off and the second fit can use the prepared
        // sums again.
        outliers_.Active = false;
        return true;
    }
    if (OutliersDeleted) {
        Raw.MissingCount += deleted;
        passCount_ = kept;
    }
    AdjustedDVMean = sums.MeanY();
    AdjustedDVVariance = sums.VarianceY();
    return true;
}

// Fits every combination of the allowed transformations, DV in rows and IV in columns, and leaves
// the best pair selected. With both automatic that makes 49 fits. The model's line is still that
// of the last pair tried, so the caller must fit again.
bool RegressionModel::ComputeRSquaredTable(int ivTransform, int dvTransform, RSquaredTable& table) {
    const auto indexes = [](int fixed) {
        std::vector<int> out;
        // A fixed choice makes a table with a single row or column.
        if (fixed != kAutomatic) return std::vector<int>{fixed};
        for (int i = 1; i <= 7; ++i)
            out.push_back(i);
        return out;
    };
    table.Rows = indexes(dvTransform);
    table.Columns = indexes(ivTransform);
    table.Values.assign(table.Rows.size(), std::vector<double>(table.Columns.size(), 0.0));
    double best = 0;
    // Without any R-squared above 0 the automatic choices stay untransformed.
    int bestIV = ivTransform == kAutomatic ? 7 : ivTransform;
    int bestDV = dvTransform == kAutomatic ? 7 : dvTransform;
    for (std::size_t row = 0; row < table.Rows.size(); ++row) {
        for (std::size_t column = 0; column < table.Columns.size(); ++column) {
            if (StopRequested && StopRequested()) return false;
            SelectTransforms(table.Columns[column], table.Rows[row]);
            // The transformed DV depends only on the row, so one transformation serves all its
            // columns.
            if (column == 0) TransformDVColumn();
            Fit();
            table.Values[row][column] = RSquared;
            // Only a strictly greater value replaces the best, so among equals the first one tried
            // wins.
            if (RSquared > best) {
                best = RSquared;
                bestIV = table.Columns[column];
                bestDV = table.Rows[row];
            }
        }
    }
    SelectTransforms(bestIV, bestDV);
    return true;
}

// Returns false when a pass fails or a stop is requested; the figures may then be half done. The
// transformations are chosen once, before outliers are handled, and are kept for the second fit.
bool RegressionModel::Run(int ivTransform, int dvTransform, RSquaredTable* table) {
    const auto fitOnce = [&]() -> bool {
        if (Settings.RobustFit) {
            // Index 8 is no power, so both transformations leave values alone, and its power code
            // is empty.
            SelectTransforms(8, 8);
            if (!(summed_ ? FitRobustlyFromPass() : FitRobustly())) return false;
        } else if (summed_ && outliers_.Active) {
            // The prepared sums still contain the outliers as they were, so the line has to come
            // from a new pass under the rule.
            if (!FitFromPass()) return false;
        } else {
            TransformDVColumn();
            Fit();
        }
        ChecksAfterFit();
        if (!ComputeGoodnessOfFit()) return false;
        ComputeStandardErrors();
        return !(StopRequested && StopRequested());
    };
    if (!Settings.RobustFit) {
        if (ivTransform == kAutomatic || dvTransform == kAutomatic) {
            RSquaredTable own;
            if (!ComputeRSquaredTable(ivTransform, dvTransform, table != nullptr ? *table : own))
                return false;
        } else {
            SelectTransforms(ivTransform, dvTransform);
        }
    }
    if (!fitOnce()) return false;
    if (Settings.OutlierHandling == 0) return true;
    if (!summed_)
        MarkOutliers();
    else if (!MarkOutliersInPass())
        return false;
    // The setting is cleared so that outliers are not judged again. The rule used by Pass has its
    // own copy of the handling and goes on working.
    Settings.OutlierHandling = 0;
    // The fit again without the deleted cases or with the adjusted values;
    // a robust fit is robust again.
    return fitOnce();
}
