// The shared scan of FREQUENCIES: records that weigh 1 and hold every field
// are only counted, others go through the weights; a file that mixes them
// must give the tallies a record-by-record reading gives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/procedures/frequencies/FrequencyScan.h"
#include "support/TempDir.h"

namespace {

struct Expected {
    std::string Text;
    double Weight;
    int64_t Records;
};

void ExpectTexts(const std::vector<TalliedText>& texts, const std::vector<Expected>& expected,
                 const std::string& what) {
    ASSERT_EQ(texts.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(texts[i].Text, expected[i].Text) << what << " " << i;
        EXPECT_EQ(texts[i].Weight, expected[i].Weight) << what << " " << i;
        EXPECT_EQ(texts[i].Records, expected[i].Records) << what << " " << i;
    }
}

TEST(FrequencyScan, ShortRecordsAndALaterWeightCountAsTheyAre) {
    // Weight in columns 1-3, then fields of one, two and three bytes.
    // Records 3 and 5 end inside the fields; record 4 weighs 0.5, so every
    // record after it goes through the weights too.
    TempDir folder;
    const std::string path = folder.Write("Scan.dat", "  11ab xy\r\n"
                                                      "  12ab xy\r\n"
                                                      "  11c\r\n"
                                                      "0.51ab xy\r\n"
                                                      "  12ab\r\n"
                                                      "  11ab xy\r\n");
    const std::vector<ScanVariable> variables = {
        {1, DataField{4, 1}}, {2, DataField{5, 2}}, {3, DataField{7, 3}}};
    FrequencyScanResult result;
    std::string error;
    ASSERT_EQ(ScanFrequencyFields(path, variables, DataField{1, 3}, false, {}, result, error),
              ScanEnd::Finished)
        << error;
    EXPECT_EQ(result.Records, 6);
    EXPECT_EQ(result.CasesWeight, 5.5);
    ASSERT_EQ(result.Tallies.size(), 3u);
    for (const auto& tally : result.Tallies)
        ASSERT_TRUE(tally.has_value());
    ExpectTexts(*result.Tallies[0], {{"1", 3.5, 4}, {"2", 2, 2}}, "one byte");
    ExpectTexts(*result.Tallies[1], {{"ab", 4.5, 5}, {"c", 1, 1}}, "two bytes");
    ExpectTexts(*result.Tallies[2], {{"xy", 3.5, 4}, {"", 2, 2}}, "three bytes");
}

TEST(FrequencyScan, UnweightedFileOfWholeRecords) {
    // No weight field: every record weighs 1 and each field is counted.
    TempDir folder;
    const std::string path = folder.Write("Scan.dat", "1ab\n2ab\n1cd\n1ab\n");
    const std::vector<ScanVariable> variables = {{1, DataField{1, 1}}, {2, DataField{2, 2}}};
    FrequencyScanResult result;
    std::string error;
    ASSERT_EQ(ScanFrequencyFields(path, variables, std::nullopt, false, {}, result, error), ScanEnd::Finished)
        << error;
    EXPECT_EQ(result.Records, 4);
    EXPECT_EQ(result.CasesWeight, 4);
    ExpectTexts(*result.Tallies[0], {{"1", 3, 3}, {"2", 1, 1}}, "one byte");
    ExpectTexts(*result.Tallies[1], {{"ab", 3, 3}, {"cd", 1, 1}}, "two bytes");
}

} // namespace
