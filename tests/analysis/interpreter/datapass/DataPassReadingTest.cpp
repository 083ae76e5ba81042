// The pass, the merge and the sort read their data files through the one
// data-file reader: its line rules, its stop and its progress reach them.

#include <gtest/gtest.h>

#include <filesystem>

#include "DataPassTestSupport.h"
#include "PassTestSupport.h"
#include "analysis/interpreter/DataPassState.h"
#include "analysis/interpreter/DataPreparation.h"
#include "analysis/interpreter/StudyMerge.h"
#include "analysis/output/ResultsWriter.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Platform.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

namespace {

namespace fs = std::filesystem;

TEST_F(PassTest, AStopRequestEndsThePassWithoutWorkFilesOrNotice) {
    const struct {
        const char* body;
        int records; // polls answered "go on"
    } cases[] = {
        {"RECODE SEX (2=1)\nLIST ID SEX", 5},
        {"NORMALIZE INCOME\nLIST ID INCOME", 3},      // stopped in the pre-pass
        {"NORMALIZE INCOME\nLIST ID INCOME", 12 + 4}, // stopped in the record loop
    };
    for (const auto& c : cases) {
        SetUp();
        ASSERT_EQ(Compile(c.body), "");
        int polls = 0;
        DataPass().StopHook = [&polls, &c] { return ++polls > c.records; };
        PrepareData();
        EXPECT_TRUE(DataPass().Stopped) << c.body;
        EXPECT_EQ(Procedure().ProcedureType, -1);
        EXPECT_EQ(Procedure().PassCount, 0);
        EXPECT_EQ(polls, c.records + 1);
        // No work study, no temporary file, no skipped-procedure notice.
        EXPECT_EQ(project.Entries(), (std::vector<std::string>{"Shop.cod", "Shop.dat"})) << c.body;
        TearDown();
    }
}

TEST_F(PassTest, ProgressReportsRecordsAndBytesOfTheDataFile) {
    std::vector<DataFileProgress> calls;
    DataPass().ProgressHook = [&calls](const DataFileProgress& p) { calls.push_back(p); };
    ASSERT_EQ(Run("RECODE SEX (2=1)\nLIST ID SEX").size(), 12u);
    EXPECT_FALSE(DataPass().Stopped);
    ASSERT_FALSE(calls.empty());
    const uint64_t size = fs::file_size(project.File("Shop.dat"));
    EXPECT_EQ(calls.back().records, 12);
    EXPECT_EQ(calls.back().bytesRead, size - 1); // all but the end mark
    EXPECT_EQ(calls.back().totalBytes, size);
}

// The pass reads LF-only lines, a last line without an end and stops at the
// end mark, as the reader does.
TEST_F(PassTest, DataLinesWithLfOnlyAndGarbageAfterTheEndMark) {
    std::vector<std::string> records;
    for (const auto& r : ShopRecords())
        records.push_back(r.line);
    std::string text;
    for (size_t i = 0; i < records.size(); ++i)
        text += records[i] + (i + 1 == records.size() ? "" : i % 2 ? "\n" : "\r\n");
    text += "\x1a" + records[0] + "\r\n";
    project.Write("Shop.dat", text);
    auto lines = Run("RECODE SEX (2=1)\nLIST ID SEX");
    ASSERT_EQ(lines.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(lines[i].substr(0, 3), records[i].substr(0, 3));
}

TEST_F(PassTest, MergeJoinsFilesWithDifferentLineEnds) {
    CodebookTables& cb = Codebook();
    int16_t flag = 0;
    std::string message;
    ReadCodeBook(0, project.File("Shop.cod"), flag, message);
    ASSERT_EQ(flag, 0) << message;
    const int width = cb.NextFreeColumn - 1;
    std::vector<std::string> shop;
    for (const auto& r : ShopRecords())
        shop.push_back(r.line);
    std::string extra;
    for (size_t i = 0; i < shop.size(); ++i)
        extra += std::to_string(10 + i) + (i % 3 == 0 ? "\n" : "\r\n");
    extra += "\x1a\r\n99\r\n";
    WriteTestStudy(project.File("Extra"), {{"EXTRA", "N2", 1}}, {});
    project.Write("Extra.dat", extra);
    Procedure().DataPath = project.File("Shop.dat");
    Procedure().CodebookPaths[0] = project.File("Shop.cod");
    MergeStudy("Extra", false);
    ASSERT_EQ(Errors().ErrorFlag, 0) << Errors().ErrorMessage;
    auto lines = ReadLines(project.File("Shop.dat"));
    ASSERT_EQ(lines.size(), shop.size());
    for (size_t i = 0; i < shop.size(); ++i) {
        EXPECT_EQ(lines[i].substr(0, static_cast<size_t>(width)), shop[i]);
        EXPECT_EQ(lines[i].substr(static_cast<size_t>(width)), std::to_string(10 + i));
    }
}

} // namespace
