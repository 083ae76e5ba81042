#include <gtest/gtest.h>

#include "results/ResultsSearch.h"

namespace {

class StringTarget : public SearchTarget {
public:
    explicit StringTarget(std::u16string text) : text_(std::move(text)) {}
    std::u16string PlainText() const override { return text_; }
    int SelStart() const override { return start_; }
    int SelLength() const override { return length_; }
    void Select(int start, int length) override {
        start_ = start;
        length_ = length;
    }
    void ReplaceSelection(const std::u16string& text) override {
        text_.replace(start_, length_, text);
        start_ += static_cast<int>(text.size());
        length_ = 0;
    }
    std::u16string Selected() const { return text_.substr(start_, length_); }
    const std::u16string& Text() const { return text_; }

private:
    std::u16string text_;
    int start_ = 0;
    int length_ = 0;
};

class ResultsSearchTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSharedSearchState(); }
    SearchState& shared = SharedSearchState();
};

TEST_F(ResultsSearchTest, AllRunsFromTheCaretWrapsAndStopsAtTheCycleStart) {
    StringTarget doc(u"cat one Cat two CAT three cat");
    doc.Select(12, 0); // in "two"
    ResultsSearch search(doc, shared, 4, false);
    search.Load();
    std::string message;
    std::vector<int> found;
    while (search.FindNext(SearchScope::All, u"cat", message))
        found.push_back(doc.SelStart());
    // Behind the caret first, the last one ending on the last character
    // included, then from the start up to the caret.
    EXPECT_EQ(found, (std::vector<int>{16, 26, 0, 8}));
    EXPECT_EQ(message, kRegionSearched);
    EXPECT_EQ(doc.SelStart(), 12);
    // The failure restarted the cycle: nothing found yet in the new one is a
    // plain "not found" for a text that is not there.
    EXPECT_FALSE(search.FindNext(SearchScope::All, u"dog", message));
    EXPECT_EQ(message, kSearchTextNotFound);
    EXPECT_FALSE(search.FindNext(SearchScope::All, u"dog", message));
    EXPECT_EQ(message, kSearchTextNotFound);
}

TEST_F(ResultsSearchTest, ForwardBackwardAndSelectedText) {
    StringTarget doc(u"ab\nab\nab\nab");
    doc.Select(4, 0);
    ResultsSearch search(doc, shared, 4, false);
    search.Load();
    std::string message;
    ASSERT_TRUE(search.FindNext(SearchScope::Forward, u"AB", message));
    EXPECT_EQ(doc.SelStart(), 6);
    ASSERT_TRUE(search.FindNext(SearchScope::Forward, u"AB", message));
    EXPECT_EQ(doc.SelStart(), 9); // ends on the last character
    EXPECT_FALSE(search.FindNext(SearchScope::Forward, u"AB", message));

    doc.Select(7, 0);
    ASSERT_TRUE(search.FindNext(SearchScope::Backward, u"ab", message));
    EXPECT_EQ(doc.SelStart(), 3);

    // A selection over lines offers Selected Text; matches stay inside it.
    doc.Select(3, 5); // "ab\nab"
    ResultsSearch inSelection(doc, shared, 4, false);
    const auto load = inSelection.Load();
    EXPECT_TRUE(load.SelectedTextEnabled);
    EXPECT_EQ(load.Scope, SearchScope::SelectedText);
    std::vector<int> found;
    while (inSelection.FindNext(SearchScope::SelectedText, u"ab", message))
        found.push_back(doc.SelStart());
    EXPECT_EQ(found, (std::vector<int>{3, 6}));

    // A selection inside one line becomes the find text.
    doc.Select(0, 2);
    ResultsSearch oneLine(doc, shared, 4, false);
    const auto single = oneLine.Load();
    EXPECT_FALSE(single.SelectedTextEnabled);
    EXPECT_EQ(single.FindText, u"ab");
}

TEST_F(ResultsSearchTest, ReplaceAndReplaceAll) {
    StringTarget doc(u"a-a-a");
    ResultsSearch search(doc, shared, 4, true);
    search.Load();
    EXPECT_EQ(search.ReplaceAll(SearchScope::All, u"a", u"aa"), 3);
    EXPECT_EQ(doc.Text(), u"aa-aa-aa");
    EXPECT_EQ(ResultsSearch::ReplaceAllMessage(3), " 3 replacements were made.");
    EXPECT_EQ(ResultsSearch::ReplaceAllMessage(0), " 0 replacements were made.");
    EXPECT_EQ(search.ReplaceAll(SearchScope::All, u"zz", u"y"), 0);

    // Replace keeps the replacement selected where the selection began, also
    // for a selection longer than the find text.
    StringTarget two(u"xx hello yy");
    two.Select(3, 5);
    ResultsSearch replace(two, shared, 4, true);
    replace.Load();
    EXPECT_TRUE(replace.Replace(u"hel", u"bye"));
    EXPECT_EQ(two.Text(), u"xx bye yy");
    EXPECT_EQ(two.SelStart(), 3);
    EXPECT_EQ(two.Selected(), u"bye");
    two.Select(0, 0);
    EXPECT_FALSE(replace.Replace(u"x", u"y"));

    // Selected Text: only matches wholly inside the selection.
    StringTarget three(u"one two one two");
    three.Select(0, 9); // "one two o"
    ResultsSearch region(three, shared, 4, true);
    region.Load();
    EXPECT_EQ(region.ReplaceAll(SearchScope::SelectedText, u"one", u"1"), 1);
    EXPECT_EQ(three.Text(), u"1 two one two");
}

TEST_F(ResultsSearchTest, HistoriesAndCaseFolding) {
    std::array<std::u16string, kSearchHistorySize + 1> history;
    for (const char16_t* text : {u"a", u"b", u"c", u"d", u"e"})
        UpdateHistory(history, text, 4);
    EXPECT_EQ(history[1], u"e");
    EXPECT_EQ(history[4], u"b");
    EXPECT_EQ(history[5], u"");
    UpdateHistory(history, u"c", 4);
    EXPECT_EQ(history[1], u"c");
    EXPECT_EQ(history[2], u"e");
    EXPECT_EQ(history[3], u"d");
    UpdateHistory(history, u"C", 4); // case counts in the history
    EXPECT_EQ(history[2], u"c");

    EXPECT_EQ(FoldForSearch(u"Résumé straße ÿ"), u"RÉSUMÉ STRAßE Ÿ");
    StringTarget doc(u"Café CAFÉ");
    ResultsSearch search(doc, shared, 4, false);
    search.Load();
    std::string message;
    ASSERT_TRUE(search.FindNext(SearchScope::Forward, u"café", message));
    EXPECT_EQ(doc.SelStart(), 5);
}

} // namespace
