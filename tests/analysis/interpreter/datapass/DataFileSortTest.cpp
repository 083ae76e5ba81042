/*
 * Tests sorting a study's data file by the first entry of VariableList3. An entry has the form
 * variables/x/direction and ends in *EOS*; the sort takes its settings from the global procedure
 * state and data pass, and looks up the fields in the study's codebook. The tests write records,
 * run the sort and read the file back. They cover direction, ties, text keys, sorting in several
 * runs, file endings and the files left behind, and finish with a comparison against the system's
 * sort command.
 */
#include "analysis/interpreter/DataFileSort.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>

#include "DataPassTestSupport.h"
#include "analysis/interpreter/DataPassState.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Platform.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"
#include "support/TempDir.h"

namespace {

class SortTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These states are global to the process, so without the resets a path, budget or error
        // left by one test would reach the next.
        ResetProcedureState();
        ResetDataPass();
        ResetCodebook();
        ResetSettings();
        ResetMessageChannels();
        SettingsFile().LoginName = "analyst";
        stem = dir.File("Study");
        // V1 N3 cols 1-3, V2 A3 cols 4-6, V3 A12 cols 7-18
        WriteTestStudy(stem, {{"NUM", "N3", 1}, {"CODE", "A3", 4}, {"LONG", "A12", 7}}, {});
        ProcedureState& s = Procedure();
        s.CodebookPaths[0] = stem + ".cod";
        s.DataPath = stem + ".dat";
        s.StudyStem = stem;
    }
    void WriteData(const std::vector<std::string>& records) {
        std::ofstream out(stem + ".dat", std::ios::binary);
        for (const auto& r : records)
            out << r << "\r\n";
    }
    std::vector<std::string> Sort(const std::string& entry, const std::string& ordinalsPath = {}) {
        // Adds the end mark that the list format needs. The result is read from the study's own
        // file, even when DataPath points to another one.
        Procedure().VariableList3 = entry + "*EOS*";
        SortDataFile(ordinalsPath);
        return ReadLines(stem + ".dat");
    }
    TempDir dir;
    std::string stem;
};

// The number field covers columns 1 to 3, so " 5" and " 5x" are equal and stay in input order in
// both directions. Blank records rank lowest. A missing direction means ascending, and a 0 among
// the variables has no effect.
TEST_F(SortTest, EntriesOrderAndDirection) {
    const std::vector<std::string> data = {" 5", "  ", "12", " 1", " 5x"};
    struct Case {
        const char* entry;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"1/x/A", {"  ", " 1", " 5", " 5x", "12"}}, {"1/x/", {"  ", " 1", " 5", " 5x", "12"}},
        {"1/x", {"  ", " 1", " 5", " 5x", "12"}},   {"1/x/D", {"12", " 5", " 5x", " 1", "  "}},
        {"1/x/d", {"12", " 5", " 5x", " 1", "  "}}, {"0,1/x/A", {"  ", " 1", " 5", " 5x", "12"}},
    };
    for (const auto& c : cases) {
        // Written again for each case, because the sort before it replaced the file.
        WriteData(data);
        EXPECT_EQ(Sort(c.entry), c.expected) << c.entry;
        EXPECT_EQ(Errors().ErrorFlag, 0) << c.entry;
    }
    // No slash at all, no variable, only the variable 0, and a number beyond the codebook's three.
    for (const char* bad : {"1", "/x/A", "0/x/A", "9/x/A"}) {
        WriteData(data);
        Procedure().VariableList3 = std::string(bad) + "*EOS*";
        SortDataFile();
        EXPECT_EQ(Errors().ErrorFlag, -1) << bad;
        // Only the start of the message is compared; the detail after it may differ.
        EXPECT_EQ(Errors().ErrorMessage.rfind("Error in SORT procedure.\r\n", 0), 0u) << bad;
        EXPECT_EQ(ReadLines(stem + ".dat"), data) << "a failed sort leaves the file as it was: " << bad;
    }
}

TEST_F(SortTest, LaterEntriesStayInTheList) {
    WriteData({"2", "1"});
    // The sort uses up the first entry and leaves the second in the list. Had it also run the
    // second, ascending one, the records would come out as 1, 2.
    Procedure().VariableList3 = "1/x/D*EOS*1/x/A*EOS*";
    SortDataFile();
    EXPECT_EQ(Procedure().VariableList3, "1/x/A*EOS*");
    EXPECT_EQ(ReadLines(stem + ".dat"), (std::vector<std::string>{"2", "1"}));
}

// Punctuation counts like a blank, digits come before letters, and a shorter text comes before a
// longer one that starts with it.
TEST_F(SortTest, TextKeysIgnoreCaseAndPunctuationWithinTenCharacters) {
    EXPECT_EQ(TextSortKey("abc"), TextSortKey("ABC"));
    EXPECT_EQ(TextSortKey("A-B"), TextSortKey("A B"));
    EXPECT_LT(TextSortKey("AB"), TextSortKey("ABC"));
    EXPECT_LT(TextSortKey("9"), TextSortKey("A"));
    // Records keep their input order for equal keys (abc and ABC).
    WriteData({"   abc", "   ABD", "   ABC", "   A1 ", "      "});
    EXPECT_EQ(Sort("2/x/A"), (std::vector<std::string>{"      ", "   A1 ", "   abc", "   ABC", "   ABD"}));
}

TEST_F(SortTest, LongTextFieldsAreOrderedByTheWholeFieldAcrossRuns) {
    // Equal in the first ten characters: the full field decides, by code.
    std::vector<std::string> data;
    // The eleventh character is K for even i and k for odd i, so the ten-character key is the same
    // throughout. By character code K comes before k, which puts "Ky" (i = 24) ahead of "kb" (i =
    // 1); a comparison that ignored case would reverse them.
    for (int i = 0; i < 300; ++i)
        data.push_back(std::string("      ") + "ABCDEFGHIJ" + (i % 2 ? "k" : "K") +
                       static_cast<char>('a' + i % 26));
    WriteData(data);
    // Far less than the 300 records need, so the order must also hold when runs are merged.
    DataPass().SortMemoryBudget = 1000; // many runs
    std::vector<std::string> sorted = Sort("3/x/A");
    std::vector<std::string> expected = data;
    // The field starts after the six blank characters of the two other variables.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const std::string& a, const std::string& b) { return a.substr(6) < b.substr(6); });
    EXPECT_EQ(sorted, expected);
}

TEST_F(SortTest, SeveralVariablesSortStablyByTheFirstThenTheNext) {
    // The last digit is the input position. The two records with 1 and B keep the order 2, 6, as
    // do those with 2 and B with 1, 5.
    WriteData({"  2B  1", "  1B  2", "  2A  3", "  1A  4", "  2B  5", "  1B  6"});
    EXPECT_EQ(Sort("1,2/x/A"),
              (std::vector<std::string>{"  1A  4", "  1B  2", "  1B  6", "  2A  3", "  2B  1", "  2B  5"}));
}

TEST_F(SortTest, KeepsALastRecordWithoutLineEndAndStopsAtCtrlZ) {
    // The last record has no line end and must still be sorted as a full record.
    std::ofstream(stem + ".dat", std::ios::binary) << " 3\r\n 1\r\n 2";
    EXPECT_EQ(Sort("1/x/A"), (std::vector<std::string>{" 1", " 2", " 3"}));
    // Ctrl-Z ends the data and must not turn into a record of its own.
    std::ofstream(stem + ".dat", std::ios::binary) << " 3\r\n 1\r\n\x1a";
    EXPECT_EQ(Sort("1/x/A"), (std::vector<std::string>{" 1", " 3"}));
    std::ofstream(stem + ".dat", std::ios::binary) << "";
    EXPECT_EQ(Sort("1/x/A"), std::vector<std::string>{});
    EXPECT_EQ(Errors().ErrorFlag, 0);
}

TEST_F(SortTest, StudyFileIsLeftAloneWhenTheCopyIsSorted) {
    WriteData({" 2", " 1"});
    // Records are read from the study file, while the sorted result goes to this other path. Sort
    // returns the study file, which must still be in its old order.
    Procedure().DataPath = dir.File("analyst.dat");
    Procedure().SortActive = -1;
    EXPECT_EQ(Sort("1/x/A"), (std::vector<std::string>{" 2", " 1"}));
    EXPECT_EQ(ReadLines(dir.File("analyst.dat")), (std::vector<std::string>{" 1", " 2"}));
    EXPECT_TRUE(Procedure().ProcedureDataFile.empty());
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Study.cod", "Study.dat", "analyst.dat"}))
        << "no run or temporary file is left behind";
}

// 200,000 generated records sorted here and by GNU sort on the same keys.
TEST_F(SortTest, AgreesWithSystemSortOnALargeFile) {
    WriteTestStudy(stem, {{"NUM", "N7.1", 1}, {"CODE", "A8", 8}, {"ID", "N7", 16}}, {});
    // The fixed seed gives the same records in every run, so a failure can be repeated.
    std::mt19937 gen(12345);
    std::string text;
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
    for (int i = 0; i < 200000; ++i) {
        char num[16];
        // The values run from -1000.0 to 1000.0. The lowest one takes exactly the seven characters
        // of the field, so the later columns stay in place.
        std::snprintf(num, sizeof num, "%7.1f",
                      static_cast<double>(static_cast<int>(gen() % 20001) - 10000) / 10);
        std::string code;
        for (int k = 0; k < 8; ++k)
            code += alphabet[k == 0 ? gen() % 36 : gen() % 37];
        char id[16];
        std::snprintf(id, sizeof id, "%7d", i);
        text += std::string(num) + code + id + "\r\n";
    }
    std::ofstream(stem + ".dat", std::ios::binary) << text;
    const std::string copy = dir.File("copy.dat");
    std::ofstream(copy, std::ios::binary) << text;
    DataPass().SortMemoryBudget = 200000; // about 7000 records a run
    struct Case {
        const char* entry;
        const char* keys;
    };
    // The separator '|' does not occur in the data, so the whole line is one field and the keys
    // are plain character positions: 8 to 15 for the code, 1 to 7 for the number. The -s option
    // keeps ties in input order, also with the reversed key.
    const Case cases[] = {
        {"2,1/x/A", "-s -t'|' -k1.8,1.15 -k1.1,1.7n"},
        {"1/x/D", "-s -t'|' -k1.1,1.7nr"},
    };
    for (const auto& c : cases) {
        std::ofstream(stem + ".dat", std::ios::binary) << text;
        const std::string ordinals = dir.File("analyst.ord");
        const std::vector<std::string> sorted = Sort(c.entry, ordinals);
        ASSERT_EQ(Errors().ErrorFlag, 0) << Errors().ErrorMessage;
        // Each sorted record's number before the sort: its ID field.
        const std::string numbers = ReadText(ordinals);
        // The file holds one 32-bit number per record in binary form, without separators.
        ASSERT_EQ(numbers.size(), sorted.size() * sizeof(uint32_t));
        for (std::size_t k = 0; k < sorted.size(); ++k) {
            uint32_t ordinal = 0;
            // Copied out because the text buffer need not be aligned for a 32-bit read.
            std::memcpy(&ordinal, numbers.data() + k * sizeof ordinal, sizeof ordinal);
            // The ID in columns 16 to 22 was counted from 0 as the records were written, so the
            // ordinals count from 0 too.
            ASSERT_EQ(std::stoul(sorted[k].substr(15, 7)), ordinal) << c.entry << ", record " << k + 1;
        }
        std::string expected = dir.File("expected.dat");
        // The C locale makes the command compare bytes instead of using language rules. It reads
        // the untouched copy, as the study file is already sorted by now.
        ASSERT_EQ(RunShell("LC_ALL=C sort " + std::string(c.keys) + " '" + copy + "' > '" + expected + "'"),
                  0);
        // A plain truth check keeps a failure from printing two texts of several megabytes.
        EXPECT_TRUE(ReadText(stem + ".dat") == ReadText(expected)) << c.entry;
    }
}

} // namespace
