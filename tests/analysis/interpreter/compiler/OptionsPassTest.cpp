/*
 * Checks how the WT= clause of the options text selects the weight variable. The parser may
 * rewrite the text it is given, leaves the variable's number as text in WeightVariable, and sets
 * NeedsDataPass when there is one. If the text has no WT=, the standing WeightOption setting is
 * added to it. A second form takes a map from old to new variable numbers.
 */
#include "CompilerTestSupport.h"

#include "analysis/interpreter/OptionsPass.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Platform.h"
#include "startup/Settings.h"

namespace {
class OptionsPassTest : public CompilerTest {};
} // namespace

TEST_F(OptionsPassTest, WeightClause) {
    ProcedureState& s = Procedure();
    struct Case {
        const char* options;
        const char* standing; // WeightOption setting
        const char* weight;
        const char* text; // the options text afterwards
    } cases[] = {
        {"PC=Y WT=(V12)", "", "12", "PC=Y WT=(V12)"},
        {"WT=N", "(V3)", "", "WT=N"},
        {"WT=NONE", "", "", "WT=NONE"},
        {"PC=Y", "(V3)", "3", "PC=Y WT=(V3)"},
        {"PC=Y  ", "", "", "PC=Y WT="},
        {"WT= (V12)", "", "12", "WT= (V12)"},
        {"WT=V12", "", "", "WT=V12"},
        {"WT=(V5) (V6)", "", "6", "WT=(V5) (V6)"},
        {"WT=(V5,V6) PC=Y", "", "", "WT=(V5,V6) PC=Y"},
        {"WT= (V5,V6)  (V7, V8) PC=Y", "", "", "WT=(V5,V6)(V7, V8) PC=Y"},
        {"WT=(AGE) PC=Y", "", "", "WT=(AGE) PC=Y"},
        {"QQ=5 WT=(V2 )", "", "2", "QQ=5 WT=(V2 )"},
        // The clause is the first "WT=" anywhere, also inside another word.
        {"XWT=(V9)", "(V3)", "9", "XWT=(V9)"},
        {"DP=2WT=(V9)", "", "9", "DP=2WT=(V9)"},
    };
    for (const Case& c : cases) {
        Settings().WeightOption = c.standing;
        // Cleared for each case, so that a -1 left by an earlier weight cannot pass for this
        // one's.
        s.NeedsDataPass = 0;
        std::string options = c.options;
        // With the standing setting (V3), "PC=Y" becomes "PC=Y WT=(V3)" and weights by 3, while a
        // written WT=N keeps the setting out. Of several parenthesised groups the last single
        // variable counts, so "(V5) (V6)" gives 6. A group with two variables gives no weight.
        ParseWeightOption(options);
        EXPECT_EQ(s.WeightVariable, c.weight) << c.options;
        EXPECT_EQ(options, c.text) << c.options;
        EXPECT_EQ(s.NeedsDataPass, c.weight[0] ? -1 : 0) << c.options;
    }
}

TEST_F(OptionsPassTest, RenumberedForTheWorkStudy) {
    ProcedureState& s = Procedure();
    // The index is the old variable number and the value the new one; the valid indexes are 0 to
    // 2001.
    std::vector<int> map(2002, 0);
    map[12] = 4;
    map[13] = 5;
    std::string options = "WT=(V12)";
    ParseWeightOption(options, map);
    EXPECT_EQ(s.WeightVariable, "4");
    options = "WT=(V12,V13)";
    ParseWeightOption(options, map);
    EXPECT_EQ(s.WeightVariable, "");
    // A list of two gives no weight, yet its first reference has already been renumbered in the
    // text; the second stays as written.
    EXPECT_EQ(options, "WT=(V4,V13)");
}

TEST_F(OptionsPassTest, NumbersBeyondTheVariableTablesWeightNothing) {
    ProcedureState& s = Procedure();
    std::vector<int> map(2002, 0);
    map[12] = 4;
    struct Case {
        const char* options;
        bool renumber;
        const char* weight;
        const char* text;
    } cases[] = {
        // Without the map the number is handed on as written.
        {"WT=(V5000)", false, "5000", "WT=(V5000)"},
        // Neither too big for a whole number nor outside the map may be looked up.
        {"WT=(V99999999999)", false, "", "WT=(V99999999999)"},
        {"WT=(V99999999999)", true, "", "WT=(V99999999999)"},
        {"WT=(V1E300)", true, "", "WT=(V1E300)"},
        {"WT=(V5000)", true, "", "WT=(V5000)"},
        {"WT=(V5000) (V12)", true, "4", "WT=(V5000) (V12)"},
    };
    // The map ends at 2001, so V5000 must be turned away before the lookup. The search then goes
    // on: in "(V5000) (V12)" the second group is still found and becomes 4.
    for (const Case& c : cases) {
        s.NeedsDataPass = 0;
        std::string options = c.options;
        if (c.renumber)
            ParseWeightOption(options, map);
        else
            ParseWeightOption(options);
        EXPECT_EQ(s.WeightVariable, c.weight) << c.options << (c.renumber ? " renumbered" : "");
        EXPECT_EQ(options, c.text) << c.options << (c.renumber ? " renumbered" : "");
        EXPECT_EQ(s.NeedsDataPass, c.weight[0] ? -1 : 0) << c.options;
    }
}

TEST_F(OptionsPassTest, OptionsPassRefusesNothing) {
    ProcedureState& s = Procedure();
    s.ProcedureType = kProcDiscriminant;
    std::string options = " PP=E WT=(V11) QQ=5";
    // The flag is raised beforehand to show that the check clears it, and that the option QQ does
    // not raise it again.
    Errors().ErrorFlag = -1;
    CheckProcedureOptions(options);
    EXPECT_EQ(Errors().ErrorFlag, 0);
    // Priors do not switch weighting off.
    EXPECT_EQ(s.WeightVariable, "11");
}
