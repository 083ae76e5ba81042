#include "analysis/run/RunState.h"

RunState::RunState()
    : codebook_(std::make_unique<CodebookTables>(Codebook())), codebookIo_(CodebookIo()),
      settings_(Settings()), settingsFile_(SettingsFile()),
      procedure_(std::make_unique<ProcedureState>(::Procedure())),
      dataPass_(std::make_unique<DataPassState>()), selection_(SelectedProcedures()),
      dataBlocks_(std::make_unique<DataBlockState>()), messages_(Messages()), errors_(Errors()) {
    // What the data pass's caller set (the sort's memory, a fixed seed, the
    // reference reading) holds for the run; the hooks are the run's own.
    const DataPassState& program = DataPass();
    dataPass_->SortMemoryBudget = program.SortMemoryBudget;
    dataPass_->FixedSeedGiven = program.FixedSeedGiven;
    dataPass_->FixedSeed = program.FixedSeed;
    dataPass_->ReadProgramPerRecord = program.ReadProgramPerRecord;
    dataBlocks_->LockWaitMilliseconds = DataBlocks().LockWaitMilliseconds;
}

RunState::~RunState() = default;

RunStateBinding::RunStateBinding(RunState& state)
    : codebook_(*state.codebook_), codebookIo_(state.codebookIo_), settings_(state.settings_),
      settingsFile_(state.settingsFile_), procedure_(*state.procedure_), dataPass_(*state.dataPass_),
      selection_(state.selection_), dataBlocks_(*state.dataBlocks_), messages_(state.messages_),
      errors_(state.errors_) {}
