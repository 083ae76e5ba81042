#include "utilities/datafiles/AggregateStatistics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>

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

// The statistics of the values that `each` walks through again (in the
// order they were read, so sums come out the same however they are stored)
// after `sums` took them. The median and the mode are left to the caller.
template <class EachValue>
AggregateGroupStatistics StatisticsOf(const AggregateRunningSums& sums, int64_t invalidCount,
                                      EachValue each) {
    const int64_t n = sums.Count;
    AggregateGroupStatistics out;
    auto& s = out.Values;
    out.ValidCount = n;
    out.InvalidCount = invalidCount;
    if (n == 0) {
        for (int k = 1; k <= kStatKurtosis; ++k)
            s[static_cast<size_t>(k)] = kMissingStatistic;
    } else if (n == 1) {
        const double x = sums.First;
        s[kStatMinimum] = s[kStatMaximum] = s[kStatSum] = s[kStatMean] = s[kStatMedian] = s[kStatMode] = x;
        s[kStatRange] = s[kStatBiasedVariance] = s[kStatBiasedSd] = 0;
        // One value has no standard error: blank, like the other spreads.
        for (int k = kStatStandardError; k <= kStatKurtosis; ++k)
            s[static_cast<size_t>(k)] = kMissingStatistic;
    } else {
        const double sum = sums.Sum;
        const double lo = sums.Lo;
        const double hi = sums.Hi;
        const double count = static_cast<double>(n);
        const double mean = sum / count;
        double q = 0;
        double cubes = 0;
        double fourths = 0;
        each([&](double x) {
            const double d = x - mean;
            const double d2 = d * d;
            q += d2;
            cubes += d2 * d;
            fourths += d2 * d2;
        });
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
        if (sd != 0) {
            s[kStatSkewness] = (cubes / count) / (sd * sd * sd);
            s[kStatKurtosis] = (fourths / count) / (biased * biased);
        }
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
    AggregateRunningSums sums;
    for (double x : values)
        sums.Add(x);
    AggregateGroupStatistics out = StatisticsOf(sums, invalidCount, [&values](auto&& use) {
        for (double x : values)
            use(x);
    });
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

AggregateGroupStatistics ComputeStatistics(const AggregateRunningSums& sums,
                                           std::span<const std::span<const double>> pieces,
                                           int64_t invalidCount) {
    return StatisticsOf(sums, invalidCount, [pieces](auto&& use) {
        for (std::span<const double> piece : pieces)
            for (double x : piece)
                use(x);
    });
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
