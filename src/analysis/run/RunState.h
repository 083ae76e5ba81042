#pragma once
// What a run owns while it runs: its own codebook tables and codebook-file
// context, a copy of the settings, the procedure state, the data pass, the
// procedure selection, the data-block buffer and the message and error
// channels. Bound to the run's thread (RunStateBinding), these are what the
// program-wide accessors (Codebook(), Settings(), Procedure(), DataPass(),
// Errors(), Messages() ...) give on that thread, while every other thread
// (the user-interface thread) keeps the program's: a window may read its
// variable list or open a study while a procedure runs.
//
// Make the RunState on the thread that owns the program's state (it copies
// that state), bind it on the run's thread for the length of the run, and
// apply the run's settings changes (RunReport::SettingsChanges,
// ApplyRunSettings) on the first thread once the run is over.

#include <memory>

#include "analysis/interpreter/DataPassState.h"
#include "analysis/options/ProcedureTextHelpers.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/Platform.h"
#include "base/ThreadBound.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "study/DataRecords.h"

class RunState {
public:
    // Copies the calling thread's state: the codebook tables, the settings
    // and the procedure state the compiler starts from; the data pass keeps
    // only what its caller set.
    RunState();
    ~RunState();
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

    CodebookTables& Tables() { return *codebook_; }
    SettingsValues& RunSettings() { return settings_; }
    ProcedureState& Procedure() { return *procedure_; }

private:
    friend class RunStateBinding;
    std::unique_ptr<CodebookTables> codebook_;
    CodebookContext codebookIo_;
    SettingsValues settings_;
    SettingsFileState settingsFile_;
    std::unique_ptr<ProcedureState> procedure_;
    std::unique_ptr<DataPassState> dataPass_;
    ProcedureSelection selection_;
    std::unique_ptr<DataBlockState> dataBlocks_;
    MessageChannel messages_;
    ErrorChannel errors_;
};

// Binds a run's state to the calling thread for the life of the object.
class RunStateBinding {
public:
    explicit RunStateBinding(RunState& state);
    RunStateBinding(const RunStateBinding&) = delete;
    RunStateBinding& operator=(const RunStateBinding&) = delete;

private:
    ThreadBinding<CodebookTables> codebook_;
    ThreadBinding<CodebookContext> codebookIo_;
    ThreadBinding<SettingsValues> settings_;
    ThreadBinding<SettingsFileState> settingsFile_;
    ThreadBinding<ProcedureState> procedure_;
    ThreadBinding<DataPassState> dataPass_;
    ThreadBinding<ProcedureSelection> selection_;
    ThreadBinding<DataBlockState> dataBlocks_;
    ThreadBinding<MessageChannel> messages_;
    ThreadBinding<ErrorChannel> errors_;
};
