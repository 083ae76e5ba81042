#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/Paths.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "startup/Settings.h"
#include "support/ChildProcess.h"
#include "support/FileSizeLimit.h"
#include "support/PlatformDoubles.h"
#include "support/ProcessIo.h"
#include "support/TempDir.h"
#include "websurvey/responses/ResponseImport.h"

namespace {

std::string FileText(const std::string& path) {
    std::string text;
    return ReadWholeFile(path, text) ? text : std::string();
}

std::vector<std::string> DataLines(const std::string& path) {
    std::vector<std::string> out;
    const std::string text = FileText(path);
    for (std::string_view l : SplitLines(text))
        if (!l.empty()) out.emplace_back(l.back() == '\r' ? l.substr(0, l.size() - 1) : l);
    return out;
}

std::string Entry(const std::string& id, const std::string& ip, const std::string& answers) {
    return "Orvalis_ID: " + ip + "\r\nRespondent_ID: " + id + "\r\nDate_Time: d\r\n" + answers;
}

// ID A3, IP A8, Q1 N2, Q2 A4: records of 17 characters.
class DownloadImport : public ::testing::Test {
protected:
    void SetUp() override {
        std::string cod = "Version: 12.0\r\nLast Modified: 01-01-2024\r\n";
        const struct {
            const char *name, *format;
            int start;
        } vars[] = {{"ID", "A3", 1}, {"IP", "A8", 4}, {"Q1", "N2", 12}, {"Q2", "A4", 14}};
        for (const auto& v : vars)
            cod += std::string("\r\nName = ") + v.name + "\r\nFormat = " + v.format +
                   "\r\nStartingColumn = " + std::to_string(v.start) +
                   " \r\nQuestion = \r\nResponse = \r\nMissingAllowed =-1 \r\nCapsLock = 0 \r\nAutoAdvance = "
                   "0 \r\n";
        dir.Write("s.cod", cod);
        job.CodebookPath = dir.File("s.cod");
        job.DataFilePath = dir.File("s.dat");
        job.ProjectPath = dir.Path();
        job.Options.RespondentIDVarName = "ID";
        job.Options.IPAddressVarName = "IP";
        job.Options.TodayVarName = "TODAY";
        job.Options.EndEmailHeader = "X-UIDL:";
        platform.clock.Set(LocalDateTime{CivilDate{2026, 12, 15}, 9, 0, 0});
    }
    ResponseImportResult Import(const std::string& responses, bool widen = false) {
        dir.Write("s.txt", responses);
        asked = 0;
        return ImportResponseFile(
            job, dir.File("s.txt"),
            [&](const std::string& text) {
                ++asked;
                question = text;
                EXPECT_EQ(text.rfind(WidenQuestionText(), 0), 0u) << text;
                return widen;
            },
            control);
    }
    ScopedPlatform platform;
    TempDir dir;
    TaskControl control;
    ResponseImportJob job;
    int asked = 0;
    std::string question;
};

TEST_F(DownloadImport, ASecondDownloadImportsEachRespondentOnce) {
    const std::string first = Entry("1", "10.0.0.1", "Q1: 5\r\n") + Entry("2", "10.0.0.2", "Q1: 6\r\n");
    job.AppendToData = true;
    ResponseImportResult r = Import(first);
    ASSERT_EQ(r.ErrorFlag, 0) << r.ErrorMessage;
    EXPECT_EQ(r.RecordsAdded, 2);
    // The server's file grows: the earlier entries come again, one of them
    // answered further, a stranger reuses ID 1 from another address.
    const std::string second = first + Entry("2", "10.0.0.2", "Q2: more\r\n") +
                               Entry("1", "10.6.6.6", "Q2: evil\r\n") + Entry("3", "10.0.0.3", "Q1: 7\r\n");
    r = Import(second);
    ASSERT_EQ(r.ErrorFlag, 0) << r.ErrorMessage;
    EXPECT_EQ(r.RecordsReplaced, 2);
    EXPECT_EQ(r.RecordsAdded, 2);
    EXPECT_EQ(DataLines(dir.File("s.dat")),
              (std::vector<std::string>{"1  10.0.0.1 5    ", "2  10.0.0.2 6more", "1  10.6.6.6  evil",
                                        "3  10.0.0.3 7    "}));
    // Nothing new: the file stays as it was.
    r = Import(second);
    EXPECT_EQ(r.RecordsAdded, 0);
    EXPECT_EQ(r.RecordsReplaced, 4);
    EXPECT_EQ(DataLines(dir.File("s.dat")).size(), 4u);
}

TEST_F(DownloadImport, ReplacingKeepsTheOldDataFile) {
    dir.Write("s.dat", "9  old      1    \r\n\x1a");
    job.AppendToData = false;
    const ResponseImportResult r = Import(Entry("1", "h", "Q1: 5\r\n"));
    ASSERT_EQ(r.ErrorFlag, 0);
    EXPECT_EQ(r.KeptCopy, dir.File("s-Deleted-12-15-2026.dat"));
    EXPECT_EQ(FileText(r.KeptCopy), "9  old      1    \r\n\x1a");
    EXPECT_EQ(FileText(dir.File("s.dat")), "1  h        5    \r\n");
    // Another replacement on the same day keeps the first copy too.
    const ResponseImportResult again = Import(Entry("2", "h", "Q1: 6\r\n"));
    EXPECT_EQ(again.KeptCopy, dir.File("s-Deleted-12-15-2026-2.dat"));
    EXPECT_EQ(FileText(r.KeptCopy), "9  old      1    \r\n\x1a");
}

TEST_F(DownloadImport, WideningRewritesCodebookAndOldRecords) {
    dir.Write("s.dat", "1  10.0.0.1 5abcd\r\n");
    job.AppendToData = true;
    ResponseImportResult r = Import(Entry("2", "h", "Q2: abcdef\r\nQ1: 123\r\n"), true);
    ASSERT_EQ(r.ErrorFlag, 0) << r.ErrorMessage;
    EXPECT_EQ(asked, 1);
    // The question says what each field would become.
    EXPECT_EQ(question, WidenQuestionText() + "\r\n\r\nWidening changes:\r\nQ1: N2 would become N3\r\n"
                                              "Q2: A4 would become A6\r\n");
    EXPECT_EQ(r.ImportLog, "") << "the second pass starts a new report";
    EXPECT_EQ(DataLines(dir.File("s.dat")),
              (std::vector<std::string>{"1  10.0.0.1  5abcd  ", "2  h       123abcdef"}));
    const std::string cod = FileText(dir.File("s.cod"));
    EXPECT_NE(cod.find("Format = N3"), std::string::npos);
    EXPECT_NE(cod.find("Format = A6"), std::string::npos);
}

// One huge answer does not widen a field past what a field can be: a text
// past 32767 characters, a number past 22 digits. Those answers are cut to
// the field as it is, said in the question and the report; the others are
// still offered.
TEST_F(DownloadImport, WideningStopsAtTheWidestFieldThereCanBe) {
    struct Case {
        const char* what;
        std::string answers;
        int asked;
        const char* q1Format;
        const char* q2Format;
        std::string tooLong; // the report's note, "" for none
    };
    const Case cases[] = {
        {"text at the limit", "Q2: " + std::string(kMaxWidenedText, 'x') + "\r\n", 1, "N2", "A32767", ""},
        {"text past the limit", "Q2: " + std::string(990000, 'x') + "\r\nQ1: 123\r\n", 1, "N3", "A4",
         "Q2: answers 990000 characters long; a field can be at most A32767, so they are cut to A4."},
        {"number past the limit", "Q1: " + std::string(23, '9') + "\r\n", 0, "N2", "A4",
         "Q1: answers 23 characters long; a field can be at most N22, so they are cut to N2."},
    };
    const std::string cod = FileText(dir.File("s.cod"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("s.cod", cod);
        question.clear();
        const ResponseImportResult r = Import(Entry("1", "h", c.answers), true);
        ASSERT_EQ(r.ErrorFlag, 0) << r.ErrorMessage;
        EXPECT_EQ(asked, c.asked);
        const std::string after = FileText(dir.File("s.cod"));
        EXPECT_NE(after.find(std::string("Format = ") + c.q1Format), std::string::npos) << after;
        EXPECT_NE(after.find(std::string("Format = ") + c.q2Format), std::string::npos) << after;
        if (c.tooLong.empty()) continue;
        EXPECT_NE(r.ImportLog.find("Note: " + c.tooLong), std::string::npos) << r.ImportLog;
        const std::vector<std::string> lines = DataLines(dir.File("s.dat"));
        if (c.asked) {
            EXPECT_NE(question.find("Too long for any field:\r\n" + c.tooLong), std::string::npos)
                << question;
            // The text is cut to the field as it is.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], "1  h       123xxxx");
        } else {
            // A number is not cut: its field stays blank (and this record,
            // with nothing else, is not written).
            EXPECT_EQ(lines.size(), 0u);
        }
    }
}

TEST_F(DownloadImport, FailuresChangeNothing) {
    dir.Write("s.dat", "1  10.0.0.1 5abcd\r\n");
    ResponseImportResult r = ImportResponseFile(job, dir.File("missing.txt"), nullptr, control);
    EXPECT_EQ(r.ErrorFlag, -1);
    EXPECT_EQ(r.Failure, ResponseImportFailure::Source);
    job.CodebookPath = dir.File("none.cod");
    r = Import(Entry("1", "h", "Q1: 5\r\n"));
    EXPECT_EQ(r.Failure, ResponseImportFailure::Codebook);
    // A data file that cannot be rewritten is reported, not passed as success.
    job.CodebookPath = dir.File("s.cod");
    job.DataFilePath = dir.File("no/such/folder/s.dat");
    r = Import(Entry("1", "h", "Q1: 5\r\n"));
    EXPECT_EQ(r.Failure, ResponseImportFailure::Write);
    EXPECT_FALSE(r.ErrorMessage.empty());
    EXPECT_EQ(FileText(dir.File("s.dat")), "1  10.0.0.1 5abcd\r\n");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"s.cod", "s.dat", "s.txt"}));
    // A response file that is a named pipe is refused at once (its reading
    // waited on the pipe, where no Stop could end the wait).
    job.DataFilePath = dir.File("s.dat");
    const std::string fifo = dir.File("pipe.txt");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::optional<std::string> piped = OutputOfChild([&] {
        TaskControl own;
        const ResponseImportResult p = ImportResponseFile(job, fifo, nullptr, own);
        return p.Failure == ResponseImportFailure::Source ? std::string("refused")
                                                          : "read: " + p.ErrorMessage;
    });
    ASSERT_TRUE(piped) << "it waited on the pipe";
    EXPECT_EQ(*piped, "refused");
    EXPECT_EQ(FileText(dir.File("s.dat")), "1  10.0.0.1 5abcd\r\n");
}

// A received study whose data file is a link to a file of the user's outside
// its folder: a respondent's text never lands in that file, appended or in a
// replaced file, and the import says why.
TEST_F(DownloadImport, ADataFileLinkedOutOfTheStudyIsNotWritten) {
    const std::string victim = dir.Write("outside/profile", "the user's own file\n");
    std::filesystem::create_directory(dir.File("study"));
    dir.Write("study/s.cod", FileText(dir.File("s.cod")));
    job.CodebookPath = dir.File("study/s.cod");
    job.DataFilePath = dir.File("study/s.dat");
    std::filesystem::create_symlink("../outside/profile", job.DataFilePath);
    // And another study's data file beside it.
    const std::string other = dir.Write("study/Other.dat", "1  10.0.0.1 5abcd\r\n");
    for (const bool append : {true, false}) {
        SCOPED_TRACE(append);
        job.AppendToData = append;
        std::filesystem::remove(job.DataFilePath);
        std::filesystem::create_symlink("Other.dat", job.DataFilePath);
        const ResponseImportResult r = Import(Entry("echo INJECTED #", "h", "Q1: 5\r\n"));
        EXPECT_EQ(r.Failure, ResponseImportFailure::Write);
        EXPECT_NE(r.ErrorMessage.find("Cannot write \"" + job.DataFilePath + "\": it is a link to \"" +
                                      std::filesystem::canonical(other).string() +
                                      "\", a file of another study. Nothing was changed."),
                  std::string::npos)
            << r.ErrorMessage;
        EXPECT_EQ(FileText(other), "1  10.0.0.1 5abcd\r\n");
        std::filesystem::remove(job.DataFilePath);
        std::filesystem::create_symlink("../outside/profile", job.DataFilePath);
    }
    for (const bool append : {true, false}) {
        SCOPED_TRACE(append);
        job.AppendToData = append;
        const ResponseImportResult r = Import(Entry("echo INJECTED #", "h", "Q1: 5\r\n"));
        EXPECT_EQ(r.ErrorFlag, -1);
        EXPECT_EQ(r.Failure, ResponseImportFailure::Write);
        EXPECT_NE(r.ErrorMessage.find("Cannot write \"" + job.DataFilePath + "\": it is a link to \"" +
                                      std::filesystem::canonical(victim).string() +
                                      "\", outside its folder. Nothing was changed."),
                  std::string::npos)
            << r.ErrorMessage;
        EXPECT_EQ(FileText(victim), "the user's own file\n");
        EXPECT_TRUE(std::filesystem::is_symlink(job.DataFilePath));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("study")),
                                std::filesystem::directory_iterator()),
                  3);
    }
}

// The widened codebook and the data file change together or not at all: a
// data file that cannot be written whole, or a Stop after the widening
// question was answered Yes, leaves both as they were, and the message says
// so.
TEST_F(DownloadImport, AFailureAfterWideningLeavesCodebookAndDataAsTheyWere) {
    std::string old;
    for (int i = 0; i < 100; ++i)
        old += "1  10.0.0.1 5abcd\r\n";
    struct Case {
        const char* what;
        bool append;
        bool stop;            // Stop pressed while the question was shown
        rlim_t fileSizeLimit; // 0: none
        ResponseImportFailure failure;
    };
    const Case cases[] = {
        {"appending, the data file too big to write", true, false, 1024, ResponseImportFailure::Write},
        {"replacing, the data file too big to write", false, false, 1024, ResponseImportFailure::Write},
        {"stopped after Yes", true, true, 0, ResponseImportFailure::Stopped},
    };
    std::string responses;
    for (int i = 0; i < 100; ++i)
        responses += Entry(std::to_string(i), "h", "Q2: abcdef\r\nQ1: 12\r\n");
    dir.Write("s.txt", responses);
    const std::string cod = FileText(dir.File("s.cod"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("s.dat", old);
        control.ClearStop();
        job.AppendToData = c.append;
        const std::vector<std::string> entries = dir.Entries();
        int questions = 0;
        ResponseImportResult r;
        {
            std::optional<FileSizeLimit> limit;
            if (c.fileSizeLimit) limit.emplace(c.fileSizeLimit);
            r = ImportResponseFile(
                job, dir.File("s.txt"),
                [&](const std::string&) {
                    ++questions;
                    if (c.stop) control.RequestStop();
                    return true;
                },
                control);
        }
        EXPECT_EQ(questions, 1);
        EXPECT_EQ(r.ErrorFlag, -1);
        EXPECT_EQ(r.Failure, c.failure);
        EXPECT_NE(r.ErrorMessage.find(std::string(kNothingChanged)), std::string::npos) << r.ErrorMessage;
        EXPECT_EQ(FileText(dir.File("s.cod")), cod) << "the codebook was widened without its data";
        EXPECT_EQ(FileText(dir.File("s.dat")), old);
        EXPECT_EQ(dir.Entries(), entries) << "no backup or temporary file left";
    }
    // Without the failure the same import widens both.
    control.ClearStop();
    dir.Write("s.dat", old);
    job.AppendToData = true;
    const ResponseImportResult r = ImportResponseFile(
        job, dir.File("s.txt"), [](const std::string&) { return true; }, control);
    ASSERT_EQ(r.ErrorFlag, 0) << r.ErrorMessage;
    EXPECT_NE(FileText(dir.File("s.cod")).find("Format = A6"), std::string::npos);
    const std::vector<std::string> lines = DataLines(dir.File("s.dat"));
    ASSERT_EQ(lines.size(), 200u);
    EXPECT_EQ(lines.front(), "1  10.0.0.1 5abcd  ");
    EXPECT_EQ(lines.back(), "99 h       12abcdef");
}

// The report keeps the first 1000 notes and then counts the others, as the
// other imports' reports do: 1,500 entries (of 999 respondents) that each name a field the
// codebook lacks and 300 more without a respondent make 1,800 notes. (A
// million entries made a report of 164 MB, put on the clipboard and opened.)
TEST_F(DownloadImport, TheReportHoldsTheFirstThousandNotes) {
    std::string responses;
    for (int i = 1; i <= 1500; ++i)
        responses += Entry(std::to_string(i % 999 + 1), "h", "Q1: 5\r\nNOPE: x\r\n");
    for (int i = 0; i < 300; ++i)
        responses += Entry("", "h", "Q1: 5\r\n");
    const ResponseImportResult r = Import(responses);
    ASSERT_EQ(r.ErrorFlag, 0) << r.ErrorMessage;
    EXPECT_EQ(r.RecordsAdded, 999);
    size_t notes = 0;
    for (size_t at = 0; (at = r.ImportLog.find("\r\n\r\n", at)) != std::string::npos; at += 4)
        ++notes;
    EXPECT_EQ(notes, 1001u);
    EXPECT_EQ(r.ImportLog.rfind("Entry #1 on d - Field name (NOPE) not in codebook.", 0), 0u)
        << r.ImportLog.substr(0, 200);
    EXPECT_NE(r.ImportLog.find("Entry #1000 on d - Field name (NOPE)"), std::string::npos);
    EXPECT_EQ(r.ImportLog.find("Entry #1001 "), std::string::npos);
    const std::string last = "And 800 more notes like these.\r\n\r\n";
    ASSERT_GE(r.ImportLog.size(), last.size());
    EXPECT_EQ(r.ImportLog.substr(r.ImportLog.size() - last.size()), last);
}

// A Stop is heard in each step of a large download's import (reading the
// file, splitting it into lines, reading the entries), whose progress comes
// in three parts as the dialog's import's does: each step stopped at one of
// its reports goes no further (the file is not read on, no later report
// comes), and nothing changes. (The file was read and split whole before
// the first look at Stop.)
TEST_F(DownloadImport, StopIsHeardInEachStepOfALargeFile) {
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += Entry(std::to_string(i % 1000), "h", "Q1: 7\r\n");
    dir.Write("s.txt", text);
    dir.Write("s.dat", "1  10.0.0.1 5abcd\r\n");
    const int64_t size = static_cast<int64_t>(text.size());
    const char* steps[] = {"reading", "splitting", "entries"};
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(steps[step]);
        control.ClearStop();
        int64_t stoppedAt = -1;
        int later = 0;
        control.SetProgressCallback([&](const TaskProgress& p) {
            if (stoppedAt >= 0) {
                ++later;
            } else if (p.Total == 3 * size && p.Done >= step * size) {
                stoppedAt = p.Done;
                control.RequestStop();
            }
        });
        const uint64_t read = BytesRead();
        const ResponseImportResult r = ImportResponseFile(job, dir.File("s.txt"), nullptr, control);
        EXPECT_EQ(r.Failure, ResponseImportFailure::Stopped);
        EXPECT_EQ(r.ErrorMessage, "The import was stopped.\r\n" + std::string(kNothingChanged));
        EXPECT_GE(stoppedAt, step * size);
        EXPECT_LT(stoppedAt, (step + 1) * size);
        EXPECT_EQ(later, 0);
        if (step == 0) {
            EXPECT_LT(BytesRead() - read, static_cast<uint64_t>(size / 4));
        }
        EXPECT_EQ(FileText(dir.File("s.dat")), "1  10.0.0.1 5abcd\r\n");
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"s.cod", "s.dat", "s.txt"}));
    }
}

} // namespace

namespace {

TEST(DownloadJob, TakesTheProgramsSettings) {
    ResetSettings();
    Settings().ProjectPath = "/p";
    Settings().RespondentIDVarName = "RID";
    Settings().EndEmailHeader = "X-End:";
    const ResponseImportJob job = ResponseJobFromSettings("/p/s.cod", "/p/s.dat", true);
    EXPECT_EQ(job.ProjectPath, "/p");
    EXPECT_TRUE(job.AppendToData);
    EXPECT_TRUE(job.ReplaceKnownRespondents);
    EXPECT_EQ(job.Options.RespondentIDVarName, "RID");
    EXPECT_EQ(job.Options.EndEmailHeader, "X-End:");
    // An empty start marker would make every line an entry's start.
    EXPECT_EQ(job.Options.StartEmailHeader, "Return-Path:");
    // Pages made with labels as answers post labels; made with codes, codes.
    EXPECT_TRUE(job.Options.LabelsToCodes);
    Settings().HTML_CGISubstitutionType = 1;
    EXPECT_FALSE(ResponseJobFromSettings("/p/s.cod", "/p/s.dat", true).Options.LabelsToCodes);
    ResetSettings();
}

} // namespace
