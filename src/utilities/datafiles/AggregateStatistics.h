#pragma once
// The eighteen statistics of one group's values of one variable, and the
// fitting of a result into a fixed-width output field.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// A field that is a plain decimal from its first to its last non-blank
// character ("-1.5", "12", ".25") with 1 to 15 digits: its sign, its digits
// as one whole number and how many of them follow the point.
inline bool AggregatePlainDecimal(std::string_view field, bool& negative, uint64_t& digits,
                                  ptrdiff_t& decimals) {
    const char* p = field.data();
    const char* end = p + field.size();
    while (p < end && *p == ' ')
        ++p;
    while (end > p && end[-1] == ' ')
        --end;
    negative = p < end && *p == '-';
    const char* q = p + (negative ? 1 : 0);
    const char* whole = q;
    digits = 0;
    while (q < end && static_cast<unsigned char>(*q - '0') < 10)
        digits = digits * 10 + static_cast<unsigned char>(*q++ - '0');
    ptrdiff_t count = q - whole;
    decimals = 0;
    if (q < end && *q == '.') {
        const char* fraction = ++q;
        while (q < end && static_cast<unsigned char>(*q - '0') < 10)
            digits = digits * 10 + static_cast<unsigned char>(*q++ - '0');
        decimals = q - fraction;
        count += decimals;
    }
    return q == end && count > 0 && count <= 15;
}

// The numeric value of an aggregated field: only a field that is a number
// from its first to its last non-blank character counts (" -1.5", "12");
// blank fields and text such as "*", "$5" or "N/A" are invalid.
inline bool AggregateValue(std::string_view field, double& value) {
    bool negative = false;
    uint64_t digits = 0;
    ptrdiff_t decimals = 0;
    // At most 15 digits: the whole number and the power of ten are exact
    // doubles, so the one division rounds correctly and the value equals the
    // general reading's.
    if (AggregatePlainDecimal(field, negative, digits, decimals)) {
        const double x = static_cast<double>(digits) / kAggregateTens[decimals];
        value = negative ? -x : x;
        return true;
    }
    return AggregateValueGeneral(field, value);
}

// How a field was read for the group sums: not a number, a whole number of
// units of the variable's last decimal place, or any other number.
enum class AggregateReading { Invalid, Units, Other };

// Units (below 2^40 in size, so that sums of their squares cannot overflow)
// are counted exactly; their value is units / 10^scale.
inline constexpr int64_t kAggregateUnitLimit = int64_t{1} << 40;

// The field read as AggregateValue reads it: as `units` of 10^-`scale`
// (0..15) when it is a plain decimal with no more decimals than that, else as
// the number `value`.
inline AggregateReading AggregateReadUnits(std::string_view field, int scale, int64_t& units, double& value) {
    bool negative = false;
    uint64_t digits = 0;
    ptrdiff_t decimals = 0;
    if (AggregatePlainDecimal(field, negative, digits, decimals)) {
        if (decimals <= scale) {
            const uint64_t step = static_cast<uint64_t>(kAggregateTens[scale - decimals]);
            if (digits < static_cast<uint64_t>(kAggregateUnitLimit) / step) {
                const int64_t whole = static_cast<int64_t>(digits * step);
                units = negative ? -whole : whole;
                return AggregateReading::Units;
            }
        }
        const double x = static_cast<double>(digits) / kAggregateTens[decimals];
        value = negative ? -x : x;
        return AggregateReading::Other;
    }
    return AggregateValueGeneral(field, value) ? AggregateReading::Other : AggregateReading::Invalid;
}

// The units of a field of `width` (4..8) bytes as a numeric format of
// `decimals` (0..width - 2) decimals writes it: digits ending at the field's
// end, the point `decimals` places before it and blanks in front. Read with
// whole-word steps and no branch on the characters (the count of leading
// blanks changes from value to value); false for any other field.
[[gnu::always_inline]] inline bool AggregateWordUnits(const char* field, size_t width, int decimals,
                                                      int64_t& units) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    // The field in the top bytes of a word (its first character in the
    // lowest of them), blanks below it.
    uint32_t head = 0;
    uint32_t tail = 0;
    std::memcpy(&head, field, 4);
    std::memcpy(&tail, field + width - 4, 4);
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
    if (!formed) return false;
    v -= kOnes * '0';
    v = (v * 10) + (v >> 8);
    v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
         (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
        32;
    units = static_cast<int64_t>(v);
    return true;
}

// AggregateReadUnits with `decimals` (0..15) as the scale, taking the fields
// a numeric format of `decimals` decimals writes word-wise (see
// AggregateWordUnits); the same results for every field.
[[gnu::always_inline]] inline AggregateReading AggregateFormattedUnits(std::string_view field, int decimals,
                                                                       int64_t& units, double& value) {
    if constexpr (std::endian::native == std::endian::little) {
        const size_t width = field.size();
        if (width >= 4 && width <= 8 && decimals >= 0 && static_cast<size_t>(decimals) + 2 <= width &&
            AggregateWordUnits(field.data(), width, decimals, units))
            return AggregateReading::Units;
    }
    return AggregateReadUnits(field, decimals, units, value);
}

// The same for fields of `Width` bytes and `Decimals` decimals known when
// compiling, so that the word steps are fixed.
template <size_t Width, int Decimals>
[[gnu::always_inline]] inline AggregateReading AggregateFixedUnits(std::string_view field, int64_t& units,
                                                                   double& value) {
    static_assert(Width >= 4 && Width <= 8 && Decimals >= 0 && Decimals + 2 <= static_cast<int>(Width));
    if constexpr (std::endian::native == std::endian::little) {
        if (field.size() == Width && AggregateWordUnits(field.data(), Width, Decimals, units))
            return AggregateReading::Units;
    }
    return AggregateReadUnits(field, Decimals, units, value);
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

// The sums of a group's values taken as they are read, from which every
// statistic but the median, the mode, the skewness and the kurtosis follows
// without keeping the values. Values read as units of the variable's last
// decimal place are summed as whole numbers, exactly: the mean and the
// spread about it come out as the nearest doubles to the true figures,
// however many values there are and however large they are beside their
// spread. Other values (more decimals than the format's, exponents) are
// summed about their own running mean and joined to the exact part when the
// group ends.
class AggregateMoments {
public:
    // Units are of 10^-`scale` (0..15).
    AggregateMoments() = default;
    explicit AggregateMoments(int scale) : scale_(scale) {}

    // A value of `units` / 10^scale, |units| below kAggregateUnitLimit.
    void AddUnits(int64_t units) {
        ++count_;
        sum_ += units;
        squares_ += static_cast<__int128>(units) * units;
        lo_ = std::min(lo_, units);
        hi_ = std::max(hi_, units);
    }
    // Any other value.
    void AddOther(double x);
    void Clear() { *this = AggregateMoments(scale_); }

    // The statistics of the values added, with `invalidCount` invalid fields
    // beside them; the median, the mode, the skewness and the kurtosis are
    // left blank (see ComputeStatistics).
    AggregateGroupStatistics Statistics(int64_t invalidCount) const;

private:
    int scale_ = 0;
    // The units: their count, sum, sum of squares, minimum and maximum (the
    // sums cannot overflow below 2^47 values).
    int64_t count_ = 0;
    __int128 sum_ = 0;
    __int128 squares_ = 0;
    int64_t lo_ = kAggregateUnitLimit;
    int64_t hi_ = -kAggregateUnitLimit;
    // The other values: their count, sum, running mean (less the first of
    // them), sum of squared deviations from it, minimum and maximum.
    int64_t otherCount_ = 0;
    double otherShift_ = 0;
    long double otherSum_ = 0;
    long double otherMean_ = 0;
    long double otherSquares_ = 0;
    double otherLo_ = 0;
    double otherHi_ = 0;
};

// `value` written into exactly `width` characters with `decimals` decimals
// (-1: as many as its shortest text has), dropping decimals until it fits;
// `width` blanks when it does not fit even without decimals (`overflow` is
// then set).
std::string FormatResult(double value, int width, int decimals, bool* overflow = nullptr);
