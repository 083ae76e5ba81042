// The Logit/Probit prediction model file written and read back, the
// reader's refusals of damaged files, and the saved probability records.

#include "analysis/procedures/logistic/BinaryModelFile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Checks that a prediction model survives the trip to text and back, that damaged text is refused,
// and that a probability and its codebook entry agree on one column width. The sample model feeds
// the first two tests: one compares what is read with what was written, the other damages the
// written text. Its labels carry a comma, quotes and leading blanks, which must come back
// unchanged.
BinaryModel SampleModel() {
    BinaryModel m;
    m.Kind = "Probit";
    m.DecimalPlaces = 4;
    m.Constant = -2.30266666480;
    m.Labels = {"Age, in years", "  \"Visits\"", "Bought"};
    m.MeanSubstitution = true;
    m.Means = {42.0833333333333, 5.488372};
    m.Coefficients = {0.04894248379, -1.5e-20};
    m.LastProbability = 0.125;
    return m;
}

TEST(BinaryModelFileTest, WrittenModelReadsBackWhole) {
    const BinaryModel m = SampleModel();
    const std::string text = BinaryModelFileText(m);
    EXPECT_EQ(text.substr(0, 31), "Probit\r\n4\r\n-2.3026666648\r\n2\r\nAg");
    std::string error;
    const auto read = ReadBinaryModelFile(text, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->Kind, m.Kind);
    EXPECT_EQ(read->DecimalPlaces, 4);
    EXPECT_DOUBLE_EQ(read->Constant, m.Constant);
    EXPECT_EQ(read->Labels, m.Labels);
    EXPECT_TRUE(read->MeanSubstitution);
    // Vector equality allows no rounding, so the text must carry enough digits for
    // 42.0833333333333 and for a coefficient as small as -1.5e-20.
    EXPECT_EQ(read->Means, m.Means);
    EXPECT_EQ(read->Coefficients, m.Coefficients);
    EXPECT_DOUBLE_EQ(read->LastProbability, 0.125);
}

TEST(BinaryModelFileTest, DamagedFilesAreRefused) {
    const std::string good = BinaryModelFileText(SampleModel());
    const auto replaceLine = [&](int index, const std::string& with) {
        std::string text = good;
        std::size_t from = 0;
        // Each turn steps over one line, so index counts from 0: 3 ends at offset 26, on the
        // predictor count. The line must exist, since npos + 2 wraps to 1.
        for (int i = 0; i < index; ++i)
            from = text.find("\r\n", from) + 2;
        text.replace(from, text.find("\r\n", from) - from, with);
        return text;
    };
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"other kind", replaceLine(0, "Stepwise")},
        {"no predictors", replaceLine(3, "0")},
        {"too many predictors", replaceLine(3, "100000")},
        {"fractional count", replaceLine(3, "1.5")},
        {"word for a mean", replaceLine(8, "abc")},
        {"cut short", good.substr(0, good.size() / 2)},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(ReadBinaryModelFile(c.text, error));
        EXPECT_EQ(error, "The prediction model file cannot be read.");
    }
    // An empty number line reads as 0.
    std::string error;
    // Index 9 reaches the second mean, 5.488372 in the sample, so a 0 can only come from the
    // emptied line.
    const auto read = ReadBinaryModelFile(replaceLine(9, ""), error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->Means[1], 0);
}

TEST(BinaryModelFileTest, SavedProbabilitiesFillTheirField) {
    // The width is the decimals plus 3, with at least 3 decimals: 2 is written as 3, and a missing
    // probability at 4 decimals becomes 7 blanks.
    const struct {
        int dp;
        std::optional<double> p;
        const char* line;
    } cases[] = {
        {2, 0.125, " 0.125"},        {3, 0.5, " 0.500"},      {4, 0.5, " 0.5000"},
        {6, 0.1234567, " 0.123457"}, {4, 0.99996, " 1.0000"}, {4, std::nullopt, "       "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SavedProbabilityLine(c.p, c.dp), c.line);
    }
    EXPECT_NE(SavedProbabilityCodebook(2, true, "12.0").find("Format = N6.3\r\n"), std::string::npos);
    EXPECT_NE(
        SavedProbabilityCodebook(6, true, "12.0")
            .find("Format = N9.6\r\nStartingColumn = 1\r\nQuestion = Probit regression probability that DV "
                  "equals one.\r\n"),
        std::string::npos);
}

} // namespace
