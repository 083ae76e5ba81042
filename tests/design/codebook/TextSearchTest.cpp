// Find and replace over a document's text.

#include <gtest/gtest.h>

#include "design/codebook/TextSearch.h"

namespace {

// Runs Find Next from `caret` until it fails; the match starts, then the message.
std::pair<std::vector<int64_t>, std::string> FindAll(std::u16string_view text, std::u16string_view what,
                                                     int64_t caret, SearchScope scope,
                                                     int64_t selLength = 0) {
    SearchState state;
    state.Begin(caret, selLength);
    std::vector<int64_t> starts;
    for (int guard = 0; guard < 50; ++guard) {
        const SearchResult result = FindNextMatch(text, what, caret, scope, state);
        if (!result.Found) return {starts, result.Message};
        starts.push_back(result.Start);
        caret = result.Start;
    }
    ADD_FAILURE() << "the search did not end";
    return {starts, ""};
}

TEST(TextSearchTest, AllRunsToTheEndThenFromTheStartBackToTheCaret) {
    // 'age' at 0, 8, 16 and at the very end (24).
    const std::u16string text = u"Age and AGE and age and age";
    auto [starts, message] = FindAll(text, u"age", 10, SearchScope::All);
    EXPECT_EQ(starts, (std::vector<int64_t>{16, 24, 0, 8}));
    EXPECT_EQ(message, "The specified region has been searched.");

    // A match at the caret itself is found first.
    std::tie(starts, message) = FindAll(text, u"AGE", 8, SearchScope::All);
    EXPECT_EQ(starts, (std::vector<int64_t>{8, 16, 24, 0}));

    std::tie(starts, message) = FindAll(text, u"xyz", 3, SearchScope::All);
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(message, "Search text not found.");
}

TEST(TextSearchTest, ForwardBackwardAndSelectedText) {
    const std::u16string text = u"total: total and subtotal";
    auto [forward, m1] = FindAll(text, u"total", 1, SearchScope::Forward);
    EXPECT_EQ(forward, (std::vector<int64_t>{7, 20}));
    EXPECT_EQ(m1, "The specified region has been searched.");

    SearchState state;
    state.Begin(20, 0);
    SearchResult back = FindNextMatch(text, u"total", 20, SearchScope::Backward, state);
    ASSERT_TRUE(back.Found);
    EXPECT_EQ(back.Start, 7);
    back = FindNextMatch(text, u"total", 7, SearchScope::Backward, state);
    EXPECT_EQ(back.Start, 0);
    back = FindNextMatch(text, u"total", 0, SearchScope::Backward, state);
    EXPECT_FALSE(back.Found);
    // The opening selection comes back.
    EXPECT_EQ(back.Start, 20);

    auto [selected, m2] = FindAll(text, u"total", 5, SearchScope::SelectedText, 15); // "": total and s"
    EXPECT_EQ(selected, (std::vector<int64_t>{7}));
}

TEST(TextSearchTest, ReplaceAllNeverSearchesItsOwnReplacements) {
    const std::u16string text = u"banana";
    EXPECT_EQ(MatchesToReplace(text, u"A", 0, 0, SearchScope::All), (std::vector<int64_t>{1, 3, 5}));
    EXPECT_EQ(MatchesToReplace(text, u"a", 2, 1, SearchScope::Forward), (std::vector<int64_t>{3, 5}));
    EXPECT_EQ(MatchesToReplace(text, u"a", 3, 0, SearchScope::Backward), (std::vector<int64_t>{1}));
    EXPECT_EQ(MatchesToReplace(text, u"ana", 1, 5, SearchScope::SelectedText), (std::vector<int64_t>{1}));
    EXPECT_EQ(ReplacementsMessage(3), " 3 replacements were made.");
    EXPECT_EQ(ReplacementsMessage(0), " 0 replacements were made.");
}

TEST(TextSearchTest, HistoryKeepsEachTextOnceNewestFirst) {
    std::vector<std::string> history = {"a", "b", "c"};
    UpdateHistory(history, "c", 3);
    EXPECT_EQ(history, (std::vector<std::string>{"c", "a", "b"}));
    UpdateHistory(history, "d", 3);
    EXPECT_EQ(history, (std::vector<std::string>{"d", "c", "a"}));
    UpdateHistory(history, "", 3);
    EXPECT_EQ(history, (std::vector<std::string>{"d", "c", "a"}));
}

} // namespace
