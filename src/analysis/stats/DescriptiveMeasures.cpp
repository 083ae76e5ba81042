/*
 * Turns one variable's weighted values into its summary measures in two passes. The first gathers
 * totals, from merged runs or case by case; the second, OrderedMeasures, starts from those totals
 * and takes the runs in ascending order. Its constructor fills in the moments and lists the sorted
 * positions the quantiles will read, Add picks up those positions and the shape sums as runs go
 * by, and Finish interpolates and scales. The constructor and Finish both use PlanDivisionPoint,
 * so the positions collected are the ones looked up.
 */
#include "analysis/stats/DescriptiveMeasures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "analysis/stats/Distributions.h"

int64_t StoredCopies(double weight) {
    const double copies = std::trunc(weight + 0.5);
    // Written as a negation so that NaN also gives 0. A weight of 2.5 gives 3 copies, 0.49 gives
    // none.
    if (!(copies >= 1)) return 0;
    // Casting a double beyond the int64_t range is undefined, so huge weights are capped first.
    if (copies >= 9.0e18) return INT64_MAX;
    return static_cast<int64_t>(copies);
}

// Values must not be NaN, which would break the ordering the sort relies on. Stored counts are
// added, not derived again from the merged weight: two entries of weight 0.4 with no copies each
// stay at 0, though 0.8 would round to 1.
std::vector<ValueRun> MergeValueRuns(std::vector<ValueRun> entries) {
    std::sort(entries.begin(), entries.end(),
              [](const ValueRun& a, const ValueRun& b) { return a.Value < b.Value; });
    // Equal values are added up in place.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (kept > 0 && entries[kept - 1].Value == entries[i].Value) {
            ValueRun& run = entries[kept - 1];
            run.Weight += entries[i].Weight;
            run.Stored += entries[i].Stored;
            run.Cases += entries[i].Cases;
        } else {
            // kept never exceeds i, so this overwrites only entries already read.
            entries[kept++] = entries[i];
        }
    }
    entries.resize(kept);
    return entries;
}

std::optional<double> DescriptiveMeasures::Range() const {
    if (!MinimumValue || !MaximumValue) return std::nullopt;
    return *MaximumValue - *MinimumValue;
}

std::optional<DivisionPlan> PlanDivisionPoint(double q, double k, int64_t n) {
    if (n < 1 || !(q > 0)) return std::nullopt;
    const double p = k * static_cast<double>(n) / q;
    if (!std::isfinite(p)) return std::nullopt;
    // The median is exempt from the p < 1 rule because a single copy gives p = 0.5 and is handled
    // by the odd case below.
    if (!(p > 0) || (q != 2 && p < 1)) return DivisionPlan{1, 0};
    if (p >= static_cast<double>(n)) return DivisionPlan{n, 0};
    // Here p < n, so j is at most n - 1 and the copy after First exists whenever Fraction is not
    // 0. For q = 4, k = 1, n = 10, p is 2.5: copy 2 moved halfway to copy 3.
    const auto j = static_cast<int64_t>(p);
    if (q == 2) {
        // With n = 4, j is 2 and the point lies between copies 2 and 3; with n = 5, j is again 2
        // and the middle copy is 3.
        if (n % 2 == 0 && j >= 1) return DivisionPlan{j, 0.5};
        return DivisionPlan{n % 2 != 0 ? j + 1 : 1, 0};
    }
    return DivisionPlan{j, p - static_cast<double>(j)};
}

ValueTotals TotalsOfRuns(std::span<const ValueRun> runs, double missingWeight) {
    ValueTotals t;
    t.MissingWeight = missingWeight;
    CompensatedSum weight;
    for (const auto& run : runs) {
        weight.Add(run.Weight);
        t.ValidCases += run.Cases;
        t.ValueSum += run.Weight * run.Value;
        if (run.Stored > 0) {
            t.StoredCount += run.Stored;
            // Ascending runs make the first one with copies the minimum and the last one the
            // maximum.
            if (!t.Minimum) t.Minimum = run.Value;
            t.Maximum = run.Value;
        }
    }
    t.ValidWeight = weight.Value();
    if (t.ValidWeight > 0) t.Mean = t.ValueSum / t.ValidWeight;
    for (const auto& run : runs) {
        const double d = run.Value - t.Mean;
        t.Squares += run.Weight * d * d;
    }
    return t;
}

// Cases may come in any order, so the extremes are compared here, unlike in TotalsOfRuns.
void RunningTotals::Add(double value, double weight) {
    ValueTotals& t = totals_;
    t.ValidCases += 1;
    t.ValueSum += weight * value;
    const int64_t copies = StoredCopies(weight);
    if (copies > 0) {
        t.StoredCount += copies;
        if (!t.Minimum || value < *t.Minimum) t.Minimum = value;
        if (!t.Maximum || value > *t.Maximum) t.Maximum = value;
    }
    validWeight_.Add(weight);
    t.ValidWeight = validWeight_.Value();
    if (!(t.ValidWeight > 0)) return;
    const double d = value - t.Mean;
    t.Mean += weight * d / t.ValidWeight;
    // One factor uses the old mean and the other the new, so the mean must move first. Values 2
    // and 4 of weight 1: d = 2, the mean becomes 3 and Squares grows by 2 * 1 = 2.
    t.Squares += weight * d * (value - t.Mean);
}

OrderedMeasures::OrderedMeasures(const ValueTotals& t, const MeasureOptions& options) : options_(options) {
    DescriptiveMeasures& m = m_;
    m.ValidWeight = t.ValidWeight;
    m.MissingWeight = t.MissingWeight;
    m.ValidCases = t.ValidCases;
    m.StoredCount = t.StoredCount;
    if (options.IleCount >= 2)
        m.IleValues.assign(static_cast<std::size_t>(options.IleCount - 1), std::nullopt);
    m.ExtraQuantiles.assign(options.ExtraQuantileRequests.size(), std::nullopt);
    const double w = t.ValidWeight;
    if (!(w > 0)) return;

    m.ValueSum = t.ValueSum;
    m.MeanValue = t.Mean;
    const double variance = t.Squares / w;
    m.Variance = variance > 0 ? variance : 0;
    m.StdDeviation = std::sqrt(*m.Variance);
    if (w > 1) {
        const double unbiased = t.Squares / (w - 1);
        m.UnbiasedVariance = unbiased > 0 ? unbiased : 0;
        m.UnbiasedStdDeviation = std::sqrt(*m.UnbiasedVariance);
        // The correction applies only to a sample from a population at least
        // as large as the sample; otherwise this variable goes without it.
        const double population = options.PopulationSize;
        if (*m.StdDeviation == 0) {
            m.StdError = 0;
        } else if (population > 0 && population >= w) {
            // A sample weight of 100 from a population of 400 scales the error by sqrt(0.75),
            // about 0.87.
            m.StdError = *m.UnbiasedStdDeviation / std::sqrt(w) * std::sqrt(1 - w / population);
            m.StdErrorCorrected = true;
        } else {
            m.StdError = *m.UnbiasedStdDeviation / std::sqrt(w);
        }
    }
    if (m.StoredCount < 1) return;
    m.MinimumValue = t.Minimum;
    m.MaximumValue = t.Maximum;

    // The copies every division point reads.
    std::vector<QuantileRequest> requests = options.ExtraQuantileRequests;
    for (int k = 1; k < options.IleCount; ++k)
        requests.push_back({static_cast<double>(options.IleCount), k * 1.0});
    for (int k = 1; k <= 3; ++k)
        requests.push_back({4, k * 1.0});
    requests.push_back({2, 1});
    for (const auto& request : requests) {
        const auto plan = PlanDivisionPoint(request.Divisions, request.Point, m.StoredCount);
        if (!plan) continue;
        wanted_.push_back({plan->First, 0});
        if (plan->Fraction != 0) wanted_.push_back({plan->First + 1, 0});
    }
    // Add walks this list once and ValueAt searches it by halves, so it must be ascending. For n =
    // 10 the quartiles and the median need copies 2, 3, 5, 6, 7 and 8.
    std::sort(wanted_.begin(), wanted_.end(),
              [](const Wanted& a, const Wanted& b) { return a.Position < b.Position; });
    wanted_.erase(std::unique(wanted_.begin(), wanted_.end(),
                              [](const Wanted& a, const Wanted& b) { return a.Position == b.Position; }),
                  wanted_.end());
}

void OrderedMeasures::Add(const ValueRun& run) {
    DescriptiveMeasures& m = m_;
    if (run.Stored <= 0 || m.StoredCount < 1) return;
    const double x = run.Value;
    const int64_t n = m.StoredCount;
    const int64_t first = position_ + 1;
    const int64_t last = position_ + run.Stored;
    position_ = last;
    m.DistinctCount += 1;
    // The run covers positions first to last, so one run can answer several wanted positions, all
    // with the same value.
    while (nextWanted_ < wanted_.size() && wanted_[nextWanted_].Position <= last)
        wanted_[nextWanted_++].Value = x;

    // Mode: the smallest of the most frequent values, the next one as
    // frequent, and a third one makes the variable multi-modal.
    if (n > 1) {
        // The strict comparison keeps the smallest value on a tie, since runs ascend. A higher
        // count discards the ties found for the lower one.
        if (run.Stored > m.ModeCount) {
            m.ModeValue = x;
            m.ModeCount = run.Stored;
            m.SecondMode.reset();
            m.SecondModeCount = 0;
            m.MultiModal = false;
        } else if (run.Stored == m.ModeCount) {
            if (m.SecondModeCount == 0) {
                m.SecondMode = x;
                m.SecondModeCount = run.Stored;
            } else {
                m.MultiModal = true;
            }
        }
    } else {
        m.ModeValue = x;
    }

    const double sd = m.StdDeviation.value_or(0);
    if (sd == 0) return;
    const auto c = static_cast<double>(run.Stored);
    const double d = x - *m.MeanValue;
    cubed_ += c * d * d * d;
    fourth_ += c * d * d * d * d;
    // The distance to the empirical distribution is largest at the first or
    // the last copy of a run.
    const double p = NormalDistributionApprox(d / sd);
    const auto nd = static_cast<double>(n);
    for (int64_t i : {first, last}) {
        const auto di = static_cast<double>(i);
        // The empirical curve jumps at each copy, so both sides are compared. Copies 3 to 5 of 10
        // test p against 0.2, 0.3, 0.4 and 0.5.
        largest_ = std::max({largest_, std::abs(di / nd - p), std::abs(p - (di - 1) / nd)});
    }
}

// The position must be one the constructor collected; the result of the search is read without a
// check.
double OrderedMeasures::ValueAt(int64_t position) const {
    const auto it = std::lower_bound(wanted_.begin(), wanted_.end(), position,
                                     [](const Wanted& w, int64_t p) { return w.Position < p; });
    return it->Value;
}

std::optional<double> OrderedMeasures::Point(const QuantileRequest& request) const {
    const auto plan = PlanDivisionPoint(request.Divisions, request.Point, m_.StoredCount);
    if (!plan) return std::nullopt;
    const double a = ValueAt(plan->First);
    if (plan->Fraction == 0) return a;
    // Copies of 10 and 14 with Fraction 0.5 give 12.
    return a + (ValueAt(plan->First + 1) - a) * plan->Fraction;
}

DescriptiveMeasures OrderedMeasures::Finish() {
    DescriptiveMeasures& m = m_;
    // Until the runs have supplied all the stored copies, some wanted positions may be unfilled,
    // so the quantiles and shape measures stay empty.
    if (m.StoredCount < 1 || position_ < m.StoredCount) return m;
    for (int k = 1; k < options_.IleCount; ++k)
        m.IleValues[static_cast<std::size_t>(k - 1)] =
            Point({static_cast<double>(options_.IleCount), k * 1.0});
    for (int k = 1; k <= 3; ++k)
        m.QuartileValues[static_cast<std::size_t>(k - 1)] = Point({4, k * 1.0});
    m.MedianValue = Point({2, 1});
    for (std::size_t i = 0; i < options_.ExtraQuantileRequests.size(); ++i)
        m.ExtraQuantiles[i] = Point(options_.ExtraQuantileRequests[i]);
    const double sd = m.StdDeviation.value_or(0);
    if (sd != 0) {
        const auto nd = static_cast<double>(m.StoredCount);
        const double rootN = std::sqrt(nd);
        m.LargestDeviation = largest_;
        m.NormalityStatistic = largest_ * (rootN - 0.01 + 0.85 / rootN);
        // The sums run over n stored copies and are divided by n, while the deviation comes from
        // the exact weights.
        m.Skewness = (cubed_ / nd) / (sd * sd * sd);
        m.Kurtosis = (fourth_ / nd) / (*m.Variance * *m.Variance);
    }
    return m;
}

DescriptiveMeasures ComputeDescriptiveMeasures(std::span<const ValueRun> runs, double missingWeight,
                                               const MeasureOptions& options) {
    // The totals need a full pass of their own, because the shape sums need the final mean and
    // deviation from the first run on.
    OrderedMeasures measures(TotalsOfRuns(runs, missingWeight), options);
    for (const auto& run : runs)
        measures.Add(run);
    return measures.Finish();
}

std::optional<ConfidenceInterval> MeanConfidenceInterval(const DescriptiveMeasures& measures, int percent) {
    if (!measures.StdError || !measures.MeanValue) return std::nullopt;
    const double w = measures.ValidWeight;
    // Any percent other than 99 is treated as 95.
    const double alpha = percent == 99 ? 0.01 : 0.05;
    double multiplier = percent == 99 ? 2.575 : 1.96;
    if (!(w > 20)) {
        const auto t = FindCriticalT(alpha, w - 1);
        if (!t) return std::nullopt;
        multiplier = *t;
    }
    // A mean of 50 with standard error 2 and weight 100 gives 46.08 to 53.92 at 95 percent.
    const double half = multiplier * *measures.StdError;
    return ConfidenceInterval{*measures.MeanValue - half, *measures.MeanValue + half};
}
