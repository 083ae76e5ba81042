/*
 * Carries a run's progress, settings and print options between the running procedure, the threads
 * that follow it and the program. ParsePrintOptions and LoadOptionsDialogSilently work on the
 * run's own settings and the writer's page number; after the procedure, EndProcedurePrintSettings
 * restores the former and passes the permanent changes on. The progress figures and the callback
 * share one mutex.
 */
#include "analysis/procedure/RunContext.h"

#include <utility>

#include "analysis/options/OptionsEngine.h"
#include "base/NumberText.h"

void RunControl::SetProgressCallback(ProgressCallback callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    callback_ = std::move(callback);
}

// RecordsRead returns to 0 in the same locked step, so no reader sees a new procedure with the old
// count. The callback runs on copies after the lock is released: if it called Progress() under the
// lock, it would lock a non-recursive mutex twice.
void RunControl::ReportProcedure(int procedure, int procedureCount) {
    ProgressCallback callback;
    RunProgress now;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        progress_.Procedure = procedure;
        progress_.ProcedureCount = procedureCount;
        progress_.RecordsRead = 0;
        callback = callback_;
        now = progress_;
    }
    if (callback) callback(now);
}

void RunControl::ReportRecords(int64_t recordsRead) {
    ProgressCallback callback;
    RunProgress now;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        progress_.RecordsRead = recordsRead;
        callback = callback_;
        now = progress_;
    }
    if (callback) callback(now);
}

RunProgress RunControl::Progress() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return progress_;
}

// PrintRun and Writer are built from the member Settings, not the parameter, so they follow the
// run's copy. Settings must therefore stay declared before both: members are initialised in order
// of declaration.
RunContext::RunContext(ProcedureState& procedure, const CodebookTables& codebook,
                       const SettingsValues& settings, std::string loginName)
    : Procedure(procedure), Codebook(codebook), Settings(settings), PrintRun(StartPrintRun(Settings)),
      Writer(Settings, std::move(loginName)) {}

void RunContext::TakePageTexts() {
    Writer.SetPageTexts(PageTextsOf(Procedure));
}

PageTexts PageTextsOf(const ProcedureState& procedure) {
    return PageTexts{procedure.HeadingText, procedure.ProcedureTitle, procedure.FootnoteText};
}

PrintOptions ParsePrintOptions(RunContext& run) {
    ResultsWriterState& w = run.Writer.State();
    PrintOptions print =
        ::ParsePrintOptions(run.Procedure.ProcedureOptions, w.PageNumber, run.Settings, run.PrintRun);
    // PG takes whole pages; a number past the page counter's range stops there.
    w.PageNumber = CLngClamped(Fix(print.firstPageNumber));
    w.EcologyFlag = print.ecologyFlag;
    return print;
}

void LoadOptionsDialogSilently(RunContext& run, std::string procedureCode) {
    int32_t pageNumber = run.Writer.State().PageNumber;
    ::LoadOptionsDialogSilently(run.Settings, procedureCode, run.Procedure.ProcedureOptions, pageNumber);
    run.Writer.State().PageNumber = pageNumber;
}

void EndProcedurePrintSettings(RunContext& run, SettingsValues& programSettings) {
    RestorePrintSettings(run.Settings, run.PrintRun);
    ApplyPermanentPrintChanges(TakePermanentPrintChanges(run.PrintRun), programSettings);
    // Stored defaults change in the run's copy only through settings marked
    // "!" (the silent Options load).
    bool defaultsChanged = false;
    for (int k = 1; k <= kProcedureDefaultCount; ++k) {
        const auto i = static_cast<size_t>(k);
        if (run.Settings.DefaultOptions[i] != programSettings.DefaultOptions[i]) {
            programSettings.DefaultOptions[i] = run.Settings.DefaultOptions[i];
            defaultsChanged = true;
        }
    }
    // The mark is set here but never cleared, so one left by an earlier procedure stays.
    if (defaultsChanged || run.Settings.SettingsChanged != 0) programSettings.SettingsChanged = -1;
}
