/*
 * Walks the distinct values of one field in ascending order while holding no more than a set
 * number of them, by reading the cases again for one stretch of the range after another.
 * ReadTotals supplies the minimum and maximum that ReadRuns needs; ReadRuns hands that closed
 * range to ReadRange, which counts cases per bucket, joins neighbouring buckets into slices and
 * tallies a slice per pass. The passes share Pass, which counts them and keeps the reason of a
 * failed read in error_. A false return ends the walk, but runs already handed out stay handed
 * out.
 */
#include "analysis/procedures/descriptives/RangePasses.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "analysis/procedures/descriptives/ValueTally.h"

namespace {

constexpr int kBuckets = 65536;

// A value range cut into equal buckets; the last bucket holds the top of a
// closed range.
class Buckets {
public:
    Buckets(double low, double high, bool closed) : low_(low), high_(high), closed_(closed) {
        width_ = (high - low) / kBuckets;
    }
    bool Holds(double x) const { return x >= low_ && (x < high_ || (closed_ && x == high_)); }
    double Edge(int b) const { return b >= kBuckets ? high_ : low_ + b * width_; }
    // Division can round a value into the neighbour of its bucket, so the two loops move b until
    // it agrees with Edge. Slices are cut at Edge, and a value counted on the wrong side would
    // make a slice hold other cases than were counted for it. With 0 to 131072 the width is 2: 5
    // gives floor(2.5) = 2, and 131072 gives 65536, clamped to 65535.
    int Of(double x) const {
        int b = width_ > 0
                    ? static_cast<int>(std::clamp(std::floor((x - low_) / width_), 0.0, kBuckets - 1.0))
                    : 0;
        while (b > 0 && x < Edge(b))
            --b;
        while (b < kBuckets - 1 && x >= Edge(b + 1))
            ++b;
        return b;
    }
    bool Closed() const { return closed_; }

private:
    double low_;
    double high_;
    bool closed_;
    double width_ = 0;
};

} // namespace

RangePasses::RangePasses(RangePassSource source, std::size_t budget)
    : source_(std::move(source)), budget_(std::max<std::size_t>(budget, 2)) {}

bool RangePasses::Pass(const std::function<void(double value, double weight)>& each,
                       const std::function<void(double weight)>& missing) {
    ++passes_;
    CaseReader cases(source_.Cases);
    if (!cases.Open()) {
        error_ = cases.Error();
        return false;
    }
    while (cases.Next()) {
        if (const auto value = ReadFieldValue(cases.FieldAt(source_.Field)))
            each(*value, cases.Weight());
        else if (missing)
            missing(cases.Weight());
    }
    if (cases.End() == CaseEnd::Failed) {
        error_ = cases.Error();
        return false;
    }
    // A stop returns false too but leaves error_ as it was.
    return cases.End() == CaseEnd::Finished;
}

bool RangePasses::ReadTotals(ValueTotals& totals) {
    RunningTotals running;
    if (!Pass([&](double value, double weight) { running.Add(value, weight); },
              [&](double weight) { running.AddMissing(weight); }))
        return false;
    totals = running.Totals();
    return true;
}

bool RangePasses::ReadRuns(const ValueTotals& totals, const std::function<void(const ValueRun&)>& take) {
    if (totals.StoredCount < 1 || !totals.Minimum || !totals.Maximum) return true;
    return ReadRange(*totals.Minimum, *totals.Maximum, true, take);
}

bool RangePasses::ReadRange(double low, double high, bool closed,
                            const std::function<void(const ValueRun&)>& take) {
    const Buckets buckets(low, high, closed);

    // The values of [from, to) (closed: to included), held at most `budget_`
    // at a time; false in `fits` when there were more.
    const auto tallySlice = [&](double from, double to, bool closedSlice, bool& fits) {
        std::unordered_map<double, ValueRun> values;
        fits = true;
        const bool ok = Pass([&](double value, double weight) {
            const int64_t copies = StoredCopies(weight);
            if (copies < 1 || !fits) return;
            if (!(value >= from && (value < to || (closedSlice && value == to)))) return;
            auto it = values.find(value);
            if (it == values.end()) {
                // One distinct value too many gives the slice up. The pass still runs to its end,
                // but later cases are turned away.
                if (values.size() >= budget_) {
                    fits = false;
                    values.clear();
                    return;
                }
                it = values.emplace(value, ValueRun{value, 0, 0, 0}).first;
            }
            it->second.Weight += weight;
            it->second.Stored += copies;
            it->second.Cases += 1;
        });
        if (!ok || !fits) return ok;
        std::vector<ValueRun> runs;
        runs.reserve(values.size());
        for (const auto& entry : values)
            runs.push_back(entry.second);
        values.clear();
        // The map has no order. Runs go out only here, after the slice was read whole and fitted,
        // so a slice that is cut finer has handed out nothing and no value comes twice.
        std::sort(runs.begin(), runs.end(),
                  [](const ValueRun& a, const ValueRun& b) { return a.Value < b.Value; });
        for (const auto& run : runs)
            take(run);
        return true;
    };

    if (!(high > low)) {
        bool fits = true;
        return tallySlice(low, high, true, fits);
    }

    // How many cases with stored copies fall into each bucket.
    std::vector<int64_t> counts(kBuckets, 0);
    if (!Pass([&](double value, double weight) {
            if (StoredCopies(weight) >= 1 && buckets.Holds(value))
                ++counts[static_cast<std::size_t>(buckets.Of(value))];
        }))
        return false;

    // Slices of whole buckets holding at most `budget_` cases.
    int first = 0;
    while (first < kBuckets) {
        int last = first;
        // The first bucket is taken whatever it holds. With a budget of 100 and counts 60, 30 and
        // 20 the slice is the first two buckets (90 cases), and the third opens the next one.
        auto held = static_cast<std::size_t>(counts[static_cast<std::size_t>(first)]);
        while (last + 1 < kBuckets &&
               held + static_cast<std::size_t>(counts[static_cast<std::size_t>(last + 1)]) <= budget_) {
            ++last;
            held += static_cast<std::size_t>(counts[static_cast<std::size_t>(last)]);
        }
        const double from = buckets.Edge(first);
        const double to = buckets.Edge(last + 1);
        const bool closedSlice = closed && last == kBuckets - 1;
        if (held > 0) {
            bool fits = true;
            if (!tallySlice(from, to, closedSlice, fits)) return false;
            // One bucket with more distinct values than the budget: its range
            // is read again, cut finer.
            if (!fits && !ReadRange(from, to, closedSlice, take)) return false;
        }
        first = last + 1;
    }
    return true;
}
