#include "design/codebook/DataRestructure.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "CodebookSetup.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "design/codebook/LibraryCodebook.h"
#include "design/codebook/StructureEdits.h"
#include "support/ChildProcess.h"
#include "support/PlatformDoubles.h"
#include "support/TempDir.h"

namespace {

constexpr char kZ = 26;
const std::string kFixtures = std::string(ORVALIS_FIXTURES) + "/editing";

std::string ReadBytes(const std::string& path) {
    std::string contents;
    EXPECT_TRUE(ReadWholeFile(path, contents)) << path;
    return contents;
}

class DataRestructureTest : public CodebookStateTest {
protected:
    // Writes `contents` as the data file and points DataFilePath at it.
    std::string DataFile(const std::string& contents) {
        const std::string path = dir.Write("Study.dat", contents);
        Codebook().DataFilePath = path;
        return path;
    }

    ScopedPlatform platform;
    TempDir dir;
};

struct FitCase {
    std::string oldFormat;
    std::string newFormat;
    std::string oldField;
    std::string newField;
};

TEST_F(DataRestructureTest, FitsEachValueToItsNewWidth) {
    const std::vector<FitCase> cases = {
        {"N3", "N5", "  7", "    7"},
        {"A3", "A5", "AB ", "AB   "},
        {"N5", "N3", "  123", "123"},
        // A number stays right-justified when its field narrows.
        {"N5", "N3", " 12  ", " 12"},
        {"N3", "N5", "12 ", "   12"},
        {"A5", "A3", " ab  ", "ab "},
        {"A5", "A3", "abc  ", "abc"},
        {"N3", "N3", " 7 ", " 7 "},
        {"N5.2", "N6.2", " 1.50", "  1.50"},
        {"N2", "A4", " 7", "7   "},
        // A short line counts as blanks.
        {"N3", "N5", "", "     "},
        {"N3", "N3", "", "   "},
    };
    for (const FitCase& c : cases) {
        BuildCodebook({{"A", c.oldFormat}});
        Codebook().VarFormats[1] = c.newFormat;
        RecalculateStartColumns();
        const std::string path = DataFile(c.oldField + "\r\n");
        const RestructureResult result = RestructureDataFile(Codebook().DataFilePath, Codebook());
        ASSERT_TRUE(result.ok()) << result.Message;
        EXPECT_TRUE(result.Rewritten);
        EXPECT_EQ(ReadBytes(path), c.newField + "\r\n")
            << c.oldFormat << " -> " << c.newFormat << " '" << c.oldField << "'";
    }
}

TEST_F(DataRestructureTest, MovesFieldsAndDropsUncoveredColumns) {
    // A new N4 between two variables: four blanks, the rest moves right.
    BuildCodebook({{"A", "N2"}, {"B", "N3"}});
    TakeOldLayout();
    InsertVariable(2);
    Codebook().VarFormats[2] = "N4";
    RecalculateStartColumns();
    std::string path = DataFile("12345\r\n 1  2\r\n");
    ASSERT_TRUE(RestructureDataFile(Codebook().DataFilePath, Codebook()).ok());
    EXPECT_EQ(ReadBytes(path), "12    345\r\n 1      2\r\n");

    // A field whose width stays keeps its blanks even when it moves.
    BuildCodebook({{"A", "N2"}, {"B", "A4"}});
    Codebook().VarFormats[1] = "N3";
    RecalculateStartColumns();
    path = DataFile("12 x  \r\n");
    ASSERT_TRUE(RestructureDataFile(Codebook().DataFilePath, Codebook()).ok());
    EXPECT_EQ(ReadBytes(path), " 12 x  \r\n");

    // Gap columns and columns beyond the last field are not carried over.
    BuildCodebook({{"A", "N2"}, {"B", "N2", "", 5}});
    Codebook().ContiguousColumns = 0;
    RecalculateStartColumns();
    path = DataFile("12zz34yyyy\r\n");
    ASSERT_TRUE(RestructureDataFile(Codebook().DataFilePath, Codebook()).ok());
    EXPECT_EQ(ReadBytes(path), "1234\r\n");
}

// The file and the layout come in as arguments: the study's own data file
// and the program-wide codebook are left alone.
TEST_F(DataRestructureTest, RewritesTheFileItIsGivenInTheLayoutItIsGiven) {
    BuildCodebook({{"A", "N2"}, {"B", "A4"}});
    TakeOldLayout();
    Codebook().VarFormats[1] = "N3";
    RecalculateStartColumns();
    const CodebookTables layout = Codebook();
    const std::string given = dir.Write("Other.dat", "12 x  \r\n");
    const std::string study = DataFile("12 x  \r\n");
    Codebook().VarFormats[1] = "N2";
    RecalculateStartColumns();

    ASSERT_TRUE(RestructureDataFile(given, layout).ok());
    EXPECT_EQ(ReadBytes(given), " 12 x  \r\n");
    EXPECT_EQ(ReadBytes(study), "12 x  \r\n");
    EXPECT_EQ(Codebook().DataFilePath, study);
}

TEST_F(DataRestructureTest, ReportsProgressAndAStopLeavesTheFileAsItWas) {
    BuildCodebook({{"A", "N2"}, {"B", "N3"}});
    TakeOldLayout();
    Codebook().VarFormats[1] = "N3";
    RecalculateStartColumns();
    std::string records;
    for (int i = 0; i < 10000; ++i)
        records += "12345\r\n";
    const std::string path = DataFile(records);
    for (const bool checkOnly : {true, false}) {
        TaskControl stopped;
        stopped.RequestStop();
        RestructureOptions options;
        options.CheckOnly = checkOnly;
        options.Control = &stopped;
        const RestructureResult result = RestructureDataFile(Codebook().DataFilePath, Codebook(), options);
        EXPECT_EQ(result.Message, "Stopped.") << checkOnly;
        EXPECT_FALSE(result.Rewritten);
        EXPECT_EQ(ReadBytes(path), records) << "the file is left as it was";
    }
    TaskControl watched;
    RestructureOptions options;
    options.Control = &watched;
    ASSERT_TRUE(RestructureDataFile(Codebook().DataFilePath, Codebook(), options).ok());
    EXPECT_EQ(watched.Progress().Total, static_cast<int64_t>(records.size()));
    EXPECT_GT(watched.Progress().Done, 0);
    EXPECT_EQ(ReadBytes(path).substr(0, 8), " 12345\r\n");
}

TEST_F(DataRestructureTest, KeepsOneEndMarkAndIgnoresWhatFollowsIt) {
    BuildCodebook({{"A", "N2"}});
    Codebook().VarFormats[1] = "N3";
    RecalculateStartColumns();

    std::string path = DataFile(std::string(" 1\r\n 2\r\n") + kZ + std::string(20, '\0'));
    RestructureResult result = RestructureDataFile(Codebook().DataFilePath, Codebook());
    ASSERT_TRUE(result.ok()) << result.Message;
    EXPECT_EQ(result.RecordCount, 2);
    EXPECT_EQ(ReadBytes(path), std::string("  1\r\n  2\r\n") + kZ);

    // No end mark before: none after; a last line without CR LF is a record.
    path = DataFile(" 1\n 2");
    ASSERT_TRUE(RestructureDataFile(Codebook().DataFilePath, Codebook()).ok());
    EXPECT_EQ(ReadBytes(path), "  1\r\n  2\r\n");

    // Only the end mark: no records.
    path = DataFile(std::string(1, kZ));
    result = RestructureDataFile(Codebook().DataFilePath, Codebook());
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.RecordCount, 0);
    EXPECT_EQ(ReadBytes(path), std::string(1, kZ));
}

TEST_F(DataRestructureTest, AMissingFileIsReportedAndLeftMissing) {
    BuildCodebook({{"A", "N2"}});
    Codebook().DataFilePath = dir.File("None.dat");
    const RestructureResult result = RestructureDataFile(Codebook().DataFilePath, Codebook());
    EXPECT_TRUE(result.FileMissing);
    EXPECT_TRUE(result.ok());
    EXPECT_FALSE(result.Rewritten);
    EXPECT_TRUE(dir.Entries().empty());
}

TEST_F(DataRestructureTest, FindsTheFileWithoutRegardToCase) {
    BuildCodebook({{"A", "N2"}});
    Codebook().VarFormats[1] = "N3";
    RecalculateStartColumns();
    const std::string path = dir.Write("Study.dat", " 1\r\n");
    Codebook().DataFilePath = dir.File("STUDY.DAT");
    ASSERT_TRUE(RestructureDataFile(Codebook().DataFilePath, Codebook()).ok());
    EXPECT_EQ(ReadBytes(path), "  1\r\n");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Study.dat"}));
}

TEST_F(DataRestructureTest, RefusesAFieldWithoutStartColumn) {
    BuildCodebook({{"A", "N2"}});
    Codebook().ContiguousColumns = 0;
    InsertVariable(2);
    Codebook().VarFormats[2] = "N1";
    const std::string path = DataFile("12\r\n");
    const RestructureResult result = RestructureDataFile(Codebook().DataFilePath, Codebook());
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.Message, "Variable 2 has no start column. The data file was not changed.");
    EXPECT_EQ(Errors().ErrorFlag, -1);
    EXPECT_EQ(ReadBytes(path), "12\r\n");
}

TEST_F(DataRestructureTest, RefusesRecordsBeyondTheLargestColumn) {
    // An alphanumeric width has no upper limit, but no column lies beyond
    // 2147483647: a field reaching past it is refused, not allocated.
    const std::vector<std::vector<std::string>> layouts = {
        {"N2", "A2147483647"},
        {"N2", "A99999999999", "N1"},
    };
    for (const std::vector<std::string>& formats : layouts) {
        BuildCodebook({{"A", "N2"}, {"B", "N1"}});
        Codebook().VarCount = 0;
        for (const std::string& format : formats)
            Codebook().VarFormats[++Codebook().VarCount] = format;
        RecalculateStartColumns();
        const std::string path = DataFile("12\r\n");
        const RestructureResult result = RestructureDataFile(Codebook().DataFilePath, Codebook());
        EXPECT_FALSE(result.ok()) << formats[1];
        EXPECT_EQ(result.Message, "Variable 2 reaches beyond the last possible column. The data file was not "
                                  "changed.")
            << formats[1];
        EXPECT_FALSE(result.Rewritten);
        EXPECT_EQ(ReadBytes(path), "12\r\n");
    }
}

class SurveyFixtureTest : public DataRestructureTest {
protected:
    void SetUp() override {
        ResetCodebook();
        ResetCodebookIo();
        ResetCodebookEdits();
        NewCodeBook();
        std::filesystem::copy_file(kFixtures + "/Survey.cod", dir.File("Survey.cod"));
        std::filesystem::copy_file(kFixtures + "/Survey.dat", dir.File("Survey.dat"));
        int16_t flag = 0;
        std::string message;
        ReadCodeBook(0, dir.File("Survey"), flag, message);
        ASSERT_EQ(flag, 0) << message;
        ASSERT_EQ(Codebook().VarCount, 6);
        TakeOldLayout();
        Codebook().DataFilePath = dir.File("Survey.dat");
        original = ReadBytes(Codebook().DataFilePath);
    }
    std::string original;
};

TEST_F(SurveyFixtureTest, RestructuresEveryFieldAfterASequenceOfEdits) {
    CodebookTables& cb = Codebook();
    ASSERT_TRUE(MoveVariable(2, +1)); // ID AGE SEX CITY INCOME SAT
    cb.VarFormats[2] = "N5";          // AGE wider
    ASSERT_TRUE(InsertVariable(4));   // ID AGE SEX REGION CITY INCOME SAT
    cb.VarNames[4] = "REGION";
    cb.VarFormats[4] = "N2";
    cb.VarFormats[5] = "A11"; // CITY narrower; every value still fits
    ASSERT_TRUE(DeleteVariable(7));
    RecalculateStartColumns();
    ASSERT_TRUE(LayoutChanged());
    EXPECT_EQ(Names(), (std::vector<std::string>{"ID", "AGE", "SEX", "REGION", "CITY", "INCOME"}));
    EXPECT_EQ(StartColumns(), (std::vector<int>{1, 5, 10, 11, 13, 24}));
    EXPECT_EQ(cb.NextFreeColumn, 31);
    // SEX's skip codes follow CITY and INCOME to their new numbers.
    EXPECT_EQ(cb.VarResponses[3], "1=Male;5^^2=Female;6^^");

    const RestructureResult result = RestructureDataFile(Codebook().DataFilePath, Codebook());
    ASSERT_TRUE(result.ok()) << result.Message;
    EXPECT_EQ(result.RecordCount, 8);
    EXPECT_EQ(result.ValuesNotFittingCount, 0);

    // ID, AGE, SEX, REGION, CITY, INCOME of every record.
    const std::vector<std::vector<std::string>> expected = {
        {"   1", "   34", "1", "  ", "Springfield", "1234.50"},
        {"   2", "    7", "2", "  ", "Oslo       ", "  12.00"},
        {"   3", "  101", " ", "  ", "New York   ", "       "},
        {"   4", "   45", "1", "  ", "           ", " 999.99"},
        {"   5", "   12", "2", "  ", "Rome       ", "       "},
        {"   6", "   58", "1", "  ", "Z\xfcrich     ", "5000.00"},
        {"   7", "     ", " ", "  ", "Bergen     ", "-123.45"},
        {"   8", "   99", "2", "  ", "Lyon       ", "   0.00"},
    };
    const std::vector<std::string> records = ReadRecordsByNumber(cb.DataFilePath);
    ASSERT_EQ(records.size(), expected.size());
    for (size_t r = 0; r < records.size(); ++r) {
        EXPECT_EQ(records[r].size(), 30u) << "record " << r + 1;
        for (int i = 1; i <= cb.VarCount; ++i)
            EXPECT_EQ(FieldOf(records[r], i), expected[r][i - 1])
                << "record " << r + 1 << ", " << cb.VarNames[i];
    }
    const std::string bytes = ReadBytes(cb.DataFilePath);
    EXPECT_EQ(bytes.size(), 8u * 32u + 1u);
    EXPECT_EQ(bytes.back(), kZ);

    // Saved: the new layout is the old one now.
    TakeOldLayout();
    EXPECT_FALSE(LayoutChanged());
}

TEST_F(SurveyFixtureTest, ValuesThatNoLongerFitAreListedAndNothingIsWritten) {
    CodebookTables& cb = Codebook();
    cb.VarFormats[4] = "A8";   // CITY: 'Springfield' is longer
    cb.VarFormats[5] = "N5.2"; // INCOME: '1234.50', ' 999.99' and '5000.00' are longer
    RecalculateStartColumns();

    RestructureResult result = RestructureDataFile(Codebook().DataFilePath, Codebook());
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(result.Rewritten);
    EXPECT_EQ(result.ValuesNotFittingCount, 5);
    ASSERT_EQ(result.NotFitting.size(), 5u);
    const std::vector<std::pair<int, int>> where = {{1, 4}, {1, 5}, {4, 5}, {6, 5}, {7, 5}};
    for (size_t k = 0; k < where.size(); ++k) {
        EXPECT_EQ(result.NotFitting[k].Record, where[k].first) << k;
        EXPECT_EQ(result.NotFitting[k].Variable, where[k].second) << k;
    }
    EXPECT_EQ(result.NotFitting[0].Value, "Springfield");
    EXPECT_EQ(result.NotFitting[2].Value, "999.99");
    EXPECT_EQ(result.NotFitting[4].Value, "-123.45");
    EXPECT_NE(result.Message.find("5 value(s) do not fit"), std::string::npos) << result.Message;
    EXPECT_NE(result.Message.find("Record 1, variable 4: Springfield"), std::string::npos) << result.Message;
    EXPECT_EQ(Errors().ErrorFlag, -1);
    EXPECT_EQ(ReadBytes(cb.DataFilePath), original);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Survey.cod", "Survey.dat"}));

    // A check alone reports the same and writes nothing either.
    result = RestructureDataFile(Codebook().DataFilePath, Codebook(),
                                 {.AllowValueLoss = false, .CheckOnly = true});
    EXPECT_EQ(result.ValuesNotFittingCount, 5);
    EXPECT_EQ(ReadBytes(cb.DataFilePath), original);

    // With the user's consent: text is cut, a number that does not fit
    // becomes missing rather than another number.
    result = RestructureDataFile(Codebook().DataFilePath, Codebook(),
                                 {.AllowValueLoss = true, .CheckOnly = false});
    ASSERT_TRUE(result.ok()) << result.Message;
    EXPECT_TRUE(result.Rewritten);
    const std::vector<std::string> records = ReadRecordsByNumber(cb.DataFilePath);
    ASSERT_EQ(records.size(), 8u);
    EXPECT_EQ(FieldOf(records[0], 4), "Springfi");
    EXPECT_EQ(FieldOf(records[0], 5), "     ");
    EXPECT_EQ(FieldOf(records[1], 5), "12.00");
    EXPECT_EQ(FieldOf(records[3], 5), "     ");
    EXPECT_EQ(FieldOf(records[7], 5), " 0.00");
    EXPECT_EQ(FieldOf(records[5], 6), "1");
}

TEST(DataFileDecisionTest, FollowsTheSafetySettings) {
    struct Case {
        bool changed;
        std::string path;
        bool exists;
        int safety;
        int query;
        DataFileStep step;
        std::string dataFile;
    };
    const std::string cod = "/p/Study.cod";
    const std::string dat = "/p/Study.dat";
    const std::vector<Case> cases = {
        {false, cod, true, 0, 1, DataFileStep::None, ""},
        {true, "", true, 0, 1, DataFileStep::None, ""},
        {true, cod, true, 0, 0, DataFileStep::Refuse, dat},
        {true, cod, true, 1, 1, DataFileStep::None, dat},
        {true, cod, true, 2, 0, DataFileStep::AdjustStudyDataFile, dat},
        {true, cod, true, 3, 0, DataFileStep::QueryDataFiles, dat},
        {true, cod, true, 7, 1, DataFileStep::None, dat},
        {true, cod, false, 0, 0, DataFileStep::None, dat},
        {true, cod, false, 0, 1, DataFileStep::QueryDataFiles, dat},
        {true, cod, false, 2, 5, DataFileStep::None, dat},
    };
    for (const Case& c : cases) {
        const DataFileDecision decision = DecideDataFileStep(c.changed, c.path, c.exists, c.safety, c.query);
        EXPECT_EQ(decision.Step, c.step) << c.changed << c.path << c.exists << c.safety << c.query;
        EXPECT_EQ(decision.StudyDataFile, c.dataFile);
    }
}

} // namespace

// A study received in a tar may hold a named pipe where a file should be:
// the restructure and the library codebook refuse it at once, saying what it
// is, instead of waiting for a writer that never comes.
TEST_F(DataRestructureTest, ANamedPipeIsRefusedAtOnceAndNamed) {
    BuildCodebook({{"A", "N2"}});
    Codebook().VarFormats[1] = "N3";
    RecalculateStartColumns();
    const std::string data = dir.File("Study.dat");
    const std::string library = dir.File("Library.cod");
    ASSERT_EQ(mkfifo(data.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(library.c_str(), 0600), 0);
    Codebook().DataFilePath = data;
    const struct {
        const char* what;
        std::function<std::string()> run;
        std::string says;
    } cases[] = {
        {"the restructure of the data file", [&] { return RestructureDataFile(data, Codebook()).Message; },
         "Cannot open \"" + data + "\": it is a named pipe (FIFO), not a regular file."},
        {"the library codebook",
         [&] {
             LibraryCodebook read;
             int16_t flag = 0;
             std::string message;
             ReadAltCodeBook(library, read, flag, message);
             return std::to_string(flag) + " " + message;
         },
         "-1 Cannot open \"" + library + "\": it is a named pipe (FIFO), not a regular file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::string> out = OutputOfChild(c.run);
        ASSERT_TRUE(out) << "it waited on the named pipe";
        EXPECT_EQ(*out, c.says);
    }
}

// Another process swaps a named pipe in for the data file and back, again
// and again, while the restructure reads it: each run reads the file or
// refuses the pipe, and none waits on it (a look, then an open by name, would
// open the pipe the look did not see).
TEST_F(DataRestructureTest, APipeSwappedInDuringTheOpenIsNeverWaitedOn) {
    BuildCodebook({{"A", "N2"}});
    Codebook().VarFormats[1] = "N3";
    RecalculateStartColumns();
    const std::string data = dir.Write("Study.dat", "12\r\n34\r\n");
    const std::string other = dir.File("Swap.dat");
    ASSERT_EQ(mkfifo(other.c_str(), 0600), 0);
    Codebook().DataFilePath = data;
    const auto swap = [&] {
        return renameat2(AT_FDCWD, data.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
    };
    if (swap() != 0 || swap() != 0) GTEST_SKIP() << "this file system cannot exchange two names";
    // A wait on the pipe never ends; the clock only ends it. The runs take
    // some seconds under the sanitizers on a busy machine.
    constexpr unsigned kClock = 120;
    const std::optional<std::string> out = OutputOfChild(
        [&] {
            const pid_t swapper = fork();
            if (swapper == 0) {
                // Ends with the test, or on its own should the test be ended.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                alarm(kClock);
                for (;;)
                    swap();
            }
            int read = 0, refused = 0;
            RestructureOptions options;
            options.CheckOnly = true;
            // Until each has happened often, whatever the swapper's pace.
            for (int run = 0; run < 40000 && (read < 3000 || refused < 3000); ++run) {
                const RestructureResult r = RestructureDataFile(data, Codebook(), options);
                if (r.ok() && !r.FileMissing) ++read;
                if (r.Message.find("named pipe") != std::string::npos) ++refused;
            }
            kill(swapper, SIGKILL);
            waitpid(swapper, nullptr, 0);
            return std::to_string(read) + " " + std::to_string(refused);
        },
        kClock);
    ASSERT_TRUE(out) << "a restructure waited on the named pipe";
    // Both happened: the file was read, and the pipe was met and refused.
    int read = 0, refused = 0;
    ASSERT_EQ(std::sscanf(out->c_str(), "%d %d", &read, &refused), 2) << *out;
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0) << *out;
}
