/*
 * Checks that deleting, joining, netting, moving and inserting categories keep the category rows
 * and the codes of the records in step. The fixture writes a known data file and coding files,
 * loads them with Continue set, runs an operation on the session and compares labels, codes and
 * the other category's code. A code is the 1-based row of its category, so an operation that
 * shifts rows must also rewrite the codes stored with the records. The later tests take the
 * capacity limit, an other row that appears on demand, and the characters a label may not hold.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CodingFixture.h"
#include "coding/CodingSession.h"
#include "support/TempDir.h"

namespace {

using Codes = std::vector<std::vector<int>>;

std::vector<std::string> Labels(const CodingSession& s) {
    std::vector<std::string> labels;
    for (const CodingCategory& c : s.Categories())
        labels.push_back(c.Label);
    return labels;
}

Codes AllCodes(const CodingSession& s) {
    Codes codes;
    for (int r = 1; r <= s.RecordCount(); ++r)
        codes.push_back(s.CodesOf(r));
    return codes;
}

// Categories a, b, c and the other category (codes 1 to 4), six records.
class CategoryOperations : public ::testing::Test {
protected:
    // The data holds seven answers but the coding files hold six code sets, and the expected
    // tables have six entries. A failed ASSERT in here leaves only this function, not the test
    // that called it.
    void Load(const std::string& options) {
        const std::string data = WriteVerbatimData(dir_, {"a", "b", "c", "zzz", "a c", "b c", "more"});
        WriteCodingFiles(dir_.File("study-Verbatim-2"), 4,
                         {{"a", "a"}, {"b", "b"}, {"c", "c"}, {kOtherLabel, CategoryStamp(4)}},
                         {{1}, {2}, {3}, {4}, {1, 3}, {2, 3}});
        ASSERT_TRUE(session_.Load(VerbatimSetup(dir_, data, true, options)));
    }
    TempDir dir_;
    CodingSession session_;
};

TEST_F(CategoryOperations, EachOperationRenumbersEveryRecord) {
    // Starting codes for each case are {1}, {2}, {3}, {4}, {1,3}, {2,3}. Deleting b shifts c to 2
    // and other to 3, so {1,3} becomes {1,2}. Record 2 held only b: with AO=Y it takes the other
    // code 3, without it the record is left with no code.
    struct Case {
        const char* name;
        std::string options;
        std::function<bool(CodingSession&)> op;
        std::vector<std::string> labels;
        // The order inside a record counts. Moving a to row 3 turns {1,3} into {3,2}, not {2,3}.
        // Joining a into c turns the same record into a single {2}, as both codes now name one
        // row. Netting c into a keeps code 3 and adds the net's code behind it, {3} to {3,1},
        // while {1,3} already has 1 and stays.
        Codes codes;
        int otherCode;
    } cases[] = {
        {"delete b, other on",
         "OE=C AO=Y",
         [](CodingSession& s) { return s.DeleteCategory(2); },
         {"a", "c", kOtherLabel},
         {{1}, {3}, {2}, {3}, {1, 2}, {2}},
         3},
        {"delete b, other off",
         "OE=C",
         [](CodingSession& s) { return s.DeleteCategory(2); },
         {"a", "c", kOtherLabel},
         {{1}, {}, {2}, {3}, {1, 2}, {2}},
         3},
        {"delete the other row",
         "OE=C AO=Y",
         [](CodingSession& s) { return s.DeleteCategory(4); },
         {"a", "b", "c"},
         {{1}, {2}, {3}, {}, {1, 3}, {2, 3}},
         3},
        {"join a into c",
         "OE=C AO=Y",
         [](CodingSession& s) { return s.JoinCategories(1, 3); },
         {"b", "c/a", kOtherLabel},
         {{2}, {1}, {2}, {3}, {2}, {1, 2}},
         3},
        {"join a into other",
         "OE=C AO=Y",
         [](CodingSession& s) { return s.JoinCategories(1, 4); },
         {"b", "c", kOtherLabel},
         {{3}, {1}, {2}, {3}, {3, 2}, {1, 2}},
         3},
        {"net c into a",
         "OE=C",
         [](CodingSession& s) { return s.NetCategories(3, 1); },
         {"NET: a/c", "b", "c", kOtherLabel},
         {{1}, {2}, {3, 1}, {4}, {1, 3}, {2, 3, 1}},
         4},
        {"move a to row 3",
         "OE=C",
         [](CodingSession& s) { return s.MoveCategory(1, 3); },
         {"b", "c", "a", kOtherLabel},
         {{3}, {1}, {2}, {4}, {3, 2}, {1, 2}},
         4},
        {"move other to row 1",
         "OE=C AO=Y",
         [](CodingSession& s) { return s.MoveCategory(4, 1); },
         {kOtherLabel, "a", "b", "c"},
         {{2}, {3}, {4}, {1}, {2, 4}, {3, 4}},
         1},
        {"insert at row 2",
         "OE=C",
         [](CodingSession& s) {
             // The refusal text matters only when the call returns false, as the capacity test
             // below shows; here just the result counts.
             std::string message;
             return s.InsertCategory(2, message);
         },
         {"a", "", "b", "c", kOtherLabel},
         {{1}, {3}, {4}, {5}, {1, 4}, {3, 4}},
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodingSession fresh;
        // A fresh session and newly written coding files keep one case's result from being the
        // next one's starting point.
        session_ = fresh;
        Load(c.options);
        ASSERT_TRUE(c.op(session_));
        EXPECT_EQ(Labels(session_), c.labels);
        EXPECT_EQ(AllCodes(session_), c.codes);
        EXPECT_EQ(session_.OtherCategoryCode(), c.otherCode);
    }
}

TEST_F(CategoryOperations, DefinitionsFollowJoinsAndNets) {
    Load("OE=C AO=Y");
    ASSERT_TRUE(session_.NetCategories(3, 1));
    // The second net onto the same row extends the name without repeating the "NET: " mark, and
    // the definition never gets that mark.
    ASSERT_TRUE(session_.NetCategories(2, 1));
    EXPECT_EQ(session_.Categories()[0].Label, "NET: a/c/b");
    EXPECT_EQ(session_.Categories()[0].Definition, "a/c/b");
    // The target's text comes first, c/b. Row 2 disappears in the join, so the joined category
    // ends at row 2 and the other category at row 3, which is the row moved next.
    ASSERT_TRUE(session_.JoinCategories(2, 3));
    EXPECT_EQ(session_.Categories()[1].Label, "c/b");
    EXPECT_EQ(session_.Categories()[1].Definition, "c/b");
    // The other category keeps its stamp at its new code after a move.
    ASSERT_TRUE(session_.MoveCategory(3, 1));
    EXPECT_EQ(session_.OtherCategoryCode(), 1);
    // The stamp contains the code itself, so it has to be rewritten when the row changes.
    EXPECT_EQ(session_.Categories()[0].Definition, CategoryStamp(1));
}

TEST_F(CategoryOperations, RefusalsChangeNothing) {
    Load("OE=C AO=Y");
    const Codes before = AllCodes(session_);
    EXPECT_FALSE(session_.JoinCategories(2, 2)); // onto its own row
    EXPECT_FALSE(session_.MoveCategory(2, 2));
    EXPECT_FALSE(session_.MoveCategory(2, 5)); // below the last row
    // Rows start at 1, so 0 names no target.
    EXPECT_FALSE(session_.NetCategories(1, 0));
    EXPECT_EQ(AllCodes(session_), before);
    EXPECT_EQ(Labels(session_), (std::vector<std::string>{"a", "b", "c", kOtherLabel}));
}

TEST(CategoryOperationsLimits, InsertRefusedAtTheCapacity) {
    TempDir dir;
    std::vector<std::string> answers(3, "x");
    const std::string data = WriteVerbatimData(dir, answers);
    std::vector<std::pair<std::string, std::string>> categories;
    for (int k = 1; k <= 250; ++k)
        categories.emplace_back("c" + std::to_string(k), "c" + std::to_string(k));
    // The file has no other row, so the other code is 251, one past the 250 categories.
    WriteCodingFiles(dir.File("study-Verbatim-2"), 251, categories, {{1}, {250}, {}});
    CodingSession s;
    ASSERT_TRUE(s.Load(VerbatimSetup(dir, data, true)));
    std::string message;
    EXPECT_FALSE(s.InsertCategory(1, message));
    EXPECT_EQ(message, "There is no room for another category.");
    EXPECT_EQ(s.CategoryCount(), 250);
    // Code 250 is above 127, so it comes back intact only if the mark byte is read as unsigned.
    EXPECT_EQ(s.CodesOf(2), (std::vector<int>{250}));
}

TEST(CategoryOperationsOther, ARecordLosingItsLastCodeGetsAnOtherRow) {
    // Every record had a category when they were formed: no other row yet.
    TempDir dir;
    const std::string data = WriteVerbatimData(dir, {"a", "b"});
    WriteCodingFiles(dir.File("study-Verbatim-2"), 3, {{"a", "a"}, {"b", "b"}}, {{1}, {2}});
    CodingSession s;
    ASSERT_TRUE(s.Load(VerbatimSetup(dir, data, true, "OE=C AO=Y")));
    // Record 2 held only b. Its code 2 afterwards is not the old b but the new other row, added
    // behind the one category left.
    ASSERT_TRUE(s.DeleteCategory(2));
    EXPECT_EQ(Labels(s), (std::vector<std::string>{"a", kOtherLabel}));
    EXPECT_EQ(s.CodesOf(2), (std::vector<int>{2}));
    EXPECT_EQ(s.OtherCategoryCode(), 2);
}

TEST_F(CategoryOperations, LabelsCannotCarryTheValueLabelMarks) {
    Load("OE=C");
    // "=" and "^^" separate the value labels (1=price^^2=cat2) and 0xFF separates label from
    // definition in the .Vb1 file. Each such character becomes one blank, so "^^" leaves two.
    session_.SetLabel(1, "good=great^^yes\xFFno");
    EXPECT_EQ(session_.Categories()[0].Label, "good great  yes no");
}

} // namespace
