#pragma once
// What one run of procedures hands every procedure routine: the procedure
// state, a read-only view of the codebook, the run's own copy of the
// settings, the results writer, the run's error sink and run control (a stop
// flag and progress). A routine reads and writes only through its context,
// so it can run on a worker thread while the program's settings stay as the
// user left them: print options change the run's copy, and only values
// marked permanent ("!") reach the program's settings, through the run loop
// (EndProcedurePrintSettings).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "analysis/options/PrintOptions.h"
#include "analysis/output/ResultsWriter.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/TaskControl.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

// The run's error sink: ErrorFlag -1 with ErrorMessage when a procedure
// failed.
struct RunErrors {
    int ErrorFlag = 0;
    std::string ErrorMessage;

    void Fail(std::string message) {
        ErrorFlag = -1;
        ErrorMessage = std::move(message);
    }
    bool Failed() const { return ErrorFlag != 0; }
    void Clear() {
        ErrorFlag = 0;
        ErrorMessage.clear();
    }
};

// Where a run is: procedure n of m, records read in the current pass.
struct RunProgress {
    int Procedure = 0;
    int ProcedureCount = 0;
    int64_t RecordsRead = 0;
};
// Called on the thread that runs the procedures; a front end hands the
// figures over to its own thread.
using ProgressCallback = std::function<void(const RunProgress&)>;

// Stopping a run and following it. RequestStop may be called from any
// thread; the run tests StopRequested between records and procedures. The
// stop flag is the one every long job has (base/TaskControl.h).
class RunControl : public StopControl {
public:
    void SetProgressCallback(ProgressCallback callback);
    void ReportProcedure(int procedure, int procedureCount);
    void ReportRecords(int64_t recordsRead);
    RunProgress Progress() const;

private:
    mutable std::mutex mutex_;
    RunProgress progress_;
    ProgressCallback callback_;
};

// What a command's first pass keeps for its later passes, so that one scan
// of the data serves every table of the command (see RunContext::Held).
struct HeldPassData {
    virtual ~HeldPassData() = default;
};

class RunContext {
public:
    // A run over `procedure` and `codebook` (both must outlive it) with a
    // copy of `settings` taken now; `loginName` names the user's results
    // files.
    RunContext(ProcedureState& procedure, const CodebookTables& codebook, const SettingsValues& settings,
               std::string loginName);
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    ProcedureState& Procedure;
    const CodebookTables& Codebook;
    // The run's settings: a copy taken at the start of the run. Print options
    // change it for one procedure; the program's settings never change here.
    SettingsValues Settings;
    // The run's print state (saved print settings, permanent changes).
    PrintRunState PrintRun;
    // Writes into this run's results; reads this run's Settings.
    ResultsWriter Writer;
    RunErrors Errors;
    RunControl Control;
    // Kept by the first pass of a command for the passes after it. The run
    // loop drops it before and after each procedure; a procedure takes only
    // its own kind and checks that it still fits the data file and tables.
    std::unique_ptr<HeldPassData> Held;

    bool StopRequested() const { return Control.StopRequested(); }
    // The procedure's heading, title and footnote texts into the writer,
    // from the procedure state as the compiler left it.
    void TakePageTexts();
};

// A procedure routine: reads its options and data, writes its results
// through the context's writer and reports failures to its error sink.
using ProcedureRoutine = std::function<void(RunContext&)>;

// The procedure's heading, title and footnote texts.
PageTexts PageTextsOf(const ProcedureState& procedure);

// The print options of the procedure being run (its ProcedureOptions) for
// this run: the run's settings take them for this procedure, a PG option
// sets the writer's PageNumber and EC its EcologyFlag.
PrintOptions ParsePrintOptions(RunContext& run);

// The silent load of the Options dialog every procedure makes before it
// runs, with its own procedure code (the table's code, such as "FR"): checks
// and normalises the procedure's ProcedureOptions and stores the settings
// marked "!" as the procedure's defaults, in the run's settings.
void LoadOptionsDialogSilently(RunContext& run, std::string procedureCode);

// After each procedure (the run loop): the run's print settings go back to
// the user's values, and what options marked "!" changed (print settings
// and the procedures' stored defaults) is written into `programSettings`
// (the program's settings) as well.
void EndProcedurePrintSettings(RunContext& run, SettingsValues& programSettings);
