// FREQUENCIES through the run loop on the demo study: the compiler's passes,
// the data pass's weighting and renumbering, the silent options check, and
// the procedure's documents one pass after the other.

#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/interpreter/DataPassState.h"
#include "analysis/interpreter/QuickCodebooks.h"
#include "analysis/options/ProcedureTextHelpers.h"
#include "analysis/procedure/ProcedureState.h"
#include "analysis/procedures/frequencies/FrequencyScan.h"
#include "analysis/run/RunController.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "startup/SecretStore.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/procedure/DocumentsFrontEnd.h"

namespace fs = std::filesystem;

namespace {

class FrequenciesRun : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcedureState();
        ResetCodebook();
        ResetCodebookIo();
        ResetSettings();
        ResetDataPass();
        ResetSelectedProcedures();
        ResetSecretStore();
        ResetFrequencyScans();
        SettingsFile().LoginName = "analyst";
        ASSERT_TRUE(ReadSettings().Ok);
        Settings().ProjectPath = project.Path();
        const fs::path examples = fs::path(ORVALIS_FIXTURES) / ".." / ".." / "examples";
        for (const char* name : {"Satisfaction.cod", "Satisfaction.dat"})
            fs::copy_file(examples / name, fs::path(project.Path()) / name);
    }
    void TearDown() override {
        DeleteTempFiles();
        ResetProcedureState();
        ResetCodebook();
        ResetDataPass();
        ResetSecretStore();
        ResetSettings();
        ResetFrequencyScans();
    }
    RunReport Run(const std::string& text) {
        RunController controller(frontEnd);
        RunRequest request;
        request.ProcedureText = text;
        request.ProcedureFile = project.File("test.pro");
        LocateSelectedProcedures(text, 0, 0);
        request.Choices.firstProcedure = 1;
        request.Choices.lastProcedure = SelectedProcedures().ProcedureCount;
        return controller.Run(request);
    }
    static bool Has(const std::string& document, std::string_view piece) {
        return document.find(piece) != std::string::npos;
    }

    TempDir home;
    TempDir project;
    ScopedEnv homeEnv{std::optional<std::string>(home.Path())};
    ScopedEnv shareEnv{"ORVALIS_SHARE_DIR", std::optional<std::string>(ORVALIS_SHARE_DIR)};
    ScopedEnv storeEnv{"ORVALIS_SECRET_STORE", std::optional<std::string>("file")};
    ScopedPlatform platform;
    DocumentsFrontEnd frontEnd;
};

TEST_F(FrequenciesRun, WeightedTablesAndADichotomyGroupOnePassEach) {
    // pspp sat.sps: DATA LIST FIXED FILE='sat2.dat' /region 5 overall 11 quality 12 staff 13 value 14
    //   weight 58-61 (2). WEIGHT BY weight. FREQUENCIES /VARIABLES=region /STATISTICS=MEAN STDDEV.
    //   N Valid 314.4 Mean 2.41 Std Dev 1.14
    //   1,80.32,25.5%,25.5%,25.5%  2,110.4,35.1%,35.1%,60.7%  3,39.25,12.5%,12.5%,73.1%
    //   4,84.42,26.9%,26.9%,100.0%
    // Top box (5) of the four ratings, weighted (a Python sum over the data file, the first one also
    // PSPP's frequency of overall = 5): 62.17 82.30 100.25 38.90; cases with any 5: 174.28 of 314.37;
    // responses 283.62, 0.90 per case, response percent Int(1000 x 174.28 / 314.37 + .5) / 10 = 55.4.
    const RunReport report = Run("STUDY Satisfaction\n"
                                 "TITLE (#)\n"
                                 "OPTIONS TF=E PN=Y CP=Y DP=1 ME=S M1=2 FC=Y WT=(V13) MR=(V6-V9) MX=5 DP=1\n"
                                 "FREQUENCIES REGION OVERALL QUALITY STAFF VALUE\n"
                                 "..\n");
    ASSERT_EQ(report.End, RunEnd::Completed) << (frontEnd.messages.empty() ? "" : frontEnd.messages.front());
    EXPECT_TRUE(report.ProcedureFailures.empty()) << report.ProcedureFailures.front();
    ASSERT_EQ(frontEnd.documents.size(), 2u);
    const std::string& region = frontEnd.documents[0];
    for (const char* line : {"\\tab North\\tab 80.3\\tab 25.5\\tab 25.5\\par ",
                             "\\tab South\\tab 110.4\\tab 35.1\\tab 60.7\\par ",
                             "\\tab East\\tab 39.3\\tab 12.5\\tab 73.1\\par ",
                             "\\tab \\ul West\\tab 84.4\\tab 26.9\\tab 100.0\\ulnone \\par ",
                             "\\tab Mean = 2.41\\par \\tab SD = 1.14\\par "})
        EXPECT_TRUE(Has(region, line)) << line << "\n" << region;

    // The second pass is the group, still read with MX=5: the options
    // without a row of their own survive the passes of the command.
    const std::string& group = frontEnd.documents[1];
    for (const char* line :
         {"\\tab Overall, how satisfied are you", "our service?\\tab 62.2\\tab 19.8\\tab 19.8\\par ",
          "our products?\\tab 82.3\\tab 26.2\\tab 46.0\\par ", "\\tab Number of Responses =283.6\\par ",
          "\\tab Average Number Of Responses Per Case = 0.9\\par ",
          "\\tab Number Of Cases With At Least One Response =174.3\\par ",
          "\\tab Response Percent = 55.4\\par "})
        EXPECT_TRUE(Has(group, line)) << line << "\n" << group;
    EXPECT_FALSE(Has(group, "Mean ="));
    // The title's "(#)" names the group by its first and last variable.
    EXPECT_TRUE(Has(group, "V6 - V9")) << group;
}

TEST_F(FrequenciesRun, OneAnalysisTableOfTheDemo) {
    const RunReport report =
        Run("STUDY Satisfaction\n"
            "TITLE Satisfaction with our service\n"
            "OPTIONS OA=Y PF=NR PT=Y ME=Y M1=2 LW=3 CW=.7 CS=.1 LJ=C SH=\"Base: # respondents\"\n"
            "FREQUENCIES OVERALL QUALITY STAFF VALUE\n"
            "..\n");
    ASSERT_EQ(report.End, RunEnd::Completed) << (frontEnd.messages.empty() ? "" : frontEnd.messages.front());
    EXPECT_TRUE(report.ProcedureFailures.empty()) << report.ProcedureFailures.front();
    ASSERT_EQ(frontEnd.documents.size(), 1u);
    const std::string& table = frontEnd.documents[0];
    // Python over the data file: OVERALL 11 36 86 107 60, mean 1069 / 300; STAFF (10 blank)
    // 1 25 77 91 96, mean 1126 / 290.
    EXPECT_TRUE(Has(table, "Base: 300 respondents\\par ")) << table;
    EXPECT_TRUE(Has(table, "\\tab 11\\tab 36\\tab 86\\tab 107\\tab 60\\tab 300\\tab 3.56\\par ")) << table;
    EXPECT_TRUE(Has(table, "\\tab 1\\tab 25\\tab 77\\tab 91\\tab 96\\tab 290\\tab 3.88\\par ")) << table;
}

} // namespace
