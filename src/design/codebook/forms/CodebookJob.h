#pragma once
// A codebook save run on a window's worker (forms/TaskRunner.h): the job
// works on copies of the program's codebook tables, codebook-file context,
// edit state (without its observers) and settings, bound to its thread,
// while the window's thread keeps showing the program's own. When the job
// has ended, PutBack makes the job's codebook the program's.

#include <memory>

#include "base/ThreadBound.h"
#include "design/codebook/CodebookObserver.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

class CodebookJobState {
public:
    // Copies the calling thread's state (the window's thread).
    CodebookJobState();
    CodebookJobState(const CodebookJobState&) = delete;
    CodebookJobState& operator=(const CodebookJobState&) = delete;

    // On the window's thread after the job: the codebook tables, their file
    // context and the layout-change flag become the program's; of the
    // settings, the project folder (the one a save changes).
    void PutBack() const;

    // Binds the copies to the calling thread (the worker) for its life.
    class Binding {
    public:
        explicit Binding(CodebookJobState& state);

    private:
        ThreadBinding<CodebookTables> tables_;
        ThreadBinding<CodebookContext> io_;
        ThreadBinding<CodebookEditState> edits_;
        ThreadBinding<SettingsValues> settings_;
    };

private:
    std::unique_ptr<CodebookTables> tables_;
    CodebookContext io_;
    CodebookEditState edits_;
    SettingsValues settings_;
};
