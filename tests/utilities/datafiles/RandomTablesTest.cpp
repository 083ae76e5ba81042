/*
 * Checks the tables of random numbers and of random telephone numbers. The inputs go in as the
 * text a user would type, together with a seeded SampleGenerator, so a run gives the same values
 * each time. The outcome carries the codebook, the listing, and the message and caret of a
 * refusal, while the values are read back from the data file. Refused input has to leave the
 * directory empty.
 */
#include "utilities/datafiles/RandomTables.h"

#include <gtest/gtest.h>

#include <array>

#include "DataFilesFixture.h"
#include "support/TempDir.h"

namespace {

// Writes the table as "r" and "r.dat" in dir. The limits stay text because their typed width sets
// the width of the values.
RandomTableOutcome Numbers(const TempDir& dir, const std::string& count, const std::string& low,
                           const std::string& high, bool distinct, uint64_t seed = 7) {
    RandomNumberRequest request{count, low, high, distinct, dir.File("r"), dir.File("r.dat")};
    SampleGenerator generator(seed);
    TaskControl control;
    return WriteRandomNumbers(request, generator, control);
}

TEST(RandomNumbers, ValuesLieInTheirRangeAtTheTypedWidth) {
    TempDir dir;
    // The upper limit "0120" is typed with four characters, so the values take four columns (N4),
    // although the question text shows 120.
    RandomTableOutcome out = Numbers(dir, "200", "5", "0120", false);
    ASSERT_TRUE(out.Ok) << out.Message;
    std::vector<std::string> lines = ReadLines(dir.File("r.dat"));
    ASSERT_EQ(lines.size(), 200u);
    for (const std::string& line : lines) {
        ASSERT_EQ(line.size(), 4u) << line;
        // std::stoi reads in base ten, so leading zeros do not make a value octal.
        EXPECT_GE(std::stoi(line), 5);
        EXPECT_LE(std::stoi(line), 120);
    }
    EXPECT_EQ(out.Codebook->VarFormats[1], "N4");
    EXPECT_EQ(out.Codebook->VarQuestions[1], "200 random numbers between 5 and 120.");
    // The first 42 characters are the fixed words, and what follows them is not compared.
    EXPECT_EQ(out.Listing.substr(0, 42), "Compressed listing of the data written to ");

    // Without replacement: distinct and ascending; asking for more than the
    // range holds gives the whole range (the question keeps the typed count).
    out = Numbers(dir, "50", "100", "1", true);
    ASSERT_TRUE(out.Ok) << out.Message;
    lines = ReadLines(dir.File("r.dat"));
    ASSERT_EQ(lines.size(), 50u);
    // Comparing the lines as text gives numeric order because they have equal width: "099" sorts
    // before "100".
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_LT(lines[i - 1], lines[i]);
    out = Numbers(dir, "500", "1", "100", true);
    ASSERT_TRUE(out.Ok);
    lines = ReadLines(dir.File("r.dat"));
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines.front(), "001");
    EXPECT_EQ(lines.back(), "100");
    EXPECT_EQ(out.Codebook->VarQuestions[1], "500 non-repeating random numbers between 1 and 100.");
}

TEST(RandomNumbers, RefusedInputsWriteNothing) {
    TempDir dir;
    struct Case {
        const char* count;
        const char* low;
        const char* high;
        const char* message;
    };
    // The second case has 17 digits, one more than the limit. The cases share one directory, so
    // the check after the loop covers them together.
    for (const Case& c : std::vector<Case>{
             {"10", "-1", "5", "Lowest random number cannot be less than zero."},
             {"10", "1", "12345678901234567", "Maximum value can contain only 16 digits."},
             {"0", "1", "5", "The number of random numbers must be at least 1."},
         }) {
        const RandomTableOutcome out = Numbers(dir, c.count, c.low, c.high, false);
        EXPECT_FALSE(out.Ok);
        EXPECT_EQ(out.Message, c.message);
    }
    EXPECT_TRUE(dir.Entries().empty());
}

// Each digit of a large table of values 0..99 is equally likely: chi-square
// over the ten digits of 20000 values against the critical value
// qchisq(0.999, 9) = 27.87716487 (R).
TEST(RandomNumbers, DigitsAreUniform) {
    TempDir dir;
    // The fixed seed makes the statistic the same on each run, so the test cannot fail by chance
    // now and then.
    ASSERT_TRUE(Numbers(dir, "20000", "0", "99", false, 424242).Ok);
    std::array<int, 10> digits{};
    int all = 0;
    for (const std::string& line : ReadLines(dir.File("r.dat")))
        for (char c : line) {
            // Values are padded to two digits, 7 as "07", so 20000 lines give 40000 digits.
            ++digits[static_cast<size_t>(c - '0')];
            ++all;
        }
    ASSERT_EQ(all, 40000);
    double chi = 0;
    // Each digit is expected 4000 times. One that came 4100 times would add 100 * 100 / 4000 =
    // 2.5.
    for (int n : digits)
        chi += (n - 4000.0) * (n - 4000.0) / 4000.0;
    EXPECT_LT(chi, 27.87716487);
}

TEST(TelephoneNumbers, EveryPairGivesDistinctAscendingNumbers) {
    TempDir dir;
    SampleGenerator generator(3);
    TaskControl control;
    RandomTableOutcome out = WriteTelephoneNumbers("(50) 929\r\n(25) 1-612-925", dir.File("t"),
                                                   dir.File("t.dat"), generator, control);
    ASSERT_TRUE(out.Ok) << out.Message;
    const std::vector<std::string> lines = ReadLines(dir.File("t.dat"));
    ASSERT_EQ(lines.size(), 75u);
    // The longer prefix "1-612-925-" has 10 characters, and four digits make 14. Numbers with
    // "929-" have 8 and are filled with six blanks.
    EXPECT_EQ(out.Codebook->VarFormats[1], "A14");
    EXPECT_EQ(out.Codebook->VarQuestions[1], "75 non-repeating random telephone numbers.");
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i].size(), 14u);
        const std::string prefix = i < 50 ? "929-" : "1-612-925-";
        EXPECT_EQ(lines[i].substr(0, prefix.size()), prefix);
        if (i < 50) {
            EXPECT_EQ(lines[i].substr(8), "      ");
        }
        // The order holds within a pair. At 50 the second pair begins with a prefix that sorts
        // lower, so that step is left out.
        if (i != 0 && i != 50) {
            EXPECT_LT(lines[i - 1], lines[i]);
        }
    }
    // More than 10000 asked: every line number once, in order.
    out = WriteTelephoneNumbers("929 (20000)", dir.File("t"), dir.File("t.dat"), generator, control);
    ASSERT_TRUE(out.Ok);
    const std::vector<std::string> all = ReadLines(dir.File("t.dat"));
    ASSERT_EQ(all.size(), 10000u);
    EXPECT_EQ(all.front(), "929-0000");
    EXPECT_EQ(all.back(), "929-9999");
    EXPECT_EQ(out.Codebook->VarQuestions[1], "20000 non-repeating random telephone numbers.");
}

TEST(TelephoneNumbers, DialListsAreCheckedBeforeAnyFile) {
    struct Case {
        const char* list;
        const char* message;
        size_t caret;
    };
    // The caret is an offset from 0 into the list. In "(5) 1, (-3) 929" it is 7, the parenthesis
    // that opens the bad quantity, and in "50 929" it is 3, where 929 starts.
    for (const Case& c : std::vector<Case>{
             {"", "At least one dialing exchange must be specified.", 0},
             {"929", "At least one dialing exchange must be specified.", 0},
             {"(0) 929", "Quantity must be greater than zero and enclosed in parentheses.", 0},
             {"(5) 1, (-3) 929", "Quantity must be greater than zero and enclosed in parentheses.", 7},
             {"50 929", "Quantity must be greater than zero and enclosed in parentheses.", 3},
         }) {
        // Each case has its own directory, so a file left behind is reported with the list that
        // caused it.
        TempDir dir;
        SampleGenerator generator(1);
        TaskControl control;
        const RandomTableOutcome out =
            WriteTelephoneNumbers(c.list, dir.File("t"), dir.File("t.dat"), generator, control);
        EXPECT_FALSE(out.Ok) << c.list;
        EXPECT_EQ(out.Message, c.message) << c.list;
        EXPECT_EQ(out.Caret, c.caret) << c.list;
        EXPECT_TRUE(dir.Entries().empty()) << c.list;
    }
    std::vector<DialPair> pairs;
    std::string message;
    size_t caret = 0;
    // A missing closing parenthesis and doubled commas are let through: the pairs are still 50 for
    // 929 and 35 for 987.
    ASSERT_TRUE(ParseDialList("(50 929,,  (35) 987", pairs, message, caret));
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].Quantity, 50);
    EXPECT_EQ(pairs[1].Prefix, "987");
}

} // namespace
