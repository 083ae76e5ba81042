#include <gtest/gtest.h>

#include "analysis/window/TextSearch.h"
#include "analysis/window/VariableDetail.h"
#include "analysis/window/WindowFiles.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

namespace {

TEST(RecentList, MovesToTopOnceAndKeepsTheLimit) {
    std::array<std::string, 11> list{};
    list[1] = "/d/b.pro";
    list[2] = "/d/a.pro";
    UpdateRecentList(list, "/D/A.PRO", 10);
    EXPECT_EQ(list[1], "/D/A.PRO");
    EXPECT_EQ(list[2], "/d/b.pro");
    EXPECT_EQ(list[3], "");

    list = {};
    for (int i = 1; i <= 4; ++i)
        list[i] = "/f" + std::to_string(i) + ".pro";
    UpdateRecentList(list, "/new.pro", 4);
    EXPECT_EQ(list[1], "/new.pro");
    EXPECT_EQ(list[4], "/f3.pro"); // the fourth dropped off
    EXPECT_EQ(list[5], "");
}

TEST(RecentList, MenuCaptions) {
    EXPECT_EQ(RecentMenuCaptions({"/p/a.pro", "", "/p/b.pro"}, "/p"),
              (std::vector<std::string>{"&1 a", "&3 b"}));
    EXPECT_TRUE(RecentMenuCaptions({"", ""}, "/p").empty());
}

TEST(WindowFilesTest, ReferenceLinesAndTexts) {
    EXPECT_EQ(ReferenceLineForFile("/proj/sub/S1.cod", "/proj"), "STUDY sub/S1\n");
    EXPECT_EQ(ReferenceLineForFile("/PROJ/x.DAT", "/proj/"), "DATA x\n");
    EXPECT_EQ(ReferenceLineForFile("/other/x.cod", "/proj"), "STUDY /other/x\n");
    EXPECT_EQ(ReferenceLineForFile("/proj/x.pro", "/proj"), "");
    EXPECT_EQ(AnalysisCaption(""), "Analysis");
    EXPECT_EQ(AnalysisCaption("DEMO"), "Analysis File: DEMO");
    EXPECT_EQ(SaveQuestionText(false), "Procedure file has changed!\r\nDo you want to save the changes?");
}

class DetailTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetCodebook();
        ResetCodebookIo();
        NewCodeBook();
        CodebookTables& cb = Codebook();
        cb.VarCount = 3;
        cb.VarNames[1] = "AGE";
        cb.VarNames[2] = "SEX";
        cb.VarNames[3] = "INCOME";
        cb.VarResponses[2] = "1=Male^^2=Female^^";
        cb.CodebookChanged = 0;
    }
};

TEST_F(DetailTest, RenameGoesThroughTheNameRules) {
    struct Case {
        const char* typed;
        bool applied;
        const char* stored;
    } cases[] = {
        {"1. AGEX", true, "AGEX"}, {"  AGEY ", true, "AGEY"}, {"AGE GROUP", true, "AGE_GROUP"},
        {"sex", true, "sex_2"},    {"", false, "AGE"},        {"V12", false, "AGE"},
        {"1. ", false, "AGE"},     {"9LIVES", false, "AGE"},
    };
    for (const Case& c : cases) {
        Codebook().VarNames[1] = "AGE";
        Codebook().CodebookChanged = 0;
        const RenameResult r = RenameVariable(1, c.typed);
        EXPECT_EQ(r.applied, c.applied) << c.typed;
        EXPECT_EQ(Codebook().VarNames[1], c.stored) << c.typed;
        EXPECT_EQ(Codebook().CodebookChanged != 0, c.applied) << c.typed;
        if (!c.applied) {
            EXPECT_FALSE(r.message.empty()) << c.typed;
        }
    }
    EXPECT_FALSE(RenameVariable(0, "X").applied);
    EXPECT_FALSE(RenameVariable(4, "X").applied);
    EXPECT_EQ(VariableItemText(3, "INCOME"), "3. INCOME");
}

TEST_F(DetailTest, QuestionAndResponseBoxes) {
    EXPECT_EQ(QuestionFromBox("How old\nare\r\nyou?\n"), "How old are you?");
    EXPECT_EQ(ResponsesFromBox("1=Yes\n\n\n2=No"), "1=Yes^^2=No^^");
    EXPECT_EQ(ResponsesFromBox("\n1=Yes\n"), "1=Yes^^");
    EXPECT_EQ(ResponsesFromBox(""), "");
    EXPECT_EQ(BoxTextFromStored("1=Male^^2=Female^^"), "1=Male\n2=Female\n");

    // Leaving a box unchanged does not mark the codebook changed.
    EXPECT_FALSE(StoreResponses(2, BoxTextFromStored(Codebook().VarResponses[2])));
    EXPECT_EQ(Codebook().CodebookChanged, 0);
    EXPECT_TRUE(StoreQuestion(1, "Your age?"));
    EXPECT_EQ(Codebook().VarQuestions[1], "Your age?");
    EXPECT_EQ(Codebook().CodebookChanged, -1);
    EXPECT_TRUE(StoreResponses(2, ""));
    EXPECT_EQ(Codebook().VarResponses[2], "");
    EXPECT_FALSE(StoreQuestion(0, "x"));
}

SearchBuffer Buffer(const std::string& text, int64_t start, int64_t length = 0) {
    return SearchBuffer{text, {start, length}};
}

TEST(TextSearchTest, AllWrapsOnceThenReportsTheRegion) {
    SearchBuffer b = Buffer("abc xyz ABC", 4);
    TextSearch search(b);
    EXPECT_TRUE(search.FindNext(b, "abc", SearchOption::All).found);
    EXPECT_EQ(b.selection.start, 8);
    EXPECT_TRUE(search.FindNext(b, "abc", SearchOption::All).found);
    EXPECT_EQ(b.selection.start, 0);
    const TextSearch::FindResult third = search.FindNext(b, "abc", SearchOption::All);
    EXPECT_FALSE(third.found);
    EXPECT_EQ(third.message, kRegionSearched);
    EXPECT_EQ(b.selection.start, 4); // the opening selection is back
    EXPECT_EQ(b.selection.length, 0);

    SearchBuffer none = Buffer("abc", 1);
    TextSearch s2(none);
    EXPECT_EQ(s2.FindNext(none, "zz", SearchOption::All).message, kSearchTextNotFound);
    EXPECT_FALSE(s2.FindNext(none, "", SearchOption::All).found);
    EXPECT_TRUE(s2.FindNext(none, "", SearchOption::All).message.empty());
}

TEST(TextSearchTest, ForwardBackwardAndSelected) {
    SearchBuffer b = Buffer("find FIND", 0);
    TextSearch forward(b);
    EXPECT_TRUE(forward.FindNext(b, "FIND", SearchOption::Forward).found);
    EXPECT_EQ(b.selection.start, 5); // a match that ends the text counts
    EXPECT_EQ(forward.FindNext(b, "FIND", SearchOption::Forward).message, kRegionSearched);

    SearchBuffer a = Buffer("aaaaaa", 5);
    TextSearch backward(a);
    EXPECT_TRUE(backward.FindNext(a, "a", SearchOption::Backward).found);
    EXPECT_EQ(a.selection.start, 4);

    // Selected Text starting at the start of the text: every match inside, none beyond.
    SearchBuffer s = Buffer("ab\nab\nab", 0, 5);
    TextSearch selected(s);
    EXPECT_TRUE(selected.FindNext(s, "ab", SearchOption::SelectedText).found);
    EXPECT_EQ(s.selection.start, 0);
    EXPECT_TRUE(selected.FindNext(s, "ab", SearchOption::SelectedText).found);
    EXPECT_EQ(s.selection.start, 3);
    EXPECT_FALSE(selected.FindNext(s, "ab", SearchOption::SelectedText).found);
    EXPECT_EQ(s.selection.start, 0);
    EXPECT_EQ(s.selection.length, 5);
}

TEST(TextSearchTest, ReplaceAndReplaceAll) {
    SearchBuffer b = Buffer("a b a c A", 0);
    TextSearch search(b);
    EXPECT_EQ(search.ReplaceAll(b, "a", "aa", SearchOption::All), 3);
    EXPECT_EQ(b.text, "aa b aa c aa");
    EXPECT_EQ(TextSearch::ReplaceAllMessage(3), " 3 replacements were made.");
    EXPECT_EQ(search.ReplaceAll(b, "zz", "y", SearchOption::All), 0);

    // Only whole occurrences inside the selection.
    SearchBuffer sel = Buffer("xx xx xx", 0, 4);
    TextSearch s2(sel);
    EXPECT_EQ(s2.ReplaceAll(sel, "xx", "Y", SearchOption::SelectedText), 1);
    EXPECT_EQ(sel.text, "Y xx xx");

    SearchBuffer r = Buffer("one two", 4, 3);
    TextSearch s3(r);
    EXPECT_TRUE(s3.Replace(r, "two", "three"));
    EXPECT_EQ(r.text, "one three");
    EXPECT_EQ(r.selection.start, 4);
    EXPECT_EQ(r.selection.length, 5);
    r.selection.length = 0;
    EXPECT_FALSE(s3.Replace(r, "two", "x"));
}

TEST(TextSearchTest, HistoryAndGoTo) {
    std::vector<std::string> h = {"b", "a"};
    UpdateHistory(h, "a", 10);
    EXPECT_EQ(h, (std::vector<std::string>{"a", "b"}));
    UpdateHistory(h, "c", 2);
    EXPECT_EQ(h, (std::vector<std::string>{"c", "a"}));
    UpdateHistory(h, "", 2);
    EXPECT_EQ(h.size(), 2u);

    int n = 0;
    EXPECT_TRUE(GoToNumberAccepted("3", 7, n));
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(GoToNumberAccepted("2.6", 7, n));
    EXPECT_EQ(n, 3);
    for (const char* bad : {"8", "0", "abc", "-1"})
        EXPECT_FALSE(GoToNumberAccepted(bad, 7, n)) << bad;
}

} // namespace
