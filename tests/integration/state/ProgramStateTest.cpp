// ResetProgramState leaves no module's program-wide state behind.

#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/interpreter/CompilerEnvironment.h"
#include "analysis/interpreter/DataPassState.h"
#include "analysis/options/ProcedureTextHelpers.h"
#include "analysis/output/ResultsWriter.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Platform.h"
#include "design/codebook/CodebookObserver.h"
#include "startup/DialogRules.h"
#include "startup/SecretStore.h"
#include "startup/ServerProfiles.h"
#include "startup/Settings.h"
#include "startup/StartupRules.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "study/DataRecords.h"
#include "support/PlatformDoubles.h"
#include "support/TempDir.h"
#include "support/state/ProgramState.h"

TEST(ProgramState, OneResetPutsEveryModuleBack) {
    ScopedPlatform platform;
    TempDir dir;
    CodebookObserver observer;
    FileSecretStore secrets(dir.File("secrets"));

    Codebook().VarNames[3] = "AGE";
    Codebook().VarCount = 3;
    CodebookIo().ProjectPath = "/somewhere";
    DataBlocks().LockWaitMilliseconds = 7;
    Settings().ProjectPath = "/somewhere";
    SettingsFile().LoginName = "anna";
    InstallSecretStore(&secrets);
    ServerProfiles().Password = "secret";
    RegisterCodebookObserver(&observer);
    CodebookEdits().OldFieldsDropped = -1;
    Procedure().VariableCount = 12;
    Procedure().QuickCodebookFolder = dir.File("quick");
    std::filesystem::create_directory(Procedure().QuickCodebookFolder);
    SelectedProcedures().ProcedureCount = 4;
    Startup().CommandLineFile = "Survey.cod";
    DialogUnits().MeasurementUnit = kUnitCentimetres;
    const SettingsValues runSettings;
    ResultsWriter writer(runSettings);
    compiler_env::BindResultsWriter(&writer);
    DataPass().LetCount = 2;
    SetStudyMergeHandler([](const std::string&, bool) {});
    Errors().ErrorFlag = -1;
    Errors().ErrorMessage = "left over";
    Messages().MessageText = "left over";

    ResetProgramState();

    EXPECT_EQ(Codebook().VarNames[3], "");
    EXPECT_EQ(Codebook().VarCount, 0);
    EXPECT_EQ(CodebookIo().ProjectPath, "");
    EXPECT_EQ(DataBlocks().LockWaitMilliseconds, DataBlockState{}.LockWaitMilliseconds);
    EXPECT_EQ(Settings().ProjectPath, "");
    EXPECT_EQ(SettingsFile().LoginName, SettingsFileState{}.LoginName);
    EXPECT_NE(&Secrets(), &secrets);
    EXPECT_EQ(ServerProfiles().Password, "");
    EXPECT_TRUE(CodebookEdits().Observers.empty());
    EXPECT_EQ(CodebookEdits().OldFieldsDropped, 0);
    EXPECT_EQ(Procedure().VariableCount, 0);
    EXPECT_EQ(Procedure().QuickCodebookFolder, "");
    EXPECT_FALSE(std::filesystem::exists(dir.File("quick"))) << "the run's quick codebook folder is removed";
    EXPECT_EQ(SelectedProcedures().ProcedureCount, 0);
    EXPECT_EQ(Startup().CommandLineFile, "");
    EXPECT_EQ(DialogUnits().MeasurementUnit, kUnitInches);
    // The compiler no longer numbers the pages of a writer of an earlier run.
    writer.State().PageNumber = 9;
    compiler_env::SetPageNumber(1);
    EXPECT_EQ(writer.State().PageNumber, 9);
    EXPECT_EQ(DataPass().LetCount, 0);
    EXPECT_EQ(Errors().ErrorFlag, 0);
    EXPECT_EQ(Errors().ErrorMessage, "");
    EXPECT_EQ(Messages().MessageText, "");
    // The merge falls back to the refusal of a program without a merge.
    EXPECT_FALSE(CallStudyMerge("S", false));
    EXPECT_EQ(Errors().ErrorMessage, "Merge not performed.");
    // The platform's scripted services stay installed.
    EXPECT_EQ(Platform().messages, &platform.messages);
}
