/*
 * Checks ImportResponses, which turns the answers respondents send in into the fixed-column
 * records of a study, through its two readers: response files of "name: value" entries, and e-mail
 * replies with the answers in brackets. The import tests put a codebook and a source in a
 * temporary folder, run the import, and compare the outcome's message and report and the data file
 * with what is expected. Folder, settings and task control last for one test, so a second import
 * in the same test meets the files and settings the first one left. Two helpers that read dates
 * and e-mail lines are tested directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImportExportTestSupport.h"
#include "base/Paths.h"
#include "base/StringFunctions.h"
#include "support/PlatformDoubles.h"
#include "support/ProcessIo.h"
#include "utilities/importexport/ResponseImport.h"

namespace {

// Splits a data file into its records without their line ends, so that expected records can be
// written as plain strings. The size is tested before back(), which is undefined on an empty line;
// a line without a carriage return is kept whole.
std::vector<std::string> DataLines(const std::string& text) {
    std::vector<std::string> out;
    for (std::string_view l : SplitLines(text))
        out.emplace_back(l.size() && l.back() == '\r' ? l.substr(0, l.size() - 1) : l);
    return out;
}

// Gives each test a study "survey" with no records and a way to import a response file into it.
// The records are 30 columns wide: ID in 1-4, IP in 5-13, TODAY in 14-21, Q1 in 22, Q2 in 23-25
// and Q3 in 26-30. The expected strings below are built on these columns, so a change to the
// layout changes them all.
class ResponseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These names tie three variables to lines of an entry: Respondent_ID fills ID, Orvalis_ID
        // fills IP and Date_Time fills TODAY.
        settings.RespondentIDVarName = "ID";
        settings.IPAddressVarName = "IP";
        settings.TodayVarName = "TODAY";
        // ID A4, IP A9, TODAY A8, Q1 N1 labelled, Q2 N3, Q3 A5.
        WriteStudy(dir, "survey",
                   {{"ID", "A4", 1, "", ""},
                    {"IP", "A9", 5, "", ""},
                    {"TODAY", "A8", 14, "", ""},
                    {"Q1", "N1", 22, "", "1=Good enough^^2=Good^^3=Bad ; not used^^"},
                    {"Q2", "N3", 23, "", ""},
                    {"Q3", "A5", 26, "", ""}},
                   {});
    }
    // Imports `text` as a response file into the study. Without `append` the records already in
    // the data file are replaced; `widen` is the answer given when the import asks about a
    // response longer than its field.
    ConverterOutcome Import(const std::string& text, bool append = false, bool widen = false) {
        dir.Write("in.txt", text);
        ResponseImportRequest r;
        r.Codebook = "survey";
        r.Data = "survey.dat";
        r.External = "in.txt";
        r.AppendData = append;
        r.InternetFile = true;
        // Set back to zero so that the count is that of this import alone, also when a test
        // imports more than once.
        asked = 0;
        return ImportResponses(
            r, settings,
            [&](const std::string&) {
                ++asked;
                return widen;
            },
            control);
    }
    ScopedPlatform platform;
    TempDir dir;
    TaskControl control;
    // Members are built in the order they are declared, and TestSettings takes the folder, so
    // `dir` must stay above this line.
    ConverterSettings settings = TestSettings(dir);
    int asked = 0;
};

TEST(ResponseHelpers, MonthDatesAndEmailLines) {
    // A date with a capitalised month name becomes YYYYMMDD, with or without a weekday in front
    // and a time behind. What is not converted comes back unchanged, as the year 1999, the
    // lower-case month and the date in digits do here.
    EXPECT_EQ(ConvertMonthNameDate("Mar 15, 2004"), "20040315");
    EXPECT_EQ(ConvertMonthNameDate("Tue Dec 1,  2026 10:00"), "20261201");
    EXPECT_EQ(ConvertMonthNameDate("Mar 15, 1999"), "Mar 15, 1999");
    EXPECT_EQ(ConvertMonthNameDate("mar 15, 2004"), "mar 15, 2004");
    EXPECT_EQ(ConvertMonthNameDate("2004-03-15"), "2004-03-15");
    // The order of the cleaning shows in these cases. Quote marks typed as ">" are taken off the
    // front, but one that came as "&gt;" stays, so the marks go before the entities are decoded.
    // "&amp;lt;" ends as "<" because the text "&lt;" that decoding "&amp;" leaves is decoded in
    // turn.
    EXPECT_EQ(CleanEmailLine("&gt; [X]&nbsp;Yes"), "> [X] Yes");
    EXPECT_EQ(CleanEmailLine(" > > [X] Yes"), "[X] Yes");
    EXPECT_EQ(CleanEmailLine("&amp;lt;"), "<");
    EXPECT_EQ(CleanEmailLine("[<DIV>x</div>]<br>"), "[x]");
}

TEST_F(ResponseTest, EntriesBecomeRecordsAndPagesMerge) {
    // Five entries give two records. The first two share ID and address and are pages of one
    // respondent, 1001; the third is 1002; the fourth has no ID, and the fifth has no answers.
    const ConverterOutcome o = Import("Orvalis_ID: 10.1.2.3\r\n"
                                      "Respondent_ID: 1001\r\n"
                                      "Page_Number: 1\r\n"
                                      "Date_Time: Mar 15, 2004\r\n"
                                      "Q1: good\r\n"
                                      "Q2: 12-\r\n"
                                      "SUBMIT_BUTTON: Send\r\n"
                                      "BUTTON: Send\r\n"
                                      "-----\r\n"
                                      "> quoted\r\n"
                                      "Q1_PIPE: x\r\n"
                                      "Orvalis_ID: 10.1.2.3\r\n"
                                      "Respondent_ID: 1001\r\n"
                                      "Date_Time: Mar 16, 2004\r\n"
                                      "Q3: abc\r\n"
                                      "Orvalis_ID: 10.9.9.9\r\n"
                                      "Respondent_ID: 1002\r\n"
                                      "Date_Time: Mar 16, 2004\r\n"
                                      "Q1: Good enough\r\n"
                                      "Q2: 1,0\r\n"
                                      "Q3: \x1a"
                                      "z\r\n"
                                      "Orvalis_ID: 10.9.9.8\r\n"
                                      "Date_Time: Mar 16, 2004\r\n"
                                      "Q1: Bad\r\n"
                                      "Orvalis_ID: 10.9.9.7\r\n"
                                      "Respondent_ID: 1003\r\n"
                                      "Date_Time: Mar 17, 2004\r\n");
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(o.Message,
              "Import was successful!\r\n\r\n2 records were added to the data file.\r\n\r\n"
              "At least one error was encountered. A description has been saved in the clipboard.");
    EXPECT_EQ(DataLines(FileText(dir.File("survey.dat"))),
              (std::vector<std::string>{"100110.1.2.3 200403162-12abc  ", "100210.9.9.9 200403161   z    "}));
    // Notes number the entries as they stand in the file, not the records, so 1002 is entry 3.
    // Entry 1 is noted with the date of its own page, although the merged record ends with the
    // later one. Page_Number, BUTTON, Q1_PIPE, the dashes and the quoted line are passed over
    // without a note.
    EXPECT_EQ(
        o.Report,
        "Entry #1 on 20040315 - Field name (SUBMIT_BUTTON) not in codebook. This field was skipped. \r\n\r\n"
        "Entry #3 on 20040316 - Field name (Q2) had non-numeric data \"1,0\". This field was left "
        "blank.\r\n\r\n"
        "Entry #4 on Mar 16, 2004 - IP: 10.9.9.8 - RespondentID field was blank. This entry was skipped. "
        "\r\n\r\n"
        "ID: 1003  IP: 10.9.9.7  Date: 03-17-04 - Missing all data. Not written to data file.\r\n\r\n");
    EXPECT_EQ(FileText(dir.File("Report.Txt")), o.Report + "\r\n");

    settings.IgnoreMissingFields = 1;
    // NOPE is not in the codebook, yet the report stays empty under this setting.
    EXPECT_EQ(Import("Orvalis_ID: 1\r\nRespondent_ID: 7\r\nDate_Time: x\r\nNOPE: 1\r\nQ3: a\r\n").Report, "");
    // With codes sent instead of labels, the answer is taken as it is.
    settings.HTML_CGISubstitutionType = 1;
    Import("Orvalis_ID: 1\r\nRespondent_ID: 7\r\nDate_Time: x\r\nQ3: Yes\r\n");
    // One line is left although the imports before it wrote records too: without appending, each
    // import starts the data file anew.
    EXPECT_EQ(DataLines(FileText(dir.File("survey.dat"))),
              (std::vector<std::string>{"7   1        x           Yes  "}));
}

TEST_F(ResponseTest, AnotherAddressWithTheSameIdDoesNotOverwrite) {
    // Pages are merged on ID and address together. Here the ID is the same and the address is not,
    // so both answers are kept as records of their own and the report tells of it.
    const ConverterOutcome o =
        Import("Orvalis_ID: 10.0.0.1\r\nRespondent_ID: 5\r\nDate_Time: d\r\nQ3: mine\r\n"
               "Orvalis_ID: 10.0.0.2\r\nRespondent_ID: 5\r\nDate_Time: d\r\nQ3: other\r\n");
    ASSERT_EQ(o.ErrorFlag, 0);
    const std::vector<std::string> lines = DataLines(FileText(dir.File("survey.dat")));
    ASSERT_EQ(lines.size(), 2u);
    // Offset 25 is column 26, where Q3 begins.
    EXPECT_EQ(lines[0].substr(25), "mine ");
    EXPECT_EQ(lines[1].substr(25), "other");
    EXPECT_NE(o.Report.find("was already imported from another IP address"), std::string::npos);
}

TEST_F(ResponseTest, ReplacingKeepsEveryBackupAndAppendingFollowsTheOldRecords) {
    // The backup's name carries the day's date, so the clock is set to a fixed one.
    platform.clock.Set(LocalDateTime{CivilDate{2004, 3, 15}, 9, 0, 0});
    dir.Write("survey.dat", "first\r\n\x1a");
    const std::string entry = "Orvalis_ID: 1\r\nRespondent_ID: 9\r\nDate_Time: d\r\nQ3: x\r\n";
    ASSERT_EQ(Import(entry).ErrorFlag, 0);
    // The backup holds the old file byte for byte, with its closing \x1a.
    EXPECT_EQ(FileText(dir.File("survey-Deleted-03-15-2004.dat")), "first\r\n\x1a");
    ASSERT_EQ(Import(entry).ErrorFlag, 0);
    // The second import of the day keeps the first backup.
    EXPECT_EQ(FileText(dir.File("survey-Deleted-03-15-2004.dat")), "first\r\n\x1a");
    // The first name is taken, so this backup gets "-2"; it holds the one record the first import
    // wrote.
    EXPECT_EQ(DataLines(FileText(dir.File("survey-Deleted-03-15-2004-2.dat"))).size(), 1u);
    ASSERT_EQ(Import(entry, true).ErrorFlag, 0);
    const std::vector<std::string> lines = DataLines(FileText(dir.File("survey.dat")));
    ASSERT_EQ(lines.size(), 2u);
    // Appending does not merge with records already in the file: the same ID and address make a
    // second, equal record.
    EXPECT_EQ(lines[0], lines[1]);
}

TEST_F(ResponseTest, LongAnswersAskAndWidenTheImportsOwnCodebook) {
    // One record of 30 columns in the old layout, its Q3 filled to the last column. The answer
    // imported next has eight characters for the five of Q3.
    dir.Write("survey.dat", "1   old      20040101    abcde\r\n");
    dir.Write("other.cod", "untouched");
    const std::string entry = "Orvalis_ID: 1\r\nRespondent_ID: 2\r\nDate_Time: d\r\nQ3: abcdefgh\r\n";
    // No: cut to the field, noted.
    ConverterOutcome o = Import(entry, true, false);
    ASSERT_EQ(o.ErrorFlag, 0);
    EXPECT_EQ(asked, 1);
    EXPECT_NE(o.Report.find("Variable 6 (Q3) had a response longer than the field width \"abcde\"."),
              std::string::npos);
    EXPECT_EQ(DataLines(FileText(dir.File("survey.dat"))).size(), 2u);
    // Yes: the codebook widens and the records, old and new, take the new layout once.
    dir.Write("survey.dat", "1   old      20040101    abcde\r\n");
    o = Import(entry, true, true);
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(o.Message, "Import was successful!\r\n\r\n1 records were added to the data file.");
    // Q3 grows from five to eight columns and the records from 30 to 33: the old answer is padded
    // with three blanks and the new one is whole. The message above counts the new record alone.
    EXPECT_EQ(
        DataLines(FileText(dir.File("survey.dat"))),
        (std::vector<std::string>{"1   old      20040101    abcde   ", "2   1        d           abcdefgh"}));
    EXPECT_NE(FileText(dir.File("survey.cod")).find("Format = A8"), std::string::npos);
    EXPECT_EQ(FileText(dir.File("other.cod")), "untouched");
}

// The failures come in the order the import meets them: first the codebook, then the source. The
// request's InternetFile is the same throughout, yet a failure on the codebook has the e-mail
// title and one on the source the Internet file's.
TEST_F(ResponseTest, MissingFilesAndTheClipboard) {
    ResponseImportRequest r;
    r.Codebook = "nothing";
    r.Data = "x.dat";
    r.External = "in.txt";
    ConverterOutcome o = ImportResponses(r, settings, nullptr, control);
    EXPECT_EQ(o.Message, "Import failed!\r\nUnable to read the codebook.");
    EXPECT_EQ(o.Title, "Email Import");
    r.Codebook = "survey";
    r.External = "missing.txt";
    o = ImportResponses(r, settings, nullptr, control);
    EXPECT_EQ(o.Message, "Import failed!\r\nFile not found: " + dir.File("missing.txt"));
    EXPECT_EQ(o.Title, "Internet File Import");
    // A missing source is found before the data file is made.
    EXPECT_FALSE(PathExists(dir.File("x.dat")));
    r.External = "CLIPBOARD";
    r.ClipboardText = "Orvalis_ID: 1\r\nRespondent_ID: 3\r\nDate_Time: d\r\nQ2: 7\r\n";
    o = ImportResponses(r, settings, nullptr, control);
    ASSERT_EQ(o.ErrorFlag, 0);
    // The data file did not exist and is created. Q2 is numeric and three wide, so 7 stands
    // right-aligned behind two blanks.
    EXPECT_EQ(DataLines(FileText(dir.File("x.dat"))),
              (std::vector<std::string>{"3   1        d          7     "}));
    // No work file stays behind.
    EXPECT_FALSE(PathExists(dir.File("Clip.tmp")));
}

// A Stop is heard in each step of a large file's import (reading the file,
// splitting it into lines, reading the entries), whose progress reaches the
// control: each step stopped at one of its reports goes no further (the
// file is not read on, no later report comes), and nothing changes. (The
// file was read and split whole before the first test of Stop.)
TEST_F(ResponseTest, StopIsHeardInEachStepOfALargeFile) {
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text +=
            "Orvalis_ID: 1\r\nRespondent_ID: " + std::to_string(i % 10000) + "\r\nDate_Time: d\r\nQ2: 7\r\n";
    dir.Write("in.txt", text);
    // The text is 11,377,800 bytes: 53 fixed characters in each of 200,000 entries, and 777,800
    // digits of IDs. Progress runs to three times that, one share for each step, so the entries
    // are read from 22,755,600 on.
    const int64_t size = static_cast<int64_t>(text.size());
    const std::string study = FileText(dir.File("survey.dat"));
    const char* steps[] = {"reading", "splitting", "entries"};
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(steps[step]);
        // The control is shared by the three rounds, and the Stop requested in one would otherwise
        // still stand in the next.
        control.ClearStop();
        int64_t stoppedAt = -1;
        int later = 0;
        // Asks for the Stop at the first report that falls in this step and counts the reports
        // that come after it. The callback refers to variables of this round, so each round sets
        // its own before it imports.
        control.SetProgressCallback([&](const TaskProgress& p) {
            if (stoppedAt >= 0) {
                ++later;
            } else if (p.Total == 3 * size && p.Done >= step * size) {
                stoppedAt = p.Done;
                control.RequestStop();
            }
        });
        const uint64_t read = BytesRead();
        ResponseImportRequest r;
        r.Codebook = "survey";
        r.Data = "survey.dat";
        r.External = "in.txt";
        const ConverterOutcome o = ImportResponses(r, settings, nullptr, control);
        EXPECT_EQ(o.Message,
                  "Import failed!\r\nThe import was stopped.\r\nNothing was changed: the codebook and "
                  "the data file are as they were.");
        EXPECT_GE(stoppedAt, step * size);
        EXPECT_LT(stoppedAt, (step + 1) * size);
        EXPECT_EQ(later, 0);
        if (step == 0) {
            // Stopped while reading, the import may have read less than a quarter of the file's
            // size, about 2.8 MB, in all. The count is taken before the data file is read below,
            // which would add to it.
            EXPECT_LT(BytesRead() - read, static_cast<uint64_t>(size / 4));
        }
        EXPECT_TRUE(FileText(dir.File("survey.dat")) == study) << "the data file changed";
    }
}

// Imports e-mail replies into a study "mail", whose codebook each test writes for its own
// questions. The "survey" study of the base class is there as well.
class EmailTest : public ResponseTest {
protected:
    ConverterOutcome ImportMail(const std::string& text) {
        dir.Write("mail.txt", text);
        ResponseImportRequest r;
        r.Codebook = "mail";
        r.Data = "mail.dat";
        r.External = "mail.txt";
        r.InternetFile = false;
        r.PlainText = true;
        return ImportResponses(r, settings, nullptr, control);
    }
};

TEST_F(EmailTest, BracketedAnswersBecomeCodes) {
    settings.EmailBodyStart = "SURVEY START";
    WriteStudy(dir, "mail",
               {{"Email", "A12", 1, "", ""},
                {"Today", "A8", 13, "", ""},
                {"LIKE", "N1", 21, "Like it?", "1=Yes^^2=No^^"},
                {"A1", "N1", 22, "Colours", "1=Red^^2=Green^^3=Blue^^"},
                {"A2", "N1", 23, "Colours", ""},
                {"A3", "N1", 24, "Colours", ""},
                {"WHY", "A20", 25, "Why?", ""}},
               {});
    const ConverterOutcome o = ImportMail("Return-Path: ann@x.org\r\n"
                                          "From: Ann <ann@x.org>\r\n"
                                          "Date: 15 Mar\r\n"
                                          "SURVEY START\r\n"
                                          "> [ ] Yes\r\n"
                                          "&gt; [X]&nbsp;No\r\n"
                                          "[X] Red [ ] Green\r\n"
                                          "[x] Blue\r\n"
                                          "[I like the colour\r\n"
                                          "and the price which is nice]\r\n"
                                          "From: bo@y.org\r\n"
                                          "SURVEY START\r\n"
                                          "[X] Yes [ ] No\r\n"
                                          "SURVEY START\r\n"
                                          "[ ] Yes [ ] No [ ] Red [ ] Green [ ] Blue []\r\n");
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    EXPECT_EQ(DataLines(FileText(dir.File("mail.dat"))),
              (std::vector<std::string>{"ann@x.org   15 Mar  21 3I like the colourand",
                                        "bo@y.org" + std::string(36, ' ')}));
    EXPECT_EQ(
        o.Report,
        "E-mail #1 From: ann@x.org - Variable 7 - The response was longer than the field width. The response "
        "was truncated.\r\n\r\n"
        "E-mail #2 From: bo@y.org - Error in brackets. E-mail Skipped.\r\n\r\n");
}

// A reply's characters that Windows-1252 lacks are kept as references; where
// those do not fit the field and the answer with each as '?' does, it is
// written so, and said so.
TEST_F(EmailTest, ReferencesThatDoNotFitAreWrittenAsQuestionMarks) {
    settings.EmailBodyStart = "GO";
    WriteStudy(dir, "mail", {{"Email", "A12", 1, "", ""}, {"WHY", "A20", 13, "Why?", ""}}, {});
    const std::string smile = "\xF0\x9F\x98\x80";
    const ConverterOutcome o = ImportMail("Return-Path: ann@x.org\r\nFrom: ann@x.org\r\nGO\r\n[" + smile +
                                          smile + smile + " ok]\r\n");
    ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
    // As references the three characters take 9 columns each, 27, and with " ok" 30, too many for
    // the 20 of WHY. As question marks the answer takes 6, and 14 blanks follow.
    EXPECT_EQ(DataLines(FileText(dir.File("mail.dat"))),
              (std::vector<std::string>{"ann@x.org   ??? ok" + std::string(14, ' ')}));
    EXPECT_EQ(o.Report,
              "E-mail #1 From: ann@x.org - Variable 2 - The response's character references did not "
              "fit the field width: 3 characters that Windows-1252 lacks were written as ?.\r\n\r\n");
}

TEST_F(EmailTest, RepliesWithoutAnswersAreNotWritten) {
    settings.EmailBodyStart = "GO";
    WriteStudy(dir, "mail", {{"LIKE", "N1", 1, "", "1=Yes^^2=No^^"}, {"WHY", "A4", 2, "", ""}}, {});
    ConverterOutcome o = ImportMail("From: a@b\r\nGO\r\n[ ] Yes [ ] No []\r\n");
    ASSERT_EQ(o.ErrorFlag, 0);
    // The 66 characters take in the line end after the count, so more text follows it, as it does
    // when there are notes.
    EXPECT_EQ(o.Message.substr(0, 66),
              "Import was successful!\r\n\r\n0 records were added to the data file.\r\n");
    EXPECT_EQ(o.Report,
              "E-mail #1 From: a@b - Missing all data. E-mail was not added to the data file.\r\n\r\n");
    // Without the keyword no reply is found.
    settings.EmailBodyStart.clear();
    o = ImportMail("From: a@b\r\nGO\r\n[X] Yes [ ] No [why]\r\n");
    // Compared whole: nothing follows the count, so the reply is not noted either, although it has
    // a tick and a text.
    EXPECT_EQ(o.Message, "Import was successful!\r\n\r\n0 records were added to the data file.");
}

// The report keeps the first 1000 notes and then counts the others, as the
// delimited import's does, in both readers: 1,500 entries whose answers do
// not fit, 1,500 replies without answers. (A million entries made a report
// of 164 MB, put on the clipboard and opened.)
TEST_F(EmailTest, TheReportHoldsTheFirstThousandNotes) {
    settings.EmailBodyStart = "GO";
    WriteStudy(dir, "mail", {{"LIKE", "N1", 1, "", "1=Yes^^2=No^^"}, {"WHY", "A4", 2, "", ""}}, {});
    std::string entries, replies;
    for (int i = 1; i <= 1500; ++i) {
        // Q3 fits and "x" is no number for Q2, so an entry makes one note and still has an answer
        // to write.
        entries += "Orvalis_ID: 1\r\nRespondent_ID: " + std::to_string(i) +
                   "\r\nDate_Time: d\r\nQ3: abc\r\nQ2: x\r\n";
        replies += "From: a@b\r\nGO\r\n[ ] Yes [ ] No []\r\n";
    }
    struct Case {
        const char* what;
        bool internet;
        std::string text, first, thousandth;
    };
    const Case cases[] = {
        // (The date as the TODAY field holds it.)
        {"response file", true, entries, "Entry #1 on d        - Field name (Q2) had non-numeric data",
         "Entry #1000 on d        - Field name (Q2)"},
        {"e-mail replies", false, replies,
         "E-mail #1 From: a@b - Missing all data. E-mail was not added to the data file.",
         "E-mail #1000 From: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("in.txt", c.text);
        ResponseImportRequest r;
        r.Codebook = c.internet ? "survey" : "mail";
        r.Data = c.internet ? "survey.dat" : "mail.dat";
        r.External = "in.txt";
        r.InternetFile = c.internet;
        r.PlainText = true;
        const ConverterOutcome o = ImportResponses(r, settings, nullptr, control);
        ASSERT_EQ(o.ErrorFlag, 0) << o.Message;
        size_t notes = 0;
        // A note ends in an empty line, so these pairs of line ends count the notes; stepping on
        // by 4 passes the pair just found. The closing line ends the same way, which makes 1001.
        for (size_t at = 0; (at = o.Report.find("\r\n\r\n", at)) != std::string::npos; at += 4)
            ++notes;
        EXPECT_EQ(notes, 1001u);
        // Searching backwards from position 0 can match at the very start or not at all, so this
        // tests how the report begins.
        EXPECT_EQ(o.Report.rfind(c.first, 0), 0u) << o.Report.substr(0, 200);
        EXPECT_NE(o.Report.find(c.thousandth), std::string::npos);
        const std::string last = "And 500 more notes like these.\r\n\r\n";
        ASSERT_GE(o.Report.size(), last.size());
        EXPECT_EQ(o.Report.substr(o.Report.size() - last.size()), last);
        EXPECT_EQ(FileText(o.ReportPath), o.Report + "\r\n");
    }
}

TEST_F(EmailTest, TooFewLabelsForACheckboxGroupFails) {
    settings.EmailBodyStart = "GO";
    // A1 and A2 share the question "Q" and so form one group, which takes its labels from A1.
    // There is one label for two variables, so the second has none, and the import fails instead
    // of leaving a note.
    WriteStudy(dir, "mail", {{"A1", "N1", 1, "Q", "1=Red^^"}, {"A2", "N1", 2, "Q", ""}}, {});
    const ConverterOutcome o = ImportMail("GO\r\n[X]\r\n");
    EXPECT_EQ(o.ErrorFlag, 2);
    EXPECT_EQ(o.Message,
              "Import failed!\r\n\r\nRun out of value labels creating multiple response variable 2.");
}

} // namespace
