// Find and replace over a window's text, as every find and replace dialog uses it.

#include <gtest/gtest.h>

#include <tuple>

#include "search/TextSearch.h"

namespace {

// A text with a selection, as a window holds it.
class StringTarget : public SearchTarget {
public:
    explicit StringTarget(std::u16string text, int64_t start = 0, int64_t length = 0)
        : text_(std::move(text)), start_(start), length_(length) {}
    std::u16string PlainText() const override { return text_; }
    int64_t SelStart() const override { return start_; }
    int64_t SelLength() const override { return length_; }
    void Select(int64_t start, int64_t length) override {
        start_ = start;
        length_ = length;
    }
    void ReplaceSelection(std::u16string_view text) override {
        text_.replace(static_cast<size_t>(start_), static_cast<size_t>(length_), text);
        start_ += static_cast<int64_t>(text.size());
        length_ = 0;
    }
    void BeginEdit() override { ++edits_; }
    std::u16string Selected() const { return text_.substr(start_, length_); }
    const std::u16string& Text() const { return text_; }
    int Edits() const { return edits_; }

private:
    std::u16string text_;
    int64_t start_;
    int64_t length_;
    int edits_ = 0;
};

// Runs Find Next from the selection until it fails; the match starts, then the message.
std::pair<std::vector<int64_t>, std::string> FindAll(std::u16string_view text, std::u16string_view what,
                                                     int64_t caret, SearchScope scope,
                                                     int64_t selLength = 0) {
    StringTarget doc{std::u16string(text), caret, selLength};
    TextSearch search(doc);
    std::vector<int64_t> starts;
    for (int guard = 0; guard < 50; ++guard) {
        const TextSearch::FindResult result = search.FindNext(what, scope);
        if (!result.Found) {
            // The selection the search began with comes back.
            EXPECT_EQ(doc.SelStart(), caret);
            EXPECT_EQ(doc.SelLength(), selLength);
            return {starts, result.Message};
        }
        EXPECT_EQ(doc.SelLength(), static_cast<int64_t>(what.size()));
        starts.push_back(doc.SelStart());
    }
    ADD_FAILURE() << "the search did not end";
    return {starts, ""};
}

// A text, a find text, the caret the search starts from and the matches it selects.
struct Walk {
    std::u16string text;
    std::u16string find;
    int64_t caret;
    std::vector<int64_t> starts;
};

TEST(TextSearchTest, AllRunsToTheEndThenFromTheStartBackToTheCaret) {
    // 'age' at 0, 8, 16 and at the very end (24): one that ends the text counts.
    const std::u16string text = u"Age and AGE and age and age";
    auto [starts, message] = FindAll(text, u"age", 10, SearchScope::All);
    // 8 begins before the cycle's start (10) and is found in the second lap.
    EXPECT_EQ(starts, (std::vector<int64_t>{16, 24, 0, 8}));
    EXPECT_EQ(message, kRegionSearched);

    // The search begins behind the caret, and a match beginning exactly where
    // the cycle began is not found in that cycle.
    std::tie(starts, message) = FindAll(text, u"AGE", 8, SearchScope::All);
    EXPECT_EQ(starts, (std::vector<int64_t>{16, 24, 0}));

    std::tie(starts, message) = FindAll(text, u"xyz", 3, SearchScope::All);
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(message, kSearchTextNotFound);

    const Walk cases[] = {
        {u"abc xyz ABC", u"abc", 4, {8, 0}},
        {u"cat one Cat two CAT three cat", u"cat", 12, {16, 26, 0, 8}},
        {u"aaa", u"a", 0, {1, 2}},
    };
    for (const Walk& c : cases) {
        std::tie(starts, message) = FindAll(c.text, c.find, c.caret, SearchScope::All);
        EXPECT_EQ(starts, c.starts) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(message, kRegionSearched);
    }
}

TEST(TextSearchTest, AFailureStartsANewCycle) {
    StringTarget doc(u"abc xyz ABC", 4);
    TextSearch search(doc);
    EXPECT_TRUE(search.FindNext(u"abc", SearchScope::All).Found);
    EXPECT_EQ(doc.SelStart(), 8);
    EXPECT_TRUE(search.FindNext(u"abc", SearchScope::All).Found);
    EXPECT_EQ(doc.SelStart(), 0);
    const TextSearch::FindResult third = search.FindNext(u"abc", SearchScope::All);
    EXPECT_FALSE(third.Found);
    EXPECT_EQ(third.Message, kRegionSearched);
    EXPECT_EQ(doc.SelStart(), 4); // the opening selection is back
    EXPECT_EQ(doc.SelLength(), 0);
    EXPECT_EQ(search.CycleStart(), 4);
    // The new cycle finds the same matches again.
    EXPECT_TRUE(search.FindNext(u"abc", SearchScope::All).Found);
    EXPECT_EQ(doc.SelStart(), 8);

    // A text that is not there: a plain "not found", also the second time.
    StringTarget none(u"abc", 1);
    TextSearch s2(none);
    EXPECT_EQ(s2.FindNext(u"zz", SearchScope::All).Message, kSearchTextNotFound);
    EXPECT_EQ(s2.FindNext(u"zz", SearchScope::All).Message, kSearchTextNotFound);
    // An empty find text does nothing at all.
    none.Select(2, 0);
    const TextSearch::FindResult empty = s2.FindNext(u"", SearchScope::All);
    EXPECT_FALSE(empty.Found);
    EXPECT_TRUE(empty.Message.empty());
    EXPECT_EQ(none.SelStart(), 2);

    // Changing the find text or the option restarts the cycle at the caret.
    StringTarget moved(u"x a x a", 0);
    TextSearch s3(moved);
    EXPECT_TRUE(s3.FindNext(u"x", SearchScope::All).Found); // 4
    s3.Restart();
    EXPECT_EQ(s3.CycleStart(), 4);
    EXPECT_TRUE(s3.FindNext(u"a", SearchScope::All).Found);
    EXPECT_EQ(moved.SelStart(), 6);
    EXPECT_TRUE(s3.FindNext(u"a", SearchScope::All).Found);
    EXPECT_EQ(moved.SelStart(), 2);
    EXPECT_EQ(s3.FindNext(u"a", SearchScope::All).Message, kRegionSearched);
}

TEST(TextSearchTest, ForwardBackwardAndSelectedText) {
    const std::u16string text = u"total: total and subtotal";
    auto [forward, m1] = FindAll(text, u"total", 1, SearchScope::Forward);
    EXPECT_EQ(forward, (std::vector<int64_t>{7, 20}));
    EXPECT_EQ(m1, kRegionSearched);
    // A match that ends the text counts; the search begins behind the caret.
    std::tie(forward, m1) = FindAll(u"find FIND", u"FIND", 0, SearchScope::Forward);
    EXPECT_EQ(forward, (std::vector<int64_t>{5}));
    EXPECT_EQ(m1, kRegionSearched);
    std::tie(forward, m1) = FindAll(u"ab\nab\nab\nab", u"AB", 4, SearchScope::Forward);
    EXPECT_EQ(forward, (std::vector<int64_t>{6, 9}));
    std::tie(forward, m1) = FindAll(u"age", u"age", 0, SearchScope::Forward);
    EXPECT_TRUE(forward.empty());
    EXPECT_EQ(m1, kSearchTextNotFound);

    // Backward: the last match beginning before the caret, down to the start.
    const Walk backs[] = {
        {text, u"total", 20, {7, 0}},
        {u"aaaaaa", u"a", 5, {4, 3, 2, 1, 0}},
        {u"ab\nab\nab\nab", u"ab", 7, {6, 3, 0}},
        {u"ax", u"x", 2, {1}},
        {u"age", u"age", 0, {}},
    };
    for (const Walk& b : backs) {
        auto [starts, message] = FindAll(b.text, b.find, b.caret, SearchScope::Backward);
        EXPECT_EQ(starts, b.starts) << std::string(b.text.begin(), b.text.end());
        EXPECT_EQ(message, b.starts.empty() ? kSearchTextNotFound : kRegionSearched);
    }

    // Selected Text: every match wholly inside the opening selection, the
    // first one also at its very start, none beyond it.
    auto [selected, m2] = FindAll(text, u"total", 5, SearchScope::SelectedText, 15); // ": total and s"
    EXPECT_EQ(selected, (std::vector<int64_t>{7}));
    std::tie(selected, m2) = FindAll(u"ab\nab\nab", u"ab", 0, SearchScope::SelectedText, 5);
    EXPECT_EQ(selected, (std::vector<int64_t>{0, 3}));
    std::tie(selected, m2) = FindAll(u"ab\nab\nab\nab", u"ab", 3, SearchScope::SelectedText, 5);
    EXPECT_EQ(selected, (std::vector<int64_t>{3, 6}));
    EXPECT_EQ(m2, kRegionSearched);

    // After the message the cycle begins again at the start of the selection.
    StringTarget doc(u"ab\nab\nab", 0, 5);
    TextSearch again(doc);
    while (again.FindNext(u"ab", SearchScope::SelectedText).Found) {
    }
    EXPECT_TRUE(again.FindNext(u"ab", SearchScope::SelectedText).Found);
    EXPECT_EQ(doc.SelStart(), 0);
}

TEST(TextSearchTest, OpeningOverTheSelection) {
    // A selection over several lines is searched within.
    StringTarget lines(u"ab\nab\nab\nab", 3, 5);
    const TextSearch::Opening many = TextSearch(lines).Open();
    EXPECT_TRUE(many.SelectedTextEnabled);
    EXPECT_EQ(many.Scope, SearchScope::SelectedText);
    EXPECT_FALSE(many.FindText.has_value());
    // A selection inside one line becomes the find text.
    StringTarget one(u"ab\nab", 0, 2);
    const TextSearch::Opening single = TextSearch(one).Open();
    EXPECT_FALSE(single.SelectedTextEnabled);
    EXPECT_EQ(single.Scope, SearchScope::All);
    EXPECT_EQ(single.FindText, u"ab");
    // Without a selection: All, and the history's find text.
    StringTarget caret(u"ab\nab", 3, 0);
    const TextSearch::Opening none = TextSearch(caret).Open();
    EXPECT_FALSE(none.SelectedTextEnabled);
    EXPECT_EQ(none.Scope, SearchScope::All);
    EXPECT_FALSE(none.FindText.has_value());
}

TEST(TextSearchTest, ReplaceAllNeverSearchesItsOwnReplacements) {
    const std::u16string text = u"banana";
    EXPECT_EQ(MatchesToReplace(text, u"A", 0, 0, SearchScope::All), (std::vector<int64_t>{1, 3, 5}));
    EXPECT_EQ(MatchesToReplace(text, u"a", 2, 1, SearchScope::Forward), (std::vector<int64_t>{3, 5}));
    EXPECT_EQ(MatchesToReplace(text, u"a", 3, 0, SearchScope::Backward), (std::vector<int64_t>{1}));
    EXPECT_EQ(MatchesToReplace(text, u"ana", 1, 5, SearchScope::SelectedText), (std::vector<int64_t>{1}));
    EXPECT_EQ(TextSearch::ReplaceAllMessage(3), " 3 replacements were made.");
    EXPECT_EQ(TextSearch::ReplaceAllMessage(0), " 0 replacements were made.");

    struct Case {
        std::u16string text;
        int64_t start;
        int64_t length;
        SearchScope scope;
        std::u16string find;
        std::u16string with;
        int count;
        std::u16string after;
    };
    const Case cases[] = {
        {u"banana", 0, 0, SearchScope::All, u"a", u"aa", 3, u"baanaanaa"},
        {u"a b a c A", 0, 0, SearchScope::All, u"a", u"aa", 3, u"aa b aa c aa"},
        {u"a-a-a", 0, 0, SearchScope::All, u"a", u"aa", 3, u"aa-aa-aa"},
        {u"a-a-a", 0, 0, SearchScope::All, u"zz", u"y", 0, u"a-a-a"},
        // Only whole matches inside the selection.
        {u"xx xx xx", 0, 4, SearchScope::SelectedText, u"xx", u"Y", 1, u"Y xx xx"},
        {u"one two one two", 0, 9, SearchScope::SelectedText, u"one", u"1", 1, u"1 two one two"},
        {u"a a a a", 2, 1, SearchScope::Forward, u"a", u"b", 2, u"a a b b"},
        {u"a a a a", 4, 0, SearchScope::Backward, u"A", u"", 2, u"  a a"},
    };
    for (const Case& c : cases) {
        StringTarget doc(c.text, c.start, c.length);
        TextSearch search(doc);
        EXPECT_EQ(search.ReplaceAll(c.find, c.with, c.scope), c.count)
            << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(doc.Text(), c.after);
        // The caret goes back, and the next cycle starts there.
        EXPECT_EQ(doc.SelStart(), c.start);
        EXPECT_EQ(doc.SelLength(), 0);
        EXPECT_EQ(search.CycleStart(), c.start);
        EXPECT_EQ(search.OpeningStart(), c.start);
        EXPECT_EQ(doc.Edits(), c.count > 0 ? 1 : 0); // one step to undo
    }
    // An empty find text replaces nothing.
    StringTarget doc(u"abc");
    EXPECT_EQ(TextSearch(doc).ReplaceAll(u"", u"x", SearchScope::All), 0);
    EXPECT_EQ(doc.Text(), u"abc");
}

TEST(TextSearchTest, ReplaceChangesTheSelectionAndLeavesTheReplacementSelected) {
    struct Case {
        std::u16string text;
        int64_t start;
        int64_t length;
        std::u16string find;
        std::u16string with;
        std::u16string after;
    };
    const Case cases[] = {
        {u"one two", 4, 3, u"two", u"three", u"one three"},
        // Whatever is selected is replaced, also a selection longer than the find text.
        {u"xx hello yy", 3, 5, u"hel", u"bye", u"xx bye yy"},
    };
    for (const Case& c : cases) {
        StringTarget doc(c.text, c.start, c.length);
        TextSearch search(doc);
        EXPECT_TRUE(search.Replace(c.find, c.with));
        EXPECT_EQ(doc.Text(), c.after);
        EXPECT_EQ(doc.SelStart(), c.start);
        EXPECT_EQ(doc.Selected(), c.with);
    }
    // Nothing selected, or no find text: nothing happens.
    StringTarget doc(u"one two", 4, 0);
    TextSearch search(doc);
    EXPECT_FALSE(search.Replace(u"two", u"x"));
    doc.Select(4, 3);
    EXPECT_FALSE(search.Replace(u"", u"x"));
    EXPECT_EQ(doc.Text(), u"one two");

    // Replacing in front of the cycle's start moves it with the text, so the
    // second lap of All still ends where the cycle began: every 'a' is found
    // once while each is replaced by a longer text.
    StringTarget cycle(u"a a a X", 6);
    TextSearch all(cycle);
    std::vector<int64_t> replaced;
    std::vector<int64_t> cycleStarts;
    while (all.FindNext(u"a", SearchScope::All).Found) {
        replaced.push_back(cycle.SelStart());
        ASSERT_TRUE(all.Replace(u"a", u"bbbb"));
        cycleStarts.push_back(all.CycleStart());
    }
    EXPECT_EQ(replaced, (std::vector<int64_t>{0, 5, 10}));
    EXPECT_EQ(cycleStarts, (std::vector<int64_t>{9, 12, 15})); // X stays the end of the cycle
    EXPECT_EQ(cycle.Text(), u"bbbb bbbb bbbb X");
}

TEST(TextSearchTest, LetterCaseIsIgnoredForAccentedLettersToo) {
    EXPECT_EQ(FoldForSearch(u"Résumé straße ÿ"), u"RÉSUMÉ STRAßE Ÿ");
    EXPECT_EQ(FoldForSearch(u"šœž ÷"), u"ŠŒŽ ÷");
    StringTarget doc(u"Café CAFÉ");
    TextSearch search(doc);
    ASSERT_TRUE(search.FindNext(u"café", SearchScope::Forward).Found);
    EXPECT_EQ(doc.SelStart(), 5);
    EXPECT_EQ(MatchesToReplace(u"Œuvre œuvre", u"œUVRE", 0, 0, SearchScope::All),
              (std::vector<int64_t>{0, 6}));
}

} // namespace
