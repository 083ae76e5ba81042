/*
 * Checks how the text fields of records are read as numbers and tallied. Add collects a weight
 * under each distinct text, and Runs then reads the texts, merges those of equal value into
 * ascending runs and returns the weight of unreadable ones as missing. Two shortcuts, the reading
 * of plain decimals and the keys of short fields, are compared with their general counterparts
 * over many inputs.
 */
#include "analysis/procedures/descriptives/ValueTally.h"

#include <gtest/gtest.h>

#include <string>

#include "base/NumberText.h"

namespace {

// A leading number counts and the text after it is ignored, but a field without one is missing,
// not zero. A number too large for a double is missing too.
TEST(ValueTally, FieldsReadAsNumbersOrMissing) {
    struct FieldCase {
        const char* field;
        std::optional<double> value;
    };
    const FieldCase cases[] = {
        {" 12", 12},
        {"12abc", 12},
        {"0", 0},
        {"-0", 0},
        {".0", 0},
        {"+0", 0},
        {" -3.25", -3.25},
        {"abc", std::nullopt},
        {"x0", std::nullopt},
        {"   ", std::nullopt},
        {"", std::nullopt},
        {"  0  ", 0},
        {"1E999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadFieldValue(c.field), c.value) << '"' << c.field << '"';
    // A blank weight counts as 1, while text that is no number weighs 0.
    EXPECT_EQ(ReadCaseWeight("   "), 1);
    EXPECT_EQ(ReadCaseWeight(" 2.6"), 2.6);
    EXPECT_EQ(ReadCaseWeight("abc"), 0);
}

TEST(ValueTally, DistinctTextsMergeIntoValueRuns) {
    ValueTally tally;
    const std::pair<const char*, double> records[] = {
        {" 12", 1}, {"12 ", 2.6}, {" 7", 0.4}, {"   ", 1.5}, {"abc", 2}, {"12", 1}, {" 7", 1}, {"-1", 1},
    };
    for (const auto& [field, weight] : records)
        tally.Add(field, weight);
    // Spaces make texts distinct, so " 12", "12 " and "12" are three entries here and become one
    // run later.
    EXPECT_EQ(tally.DistinctTexts(), 7u);
    double missing = 0;
    const auto runs = tally.Runs(missing);
    // The blank field's 1.5 and the 2 of "abc".
    EXPECT_DOUBLE_EQ(missing, 3.5);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].Value, -1);
    EXPECT_EQ(runs[1].Value, 7);
    EXPECT_DOUBLE_EQ(runs[1].Weight, 1.4);
    EXPECT_EQ(runs[1].Stored, 1) << "weight 0.4 stores no copy";
    EXPECT_EQ(runs[1].Cases, 2);
    EXPECT_EQ(runs[2].Value, 12);
    EXPECT_DOUBLE_EQ(runs[2].Weight, 4.6);
    // Copies are rounded for each record before adding: 1, 3 for the weight 2.6, and 1.
    EXPECT_EQ(runs[2].Stored, 5);
    EXPECT_EQ(runs[2].Cases, 3);
}

TEST(ValueTally, ManyAndWideTextsKeepEveryCount) {
    ValueTally tally;
    int64_t records = 0;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 20000; ++i, ++records)
            tally.Add(std::to_string(i % 7000) + ".5", 1);
    tally.Add("1234567890.25", 2);
    tally.Add("1234567890.25 ", 2);
    double missing = 0;
    const auto runs = tally.Runs(missing);
    // The 7000 repeating values and the long one, whose two spellings merge.
    ASSERT_EQ(runs.size(), 7001u);
    int64_t cases = 0;
    for (const auto& run : runs)
        cases += run.Cases;
    EXPECT_EQ(cases, records + 2);
    EXPECT_EQ(runs.back().Value, 1234567890.25);
    EXPECT_EQ(runs.back().Stored, 4);
    EXPECT_EQ(runs.front().Value, 0.5);
    EXPECT_EQ(runs.front().Cases, 9) << "0.5 comes 3 times a round";
    EXPECT_LT(tally.MemoryBytes(), 1u << 20);
}

} // namespace

namespace {

TEST(ValueTally, PlainDecimalsReadAsTheGeneralReadingDoes) {
    // Every field of five characters of this alphabet, read both ways.
    const std::string alphabet = " -+.0159";
    std::string field(5, ' ');
    int compared = 0;
    // The code is read as five base-8 digits, one for each character, which covers all 32768
    // fields.
    for (int code = 0; code < 8 * 8 * 8 * 8 * 8; ++code) {
        int rest = code;
        for (char& c : field) {
            c = alphabet[static_cast<std::size_t>(rest % 8)];
            rest /= 8;
        }
        const double general = Val(field);
        const auto value = ReadFieldValue(field);
        if (value) {
            EXPECT_EQ(*value, general) << '"' << field << '"';
            ++compared;
        }
    }
    // Missing fields are skipped above, so this keeps the test from passing with hardly anything
    // compared.
    EXPECT_GT(compared, 1000);
    for (const char* text : {"123456.789012", "  0.1", "999999999999999", "-0.000000000000001", "12.50  "})
        EXPECT_EQ(*ReadFieldValue(text), Val(text)) << text;
}

} // namespace

namespace {

TEST(ValueTally, KeysOfFieldsInsideARecordAreTheFieldsKeys) {
    const std::string record = "  12.5 7   abc 1234567";
    for (std::size_t start = 0; start < record.size(); ++start)
        for (std::size_t width = 0; width <= ValueTally::kShortField && start + width <= record.size();
             ++width) {
            // The field has to be a view into the record and not a copy, because ShortKeyIn is
            // given both. Its key must not depend on the characters around the field, even for an
            // empty field or one at the record's end.
            const std::string_view field = std::string_view(record).substr(start, width);
            EXPECT_EQ(ValueTally::ShortKeyIn(field, record), ValueTally::ShortKey(field))
                << start << " " << width;
        }
}

} // namespace
