#include "analysis/stats/DescriptiveMeasures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "analysis/stats/Probability.h"

namespace {

// Searches are cut off here; a normal search takes well under a hundred steps.
constexpr int kMaxSearchSteps = 1000000;

// Position -> value over the stored copies of ascending runs.
class StoredPositions {
public:
    explicit StoredPositions(std::span<const ValueRun> runs) {
        int64_t total = 0;
        for (const auto& run : runs) {
            if (run.Stored <= 0) continue;
            total += run.Stored;
            ends_.push_back(total);
            values_.push_back(run.Value);
        }
    }
    int64_t Count() const { return ends_.empty() ? 0 : ends_.back(); }
    double At(int64_t position) const {
        const auto it = std::lower_bound(ends_.begin(), ends_.end(), position);
        return values_[static_cast<std::size_t>(it - ends_.begin())];
    }

private:
    std::vector<int64_t> ends_; // last position of each run
    std::vector<double> values_;
};

std::optional<double> Quantile(const StoredPositions& stored, double q, double k) {
    return DivisionPoint(q, k, stored.Count(), [&](int64_t p) { return stored.At(p); });
}

void AddModeAndShape(std::span<const ValueRun> runs, DescriptiveMeasures& m) {
    const int64_t n = m.StoredCount;
    const double mean = *m.MeanValue;
    const double sd = m.StdDeviation.value_or(0);
    double cubed = 0, fourth = 0, largest = 0;
    int64_t position = 0;
    for (const auto& run : runs) {
        if (run.Stored <= 0) continue;
        const double x = run.Value;
        const auto c = static_cast<double>(run.Stored);
        if (n > 1) {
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
        }
        if (sd != 0) {
            const double d = x - mean;
            cubed += c * d * d * d;
            fourth += c * d * d * d * d;
            // The distance to the empirical distribution is largest at the
            // first or last copy of a run.
            const double p = NormalDistributionApprox(d / sd);
            const auto nd = static_cast<double>(n);
            const int64_t first = position + 1;
            const int64_t last = position + run.Stored;
            for (int64_t i : {first, last}) {
                const auto di = static_cast<double>(i);
                largest = std::max({largest, std::abs(di / nd - p), std::abs(p - (di - 1) / nd)});
            }
        }
        position += run.Stored;
    }
    if (n == 1) m.ModeValue = m.MinimumValue;
    if (sd != 0) {
        const auto nd = static_cast<double>(n);
        const double rootN = std::sqrt(nd);
        m.LargestDeviation = largest;
        m.NormalityStatistic = largest * (rootN - 0.01 + 0.85 / rootN);
        m.Skewness = (cubed / nd) / (sd * sd * sd);
        m.Kurtosis = (fourth / nd) / (*m.Variance * *m.Variance);
    }
}

} // namespace

int64_t StoredCopies(double weight) {
    const double copies = std::trunc(weight + 0.5);
    if (!(copies >= 1)) return 0;
    if (copies >= 9.0e18) return INT64_MAX;
    return static_cast<int64_t>(copies);
}

std::vector<ValueRun> MergeValueRuns(std::vector<ValueRun> entries) {
    std::sort(entries.begin(), entries.end(),
              [](const ValueRun& a, const ValueRun& b) { return a.Value < b.Value; });
    std::vector<ValueRun> runs;
    for (const auto& entry : entries) {
        if (!runs.empty() && runs.back().Value == entry.Value) {
            runs.back().Weight += entry.Weight;
            runs.back().Stored += entry.Stored;
            runs.back().Cases += entry.Cases;
        } else {
            runs.push_back(entry);
        }
    }
    return runs;
}

std::optional<double> DescriptiveMeasures::Range() const {
    if (!MinimumValue || !MaximumValue) return std::nullopt;
    return *MaximumValue - *MinimumValue;
}

double NormalDistributionApprox(double z) {
    const double density = 0.398942280401432 * std::exp(-z * z / 2);
    const double t = 1 / (1 + 0.33267 * std::abs(z));
    double p = 1 - density * (0.436184 * t - 0.120168 * t * t + 0.937298 * t * t * t);
    if (z < 0) p = 1 - p;
    return p;
}

DescriptiveMeasures ComputeDescriptiveMeasures(std::span<const ValueRun> runs, double missingWeight,
                                               const MeasureOptions& options) {
    DescriptiveMeasures m;
    m.MissingWeight = missingWeight;
    double sum = 0;
    for (const auto& run : runs) {
        m.ValidWeight += run.Weight;
        m.ValidCases += run.Cases;
        sum += run.Weight * run.Value;
        if (run.Stored > 0) {
            m.StoredCount += run.Stored;
            m.DistinctCount += 1;
            if (!m.MinimumValue) m.MinimumValue = run.Value;
            m.MaximumValue = run.Value;
        }
    }
    const int ileCount = options.IleCount;
    if (ileCount >= 2) m.IleValues.assign(static_cast<std::size_t>(ileCount - 1), std::nullopt);
    m.ExtraQuantiles.assign(options.ExtraQuantileRequests.size(), std::nullopt);
    const double w = m.ValidWeight;
    if (!(w > 0)) return m;

    m.ValueSum = sum;
    const double mean = sum / w;
    m.MeanValue = mean;
    double squares = 0;
    for (const auto& run : runs) {
        const double d = run.Value - mean;
        squares += run.Weight * d * d;
    }
    const double variance = squares / w;
    m.Variance = variance > 0 ? variance : 0;
    m.StdDeviation = std::sqrt(*m.Variance);
    if (w > 1) {
        const double unbiased = squares / (w - 1);
        m.UnbiasedVariance = unbiased > 0 ? unbiased : 0;
        m.UnbiasedStdDeviation = std::sqrt(*m.UnbiasedVariance);
        // The correction applies only to a sample from a population at least
        // as large as the sample; otherwise this variable goes without it.
        const double population = options.PopulationSize;
        if (*m.StdDeviation == 0) {
            m.StdError = 0;
        } else if (population > 0 && population >= w) {
            m.StdError = *m.UnbiasedStdDeviation / std::sqrt(w) * std::sqrt(1 - w / population);
            m.StdErrorCorrected = true;
        } else {
            m.StdError = *m.UnbiasedStdDeviation / std::sqrt(w);
        }
    }

    if (m.StoredCount < 1) return m;
    const StoredPositions stored(runs);
    for (int k = 1; k < ileCount; ++k)
        m.IleValues[static_cast<std::size_t>(k - 1)] = Quantile(stored, ileCount, k);
    for (int k = 1; k <= 3; ++k)
        m.QuartileValues[static_cast<std::size_t>(k - 1)] = Quantile(stored, 4, k);
    m.MedianValue = Quantile(stored, 2, 1);
    for (std::size_t i = 0; i < options.ExtraQuantileRequests.size(); ++i) {
        const auto& request = options.ExtraQuantileRequests[i];
        m.ExtraQuantiles[i] = Quantile(stored, request.Divisions, request.Point);
    }
    AddModeAndShape(runs, m);
    return m;
}

std::optional<double> FindCriticalT(double alpha, double df) {
    if (!(df >= 1) || !(alpha > 0 && alpha < 1)) return std::nullopt;
    double t0 = 0.0001;
    double step = df >= 3 ? 1 : 5;
    double t = t0;
    int steps = 0;
    while (step >= 0.00005) {
        t = t0;
        while (ProbabilityOfT(t, df) > alpha) {
            t += step;
            if (++steps > kMaxSearchSteps) return std::nullopt;
        }
        t0 = t - step;
        step /= 10;
    }
    return t;
}

std::optional<float> FindCriticalTSingle(double alpha, double df) {
    if (!(df >= 1) || !(alpha >= 0.0001 && alpha <= 0.9999)) return std::nullopt;
    float t0 = 0;
    float step = 1;
    float t = t0;
    int steps = 0;
    while (static_cast<double>(step) >= 0.00005) {
        t = t0;
        while (ProbabilityOfT(static_cast<double>(t), df) > alpha) {
            t += step;
            if (++steps > kMaxSearchSteps) return std::nullopt;
        }
        t0 = t - step;
        step /= 10;
    }
    return t;
}

std::optional<ConfidenceInterval> MeanConfidenceInterval(const DescriptiveMeasures& measures, int percent) {
    if (!measures.StdError || !measures.MeanValue) return std::nullopt;
    const double w = measures.ValidWeight;
    const double alpha = percent == 99 ? 0.01 : 0.05;
    double multiplier = percent == 99 ? 2.575 : 1.96;
    if (!(w > 20)) {
        const auto t = FindCriticalT(alpha, w - 1);
        if (!t) return std::nullopt;
        multiplier = *t;
    }
    const double half = multiplier * *measures.StdError;
    return ConfidenceInterval{*measures.MeanValue - half, *measures.MeanValue + half};
}
