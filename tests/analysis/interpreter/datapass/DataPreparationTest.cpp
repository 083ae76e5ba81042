#include "analysis/interpreter/DataPreparation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "DataPassTestSupport.h"
#include "PassTestSupport.h"
#include "analysis/interpreter/DataPassState.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Platform.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

namespace {

using Records = std::vector<ShopRecord>;
using Expectation = std::function<std::vector<std::string>(const Records&)>;

// A number as a field without declared decimals shows it: whole values as
// integers, others with as many rounded decimals as the width leaves.
std::string FreeDecimals(double value, size_t width) {
    char buf[64];
    if (value == std::trunc(value)) {
        std::snprintf(buf, sizeof buf, "%.0f", value);
    } else {
        double whole = std::trunc(value);
        int digits = whole == 0 ? 0 : static_cast<int>(std::snprintf(nullptr, 0, "%.0f", whole));
        int places = std::max(static_cast<int>(width) - digits - 1, 0);
        double scale = std::pow(10.0, places);
        double rounded = std::floor(value * scale + 0.5) / scale;
        std::snprintf(buf, sizeof buf, "%.*f", places, rounded);
        std::string t = buf;
        if (t.find('.') != std::string::npos) {
            t.erase(t.find_last_not_of('0') + 1);
            if (t.back() == '.') t.pop_back();
        }
        if (t.rfind("0.", 0) == 0)
            t.erase(0, 1);
        else if (t.rfind("-0.", 0) == 0)
            t.erase(1, 1);
        return Right(t, width);
    }
    return Right(buf, width);
}

std::string Fixed(double value, int decimals, size_t width) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals,
                  std::floor(value * std::pow(10.0, decimals) + 0.5) / std::pow(10.0, decimals));
    std::string t = buf;
    if (t.rfind("0.", 0) == 0) t.erase(0, 1);
    return Right(t, width);
}

struct PassCase {
    const char* body;
    Expectation expected;
};

TEST_F(PassTest, WorkDataMatchesAnIndependentlyComputedExpectation) {
    const PassCase cases[] = {
        {"RECODE AGE (LO-29=1)(30-49=2)(50-HI=3)\nLIST ID AGE",
         [](const Records& rs) {
             std::vector<std::string> out;
             for (const auto& r : rs) {
                 std::optional<int> group;
                 if (r.age) group = *r.age <= 29 ? 1 : *r.age <= 49 ? 2 : 3;
                 out.push_back(IntField(r.id, 3) + IntField(group, 2));
             }
             return out;
         }},
        {"IF SEX = 1 THEN SELECT\nLIST ID SEX",
         [](const Records& rs) {
             std::vector<std::string> out;
             for (const auto& r : rs)
                 if (r.sex == 1) out.push_back(IntField(r.id, 3) + "1");
             return out;
         }},
        {"IF CITY = \"Lyon\" THEN REJECT\nLIST ID CITY",
         [](const Records& rs) {
             std::vector<std::string> out;
             for (const auto& r : rs)
                 if (r.city != "Lyon") out.push_back(IntField(r.id, 3) + Left(r.city, 8));
             return out;
         }},
        {"IF NAME == SMI THEN SELECT\nLIST ID NAME",
         [](const Records& rs) {
             std::vector<std::string> out;
             for (const auto& r : rs) {
                 std::string upper = r.name;
                 std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
                 if (upper.find("SMI") != std::string::npos)
                     out.push_back(IntField(r.id, 3) + Left(r.name, 12));
             }
             return out;
         }},
        {"COMPUTE SCORE = INCOME / 2\nLIST ID SCORE",
         [](const Records& rs) {
             std::vector<std::string> out;
             for (const auto& r : rs)
                 out.push_back(IntField(r.id, 3) + (r.income ? FreeDecimals(*r.income / 2, 3) : "   "));
             return out;
         }},
        {"IF INCOME > 60 THEN COMPUTE SCORE = 1 ELSE SCORE = 0\nLIST ID SCORE",
         [](const Records& rs) {
             std::vector<std::string> out;
             for (const auto& r : rs)
                 out.push_back(IntField(r.id, 3) + ((r.income && *r.income > 60) ? "  1" : "  0"));
             return out;
         }},
        {"NEW (N6.1) SUMMED\nSUM SUMMED = AGE, SCORE\nLIST ID SUMMED",
         [](const Records& rs) {
             std::vector<std::string> out;
             for (const auto& r : rs)
                 out.push_back(IntField(r.id, 3) + Fixed(r.age.value_or(0) + r.score.value_or(0), 1, 6));
             return out;
         }},
        {"NEW (N5.2) MEAN2\nAVERAGE MEAN2 = AGE, SCORE\nLIST ID MEAN2",
         [](const Records& rs) {
             std::vector<std::string> out;
             for (const auto& r : rs) {
                 int n = (r.age ? 1 : 0) + (r.score ? 1 : 0);
                 double sum = r.age.value_or(0) + r.score.value_or(0);
                 out.push_back(IntField(r.id, 3) + (n ? Fixed(sum / n, 2, 5) : "     "));
             }
             return out;
         }},
        {"SELECT 3-6\nREJECT 5-5\nLIST ID",
         [](const Records& rs) {
             std::vector<std::string> out;
             for (size_t i = 0; i < rs.size(); ++i)
                 if (i + 1 >= 3 && i + 1 <= 6 && i + 1 != 5) out.push_back(IntField(rs[i].id, 3));
             return out;
         }},
        {"SORT (D) SCORE\nLIST ID SCORE",
         [](const Records& rs) {
             Records sorted = rs;
             std::stable_sort(sorted.begin(), sorted.end(), [](const ShopRecord& a, const ShopRecord& b) {
                 return a.score.value_or(-1000000) > b.score.value_or(-1000000);
             });
             std::vector<std::string> out;
             for (const auto& r : sorted)
                 out.push_back(IntField(r.id, 3) + IntField(r.score, 3));
             return out;
         }},
        {"RSUM SCORE\nLIST ID SCORE",
         [](const Records& rs) {
             std::vector<std::string> out;
             int sum = 0;
             for (const auto& r : rs) {
                 sum += r.score.value_or(0);
                 out.push_back(IntField(r.id, 3) + IntField(sum, 3));
             }
             return out;
         }},
        {"WEIGHT SEX\nLIST ID",
         [](const Records& rs) {
             std::vector<std::string> out;
             for (const auto& r : rs)
                 for (int k = 0; k < r.sex.value_or(0); ++k)
                     out.push_back(IntField(r.id, 3));
             return out;
         }},
        {"LAG 2 SCORE\nLIST ID SCORE",
         [](const Records& rs) {
             std::vector<std::string> out;
             for (size_t i = 0; i < rs.size(); ++i)
                 out.push_back(IntField(rs[i].id, 3) + (i >= 2 ? IntField(rs[i - 2].score, 3) : "   "));
             for (size_t i = rs.size() - 2; i < rs.size(); ++i)
                 out.push_back("   " + IntField(rs[i].score, 3));
             return out;
         }},
        {"DIFFERENCE 1 AGE\nLIST ID AGE",
         [](const Records& rs) {
             std::vector<std::string> out;
             for (size_t i = 0; i + 1 < rs.size(); ++i) {
                 std::optional<int> d;
                 // A difference too wide for the field is a blank field.
                 if (rs[i].age && rs[i + 1].age && std::to_string(*rs[i + 1].age - *rs[i].age).size() <= 2)
                     d = *rs[i + 1].age - *rs[i].age;
                 out.push_back(IntField(rs[i].id, 3) + IntField(d, 2));
             }
             return out;
         }},
        {"LET AGE = SEX\nLIST ID AGE",
         [](const Records& rs) {
             std::vector<std::string> out;
             for (const auto& r : rs)
                 out.push_back(IntField(r.id, 3) + Right(r.line.substr(5, 1), 2));
             return out;
         }},
    };
    const Records records = ShopRecords();
    ASSERT_EQ(records.size(), 12u);
    for (const auto& c : cases) {
        SetUp();
        std::vector<std::string> work = Run(c.body);
        std::vector<std::string> expected = c.expected(records);
        ASSERT_EQ(work.size(), expected.size()) << c.body;
        for (size_t i = 0; i < work.size(); ++i)
            EXPECT_EQ(work[i], expected[i]) << c.body << " record " << i + 1;
        EXPECT_EQ(Procedure().DataPath, project.File("analyst.dat")) << c.body;
        EXPECT_EQ(Procedure().CodebookPaths[0], project.File("analyst.cod")) << c.body;
    }
}

} // namespace

namespace {

// The analysis commands of the compiled list name the analysis to run.
TEST_F(PassTest, AnalysisCommandsSetTheTypeAndName) {
    struct Case {
        std::vector<std::string> entries;
        int type;
        const char* name;
        int independent;
    };
    const Case cases[] = {
        {{"TTEST", "(1)(2)", "6"}, 12, "tindep", 1},
        {{"TTEST", "2", "6"}, 12, "tmatch", 0},
        {{"CONJOINT", "1,2"}, 19, "conjoint", 0},
        {{"MULTIRESPONSE", "1,2"}, 11, "freq-mr", 0},
        {{"CROSSTABS", "1", "2"}, 5, "crosstab", 0},
        {{"EXPLORE", "2"}, 15, "", 0}, // unchanged: what the compiler set
    };
    for (const auto& c : cases) {
        SetUp();
        ASSERT_EQ(Compile("RECODE AGE (99=1)\nLIST ID AGE"), "");
        auto& commands = Procedure().CompiledCommands;
        size_t i = 1;
        while (!commands[i].empty() && commands[i] != "LIST")
            ++i;
        for (const auto& e : c.entries)
            commands[i++] = e;
        commands[i] = "";
        PrepareData();
        EXPECT_EQ(Procedure().ProcedureType, c.type) << c.entries[0] << ": " << Errors().ErrorMessage;
        EXPECT_EQ(Procedure().AnalysisName, c.name) << c.entries[0];
        EXPECT_EQ(Procedure().TTestIndependent, c.independent) << c.entries[0];
    }
}

TEST_F(PassTest, RangesAndSortKeysFromTheScan) {
    ASSERT_EQ(Compile("SORT (A) AGE\nSORT (D) SCORE\nLIST ID AGE SCORE"), "");
    PrepareData();
    // The later SORT's key stands first; the sort took it off the list.
    EXPECT_EQ(Procedure().VariableList3, "2/x/A*EOS*");
    auto lines = ReadLines(Procedure().DataPath);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines.front().substr(0, 3), "  5"); // the highest score
    // A range without "-" fails the pass.
    SetUp();
    ASSERT_EQ(Compile("SELECT 2-3\nLIST ID"), "");
    for (auto& e : Procedure().CompiledCommands)
        if (e == "2-3") e = "2";
    PrepareData();
    EXPECT_EQ(Procedure().ProcedureType, -1);
    EXPECT_EQ(Errors().ErrorMessage, "Invalid record range 2.");
    // "5-" keeps the records from the fifth on.
    EXPECT_EQ(Run("SELECT 11-\nLIST ID"), (std::vector<std::string>{" 11", " 12"}));
}

} // namespace

namespace {

TEST_F(PassTest, AConditionValueThatSpellsACommandStaysAValue) {
    auto lines = Run("IF CITY = \"LIST\" OR NAME = \"SORT\" THEN REJECT\nLIST ID");
    EXPECT_EQ(lines.size(), 12u);
    EXPECT_EQ(Procedure().SortActive, 0);
    EXPECT_EQ(Procedure().ProcedureType, 15);
}

} // namespace

namespace {

TEST_F(PassTest, ASortKeyAndTheCrosstabsControlListShareTheThirdList) {
    // SORT puts its key in front of the control list: the work numbers must
    // reach the control list while the sort still finds its key.
    std::vector<std::string> work = Run("SORT (D) SCORE\nCROSSTABS SEX BY CITY BY AGE");
    Records sorted = ShopRecords();
    std::stable_sort(sorted.begin(), sorted.end(), [](const ShopRecord& a, const ShopRecord& b) {
        return a.score.value_or(-1000000) > b.score.value_or(-1000000);
    });
    std::vector<std::string> expected;
    for (const auto& r : sorted)
        expected.push_back(IntField(r.age, 2) + IntField(r.sex, 1) + Left(r.city, 8) + IntField(r.score, 3));
    EXPECT_EQ(work, expected);
    EXPECT_EQ(Procedure().ProcedureType, 5) << Errors().ErrorMessage;
    // Work study: AGE 1, SEX 2, CITY 3, SCORE 4.
    EXPECT_EQ(Procedure().CurrentVariable1, "2");
    EXPECT_EQ(Procedure().CurrentVariable2, "3");
    EXPECT_EQ(Procedure().VariableList3, "1");
}

TEST_F(PassTest, BannerTextAndListsUseWorkNumbers) {
    ASSERT_EQ(Run("RECODE AGE (1=2)\nBANNERS SEX BY AGE").size(), 12u);
    EXPECT_EQ(Procedure().VariableCount, 2);
    EXPECT_NE(Procedure().VariableList3.find("V2 BY V1"), std::string::npos) << Procedure().VariableList3;
}

} // namespace
