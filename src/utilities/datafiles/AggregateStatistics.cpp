#include "utilities/datafiles/AggregateStatistics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>

#include "base/NumberText.h"

namespace {

constexpr std::array<std::string_view, kStatisticCount + 1> kNames = {
    "",
    "Minimum",
    "Maximum",
    "Range",
    "Sum",
    "Mean",
    "Median",
    "Mode",
    "Biased Variance",
    "Biased SD",
    "Standard Error",
    "95% CI Range",
    "99% CI Range",
    "Unbiased Variance",
    "Unbiased SD",
    "Skewness",
    "Kurtosis",
    "Valid Cases",
    "Response Percent",
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The text of a number as the number-to-text conversion writes it, without
// its leading blank; fixed notation where that conversion would use an
// exponent.
std::string PlainText(double value) {
    std::string text = Str(value);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    if (text.find_first_of("Ee") == std::string::npos) return text;
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.15f", value);
    std::string fixed = buffer;
    if (fixed.find('.') != std::string::npos) {
        while (!fixed.empty() && fixed.back() == '0')
            fixed.pop_back();
        if (!fixed.empty() && fixed.back() == '.') fixed.pop_back();
    }
    if (fixed.rfind("0.", 0) == 0) fixed.erase(0, 1);
    if (fixed.rfind("-0.", 0) == 0) fixed.erase(1, 1);
    return fixed;
}

double RoundDown(double value, int places) {
    const double scale = std::pow(10.0, places);
    const double shifted = Val(Str(value)) + 5.0 * std::pow(10.0, -(places + 1));
    // The product is taken at the fifteen digits of the number text, so that
    // 5.13 x 100 is 513 and not the 512.99... of binary arithmetic.
    return std::floor(RoundToFifteenDigits(shifted * scale)) / scale;
}

std::string RoundedText(double value, int places) {
    if (places == 0) {
        std::string text = PlainText(std::trunc(value));
        return text == "-0" ? "0" : text;
    }
    std::string text = PlainText(value);
    size_t point = text.find('.');
    if (point == std::string::npos) {
        text += '.';
        point = text.size() - 1;
    }
    const size_t digits = text.size() - point - 1;
    if (digits > static_cast<size_t>(places))
        text.resize(point + 1 + static_cast<size_t>(places));
    else
        text.append(static_cast<size_t>(places) - digits, '0');
    return text;
}

} // namespace

std::string_view StatisticName(int statistic) {
    if (statistic < 1 || statistic > kStatisticCount) return {};
    return kNames[static_cast<size_t>(statistic)];
}

bool AggregateValueGeneral(std::string_view field, double& value) {
    size_t begin = 0;
    size_t end = field.size();
    while (begin < end && IsBlank(field[begin]))
        ++begin;
    while (end > begin && IsBlank(field[end - 1]))
        --end;
    if (begin == end) return false;
    std::string_view text = field.substr(begin, end - begin);
    size_t at = 0;
    if (text[0] == '-' || text[0] == '+') at = 1;
    // Digits or a point must follow: no "inf", "nan" or hexadecimal.
    if (at >= text.size() || !(std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == '.'))
        return false;
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    const char* last = text.data() + text.size();
    double parsed = 0;
    const auto result = std::from_chars(first, last, parsed, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != last) return false;
    value = parsed;
    return true;
}

namespace {

// Every statistic that follows from the count `n` of valid values, their
// sum, extremes and mean and the sum `q` of their
// squared deviations from the mean, with `invalidCount` invalid fields
// beside them. The median and the mode are left to the caller, and so are
// the skewness and the kurtosis when there is a spread (they are 0 here).
AggregateGroupStatistics SpreadStatistics(int64_t n, int64_t invalidCount, double sum, double lo, double hi,
                                          double mean, double q) {
    AggregateGroupStatistics out;
    auto& s = out.Values;
    out.ValidCount = n;
    out.InvalidCount = invalidCount;
    if (n == 0) {
        for (int k = 1; k <= kStatKurtosis; ++k)
            s[static_cast<size_t>(k)] = kMissingStatistic;
    } else if (n == 1) {
        const double x = lo;
        s[kStatMinimum] = s[kStatMaximum] = s[kStatSum] = s[kStatMean] = s[kStatMedian] = s[kStatMode] = x;
        s[kStatRange] = s[kStatBiasedVariance] = s[kStatBiasedSd] = 0;
        // One value has no standard error: blank, like the other spreads.
        for (int k = kStatStandardError; k <= kStatKurtosis; ++k)
            s[static_cast<size_t>(k)] = kMissingStatistic;
    } else {
        const double count = static_cast<double>(n);
        s[kStatMinimum] = lo;
        s[kStatMaximum] = hi;
        s[kStatRange] = hi - lo;
        s[kStatSum] = sum;
        s[kStatMean] = mean;
        const double unbiased = q / (count - 1);
        const double biased = q / count;
        s[kStatUnbiasedVariance] = unbiased > 0 ? unbiased : 0;
        s[kStatUnbiasedSd] = unbiased > 0 ? std::sqrt(unbiased) : 0;
        s[kStatBiasedVariance] = biased > 0 ? biased : 0;
        s[kStatBiasedSd] = biased > 0 ? std::sqrt(biased) : 0;
        const double sd = s[kStatBiasedSd];
        s[kStatStandardError] = sd != 0 ? sd / std::sqrt(count - 1) : 0;
        s[kStatCi95Range] = 2 * 1.96 * s[kStatStandardError];
        s[kStatCi99Range] = 2 * 2.575 * s[kStatStandardError];
    }
    s[kStatValidCases] = static_cast<double>(n);
    const int64_t all = n + invalidCount;
    s[kStatResponsePercent] = all > 0 ? 100.0 * static_cast<double>(n) / static_cast<double>(all) : 0;
    return out;
}

} // namespace

AggregateGroupStatistics ComputeStatistics(std::vector<double>& values, int64_t invalidCount,
                                           bool withOrder) {
    const int64_t n = static_cast<int64_t>(values.size());
    double sum = 0;
    double lo = n > 0 ? values[0] : 0;
    double hi = lo;
    for (double x : values) {
        sum += x;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    const double mean = n > 0 ? sum / static_cast<double>(n) : 0;
    double q = 0;
    double cubes = 0;
    double fourths = 0;
    for (double x : values) {
        const double d = x - mean;
        const double d2 = d * d;
        q += d2;
        cubes += d2 * d;
        fourths += d2 * d2;
    }
    AggregateGroupStatistics out = SpreadStatistics(n, invalidCount, sum, lo, hi, mean, q);
    if (n > 1 && out.Values[kStatBiasedSd] != 0) {
        const double count = static_cast<double>(n);
        const double sd = out.Values[kStatBiasedSd];
        const double biased = out.Values[kStatBiasedVariance];
        out.Values[kStatSkewness] = (cubes / count) / (sd * sd * sd);
        out.Values[kStatKurtosis] = (fourths / count) / (biased * biased);
    }
    if (withOrder && n > 1) {
        auto& s = out.Values;
        std::sort(values.begin(), values.end());
        const size_t half = static_cast<size_t>(n / 2);
        s[kStatMedian] = n % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2;
        // The longest run of equal values; a tie for the longest gives no mode.
        int64_t best = 0;
        bool tie = false;
        double mode = 0;
        for (size_t i = 0; i < values.size();) {
            size_t j = i;
            while (j < values.size() && values[j] == values[i])
                ++j;
            const int64_t run = static_cast<int64_t>(j - i);
            if (run > best) {
                best = run;
                mode = values[i];
                tie = false;
            } else if (run == best) {
                tie = true;
            }
            i = j;
        }
        s[kStatMode] = tie ? kMissingStatistic : mode;
    }
    return out;
}

void AggregateMoments::AddOther(double x) {
    if (otherCount_++ == 0) otherLo_ = otherHi_ = otherShift_ = x;
    otherSum_ += x;
    // About the first value, so that large values with a small spread keep
    // their digits.
    const long double shifted = static_cast<long double>(x) - otherShift_;
    const long double d = shifted - otherMean_;
    otherMean_ += d / static_cast<long double>(otherCount_);
    otherSquares_ += d * (shifted - otherMean_);
    otherLo_ = std::min(otherLo_, x);
    otherHi_ = std::max(otherHi_, x);
}

AggregateGroupStatistics AggregateMoments::Statistics(int64_t invalidCount) const {
    const int64_t n = count_ + otherCount_;
    const long double unit = kAggregateTens[scale_];
    double sum = 0;
    double lo = 0;
    double hi = 0;
    long double mean = 0;
    long double q = 0;
    // A mean of whole units, set when the values are all units.
    std::optional<double> wholeMean;
    if (count_ > 0) {
        // The sum is s = a n + b with 0 <= b < n, so the mean is a + b / n
        // and the sum of squared deviations from it is
        //   squares - s^2 / n = (squares - a^2 n - 2 a b) - b^2 / n,
        // the first term a whole number held exactly, the second below n.
        const __int128 count = count_;
        __int128 a = sum_ / count;
        __int128 b = sum_ % count;
        if (b < 0) {
            a -= 1;
            b += count;
        }
        const __int128 whole = squares_ - a * a * count - 2 * a * b;
        const long double fraction = static_cast<long double>(b) / static_cast<long double>(count_);
        mean = (static_cast<long double>(a) + fraction) / unit;
        if (b == 0 && otherCount_ == 0) wholeMean = static_cast<double>(a) / kAggregateTens[scale_];
        q = (static_cast<long double>(whole) - static_cast<long double>(b) * fraction) / unit / unit;
        // Below 2^53 the sum and the power of ten are exact doubles: one
        // correctly rounded division.
        const bool exact = sum_ > -(__int128{1} << 53) && sum_ < (__int128{1} << 53);
        sum = exact ? static_cast<double>(sum_) / kAggregateTens[scale_]
                    : static_cast<double>(static_cast<long double>(sum_) / unit);
        lo = static_cast<double>(lo_) / kAggregateTens[scale_];
        hi = static_cast<double>(hi_) / kAggregateTens[scale_];
    }
    if (otherCount_ > 0) {
        const long double otherMean = otherShift_ + otherMean_;
        if (count_ == 0) {
            mean = otherMean;
            q = otherSquares_;
            sum = static_cast<double>(otherSum_);
            lo = otherLo_;
            hi = otherHi_;
        } else {
            // The two parts joined by their counts, means and spreads.
            const long double all = static_cast<long double>(n);
            const long double delta = otherMean - mean;
            q += otherSquares_ + delta * delta * static_cast<long double>(count_) *
                                     static_cast<long double>(otherCount_) / all;
            mean += delta * static_cast<long double>(otherCount_) / all;
            sum = static_cast<double>(static_cast<long double>(sum) + otherSum_);
            lo = std::min(lo, otherLo_);
            hi = std::max(hi, otherHi_);
        }
    }
    AggregateGroupStatistics out =
        SpreadStatistics(n, invalidCount, sum, lo, hi, wholeMean.value_or(static_cast<double>(mean)),
                         static_cast<double>(q > 0 ? q : 0));
    if (n > 1)
        for (int k : {kStatMedian, kStatMode, kStatSkewness, kStatKurtosis})
            out.Values[static_cast<size_t>(k)] = kMissingStatistic;
    return out;
}

std::string FormatResult(double value, int width, int decimals, bool* overflow) {
    if (overflow) *overflow = false;
    const size_t w = static_cast<size_t>(std::max(width, 0));
    int places = 0;
    std::string text;
    if (decimals < 0) {
        text = PlainText(value);
        const size_t point = text.find('.');
        places = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
    } else {
        places = decimals;
        value = RoundDown(value, places);
        text = RoundedText(value, places);
    }
    while (text.size() > w) {
        --places;
        if (places < 0) {
            if (overflow) *overflow = true;
            return std::string(w, ' ');
        }
        value = RoundDown(value, places);
        text = RoundedText(value, places);
    }
    return std::string(w - text.size(), ' ') + text;
}
