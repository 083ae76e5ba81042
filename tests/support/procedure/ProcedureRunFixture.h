#pragma once
// What every test that runs a procedure through its run context sets up: a
// project folder, the run settings of the procedure tests (Courier New at 10
// points, letter paper with one-inch margins, no spacer, numbered pages, the
// shipped heading and footnote files), the platform doubles with a
// fixed-width measurer, and the program state reset around each test.
//
// The procedure state, codebook and settings a run is made from are the
// test's own, or the program-wide ones for a test that reads its codebook
// from a file (ReadCodeBook fills the program's tables). A test changes them
// before it starts a run; the run takes a copy of the settings.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/procedure/ProcedureState.h"
#include "analysis/procedure/RunContext.h"
#include "base/TextMeasurer.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

enum class RunStateHome { Test, Program };

// The settings the procedure tests run with, their results going into
// `projectPath`.
void UseProcedureTestSettings(SettingsValues& settings, const std::string& projectPath);

// A variable of a small test study.
struct StudyVariable {
    StudyVariable(std::string name, std::string format, int start, std::string question,
                  std::string labels = "")
        : name(std::move(name)), format(std::move(format)), start(start), question(std::move(question)),
          labels(std::move(labels)) {}
    std::string name;
    std::string format;
    int start = 0;
    std::string question;
    std::string labels;
};

class ProcedureRunTest : public ::testing::Test {
protected:
    explicit ProcedureRunTest(RunStateHome home = RunStateHome::Test);
    ~ProcedureRunTest() override;

    void SetUp() override;
    void TearDown() override;

    // A new run of the user "analyst" over the state as it is now, with the
    // heading and footnote templates loaded.
    RunContext& NewRun();
    // The user's results document and graph file as they are now (empty when
    // missing).
    void ReadResults();
    // The study's variables, numbered from 1, each its own original number.
    void DefineVariables(const std::vector<StudyVariable>& variables);

    bool Has(std::string_view piece) const { return rtf.find(piece) != std::string::npos; }
    static int Count(std::string_view text, std::string_view piece);
    // The graph file's blocks, each as its lines.
    std::vector<std::vector<std::string>> Blocks() const;

    ScopedEnv programFolder;
    ScopedPlatform platform;
    FixedWidthMeasurer measurer{100.0};
    TempDir project;

private:
    std::unique_ptr<SettingsValues> ownSettings_;
    std::unique_ptr<CodebookTables> ownCodebook_;
    std::unique_ptr<ProcedureState> ownProcedure_;

protected:
    SettingsValues& settings;
    CodebookTables* codebook;
    ProcedureState* procedure;
    std::unique_ptr<RunContext> run;
    std::string rtf;
    std::string graph;
};
