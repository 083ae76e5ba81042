// The recent find and replace texts.

#include <gtest/gtest.h>

#include "search/SearchHistory.h"

namespace {

using History = std::vector<std::string>;

TEST(SearchHistoryTest, EachTextOnceNewestFirst) {
    struct Case {
        History before;
        std::string text;
        int limit;
        History after;
    };
    const Case cases[] = {
        {{"a", "b", "c"}, "c", 3, {"c", "a", "b"}},      // moves to the top
        {{"c", "a", "b"}, "d", 3, {"d", "c", "a"}},      // the oldest drops off
        {{"d", "c", "a"}, "", 3, {"d", "c", "a"}},       // an empty text changes nothing
        {{"b", "a"}, "a", 10, {"a", "b"}},               //
        {{"a", "b"}, "c", 2, {"c", "a"}},                //
        {{"c", "e", "d"}, "C", 4, {"C", "c", "e", "d"}}, // letter case counts
        {{"a", "", "b"}, "c", 10, {"c", "a", "b"}},      // no empty entries
        {{"a", "b"}, "c", 0, {"c"}},                     // at least one entry
    };
    // Each row works on a copy, because UpdateHistory changes the list in place.
    for (const Case& c : cases) {
        History history = c.before;
        UpdateHistory(history, c.text, c.limit);
        EXPECT_EQ(history, c.after) << c.text;
    }

    // One list is now carried from call to call. Five texts under a limit of 4 push out "a", then
    // "c" moves up from third place without costing another entry its place, and "C" enters as a
    // new text and drops "b".
    History history;
    for (const char* text : {"a", "b", "c", "d", "e"})
        UpdateHistory(history, text, 4);
    EXPECT_EQ(history, (History{"e", "d", "c", "b"}));
    UpdateHistory(history, "c", 4);
    EXPECT_EQ(history, (History{"c", "e", "d", "b"}));
    UpdateHistory(history, "C", 4);
    EXPECT_EQ(history, (History{"C", "c", "e", "d"}));
    // A limit of 99 does not lift the list's own cap: twelve new texts go in on top of the four
    // old ones, and ten entries remain.
    for (int k = 0; k < 12; ++k)
        UpdateHistory(history, std::to_string(k), 99);
    EXPECT_EQ(history.size(), 10u); // never more than ten
    EXPECT_EQ(history.front(), "11");
}

TEST(SearchHistoryTest, OneFindAndOneReplaceHistoryForEveryWindow) {
    // The histories outlive a test, so whatever an earlier one left there is cleared first. The
    // newest entry of an empty history is then an empty text.
    ResetHistories();
    EXPECT_EQ(NewestEntry(Histories().FindHistory), "");
    // The two lists get different texts, so an entry that landed in the wrong one would show in
    // the checks below.
    UpdateHistory(Histories().FindHistory, "age", 10);
    UpdateHistory(Histories().ReplaceHistory, "years", 10);
    EXPECT_EQ(NewestEntry(Histories().FindHistory), "age");
    EXPECT_EQ(NewestEntry(Histories().ReplaceHistory), "years");
    ResetHistories();
    EXPECT_TRUE(Histories().FindHistory.empty());
    EXPECT_TRUE(Histories().ReplaceHistory.empty());
}

} // namespace
