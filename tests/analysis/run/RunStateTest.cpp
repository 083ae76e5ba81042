// A run on its own state: what it reads and changes stays in its state while
// the program's tables and settings stay as they were, what it changes for
// good comes back in its report, and an exception that escapes a procedure
// ends the run as its error.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "RunFixture.h"
#include "analysis/procedure/ProcedureState.h"
#include "analysis/procedures/SplitDataPass.h"
#include "analysis/run/RunState.h"
#include "base/Platform.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

namespace {

class RunStateTest : public RunTest {
protected:
    // Runs `text` on `state` on a thread of its own, as the desktop does.
    RunReport RunOnWorker(const std::string& text, RunState& state) {
        RunController run(frontEnd, routines);
        controller = &run;
        RunRequest request;
        request.ProcedureText = text;
        request.ProcedureFile = project.File("test.pro");
        request.Choices = AllOf(text, RunMode::Interactive);
        RunReport report;
        std::thread worker([&] { report = run.Run(request, state); });
        worker.join();
        controller = nullptr;
        return report;
    }
};

TEST_F(RunStateTest, TheRunWorksOnItsOwnStateAndHandsBackWhatIsPermanent) {
    // The window's study and settings, as the run starts.
    Codebook().VarCount = 0;
    Codebook().CodebookPath = project.File("Window.cod");
    Settings().LeftMargin = 1440;
    Settings().SettingsChanged = 0;
    Procedure().CurrentProcedure = 0;
    RunState state;
    std::vector<int> varCounts;
    onRoutine = [&](RunContext& run) { varCounts.push_back(run.Codebook.VarCount); };
    const RunReport report = RunOnWorker("STUDY Shop\nOPTIONS LM=1.5! PI=12\nLIST ID\n..\n"
                                         "STUDY Shop\nOPTIONS LM=2\nLIST ID\n..\n",
                                         state);
    ASSERT_EQ(report.End, RunEnd::Completed) << report.Failure;
    // The routines read the Shop codebook through the run's tables.
    EXPECT_EQ(varCounts, (std::vector<int>{7, 7}));
    EXPECT_EQ(state.Tables().VarCount, 7);
    EXPECT_EQ(state.Procedure().CurrentProcedure, 2);
    EXPECT_EQ(state.RunSettings().LeftMargin, 2160);
    // The program's tables, procedure state and settings are untouched.
    EXPECT_EQ(Codebook().VarCount, 0);
    EXPECT_EQ(Codebook().CodebookPath, project.File("Window.cod"));
    EXPECT_EQ(Procedure().CurrentProcedure, 0);
    EXPECT_EQ(Settings().LeftMargin, 1440);
    EXPECT_EQ(Settings().SettingsChanged, 0);

    // Only the margin marked "!" comes back, and reaches the settings here.
    ASSERT_EQ(report.SettingsChanges.Print.size(), 1u);
    EXPECT_EQ(report.SettingsChanges.Print[0].LeftMargin, std::optional<int16_t>(2160));
    EXPECT_FALSE(report.SettingsChanges.Print[0].ResultsFontSize.has_value());
    const float fontSize = Settings().ResultsFontSize;
    ApplyRunSettings(report.SettingsChanges, Settings());
    EXPECT_EQ(Settings().LeftMargin, 2160);
    EXPECT_EQ(Settings().ResultsFontSize, fontSize);
}

TEST_F(RunStateTest, ARunCommandsFolderAndStoredDefaultsComeBack) {
    RunSettingsChanges changes;
    changes.ProjectPath = "/data/other";
    changes.DefaultOptions = {{3, "PI=10"}};
    SettingsValues settings;
    settings.DefaultOptions[3] = "LM=1";
    settings.DefaultOptions[4] = "TL";
    ApplyRunSettings(changes, settings);
    EXPECT_EQ(settings.ProjectPath, "/data/other");
    EXPECT_EQ(settings.DefaultOptions[3], "PI=10");
    EXPECT_EQ(settings.DefaultOptions[4], "TL");
    EXPECT_EQ(settings.SettingsChanged, 0);
    changes.SettingsChanged = true;
    ApplyRunSettings(changes, settings);
    EXPECT_NE(settings.SettingsChanged, 0);
    EXPECT_TRUE(RunSettingsChanges{}.Empty());
}

TEST_F(RunStateTest, AnExceptionThatEscapesAProcedureEndsTheRunAsItsError) {
    const std::string shopData = project.File("Shop.dat");
    struct Case {
        const char* name;
        std::function<void()> fault;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"thrown by the routine", [] { throw std::runtime_error("the table is too wide"); },
         "Procedure 1 failed: the table is too wide"},
        // A part of a split pass throws on its thread; the pass hands it on.
        {"thrown on a part of a split data pass",
         [shopData] {
             int parts = 0;
             RunSplitDataPass(
                 shopData, 2, [&parts](int made) { parts = made; },
                 [&parts](int part, DataFileReader&) {
                     EXPECT_EQ(parts, 2);
                     if (part == parts - 1) throw std::length_error("a value list grew too long");
                 },
                 SplitDataPassHooks{});
         },
         "Procedure 1 failed: a value list grew too long"},
    };
    for (const Case& c : cases) {
        frontEnd.events.clear();
        RunState state;
        onRoutine = [&](RunContext&) { c.fault(); };
        const RunReport report = RunOnWorker("STUDY Shop\nLIST ID\n..\nSTUDY Shop\nLIST ID\n..\n", state);
        EXPECT_EQ(report.End, RunEnd::Failed) << c.name;
        EXPECT_EQ(report.Failure, c.failure) << c.name;
        EXPECT_EQ(Events("message"), (std::vector<std::string>{"message Run Error: " + c.failure})) << c.name;
        EXPECT_EQ(Events("routine").size(), 1u) << c.name;
        // The next run starts clean.
        onRoutine = nullptr;
        RunState next;
        EXPECT_EQ(RunOnWorker("STUDY Shop\nLIST ID\n..\n", next).End, RunEnd::Completed) << c.name;
    }
}

} // namespace
