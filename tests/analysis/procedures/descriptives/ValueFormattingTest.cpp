/*
 * Checks how numbers become text: first the digit picture chosen for a value, then the finished
 * text with its rounding, decimals and sign.
 */
#include "analysis/procedures/descriptives/ValueFormatting.h"

#include <gtest/gtest.h>

namespace {

TEST(ValueFormatting, PicturesHaveAPlaceForEveryWholeDigit) {
    // The picture has one place per whole digit and ends in 0; a minus sign takes no place, so
    // -345.2 gives three.
    EXPECT_EQ(BuildValueFormat(12.5, false, false, false, 0), "#0");
    EXPECT_EQ(BuildValueFormat(-345.2, false, false, false, 0), "##0");
    EXPECT_EQ(BuildValueFormat(0.4, false, false, false, 0), "0");
    EXPECT_EQ(BuildValueFormat(12.5, false, false, false, 2), "#0.00");
    EXPECT_EQ(BuildValueFormat(12.5, true, false, false, 2), "#0") << "the whole-number shape";
    EXPECT_EQ(BuildValueFormat(12, false, true, true, 2), "#0") << "whole value in a whole-number column";
    EXPECT_EQ(BuildValueFormat(12.5, false, true, true, 2), "#0.00");
    EXPECT_EQ(BuildValueFormat(12, false, true, false, 2), "#0.00") << "only in one-table runs";
}

TEST(ValueFormatting, ReportValues) {
    struct Case {
        double value;
        bool wholeTest;
        int decimals;
        const char* text;
    };
    // The whole-number test drops decimals just for whole values, so 2.5 still prints as 2.50. A
    // value that rounds to zero loses its minus sign.
    const Case cases[] = {
        {7, true, 2, "7"},         {7, false, 2, "7.00"},
        {12.6, false, 0, "13"},    {1234567.5, false, 3, "1234567.500"},
        {0.25, false, 3, "0.250"}, {-0.25, false, 3, "-0.250"},
        {2.5, true, 2, "2.50"},    {-0.001, false, 2, "0.00"},
        {3, true, 0, "3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatReportValue(c.value, c.wholeTest, c.decimals), c.text) << c.value;
    EXPECT_TRUE(IsWholeValue(-4));
    EXPECT_FALSE(IsWholeValue(4.5));
}

} // namespace
