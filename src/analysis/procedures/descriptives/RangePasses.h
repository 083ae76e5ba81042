#pragma once
// A variable with more distinct values than the run may hold is read from
// the data file again, in passes: one for its totals, one for a histogram of
// how many cases fall into each part of its range, and one for each slice of
// the range that holds few enough cases, whose values then go in ascending
// order to the ordered measures and the charts. A slice that proves to hold
// too many distinct values is split further. The printed results are the
// same as from the values held whole; the memory taken stays within the
// budget whatever the size of the file.

#include <cstddef>
#include <functional>
#include <string>

#include "analysis/procedures/CaseReader.h"
#include "analysis/stats/DescriptiveMeasures.h"

struct RangePassSource {
    // The data file, its weights and the stop (polled between records).
    CaseSource Cases;
    DataField Field;
};

class RangePasses {
public:
    // `budget`: the most distinct values held at a time.
    RangePasses(RangePassSource source, std::size_t budget);

    // The variable's totals (one pass). False when the data file could not
    // be read (Error) or a stop was asked for.
    bool ReadTotals(ValueTotals& totals);

    // The runs with stored copies in ascending order, to `take`, in slices.
    bool ReadRuns(const ValueTotals& totals, const std::function<void(const ValueRun&)>& take);

    const std::string& Error() const { return error_; }
    int PassCount() const { return passes_; }

private:
    // One pass over the records: `each` gets a valid value and its weight.
    bool Pass(const std::function<void(double value, double weight)>& each,
              const std::function<void(double weight)>& missing = {});
    bool ReadRange(double low, double high, bool closed, const std::function<void(const ValueRun&)>& take);

    RangePassSource source_;
    std::size_t budget_;
    std::string error_;
    int passes_ = 0;
};
