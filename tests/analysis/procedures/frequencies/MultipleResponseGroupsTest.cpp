// Multiple-response groups: reading the MR value, finding a group at the
// head of the remaining list, and the pass bookkeeping of the hand-over.

#include "analysis/procedures/frequencies/MultipleResponseGroups.h"

#include <gtest/gtest.h>

#include "analysis/procedure/ProcedureState.h"

namespace {

TEST(MultipleResponseGroups, ReadsGroupsAndRanges) {
    struct Case {
        const char* value;
        std::vector<VariableGroup> groups;
    };
    const Case cases[] = {
        {"(V1-V3)(V5,V7)", {{1, 2, 3}, {5, 7}}},
        {"(V1 - V3) (V5 V7)", {{1, 2, 3}, {5, 7}}},
        {"(V3 - V1)", {{3, 2, 1}}},
        {"(V2,V9-V10),(V4)", {{2, 9, 10}, {4}}},
        {"(V1-V3", {}},                // no closing parenthesis
        {"N", {}},                     // MR=N names no group
        {"()(V4,V5)", {{4, 5}}},       // an empty group is passed over
        {"(V1-V2)X(V4,V5)", {{1, 2}}}, // anything else ends the list
        {"(V1-V99999999)(V2)", {{2}}}, // a group longer than any list is passed over
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseMultipleResponseGroups(c.value), c.groups) << c.value;

    // More than 150 groups are all kept.
    std::string many;
    for (int i = 1; i <= 151; ++i)
        many += "(V" + std::to_string(i) + ")";
    const auto groups = ParseMultipleResponseGroups(many);
    ASSERT_EQ(groups.size(), 151u);
    EXPECT_EQ(groups.back(), VariableGroup{151});
}

TEST(MultipleResponseGroups, AGroupBeginsTheListOnlyWithAllItsMembers) {
    struct Case {
        const char* list;
        VariableGroup group;
        bool begins;
    };
    const Case cases[] = {
        {"1,2,3,4,5", {1, 2, 3}, true},
        {"3,2,1,4", {3, 2, 1}, true},
        {"3,1,2,4", {1, 2, 3}, true}, // in another order
        // The whole head is compared: 1,2,10 is not the group 1,2,3.
        {"1,2,10,11", {1, 2, 3}, false},
        {"1,2", {1, 2, 3}, false},
        {"5,6,7,8", {5, 7}, false},
        {"12,3", {1, 2, 3}, false},
        {"1,1,2", {1, 2, 2}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListBeginsWithGroup(ListNumbers(c.list), c.group), c.begins) << c.list;
    EXPECT_EQ(GroupAtHead(ParseMultipleResponseGroups("(V5,V7)(V1-V3)"), "1,2,3,4"),
              (VariableGroup{1, 2, 3}));
    EXPECT_FALSE(GroupAtHead(ParseMultipleResponseGroups("(V1-V3)"), "1,2,10,11"));
}

TEST(MultipleResponseGroups, HandOverKeepsTheListBookkeeping) {
    // MR=(V1-V3)(V5,V7) over variables 1 to 8: the first pass takes 1, 2, 3.
    ProcedureState s;
    s.ProcedureVarList = "1,2,3,4,5,6,7,8";
    s.List2Count = 8;
    HandOverGroup(s, {1, 2, 3});
    EXPECT_EQ(s.List2Count, 5);
    EXPECT_EQ(s.List2Index, -999);
    EXPECT_EQ(s.VariableList2, "1,2,3");
    EXPECT_EQ(s.CurrentVariable2, "4");
    EXPECT_EQ(s.VariableList1, "4,5,6,7,8,");
    EXPECT_EQ(s.ProcedureVarList, "4,5,6,7,8");

    // A group at the end: the list is used up.
    ProcedureState last;
    last.ProcedureVarList = "2,5,9";
    last.List2Count = 3;
    HandOverGroup(last, {2, 5, 9});
    EXPECT_EQ(last.List2Count, 0);
    EXPECT_EQ(last.List2Index, 999);
    EXPECT_EQ(last.CurrentVariable2, "0");
    EXPECT_EQ(last.VariableList1, "");
    EXPECT_EQ(last.ProcedureVarList, "2,5,9");

    // An ordinary pass over 7 of 7,8,9.
    ProcedureState one;
    one.ProcedureVarList = "7,8,9";
    one.List2Count = 3;
    TakeOneVariable(one);
    EXPECT_EQ(one.ProcedureVarList, "8,9");
    EXPECT_EQ(one.List2Count, 2);
    EXPECT_EQ(one.List2Index, -999);
    one.ProcedureVarList = "9";
    one.List2Count = 1;
    TakeOneVariable(one);
    EXPECT_EQ(one.ProcedureVarList, "9");
    EXPECT_EQ(one.List2Index, 999);
}

TEST(MultipleResponseGroups, AllVariablesGroup) {
    EXPECT_EQ(ExpandAllVariablesGroup(" TF=E MR=Y PN=Y", "2,5,9"), " TF=E MR=(2,5,9) PN=Y");
    EXPECT_EQ(ExpandAllVariablesGroup(" MR=(V1-V2)", "1,2"), " MR=(V1-V2)");
    // The first "MR=Y" anywhere is rewritten, the rest of the text kept.
    EXPECT_EQ(ExpandAllVariablesGroup(" SH=\"MR=Y\"", "1,2"), " SH=\"MR=(1,2)\"");
    EXPECT_EQ(ExpandAllVariablesGroup(" MR=YES PN=Y", "3"), " MR=(3)ES PN=Y");
    const std::string options = ExpandAllVariablesGroup(" MR=Y", "2,5,9");
    const auto group = GroupAtHead(ParseMultipleResponseGroups("(2,5,9)"), "2,5,9");
    ASSERT_TRUE(group);
    EXPECT_EQ(*group, (VariableGroup{2, 5, 9}));
    EXPECT_EQ(options, " MR=(2,5,9)");
}

} // namespace
