#include "support/state/ProgramState.h"

#include "analysis/interpreter/CompilerEnvironment.h"
#include "analysis/interpreter/DataPassState.h"
#include "analysis/interpreter/QuickCodebooks.h"
#include "analysis/options/ProcedureTextHelpers.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Platform.h"
#include "design/codebook/CodebookObserver.h"
#include "search/SearchHistory.h"
#include "startup/DialogRules.h"
#include "startup/SecretStore.h"
#include "startup/ServerProfiles.h"
#include "startup/Settings.h"
#include "startup/StartupRules.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "study/DataRecords.h"

void ResetProgramState() {
    // The quick codebooks are files of the run: they go before the state
    // that lists them.
    DeleteTempFiles();
    SetStudyMergeHandler({});
    compiler_env::BindResultsWriter(nullptr);
    ResetDataPass();
    ResetSelectedProcedures();
    ResetProcedureState();
    ResetCodebookEdits();
    ResetServerProfiles();
    ResetSecretStore();
    ResetSettings();
    ResetStartup();
    DialogUnits() = DialogUnitState{};
    ResetDataBlocks();
    ResetCodebookIo();
    ResetCodebook();
    ResetMessageChannels();
    SetHelpFilePath("");
    ResetHistories();
}
