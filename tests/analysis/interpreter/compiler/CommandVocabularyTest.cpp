#include <gtest/gtest.h>

#include "analysis/interpreter/CommandVocabulary.h"
#include "analysis/procedure/ProcedureState.h"

namespace {
class VocabularyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcedureState();
        Procedure().TimeSeriesSyntax = -1;
        BuildKeywordTable();
        BuildReservedWordTable();
        BuildCommandNameTable();
    }
    void TearDown() override { ResetProcedureState(); }
};
} // namespace

TEST_F(VocabularyTest, FirstWordTableOrderSettlesOverlaps) {
    struct Case {
        const char* line;
        int word;
    } cases[] = {
        {"RECODE V1 (1=2)", 4},
        {"REJECT 1-5", 30},
        {"REGRESS V1 V2", 31},
        {"CONJOINT V1", 32},
        {"CORRELATE V1 V2", 49},
        {"COUNT (N2) X = V1", 15},
        {"COMPUTE V1 = 2", 5},
        {"COUNTRY V1", 15},
        {"STUDY X", 16},
        {"STACK X = V1 V2", 24},
        {"STEPWISE V1 V2", 33},
        {"TITLE x", 19},
        {"TTEST V1 V2", 42},
        {"DATA X", 17},
        {"DIFFERENCE 1 V1", 8},
        {"DESCRIPTIVE V1", 37},
        {"DISCRIMINANT V1 V2", 47},
        {"LAG 1 V1", 7},
        {"LABELS V1 = x", 21},
        {"LET X = V1", 23},
        {"LIST", 45},
        {"LOGIT V1 V2", 46},
        {"AVERAGE X = V1", 13},
        {"ANOVA (1) V1 (V2)", 43},
        {"ADJUST 1 V1", 54},
        {"ARIMA 1 V1", 55},
        {"FOOTNOTE x", 25},
        {"FREQUENCIES V1", 39},
        {"FACTOR V1", 40},
        {"MERGE X", 29},
        {"MULTIPLE V1", 41},
        {"MAP V1 BY V2", 51},
        {"frequencies age", 39},
        {"OPTIONS PC=Y", 26},
        {"OP", 26},
        {"IFFY", 2},
        {"REMARKS", 27},
        {"SMOOTH 1 V1", 53},
        {"XBAR V1", 56},
        {"EXPLORE V1", 52},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindFirstWord(c.line), c.word) << c.line;
    EXPECT_EQ(FindFirstWord("R"), 0);
    EXPECT_EQ(FindFirstWord("GRAPH V1"), 0);
    EXPECT_EQ(Procedure().FirstWordCount, 56);
}

TEST_F(VocabularyTest, TimeSeriesEntriesOnlyWithTheirSyntax) {
    Procedure().TimeSeriesSyntax = 0;
    BuildKeywordTable();
    BuildCommandNameTable();
    EXPECT_EQ(Procedure().FirstWordCount, 51);
    EXPECT_EQ(Procedure().CommandNameCount, 32);
    EXPECT_EQ(FindFirstWord("SMOOTH 1 V1"), 0); // no SM entry: nothing matches
    EXPECT_EQ(FindFirstWord("XBAR V1"), 0);
}

TEST_F(VocabularyTest, ReservedWordsAndCommandNames) {
    EXPECT_EQ(Procedure().ReservedWordCount, 13);
    for (const char* word : {"record", "Lo", "HI", "with", "BY", "dv", "THEN", "select", "REJECT", "recode",
                             "COMPUTE", "Total", "time"})
        EXPECT_TRUE(IsReservedWord(word)) << word;
    EXPECT_FALSE(IsReservedWord("AGE"));
    EXPECT_FALSE(IsReservedWord("TIMES"));

    EXPECT_EQ(Procedure().CommandNameCount, 37);
    EXPECT_EQ(FindCommandName("WRITE"), 1);
    EXPECT_EQ(FindCommandName("SORT"), 10);
    EXPECT_EQ(FindCommandName("MULTIRESPONSE"), 21);
    EXPECT_EQ(FindCommandName("MAP"), 32);
    EXPECT_EQ(FindCommandName("ARIMA"), 37);
    EXPECT_EQ(FindCommandName("Regress"), 0);
}

TEST_F(VocabularyTest, MessageTextsCarryTheLimits) {
    FillInterpreterMessages();
    EXPECT_EQ(Msg(kMsgMaxVariables), "The maximum number of variables is 2000.");
    EXPECT_EQ(Msg(kMsgNameTooLong), "Variable names are limited to 50 characters.");
    EXPECT_EQ(Msg(kMsgNameFormVnnn), "Variable names cannot be of the form:  Vnnn");
    EXPECT_EQ(Msg(kMsgKeywordRecode), "RECODE");
    EXPECT_EQ(Msg(kMsgKeywordCompute), "COMPUTE");
}
