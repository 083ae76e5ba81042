/*
 * Builds the number pictures and cell texts of the results tables and works out column spacing in
 * twips. The functions keep no state and can be called in any order.
 */
#include "analysis/procedures/TableFormats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/NumberText.h"
#include "base/RtfText.h"

namespace {

// Two decimals turn "##0" into "##0.00"; zero or fewer add no point.
std::string WithDecimals(std::string whole, int decimals) {
    if (decimals > 0) whole += "." + std::string(static_cast<std::size_t>(decimals), '0');
    return whole;
}

} // namespace

std::string CountFormat(bool fractional) {
    return fractional ? "######0.0" : "######0";
}

std::string PercentFormat(int decimals) {
    return WithDecimals("##0", decimals);
}

std::string MeanFormat(int decimals) {
    return WithDecimals("###0", decimals);
}

std::string ChartValueFormat(int decimals) {
    return WithDecimals("#######0", decimals);
}

std::string PrintCount(double count) {
    if (count != 0 && std::isfinite(count)) {
        char text[40];
        // One digit before the point and nine after it make the 10 significant digits:
        // 401599.9999964 is written as 4.016000000e+05 and read back as 401600.
        std::snprintf(text, sizeof text, "%.9e", count);
        count = std::strtod(text, nullptr);
    }
    return PrintNumber(count);
}

bool ShowsFractionalCounts(const std::string& weightOption, int fractionalCounts) {
    return !weightOption.empty() && fractionalCounts != 0;
}

std::string FormatCell(double value, const std::string& picture) {
    return Format(value, picture);
}

std::string TableCellText(std::string_view text) {
    std::string plain(text);
    for (char& c : plain)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return EscapeRtfText(plain);
}

int32_t ColumnGap(double twips) {
    // A NaN fails the comparison and gets the minimum. The cap comes before the cast because
    // converting a double too large for int32_t is undefined.
    return twips >= kMinimumColumnGap ? static_cast<int32_t>(std::min(twips, 1.0e9)) : kMinimumColumnGap;
}

int32_t PitchForWidest(int32_t pitch, int32_t widestEntry) {
    // A pitch of 720 with a widest entry of 700 becomes 772.
    return std::max(pitch, widestEntry + kMinimumColumnGap);
}

std::string FixedDecimals(double value, int decimals) {
    return Format(value, "0." + std::string(static_cast<std::size_t>(std::max(decimals, 1)), '0'));
}
