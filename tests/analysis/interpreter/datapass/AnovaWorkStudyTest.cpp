// The ANOVA design reaches the work study whether or not a SORT entry
// stands in front of it in VariableList3.

#include <gtest/gtest.h>

#include "DataPassTestSupport.h"
#include "PassTestSupport.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Platform.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

namespace {

// S: 1 ID N3, 2 AGE N2, 3 SEX N1, 4 CITY A8, 5 INCOME N5, 6 Q1 N1, 7 Q2 N2,
// 8 AGEGROUP N1, 9 SCORE N3; four records.
class AnovaWorkStudyTest : public PassTest {
protected:
    void SetUp() override {
        PassTest::SetUp();
        WriteTestStudy(project.File("S"),
                       {{"ID", "N3", 1},
                        {"AGE", "N2", 4},
                        {"SEX", "N1", 6},
                        {"CITY", "A8", 7},
                        {"INCOME", "N5", 15},
                        {"Q1", "N1", 20},
                        {"Q2", "N2", 21},
                        {"AGEGROUP", "N1", 23},
                        {"SCORE", "N3", 24}},
                       {"001341Lyon    250001122123", "002522Paris   400002173 87",
                        "003671Nice    150001 51 45", "004282Lyon    220002 92300"});
    }

    // The names of the work study's variables.
    std::vector<std::string> WorkVariables() {
        ResetCodebook();
        int16_t flag = 0;
        std::string message;
        ReadCodeBook(0, project.File("analyst"), flag, message);
        EXPECT_EQ(flag, 0) << message;
        std::vector<std::string> names;
        for (int v = 1; v <= Codebook().VarCount; ++v)
            names.push_back(Codebook().VarNames[static_cast<size_t>(v)]);
        return names;
    }
};

} // namespace

TEST_F(AnovaWorkStudyTest, TheDesignKeepsItsFactorsWithAndWithoutSort) {
    const struct {
        const char* body;
        std::vector<std::string> lines; // the work data: Q2 and AGEGROUP
    } cases[] = {
        {"RECODE Q1 (1=2)\nANOVA (1) Q2 (AGEGROUP)", {"122", "173", " 51", " 92"}},
        {"SORT (D) Q2\nRECODE Q1 (1=2)\nANOVA (1) Q2 (AGEGROUP)", {"173", "122", " 92", " 51"}},
        {"RECODE Q1 (1=2)\nANOVA (1) DV=Q2 (AGEGROUP)", {"122", "173", " 51", " 92"}},
    };
    for (const auto& c : cases) {
        SetUp();
        EXPECT_EQ(Run(c.body, "S"), c.lines) << c.body;
        const ProcedureState& s = Procedure();
        // Type 1, dependent Q2 and factor AGEGROUP in work-study numbers.
        EXPECT_EQ(s.VariableList3, "1,1,2") << c.body;
        EXPECT_EQ(s.CurrentVariable1, "1") << c.body;
        EXPECT_EQ(s.CurrentVariable2, "2") << c.body;
        EXPECT_EQ(WorkVariables(), (std::vector<std::string>{"Q2", "AGEGROUP"})) << c.body;
        TearDown();
    }
}

TEST_F(AnovaWorkStudyTest, AFactorListKeepsItsMarkerWithAndWithoutSort) {
    // The group that lists several variables stands for the dependents; the
    // design keeps -1 in its place.
    for (const char* body :
         {"RECODE Q1 (1=2)\nANOVA (1) (Q2 SCORE)", "SORT Q2\nRECODE Q1 (1=2)\nANOVA (1) (Q2 SCORE)"}) {
        SetUp();
        Run(body, "S");
        const ProcedureState& s = Procedure();
        EXPECT_EQ(s.VariableList3, "1,-1") << body;
        EXPECT_EQ(s.CurrentVariable1, "1,2") << body;
        EXPECT_EQ(WorkVariables(), (std::vector<std::string>{"Q2", "SCORE"})) << body;
        TearDown();
    }
}
