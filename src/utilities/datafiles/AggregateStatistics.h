#pragma once
// The eighteen statistics of one group's values of one variable, and the
// fitting of a result into a fixed-width output field.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// AggregateValue for any field; AggregateValue itself takes the common plain
// decimals inline, as the aggregation reads millions of them.
bool AggregateValueGeneral(std::string_view field, double& value);

inline constexpr double kAggregateTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The numeric value of an aggregated field: only a field that is a number
// from its first to its last non-blank character counts (" -1.5", "12");
// blank fields and text such as "*", "$5" or "N/A" are invalid.
inline bool AggregateValue(std::string_view field, double& value) {
    const char* p = field.data();
    const char* end = p + field.size();
    while (p < end && *p == ' ')
        ++p;
    while (end > p && end[-1] == ' ')
        --end;
    const bool negative = p < end && *p == '-';
    const char* q = p + (negative ? 1 : 0);
    const char* whole = q;
    uint64_t digits = 0;
    while (q < end && static_cast<unsigned char>(*q - '0') < 10)
        digits = digits * 10 + static_cast<unsigned char>(*q++ - '0');
    ptrdiff_t count = q - whole;
    ptrdiff_t decimals = 0;
    if (q < end && *q == '.') {
        const char* fraction = ++q;
        while (q < end && static_cast<unsigned char>(*q - '0') < 10)
            digits = digits * 10 + static_cast<unsigned char>(*q++ - '0');
        decimals = q - fraction;
        count += decimals;
    }
    // At most 15 digits: the whole number and the power of ten are exact
    // doubles, so the one division rounds correctly and the value equals the
    // general reading's.
    if (q == end && count > 0 && count <= 15) {
        const double x = static_cast<double>(digits) / kAggregateTens[decimals];
        value = negative ? -x : x;
        return true;
    }
    return AggregateValueGeneral(field, value);
}

// AggregateValue for a field of at most 8 bytes that a numeric format of
// `decimals` decimals wrote: digits ending at the field's end, the point
// `decimals` places before it, blanks in front. Such a field is read with
// whole-word steps and no branch on its characters (the count of leading
// blanks changes from value to value); any other field is read by
// AggregateValue, with the same results.
[[gnu::always_inline]] inline bool AggregateFormattedValue(std::string_view field, int decimals,
                                                           double& value) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const size_t width = field.size();
    if constexpr (std::endian::native == std::endian::little) {
        if (width >= 4 && width <= 8 && decimals >= 0 && static_cast<size_t>(decimals) + 2 <= width) {
            // The field in the top bytes of a word (its first character in the
            // lowest of them), blanks below it.
            uint32_t head = 0;
            uint32_t tail = 0;
            std::memcpy(&head, field.data(), 4);
            std::memcpy(&tail, field.data() + width - 4, 4);
            uint64_t v = head | (uint64_t{tail} << (8 * (width - 4)));
            if (width < 8) v = (v << (8 * (8 - width))) | (kOnes * ' ' >> (8 * width));
            // The point where the format puts it.
            bool formed = true;
            if (decimals > 0) {
                // The point out, what stands before it moved up one byte.
                const unsigned at = 7 - static_cast<unsigned>(decimals);
                formed = formed && static_cast<unsigned char>(v >> (8 * at)) == '.';
                const uint64_t below = (uint64_t{1} << (8 * at)) - 1;
                v = ((v & below) << 8) | (v & ~(below | (below + 1) * 0xFF)) | ' ';
            }
            // Leading blanks become zeros; blanks anywhere else do not.
            const uint64_t y = v ^ (kOnes * ' ');
            const uint64_t blanks = ~(((y & ~kHigh) + ~kHigh) | y | ~kHigh);
            const uint64_t blankBytes = (blanks >> 7) * 0xFF;
            // The decimals (or the last character) are no blanks.
            const uint64_t decimalBytes = ~uint64_t{0} << (8 * (8 - std::max(decimals, 1)));
            formed = formed && (blankBytes & (blankBytes + 1)) == 0 && (blanks & decimalBytes) == 0;
            v |= blanks >> 3;
            formed = formed && (v & (kOnes * 0xF0)) == kOnes * 0x30 &&
                     (((v & (kOnes * 0x0F)) + kOnes * 6) & (kOnes * 0xF0)) == 0;
            if (formed) {
                v -= kOnes * '0';
                v = (v * 10) + (v >> 8);
                v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
                     (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
                    32;
                value = static_cast<double>(v) / kAggregateTens[decimals];
                return true;
            }
        }
    }
    return AggregateValue(field, value);
}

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
// Sum, minimum and maximum taken as the values are read, in reading order.
struct AggregateRunningSums {
    int64_t Count = 0;
    double First = 0;
    double Sum = 0;
    double Lo = 0;
    double Hi = 0;
    void Add(double x) {
        if (Count++ == 0) First = Lo = Hi = x;
        Sum += x;
        Lo = std::min(Lo, x);
        Hi = std::max(Hi, x);
    }
};

// The same without the median and the mode, for values kept in pieces whose
// running sums were taken as they were read (the pieces are read in order,
// so the figures equal those of one vector).
AggregateGroupStatistics ComputeStatistics(const AggregateRunningSums& sums,
                                           std::span<const std::span<const double>> pieces,
                                           int64_t invalidCount);

// `value` written into exactly `width` characters with `decimals` decimals
// (-1: as many as its shortest text has), dropping decimals until it fits;
// `width` blanks when it does not fit even without decimals (`overflow` is
// then set).
std::string FormatResult(double value, int width, int decimals, bool* overflow = nullptr);
