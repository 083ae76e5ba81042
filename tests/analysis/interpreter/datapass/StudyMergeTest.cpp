/*
 * Runs MergeStudy on temporary copies of small studies and checks that it joins two data files
 * record by record and appends one codebook to the other. The fixture first makes Panel the active
 * study, because a merge adds the named study to the active one. Outcomes are read both from the
 * files on disk and from the shared state behind Errors(), Codebook() and Procedure(), so that
 * state is reset before each test. A refused merge must report why and leave the active study's
 * files as they were.
 */
#include "analysis/interpreter/StudyMerge.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "DataPassTestSupport.h"
#include "analysis/procedure/ProcedureState.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "support/ChildProcess.h"
#include "support/PlatformDoubles.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

class MergeTest : public ::testing::Test {
protected:
    // The resets come first because the paths and tables set below live in the same shared state.
    // The fixture files are copied into the temporary folder so that a merge can rewrite or delete
    // them without touching the originals.
    void SetUp() override {
        ResetProcedureState();
        ResetCodebook();
        ResetCodebookIo();
        ResetSettings();
        for (const char* name :
             {"Panel.cod", "Panel.dat", "Scores.cod", "Scores.dat", "ShortScores.cod", "ShortScores.dat"})
            fs::copy_file(fs::path(ORVALIS_FIXTURES) / "datapass" / name, fs::path(dir.Path()) / name);
        Settings().ProjectPath = dir.Path();
        Procedure().DataPath = dir.File("Panel.dat");
        Procedure().CodebookPaths[0] = dir.File("Panel.cod");
        int16_t flag = 0;
        std::string message;
        // Fills the codebook tables with Panel's variables. A failure comes back in the flag and
        // message, not as an exception, so the flag has to be tested.
        ReadCodeBook(0, dir.File("Panel.cod"), flag, message);
        ASSERT_EQ(flag, 0) << message;
    }
    ScopedPlatform platform;
    TempDir dir;
};

// The lines of a fixture file up to its Ctrl-Z end mark, read here by hand.
std::vector<std::string> FixtureRecords(const std::string& name) {
    std::string text = ReadText((fs::path(ORVALIS_FIXTURES) / "datapass" / name).string());
    // Without an end mark find() gives npos, and substr then keeps the whole text.
    text = text.substr(0, text.find('\x1a'));
    std::vector<std::string> lines;
    size_t start = 0;
    // Relies on each record ending in CR LF, as the step of two skips exactly those characters.
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

TEST_F(MergeTest, JoinsRecordsAndAppendsTheCodebookWithUniqueNames) {
    // The second argument asks for the merged study to be deleted afterwards, which the last two
    // checks confirm.
    MergeStudy("Scores", true);
    ASSERT_EQ(Errors().ErrorFlag, 0) << Errors().ErrorMessage;

    std::vector<std::string> panel = FixtureRecords("Panel.dat");
    std::vector<std::string> scores = FixtureRecords("Scores.dat");
    ASSERT_EQ(panel.size(), scores.size());
    std::vector<std::string> expected;
    for (size_t i = 0; i < panel.size(); ++i)
        expected.push_back(panel[i] + scores[i]);
    EXPECT_EQ(ReadLines(dir.File("Panel.dat")), expected);

    // The tables are emptied and read again so that the checks see what was written to disk, not
    // what the merge left in memory.
    ResetCodebook();
    int16_t flag = 0;
    std::string message;
    ReadCodeBook(0, dir.File("Panel.cod"), flag, message);
    ASSERT_EQ(flag, 0) << message;
    const CodebookTables& cb = Codebook();
    ASSERT_EQ(cb.VarCount, 4);
    // Panel's records are five columns wide, so SCORE moves from column 1 to 6. It takes four
    // columns, which puts the second study's AGE at 10, and that becomes AGE_2 because Panel
    // already has an AGE.
    const std::pair<const char*, int> names[] = {{"ID", 1}, {"AGE", 4}, {"SCORE", 6}, {"AGE_2", 10}};
    for (int v = 1; v <= 4; ++v) {
        EXPECT_EQ(cb.VarNames[v], names[v - 1].first);
        EXPECT_EQ(cb.VarStartColumns[v], names[v - 1].second) << cb.VarNames[v];
    }
    EXPECT_EQ(cb.VarFormats[4], "A3");
    EXPECT_EQ(cb.VarResponses[4], "Y=Young^^O=Old^^");
    // Every appended field reads back what the other study held.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i].substr(static_cast<size_t>(cb.VarStartColumns[3] - 1), 4),
                  scores[i].substr(0, 4));
    EXPECT_FALSE(fs::exists(dir.File("Scores.cod")));
    EXPECT_FALSE(fs::exists(dir.File("Scores.dat")));
}

TEST_F(MergeTest, RefusesAndChangesNothing) {
    const std::string dataBefore = ReadText(dir.File("Panel.dat"));
    const std::string codebookBefore = ReadText(dir.File("Panel.cod"));
    struct Case {
        std::string study;
        std::string start;
    };
    const Case cases[] = {
        {"ShortScores", "Data files do not contain the same number of records.\r\n\r\nMerge not performed."},
        {"Missing", "Codebook not found.\r\n\r\n" + dir.File("Missing.cod") + "\r\n\r\nMerge not performed."},
    };
    for (const auto& c : cases) {
        MergeStudy(c.study);
        EXPECT_EQ(Errors().ErrorFlag, -1) << c.study;
        EXPECT_EQ(Errors().ErrorMessage, c.start);
        EXPECT_EQ(platform.messages.Last().title, "Merge Error");
        EXPECT_EQ(platform.messages.Last().style, 16);
        EXPECT_EQ(ReadText(dir.File("Panel.dat")), dataBefore);
        EXPECT_EQ(ReadText(dir.File("Panel.cod")), codebookBefore);
        // The tables in memory must also still hold just Panel's ID and AGE.
        EXPECT_EQ(Codebook().VarCount, 2);
    }
    EXPECT_TRUE(fs::exists(dir.File("ShortScores.dat")));
    // No temporary file is left beside the data.
    EXPECT_EQ(dir.Entries().size(), 6u);
}

// A named pipe where the merged study's codebook or data file should be (a
// tar carries them) is refused at once and named for what it is: "not found"
// is for a file that is missing. Each merge runs in a child the clock ends.
TEST_F(MergeTest, ANamedPipeIsRefusedAtOnceAndNamed) {
    ASSERT_EQ(mkfifo(dir.File("Piped.cod").c_str(), 0600), 0);
    // This codebook is a regular file, so the merge gets past it and meets the pipe at the data
    // file.
    fs::copy_file(dir.File("Scores.cod"), dir.File("Pdata.cod"));
    ASSERT_EQ(mkfifo(dir.File("Pdata.dat").c_str(), 0600), 0);
    const std::string dataBefore = ReadText(dir.File("Panel.dat"));
    const std::pair<const char*, std::string> cases[] = {
        {"Piped", "Cannot open \"" + dir.File("Piped.cod") +
                      "\": it is a named pipe (FIFO), not a regular file.\r\n\r\n" + dir.File("Piped.cod")},
        {"Pdata", "Cannot open " + dir.File("Pdata.dat") +
                      ": it is a named pipe (FIFO), not a regular file.\r\n\r\n" + dir.File("Pdata.dat")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // Opening a pipe that has no writer can block for good, hence the child process. Its error
        // state is lost when it ends, so the message is handed back as its output.
        const std::optional<std::string> out = OutputOfChild([&] {
            MergeStudy(c.first);
            return Errors().ErrorMessage;
        });
        ASSERT_TRUE(out) << "the merge waited on the named pipe";
        EXPECT_EQ(*out, c.second + "\r\n\r\nMerge not performed.");
    }
    EXPECT_EQ(ReadText(dir.File("Panel.dat")), dataBefore);
}

// A study named K (its path ends in "/K") is merged and kept: the delete
// switch comes only from the command, never from the path.
TEST_F(MergeTest, AStudyNamedKIsNotTheDeleteSwitch) {
    fs::rename(dir.File("Scores.cod"), dir.File("K.cod"));
    fs::rename(dir.File("Scores.dat"), dir.File("K.dat"));
    MergeStudy(dir.File("K"));
    ASSERT_EQ(Errors().ErrorFlag, 0) << Errors().ErrorMessage;
    EXPECT_TRUE(fs::exists(dir.File("K.dat")));
    EXPECT_TRUE(fs::exists(dir.File("K.cod")));
}

} // namespace
