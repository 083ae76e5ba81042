#pragma once
// A project folder with the Shop study, the settings of a new user (the
// program's template), a front end that records what the run asks of it and
// a dispatch table of scripted routines that record their calls.
//
// Shop: 1 ID N3, 2 AGE N2, 3 SEX N1, 4 CITY A8, 5 INCOME N5.1, 6 SCORE N3,
// 7 NAME A12; twelve records.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "analysis/run/ProcedureRoutines.h"
#include "analysis/run/RunController.h"
#include "analysis/run/RunFrontEnd.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

class RecordingFrontEnd : public RunFrontEnd {
public:
    void Status(const std::string& caption) override { events.push_back("status " + caption); }
    int Message(const std::string& text, const std::string& title, int style) override;
    void Notice(const std::string& text) override { events.push_back("notice " + text); }
    void SelectText(int64_t start, int64_t end) override {
        selectedStart = start;
        selectedEnd = end;
    }
    bool ShowResults(const ShownResults& results) override;
    void ShowPrediction(int window) override { events.push_back("prediction " + std::to_string(window)); }
    bool LoadProcedureFile(const std::string& path, std::string& text) override;

    std::vector<std::string> events;
    std::deque<int> answers; // for Yes/No questions; No when empty
    std::set<int> quitAt;    // procedures whose results window is left with Quit
    std::vector<ShownResults> shown;
    int64_t selectedStart = -1;
    int64_t selectedEnd = -1;
    // Called when results are shown (before the answer is given).
    std::function<void(const ShownResults&)> onShow;
};

class RunTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A run of `text` with the scripted routines (or the real table).
    RunReport Run(const std::string& text, RunChoices choices);
    RunReport RunAll(const std::string& text, RunMode mode = RunMode::Interactive);
    RunChoices AllOf(const std::string& text, RunMode mode) const;

    // The events whose text starts with `prefix`.
    std::vector<std::string> Events(const std::string& prefix) const;
    // A results document holding `text` for the procedure being run.
    static void WriteResults(RunContext& run, const std::string& text);
    // What `unrtf --text` reads from an RTF file (its exit status in `status`).
    static std::string UnrtfText(const std::string& path, int* status = nullptr);
    std::string UserResults() const { return project.File("analyst.rtf"); }

    TempDir home;
    TempDir project;
    ScopedEnv homeEnv{std::optional<std::string>(home.Path())};
    ScopedEnv shareEnv{"ORVALIS_SHARE_DIR", std::optional<std::string>(ORVALIS_SHARE_DIR)};
    ScopedEnv storeEnv{"ORVALIS_SECRET_STORE", std::optional<std::string>("file")};
    ScopedPlatform platform;
    RecordingFrontEnd frontEnd;
    // Called by every scripted routine after it has recorded its call.
    std::function<void(RunContext&)> onRoutine;
    std::vector<ProcedureRoutineEntry> routines;
    bool realRoutines = false;
    RunController* controller = nullptr;
};
