// A run context over the Sample study: a procedure's print options change the
// run's settings only, a page goes through the run's writer, and only options
// marked "!" reach the program's settings, through the end of the procedure.

#include "analysis/procedure/RunContext.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/Platform.h"
#include "base/RtfText.h"
#include "base/SafeFile.h"
#include "base/TextMeasurer.h"
#include "study/CodebookFile.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/procedure/ProcedureRunFixture.h"

namespace {

// Shared set-up for the tests over the codebook. Settings, procedure state and codebook are
// program-wide, so they are reset on both sides of each test; otherwise one test's options or
// margins would leak into the next.
class RunContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        ResetProcedureState();
        ResetCodebook();
        int16_t flag = 0;
        std::string message;
        // ReadCodeBook reports trouble through flag and message, not a return value. The fatal
        // assertion below keeps a test's body from running over a codebook that did not load.
        ReadCodeBook(0, std::string(ORVALIS_FIXTURES) + "/studies/Sample", flag, message);
        ASSERT_EQ(flag, 0) << message;

        // Must follow ResetSettings, which would wipe these values. After it the tests count on
        // margins of 1440 twips and paper 12240 wide by 15840 high.
        UseProcedureTestSettings(Settings(), project.Path());

        ProcedureState& p = Procedure();
        p.HeadingText = "Sample study";
        p.ProcedureTitle = "Respondents";
        p.FootnoteText = "Draft";

        PlatformServices services;
        services.measurer = &measurer;
        InstallPlatform(services);
    }
    void TearDown() override {
        ResetSettings();
        ResetProcedureState();
        ResetCodebook();
    }

    ScopedEnv programFolder{"ORVALIS_SHARE_DIR", ORVALIS_SHARE_DIR};
    ScopedPlatform platform;
    FixedWidthMeasurer measurer{100.0};
    TempDir project;
};

TEST_F(RunContextTest, APageGoesThroughTheWriterWithTheRunsPrintSettings) {
    // Margins are given in inches and kept in twips, 1440 to the inch: 1.5 gives 2160. OR=L is
    // orientation 2, which swaps the paper's width and height.
    Procedure().ProcedureOptions = " LM=1.5 OR=L PG=3 EC=N";
    RunContext run(Procedure(), Codebook(), Settings(), "analyst");
    // The run took its copy at the start: later changes of the program's
    // settings are not seen by it.
    Settings().TopMargin = 720;
    EXPECT_EQ(run.Settings.TopMargin, 1440);
    EXPECT_EQ(run.Codebook.VarNames[2], "CITY");

    ResultsWriter& writer = run.Writer;
    ResultsWriterState& w = writer.State();
    ASSERT_TRUE(writer.LoadHeadingTemplates(run.Settings));
    const PrintOptions print = ParsePrintOptions(run);
    EXPECT_EQ(print.leftMargin, 2160);
    EXPECT_EQ(print.orientation, 2);
    EXPECT_EQ(w.PageNumber, 3);
    EXPECT_EQ(w.EcologyFlag, 0);
    EXPECT_EQ(run.Settings.LeftMargin, 2160);
    EXPECT_EQ(run.Settings.PaperWidth, 15840);
    EXPECT_EQ(Settings().LeftMargin, 1440);
    EXPECT_EQ(Settings().PaperWidth, 12240);

    writer.InitResultsWriter();
    // On the turned page the bottom is 12240 - 1440 = 10800 and the width between the margins is
    // 15840 - 2160 - 1440 = 12240. Both need the settings as ParsePrintOptions left them.
    w.PageBottom = run.Settings.PaperHeight - print.bottomMargin;
    w.PrintableWidth = run.Settings.PaperWidth - print.leftMargin - print.rightMargin;
    w.ExpandedTitle = run.Procedure.ProcedureTitle;
    run.TakePageTexts();
    const std::string path = project.File("analyst.rtf");
    ASSERT_TRUE(writer.OpenResultsFile(path));
    writer.PrintResults(
        writer.PageSetupRTF(print.leftMargin, print.rightMargin, print.topMargin, print.bottomMargin));
    writer.ReplaceHeadingFields(w.ExpandedTitle);
    writer.PrintResults(w.PageHeadingRTF);
    // RTF counts font sizes in half-points, hence the doubling.
    writer.PrintResults(BodyFontRTF(2 * run.Settings.ResultsFontSize));
    // Variables are numbered from 1 to VarCount inclusive.
    for (int v = 1; v <= run.Codebook.VarCount; ++v) {
        // Names and questions are escaped one by one, so a brace or backslash in them cannot act
        // as RTF code, while the tab between them stays a control word.
        writer.PrintResults(EscapeRtfText(run.Codebook.VarNames[v]) + "\\tab " +
                            EscapeRtfText(run.Codebook.VarQuestions[v]));
        writer.EndLine();
    }
    writer.FinishLastPage();
    // An RTF document is one brace group. This closes it, so it has to come after the last page's
    // text and before the file is closed.
    writer.PrintResults("}\r\n");
    ASSERT_TRUE(writer.CloseResultsFile());
    EXPECT_EQ(w.PageNumber, 4) << "the next procedure starts on the next page";

    std::string rtf;
    ASSERT_TRUE(ReadWholeFile(path, rtf));
    // The pieces tie the file to its sources: the swapped paper size and left margin to OR=L and
    // LM=1.5, bookmark p3 to PG=3, the texts to SetUp and the row to the codebook.
    for (const char* piece :
         {"\\paperw15840\\paperh12240\\margl2160\\margt1440\\margr1440\\margb1440\\lndscpsxn", "Sample study",
          "Respondents", "{\\*\\bkmkstart p3}", "CITY\\tab City of residence\\par ", "Draft"})
        EXPECT_NE(rtf.find(piece), std::string::npos) << piece << " in " << rtf;
    EXPECT_EQ(rtf.find("\\page"), std::string::npos) << "one page";

    // The end of the procedure puts the run's print settings back; nothing
    // was marked "!", so the program's settings stay as they were.
    const SettingsValues before = Settings();
    EndProcedurePrintSettings(run, Settings());
    EXPECT_EQ(run.Settings.LeftMargin, 1440);
    EXPECT_EQ(run.Settings.PaperWidth, 12240);
    EXPECT_EQ(run.Settings.PaperHeight, 15840);
    // The program's top margin is still the 720 set above, while the run's copy began with 1440: a
    // wholesale copy back from the run would show here.
    EXPECT_TRUE(Settings() == before);
}

TEST_F(RunContextTest, OnlyPermanentPrintOptionsReachTheProgramSettings) {
    // Marked and unmarked options are mixed on purpose: RM and FC lack the "!", so they must hold
    // for this procedure and then vanish.
    Procedure().ProcedureOptions = " LM=1.25! RM=.5 OR=L! PI=12! ZF=150! EC=Y! FC=Y WT=(V3)!";
    RunContext run(Procedure(), Codebook(), Settings(), "analyst");
    ParsePrintOptions(run);
    // While the procedure runs, the program's settings are untouched.
    EXPECT_EQ(Settings().LeftMargin, 1440);
    // Flags use 0 for off and -1 for on. EC=Y! is what later turns this one on.
    EXPECT_EQ(Settings().SavePaper, 0);
    EXPECT_EQ(Settings().ResultsZoom, 100);
    EXPECT_EQ(Settings().WeightOption, "");
    EXPECT_EQ(run.Settings.RightMargin, 720);
    EXPECT_EQ(run.Settings.FractionalCounts, -1);

    EndProcedurePrintSettings(run, Settings());
    const SettingsValues& s = Settings();
    EXPECT_EQ(s.LeftMargin, 1800);
    EXPECT_EQ(s.RightMargin, 1440);
    EXPECT_EQ(s.PaperWidth, 15840);
    EXPECT_EQ(s.PaperHeight, 12240);
    EXPECT_EQ(s.ResultsFontSize, 12.0f);
    EXPECT_EQ(s.ResultsZoom, 150);
    EXPECT_EQ(s.SavePaper, -1);
    EXPECT_EQ(s.FractionalCounts, 0);
    EXPECT_EQ(s.WeightOption, "(V3)");
    // The run goes on from the kept values, without the one-procedure ones.
    EXPECT_EQ(run.Settings.LeftMargin, 1800);
    EXPECT_EQ(run.Settings.RightMargin, 1440);
    EXPECT_EQ(run.Settings.PaperWidth, 15840);
    EXPECT_EQ(run.Settings.ResultsFontSize, 12.0f);
    EXPECT_EQ(run.Settings.FractionalCounts, 0);
    EXPECT_EQ(run.Settings.WeightOption, "(V3)");

    // The next procedure of the run starts from them; its changes were taken
    // once, so ending it gives the program nothing again.
    Procedure().ProcedureOptions = " LM=.5";
    // The new option text is seen although the run was built earlier: the run shares the procedure
    // state but copies the settings. Only LM is given (.5 inch, 720 twips), so orientation and
    // ecology flag come from the kept values.
    const PrintOptions next = ParsePrintOptions(run);
    EXPECT_EQ(next.leftMargin, 720);
    EXPECT_EQ(next.ecologyFlag, -1);
    EXPECT_EQ(next.orientation, 2);
    // A marker value: if the first procedure's kept margin were handed over again, 1800 would
    // replace the 100.
    Settings().LeftMargin = 100;
    EndProcedurePrintSettings(run, Settings());
    EXPECT_EQ(Settings().LeftMargin, 100);
    EXPECT_EQ(run.Settings.LeftMargin, 1800);
}

// The silent Options load a procedure makes stores its "!" settings as the
// procedure's defaults in the run's copy; the program's settings get them at
// the end of the procedure.
TEST_F(RunContextTest, StoredDefaultsReachTheProgramAtTheEndOfTheProcedure) {
    Procedure().ProcedureOptions = " PF=R! TF=E LM=1!";
    RunContext run(Procedure(), Codebook(), Settings(), "analyst");
    LoadOptionsDialogSilently(run, "FR");
    EXPECT_EQ(run.Procedure.ProcedureOptions, "TF=E PF=R! LM=1!") << "normalised in build order";
    // Only the marked procedure option is stored, without its "!". TF=E is unmarked, and the print
    // option LM=1! is not part of these defaults.
    EXPECT_EQ(run.Settings.DefaultOptions[2], " PF=R");
    EXPECT_EQ(Settings().DefaultOptions[2], "");
    EXPECT_EQ(Settings().SettingsChanged, 0);
    EXPECT_EQ(run.Writer.State().PageNumber, 1);

    ParsePrintOptions(run);
    EndProcedurePrintSettings(run, Settings());
    EXPECT_EQ(Settings().DefaultOptions[2], " PF=R");
    EXPECT_EQ(Settings().SettingsChanged, -1);
    EXPECT_EQ(Settings().LeftMargin, 1440);
    for (int k : {1, 3, 19})
        EXPECT_EQ(Settings().DefaultOptions[static_cast<size_t>(k)], "") << k;
}

TEST(RunControl, StopFromAnotherThreadAndProgress) {
    RunControl control;
    std::vector<RunProgress> seen;
    control.SetProgressCallback([&](const RunProgress& p) { seen.push_back(p); });
    control.ReportProcedure(2, 5);
    control.ReportRecords(100);
    control.ReportRecords(250);
    control.ReportProcedure(3, 5);
    // Each report makes one call, so four are expected; the fatal check guards the indexing below.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1].Procedure, 2);
    EXPECT_EQ(seen[1].ProcedureCount, 5);
    // Record reports carry a running total, not an increment: 250, not 350.
    EXPECT_EQ(seen[2].RecordsRead, 250);
    EXPECT_EQ(seen[3].Procedure, 3);
    EXPECT_EQ(seen[3].RecordsRead, 0) << "a new procedure counts its records afresh";
    EXPECT_EQ(control.Progress().Procedure, 3);

    EXPECT_FALSE(control.StopRequested());
    std::thread stopper([&] { control.RequestStop(); });
    stopper.join();
    EXPECT_TRUE(control.StopRequested());
    control.ClearStop();
    EXPECT_FALSE(control.StopRequested());
}

// Without the fixture the test resets the shared state itself, before the context copies the
// settings.
TEST(RunContext, RoutinesTakeTheContext) {
    ResetSettings();
    ResetProcedureState();
    Procedure().ProcedureOptions = " EC=Y";
    RunContext run(Procedure(), Codebook(), Settings(), "analyst");
    std::vector<std::string> calls;
    const ProcedureRoutine routine = [&](RunContext& r) {
        calls.push_back(r.Procedure.ProcedureOptions);
        ParsePrintOptions(r);
        // EC=Y makes the flag nonzero, so the routine fails the run through the context it was
        // handed.
        if (r.Writer.State().EcologyFlag != 0) r.Errors.Fail("stopped on purpose");
    };
    routine(run);
    EXPECT_EQ(calls, std::vector<std::string>{" EC=Y"});
    // A page number out of the counter's range is held at its end.
    run.Procedure.ProcedureOptions = " PG=99999999999";
    ParsePrintOptions(run);
    EXPECT_EQ(run.Writer.State().PageNumber, 2147483647);
    run.Procedure.ProcedureOptions = " PG=2.9";
    ParsePrintOptions(run);
    // A fraction is cut off, not rounded: 2.9 gives page 2.
    EXPECT_EQ(run.Writer.State().PageNumber, 2);
    // The failure recorded by the routine outlasts the two later parses.
    EXPECT_TRUE(run.Errors.Failed());
    EXPECT_EQ(run.Errors.ErrorMessage, "stopped on purpose");
    EXPECT_EQ(Errors().ErrorFlag, 0) << "the run's errors are its own";
    ResetProcedureState();
}

} // namespace
