/*
 * Checks the coding session from raw answers to coded records. Load extracts a word list from the
 * data file, with exclusions, modifiers and folded variations; the list can then be sorted, cut by
 * a minimum percentage, joined or thinned out. FormCategories turns chosen rows, or the whole
 * list, into categories, codes the records and writes the .Vb1 and .Vb2 files. Row numbers refer
 * to the list as currently sorted, so tests that pass fixed rows depend on the order set before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "CodingFixture.h"
#include "base/SafeFile.h"
#include "coding/CodingOptions.h"
#include "coding/CodingSession.h"
#include "support/TempDir.h"

namespace {

std::vector<std::string> ListedWords(const CodingSession& s) {
    std::vector<std::string> words;
    for (int row = 1; row <= s.WordCount(); ++row)
        words.push_back(s.Word(row).Text);
    return words;
}

// The counts are floats but hold whole numbers here, so comparing them exactly is sound.
std::vector<float> ListedCounts(const CodingSession& s) {
    std::vector<float> counts;
    for (int row = 1; row <= s.WordCount(); ++row)
        counts.push_back(s.Word(row).Frequency);
    return counts;
}

std::vector<std::string> Labels(const CodingSession& s) {
    std::vector<std::string> labels;
    for (const CodingCategory& c : s.Categories())
        labels.push_back(c.Label);
    return labels;
}

std::vector<std::vector<int>> AllCodes(const CodingSession& s) {
    std::vector<std::vector<int>> codes;
    for (int r = 1; r <= s.RecordCount(); ++r)
        codes.push_back(s.CodesOf(r));
    return codes;
}

// Loads without Continue, so the word list is extracted from the answers. The answers supply a
// word repeated in one response, a singular and its plural, excluded words, a blank record and one
// with digits only.
class WordExtraction : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be in place before Load, which reads it during extraction.
        dir_.Write("Exclude.txt", "the\r\nwas\r\n");
        const std::string data = WriteVerbatimData(dir_, {"Good service, GOOD food!", "good price", "", "123",
                                                          "the service was slow", "prices rose"});
        ASSERT_TRUE(session_.Load(VerbatimSetup(dir_, data)));
    }
    TempDir dir_;
    CodingSession session_;
};

TEST_F(WordExtraction, CountsEachWordOncePerResponseFoldsVariationsAndSortsByFrequency) {
    EXPECT_EQ(session_.RecordCount(), 6);
    EXPECT_EQ(session_.ResponseCount, 5); // the blank record is not a response; "123" is
    EXPECT_EQ(ListedWords(session_),
              (std::vector<std::string>{"good", "price", "service", "food", "rose", "slow"}));
    // "good" occurs twice in the first answer but counts once there, and once more in the second.
    // "price" gets one from itself and one from "prices". Equal counts are listed alphabetically.
    EXPECT_EQ(ListedCounts(session_), (std::vector<float>{2, 2, 2, 1, 1, 1}));
    // "prices" folded into "price" stays behind the listed words.
    EXPECT_EQ(session_.VariationCount, 1);
    // The table is indexed from 0, so index 6 is the first entry behind the six listed rows.
    EXPECT_EQ(session_.WordTable().at(6).Text, "prices");
    EXPECT_EQ(session_.TotalWords, 9); // folding leaves the total as counted
    // 2 + 2 + 2 + 1 + 1 + 1 = 9 words over 5 responses gives 1.8. The answer "123" raises the
    // responses but adds no word.
    EXPECT_EQ(session_.InfoText(), "Records = 6\nResponses = 5\nTotal Words = 9\nWords Per Response = 1.8");
    EXPECT_EQ(session_.DisplayedWordsText(), "(6 words)");
    const std::array<std::string, 3> cells = session_.WordCells(1);
    EXPECT_EQ(cells[0], "  good");
    EXPECT_EQ(cells[1], "2  ");
    // The percentage is taken of responses, not records: 2 of 5 is 40.0.
    EXPECT_EQ(cells[2], "40.0%  ");
    // The exclusion list was read and backed up.
    std::string backup;
    EXPECT_TRUE(ReadWholeFile(dir_.File("EXCLUDE.BAK"), backup));
    EXPECT_EQ(backup, "the\r\nwas\r\n");
}

TEST_F(WordExtraction, MinimumPercentHidesAndBringsBackTheSameWords) {
    // A count of 2 is 40% of the 5 responses and stays; a count of 1 is 20% and is hidden.
    session_.ChangeMinimumPercent("30");
    EXPECT_EQ(ListedWords(session_), (std::vector<std::string>{"good", "price", "service"}));
    EXPECT_EQ(session_.BelowMinimumCount, 3);
    // No word reaches 95%, yet the list is not left empty.
    session_.ChangeMinimumPercent("95");
    EXPECT_EQ(ListedWords(session_), (std::vector<std::string>{"good"})); // the most frequent stays
    session_.ChangeMinimumPercent("0");
    EXPECT_EQ(ListedWords(session_),
              (std::vector<std::string>{"good", "price", "service", "food", "rose", "slow"}));
    EXPECT_EQ(session_.MinimumPercentText(), "0");
    // Deleted words do not come back with a lower minimum.
    session_.ChangeMinimumPercent("30");
    session_.DeleteWords({1});
    session_.ChangeMinimumPercent("0");
    EXPECT_EQ(ListedWords(session_), (std::vector<std::string>{"price", "service", "food", "rose", "slow"}));
    // "good" took its count of 2 with it: 9 - 2 = 7. Hidden words, in contrast, return when the
    // minimum drops.
    EXPECT_EQ(session_.TotalWords, 7);
}

TEST_F(WordExtraction, JoinMergesHighlightedRowsIntoTheFirst) {
    // Sort 1 is alphabetical and sort 2 is by frequency. The rows joined below, 2, 3 and 5, are
    // good, price and service only in this order.
    session_.ChangeSort(1);
    EXPECT_EQ(ListedWords(session_),
              (std::vector<std::string>{"food", "good", "price", "rose", "service", "slow"}));
    ASSERT_TRUE(session_.JoinWords({2, 3, 5}));
    EXPECT_EQ(ListedWords(session_),
              (std::vector<std::string>{"food", "good/price/service", "rose", "slow"}));
    // The frequencies are added up, 2 + 2 + 2. Responses that hold two of the words are not
    // counted down to one, so the sum can exceed the 5 responses.
    EXPECT_EQ(session_.Word(2).Frequency, 6);
    session_.ChangeSort(2);
    EXPECT_EQ(ListedWords(session_).front(), "good/price/service");
    // Nothing highlighted, or only the last row: refused.
    EXPECT_FALSE(session_.JoinWords({}));
    EXPECT_FALSE(session_.JoinWords({session_.WordCount()}));
    // One row that is not the last: nothing changes.
    EXPECT_TRUE(session_.JoinWords({2}));
    EXPECT_EQ(session_.WordCount(), 4);
}

TEST_F(WordExtraction, ExclusionMovesWordsBehindTheTableAndIntoTheList) {
    const size_t tableLength = session_.WordTable().size();
    ASSERT_TRUE(session_.ExcludeWords({4, 5})); // food, rose
    EXPECT_EQ(ListedWords(session_), (std::vector<std::string>{"good", "price", "service", "slow"}));
    // Excluded words leave the listed rows but stay in the table, so its length does not change.
    EXPECT_EQ(session_.WordTable().size(), tableLength);
    // New exclusions are appended in row order; sorting happens only when the list is saved.
    EXPECT_EQ(session_.ExclusionList().Words, (std::vector<std::string>{"the", "was", "food", "rose"}));
    // food and rose counted 1 each, so 9 becomes 7.
    EXPECT_EQ(session_.TotalWords, 7);
    // Forming the categories writes the list back, sorted.
    ASSERT_TRUE(session_.FormCategories({1}));
    std::string saved;
    ASSERT_TRUE(ReadWholeFile(dir_.File("Exclude.txt"), saved));
    EXPECT_EQ(saved, "food\r\nrose\r\nthe\r\nwas\r\n");
}

TEST(WordExtractionRules, ModifiersJoinAndListWordsLeaveTheList) {
    TempDir dir;
    dir.Write("MODIFY.TXT", "not\r\n");
    const std::string data = WriteVerbatimData(dir, {"not good at all", "good", "'cause re-order"});
    CodingSession s;
    ASSERT_TRUE(s.Load(VerbatimSetup(dir, data, false, "OE=Y MO=Y")));
    std::vector<std::string> words = ListedWords(s);
    std::sort(words.begin(), words.end());
    // "not" joins the word after it, while "at" and "all" stay separate. The hyphen drops out of
    // "re-order", and "'cause" is not listed. The words are sorted first, so the check does not
    // depend on the list's order.
    EXPECT_EQ(words, (std::vector<std::string>{"all", "at", "good", "not good", "reorder"}));
    // Without MO the modifier is counted but never listed.
    CodingSession plain;
    // A second session over the same data, so the MO option is the only difference.
    ASSERT_TRUE(plain.Load(VerbatimSetup(dir, data, false, "OE=Y")));
    EXPECT_EQ(RowOf(plain, "not"), 0);
    EXPECT_EQ(plain.ModifyWordCount, 1);
}

TEST(CodingOptionsText, CodesAndTheirLimits) {
    struct Case {
        std::string defaults;
        std::string options;
        bool join;
        float percent;
        bool other;
        int capacity;
        int handling;
    } cases[] = {
        {"", "MP=5 AO=N", false, 5, false, 0, 2}, {"WL=2000", "WL=500", false, 0, true, 2000, 2},
        {"", "MO=Y FH=1", true, 0, true, 0, 1},   {"", "FH=4 AO=X MO=Q", false, 0, true, 0, 2},
        {"", "MPX=7 MP=3", false, 3, true, 0, 2}, // the first "MP" followed by "=" counts
        {"", "MP=", false, 0, true, 0, 2},
    };
    for (const Case& c : cases) {
        CodingOptions o;
        // Set beforehand so that the cases show what LoadOEOptions leaves alone: AO=N clears it,
        // while a missing AO or AO=X keeps it true.
        o.AutomaticOther = true;
        LoadOEOptions(c.defaults, o);
        // The second call works on the result of the first, as a procedure's options are laid over
        // the defaults. WL=500 does not lower the 2000 from the defaults, and FH=4 leaves the
        // handling at 2.
        LoadOEOptions(c.options, o);
        EXPECT_EQ(o.JoinModifiers, c.join) << c.options;
        EXPECT_EQ(o.MinimumPercent, c.percent) << c.options;
        EXPECT_EQ(o.AutomaticOther, c.other) << c.options;
        EXPECT_EQ(o.WordCapacity, c.capacity) << c.options;
        EXPECT_EQ(o.VerbatimFileHandling, c.handling) << c.options;
    }
}

class CategoryForming : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = WriteVerbatimData(dir_, {"Cars are too expensive", "cheap price, good car", "",
                                         "friendly staff", "the prices", "price ok"});
        ASSERT_TRUE(session_.Load(VerbatimSetup(dir_, data_)));
    }
    TempDir dir_;
    std::string data_;
    CodingSession session_;
};

TEST_F(CategoryForming, ChosenWordsBecomeCategoriesInListOrderAndCodeEveryRecord) {
    ASSERT_EQ(ListedWords(session_).front(), "price");
    // The rows are passed car first, yet the categories come out as price, car, because the list's
    // order decides and price is more frequent, 3 responses against 2.
    ASSERT_TRUE(session_.FormCategories({RowOf(session_, "car"), RowOf(session_, "price")}));
    EXPECT_EQ(Labels(session_), (std::vector<std::string>{"price", "car", kOtherLabel}));
    EXPECT_EQ(session_.Categories()[2].Definition, CategoryStamp(3));
    EXPECT_EQ(session_.OtherCategoryCode(), 3);
    // "Cars" and "prices" are coded through their folded forms. Record 3 is blank and gets no
    // code, not even the other one; record 4 has text but no chosen word and gets 3.
    EXPECT_EQ(AllCodes(session_), (std::vector<std::vector<int>>{{2}, {1, 2}, {}, {3}, {1}, {1}}));
    // The coding files hold what memory holds.
    std::string vb1;
    ASSERT_TRUE(ReadWholeFile(dir_.File("study-Verbatim-2.Vb1"), vb1));
    // The literals are split because a hex escape takes in every hex digit that follows: "\xFFcar"
    // would read the c and the a as part of the number.
    EXPECT_EQ(vb1, " 3 \r\nprice\xFFprice\r\ncar\xFF"
                   "car\r\n<< other >>\xFF\xFE"
                   "3\xFE\r\n");
    std::string vb2;
    ASSERT_TRUE(ReadWholeFile(dir_.File("study-Verbatim-2.Vb2"), vb2));
    EXPECT_EQ(vb2.size(), 6u * 256u);
    // Record 2 starts at byte 256. The length 3 is given because the expected text ends in a zero
    // byte, where a plain C string would stop.
    EXPECT_EQ(vb2.substr(256, 3), std::string("\x01\x02\x00", 3));
}

TEST_F(CategoryForming, AStopPutsTheSessionBackAndWritesNothing) {
    const std::vector<std::string> wordsBefore = ListedWords(session_);
    const int otherBefore = session_.OtherCategoryCode();
    TaskControl control;
    // Requested before the call, so the stop is already waiting when forming begins and the
    // outcome does not depend on timing.
    control.RequestStop();
    const FileResult stopped = session_.FormCategories({RowOf(session_, "car")}, &control);
    EXPECT_FALSE(stopped);
    EXPECT_EQ(stopped.Message, "Stopped.");
    EXPECT_FALSE(session_.CategoriesFormed());
    EXPECT_EQ(session_.CategoryCount(), 0);
    // Words and other code must match the values taken before the call, since the next attempt on
    // this session starts from them.
    EXPECT_EQ(ListedWords(session_), wordsBefore);
    EXPECT_EQ(session_.OtherCategoryCode(), otherBefore);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("study-Verbatim-2.Vb1")));
    // Formed afterwards as if nothing had happened, with the progress reported.
    TaskControl watched;
    ASSERT_TRUE(session_.FormCategories({RowOf(session_, "car"), RowOf(session_, "price")}, &watched));
    EXPECT_EQ(Labels(session_), (std::vector<std::string>{"price", "car", kOtherLabel}));
    // The progress total is the number of records, blank one included.
    EXPECT_EQ(watched.Progress().Total, 6);
}

TEST_F(CategoryForming, AlphabeticOrderAndNoOtherCategory) {
    CodingSession s;
    // A session of its own, because the fixture's was loaded without AO=N.
    ASSERT_TRUE(s.Load(VerbatimSetup(dir_, data_, false, "OE=Y AO=N")));
    s.ChangeSort(1);
    ASSERT_TRUE(s.FormCategories({RowOf(s, "car"), RowOf(s, "price")}));
    EXPECT_EQ(Labels(s), (std::vector<std::string>{"car", "price"}));
    // Without an other row its code is still one past the last category. Record 4, which took the
    // other code in the test above, now has none.
    EXPECT_EQ(s.OtherCategoryCode(), 3);
    EXPECT_EQ(AllCodes(s), (std::vector<std::vector<int>>{{1}, {1, 2}, {}, {}, {2}, {2}}));
}

TEST_F(CategoryForming, NothingChosenMakesEveryListedWordACategory) {
    // Taken before forming, as the expected number of categories.
    const int words = session_.WordCount();
    ASSERT_TRUE(session_.FormCategories({}));
    EXPECT_EQ(session_.CategoryCount(), words); // every record with text matched a word
    EXPECT_EQ(session_.OtherCategoryCode(), words + 1);
}

TEST(CategoryFormingLimits, MoreThan249ChosenKeepsTheMostFrequentChosenWords) {
    TempDir dir;
    // 300 distinct three-letter words, none inside another or in "common",
    // which 260 of the records hold too.
    const std::string letters = "bdfhjkpqtvwxz";
    std::vector<std::string> answers;
    for (int i = 0; i < 300; ++i) {
        // The three letters are the digits of i in base 13, so no word repeats: i = 170 gives 1,
        // 0, 1, or "dbd". None of the letters occurs in "common", so no word can match inside it.
        const std::string word{letters[static_cast<size_t>(i / 169)],
                               letters[static_cast<size_t>(i / 13 % 13)],
                               letters[static_cast<size_t>(i % 13)]};
        // "common" appears in 260 answers and the other words in one each, which puts it in row 1
        // and makes it the word a purely frequency-based choice would wrongly keep.
        answers.push_back(word + (i < 260 ? " common" : ""));
    }
    const std::string data = WriteVerbatimData(dir, answers);
    CodingSession s;
    ASSERT_TRUE(s.Load(VerbatimSetup(dir, data)));
    std::vector<int> chosen;
    for (int row = 2; row <= s.WordCount(); ++row)
        chosen.push_back(row); // all but "common"
    // The loop above skips row 1, so the test means something only if "common" is there.
    ASSERT_EQ(s.Word(1).Text, "common");
    ASSERT_TRUE(s.FormCategories(chosen));
    // 249 word categories, "common" (not chosen) is none of them, and the
    // other category's code still fits in a mark byte.
    int wordCategories = 0;
    for (const CodingCategory& c : s.Categories()) {
        EXPECT_NE(c.Label, "common");
        if (c.Label != kOtherLabel) ++wordCategories;
    }
    // 300 words were chosen and 51 of them are dropped. Records left without a category take the
    // other row, which brings the count to 250.
    EXPECT_EQ(wordCategories, 249);
    EXPECT_EQ(s.OtherCategoryCode(), 250);
    EXPECT_EQ(s.CategoryCount(), 250);
}

} // namespace
