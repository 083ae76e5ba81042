/*
 * Tests the checks that look over procedure lines ahead of the run: recode strings, names for new
 * variables, and the NEW, LET, STACK and COMPUTE statements. The loaded survey holds 12 variables,
 * so the first one a test creates gets number 13. Statements go through the Check helper, which
 * puts the text into the procedure state and hands back the line as the check left it there. Tests
 * then compare that line, the error channel and the codebook tables. Variables created by one step
 * stay for the following steps of the same test, so inserting or reordering statements shifts the
 * expected numbers and columns.
 */
#include "CompilerTestSupport.h"

#include "analysis/interpreter/StatementChecks.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Platform.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

namespace {
class ChecksTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        LoadSurveyForChecks();
        // Taken after the survey is loaded, so expected positions can be written as offsets and do
        // not depend on how wide the survey's record is.
        startColumn = Codebook().NextFreeColumn;
    }
    // Runs a pre-pass check on a one-line procedure; the line as rewritten.
    std::string Check(void (*check)(std::string&), const std::string& statement) {
        // The check finds its line through the shared state (lines count from 1) and also gets the
        // text as an argument. The argument is a separate copy, so the returned text shows what
        // was written back to the stored line, not what happened to the copy.
        ProcedureState& s = Procedure();
        s.ProcedureLineCount = 1;
        s.ProcedureLines[1] = statement;
        s.ProcedureLineNumber = 1;
        std::string work = statement;
        // Only the message is cleared here, not ErrorFlag. A test that expects flag 0 right after
        // a failing statement relies on the check to set the flag anew.
        Errors().ErrorMessage.clear();
        check(work);
        return s.ProcedureLines[1];
    }
    int startColumn = 0;
};
} // namespace

// The blank between two groups is dropped, while blanks inside a group stay. Range ends are
// compared as signed numbers: -5 to -1 ascends and passes, -1 to -5 is out of order, and equal
// ends such as 5-5 pass. LO and HI stand for open ends in either letter case.
TEST_F(ChecksTest, RecodeSpecifications) {
    struct Case {
        const char* text;
        const char* result; // compacted text, or the message
        int flag;
    } cases[] = {
        {"(1=5) (2-4=6)", "(1=5)(2-4=6)", 0},
        {"( 1 = 5 )", "( 1 = 5 )", 0},
        {"", "Missing RECODE String", -1},
        {"(1-5)", "Missing equals sign.", -1},
        {"1=5)", "Missing parenthesis.", -1},
        {"((1=5)", "Mismatched parentheses.", -1},
        {"(5-2=1)", "Value Range Is Out Of Order", -1},
        {"(2-5=1)", "(2-5=1)", 0},
        {"(LO-5=1)", "(LO-5=1)", 0},
        {"(5-HI=1)", "(5-HI=1)", 0},
        {"(lo-5=1)", "(lo-5=1)", 0},
        {"(5-5=1)", "(5-5=1)", 0},
        {"(-5--1=0)", "(-5--1=0)", 0},
        {"(-1--5=0)", "Value Range Is Out Of Order", -1},
        {"(1=5)!", "(1=5)!", 0},
        {"(1=5)X(2=6)", "Missing parenthesis.", -1},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        CheckRecodeString(text);
        EXPECT_EQ(Errors().ErrorFlag, c.flag) << c.text;
        // The string is edited in place, so a good case compares the edited text and a failing one
        // compares the message.
        EXPECT_EQ(c.flag == 0 ? text : Errors().ErrorMessage, c.result) << c.text;
    }
}

// The result is 0 for a usable name, 2 for a name already in the codebook and -1 for other
// refusals. A duplicate has its own code so that a caller can tell it from a bad name. Reserved
// words match in any letter case, and the message repeats the name as it was typed.
TEST_F(ChecksTest, NewVariableNames) {
    struct Case {
        const char* name;
        int result;
        const char* message;
    } cases[] = {
        {"  ", -1, "New variable name must be specified."},
        {"2ND", -1, "Variable name cannot begin with a number."},
        {"v12", -1, "Variable names cannot be of the form:  Vnnn"},
        {"then", -1, "New variable name then is a reserved word."},
        {"Total", -1, "New variable name Total is a reserved word."},
        {"RECORD", -1, "New variable name RECORD is a reserved word."},
        {"age", 2, "Duplicate variable name age"},
        {"\"NEW NAME\"", 0, ""},
        {"VALUE", 0, ""},
    };
    for (const Case& c : cases) {
        std::string name = c.name;
        Errors().ErrorMessage.clear();
        EXPECT_EQ(CheckNewVariableName(name), c.result) << c.name;
        EXPECT_EQ(Errors().ErrorMessage, c.message) << c.name;
    }
    // Both sides of the length limit: 50 characters pass, 51 do not.
    std::string fifty(50, 'X'), fiftyOne(51, 'X');
    EXPECT_EQ(CheckNewVariableName(fifty), 0);
    EXPECT_EQ(CheckNewVariableName(fiftyOne), -1);
    EXPECT_EQ(Errors().ErrorMessage, "Variable names are limited to 50 characters.");
    // Setting the count directly reaches the limit without creating 2000 variables. FRESH breaks
    // no naming rule, so only the full table can refuse it.
    Procedure().VariableCount = 2000;
    std::string name = "FRESH";
    EXPECT_EQ(CheckNewVariableName(name), -1);
    EXPECT_EQ(Errors().ErrorMessage, "The maximum number of variables is 2000.");
}

TEST_F(ChecksTest, NewStatement) {
    const CodebookTables& cb = Codebook();
    // The format leaves the line and goes to the codebook. Width 5 moves the next free column from
    // startColumn to startColumn + 5.
    EXPECT_EQ(Check(CheckNewStatement, "NEW (N5) INCOME2"), "NEW INCOME2");
    EXPECT_EQ(Errors().ErrorFlag, 0);
    EXPECT_EQ(Procedure().VariableCount, 13);
    EXPECT_EQ(cb.VarNames[13], "INCOME2");
    EXPECT_EQ(cb.VarFormats[13], "N5");
    EXPECT_EQ(cb.VarQuestions[13], "");
    EXPECT_EQ(cb.VarStartColumns[13], startColumn);
    EXPECT_EQ(cb.NextFreeColumn, startColumn + 5);

    // The rewritten line has the name in capitals and without quotes, while the codebook keeps the
    // typed case. Text after the name becomes the question. An F format is stored as N, and the 8
    // is the whole field width, decimals included.
    EXPECT_EQ(Check(CheckNewStatement, "NEW (F8.2) \"Two Words\" How many words?"), "NEW TWO WORDS");
    EXPECT_EQ(cb.VarNames[14], "Two Words");
    EXPECT_EQ(cb.VarFormats[14], "N8.2");
    EXPECT_EQ(cb.VarQuestions[14], "How many words?");
    // NEW only reserves a field, so no pass over the data is requested; LET and COMPUTE set this
    // to -1.
    EXPECT_EQ(Procedure().NeedsDataPass, 0);

    struct Bad {
        const char* statement;
        const char* message;
    } bad[] = {
        {"NEW (N2.2) X", "Insufficient field width for decimal formatting."},
        {"NEW (X5) Y", "Variable type must be 'A' or 'N'."},
        {"NEW N5 INCOME3", "Format required for new variable creation or misspelled variable name."},
        {"NEW  (N5) INCOME3", "Format required for new variable creation or misspelled variable name."},
        {"NEW (N0) Z", "Format required for new variable creation or misspelled variable name."},
        {"NEW (N5 Z", "Format required for new variable creation or misspelled variable name."},
        {"NEW (N5) V12", "Variable names cannot be of the form:  Vnnn"},
        {"NEW (N5) 2ND", "Variable name cannot begin with a number."},
        {"NEW (N5) THEN", "New variable name THEN is a reserved word."},
        {"NEW (N5) TIME", "New variable name TIME is a reserved word."},
        {"NEW (N5) \"OPEN", "Mismatched quotes."},
        {"NEW (N5) AGE", "Duplicate variable name AGE"},
        // A width beyond any field overflows instead of misplacing the next variable.
        {"NEW (N99999) BIG", "Math Overflow Error In SYNTAX.EXE"},
        {"NEW (A1E300) BIG", "Math Overflow Error In SYNTAX.EXE"},
    };
    // The flag and the exact message are both checked, since several different mistakes share the
    // format message, among them a second blank after NEW, a zero width and an unclosed
    // parenthesis.
    for (const Bad& b : bad) {
        Check(CheckNewStatement, b.statement);
        EXPECT_EQ(Errors().ErrorFlag, -1) << b.statement;
        EXPECT_EQ(Errors().ErrorMessage, b.message) << b.statement;
    }
    EXPECT_EQ(Procedure().VariableCount, 14); // nothing created by the failures
    // Only the two good statements took columns: 5 for N5 and 8 for N8.2.
    EXPECT_EQ(cb.NextFreeColumn, startColumn + 5 + 8);

    // With this setting a duplicate counts as success, but the line keeps its format and no
    // variable is added. Without it the same statement failed in the list above.
    Settings().IgnoreDuplicateNewCommand = 1;
    EXPECT_EQ(Check(CheckNewStatement, "NEW (N5) AGE"), "NEW (N5) AGE");
    EXPECT_EQ(Errors().ErrorFlag, 0);
    EXPECT_EQ(Procedure().VariableCount, 14);
}

TEST_F(ChecksTest, LetStatement) {
    CodebookTables& cb = Codebook();
    ProcedureState& s = Procedure();
    // The line is reduced to target number = source number, here 13 for the new X and 3 for
    // AGEGROUP. A new target takes over the source's format, question and responses.
    EXPECT_EQ(Check(CheckLetStatement, "LET X = AGEGROUP"), "LET 13=3");
    EXPECT_EQ(Errors().ErrorFlag, 0);
    EXPECT_EQ(cb.VarNames[13], "X");
    EXPECT_EQ(cb.VarFormats[13], "N1");
    EXPECT_EQ(cb.VarQuestions[13], "Age group");
    EXPECT_EQ(cb.VarResponses[13], "1=Young^^2=Middle^^3=Old^^");
    EXPECT_EQ(s.NeedsDataPass, -1);

    // Existing numeric target from an alphanumeric source: letter codes become numbers.
    EXPECT_EQ(Check(CheckLetStatement, "LET SCORE = Q1"), "LET 12=8");
    EXPECT_EQ(cb.VarResponses[12], "1=Yes^^2=No^^");
    EXPECT_EQ(Check(CheckLetStatement, "LET V5 = V2"), "LET 5=2");
    // The next new variable may be named by number; any other number is refused.
    EXPECT_EQ(Check(CheckLetStatement, "LET V14 = V2"), "LET 14=2");
    // The typed number serves as the name here, although CheckNewVariableName refuses names of the
    // form Vnnn.
    EXPECT_EQ(cb.VarNames[14], "V14");
    // 14 variables exist by now, so only V15 could name a new one.
    Check(CheckLetStatement, "LET V99 = V2");
    EXPECT_EQ(Errors().ErrorMessage, "Invalid variable number: V99");
    Check(CheckLetStatement, "LET AGE2 = RECORD");
    EXPECT_EQ(Errors().ErrorMessage, "Invalid variable.\r\nRECORD");
    Check(CheckLetStatement, "LET AGE2 AGE");
    EXPECT_EQ(Errors().ErrorMessage, "Missing equals sign.");
    Check(CheckLetStatement, "LET 2X = AGE");
    EXPECT_EQ(Errors().ErrorMessage, "Variable name cannot begin with a number.");
}

TEST_F(ChecksTest, StackStatement) {
    const CodebookTables& cb = Codebook();
    // Blanks and commas both separate the sources. The new field is as wide as its sources
    // together, so A6 and the move of the next free column by 6 must agree. The question joins one
    // part per source with slashes.
    EXPECT_EQ(Check(CheckStackStatement, "STACK ALL = Q1 Q2,Q3"), "STACK 13=8,9,10");
    EXPECT_EQ(Errors().ErrorFlag, 0);
    EXPECT_EQ(cb.VarFormats[13], "A6");
    EXPECT_EQ(cb.VarQuestions[13], "First question/Q2/Third question");
    EXPECT_EQ(cb.NextFreeColumn, startColumn + 6);
    struct Bad {
        const char* statement;
        const char* message;
    } bad[] = {
        {"STACK ALL2 = Q1", "At least 2 variables required for stacking."},
        {"STACK ALL2 = Q1 Q2 Q3 V1 V2", "Maximum of 4 variables may be stacked."},
        {"STACK ALL2 Q1 Q2", "Missing equals sign."},
        {"STACK ALL = Q1 Q2", "Duplicate variable name ALL"},
        {"STACK ALL2 = Q1 NOPE", "Invalid variable.\r\nNOPE"},
        {"STACK ALL2 = Q1 V1999", "Invalid variable.\r\nV1999"},
    };
    for (const Bad& b : bad) {
        Check(CheckStackStatement, b.statement);
        EXPECT_EQ(Errors().ErrorFlag, -1) << b.statement;
        EXPECT_EQ(Errors().ErrorMessage, b.message) << b.statement;
    }
}

TEST_F(ChecksTest, ComputeStatement) {
    const CodebookTables& cb = Codebook();
    ProcedureState& s = Procedure();
    EXPECT_EQ(Check(CheckComputeStatement, "COMPUTE (N6.2) Profit = V1 - V2"),
              "COMPUTE PROFIT.2) Profit = V1 - V2");
    EXPECT_EQ(Errors().ErrorFlag, 0);
    EXPECT_EQ(cb.VarNames[13], "Profit");
    EXPECT_EQ(cb.VarFormats[13], "N6.2");
    EXPECT_EQ(s.NeedsDataPass, -1);
    // A bare width is read as numeric, so (5) is stored as N5.
    EXPECT_EQ(Check(CheckComputeStatement, "COMPUTE (5) X = 1"), "COMPUTE X= 1");
    EXPECT_EQ(cb.VarFormats[14], "N5");
    // The keyword is also found behind an IF condition, and the text in front of it is kept.
    EXPECT_EQ(Check(CheckComputeStatement, "IF V1 = 1 THEN COMPUTE (N4) FLAG = 1"),
              "IF V1 = 1 THEN COMPUTE FLAG= 1");
    EXPECT_EQ(cb.VarFormats[15], "N4");
    EXPECT_EQ(Check(CheckComputeStatement, "SUM (N6) TOTAL2 = V1-V3"), "SUM TOTAL2= V1-V3");
    // Existing variables, and lines without the keywords, pass unchanged.
    for (const char* unchanged : {"COMPUTE PROFIT = V1 - V2", "COMPUTE V9 = 1", "FREQUENCIES V1",
                                  "CHECKSUM X = 1", "COMPUTE RECORD = 1"}) {
        // CHECKSUM passes because SUM has to stand as a word of its own. PROFIT is found although
        // the codebook holds it as Profit, so the lookup ignores case.
        EXPECT_EQ(Check(CheckComputeStatement, unchanged), unchanged);
        EXPECT_EQ(Errors().ErrorFlag, 0) << unchanged;
    }
    // 12 loaded variables plus Profit, X, FLAG and TOTAL2.
    EXPECT_EQ(s.VariableCount, 16);
    // Remembered before the failing statements, so that a refused statement which had already
    // reserved columns would show up at the end.
    const int32_t nextColumn = cb.NextFreeColumn;
    struct Bad {
        const char* statement;
        const char* message;
    } bad[] = {
        {"COMPUTE NEWONE = V1 - V2",
         "Format required for new variable creation or misspelled variable name."},
        {"COMPUTE (A5) X2 = 1", "Calculated variable must be numeric."},
        {"COMPUTE V999 = 1", "Invalid variable number:  999"},
        {"COMPUTE (N2.2) X3 = 1", "Insufficient field width for decimal formatting."},
        {"COMPUTE X4.A = 1", "Format for new variables must be specified."},
        {"COMPUTE (N4) = 1", "New variable name must be specified."},
        {"AVERAGE (N4) WITH = V1 V2", "New variable name WITH is a reserved word."},
        // Widths beyond any field overflow instead of wrapping the start columns.
        {"COMPUTE (N1E300) X5 = 1", "Math Overflow Error In SYNTAX.EXE"},
        {"COMPUTE (40000) X6 = 1", "Math Overflow Error In SYNTAX.EXE"},
    };
    for (const Bad& b : bad) {
        Check(CheckComputeStatement, b.statement);
        EXPECT_EQ(Errors().ErrorFlag, -1) << b.statement;
        EXPECT_EQ(Errors().ErrorMessage, b.message) << b.statement;
    }
    EXPECT_EQ(s.VariableCount, 16);
    EXPECT_EQ(cb.NextFreeColumn, nextColumn);
}
