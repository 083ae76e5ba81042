#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>

#include "DataFilesFixture.h"
#include "base/Paths.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "utilities/datafiles/Concatenate.h"
#include "utilities/datafiles/DataCheck.h"
#include "utilities/datafiles/DataCompare.h"
#include "utilities/datafiles/QuickCodebook.h"
#include "utilities/datafiles/RandomSelection.h"

namespace {

// --- Check and repair -----------------------------------------------------

TEST(DataCheck, ColumnsAreTestedAndRenumbered) {
    auto contiguous = MakeCodebook({{"A", "N2", 1}, {"B", "N2", 3}, {"C", "A2", 5}});
    EXPECT_TRUE(CheckColumns(*contiguous).Contiguous);
    EXPECT_EQ(CheckColumns(*contiguous).RecordLength, 6);

    auto gaps = MakeCodebook({{"A", "N2", 1}, {"B", "N2", 5}, {"C", "A2", 9}});
    const ColumnCheck check = CheckColumns(*gaps);
    EXPECT_FALSE(check.Contiguous);
    // The record length is where the data lies, not the sum of the widths.
    EXPECT_EQ(check.RecordLength, 10);
    RenumberColumns(*gaps);
    EXPECT_EQ(gaps->VarStartColumns[1], 1);
    EXPECT_EQ(gaps->VarStartColumns[2], 3);
    EXPECT_EQ(gaps->VarStartColumns[3], 5);
    EXPECT_EQ(RecordLengthOf(*gaps), 6);
}

TEST(DataCheck, FindingsCountRecordsAndTheRepairFitsThem) {
    TempDir dir;
    // R = 10. Record 2 is long, 3 short, 4 empty, 5 holds a tab; the last
    // record has no line end and a Ctrl-Z follows... no: the Ctrl-Z ends the data.
    const std::string data = "ABCDEFGHIJ\r\nABCDEFGHIJKLM\r\nABCDEFG\r\n\r\nAB\tDEFGHIJ\r\nLASTRECORD";
    const std::string path = dir.Write("d.dat", data + "\x1a" + "junk");
    TaskControl control;
    DataCheckFindings findings;
    std::string message;
    ASSERT_TRUE(CheckDataFile(path, 10, findings, message, control)) << message;
    EXPECT_EQ(findings.Records, 6);
    EXPECT_EQ(findings.TooLong, 1);
    EXPECT_EQ(findings.TooShort, 2);
    EXPECT_EQ(findings.Invalid, 1);
    EXPECT_EQ(findings.ChangeLog, (std::vector<std::string>{
                                      "Record 2 was 13 characters. Extra data was truncated.",
                                      "Record 3 was 7 characters. Data was padded with spaces.",
                                      "Record 4 was 0 characters. Data was padded with spaces.",
                                  }));
    EXPECT_EQ(FindingsQuestion(findings), "There are 6 records in the data file.\r\n\r\n"
                                          "1 records were too long.\r\n2 records were too short.\r\n"
                                          "1 records contained invalid data.\r\n\r\n"
                                          "Do you want to attempt to fix the data file?");
    ASSERT_TRUE(RepairDataFile(path, 10, nullptr, nullptr, message, control)) << message;
    EXPECT_EQ(ReadText(path),
              Lines({"ABCDEFGHIJ", "ABCDEFGHIJ", "ABCDEFG   ", "          ", "AB DEFGHIJ", "LASTRECORD"}));
    // Checked again, the repaired file is clean.
    ASSERT_TRUE(CheckDataFile(path, 10, findings, message, control));
    EXPECT_FALSE(findings.AnyProblem());
    EXPECT_EQ(RepairListing(path, 10, DataCheckFindings{1, 1, 0, 0, {"Record 1 was 11 characters. x"}}),
              "Listing of the changes made to data file " + path +
                  "\r\nRecord length = 10\r\n\r\nRecord 1 was 11 characters. x\r\n");
}

TEST(DataCheck, LineEndsOfEveryKindEndARecord) {
    TempDir dir;
    const std::string path = dir.Write("d.dat", "AAAA\rBBBB\nCCCC\r\nDDDD");
    TaskControl control;
    DataCheckFindings findings;
    std::string message;
    ASSERT_TRUE(CheckDataFile(path, 4, findings, message, control)) << message;
    EXPECT_EQ(findings.Records, 4);
    EXPECT_FALSE(findings.AnyProblem());
    // An empty file has nothing to report.
    ASSERT_TRUE(CheckDataFile(dir.Write("e.dat", ""), 4, findings, message, control));
    EXPECT_EQ(findings.Records, 0);
}

TEST(DataCheck, RenumberingMovesTheDataWithTheColumns) {
    TempDir dir;
    auto before = MakeCodebook({{"A", "N2", 1}, {"B", "N2", 5}, {"C", "A2", 9}});
    auto after = MakeCodebook({{"A", "N2", 1}, {"B", "N2", 5}, {"C", "A2", 9}});
    RenumberColumns(*after);
    const std::string path = dir.Write("d.dat", Lines({"12  34  ab", "56  78  cd"}));
    TaskControl control;
    std::string message;
    ASSERT_TRUE(RepairDataFile(path, 10, before.get(), after.get(), message, control)) << message;
    EXPECT_EQ(ReadText(path), Lines({"1234ab", "5678cd"}));
}

// A received study's data file that is a link to another study's beside it:
// the repair, which rewrites the file where it is, leaves that study's file
// as it was and says why.
TEST(DataCheck, TheRepairDoesNotWriteThroughALinkToAnotherStudy) {
    TempDir dir;
    const std::string other = dir.Write("Other.dat", Lines({"ABCDEFGHIJKLM", "AB"}));
    const std::string before = ReadText(other);
    const std::string link = dir.File("Satisfaction.dat");
    std::filesystem::create_symlink("Other.dat", link);
    TaskControl control;
    std::string message;
    EXPECT_FALSE(RepairDataFile(link, 10, nullptr, nullptr, message, control));
    EXPECT_NE(message.find("Cannot write \"" + link + "\": it is a link to \"" +
                           std::filesystem::canonical(other).string() +
                           "\", a file of another study. Nothing was changed."),
              std::string::npos)
        << message;
    EXPECT_EQ(ReadText(other), before);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// --- Comparison -----------------------------------------------------------

struct Compared {
    CompareOutcome outcome;
};

CompareOutcome Compare(const TempDir& dir, const std::vector<std::string>& a,
                       const std::vector<std::string>& b, int32_t limit = 0) {
    // V1 N2 at 1, V2 A1 at 3, V3..V12 A1 at 4..13.
    std::vector<FixtureVariable> vars = {{"A", "N2", 1}, {"S", "A1", 3}};
    for (int i = 0; i < 10; ++i)
        vars.push_back({"Q" + std::to_string(i), "A1", 4 + i});
    auto cb = MakeCodebook(vars);
    CompareRequest request;
    request.FirstPath = dir.Write("a.dat", Lines(a));
    request.SecondPath = dir.Write("b.dat", Lines(b));
    request.FirstName = "a";
    request.SecondName = "b.dat";
    request.Limit = limit;
    TaskControl control;
    return CompareDataFiles(*cb, request, control);
}

TEST(DataCompare, RecordsAreComparedVariableByVariable) {
    TempDir dir;
    const std::vector<std::string> a = {" 1M0000000000", " 2F0000000000", " 3M0000000000x", " 4M0000000000"};
    const std::vector<std::string> b = {" 1M0000000000", " 5M0000000000", " 3M0000000000y", " 4F0000000001"};
    CompareOutcome out = Compare(dir, a, b);
    ASSERT_TRUE(out.Ok) << out.Message;
    EXPECT_FALSE(out.Identical);
    EXPECT_EQ(out.Compared, 4);
    // Record 3 differs only after the last field: not listed, not counted.
    EXPECT_EQ(out.Different, 2);
    EXPECT_EQ(out.Report, "Comparison of a & b.dat\r\n\r\n"
                          "Rec. 2 : V1/ 2/ 5 V2/F/M\r\n"
                          "Rec. 4 : V2/M/F V12/0/1\r\n");
    EXPECT_EQ(out.Summary, "Data files are different.\r\n\r\n2 records are different.\r\n\r\n");

    // Identical files, and files that differ only in their length.
    out = Compare(dir, a, a);
    EXPECT_TRUE(out.Identical);
    EXPECT_EQ(out.Summary, "Data files are identical.\r\n\r\nBoth data files contain 4 records.");
    out = Compare(dir, a, {a[0], a[1], a[2], a[3], " 9M0000000000", " 9M0000000000"});
    EXPECT_FALSE(out.Identical);
    EXPECT_EQ(out.Different, 0);
    EXPECT_EQ(out.Summary, "Data files are different.\r\n\r\nNumber of records in a = 4\r\n"
                           "Number of records in b.dat = 6\r\n\r\n");
    out = Compare(dir, {}, {});
    EXPECT_TRUE(out.Identical);
    EXPECT_EQ(out.Summary, "Data files are identical.\r\n\r\nBoth data files contain 0 records.");
}

TEST(DataCompare, LongLinesFallBackToNamesAndAreCut) {
    TempDir dir;
    const std::vector<std::string> a = {" 1M0000000000"};
    const std::vector<std::string> b = {" 2F1111111111"};
    // 60: the detail line grows past the limit, so the names-only line is written.
    CompareOutcome out = Compare(dir, a, b);
    EXPECT_EQ(out.Report,
              "Comparison of a & b.dat\r\n\r\nRec. 1 : V1 V2 V3 V4 V5 V6 V7 V8 V9 V10 V11 V12\r\n");
    // 30: even the names do not fit; cut at a blank and "..." added.
    out = Compare(dir, a, b, 30);
    EXPECT_EQ(out.Report, "Comparison of a & b.dat\r\n\r\nRec. 1 : V1 V2 V3 V4 V5 V6...\r\n");
    EXPECT_EQ(out.Different, 1);
}

// --- Concatenation --------------------------------------------------------

TEST(Concatenate, ListsSplitAtLinesAndCommas) {
    // The blank after the last line's comma makes one more (empty) entry.
    EXPECT_EQ(SplitFileList("a, b.txt\r\nc\r\n"), (std::vector<std::string>{"a", "b.txt", "c", ""}));
    EXPECT_EQ(SplitFileList(""), std::vector<std::string>{});
    EXPECT_EQ(SplitFileList("   \r\nx"), (std::vector<std::string>{"", "x"}));
    EXPECT_EQ(SplitFileList("x,"), (std::vector<std::string>{"x"}));
    EXPECT_EQ(ListEntryPath("b.txt", "/p"), "/p/b.dat");
    EXPECT_EQ(ListEntryPath("/other/c", "/p"), "/other/c.dat");
}

TEST(Concatenate, FilesAreJoinedInOrderAndPaddedToTheCommonSize) {
    TempDir dir;
    const std::string a = dir.Write("a.dat", Lines({"1111", "22"}));
    const std::string b = dir.Write("b.dat", Lines({"333333", "", "4444"}) + "\x1a");
    int64_t length = 0;
    std::string message;
    ASSERT_TRUE(FirstRecordLength(b, length, message));
    EXPECT_EQ(length, 6);
    TaskControl control;
    const ConcatenateOutcome out = ConcatenateDataFiles({a, b}, 6, dir.File("out.dat"), control);
    ASSERT_TRUE(out.Ok) << out.Message;
    EXPECT_EQ(out.Records, 5);
    // Checked record by record against the inputs padded to six bytes.
    EXPECT_EQ(ReadLines(dir.File("out.dat")),
              (std::vector<std::string>{"1111  ", "22    ", "333333", "      ", "4444  "}));
}

TEST(Concatenate, TheNewFileMayNotBeAnInput) {
    TempDir dir;
    const std::string a = dir.Write("a.dat", Lines({"1111"}));
    TaskControl control;
    const ConcatenateOutcome out = ConcatenateDataFiles({a, a}, 4, a, control);
    EXPECT_FALSE(out.Ok);
    EXPECT_EQ(ReadText(a), Lines({"1111"}));
}

// --- Quick codebook -------------------------------------------------------

TEST(QuickCodebook, StatementsMakeVariablesEndToEnd) {
    struct Case {
        std::string statement;
        std::vector<std::pair<std::string, int>> variables; // format, start
    };
    const std::vector<Case> cases = {
        {"5N1, A20, 3N2.1",
         {{"N1", 1},
          {"N1", 2},
          {"N1", 3},
          {"N1", 4},
          {"N1", 5},
          {"A20", 6},
          {"N2.1", 26},
          {"N2.1", 28},
          {"N2.1", 30}}},
        {"N A", {{"N1", 1}, {"A1", 2}}},
        {"2f4.2", {{"N4.2", 1}, {"N4.2", 5}}},
        {"0N5 3A2", {{"A2", 1}, {"A2", 3}, {"A2", 5}}},
        {"N2\r\nA3", {{"N2", 1}, {"A3", 3}}},
        {"0N1", {}},
    };
    QuickCodebookDefaults defaults{-1, 0, -1};
    for (const Case& c : cases) {
        const QuickCodebookOutcome out = BuildQuickCodebook(c.statement, defaults);
        ASSERT_TRUE(out.Ok) << c.statement << ": " << out.Message;
        ASSERT_EQ(out.Codebook->VarCount, static_cast<int>(c.variables.size())) << c.statement;
        for (size_t i = 0; i < c.variables.size(); ++i) {
            EXPECT_EQ(out.Codebook->VarFormats[i + 1], c.variables[i].first) << c.statement;
            EXPECT_EQ(out.Codebook->VarStartColumns[i + 1], c.variables[i].second) << c.statement;
            EXPECT_EQ(out.Codebook->VarMissingAllowedFlags[i + 1], -1);
            EXPECT_EQ(out.Codebook->VarAutoAdvanceFlags[i + 1], -1);
        }
    }
    EXPECT_EQ(BuildQuickCodebook("2000N1", defaults).Codebook->VarCount, 2000);
}

TEST(QuickCodebook, BadItemsPointAtThemselves) {
    struct Case {
        std::string statement;
        std::string message;
        size_t caret;
    };
    for (const Case& c : std::vector<Case>{
             {"N2 3N.", "Error in format statement.", 3},
             {"2.5N3", "Error in format statement.", 0},
             {"A1, 10", "Error in format statement.", 4},
             {"N2X", "Error in format statement.", 0},
             {"  ", "Format statement must be specified.", 0},
             {"N1 2001N1", "Format statement creates too many variables.\r\nTh maximum is 2000", 3},
         }) {
        const QuickCodebookOutcome out = BuildQuickCodebook(c.statement, {});
        EXPECT_FALSE(out.Ok) << c.statement;
        EXPECT_EQ(out.Message, c.message) << c.statement;
        EXPECT_EQ(out.Caret, c.caret) << c.statement;
    }
}

// --- Random record selection ---------------------------------------------

TEST(RandomSelection, ExactlyTheRequestedRecordsInFileOrder) {
    TempDir dir;
    std::vector<std::string> records;
    for (int i = 1; i <= 50; ++i)
        records.push_back("R" + std::to_string(i));
    const std::string in = dir.Write("in.dat", Lines(records));
    int64_t count = 0;
    std::string message;
    ASSERT_TRUE(CountRecords(in, count, message));
    EXPECT_EQ(count, 50);
    TaskControl control;
    for (int64_t wanted : {int64_t{1}, int64_t{7}, int64_t{50}}) {
        SampleGenerator generator(1234);
        const SelectionOutcome out =
            SelectRandomRecords(in, count, wanted, dir.File("out.dat"), generator, control);
        ASSERT_TRUE(out.Ok) << out.Message;
        EXPECT_EQ(out.Written, wanted);
        const std::vector<std::string> got = ReadLines(dir.File("out.dat"));
        ASSERT_EQ(static_cast<int64_t>(got.size()), wanted);
        // A subsequence of the input, in order.
        size_t at = 0;
        for (const std::string& line : got) {
            while (at < records.size() && records[at] != line)
                ++at;
            ASSERT_LT(at, records.size()) << line;
            ++at;
        }
    }
    // The same seed gives the same sample.
    SampleGenerator g1(99), g2(99);
    SelectRandomRecords(in, count, 5, dir.File("s1.dat"), g1, control);
    SelectRandomRecords(in, count, 5, dir.File("s2.dat"), g2, control);
    EXPECT_EQ(ReadText(dir.File("s1.dat")), ReadText(dir.File("s2.dat")));

    for (int64_t bad : {int64_t{0}, int64_t{51}}) {
        SampleGenerator generator(1);
        const SelectionOutcome out =
            SelectRandomRecords(in, count, bad, dir.File("bad.dat"), generator, control);
        EXPECT_FALSE(out.Ok);
        EXPECT_EQ(out.Message, "The number of records to select must be between 1 and 50.");
    }
    SampleGenerator generator(1);
    EXPECT_FALSE(SelectRandomRecords(in, count, 5, in, generator, control).Ok);
    EXPECT_EQ(ReadText(in), Lines(records));
}

// A new file that cannot be made is refused with the reason after the
// dialog's words: a link that leads out of its folder, a missing folder.
TEST(RandomSelection, ARefusedNewFileGivesItsReason) {
    TempDir dir, elsewhere;
    const std::string in = dir.Write("in.dat", Lines({"R1", "R2", "R3"}));
    const std::string outside = elsewhere.Write("kept.dat", "kept\r\n");
    const std::string link = dir.File("link.dat");
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    struct Case {
        std::string newPath, reason;
    } cases[] = {
        {link, "Cannot write \"" + link + "\": it is a link to \"" + outside +
                   "\", outside its folder. Nothing was changed."},
        {dir.File("missing/new.dat"), "No such file or directory"},
    };
    for (const Case& c : cases) {
        SampleGenerator generator(1);
        TaskControl control;
        const SelectionOutcome out = SelectRandomRecords(in, 3, 2, c.newPath, generator, control);
        EXPECT_FALSE(out.Ok) << c.newPath;
        const std::string head = "New data file name is not valid\r\n\r\n";
        ASSERT_EQ(out.Message.substr(0, head.size()), head) << out.Message;
        EXPECT_NE(out.Message.find(c.reason, head.size()), std::string::npos) << out.Message;
    }
    EXPECT_EQ(ReadText(outside), "kept\r\n");
}

// A data file that is a named pipe (as an archive can carry one) is refused
// at once by every utility that reads it, saying what it is: none waits for
// a writer. Each runs in a child given ten seconds.
TEST(DataFileUtilities, ANamedPipeIsRefusedAtOnce) {
    TempDir dir;
    const std::string fifo = dir.File("Satisfaction.dat");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string says = "it is a named pipe (FIFO), not a regular file.";
    const struct {
        const char* what;
        std::function<std::string()> run;
    } cases[] = {
        {"counting for a random selection",
         [&] {
             int64_t count = 0;
             std::string message;
             return CountRecords(fifo, count, message) ? std::string("read") : message;
         }},
        {"a random selection",
         [&] {
             SampleGenerator generator(1);
             TaskControl control;
             const SelectionOutcome out =
                 SelectRandomRecords(fifo, 3, 2, dir.File("out.dat"), generator, control);
             return out.Ok ? std::string("read") : out.Message;
         }},
        {"a check",
         [&] {
             DataCheckFindings findings;
             TaskControl control;
             std::string message;
             return CheckDataFile(fifo, 10, findings, message, control) ? std::string("read") : message;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::string> out = OutputOfChild(c.run);
        ASSERT_TRUE(out) << "it waited on the pipe";
        EXPECT_NE(out->find(fifo), std::string::npos) << *out;
        EXPECT_NE(out->find(says), std::string::npos) << *out;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.dat")));
}

// Every record is equally likely to be taken. Over 20000 seeded passes that
// take 3 of 10 records, each record's count is compared with 6000 by a
// chi-square test; the critical value for 9 degrees of freedom at 0.001 is
// qchisq(0.999, 9) = 27.87716 (R).
TEST(RandomSelection, EveryRecordIsEquallyLikely) {
    std::array<int, 10> taken{};
    SampleGenerator generator(20261215);
    for (int run = 0; run < 20000; ++run) {
        int64_t still = 3;
        for (int64_t r = 0; r < 10 && still > 0; ++r)
            if (TakeRecord(10 - r, still, generator)) {
                ++taken[static_cast<size_t>(r)];
                --still;
            }
        ASSERT_EQ(still, 0);
    }
    double chi = 0;
    for (int count : taken)
        chi += (count - 6000.0) * (count - 6000.0) / 6000.0;
    EXPECT_LT(chi, 27.87716);
}

} // namespace
