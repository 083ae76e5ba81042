/*
 * Tests the helpers that take apart and check lists of variables, kept as text with commas between
 * the items. They cover popping and counting items, splitting text into the shared work list,
 * validating numbers and turning statement arguments into number lists. The survey loaded by the
 * fixture has 12 variables, which makes 13 the first invalid number. Some helpers return results
 * through reference arguments, others through the procedure state or the error channel, so the
 * order of calls within a test matters.
 */
#include "CompilerTestSupport.h"

#include "analysis/interpreter/VariableLists.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Platform.h"
#include "study/CodebookTables.h"

namespace {
class ListsTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        LoadSurveyForChecks();
    }
};
} // namespace

TEST_F(ListsTest, PopAndCount) {
    std::string list = "3,7,9";
    std::string item;
    int counter = 1;
    // The item is cut from the front of the list and the counter goes up by one per call. That
    // also happens on an empty list, which is why three calls take it from 1 to 4.
    PopListItem(list, item, counter);
    EXPECT_EQ(item, "3");
    EXPECT_EQ(list, "7,9");
    EXPECT_EQ(counter, 2);
    list = "9";
    PopListItem(list, item, counter);
    EXPECT_EQ(item, "9");
    EXPECT_EQ(list, "");
    PopListItem(list, item, counter);
    EXPECT_EQ(item, "");
    EXPECT_EQ(counter, 4);

    int c1 = 0, c2 = 0;
    // The count is the number of commas plus one. An empty list therefore counts as 1, and
    // "3,7,9," with its trailing comma as 4.
    CountListItems(c1, c2, "3,7,9", "");
    EXPECT_EQ(c1, 3);
    EXPECT_EQ(c2, 1);
    c1 = 1;
    c2 = 0;
    CountListItems(c1, c2, "3,7,9", "3,7,9,");
    EXPECT_EQ(c1, 1); // preset to 1: left alone
    EXPECT_EQ(c2, 4);
}

TEST_F(ListsTest, SplitToWorkList) {
    ProcedureState& s = Procedure();
    // Runs of blanks and commas act as one separator, so the double blank adds no empty entry.
    // Entries are stored from index 1.
    SplitToWorkList("PC=Y  TB=N,LB=2");
    ASSERT_EQ(s.WorkListCount, 3);
    EXPECT_EQ(s.WorkList[1], "PC=Y");
    EXPECT_EQ(s.WorkList[2], "TB=N");
    EXPECT_EQ(s.WorkList[3], "LB=2");
    // WorkListCount alone says how many entries are valid; older text may remain behind it.
    SplitToWorkList("");
    EXPECT_EQ(s.WorkListCount, 0);
    EXPECT_EQ(s.WorkList[1], "PC=Y"); // entries left as they were
    // More items than the scratch list was made for do not overflow it.
    std::string many;
    for (int i = 0; i < 6000; ++i)
        many += "V1 ";
    SplitToWorkList(many);
    EXPECT_EQ(s.WorkListCount, 6000);
}

// A number out of range gives the bare message, while a word that is no variable is named on a
// second line. V0 passes, and the V in front of a number is optional.
TEST_F(ListsTest, CheckVariableNumbers) {
    ErrorChannel& err = Errors();
    struct Case {
        const char* list;
        int flag;
        const char* message;
    } cases[] = {
        {"V3,V12", 0, ""},
        {"V0", 0, ""},
        {"3,12", 0, ""},
        {"V3.5", 0, ""},
        {"V9999", -1, "Invalid variable."},
        {"V3,AGEX", -1, "Invalid variable.\r\nAGEX"},
        {"", -1, "Invalid variable.\r\n"},
        {"V13", -1, "Invalid variable."},
        {"MEAN", -1, "Invalid variable.\r\nMEAN"},
        {"2001", 0, ""}, // the TIME value's number while the time-series syntax is on
    };
    for (const Case& c : cases) {
        err.ErrorMessage.clear();
        CheckVariableNumbers(c.list);
        EXPECT_EQ(err.ErrorFlag, c.flag) << c.list;
        if (c.flag != 0) {
            EXPECT_EQ(err.ErrorMessage, c.message) << c.list;
        }
    }
    // MEAN was refused as an unknown name above; with this procedure type it is accepted as a list
    // item.
    Procedure().ProcedureType = kProcBanners;
    CheckVariableNumbers("1,MEAN,0,2");
    EXPECT_EQ(err.ErrorFlag, 0);
}

TEST_F(ListsTest, CheckNumericLists) {
    int offending = 0;
    // 6 CITY and 8 Q1 are alphanumeric.
    EXPECT_FALSE(CheckNumericLists(true, true, "1,2,0,2001", "3,4", 2001, &offending));
    EXPECT_TRUE(CheckNumericLists(true, false, "1,6,8", "", 2001, &offending));
    EXPECT_EQ(offending, 6);
    // CITY stands in the first list, which is switched off, so it is not reported.
    EXPECT_FALSE(CheckNumericLists(false, true, "6", "1,2", 2001, &offending));
    EXPECT_TRUE(CheckNumericLists(false, true, "1", "2,8", 2001, &offending));
    EXPECT_EQ(offending, 8);
    EXPECT_FALSE(CheckNumericLists(true, true, "V6", "5000", 2001, &offending)); // V6 reads as 0
    // Numbers beyond every table have no format to look at.
    EXPECT_FALSE(CheckNumericLists(true, true, "1E300,-1E300", "99999999999999999999,-3", 2001, &offending));
}

TEST_F(ListsTest, SmallTextOperations) {
    std::string text = "BANNERS V1 MEAN V2";
    RemoveMeanWords(text);
    EXPECT_EQ(text, "BANNERS V1  V2");
    text = "MEANING";
    RemoveMeanWords(text);
    EXPECT_EQ(text, "ING");

    std::string format = "(N5.2)";
    int decimals = 0;
    SplitFormatDecimals(format, decimals);
    EXPECT_EQ(format, "(N5)");
    EXPECT_EQ(decimals, 2);
    format = "(N5)";
    SplitFormatDecimals(format, decimals);
    EXPECT_EQ(format, "(N5)");
    // 255 marks a format without a decimal part.
    EXPECT_EQ(decimals, 255);

    Procedure().VariableList1 = "1,2,3,";
    Procedure().VariableList2 = "10,11,";
    std::string extended;
    // Numbering goes on after the last item of the second list, 11. The first list gives four new
    // numbers, 12 to 15, the same count that CountListItems gives a list of three with a trailing
    // comma.
    ExtendVariableNumbers(extended);
    EXPECT_EQ(extended, "12,13,14,15,");
    // A last item beyond any variable number extends nothing.
    Procedure().VariableList2 = "10,1E300,";
    // Without this, text from the call above could hide that nothing was added.
    extended.clear();
    ExtendVariableNumbers(extended);
    EXPECT_EQ(extended, "");
}

// Mode 0 drops the command word, puts the next argument into first and turns the rest into
// numbers. Mode 1 puts the command word itself into first, and mode 3 reads the whole text as a
// list. Ranges are written out, so V1-V3 becomes 1,2,3, and must ascend: V3-V3 fails. An unknown
// name passes through as text on its own but fails as the end of a range.
TEST_F(ListsTest, SplitStatementArguments) {
    ErrorChannel& err = Errors();
    struct Case {
        const char* text;
        int mode;
        int flag;
        const char* list; // or the message on failure
        const char* first;
    } cases[] = {
        {"WRITE NEWSTUDY V1-V3, V7", 0, 0, "1,2,3,7", "NEWSTUDY"},
        {"WRITE NEWSTUDY", 0, 0, "", "NEWSTUDY"},
        {"WRITE \"MY STUDY\" V1", 0, 0, "1", "MY STUDY"},
        {"WRITE (/data/out) V2 V4", 0, 0, "2,4", "/data/out"},
        {"WRITE \"MY STUDY", 0, -1, "Missing closing quotation mark.", ""},
        {"WRITE (MY STUDY V1", 0, -1, "Missing closing parenthesis.", ""},
        {"FREQUENCIES V1 - V3", 1, 0, "1,2,3", "FREQUENCIES"},
        {"V3-V3", 3, -1, "Invalid variable list.\r\nV3-V3", ""},
        {"V5-V2", 3, -1, "Invalid variable list.\r\nV5-V2", ""},
        {"V0-V2", 3, 0, "0,1,2", ""},
        {"V1-V13", 3, -1, "Invalid variable list.\r\nV1-V13", ""},
        {"AGEX-V3", 3, -1, "Invalid variable list.\r\nAGEX-V3", ""},
        {"AGEX V3", 3, 0, "AGEX,3", ""},
        {"", 3, 0, "", ""},
        {"v2,V12", 3, 0, "2,12", ""},
    };
    for (const Case& c : cases) {
        std::string statement = c.text;
        std::string first;
        SplitStatementArguments(statement, c.mode, first);
        EXPECT_EQ(err.ErrorFlag, c.flag) << c.text;
        if (c.flag == 0) {
            EXPECT_EQ(statement, c.list) << c.text;
            // In mode 3 there is no leading word to split off, so first is not compared.
            if (c.mode != 3) {
                EXPECT_EQ(first, c.first) << c.text;
            }
        } else {
            EXPECT_EQ(err.ErrorMessage, c.list) << c.text;
        }
    }
}
