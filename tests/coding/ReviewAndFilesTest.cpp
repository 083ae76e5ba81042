/*
 * Drives a coding session over small data and coding files written to a temporary folder, and
 * checks what it shows, reads and writes. The review tests load six short answers, step or jump
 * through them, and compare the current record, the marked spans and the codes kept on leaving.
 * The file tests check that a load and a save of a .Vb1 and .Vb2 pair change no byte, and that
 * damaged pairs are refused with a message. The data tests cover the record count and the joining
 * of fields.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CodingFixture.h"
#include "base/SafeFile.h"
#include "coding/CodingSession.h"
#include "support/TempDir.h"

namespace {

class RecordReview : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = WriteVerbatimData(dir_, {"Cars are too expensive", "cheap PRICE, good car", "",
                                         "friendly staff", "the pricing", "price ok"});
        // Codes count from 1 in the order of the categories: price 1, car 2, the other category 3.
        // The last list runs by record, so record 2 holds both words and the blank record 3 holds
        // no code.
        WriteCodingFiles(dir_.File("study-Verbatim-2"), 3,
                         {{"price", "price"}, {"car", "car"}, {kOtherLabel, CategoryStamp(3)}},
                         {{2}, {1, 2}, {}, {3}, {1}, {1}});
    }
    TempDir dir_;
    std::string data_;
};

TEST_F(RecordReview, WordsHighlightedOutsideStep3FindTheirRecordsAndForms) {
    CodingSession s;
    ASSERT_TRUE(s.Load(VerbatimSetup(dir_, data_)));
    const int price = RowOf(s, "price");
    ASSERT_GT(price, 0);
    // The first record shows when the window opens; a search never passes
    // record 1 without showing it.
    s.FillContext(1, false, {}, false);
    ASSERT_EQ(s.CurrentRecord, 1);
    // Record 2 reads "cheap PRICE, good car": six characters stand before the word, so a span
    // start counts from 0.
    std::vector<TextSpan> spans = s.FillContext(1, false, {price}, false);
    EXPECT_EQ(s.CurrentRecord, 2);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].Start, 6); // "PRICE" found in the lower-cased text
    EXPECT_EQ(spans[0].Length, 5);
    // Records 3 and 4 are passed over, one blank and the other without a form of the word.
    spans = s.FillContext(1, false, {price}, false);
    EXPECT_EQ(s.CurrentRecord, 5);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].Length, 7); // "pricing", a varied form
    s.FillContext(1, false, {price}, false);
    EXPECT_EQ(s.CurrentRecord, 6);
    s.FillContext(1, false, {price}, false); // nothing after the last: stays
    EXPECT_EQ(s.CurrentRecord, 6);
    // Nothing highlighted: every record with text in turn, the blank one skipped.
    s.CurrentRecord = 0;
    std::vector<int> seen;
    for (int i = 0; i < 6; ++i) {
        s.FillContext(1, false, {}, false);
        seen.push_back(s.CurrentRecord);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 4, 5, 6, 6}));
    // Two steps back from record 6 lead over 5 to 4.
    s.FillContext(-1, false, {}, false);
    s.FillContext(-1, false, {}, false);
    EXPECT_EQ(s.CurrentRecord, 4);
}

TEST_F(RecordReview, Step3ShowsCodedRecordsAndCommitsCheckMarksOnLeaving) {
    CodingSession s;
    ASSERT_TRUE(s.Load(VerbatimSetup(dir_, data_, true)));
    // Category 2 selected: only the records coded in it.
    s.FillContext(1, true, {2}, true);
    EXPECT_EQ(s.CurrentRecord, 1);
    // One entry per category, -1 for checked and 0 for not: record 1 is coded {2}, so the second
    // entry is set.
    EXPECT_EQ(s.Checks, (std::vector<int16_t>{0, -1, 0}));
    s.FillContext(1, true, {2}, true);
    EXPECT_EQ(s.CurrentRecord, 2);
    // Nothing selected: the words of the record's own categories are marked.
    s.CurrentRecord = 0;
    std::vector<TextSpan> spans = s.FillContext(1, true, {}, false);
    EXPECT_EQ(s.CurrentRecord, 1);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].Start, 0);
    EXPECT_EQ(spans[0].Length, 4); // "cars"
    // A check mark added on record 1 is written when the review moves on.
    s.Checks[0] = -1;
    s.FillContext(1, true, {}, false);
    // Checks[0] stands for category 1, which joins the code 2 read from the file.
    EXPECT_EQ(s.CodesOf(1), (std::vector<int>{1, 2}));
    // Going to a typed record commits the same way; a bad number does nothing.
    s.Checks = {0, 0, -1};
    std::vector<TextSpan> found;
    EXPECT_FALSE(s.GoToRecord("9", true, {}, false, found));
    EXPECT_FALSE(s.GoToRecord("x", true, {}, false, found));
    EXPECT_EQ(s.CurrentRecord, 2);
    ASSERT_TRUE(s.GoToRecord("3", true, {}, false, found));
    // The checks replace the codes of record 2, so its {1, 2} from the file is gone.
    EXPECT_EQ(s.CodesOf(2), (std::vector<int>{3}));
    EXPECT_EQ(s.CurrentRecord, 4); // record 3 has no text: the next one with text
    // Record 4 is coded {3} itself, so these are its own checks; the proof of the commit is
    // CodesOf(2) above.
    EXPECT_EQ(s.Checks, (std::vector<int16_t>{0, 0, -1}));
}

TEST(CodingFiles, WriteAndReadBackUnchanged) {
    TempDir dir;
    std::vector<std::string> answers(1000, "x");
    const std::string data = WriteVerbatimData(dir, answers);
    // Codes stand in the first and the last record, so both ends of the file are covered.
    std::vector<std::vector<int>> codes(1000);
    codes[0] = {2, 5};
    codes[999] = {3};
    WriteCodingFiles(dir.File("study-Verbatim-2"), 3,
                     {{"price", "price/cost"},
                      {"service", "service"},
                      {kOtherLabel, CategoryStamp(3)},
                      {"x", "x"},
                      {"y", "y"}},
                     codes);
    std::string vb1Before;
    std::string vb2Before;
    ASSERT_TRUE(ReadWholeFile(dir.File("study-Verbatim-2.Vb1"), vb1Before));
    ASSERT_TRUE(ReadWholeFile(dir.File("study-Verbatim-2.Vb2"), vb2Before));
    CodingSession s;
    ASSERT_TRUE(s.Load(VerbatimSetup(dir, data, true)));
    EXPECT_EQ(s.RecordCount(), 1000);
    EXPECT_EQ(s.CodesOf(1), (std::vector<int>{2, 5}));
    ASSERT_TRUE(s.WriteInfo());
    std::string vb1After;
    std::string vb2After;
    ASSERT_TRUE(ReadWholeFile(dir.File("study-Verbatim-2.Vb1"), vb1After));
    ASSERT_TRUE(ReadWholeFile(dir.File("study-Verbatim-2.Vb2"), vb2After));
    EXPECT_EQ(vb1After, vb1Before);
    EXPECT_EQ(vb2After, vb2Before);
    // A record takes 256 bytes whether coded or not: 1000 x 256 = 256000.
    EXPECT_EQ(vb2After.size(), 256000u);
    EXPECT_EQ(vb1After.substr(0, 5), " 3 \r\n");
}

TEST(CodingFiles, DamagedFilesAreRefusedWithAMessage) {
    TempDir dir;
    const std::string data = WriteVerbatimData(dir, {"a", "b"});
    const std::string base = dir.File("study-Verbatim-2");
    // Two records need 512 bytes of .Vb2. 300 bytes end inside the second record, 768 make three
    // records for two answers, and a code 7 has no category when .Vb1 lists one.
    struct Case {
        const char* name;
        std::string vb1;
        std::string vb2;
        std::string why;
    } cases[] = {
        {"no separator", " 2 \r\nprice\r\n", std::string(512, '\0'), "a category line has no separator."},
        {"cut short", " 2 \r\nprice\xFFprice\r\n", std::string(300, '\0'), "the record codes are cut short."},
        {"code without category", " 2 \r\nprice\xFFprice\r\n", std::string("\x07") + std::string(511, '\0'),
         "a record holds a code without a category."},
        {"more records than data", " 2 \r\nprice\xFFprice\r\n", std::string(768, '\0'),
         "they hold more records than the data file."},
        {"other code out of range", " 300 \r\nprice\xFFprice\r\n", std::string(512, '\0'),
         "the other category's code is out of range."},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ReplaceFile(base + ".Vb1", c.vb1));
        ASSERT_TRUE(ReplaceFile(base + ".Vb2", c.vb2));
        // A new session for each damaged pair keeps one refusal from affecting the next.
        CodingSession s;
        const FileResult r = s.Load(VerbatimSetup(dir, data, true));
        EXPECT_FALSE(r.Ok) << c.name;
        EXPECT_EQ(r.Message, "The coding files " + base + ".Vb1 and .Vb2 cannot be used: " + c.why) << c.name;
    }
}

TEST(CodingData, RecordsCountedToTheEndMarkOrLastLineFeed) {
    TempDir dir;
    const std::string withMark = WriteVerbatimData(dir, {"a", "b", "c"});
    CodingSession s;
    ASSERT_TRUE(s.Load(VerbatimSetup(dir, withMark)));
    EXPECT_EQ(s.RecordCount(), 3);
    // Without an end mark, up to the last line feed: a torn last record is not counted.
    std::string torn;
    ASSERT_TRUE(ReadWholeFile(withMark, torn));
    // The last byte is the end mark; the text added in its place has no line feed and so is no
    // fourth record.
    torn.pop_back();
    torn += " 4half";
    const std::string tornPath = dir.Write("torn.dat", torn);
    CodingSession t;
    ASSERT_TRUE(t.Load(VerbatimSetup(dir, tornPath)));
    EXPECT_EQ(t.RecordCount(), 3);
    CodingSession missing;
    const FileResult r = missing.Load(VerbatimSetup(dir, dir.File("none.dat")));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Message, "The data file " + dir.File("none.dat") + " could not be read.");
}

TEST(CodingData, FieldsJoinWithOneBlank) {
    TempDir dir;
    const std::string data = dir.Write("two.dat", "fast      cheap     \r\n          cheap     \r\n\x1A");
    CodingSetup setup = VerbatimSetup(dir, data);
    // A record is two columns of ten, counted from 1. The first column of record 2 is blank, and
    // no joining blank is left in front of "cheap".
    setup.Fields = {VerbatimField{1, 10}, VerbatimField{11, 10}};
    CodingSession s;
    ASSERT_TRUE(s.Load(setup));
    EXPECT_EQ(s.Verbatim(1), "fast cheap");
    EXPECT_EQ(s.Verbatim(2), "cheap");
}

} // namespace
