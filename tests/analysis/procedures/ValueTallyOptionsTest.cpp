// The shared tally under the options FREQUENCIES reads it with: plain sums
// in record order, first-appearance order, and the direct table for fields
// of one or two bytes while the table grows.

#include "analysis/procedures/ValueTally.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "analysis/procedures/FieldTally.h"

namespace {

TEST(ValueTallyOptions, DirectFieldsKeepTheirCountsWhileTheTableGrows) {
    for (int width : {1, 2}) {
        SCOPED_TRACE(width);
        FieldTally tally(width);
        const int distinct = width == 1 ? 256 : 65536;
        // Every text of the width twice, the second time with weight 0.25.
        for (int round = 0; round < 2; ++round)
            for (int code = 0; code < distinct; ++code) {
                std::string field(static_cast<std::size_t>(width), ' ');
                field[0] = static_cast<char>(code & 0xff);
                if (width == 2) field[1] = static_cast<char>(code >> 8);
                tally.Add(field, round == 0 ? 1.0 : 0.25);
            }
        EXPECT_EQ(tally.DistinctCount(), static_cast<std::size_t>(distinct));
        EXPECT_EQ(tally.TotalRecords(), 2 * distinct);
        EXPECT_EQ(tally.TotalWeight(), 1.25 * distinct);
        const std::vector<TalliedText> texts = tally.Texts();
        // Texts that trim alike are one ("  " and " " with ""; "x " with "x").
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.front().Text, std::string(static_cast<std::size_t>(width), '\0'))
            << "the first text comes first";
        for (const TalliedText& t : texts)
            EXPECT_EQ(t.Weight, 1.25 * static_cast<double>(t.Records) / 2) << t.Text;
    }
}

TEST(ValueTallyOptions, PlainSumsAddInRecordOrderCompensatedSumsDoNot) {
    // 1 + 1e-16 + ... : in record order the small weights are lost one by one.
    ValueTally plain(TallyOptions{true, true, 0});
    ValueTally compensated;
    plain.Add("7", 1.0);
    compensated.Add("7", 1.0);
    for (int i = 0; i < 1000; ++i) {
        plain.Add("7", 1e-16);
        compensated.Add("7", 1e-16);
    }
    EXPECT_EQ(plain.Texts().front().Weight, 1.0);
    double missing = 0;
    EXPECT_DOUBLE_EQ(compensated.Runs(missing).front().Weight, 1.0 + 1e-13);
    EXPECT_GT(compensated.Runs(missing).front().Weight, 1.0);
}

TEST(ValueTallyOptions, CopiesAndMovesOfDirectTalliesStandApart) {
    // The direct table is the tally's own: a copy counts on by itself, and
    // a tally moved away leaves one that can be assigned again.
    FieldTally first(2);
    first.Add("12", 1.0);
    first.Add(" 7", 1.0);
    FieldTally copy = first;
    copy.Add("12", 1.0);
    copy.Add("99", 1.0);
    first.Add(" 7", 1.0);
    ASSERT_EQ(first.Texts().size(), 2u);
    EXPECT_EQ(first.Texts()[0].Records, 1);
    EXPECT_EQ(first.Texts()[1].Records, 2);
    ASSERT_EQ(copy.Texts().size(), 3u);
    EXPECT_EQ(copy.Texts()[0].Records, 2);
    EXPECT_EQ(copy.Texts()[1].Records, 1);
    EXPECT_EQ(copy.Texts()[2].Text, "99");
    FieldTally moved = std::move(copy);
    EXPECT_EQ(moved.TotalRecords(), 4);
    copy = first;
    copy.Add("12", 1.0);
    EXPECT_EQ(copy.Texts()[0].Records, 2);
    EXPECT_EQ(first.Texts()[0].Records, 1);
    const FieldTally& same = copy;
    copy = same;
    EXPECT_EQ(copy.TotalRecords(), 4);
}

} // namespace
