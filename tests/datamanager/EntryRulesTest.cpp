/*
 * Checks the rules that turn a codebook's value labels into a compact code list, judge a keyed
 * answer against that list, and find the variable to skip to. Further tests cover how field texts
 * are packed into a fixed-column record and split again, how a field is padded for print, and
 * which records count as blank. The judging tests hand-write code lists in the form that
 * MakeValidCodes yields; the last test runs the whole path from a codebook file on disk to a
 * judged answer. The codebook tables are shared program state, so tests that fill them reset that
 * state before and after.
 */
#include "datamanager/EntryRules.h"

#include <gtest/gtest.h>

#include <string>

#include "study/CodebookFile.h"
#include "support/state/ProgramState.h"

namespace {

// Entries are split at ^^, the text before = is the code, and a skip target follows ; without its
// V: "2=No;V7" becomes "2;7/". An entry with nothing before = yields a single blank as its code,
// and an empty list yields "#/", which JudgeInput takes as accepting what is keyed.
TEST(EntryRulesTest, ValidCodesFromValueLabels) {
    struct Case {
        const char* responses;
        const char* codes;
    } cases[] = {
        {"1=Male^^2=Female", "1/2/"},
        {"1=Yes^^2=No;V7^^9=Refused", "1/2;7/9/"},
        {"", "#/"},
        {"1=Yes;(V5)", "1;5/"},
        {"=Not answered;9", " ;9/"},
        {"5=", "5/"},
        {"Other text", "Other text/"},
        {"3=Other;(*text*)", "#/"},
        {"1=Yes^^3=Other;(*text*)^^  ^^8-9=Unsure", "1/8-9/"},
        {"2=No ;(V14)", "2;14/"},
        {"1=A;", "1/"},
        {";V12", " ;12/"},
        // A conditional skip on a blank answer keeps its condition.
        {";#4=;9", " ;#4=;9/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeValidCodes(c.responses), c.codes) << c.responses;
}

// Tables and fields are indexed by variable number from 1. The formats give kind and width, so
// variable 2 is a text of three characters and the others are numbers.
class JudgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        CodebookTables& cb = Codebook();
        cb.VarCount = 4;
        cb.VarFormats[1] = "N2";
        cb.VarFormats[2] = "A3";
        cb.VarFormats[3] = "N1";
        cb.VarFormats[4] = "N1";
        // -1 allows a blank answer and 0 forbids it.
        for (int n = 1; n <= 4; ++n)
            cb.VarMissingAllowedFlags[n] = -1;
    }
    void TearDown() override { ResetProgramState(); }
    FieldTexts fields{};
};

TEST_F(JudgeTest, CodesRangesBlanksAndSkips) {
    struct Case {
        int variable;
        const char* codes;
        const char* keyed;
        // When false, the answer is judged the same but no target is reported: "2" against
        // "1/2;5/" stays valid with skip 0 instead of 5.
        bool skips;
        bool valid;
        int skip;
    } cases[] = {
        {1, "1-5/", "1", true, true, 0},
        {1, "1-5/", "5", true, true, 0},
        {1, "1-5/", "3.5", true, true, 0},
        {1, "1-5/", "05", true, true, 0},
        {1, "1-5/", "0", true, false, 0},
        {1, "1-5/", "6", true, false, 0},
        {2, "1-5/", "10", true, true, 0}, // text compares characters
        {2, "1-5/", "6", true, false, 0},
        {1, "1/2;5/", "1", true, true, 0},
        {1, "1/2;5/", "2", true, true, 5},
        {1, "1/2;5/", "2", false, true, 0},
        {1, "-5--1/", "-3", true, true, 0},
        {1, "-5/", "-5", true, true, 0},
        {1, "#/", "77", true, true, 0},
        {2, "A/B/", "a", true, false, 0}, // capitals differ
        // A blank answer takes the blank entry's skip ...
        {1, "1/ ;12/", "", true, true, 12},
        {1, "1/ ;12/", "  ", true, true, 12},
        {1, "1/ ;12/", "", false, true, 0},
        // ... and keying 0 is no blank answer.
        {1, "1/ ;12/", "0", true, false, 0},
        {1, "1;0/", "1", true, true, 0}, // a target below 1 is no skip
    };
    // Numbers compare by value, so "05" fits 1-5, and a leading minus is a sign: "-5--1" runs from
    // -5 to -1.
    for (const Case& c : cases) {
        const InputJudgement j = JudgeInput(c.keyed, c.variable, Codebook(), c.codes, c.skips, fields);
        EXPECT_EQ(j.valid, c.valid) << c.codes << " <- '" << c.keyed << "'";
        EXPECT_EQ(j.skipTarget, c.skip) << c.codes << " <- '" << c.keyed << "'";
    }
}

TEST_F(JudgeTest, ReasonsOfRefusals) {
    EXPECT_EQ(JudgeInput(" 7", 1, Codebook(), "1/2/", true, fields).reason, " 7 is not valid.");
    Codebook().VarMissingAllowedFlags[1] = 0;
    EXPECT_EQ(JudgeInput("", 1, Codebook(), "1/2/", true, fields).reason, "Missing data is not allowed.");
    // Even "#/" does not admit a blank while missing data is forbidden; only the presence of a
    // reason is checked here, not its wording.
    EXPECT_TRUE(JudgeInput("", 1, Codebook(), "#/", true, fields).reason.size() > 0);
    Codebook().VarMissingAllowedFlags[1] = -1;
    EXPECT_TRUE(JudgeInput("", 1, Codebook(), "#/", true, fields).valid);
}

// Conditions are tried against the other fields: with "#3=1;7#3=2;9" and variable 3 holding 2, the
// first fails and the second gives 9. No match, variable 0, a missing target or a target that is
// no number gives 0.
TEST_F(JudgeTest, ConditionalSkipsReadTheRecordShown) {
    struct Case {
        const char* skip;
        const char* v3;
        const char* v2;
        int target;
    } cases[] = {
        {"#3=1;7#3=2;9", "1", "", 7}, {"#3=1;7#3=2;9", "2", "", 9}, {"#3=1;7#3=2;9", "3", "", 0},
        {"#3=;9", "", "", 9},         {"#3=;9", "0", "", 9},  // numeric: blank and 0 read alike
        {"#2=;9", "", "", 9},         {"#2=;9", "0", "0", 0}, // text: only a blank
        {"#2= AB ;4", "", "AB", 4},   {"#0=1;7", "1", "", 0},       {"#3=1", "1", "", 0},
        {"#3=1;0", "1", "", 0},       {"12", "", "", 12},           {"x", "", "", 0},
    };
    for (const Case& c : cases) {
        fields[3] = c.v3;
        fields[2] = c.v2;
        EXPECT_EQ(GetSkipTarget(c.skip, Codebook(), fields), c.target) << c.skip << " v3=" << c.v3;
    }
}

TEST_F(JudgeTest, RecordAssembledAndSplitByColumns) {
    CodebookTables& cb = Codebook();
    cb.VarStartColumns[1] = 10;
    cb.VarStartColumns[2] = 1;
    cb.VarStartColumns[3] = 4;
    cb.VarStartColumns[4] = 13;
    cb.VarFormats[1] = "N3";
    // The last field sits in column 13, and two more characters hold the line end.
    EXPECT_EQ(EntryRecordLength(cb), 15);
    fields[1] = "7";
    fields[2] = "AB";
    fields[3] = "";
    fields[4] = "5";
    const std::string record = AssembleRec(cb, fields, 15);
    // Columns, not variable numbers, set the order. The number 7 is right-aligned in columns 10 to
    // 12, while the text AB is left-aligned from column 1.
    EXPECT_EQ(record, "AB         75\r\n");
    FieldTexts back{};
    SplitRecord(cb, "AB x       7", back);
    EXPECT_EQ(back[1], "7");
    EXPECT_EQ(back[2], "AB");
    EXPECT_EQ(back[3], "x");
    EXPECT_EQ(back[4], ""); // the record ends before the field
}

// Numbers are padded on both sides and texts only after, each run of blanks rounded down by
// itself.
TEST_F(JudgeTest, PrintedFieldTexts) {
    CodebookTables& cb = Codebook();
    cb.VarFormats[1] = "N4";
    cb.VarFormats[2] = "A3";
    FixedWidthMeasurer measurer;
    const FontSpec font{"Arial", 10.0};
    struct Case {
        int variable;
        const char* caption;
        const char* printed;
    } cases[] = {
        {1, "12", "[  12  ]"},   // Int(2 / 2 x 2.5) blanks on each side
        {1, "", "[          ]"}, // twice Int(4 / 2 x 2.5)
        {1, "1234", "[1234]"},   // as wide as the template: no blanks
        {2, "AB", "[AB  ]"},     // Int(1 x 2.5) blanks after a text
        {2, "", "[       ]"},    // Int(3 x 2.5)
        {2, "ABC", "[ABC]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeFieldValueText(cb, c.variable, c.caption, measurer, font), c.printed) << c.caption;
    }
}

// The length 6 includes the line end, so four data characters are needed. All spaces or all NULs
// count as blank, a mixture does not.
TEST(EntryRulesTest, BlankRecords) {
    EXPECT_TRUE(IsBlankRecord("    ", 6));
    EXPECT_TRUE(IsBlankRecord(std::string(4, '\0'), 6));
    EXPECT_FALSE(IsBlankRecord("   ", 6)); // a short line stays
    EXPECT_FALSE(IsBlankRecord(" x  ", 6));
    EXPECT_FALSE(IsBlankRecord(std::string("  \0 ", 4), 6));
}

} // namespace

// The demo study's 0-10 question labels only its ends; its range line lets
// data entry take every answer from 0 to 10 (9 was refused before).
TEST(EntryRulesDemoTest, TheRecommendQuestionTakesZeroToTen) {
    ResetProgramState();
    int16_t error = 0;
    std::string message;
    ReadCodeBook(0, ORVALIS_EXAMPLES "/Satisfaction.cod", error, message);
    ASSERT_EQ(error, 0) << message;
    const CodebookTables& cb = Codebook();
    // 0 means not found, since variables count from 1.
    int recommend = 0;
    for (int n = 1; n <= cb.VarCount; ++n)
        if (cb.VarNames[n] == "RECOMMEND") recommend = n;
    ASSERT_GT(recommend, 0);
    const std::string codes = MakeValidCodes(cb.VarResponses[recommend]);
    const FieldTexts fields{};
    for (int answer = 0; answer <= 10; ++answer)
        EXPECT_TRUE(JudgeInput(std::to_string(answer), recommend, cb, codes, true, fields).valid) << answer;
    for (const char* refused : {"11", "-1", "99"})
        EXPECT_FALSE(JudgeInput(refused, recommend, cb, codes, true, fields).valid) << refused;
    ResetProgramState();
}
