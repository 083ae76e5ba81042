/*
 * Checks how variable names in command lines become V references, and the text helpers that work
 * beside this. The name table is built from the codebook into WorkList, and the substitution then
 * rewrites ProcedureLines in place, so the table has to be built first. Both steps share the
 * ProcedureState, which is why the helper sets the line and the line count anew for each case. The
 * remaining tests cover splitting a study reference into folder and base name, and finding the
 * STUDY line in force for a procedure.
 */
#include "CompilerTestSupport.h"

#include "analysis/interpreter/NameSubstitution.h"
#include "analysis/interpreter/ProcedureCompiler.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Platform.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

namespace {
class SubstitutionTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        // No test here compiles a STUDY line, so the codebook tables that the name table is built
        // from are filled beforehand.
        LoadSurveyForChecks();
    }
    // Substitutes names in one line, as the compiler does.
    std::string Substitute(const std::string& line) {
        ProcedureState& s = Procedure();
        s.ProcedureLineCount = 1;
        s.ProcedureLines[1] = line;
        // The table is rebuilt on each call, so a test may change VarNames and see the new names
        // used at once.
        BuildSortedVariableNames();
        SubstituteVariableNames();
        return s.ProcedureLines[1];
    }
};
} // namespace

TEST_F(SubstitutionTest, NameTableIsSortedLongestFirst) {
    BuildSortedVariableNames();
    const ProcedureState& s = Procedure();
    // 13 names (0..12), TIME and TOTAL.
    ASSERT_EQ(s.WorkListCount, 14);
    // An entry is the name followed by its number, right-aligned in five characters. As this tail
    // has the same width throughout, comparing the entry lengths below compares the name lengths.
    EXPECT_EQ(s.WorkList[0], "WEIGHTVAR   11");
    for (int i = 1; i <= s.WorkListCount; ++i)
        EXPECT_GE(s.WorkList[static_cast<size_t>(i) - 1].size(), s.WorkList[static_cast<size_t>(i)].size());
    std::vector<std::string> entries(s.WorkList.begin(), s.WorkList.begin() + 15);
    EXPECT_NE(std::find(entries.begin(), entries.end(), "RECORD    0"), entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), "TIME   13"), entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), "TOTAL    0"), entries.end());
    EXPECT_EQ(Codebook().VarNames[13], "TIME");
}

// Where names are replaced depends on the command word, which itself stays. RECODE changes only
// what precedes its first parenthesis, and nothing if there is none. OPTIONS changes only names
// inside parentheses, and leaves a list whole if one word in it is no variable, as in (AGEX, AGE).
// WRITE keeps its first word, the output study: "WRITE AGE AGE SEX" becomes "WRITE AGE V2 V4".
TEST_F(SubstitutionTest, RulesByKindOfLine) {
    struct Case {
        const char* line;
        const char* expected;
    } cases[] = {
        {"FREQUENCIES AGEGROUP AGE", "FREQUENCIES V3 V2"},
        {"crosstabs age by sex", "crosstabs V2 by V4"},
        {"COUNT (N2) X = COUNT + 1", "COUNT (N2) X = V7 + 1"}, // the command word stays
        {"RECODE AGE (1=2) (3=AGE)", "RECODE V2 (1=2) (3=AGE)"},
        {"RECODE AGE", "RECODE AGE"},
        {"LABELS AGE SEX = AGE of SEX", "LABELS V2 V4 = AGE of SEX"},
        {"LABELS AGE (1=SEX)", "LABELS V2 (1=SEX)"},
        {"LABELS AGE SEX", "LABELS AGE SEX"},
        {"BANNERS AGE BY TOTAL SEX", "BANNERS V2 BY V0 V4"},
        {"CROSSTABS AGE BY TOTAL", "CROSSTABS V2 BY TOTAL"},
        {"LIST RECORD AGE", "LIST V0 V2"},
        {"FREQUENCIES AGE.", "FREQUENCIES V2."},
        {"COMPUTE X = 1.AGE", "COMPUTE X = 1.AGE"},
        {"OPTIONS WT=(WEIGHTVAR) PC=AGE", "OPTIONS WT=(V11) PC=AGE"},
        {"OPTIONS XX=(AGEX, AGE)", "OPTIONS XX=(AGEX, AGE)"},
        {"OPTIONS XX=(AGE, AGE) YY=(SEX-AGE)", "OPTIONS XX=(V2, V2) YY=(V4-V2)"},
        {"WRITE AGE AGE SEX", "WRITE AGE V2 V4"},
        {"WRITE", "WRITE"},
        {"NEW (N5.2) AGE", "NEW (N5.2) V2"},
        {"NEW AGE", "NEW V2"},
        {"SORT (D) AGE SEX", "SORT (D) V2 V4"},
        {"SORT AGE", "SORT V2"},
        {"TITLE AGE by SEX", "TITLE AGE by SEX"},
        {"HEADING AGE", "HEADING AGE"},
        {"STUDY AGE", "STUDY AGE"},
        {"DATA AGE", "DATA AGE"},
        {"STACK X = AGE SEX", "STACK X = AGE SEX"},
        {"' AGE", "' AGE"},
        {"REM AGE", "REM AGE"},
        {" AGE SEX", " V2 V4"},
        {"IF AGE>=18 THEN SELECT", "IF V2>=18 THEN SELECT"},
        {"FREQUENCIES SCOREX Q1Q2 Q1", "FREQUENCIES SCOREX Q1Q2 V8"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Substitute(c.line), c.expected) << c.line;
}

TEST_F(SubstitutionTest, NameLikeAnotherVariablesReferenceDoesNotLoop) {
    // A variable named like the reference of itself, and one named like
    // another variable's reference.
    Codebook().VarNames[2] = "V2";
    Codebook().VarNames[5] = "V4";
    // A name wins over a reference: V4 is now the name of variable 5 and becomes V5. The V2 put in
    // for V2 is not looked up again, which would go on without end.
    EXPECT_EQ(Substitute("FREQUENCIES V2 V4"), "FREQUENCIES V2 V5");
    EXPECT_EQ(Substitute("OPTIONS WT=(V2)"), "OPTIONS WT=(V2)");
}

TEST_F(SubstitutionTest, SmallTextOperations) {
    // The result is the 1-based position of the first "(" or "=": positive for a parenthesis,
    // negative for an equals sign, 0 for neither. In "V1 = (x)" the "=" comes first, hence -4.
    EXPECT_EQ(FindLabelsBoundary("V1 (1=A)"), 4);
    EXPECT_EQ(FindLabelsBoundary("V1 = (x)"), -4);
    EXPECT_EQ(FindLabelsBoundary("V1 V2"), 0);
    EXPECT_EQ(FindLabelsBoundary("V1 = x"), -4);

    std::string text = "A B (C D) E";
    RemoveBlanksOutsideParens(text);
    EXPECT_EQ(text, "AB(C D)E");

    // Blanks, parentheses and empty text pass. A sign passes at the front, but not between digits
    // as in "1-2".
    for (const char* good : {"-12.5", "(3)", "", "+1 2"}) {
        CheckNumericText(good);
        EXPECT_EQ(Errors().ErrorFlag, 0) << good;
    }
    for (const char* bad : {"1-2", "12A", "V1"}) {
        CheckNumericText(bad);
        EXPECT_EQ(Errors().ErrorFlag, -1) << bad;
    }
    // A quotation mark protects its text only if it is closed, so the word after the last, open
    // one is put in capitals.
    EXPECT_EQ(UpperOutsideQuotes("pc=y tl=\"My Title\" x=\"open"), "PC=Y TL=\"My Title\" X=\"OPEN");
}

TEST_F(SubstitutionTest, StudyReferences) {
    std::string folder, base;
    int success = 0;
    std::string reference = "\"SURVEY\"";
    SplitStudyReference(reference, folder, base, success);
    EXPECT_EQ(folder, project.Path());
    EXPECT_EQ(base, "SURVEY");
    EXPECT_EQ(success, -1);
    reference = "C:\\DATA\\SURVEY.COD";
    SplitStudyReference(reference, folder, base, success);
    EXPECT_EQ(folder, "C:\\DATA");
    EXPECT_EQ(base, "SURVEY");
    // Only a study extension such as .COD is cut off. Another dot stays in the base name, and a
    // dot in a folder name, as in My.Files below, is left alone too.
    reference = "AB.C";
    SplitStudyReference(reference, folder, base, success);
    EXPECT_EQ(base, "AB.C");
    reference = "(/home/me/My.Files/Out.cod)";
    SplitStudyReference(reference, folder, base, success);
    EXPECT_EQ(folder, "/home/me/My.Files");
    EXPECT_EQ(base, "Out");
}

// The search runs from the first procedure through the current one and keeps the last match, in
// capitals or not. Procedure 2 gets SURVEY1 and does not see the later line; procedure 3 gets
// "Later" from its own line.
TEST_F(SubstitutionTest, LinesInForceComeFromEarlierProceduresOnly) {
    ProcedureState& s = Procedure();
    const std::string text = "STUDY SURVEY1\nFREQUENCIES V1\n..\nFREQUENCIES V2\n..\nstudy Later\nFREQ V1\n";
    s.CurrentProcedure = 2;
    ExtractProcedure(text);
    std::string found;
    int64_t position = 0;
    FindCarriedLine("STUDY", found, position);
    EXPECT_EQ(found, "SURVEY1");
    // Positions count from 0 in the whole text and point at the argument: "STUDY " takes up 0 to
    // 5.
    EXPECT_EQ(position, 6);
    s.CurrentProcedure = 3;
    ExtractProcedure(text);
    FindCarriedLine("STUDY", found, position);
    EXPECT_EQ(found, "Later");
    EXPECT_EQ(text.substr(static_cast<size_t>(position), 5), "Later");
    s.CurrentProcedure = 1;
    // A STUDY line without an argument yields nothing, and STUDYX is a different word. Both
    // results then come back empty, not left over from the search before.
    ExtractProcedure("STUDY\nSTUDYX A\n");
    FindCarriedLine("STUDY", found, position);
    EXPECT_EQ(found, "");
    EXPECT_EQ(position, 0);
}
