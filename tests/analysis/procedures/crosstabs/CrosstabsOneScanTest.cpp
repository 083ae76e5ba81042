// CROSSTABS of several tables in one command: the first pass counts every
// table of the command in one scan of the data, the later passes take their
// counts from the run, and each pass prints what a run of its table alone
// prints. Counts are taken only while the data file is the one scanned.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/procedure/RunContext.h"
#include "analysis/procedures/SplitDataPass.h"
#include "analysis/procedures/crosstabs/Crosstabs.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "base/TextMeasurer.h"
#include "study/CodebookFile.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

// 1 ID N3, 2 AGE N1 (labelled), 3 SEX A1, 4 CITY A3, 5 SCORE N2, 6 WEIGHT N3.1.
const char* const kCodebook =
    "Version: 12.0\r\nLast Modified: 01-01-2025\r\n\r\n"
    "Name = ID\r\nFormat = N3\r\nStartingColumn = 1 \r\nQuestion = Id\r\nResponse = \r\n\r\n"
    "Name = AGE\r\nFormat = N1\r\nStartingColumn = 4 \r\nQuestion = Age\r\n"
    "Response = 1=Young^^2=Old^^\r\n\r\n"
    "Name = SEX\r\nFormat = A1\r\nStartingColumn = 5 \r\nQuestion = Sex\r\nResponse = \r\n\r\n"
    "Name = CITY\r\nFormat = A3\r\nStartingColumn = 6 \r\nQuestion = City\r\nResponse = \r\n\r\n"
    "Name = SCORE\r\nFormat = N2\r\nStartingColumn = 9 \r\nQuestion = Score\r\n"
    "Response = \r\n\r\n"
    "Name = WEIGHT\r\nFormat = N3.1\r\nStartingColumn = 11 \r\nQuestion = W\r\n"
    "Response = \r\n\r\n";

std::string Records(int count, int salt) {
    std::string data;
    const char* cities[] = {"PAR", "LYO", "NAN"};
    for (int i = 1; i <= count; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%3d%1d%c%s%2d%3s\r\n", i, 1 + (i * 7 + salt) % 3,
                      "MF"[(i + salt) % 2], cities[(i * 5 + salt) % 3], (i * 3 + salt) % 11,
                      i % 4 == 0   ? "1.5"
                      : i % 9 == 0 ? " x "
                                   : "   ");
        data += line;
    }
    return data;
}

// One pass of "CROSSTABS AGE SEX BY CITY SCORE" as the compiler leaves the
// lists: rows 2 and 3 (list 1), columns 4 and 5 (list 2), columns fastest.
struct Pass {
    const char* row;
    const char* rowsLeft;
    const char* column;
    const char* columnsLeft;
};
const Pass kPasses[] = {{"2", "3", "4", "5"}, {"2", "3", "5", ""}, {"3", "", "4", "5"}, {"3", "", "5", ""}};

class CrosstabsOneScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        ResetProcedureState();
        ResetCodebook();
        SettingsValues& s = Settings();
        s.ResultsFontName = "Courier New";
        s.ResultsFontSize = 10.0f;
        s.ResultsZoom = 100;
        s.PaperWidth = 12240;
        s.PaperHeight = 15840;
        s.LeftMargin = s.RightMargin = s.TopMargin = s.BottomMargin = 1440;
        s.ProjectPath = project.Path();
        s.HeadingFileName = "Heading.rtf";
        s.FootnoteFileName = "Footnote.rtf";
        PlatformServices services;
        services.measurer = &measurer;
        InstallPlatform(services);
        stem = project.Path() + "/Shop";
        ASSERT_TRUE(ReplaceFile(stem + ".cod", kCodebook));
        WriteData(Records(60, 0));
    }
    void TearDown() override {
        ForceSplitDataPassParts(0);
        ResetSettings();
        ResetProcedureState();
        ResetCodebook();
    }

    void WriteData(const std::string& data) { ASSERT_TRUE(ReplaceFile(stem + ".dat", data)); }

    // Runs one pass in `run`; its results document.
    std::string RunPass(RunContext& run, const Pass& pass, bool weighted) {
        int16_t flag = 0;
        std::string message;
        ReadCodeBook(0, stem, flag, message);
        EXPECT_EQ(flag, 0) << message;
        ProcedureState& p = Procedure();
        p.DataPath = stem + ".dat";
        p.CodebookPaths[0] = stem;
        p.StudyVariableCount = 6;
        p.VariableCount = 6;
        p.CurrentVariable1 = pass.row;
        p.VariableList1 = pass.rowsLeft;
        p.CurrentVariable2 = pass.column;
        p.VariableList2 = pass.columnsLeft;
        p.ProcedureVarList = "4,5";
        p.WeightVariable = weighted ? "6" : "";
        p.ProcedureOptions = " CC=D ST=Y";
        p.HeadingText = "Shop";
        p.ProcedureTitle = "";
        EXPECT_TRUE(run.Writer.LoadHeadingTemplates(run.Settings));
        RunCrosstabs(run);
        EXPECT_FALSE(run.Errors.Failed()) << run.Errors.ErrorMessage;
        std::string rtf;
        ReadWholeFile(project.Path() + "/analyst.rtf", rtf);
        return rtf;
    }
    // The pass alone, in a run of its own.
    std::string RunAlone(const Pass& pass, bool weighted) {
        RunContext run(Procedure(), Codebook(), Settings(), "analyst");
        return RunPass(run, pass, weighted);
    }

    ScopedEnv programFolder{"ORVALIS_SHARE_DIR", ORVALIS_SHARE_DIR};
    ScopedPlatform platform;
    FixedWidthMeasurer measurer{100.0};
    TempDir project;
    std::string stem;
};

TEST_F(CrosstabsOneScanTest, EveryPassPrintsWhatItsTableAlonePrints) {
    for (int parts : {1, 3}) {
        ForceSplitDataPassParts(parts);
        for (bool weighted : {false, true}) {
            std::vector<std::string> alone;
            for (const Pass& pass : kPasses)
                alone.push_back(RunAlone(pass, weighted));
            RunContext run(Procedure(), Codebook(), Settings(), "analyst");
            for (std::size_t k = 0; k < std::size(kPasses); ++k) {
                const std::string shared = RunPass(run, kPasses[k], weighted);
                ASSERT_FALSE(shared.empty());
                EXPECT_EQ(shared, alone[k])
                    << "pass " << k + 1 << ", " << parts << " parts, weighted " << weighted;
                // The first pass keeps the counts of the three tables after it.
                EXPECT_EQ(run.Held != nullptr, k + 1 < std::size(kPasses)) << "pass " << k + 1;
            }
        }
    }
}

TEST_F(CrosstabsOneScanTest, LaterPassesReadNoDataWhileTheFileIsTheSame) {
    const std::string before = RunAlone(kPasses[3], false);
    RunContext run(Procedure(), Codebook(), Settings(), "analyst");
    RunPass(run, kPasses[0], false);

    // The same bytes in number, written in place with the old modification
    // time: the file looks the same, so the counts held are used.
    struct stat st {};
    ASSERT_EQ(stat((stem + ".dat").c_str(), &st), 0);
    const std::string changed = Records(60, 1);
    ASSERT_EQ(changed.size(), static_cast<std::size_t>(st.st_size));
    {
        std::FILE* f = std::fopen((stem + ".dat").c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fwrite(changed.data(), 1, changed.size(), f);
        std::fclose(f);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, (stem + ".dat").c_str(), times, 0), 0);
    }
    RunPass(run, kPasses[1], false);
    RunPass(run, kPasses[2], false);
    EXPECT_EQ(RunPass(run, kPasses[3], false), before) << "the fourth table comes from the first scan";
    EXPECT_NE(RunAlone(kPasses[3], false), before) << "the changed data make another table";
}

TEST_F(CrosstabsOneScanTest, AChangedDataFileIsCountedAgain) {
    RunContext run(Procedure(), Codebook(), Settings(), "analyst");
    RunPass(run, kPasses[0], false);
    WriteData(Records(75, 2));
    const std::string shared = RunPass(run, kPasses[1], false);
    EXPECT_EQ(shared, RunAlone(kPasses[1], false));
    // A weight given only now is no reason to take the counts either.
    RunContext again(Procedure(), Codebook(), Settings(), "analyst");
    RunPass(again, kPasses[0], false);
    EXPECT_EQ(RunPass(again, kPasses[1], true), RunAlone(kPasses[1], true));
}

} // namespace
