/*
 * Snapshots the program's codebook state for a job, lends the copies to the worker through
 * Binding, and copies the results back once the job has ended.
 */
#include "design/codebook/forms/CodebookJob.h"

CodebookJobState::CodebookJobState()
    : tables_(std::make_unique<CodebookTables>(Codebook())), io_(CodebookIo()), settings_(Settings()) {
    // The observers are windows: the worker tells none of them.
    edits_.OldFieldsDropped = CodebookEdits().OldFieldsDropped;
}

void CodebookJobState::PutBack() const {
    Codebook() = *tables_;
    CodebookIo() = io_;
    CodebookEdits().OldFieldsDropped = edits_.OldFieldsDropped;
    // The other settings stay as the window's thread has them now.
    Settings().ProjectPath = settings_.ProjectPath;
}

CodebookJobState::Binding::Binding(CodebookJobState& state)
    : tables_(*state.tables_), io_(state.io_), edits_(state.edits_), settings_(state.settings_) {}
