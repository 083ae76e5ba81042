#pragma once
// The run loop: runs procedures of a procedure text to results. First every
// chosen procedure is compiled in a syntax-test pass; a syntax error stops
// the run before anything is processed. Then each procedure is compiled
// again, once per pass, its data commands run through the data preparation
// pass, its routine writes its results document, the front end shows it (in
// a batch run to a file it is appended to the batch results file), saved
// variables are offered for merging, and the print settings its options
// changed go back. At the end the batch results file is finished and a RUN
// command's procedure file runs next.
//
// The run owns its state: run with a RunState (analysis/run/RunState.h), it
// compiles and reads into its own codebook tables, procedure state and data
// pass, with its own copy of the settings and its own message and error
// channels, on whatever thread runs it. Routines get a RunContext with a
// copy of the run's settings; what print options marked "!" and the stored
// defaults change comes back in the report (SettingsChanges) for the thread
// that owns the program's settings to apply. An exception that escapes a
// procedure ends the run as failed, with its text as the run's error.
//
// What the analysis window's Run command does before a run (writing a
// changed codebook and the settings, saving the procedure text, the run
// dialog) is its own; SaveProcedureTextForRun does the saving.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/run/ProcedureRoutines.h"
#include "analysis/run/RunDialogModel.h"
#include "analysis/run/RunFrontEnd.h"
#include "analysis/run/RunState.h"
#include "base/SafeFile.h"

struct RunRequest {
    std::string ProcedureText; // procedures separated by ".." lines, lines by line feeds
    std::string ProcedureFile; // where the text comes from (for reports); may be empty
    RunChoices Choices;        // range, mode, output, batch file, page numbering
};

enum class RunEnd {
    NothingToRun,  // an empty text
    SyntaxError,   // a procedure failed the syntax test; nothing was processed
    SyntaxCorrect, // test only, and every procedure passed
    Completed,     // every procedure was processed (some may have failed: ProcedureFailures)
    Stopped,       // a stop request ended the run
    Failed,        // the run could not go on (a file of its own, an error that escaped)
};

struct RunSyntaxError {
    std::string File;  // the procedure file (a chained one, or the request's)
    int Procedure = 0; // its number in the file
    int Line = 0;      // line of the file, from 1 (0: no line)
    std::string Message;
};

// What a run changed for good in the program's settings.
struct RunSettingsChanges {
    std::vector<PermanentPrintChanges> Print;                // options marked "!", in run order
    std::vector<std::pair<int, std::string>> DefaultOptions; // stored defaults (procedure, options)
    std::string ProjectPath;                                 // a RUN command's folder
    bool SettingsChanged = false;                            // the settings file needs writing

    bool Empty() const {
        return Print.empty() && DefaultOptions.empty() && ProjectPath.empty() && !SettingsChanged;
    }
};

// Applies a run's changes to `settings` (the program's, on its own thread).
void ApplyRunSettings(const RunSettingsChanges& changes, SettingsValues& settings);

struct RunReport {
    RunEnd End = RunEnd::Completed;
    std::optional<RunSyntaxError> SyntaxError;
    std::string Failure;                        // why the run failed
    std::vector<std::string> Notices;           // procedures that gave no results
    std::vector<std::string> BatchResultsFiles; // finished batch results files, in order
    int ProceduresProcessed = 0;
    // Procedures that could not go on: each ended its results with the
    // reason, and the run went on with the next one.
    std::vector<std::string> ProcedureFailures;
    RunSettingsChanges SettingsChanges;
};

class RunController {
public:
    // `routines` is the dispatch table (tests give their own).
    explicit RunController(RunFrontEnd& frontEnd,
                           const std::vector<ProcedureRoutineEntry>& routines = ProcedureRoutineTable());

    // Runs the request; returns when the run (and any chained run) is over.
    // Without a RunState the run works on the calling thread's state.
    RunReport Run(const RunRequest& request);
    // Runs the request on `state`, bound to the calling thread for the run.
    RunReport Run(const RunRequest& request, RunState& state);

    // From any thread: the run stops at its next test point, as the Stop
    // button does.
    void RequestStop();

private:
    struct Session;
    void RunText(const RunRequest& request, RunReport& report);
    void EndRunAfterException(RunReport& report, const std::string& what);
    bool SyntaxTestPass(Session& session);
    bool ProcessProcedure(Session& session, int number);
    bool RunPasses(Session& session, int number);
    bool Dispatch(Session& session, int number);
    bool ShowAndOffer(Session& session, int number);
    bool OfferMerge(Session& session);
    FileResult WriteNotAvailable(Session& session, const std::string& message);
    void ProcedureFailed(Session& session, const std::string& reason, const std::string& note);
    FileResult EndResultsWith(Session& session, const std::string& reason);
    static bool Fail(RunReport& report, const std::string& message);

    const ProcedureRoutineEntry* FindRoutine(int type) const;

    RunFrontEnd& frontEnd_;
    const std::vector<ProcedureRoutineEntry>& routines_;
    std::mutex contextMutex_;
    RunContext* context_ = nullptr; // the run in progress (innermost of a chain)
    std::atomic<bool> stopPending_{false};
    std::set<std::string> chain_; // procedure files of the running chain
};

// The number of procedures of a procedure text, as the run dialog counts
// them: each ends with a ".." line, and a last one without it counts too.
int CountProcedures(std::string_view text);

// The user's results document: the project folder, the login name and
// ".rtf"; empty when the login name is no safe file name.
std::string UserResultsPath(const std::string& projectPath, const std::string& loginName);

// Saves the procedure text before a run (the analysis window's Run command):
// to `procedureFilePath`, or to the user's own procedure file in the project
// folder when the text has no file of its own. When `toplineBackupPath` is
// given and the file exists, the old file is first renamed to it. The
// file's path, or the failure (the run does not start).
struct ProcedureSave {
    FileResult Result;
    std::string Path;
    bool OwnFile = false; // saved to its own file (the text counts as unchanged)
};
// Procedure files are written with CR LF line ends, whatever ends the
// editor's lines have (a lone LF, CR LF).
std::string ProcedureFileContents(std::string_view text);

ProcedureSave SaveProcedureTextForRun(const std::string& text, const std::string& procedureFilePath,
                                      const std::string& toplineBackupPath, const std::string& projectPath,
                                      const std::string& loginName);
