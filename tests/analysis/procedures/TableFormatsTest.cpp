// Weighted counts as the statistics blocks print them.

#include <gtest/gtest.h>

#include "analysis/procedures/TableFormats.h"

namespace {

TEST(PrintCount, WeightedCountsPrintWithoutTheNoiseOfTheirSum) {
    // Weights of 0.8 added one by one, as a counting pass adds them: the
    // binary sum is 401599.9999964, the count is 401600.
    double sum = 0;
    for (int i = 0; i < 502000; ++i)
        sum += 0.8;
    ASSERT_NE(sum, 401600.0) << "the sum carries the noise this guards against";
    EXPECT_EQ(PrintCount(sum), " 401600 ");

    const struct {
        double count;
        const char* text;
    } cases[] = {
        {0, " 0 "},
        {8, " 8 "},
        {302.2, " 302.2 "},
        {0.87 + 1.15 + 1.15, " 3.17 "},
        {1234.5678, " 1234.5678 "},
        {98765432.12, " 98765432.12 "}, // every digit of a large count of 2-decimal weights
        {0.5, " .5 "},
        {-3, "-3 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrintCount(c.count), c.text) << c.count;
}

} // namespace
