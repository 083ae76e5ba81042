#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/StringFunctions.h"
#include "study/PrivateCodebook.h"
#include "support/TempDir.h"
#include "websurvey/responses/ResponseFile.h"

namespace {

TEST(ResponseValues, NumericTest) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"12", true},  {"-12", true},    {"+7", true},   {"3.50", true}, {".5", true},
                 {"", true},    {"1.2.3", false}, {".", false},   {"+", false},   {"-", false},
                 {"7+", false}, {"$", false},     {"1,0", false}, {"1 2", false}, {"abc", false}};
    for (const auto& c : cases)
        EXPECT_EQ(CheckNumeric(c.text), c.ok) << c.text;
}

TEST(ResponseValues, NumericCleanUpAndMonthDates) {
    EXPECT_EQ(CleanNumericAnswer("12-"), "-12");
    EXPECT_EQ(CleanNumericAnswer("45%"), "45");
    EXPECT_EQ(CleanNumericAnswer("$3.50"), "3.50");
    EXPECT_EQ(CleanNumericAnswer("$"), "$");
    const struct {
        const char *in, *out;
    } dates[] = {{"Mar 5, 2004", "20040305"},
                 {"March 5, 2004", "20040305"},
                 {"Tue Dec 1,  2026 10:00", "20261201"},
                 {"Mar 5 2004", "Mar 5 2004"},
                 {"Mar 5, 1999", "Mar 5, 1999"},
                 {"Mon, 15 Jan 2005", "Mon, 15 Jan 2005"},
                 {"mar 5, 2004", "mar 5, 2004"}};
    for (const auto& d : dates)
        EXPECT_EQ(ConvertMonthNameDate(d.in), d.out) << d.in;
}

// ID A4, IP A9, TODAY A8, Q1 N1, Q10 N3, Q3 A5.
class ResponseEntries : public ::testing::Test {
protected:
    void SetUp() override {
        std::string cod = "Version: 12.0\r\nLast Modified: 01-01-2024\r\n";
        const struct {
            const char *name, *format;
            int start;
        } vars[] = {{"ID", "A4", 1},  {"IP", "A9", 5},   {"TODAY", "A8", 14},
                    {"Q1", "N1", 22}, {"Q10", "N3", 23}, {"Q3", "A5", 26}};
        for (const auto& v : vars)
            cod += std::string("\r\nName = ") + v.name + "\r\nFormat = " + v.format +
                   "\r\nStartingColumn = " + std::to_string(v.start) +
                   " \r\nQuestion = \r\nResponse = \r\nMissingAllowed =-1 \r\nCapsLock = 0 \r\nAutoAdvance = "
                   "0 \r\n";
        dir.Write("s.cod", cod);
        ASSERT_TRUE(book.Read(dir.File("s.cod")));
        options.RespondentIDVarName = "ID";
        options.IPAddressVarName = "IP";
        options.TodayVarName = "TODAY";
        options.StartEmailHeader = "Return-Path:";
        options.EndEmailHeader = "X-UIDL:";
        options.EmailDateField = "Date: ";
    }
    ResponseRecords Read(const std::string& text) {
        return ReadResponseEntries(book.Tables(), options, ResponseLines(text));
    }
    TempDir dir;
    PrivateCodebook book{dir.Path()};
    ResponseReadOptions options;
};

TEST_F(ResponseEntries, AnswersBecomeFieldText) {
    const ResponseRecords r = Read("junk before the first entry\r\n"
                                   "Orvalis_ID: 10.0.0.1\r\n"
                                   "Respondent_ID: 7\r\n"
                                   "Page_Number: 1\r\n"
                                   "Date_Time: Mar 5, 2004\r\n"
                                   "q1: 5\r\n"
                                   "Q10: 12-\r\n"
                                   "Q3: Mixed\x1a\r\n"
                                   "\r\n"
                                   "Q1 5\r\n"
                                   "BUTTON_NEXT: Next\r\n"
                                   "Q3_PIPE: x\r\n"
                                   "RETAIN\r\n"
                                   "----\r\n");
    ASSERT_EQ(r.Records.size(), 1u);
    EXPECT_EQ(r.Records[0], "7   10.0.0.1 200403055-12Mixed");
    // The unknown line is noted with the text before its colon, or whole.
    EXPECT_EQ(r.Log,
              "Entry #1 on 20040305 - Field name (Q1 5) not in codebook. This field was skipped. \r\n\r\n");
}

TEST_F(ResponseEntries, NumericAnswersAreCheckedWholeBeforeTheirWidth) {
    const struct {
        const char* answer;
        const char* field; // Q10, N3
        bool note;
        int extra;
    } cases[] = {{"45%", " 45", false, 0}, {"$3.5", "3.5", false, 0}, {"$12", " 12", false, 0},
                 {"+7", " +7", false, 0},  {"1.2.3", "   ", true, 0}, {"12345", "   ", true, 2},
                 {"abc", "   ", true, 0},  {"", "   ", false, 0},     {"7+", "   ", true, 0}};
    for (const auto& c : cases) {
        const ResponseRecords r =
            Read(std::string("Orvalis_ID: 1\r\nRespondent_ID: 7\r\nDate_Time: d\r\nQ1: 1\r\nQ10: ") +
                 c.answer + "\r\n");
        ASSERT_EQ(r.Records.size(), 1u) << c.answer;
        EXPECT_EQ(r.Records[0].substr(22, 3), c.field) << c.answer;
        EXPECT_EQ(!r.Log.empty(), c.note) << c.answer << ": " << r.Log;
        EXPECT_EQ(r.ExtraWidth[5], c.extra) << c.answer;
    }
    // The date in a note is the field's text once placed (padded to its width).
    EXPECT_EQ(Read("Orvalis_ID: 1\r\nRespondent_ID: 7\r\nDate_Time: d\r\nQ10: abc\r\n").Log,
              "Entry #1 on d        - Field name (Q10) had non-numeric data \"abc\". This field was left "
              "blank.\r\n\r\nID: 7  IP: 1  Date: -- - Missing all data. Not written to data file.\r\n\r\n");
}

TEST(ResponseLabels, LabelTextsBecomeCodesAndNumbersStand) {
    // Q1 N2 with labels at its ends only (a slider), Q2 A3 with labels.
    TempDir dir;
    std::string cod = "Version: 12.0\r\nLast Modified: 01-01-2024\r\n";
    cod += "\r\nName = ID\r\nFormat = A2\r\nStartingColumn = 1 \r\nQuestion = \r\nResponse = \r\n";
    cod += "\r\nName = Q1\r\nFormat = N2\r\nStartingColumn = 3 \r\nQuestion = \r\n"
           "Response = 0=Not at all^^10=Completely^^\r\n";
    cod += "\r\nName = Q2\r\nFormat = A3\r\nStartingColumn = 5 \r\nQuestion = \r\n"
           "Response = yes=Agree^^no=Disagree^^\r\n";
    dir.Write("s.cod", cod);
    PrivateCodebook book{dir.Path()};
    ASSERT_TRUE(book.Read(dir.File("s.cod")));
    ResponseReadOptions options;
    options.RespondentIDVarName = "ID";
    options.StartEmailHeader = "Return-Path:";
    options.EndEmailHeader = "X-UIDL:";
    options.LabelsToCodes = true;
    const struct {
        const char *q1, *q2, *record;
        bool note;
    } cases[] = {
        {"Completely", "Agree", "7 10yes", false},
        {"7", "disagree", "7  7no ", false},
        {"Maybe", "Agree", "7   yes", true},
        {"5", "7", "7  5   ", true}, // a number is no label of a text variable
        {"0", "Agree", "7  0yes", false},
    };
    for (const auto& c : cases) {
        const ResponseRecords r = ReadResponseEntries(
            book.Tables(), options,
            ResponseLines(std::string("Orvalis_ID: 1\r\nRespondent_ID: 7\r\nDate_Time: d\r\nQ1: ") + c.q1 +
                          "\r\nQ2: " + c.q2 + "\r\n"));
        ASSERT_EQ(r.Records.size(), 1u) << c.q1 << ": " << r.Log;
        EXPECT_EQ(r.Records[0], c.record) << c.q1 << " / " << c.q2;
        EXPECT_EQ(r.Log.find("did not have a matching value label") != std::string::npos, c.note) << r.Log;
    }
}

// A line is UTF-8 only when every character above ASCII is well formed (its
// shortest form, no surrogate, at most U+10FFFF); any other line is
// Windows-1252 text and stays as it is. A UTF-8 character Windows-1252 lacks
// is kept as the reference a browser sends for it from a Windows-1252 page.
TEST(ResponseLineText, Utf8OnlyWhenWellFormedAndNoCharacterLost) {
    const struct {
        std::string line, kept;
    } cases[] = {
        {"Q3: \xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "Q3: \xE9t\xE9 \x80"},
        // Windows-1252 texts that pass a test of lead and trail bytes alone.
        {"Q3: \xC0\xB0", "Q3: \xC0\xB0"},                 // an overlong form of "0"
        {"Q3: \xE0\x80\xAF", "Q3: \xE0\x80\xAF"},         // an overlong "/"
        {"Q3: S\xED\xA1\xA1", "Q3: S\xED\xA1\xA1"},       // a surrogate
        {"Q3: \xF4\x90\x80\x80", "Q3: \xF4\x90\x80\x80"}, // above U+10FFFF
        {"Q3: \xC3\xA9\xC3", "Q3: \xC3\xA9\xC3"},         // cut short
        {"Q3: \xC5\x81\xC3\xB3"
         "d\xC5\xBA \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
         "Q3: &#321;\xF3"
         "d&#378; &#26085;&#26412; &#128512;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResponseLines(c.line + "\r\n" + c.line), (std::vector<std::string>{c.kept, c.kept}))
            << c.line;
}

// The lines of a text as the splitter reads it whole, and fed one byte at a
// time: a mark, a UTF-16 unit or surrogate pair and a CR LF cut between two
// pieces read the same.
TEST(ResponseLineText, PiecesOfAnySizeReadAsTheWhole) {
    using namespace std::string_literals;
    const struct {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"\xEF\xBB\xBFOrvalis_ID 1\r\nQ3: \xC3\xA9\r\r\nlast", {"Orvalis_ID 1", "Q3: \xC3\xA9", "", "last"}},
        {"a\n\rb\rc\r\n\nd", {"a", "", "b", "c", "", "d"}},
        // "Q: " and U+1F600 (a surrogate pair), then "x".
        {"\xFF\xFEQ\0:\0 \0\x3D\xD8\x00\xDE\r\0\n\0x\0"s, {"Q: \xF0\x9F\x98\x80", "x"}},
        // A high surrogate with no low one after it.
        {"\xFE\xFF\0Q\0\r\0\n\xD8\x3D"s, {"Q", "\xEF\xBF\xBD"}},
        {"ab", {"ab"}},
    };
    for (const auto& c : cases) {
        for (const size_t piece : {c.bytes.size(), size_t{1}}) {
            std::vector<std::string> lines;
            ResponseLineSplitter splitter([&lines](std::string_view line) { lines.emplace_back(line); });
            for (size_t at = 0; at < c.bytes.size(); at += piece)
                splitter.Feed(std::string_view(c.bytes).substr(at, piece));
            splitter.Finish();
            EXPECT_EQ(lines, c.lines) << c.bytes << " in pieces of " << piece;
        }
    }
}

// A Stop ends the reading between entries, however many are left: the
// entries read are counted.
TEST_F(ResponseEntries, StopEndsTheReadingBetweenEntries) {
    std::string text;
    for (int i = 1; i <= 3000; ++i)
        text += "Orvalis_ID: 1\r\nRespondent_ID: " + std::to_string(i) + "\r\nDate_Time: d\r\nQ3: a\r\n";
    const std::vector<std::string> lines = ResponseLines(text);
    TaskControl control;
    options.Stop = &control;
    EXPECT_EQ(ReadResponseEntries(book.Tables(), options, lines).Records.size(), 3000u);
    control.RequestStop();
    EXPECT_EQ(ReadResponseEntries(book.Tables(), options, lines).Records.size(), 0u);
}

TEST_F(ResponseEntries, TextTooLongIsCutAndNoted) {
    const ResponseRecords r = Read("Orvalis_ID: 1\r\nRespondent_ID: 7\r\nDate_Time: d\r\nQ3: abcdefgh\r\n");
    ASSERT_EQ(r.Records.size(), 1u);
    EXPECT_EQ(r.Records[0].substr(25), "abcde");
    EXPECT_EQ(r.ExtraWidth[6], 3);
    EXPECT_EQ(r.Log,
              "Entry #1 on d        - Variable 6 (Q3) had a response longer than the field width \"abcde\". "
              "The response was truncated.\r\n\r\n");
}

TEST_F(ResponseEntries, GeneratorLinesAreKnownByTheirNameOnly) {
    // An answer that mentions a generator word is still an answer.
    ResponseRecords r =
        Read("Orvalis_ID: 1\r\nRespondent_ID: 7\r\nDate_Time: d\r\nQ3: a_PIPE\r\nX_ROTATE: 1\r\n");
    ASSERT_EQ(r.Records.size(), 1u);
    EXPECT_EQ(r.Records[0].substr(25), "a_PIP");
    EXPECT_EQ(r.ExtraWidth[6], 1);
    // Without the skip the generator's line is an unknown field.
    options.SkipGeneratorLines = false;
    r = Read("Orvalis_ID: 1\r\nRespondent_ID: 7\r\nDate_Time: d\r\nQ3: x\r\nX_ROTATE: 1\r\n");
    EXPECT_EQ(
        r.Log,
        "Entry #1 on d        - Field name (X_ROTATE) not in codebook. This field was skipped. \r\n\r\n");
}

TEST_F(ResponseEntries, RespondentsMergeOnlyFromTheirOwnAddress) {
    const ResponseRecords r = Read("Orvalis_ID: 10.0.0.1\r\nRespondent_ID: 5\r\nDate_Time: Mar 1, 2004\r\n"
                                   "Q1: 1\r\nQ3: first\r\n"
                                   "Orvalis_ID: 10.0.0.1\r\nRespondent_ID: 5\r\nDate_Time: Mar 2, 2004\r\n"
                                   "Q3: again\r\n"
                                   "Orvalis_ID: 10.6.6.6\r\nRespondent_ID: 5\r\nDate_Time: Mar 3, 2004\r\n"
                                   "Q3: evil\r\n"
                                   "Return-Path: someone\r\nRespondent_ID: 9\r\nX-UIDL: 1\r\nQ1: 2\r\n");
    ASSERT_EQ(r.Records.size(), 3u);
    // The second page fills what it answers; the special fields are its own.
    EXPECT_EQ(r.Records[0], "5   10.0.0.1 200403021   again");
    EXPECT_EQ(r.Records[1], "5   10.6.6.6 20040303    evil ");
    // An e-mail entry after a web entry has no address.
    EXPECT_EQ(r.Records[2], "9" + std::string(20, ' ') + "2" + std::string(8, ' '));
    EXPECT_NE(r.Log.find("Entry #3 on Mar 3, 2004 - IP: 10.6.6.6 - Respondent ID 5 was already imported from "
                         "another IP address."),
              std::string::npos);
}

TEST_F(ResponseEntries, SkippedEntriesAndTheirNotes) {
    const ResponseRecords r = Read("Orvalis_ID: 10.0.0.2\r\nDate_Time: Mar 1, 2004\r\nQ1: 3\r\n"
                                   "Orvalis_ID: 10.0.0.3\r\nRespondent_ID: 8\r\nDate_Time: Mar 2, 2004\r\n"
                                   "NOPE: 1\r\n"
                                   "Orvalis_ID: 10.0.0.4\r\nRespondent_ID: 4\r\nDate_Time: d\r\nQ1: 1\r\n"
                                   "Orvalis_ID: 10.0.0.5\r\nRespondent_ID: 6\r\nPage_Number: 2\r\n");
    ASSERT_EQ(r.Records.size(), 1u);
    EXPECT_EQ(r.Records[0].substr(0, 4), "4   ");
    EXPECT_EQ(r.Log,
              "Entry #1 on Mar 1, 2004 - IP: 10.0.0.2 - RespondentID field was blank. This entry was "
              "skipped. \r\n\r\n"
              "Entry #2 on 20040302 - Field name (NOPE) not in codebook. This field was skipped. \r\n\r\n"
              "E-mail #4 - Abrupt ending in e-mail file. X-UIDL:not in the header.\r\n\r\n"
              "ID: 8  IP: 10.0.0.3  Date: 03-02-04 - Missing all data. Not written to data file.\r\n\r\n");
}

// A text whose character references do not fit its field is written with
// each as '?' when that fits, else cut where no reference breaks; the
// report says which, and the field is offered to be widened by what the
// references need.
TEST_F(ResponseEntries, ReferencesThatDoNotFitAreWrittenAsQuestionMarks) {
    const std::string head = "Entry #1 on d        - Variable 6 (Q3) had a response ";
    const struct {
        std::string answer, field, note;
        int extra;
    } cases[] = {
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "?\xF3"
         "d? ",
         head + "whose character references did not fit the field width \"?\xF3"
                "d?\". 2 characters that "
                "Windows-1252 lacks were written as ?.",
         9},
        {"\xF0\x9F\x98\x80", "?    ",
         head + "whose character references did not fit the field width \"?\". 1 character that "
                "Windows-1252 lacks was written as ?.",
         4},
        {"ab\xF0\x9F\x98\x80"
         "cd\xF0\x9F\x98\x80",
         "ab   ", head + "longer than the field width \"ab\". The response was truncated.", 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const ResponseRecords r =
            Read("Orvalis_ID: 1\r\nRespondent_ID: 7\r\nDate_Time: d\r\nQ3: " + c.answer + "\r\n");
        ASSERT_EQ(r.Records.size(), 1u);
        EXPECT_EQ(r.Records[0].substr(25), c.field);
        EXPECT_EQ(r.Log, c.note.empty() ? "" : c.note + "\r\n\r\n");
        EXPECT_EQ(r.ExtraWidth[6], c.extra);
    }
}

TEST_F(ResponseEntries, LineEndsAndUtf8) {
    const ResponseRecords r = Read("Orvalis_ID: 1\nRespondent_ID: 7\nDate_Time: d\nQ3: caf\xc3\xa9\n");
    ASSERT_EQ(r.Records.size(), 1u);
    EXPECT_EQ(r.Records[0].substr(25), "caf\xe9 ");
}

} // namespace

namespace {

// Each answer is read in its own encoding: one respondent's Windows-1252
// post changes nothing in another's UTF-8 answers, and bytes that are
// neither are reported and not stored.
TEST_F(ResponseEntries, EachAnswerIsReadInItsOwnEncoding) {
    const auto entry = [](const char* id, const std::string& q3) {
        return std::string("Orvalis_ID: 10.0.0.1\r\nRespondent_ID: ") + id +
               "\r\nDate_Time: Mar 5, 2004\r\nQ1: 1\r\nQ3: " + q3 + "\r\n\r\n";
    };
    const ResponseRecords r = Read(entry("1", "Cr\xC3\xA8me") + // UTF-8
                                   entry("2", "Cr\xE8me") +     // Windows-1252
                                   entry("3", "\xE2\x82\xAC"
                                              "5") + // UTF-8 euro sign
                                   entry("4", "\x80"
                                              "5") +      // Windows-1252 euro sign
                                   entry("5", "a\x81z")); // neither
    ASSERT_EQ(r.Records.size(), 5u) << r.Log;
    const char* const q3[] = {"Cr\xE8me", "Cr\xE8me",
                              "\x80"
                              "5   ",
                              "\x80"
                              "5   ",
                              "     "};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(r.Records[i].substr(25), q3[i]) << "entry " << i + 1;
    EXPECT_EQ(r.Log, "Entry #5 on 20040305 - The response to variable 6 (Q3) is neither UTF-8 nor "
                     "Windows-1252 text. The variable was left blank.\r\n\r\n");
}

} // namespace
