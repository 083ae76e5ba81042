// The LIST options, the group lists of MR and CB, and the column list they
// make of the variable list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/procedures/DataFields.h"
#include "analysis/procedures/frequencies/ListingOptions.h"

namespace {

ListingOptions Read(const std::string& defaults, const std::string& options, ListingLists* lists = nullptr,
                    bool localZoom = false) {
    ListingOptions o;
    ListingLists scratch;
    ListingLists& l = lists ? *lists : scratch;
    ReadListingOptions(defaults, localZoom, o, l);
    ReadListingOptions(options, localZoom, o, l);
    return o;
}

TEST(ListingOptions, ValuesAndTheirRanges) {
    const ListingOptions none = Read("", "");
    EXPECT_EQ(none.Labeling, 0);
    EXPECT_EQ(none.BlankLine, 1);
    EXPECT_FALSE(none.MaxPages.has_value()); // no MP value: no page limit
    EXPECT_EQ(none.HeadingRowLimit, 50);

    struct Case {
        const char* options;
        int labeling;
        bool noPageBreaks;
        double spacing;
        int blankLine;
        int maxPages; // 0: none
    };
    const Case cases[] = {
        {"LB=E", 1, false, 0, 1, 0},
        {"LB=L", 1, false, 0, 1, 0},
        {"LB=N", 2, false, 0, 1, 0},
        {"LB=C", 3, false, 0, 1, 0},
        {"LB=V", 3, false, 0, 1, 0},
        {"LB=B", 4, false, 0, 1, 0},
        {"LB=X", 0, true, 0, 1, 0},
        {"LB=Q", 0, false, 0, 1, 0},   // not a labeling letter
        {"LB = E", 0, false, 0, 1, 0}, // no item
        {"CS=.25 BL=N", 0, false, .25, 0, 0},
        {"CS=3.5 BL=Y", 0, false, 0, 1, 0}, // out of range
        {"CS=0", 0, false, 0, 1, 0},
        {"MP=0", 0, false, 0, 1, 32766},
        {"MP=5", 0, false, 0, 1, 5},
        {"MP=-2", 0, false, 0, 1, 0},
        {"MP=", 0, false, 0, 1, 0},
        {"XMP=3", 0, false, 0, 1, 3}, // a code counts anywhere, also inside a word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const ListingOptions o = Read("", c.options);
        EXPECT_EQ(o.Labeling, c.labeling);
        EXPECT_EQ(o.NoPageBreaks, c.noPageBreaks);
        EXPECT_DOUBLE_EQ(o.ColumnSpacing, c.spacing);
        EXPECT_EQ(o.BlankLine, c.blankLine);
        EXPECT_EQ(o.MaxPages.value_or(0), c.maxPages);
    }
}

TEST(ListingOptions, TheProceduresOptionsFollowTheStoredDefaults) {
    const ListingOptions o = Read("LB=E MW=2 MR=Y", "LB=N MR=N CW=5 RL=3 ZF=50 BJ=Y PM=Y");
    EXPECT_EQ(o.Labeling, 2);
    EXPECT_FLOAT_EQ(static_cast<float>(o.MaxColumnWidth), 2.0f);
    EXPECT_EQ(o.MinColumnWidth, 0); // CW=5 is out of range
    EXPECT_EQ(o.HeadingRowLimit, 3);
    EXPECT_TRUE(o.MultipleResponseAll);   // a later MR=N does not clear it
    EXPECT_FALSE(o.ListZoom.has_value()); // ZF counts only with LocalZoom
    EXPECT_EQ(o.BottomJustify, 1);
    EXPECT_EQ(o.PrintMissing, 1);
    EXPECT_DOUBLE_EQ(*Read("", "ZF=50", nullptr, true).ListZoom, 0.5);
}

TEST(ListingOptions, SupplementalHeading) {
    struct Case {
        const char* options;
        const char* heading;
        int blankLine;
    };
    const Case cases[] = {
        {"SH=Totals", "", 1},
        {"SH=\"Totals\" BL=N", "Totals", 0},
        {"SH=\"  Sales by region \"", "Sales by region", 1},
        {"SH=\"\"", "", 1},
    };
    for (const Case& c : cases) {
        const ListingOptions o = Read("", c.options);
        EXPECT_EQ(o.SupplementalHeading, c.heading) << c.options;
        EXPECT_EQ(o.BlankLine, c.blankLine) << c.options;
        EXPECT_FALSE(o.CombineGiven) << c.options;
    }
    // A key inside the heading's quotes is read too, and the heading keeps it.
    const ListingOptions inside = Read("", "SH=\"CB=Y inside\"");
    EXPECT_EQ(inside.SupplementalHeading, "CB=Y inside");
    EXPECT_TRUE(inside.CombineGiven && inside.CombineAll);
}

TEST(ListingOptions, GroupListsMarkVariablesThatStandTogether) {
    struct Case {
        const char* groups;
        const char* list;
        const char* marked;
    };
    const Case cases[] = {
        {"(V3-V5)", "1,3,4,5,", "1,3,-4,-5,"},
        {"(V3-V5)", "3,1,4,5,", "3,1,4,5,"}, // not next to each other
        {"(V3 - V5)", "1,3,4,5,", "1,3,-4,-5,"},
        {"(3 4)(V9 V10)", "3,4,9,10,", "3,-4,9,-10,"},
        {"(V3-V5) (V9,V10)", "3,4,5,9,10,", "3,-4,-5,9,-10,"},
        {"()", "1,2,", "1,2,"},
        {"(A)", "1,2,", "1,2,"},
        {"(V5-V3)", "3,4,5,", "3,4,5,"},
        {"(V1-V2000000000)", "1,2,", "1,2,"},           // a group longer than the list
        {"(V2-V3) X (V5-V6)", "2,3,5,6,", "2,-3,5,6,"}, // the list ends at other text
        // Numbers no variable has: beyond where a double counts every whole
        // number (2^53) and beyond a 64-bit integer.
        {"(10000000000000000)", "1,2,", "1,2,"},
        {"(V9007199254740993 V9007199254740994)", "1,2,", "1,2,"},
        {"(V1 V99999999999999999999)", "1,2,", "1,2,"},
        {"(V10000000000000000-V10000000000000000) (V1-V2)", "1,2,", "1,-2,"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarkVariableGroups(c.groups, c.list), c.marked) << c.groups << " on " << c.list;
}

std::vector<std::pair<int, int>> Columns(const std::string& list, const std::string& options) {
    ListingLists lists{list, list, list};
    const ListingOptions o = Read("", options, &lists);
    std::vector<std::pair<int, int>> out;
    for (const ListingColumn& c : BuildListingColumns(o, lists))
        out.emplace_back(c.Variable, c.CombineMark);
    return out;
}

TEST(ListingOptions, ColumnsOfTheVariableList) {
    using Marks = std::vector<std::pair<int, int>>;
    EXPECT_EQ(Columns("1,3,4,5,", "MR=(V3-V5)"), (Marks{{1, 0}, {3, 0}, {-4, 0}, {-5, 0}}));
    EXPECT_EQ(Columns("1,3,4,", "MR=Y"), (Marks{{1, 0}, {-3, 0}, {-4, 0}}));
    EXPECT_EQ(Columns("1,3,4,", "CB=(V3-V4)"), (Marks{{1, 1}, {3, 3}, {4, -4}}));
    // CB=Y puts every variable after the first into the first column's
    // group, and makes MR=Y ineffective.
    EXPECT_EQ(Columns("1,3,4,", "CB=Y MR=Y"), (Marks{{1, 1}, {3, -3}, {4, -4}}));
    // An empty item is the record number.
    EXPECT_EQ(Columns(",2,", ""), (Marks{{0, 0}, {2, 0}}));
    std::string seventy;
    for (int i = 1; i <= 70; ++i)
        seventy += std::to_string(i) + ",";
    EXPECT_EQ(Columns(seventy, "").size(), 63u);
}

TEST(DataFields, FieldsAreTrimmedAndBlankIsMissing) {
    const std::string record = "  12 abc   ";
    EXPECT_EQ(FieldText(record, {1, 4}), "12");
    EXPECT_EQ(FieldText(record, {5, 5}), "abc");
    EXPECT_EQ(FieldText(record, {30, 3}), "");
    EXPECT_EQ(FieldNumber(record, {1, 4}).value_or(-1), 12);
    EXPECT_FALSE(FieldNumber(record, {9, 3}).has_value());
    EXPECT_FALSE(FieldNumber(record, {20, 3}).has_value());
}

} // namespace
