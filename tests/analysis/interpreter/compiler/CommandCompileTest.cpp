// Procedure texts, one per command form, compiled end to end against Survey.

#include "CompilerTestSupport.h"

#include "analysis/procedure/ProcedureState.h"
#include "base/Paths.h"
#include "study/CodebookTables.h"

namespace {
using Entries_ = std::vector<std::string>;

// One accepted command and what the compiler should leave behind. Both tables of accepted commands
// use it, and each loop compiles body under a STUDY line, so the expected values never mention
// that line.
struct GoodCase {
    const char* body; // after "STUDY Survey"
    // The compiled entries in order: a command's name first, then its variable lists and codes as
    // separate strings. Names have become numbers by then, so AGE SEX is expected as the one
    // string "2,4".
    Entries_ entries;
    // Compared with ProcedureType in the statistical table. It follows the procedure the text
    // resolves to, not the word typed: REGRESS (4) must give 21, the same number as LOGIT.
    int type;
};

// The list expected when a command that works on the whole study names no variables, as with
// NORMALIZE, SAVE or WRITE OUT.DAT. The test study has these 12 variables, which is why the first
// variable a procedure creates is number 13 throughout the tests. Adding a variable to the study
// changes this string and each expected 13.
std::string All() {
    return "1,2,3,4,5,6,7,8,9,10,11,12";
}

// Adds nothing to the base fixture. The separate type gives these tests their own suite name while
// they share its setup, such as the project folder.
class CommandCompileTest : public CompilerTest {};
} // namespace

TEST_F(CommandCompileTest, StatisticalCommands) {
    // Several spellings must meet in one compiled form. DV= is dropped wherever it stands, even
    // after BY. REGRESS without BY or WITH takes its last name as the second list, so INCOME SCORE
    // AGE gives "5,12" and "2". Types 2, 3 and 4 of REGRESS turn into STEPWISE, PROBIT and LOGIT,
    // with all variables in a single list. Method codes for SMOOTH, ADJUST and ARIMA become
    // numbers with a leading blank, so HA gives " 6". TTEST puts its grouping codes ahead of the
    // lists.
    const GoodCase cases[] = {
        {"FREQUENCIES AGE SEX", {"FREQUENCIES", "2,4"}, 9},
        {"frequencies age", {"FREQUENCIES", "2"}, 9},
        {"DESCRIPTIVE AGE INCOME", {"DESCRIPTIVE", "2,5"}, 6},
        {"REGRESS INCOME AGE", {"REGRESS", "5", "2"}, 1},
        {"REGRESS INCOME SCORE AGE", {"REGRESS", "5,12", "2"}, 1},
        {"REGRESS (1) DV=INCOME WITH AGE", {"REGRESS", "5", "2"}, 1},
        {"REGRESS INCOME BY DV=AGE SCORE", {"REGRESS", "5", "2,12"}, 1},
        {"REGRESS (2) DV=INCOME AGE SCORE", {"STEPWISE", "5,2,12"}, 2},
        {"REGRESS (3) SEX AGE", {"PROBIT", "4,2"}, 3},
        {"REGRESS (4) SEX AGE", {"LOGIT", "4,2"}, 21},
        {"STEPWISE DV=INCOME AGE SCORE", {"STEPWISE", "5,2,12"}, 2},
        {"MULTIPLE INCOME AGE", {"STEPWISE", "5,2"}, 2},
        {"PROBIT SEX AGE INCOME", {"PROBIT", "4,2,5"}, 3},
        {"LOGIT DV=SEX AGE", {"LOGIT", "4,2"}, 21},
        {"DISCRIMINANT SEX AGE SCORE", {"DISCRIMINANT", "4,2,12"}, 22},
        {"PCA AGE INCOME SCORE", {"PCA", "2,5,12"}, 4},
        {"FACTOR AGE INCOME SCORE", {"FACTOR", "2,5,12"}, 10},
        {"CLUSTER AGE INCOME", {"CLUSTER", "2,5"}, 23},
        {"CORRELATE AGE INCOME SCORE", {"CORRELATE", "2,5,12"}, 14},
        {"CROSSTABS AGEGROUP BY SEX", {"CROSSTABS", "3", "4"}, 5},
        {"CROSSTABS DV=AGEGROUP SEX WITH CITY", {"CROSSTABS", "3,4", "6"}, 5},
        {"BANNERS AGEGROUP SEX BY TOTAL INCOME MEAN", {"BANNERS", "3,4", "0,5"}, 7},
        {"MAP SEX BY AGEGROUP", {"MAP", "4", "3"}, 26},
        {"CANONICAL AGE INCOME WITH SCORE COUNT", {"CANONICAL", "2,5", "12,7"}, 25},
        {"CANONICAL AGE BY SCORE", {"CANONICAL", "2", "12"}, 25},
        {"XBAR SCORE", {"XBAR", "12"}, 16},
        {"SMOOTH HA SCORE", {"SMOOTH", " 6", "12"}, 18},
        {"SMOOTH 3 SCORE AGE", {"SMOOTH", " 3", "12,2"}, 18},
        {"ADJUST S SCORE", {"ADJUST", " 1", "12"}, 19},
        {"ARIMA B SCORE", {"ARIMA", " 2", "12"}, 20},
        {"TTEST AGE SCORE", {"TTEST", "2", "12"}, 12},
        {"TTEST V1-V2,V4-V5", {"TTEST", "1,2", "4,5"}, 12},
        {"TTEST DV=SCORE BY SEX=(1)(2)", {"TTEST", "(1)(2)", "12", "4"}, 12},
        {"TTEST SCORE BY SEX = (1) (2)", {"TTEST", "(1)(2)", "12", "4"}, 12},
        {"TTEST SCORE WITH SEX=(LO-1)(2-HI)", {"TTEST", "(LO-1)(2-HI)", "12", "4"}, 12},
        {"ANOVA (1) SCORE (SEX)", {"ANOVA"}, 13},
        {"BREAKDOWN SCORE BY SEX BY AGEGROUP", {"BREAKDOWN", "12", "4"}, 8},
        {"BREAKDOWN DV=SCORE INCOME WITH SEX", {"BREAKDOWN", "12,5", "4"}, 8},
        {"LIST", {"LIST", "DEFAULT"}, 15},
        {"LIST   ", {"LIST", "DEFAULT"}, 15},
        {"LIST AGE SEX", {"LIST", "2,4"}, 15},
    };
    for (const GoodCase& c : cases) {
        // The message is streamed on failure, so a rejected command shows the compiler's own
        // reason beside its text. EXPECT rather than ASSERT lets the remaining rows run after one
        // fails.
        CompileOutput out = Compile(WithStudy(c.body));
        EXPECT_EQ(out.flag, 0) << c.body << ": " << out.message;
        EXPECT_EQ(Entries(), c.entries) << c.body;
        EXPECT_EQ(Procedure().ProcedureType, c.type) << c.body;
        // A statistical procedure with no data command before it leaves this at 0. The data
        // commands below expect -1 instead.
        EXPECT_EQ(Procedure().NeedsDataPass, 0) << c.body;
        // Element 2 holds the first command after the STUDY line, which here is the procedure
        // itself, so its text must also serve as the contents entry.
        EXPECT_EQ(Procedure().TOCEntry, Procedure().ProcedureLines[2]) << c.body;
    }
}

TEST_F(CommandCompileTest, ListsAndExtraTextOfProcedureCommands) {
    // One reference serves the whole test: every Compile call must refill the same state object.
    // The compiles are wrapped in ASSERT because the checks after them would otherwise read the
    // state of a failed compile.
    ProcedureState& s = Procedure();
    ASSERT_EQ(Compile(WithStudy("CROSSTABS DV=AGEGROUP SEX BY CITY BY Q1 Q2")).flag, 0);
    EXPECT_EQ(Entries(), (Entries_{"CROSSTABS", "3,4", "6"}));
    // The list after a second BY does not show up among the entries compared above. It is found
    // only here, so code that needs the third list has to read VariableList3.
    EXPECT_EQ(s.VariableList3, "8,9");

    ASSERT_EQ(Compile(WithStudy("BANNERS AGEGROUP SEX BY TOTAL INCOME MEAN")).flag, 0);
    // For BANNERS this field carries the whole command rewritten with variable numbers instead of
    // a third list. TOTAL turns into V0, and MEAN stays as a word. The second list below holds
    // only "0,5", so MEAN can be found only in this text.
    EXPECT_EQ(s.VariableList3, "BANNERS V3 V4 BY V0 V5 MEAN");
    EXPECT_EQ(s.CurrentVariable1, "3,4");
    EXPECT_EQ(s.CurrentVariable2, "0,5");

    ASSERT_EQ(Compile(WithStudy("TTEST DV=SCORE BY SEX=(1)(2)")).flag, 0);
    EXPECT_EQ(s.TTestIndependent, 1);
    EXPECT_EQ(s.VariableList3, "(1)(2)");
    // Compiled straight after the grouped form on purpose: the flag must fall back to 0 and the
    // "(1)(2)" left by the previous compile must be gone.
    ASSERT_EQ(Compile(WithStudy("TTEST AGE SCORE")).flag, 0);
    EXPECT_EQ(s.TTestIndependent, 0);
    EXPECT_EQ(s.VariableList3, "");

    // ANOVA adds only its name to the entries, so its result is checked through the list fields.
    // An empty current1 means the current variable should equal list1.
    struct Anova {
        const char* body;
        const char* list1;
        const char* list3;
        // List 3 is built as the type, the dependent variable if one is named, then the factors. A
        // parenthesised list of several variables goes to list 1 and leaves -1 in list 3. So (5)
        // (SEX) (AGEGROUP) (V2 V5) gives "2,5" in list 1 and "5,4,3,-1" in list 3. With DV=SCORE
        // INCOME, only SCORE is kept.
        const char* current1;
    } anova[] = {
        {"ANOVA (1) SCORE (SEX)", "12", "1,12,4", ""},
        {"ANOVA (1) DV=SCORE INCOME (SEX)", "12", "1,12,4", ""},
        {"ANOVA (1) (AGE-INCOME)", "2,3,4,5", "1,-1", "2,3,4,5"},
        {"ANOVA (TYPE=2) SCORE (SEX) (AGEGROUP)", "12", "2,12,4,3", ""},
        {"ANOVA (5) (SEX) (AGEGROUP) (V2 V5)", "2,5", "5,4,3,-1", "2,5"},
    };
    for (const Anova& a : anova) {
        ASSERT_EQ(Compile(WithStudy(a.body)).flag, 0) << a.body;
        EXPECT_EQ(s.VariableList1, a.list1) << a.body;
        EXPECT_EQ(s.VariableList2, "") << a.body;
        EXPECT_EQ(s.VariableList3, a.list3) << a.body;
        EXPECT_EQ(s.CurrentVariable1, a.current1[0] ? a.current1 : a.list1) << a.body;
    }

    ASSERT_EQ(Compile(WithStudy("BREAKDOWN SCORE BY SEX BY AGEGROUP")).flag, 0);
    EXPECT_EQ(s.VariableList2, "4");
    EXPECT_EQ(s.VariableList3, "3");
    EXPECT_EQ(s.CurrentVariable1, "12");

    // The method decides the analysis name: HA selects smooth2, MO selects smooth1. The method
    // number 6 is also kept in List1Count, and of the two variables listed only the first, 12,
    // becomes current.
    ASSERT_EQ(Compile(WithStudy("SMOOTH HA SCORE AGE")).flag, 0);
    EXPECT_EQ(s.AnalysisName, "smooth2");
    EXPECT_EQ(s.List1Count, 6);
    EXPECT_EQ(s.CurrentVariable2, "12");
    ASSERT_EQ(Compile(WithStudy("SMOOTH MO SCORE")).flag, 0);
    EXPECT_EQ(s.AnalysisName, "smooth1");
    ASSERT_EQ(Compile(WithStudy("ARIMA F SCORE")).flag, 0);
    EXPECT_EQ(s.AnalysisName, "arima1");
    ASSERT_EQ(Compile(WithStudy("EXPLORE SCORE")).flag, 0);
    EXPECT_EQ(s.AnalysisName, "explore1");
    EXPECT_EQ(s.CompiledCommands[1], "EXPLORE");
    // EXPLORE has no value for the second slot, yet the slot is kept empty so that the variable
    // list stays in the third. Code that reads by position depends on this gap.
    EXPECT_EQ(s.CompiledCommands[2], "");
    EXPECT_EQ(s.CompiledCommands[3], "12");

    ASSERT_EQ(Compile(WithStudy("LIST")).flag, 0);
    EXPECT_EQ(s.VariableList2, "DEFAULT");
}

TEST_F(CommandCompileTest, DataCommands) {
    // The qualifier is required: without it the name in the initialiser would mean the local
    // string being declared, not the fixture's project folder.
    const std::string project = this->project.Path();
    // A new target takes number 13, while an existing one keeps its own. Conditions are compiled
    // in postfix order and closed by NONE: A AND (B OR C) gives the three comparisons, then OR,
    // then AND. In them => becomes >=, and an empty text becomes one blank. WRITE drops a drive
    // path and the .COD ending but keeps .DAT, and a parenthesised name keeps its folder. SELECT
    // accepts 50-10 as written, though RECODE refuses a reversed range.
    const GoodCase cases[] = {
        {"LET X = AGE", {"LET", "13=2"}, 0},
        {"LET SCORE = AGE", {"LET", "12=2"}, 0},
        {"STACK ALL = Q1 Q2", {"STACK", "13=8,9"}, 0},
        {"WEIGHT WEIGHTVAR (1=2) (2=0.5)", {"WEIGHT", "11", "(1=2) (2=0.5)"}, 0},
        {"WEIGHT WEIGHTVAR", {"WEIGHT", "11"}, 0},
        {"NORMALIZE", {"NORMALIZE", All()}, 0},
        {"DUMMY SEX", {"DUMMY", "4"}, 0},
        {"RSUM SCORE AGE", {"RSUM", "12,2"}, 0},
        {"SUM (N6) TOTAL2 = AGE-INCOME", {"SUM", "V13", "2,3,4,5"}, 0},
        {"AVERAGE SCORE = AGE INCOME", {"AVERAGE", "V12", "2,5"}, 0},
        {"COUNT (N2) HITS = Q1 Q2", {"COUNT", "V13", "8,9"}, 0},
        {"LAG (3) SCORE", {"LAG", "3", "12"}, 0},
        {"LAG 3 SCORE", {"LAG", "3", "12"}, 0},
        {"DIFFERENCE 0 SCORE", {"DIFFERENCE", "0", "12"}, 0},
        {"SORT SCORE AGE", {"SORT", "A", "12,2"}, 0},
        {"SORT (D) SCORE", {"SORT", "D", "12"}, 0},
        {"WRITE NEWSTUDY AGE-SEX", {"WRITE", project + "/NEWSTUDY", "2,3,4"}, 0},
        {"WRITE C:\\DATA\\OUT.COD", {"WRITE", project + "/OUT", All()}, 0},
        {"WRITE OUT.DAT", {"WRITE", project + "/OUT.DAT", All()}, 0},
        {"WRITE (My.Files/Out) SEX", {"WRITE", project + "/My.Files/Out", "4"}, 0},
        {"SAVE", {"WRITE", project + "/Survey", All()}, 0},
        {"SAVE OTHER AGE", {"WRITE", project + "/OTHER", "2"}, 0},
        {"SELECT 1-100", {"SELECT", "1-100"}, 0},
        {"SELECT 50-10", {"SELECT", "50-10"}, 0},
        {"REJECT 5-10", {"REJECT", "5-10"}, 0},
        {"RECODE AGE-AGEGROUP (1-5=1) (6-10=2)", {"RECODE", "2,3", "(1-5=1)(6-10=2)"}, 0},
        {"RECODE AGE (LO-5=1)(6-HI=2)!", {"RECODE", "2", "(LO-5=1)(6-HI=2)!"}, 0},
        {"COMPUTE SCORE = (AGE + INCOME) / 2", {"COMPUTE", "V12", "(V2+V5)/2"}, 0},
        {"COMPUTE SCORE = SQR(AGE) ELSE SCORE = 0", {"COMPUTE", "V12", "SQR(V2)", "ELSE", "V12", "0"}, 0},
        {"COMPUTE SCORE = AGE * -INCOME", {"COMPUTE", "V12", "V2*-V5"}, 0},
        {"COMPUTE SCORE = ABS(INT(AGE))^2", {"COMPUTE", "V12", "ABS(INT(V2))^2"}, 0},
        {"COMPUTE (N4.1) RATIO = INCOME / AGE", {"COMPUTE", "V13", "V5/V2"}, 0},
        {"COMPUTE SCORE = 1 ELSE V13 = 2", {"COMPUTE", "V12", "1", "ELSE", "V13", "2"}, 0},
        {"IF AGE = 1 THEN SELECT", {"SELECT-IF", "V2", "=", "1", "NONE"}, 0},
        {"IF AGE = 1 AND (SEX > 3 OR COUNT < 2) THEN REJECT",
         {"REJECT-IF", "V2", "=", "1", "V4", ">", "3", "V7", "<", "2", "OR", "AND", "NONE"},
         0},
        {"IF AGE = 1 THEN RECODE SEX (1=2)", {"RECODE-IF", "V2", "=", "1", "NONE", "4", "(1=2)"}, 0},
        {"IF AGE => 18 THEN COMPUTE SCORE = 1 ELSE SCORE = 0",
         {"COMPUTE-IF", "V2", ">=", "18", "NONE", "V12", "1", "ELSE", "V12", "0"},
         0},
        {"IF CITY = \"Lyon\" OR Q1 = \"\" THEN SELECT",
         {"SELECT-IF", "V6", "=", "Lyon", "V8", "=", " ", "OR", "NONE"},
         0},
        {"IF AGE-SEX < V2001 THEN SELECT", {"SELECT-IF", "V2,V3,V4", "<", "V2001", "NONE"}, 0},
    };
    for (const GoodCase& c : cases) {
        CompileOutput out = Compile(WithStudy(c.body));
        EXPECT_EQ(out.flag, 0) << c.body << ": " << out.message;
        EXPECT_EQ(Entries(), c.entries) << c.body;
        // These texts contain no statistical procedure, so the type stays 0 even though the
        // compile succeeds. A type of 0 alone therefore does not mean failure; the flag has to be
        // read too.
        EXPECT_EQ(Procedure().ProcedureType, 0) << c.body;
        EXPECT_EQ(Procedure().NeedsDataPass, -1) << c.body;
    }
}

TEST_F(CommandCompileTest, DataCommandStateBesideTheEntries) {
    ProcedureState& s = Procedure();
    ASSERT_EQ(Compile(WithStudy("SORT SCORE\nFREQUENCIES AGE")).flag, 0);
    EXPECT_EQ(s.SortActive, -1);

    ASSERT_EQ(Compile(WithStudy("LABELS SEX = Sex of person\nLABELS AGEGROUP SEX (1 = Low) (2 = High)\n"
                                "FREQUENCIES SEX"))
                  .flag,
              0);
    // LABELS adds no entries; its results sit in parallel arrays counted from 1. The text form
    // keeps its equals sign and gains a trailing blank, while the coded form loses the blank
    // between its parentheses. One command may serve several variables, as "3,4" shows.
    EXPECT_EQ(s.LabelsCount, 2);
    EXPECT_EQ(s.LabelsTexts[1], "= Sex of person ");
    EXPECT_EQ(s.LabelsLists[1], "4");
    EXPECT_EQ(s.LabelsTexts[2], "(1 = Low)(2 = High)");
    EXPECT_EQ(s.LabelsLists[2], "3,4");
    EXPECT_EQ(Entries(), (Entries_{"FREQUENCIES", "4"}));

    // NEW creates the variable and leaves no entry; alone it needs no data pass.
    ASSERT_EQ(Compile(WithStudy("NEW (N3) EXTRA\nFREQUENCIES EXTRA")).flag, 0);
    EXPECT_EQ(Entries(), (Entries_{"FREQUENCIES", "13"}));
    EXPECT_EQ(s.NeedsDataPass, 0);
    EXPECT_EQ(s.ProcedureLines[2], "NEW V13");
    // The syntax-test pass forgets created variables unless the procedure saves them.
    EXPECT_EQ(s.VariableCount, 12);
    // The second argument picks the procedure within the text, and the third says whether this is
    // the syntax-test pass. With false the created variable stays, so the count is 13 instead of
    // the 12 seen above.
    ASSERT_EQ(Compile(WithStudy("NEW (N3) EXTRA\nFREQUENCIES EXTRA"), 1, false).flag, 0);
    EXPECT_EQ(s.VariableCount, 13);
    // SAVE makes the new variable part of the study, so it survives even the syntax-test pass, and
    // the study's own count grows with it.
    ASSERT_EQ(Compile(WithStudy("NEW (N3) EXTRA\nSAVE\nFREQUENCIES EXTRA"), 1, true).flag, 0);
    EXPECT_EQ(s.VariableCount, 13);
    EXPECT_EQ(s.StudyVariableCount, 13);

    // "#" receives the procedure's list.
    ASSERT_EQ(Compile(WithStudy("RECODE # (1=2)\nCOMPUTE SCORE = 1\nFREQUENCIES AGE SEX")).flag, 0);
    // The # is filled in only once the procedure line is reached, two lines later, and the COMPUTE
    // between them is left alone. ListSlot must be back at 0 when the list has been placed.
    EXPECT_EQ(Entries(), (Entries_{"RECODE", "2,4", "(1=2)", "COMPUTE", "V12", "1", "FREQUENCIES", "2,4"}));
    EXPECT_EQ(s.ListSlot, 0);
    ASSERT_EQ(Compile(WithStudy("COMPUTE # = AGE * 2\nCROSSTABS SEX AGEGROUP BY AGE")).flag, 0);
    // Only the procedure's first list replaces #, so AGE after BY is not included. The target
    // appears as bare numbers, "4,3", whereas a named target is written as V12.
    EXPECT_EQ(Entries(), (Entries_{"COMPUTE", "4,3", "V2*2", "CROSSTABS", "4,3", "2"}));

    // The weight option.
    ASSERT_EQ(
        Compile(WithStudy("OPTIONS PC=Y WT=(WEIGHTVAR)\nOPTIONS tl=\"Mixed Case\"\nFREQUENCIES AGE")).flag,
        0);
    // Successive OPTIONS lines are joined into one string with a blank before each code. Codes are
    // put in capitals, quoted text keeps its case, and the variable name inside WT is replaced by
    // its number. The weight also makes a data pass necessary, although FREQUENCIES alone needs
    // none.
    EXPECT_EQ(s.ProcedureOptions, " PC=Y WT=(V11) TL=\"Mixed Case\"");
    EXPECT_EQ(s.WeightVariable, "11");
    EXPECT_EQ(s.NeedsDataPass, -1);
}

namespace {
struct BadCase {
    const char* body; // after "STUDY Survey"
    const char* message;
    // Compared with the full line that contains the reported position, so a case does not depend
    // on the exact column.
    const char* line; // the line the caret goes to
};
} // namespace

TEST_F(CommandCompileTest, FailuresGiveMessageAndLine) {
    // Where two lines conflict, the caret belongs on the line that reveals the conflict, not the
    // one that began it. OPTIONS AC=Y is accepted when read and fails only at LOGIT, because the
    // allowed codes depend on the procedure; the bar on # before STEPWISE works the same way. Some
    // messages append the offending word after a line break, and the comparison includes it.
    const BadCase cases[] = {
        {"FREQUENCIES AGE\nCROSSTABS AGE BY SEX", "Second Procedure Not Allowed", "CROSSTABS AGE BY SEX"},
        {"FREQUENCIES AGE\nFREQUENCIES SEX", "Second Procedure Not Allowed", "FREQUENCIES SEX"},
        {"LIST\nTTEST AGE SCORE", "Second Procedure Not Allowed", "TTEST AGE SCORE"},
        {"GRAPH AGE", "First word on line is not valid", "GRAPH AGE"},
        {"CONJOINT AGE", "First word on line is not valid", "CONJOINT AGE"},
        {"REGRESS (5) AGE SCORE", "Invalid Regression Type", "REGRESS (5) AGE SCORE"},
        {"REGRESS", "Invalid variable list.", "REGRESS"},
        {"REGRESS AGE", "Invalid variable.", "REGRESS AGE"},
        {"CANONICAL AGE SCORE", "Invalid variable list.", "CANONICAL AGE SCORE"},
        {"CROSSTABS AGE SEX", "Invalid variable list.", "CROSSTABS AGE SEX"},
        {"FREQUENCIES", "Invalid variable.", "FREQUENCIES"},
        {"FREQUENCIES AGEX", "Invalid variable.\r\nAGEX", "FREQUENCIES AGEX"},
        {"FREQUENCIES V1-V13", "Invalid variable list.\r\nV1-V13", "FREQUENCIES V1-V13"},
        {"SMOOTH 9 SCORE", "Invalid Smoothing Method", "SMOOTH 9 SCORE"},
        {"ADJUST Q SCORE", "Invalid Adjustment Model", "ADJUST Q SCORE"},
        {"ARIMA 3 SCORE", "Invalid ARIMA Model", "ARIMA 3 SCORE"},
        {"TTEST SCORE BY SEX=(1)", "Invalid Grouping Codes", "TTEST SCORE BY SEX=(1)"},
        {"TTEST AGE", "Invalid variable list.", "TTEST AGE"},
        {"TTEST WITH AGE", "Invalid variable.", "TTEST WITH AGE"},
        {"ANOVA (2) SCORE (SEX)", "Missing or Invalid Factor", "ANOVA (2) SCORE (SEX)"},
        {"ANOVA (1) SCORE (SEX) (AGE)", "Anova Type 1 Is Limited To 1 Factors",
         "ANOVA (1) SCORE (SEX) (AGE)"},
        {"ANOVA (12) SCORE (SEX)", "Invalid Anova Type", "ANOVA (12) SCORE (SEX)"},
        {"ANOVA SCORE (SEX)", "Invalid Anova Type", "ANOVA SCORE (SEX)"},
        {"ANOVA (1) SCORE (AGE SEX)", "Invalid Factor List", "ANOVA (1) SCORE (AGE SEX)"},
        {"ANOVA (1) (SEX)", "No Dependent Variable Specified", "ANOVA (1) (SEX)"},
        {"ANOVA (2) (AGE SEX) (AGEGROUP INCOME)", "Too Many Factor Lists",
         "ANOVA (2) (AGE SEX) (AGEGROUP INCOME)"},
        {"ANOVA (1) CITY (SEX)", "Non-numeric variable #6", "ANOVA (1) CITY (SEX)"},
        {"BREAKDOWN SCORE SEX", "Invalid variable list.", "BREAKDOWN SCORE SEX"},
        {"LIST AGEX", "Invalid variable.\r\nAGEX", "LIST AGEX"},
        {"DUMMY SEX\nRSUM SCORE", "Second Procedure Not Allowed", "RSUM SCORE"},
        {"WEIGHT WEIGHTVAR\nLAG 1 SCORE", "Second Procedure Not Allowed", "LAG 1 SCORE"},
        {"WEIGHT", "Invalid variable.", "WEIGHT"},
        {"WEIGHT WEIGHTVAR (1=2", "Mismatched parentheses.", "WEIGHT WEIGHTVAR (1=2"},
        {"SUM SCORE", "Missing equals sign.", "SUM SCORE"},
        {"SUM", "Missing equation.", "SUM"},
        {"SUM CITY = AGE", "Calculated variable must be numeric.", "SUM CITY = AGE"},
        {"SUM V99 = AGE", "Invalid variable number:  99", "SUM V99 = AGE"},
        {"LAG 25 SCORE", "Maximum Number Of LAGS Is 24", "LAG 25 SCORE"},
        {"LAG 0 SCORE", "Format Error In LAG Command", "LAG 0 SCORE"},
        {"LAG X SCORE", "Format Error In LAG Command", "LAG X SCORE"},
        {"LAG -2 SCORE", "Format Error In LAG Command", "LAG -2 SCORE"},
        {"LAG 2", "Invalid variable.\r\n", "LAG 2"},
        {"DIFFERENCE 13 SCORE", "Maximum Number Of DIFFERENCES Is 12", "DIFFERENCE 13 SCORE"},
        {"SORT (X) SCORE", "Sort Order Must Be 'A' Or 'D'", "SORT (X) SCORE"},
        {"SORT V5-V2", "Syntax Error", "SORT V5-V2"},
        {"WRITE", "Output study name is required.", "WRITE"},
        {"WRITE \"\" AGE", "Output study name is required.", "WRITE \"\" AGE"},
        {"LABELS", "Invalid variable.", "LABELS"},
        {"LABELS SEX", "Missing labels.", "LABELS SEX"},
        {"LABELS SEX (1=A", "Mismatched parentheses.", "LABELS SEX (1=A"},
        {"SELECT 5", "Bad Record Range In SELECT Command", "SELECT 5"},
        {"SELECT -10", "Bad Record Range In SELECT Command", "SELECT -10"},
        {"SELECT 0-5", "Bad Record Range In SELECT Command", "SELECT 0-5"},
        {"SELECT-IF AGE = 1", "Bad Record Range In SELECT Command", "SELECT-IF AGE = 1"},
        {"REJECT 5", "Bad Record Range In REJECT Command", "REJECT 5"},
        {"IF AGE = 1 THEN DELETE", "IF-THEN Format Error", "IF AGE = 1 THEN DELETE"},
        {"IF AGE THEN SELECT", "Invalid IF...THEN statment.", "IF AGE THEN SELECT"},
        {"IF AGE = 1 SELECT", "Invalid IF...THEN statment.", "IF AGE = 1 SELECT"},
        {"IF AGE = THEN SELECT", "Missing value to the right of the equals symbol.", "IF AGE = THEN SELECT"},
        {"RECODE AGE", "Missing parenthesis.", "RECODE AGE"},
        {"RECODE AGE (5-1=1)", "Value Range Is Out Of Order", "RECODE AGE (5-1=1)"},
        {"RECODE # (1=2)\nRECODE # (2=3)\nFREQUENCIES AGE", "Only one # allowed per procedure.",
         "RECODE # (2=3)"},
        {"RECODE # (1=2)\nSTEPWISE AGE SCORE", "# symbol not allowed for Multiple Regression",
         "STEPWISE AGE SCORE"},
        {"COMPUTE # = 1\nPROBIT SEX AGE", "# symbol not allowed for Probit Or Logit", "PROBIT SEX AGE"},
        // LOGIT and PROBIT take only the codes of their list and the print codes.
        {"OPTIONS AC=Y\nLOGIT SEX AGE", "Invalid Option Code: AC", "LOGIT SEX AGE"},
        {"OPTIONS DS=Y PI=10 QQ=5\nPROBIT SEX AGE", "Invalid Option Code: QQ", "PROBIT SEX AGE"},
        {"OPTIONS SB=Y\nREGRESS (4) SEX AGE", "Invalid Option Code: SB", "REGRESS (4) SEX AGE"},
        {"COMPUTE SCORE = AGE +", "Equation ends abruptly.", "COMPUTE SCORE = AGE +"},
        {"COMPUTE SCORE = (AGE + 2", "Mismatched parentheses.", "COMPUTE SCORE = (AGE + 2"},
        {"COMPUTE SCORE = AGE ** 2", "Non-numeric character in equation\r\nor invalid variable name\r\n*2",
         "COMPUTE SCORE = AGE ** 2"},
        {"COMPUTE SCORE = AGEX + 1", "Non-numeric character in equation\r\nor invalid variable name\r\nAGEX",
         "COMPUTE SCORE = AGEX + 1"},
        {"COMPUTE CITY = 1", "Calculated variable must be numeric.", "COMPUTE CITY = 1"},
        {"COMPUTE SCORE = V13", "Invalid variable number: V13", "COMPUTE SCORE = V13"},
        {"COMPUTE SCORE = 1 ELSE V14 = 2", "Invalid variable number: V14", "COMPUTE SCORE = 1 ELSE V14 = 2"},
        {"COMPUTE SCORE", "Missing equals sign.", "COMPUTE SCORE"},
        {"NEW (N2.2) X", "Insufficient field width for decimal formatting.", "NEW (N2.2) X"},
        {"COMPUTE NEWONE = AGE", "Format required for new variable creation or misspelled variable name.",
         "COMPUTE NEWONE = AGE"},
        {"REGRESS CITY BY AGE", "Non-numeric variable #6", "REGRESS CITY BY AGE"},
        {"STEPWISE AGE", "Missing independent variable.", "STEPWISE AGE"},
        {"DESCRIPTIVE AGE CITY", "Non-numeric variable #6", "DESCRIPTIVE AGE CITY"},
    };
    for (const BadCase& c : cases) {
        // Kept in a variable because the reported position counts from the start of the full text,
        // STUDY line included. LineAt has to search that same string.
        const std::string text = WithStudy(c.body);
        CompileOutput out = Compile(text);
        EXPECT_EQ(out.flag, -1) << c.body;
        EXPECT_EQ(out.message, c.message) << c.body;
        EXPECT_EQ(LineAt(text, out.position), c.line) << c.body;
        // A failure must leave no half-set state. This matters in rows such as FREQUENCIES
        // followed by CROSSTABS, where a valid procedure was compiled before the error.
        EXPECT_EQ(Procedure().ProcedureType, 0) << c.body;
        EXPECT_EQ(Procedure().NeedsDataPass, 0) << c.body;
    }
}

TEST_F(CommandCompileTest, OptionCodesOutsideTheListsStillPassElsewhere) {
    // Every code LOGIT's reader and options dialog use, the print codes, and
    // SB while a SORT is in force.
    ASSERT_EQ(
        Compile(WithStudy("OPTIONS DS=Y SC=Y PT=Y CT=Y MS=N TL=.0001 IT=20 SP=N DP=3 GR=N PR=N\n"
                          "OPTIONS LB=N CS=.1 CW=.6 LW=2 EW=N ZF=100 DW=1 C1=N CP=Y FH=2\n"
                          "OPTIONS PI=10 LM=1 RM=1 TM=1 BM=1 OR=P PG=1 EC=N FC=Y WT=(WEIGHTVAR) TL=\"AC=Y\"\n"
                          "LOGIT SEX AGE"))
            .flag,
        0);
    // The quoted TL="AC=Y" must not be read as the code AC, which LOGIT refuses. The weight is
    // still picked out from among the many other codes.
    EXPECT_EQ(Procedure().WeightVariable, "11");
    // SB without a SORT is among the failures above, so the SORT line is what makes this text
    // compile.
    ASSERT_EQ(Compile(WithStudy("SORT AGE\nOPTIONS SB=Y\nPROBIT SEX AGE")).flag, 0);
    // Procedures without a list of codes take any code.
    ASSERT_EQ(Compile(WithStudy("OPTIONS QQ=5 AC=Y\nFREQUENCIES AGE")).flag, 0);
}

TEST_F(CommandCompileTest, CrosstabsKeepsAlphanumericLists) {
    // Only the procedures that compute on their variables refuse text variables.
    ASSERT_EQ(Compile(WithStudy("CROSSTABS CITY BY SEX")).flag, 0);
    // By contrast, DESCRIPTIVE AGE CITY is refused with "Non-numeric variable #6". A check added
    // for all procedures alike would break these two.
    ASSERT_EQ(Compile(WithStudy("FREQUENCIES CITY Q1")).flag, 0);
}

TEST_F(CommandCompileTest, NextNewVariableIsNumericWhateverAnEarlierProcedureMade) {
    // Procedure 1 makes variable 13 alphanumeric; in procedure 2 number 13 is
    // free again, so an ELSE part may create it as a computed variable.
    const std::string text = "STUDY Survey\nSTACK ALL = Q1 Q2\nFREQUENCIES ALL\n..\n"
                             "COMPUTE SCORE = 1 ELSE V13 = 2\nFREQUENCIES AGE\n";
    for (bool syntaxTest : {true, false}) {
        // Procedure 1 has to be compiled first, since it leaves variable 13 marked alphanumeric in
        // the shared state. Without this call the second compile would start clean and prove
        // nothing. Both passes are tried because they treat created variables differently.
        ASSERT_EQ(Compile(text, 1, syntaxTest).flag, 0);
        CompileOutput out = Compile(text, 2, syntaxTest);
        EXPECT_EQ(out.flag, 0) << out.message;
        EXPECT_EQ(Entries(), (Entries_{"COMPUTE", "V12", "1", "ELSE", "V13", "2", "FREQUENCIES", "2"}));
    }
    // The new variable is numeric for the procedure's list checks too.
    const std::string described = "STUDY Survey\nSTACK ALL = Q1 Q2\nFREQUENCIES ALL\n..\n"
                                  "COMPUTE SCORE = 1 ELSE V13 = 2\nDESCRIPTIVE V13\n";
    // DESCRIPTIVE accepts numeric variables only, so its success on V13 shows that the type left
    // by STACK was replaced and not merely overlooked by COMPUTE.
    ASSERT_EQ(Compile(described, 1).flag, 0);
    CompileOutput described2 = Compile(described, 2);
    EXPECT_EQ(described2.flag, 0) << described2.message;
    // An existing alphanumeric variable is still refused.
    CompileOutput out = Compile(WithStudy("COMPUTE SCORE = 1 ELSE CITY = 2"));
    EXPECT_EQ(out.message, "Calculated variable must be numeric.");
}
