/*
 * Builds a number picture as wide as the value's own whole part and formats the value with it.
 */
#include "analysis/procedures/descriptives/ValueFormatting.h"

#include <cmath>

#include "base/NumberText.h"

bool IsWholeValue(double value) {
    return value == std::trunc(value);
}

std::string BuildValueFormat(double value, bool wholeNumber, bool wholeNumberColumn, bool oneAnalysis,
                             int decimals) {
    const double whole = std::fabs(std::trunc(value));
    int digits = 1;
    // 123 passes the limits 10 and 100, giving "##0", or "##0.00" with two decimals. The cap of
    // 400 ends the loop for an infinite value, which no limit would ever exceed.
    for (double limit = 10; whole >= limit && digits < 400; limit *= 10)
        ++digits;
    std::string picture(static_cast<std::size_t>(digits - 1), '#');
    picture += '0';
    if (wholeNumber) return picture;
    if (oneAnalysis && wholeNumberColumn && IsWholeValue(value)) return picture;
    if (decimals > 0) {
        picture += '.';
        picture.append(static_cast<std::size_t>(decimals), '0');
    }
    return picture;
}

std::string FormatReportValue(double value, bool wholeTest, int decimals) {
    return Format(value, BuildValueFormat(value, wholeTest && IsWholeValue(value), false, false, decimals));
}
