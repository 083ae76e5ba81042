#pragma once
// The eighteen statistics of one group's values of one variable, and the
// fitting of a result into a fixed-width output field.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum AggregateStatistic : int {
    kStatMinimum = 1,
    kStatMaximum,
    kStatRange,
    kStatSum,
    kStatMean,
    kStatMedian,
    kStatMode,
    kStatBiasedVariance,
    kStatBiasedSd,
    kStatStandardError,
    kStatCi95Range,
    kStatCi99Range,
    kStatUnbiasedVariance,
    kStatUnbiasedSd,
    kStatSkewness,
    kStatKurtosis,
    kStatValidCases,
    kStatResponsePercent,
};
inline constexpr int kStatisticCount = 18;

// A statistic that cannot be computed; written as a blank field.
inline constexpr double kMissingStatistic = -9999999999.0;

// The statistic's display name ("Mean", "Biased Variance"); empty outside 1..18.
std::string_view StatisticName(int statistic);

// The numeric value of an aggregated field: only a field that is a number
// from its first to its last non-blank character counts (" -1.5", "12");
// blank fields and text such as "*", "$5" or "N/A" are invalid.
bool AggregateValue(std::string_view field, double& value);

struct AggregateGroupStatistics {
    std::array<double, kStatisticCount + 1> Values{}; // entries 1..18
    int64_t ValidCount = 0;
    int64_t InvalidCount = 0;
};

// The statistics of `values` (the valid values of a group, in any order) with
// `invalidCount` invalid fields beside them. The median and the mode are
// computed only when `withOrder` (they need the values sorted; `values` is
// then left sorted). Variance and the moments are taken about the mean in a
// second pass, so large values with a small spread keep their precision.
AggregateGroupStatistics ComputeStatistics(std::vector<double>& values, int64_t invalidCount, bool withOrder);
// The same without the median and the mode, for values kept in pieces (read
// in the order of the pieces, so the figures equal those of one vector).
AggregateGroupStatistics ComputeStatistics(std::span<const std::span<const double>> pieces,
                                           int64_t invalidCount);

// `value` written into exactly `width` characters with `decimals` decimals
// (-1: as many as its shortest text has), dropping decimals until it fits;
// `width` blanks when it does not fit even without decimals (`overflow` is
// then set).
std::string FormatResult(double value, int width, int decimals, bool* overflow = nullptr);
