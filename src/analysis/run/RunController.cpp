/*
 * Turns one procedure text into results. Run guards the whole run and calls RunText, which puts a
 * RunContext and a Session on its stack, has SyntaxTestPass compile the chosen range, and then
 * sends each procedure through ProcessProcedure, RunPasses, Dispatch, ShowAndOffer and OfferMerge.
 * A false return climbs that chain and ends the run, while a procedure that merely fails is noted
 * by ProcedureFailed and returns true. These steps share the thread's ProcedureState and codebook
 * tables, so their order matters. Other threads reach a run through RequestStop, under
 * contextMutex_.
 */
#include "analysis/run/RunController.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "analysis/interpreter/CompilerEnvironment.h"
#include "analysis/interpreter/DataPassState.h"
#include "analysis/interpreter/DataPreparation.h"
#include "analysis/interpreter/ProcedureCompiler.h"
#include "analysis/interpreter/QuickCodebooks.h"
#include "analysis/interpreter/StudyMerge.h"
#include "analysis/options/ProcedureTextHelpers.h"
#include "analysis/output/ResultsWriter.h"
#include "analysis/run/BatchResults.h"
#include "analysis/run/ProcedureRoutines.h"
#include "base/MessageText.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/RtfText.h"
#include "base/TextHelpers.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

namespace {

// Procedure texts hold line feeds alone.
std::string EditorText(std::string_view text) {
    // A CR directly before an LF is skipped and the LF is copied on the next turn, while a lone CR
    // becomes an LF. So "a\r\nb\rc" gives "a\nb\nc", and every line end counts exactly once in
    // LineOf.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') continue;
            out += '\n';
            continue;
        }
        out += text[i];
    }
    return out;
}

int LineOf(std::string_view text, int64_t position) {
    const auto end = static_cast<size_t>(std::min<int64_t>(position, static_cast<int64_t>(text.size())));
    return 1 +
           static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

std::string ErrnoText(int number) {
    return std::strerror(number);
}

// A results document left from an earlier procedure would be shown again for
// a procedure that writes none.
bool RemoveStale(const std::string& path, std::string& error) {
    // An empty path means the run has no results document, so there is nothing to remove. A file
    // that does not exist (ENOENT) is as good as a removed one.
    if (path.empty()) return true;
    if (std::remove(path.c_str()) == 0 || errno == ENOENT) return true;
    error = "The results file " + path + " could not be removed: " + ErrnoText(errno);
    return false;
}

// The end of a procedure's print settings: the run's settings (Settings() on
// the run's thread) take what options marked "!" changed, and so does the
// report.
void RecordPermanentSettings(RunContext& run, RunSettingsChanges& changes) {
    SettingsValues& settings = Settings();
    if (!run.PrintRun.Permanent.Empty()) changes.Print.push_back(run.PrintRun.Permanent);
    // The copy has to be taken before EndProcedurePrintSettings, which may change the defaults:
    // comparing the two afterwards shows which procedures' defaults changed. Slot 0 is not
    // compared, as procedure numbers here start at 1.
    const auto before = settings.DefaultOptions;
    EndProcedurePrintSettings(run, settings);
    for (int k = 1; k <= kProcedureDefaultCount; ++k) {
        const auto i = static_cast<size_t>(k);
        if (settings.DefaultOptions[i] != before[i])
            changes.DefaultOptions.emplace_back(k, settings.DefaultOptions[i]);
    }
    if (settings.SettingsChanged != 0) changes.SettingsChanged = true;
}

} // namespace

void ApplyRunSettings(const RunSettingsChanges& changes, SettingsValues& settings) {
    // Both lists are replayed in the order the run recorded them, so a later change wins: the
    // pairs (3, "A") and (3, "B") leave "B" for procedure 3.
    for (const PermanentPrintChanges& print : changes.Print)
        ApplyPermanentPrintChanges(print, settings);
    for (const auto& [procedure, options] : changes.DefaultOptions)
        settings.DefaultOptions[static_cast<size_t>(procedure)] = options;
    // An empty path means that no chained file brought a folder of its own, and the settings keep
    // theirs.
    if (!changes.ProjectPath.empty()) settings.ProjectPath = changes.ProjectPath;
    // The flag is raised here and never lowered, so a change that was waiting to be written before
    // the run is not lost.
    if (changes.SettingsChanged) settings.SettingsChanged = -1;
}

// What one run (one procedure text) works with.
struct RunController::Session {
    // The request, the context and the report are references to objects of RunText or its callers,
    // so a Session must not outlive the RunText call that made it.
    const RunRequest& request;
    std::string text;
    int count = 0;
    RunContext& run;
    RunReport& report;
    // Stays empty until the syntax test has passed, and after that too when the login name gives
    // no file name. The methods below take empty as "no results document" and not as an error.
    std::string resultsPath;
    // The batch results file, put in place once at the end of the run.
    BatchResultsFile batch;
};

int CountProcedures(std::string_view text) {
    const std::string lines = EditorText(text);
    // LocateSelectedProcedures leaves its count in the shared selection. That is saved first and
    // put back afterwards, so counting does not disturb the selection the caller is working with.
    const ProcedureSelection saved = SelectedProcedures();
    LocateSelectedProcedures(lines, 0, 0);
    // A text of one or two characters is counted as one procedure and an empty one as none,
    // whatever the search left in the selection.
    const int count = lines.size() < 3 ? (lines.empty() ? 0 : 1) : SelectedProcedures().ProcedureCount;
    SelectedProcedures() = saved;
    return count;
}

std::string UserResultsPath(const std::string& projectPath, const std::string& loginName) {
    // The login name becomes part of a file name, so an unsuitable one gives an empty path, which
    // the run carries on with as a run without a results document.
    if (!IsSafeLoginName(loginName)) return {};
    return JoinPath(projectPath, loginName + ".rtf");
}

// Both arguments are kept as references, so the front end and the routine table must live at least
// as long as the controller.
RunController::RunController(RunFrontEnd& frontEnd, const std::vector<ProcedureRoutineEntry>& routines)
    : frontEnd_(frontEnd), routines_(routines) {}

const ProcedureRoutineEntry* RunController::FindRoutine(int type) const {
    // The first entry of a type wins if the table holds it twice. The result points into the
    // table; null means the type is not listed, which Dispatch turns into a "not available"
    // document.
    for (const ProcedureRoutineEntry& entry : routines_)
        if (entry.Type == type) return &entry;
    return nullptr;
}

void RunController::RequestStop() {
    // The lock keeps RunText from replacing context_ between the test and the call. stopPending_
    // remembers a request that arrives while no context is registered, and RunText passes it on
    // when it registers one.
    std::lock_guard<std::mutex> lock(contextMutex_);
    stopPending_ = true;
    if (context_) context_->Control.RequestStop();
}

RunReport RunController::Run(const RunRequest& request, RunState& state) {
    // The binding has to exist before the inner Run starts and until it returns, because that call
    // reaches its state through Procedure(), Codebook() and Settings() and not through a
    // parameter.
    RunStateBinding binding(state);
    return Run(request);
}

RunReport RunController::Run(const RunRequest& request) {
    RunReport report;
    // Leaves before EnterRunState, so no LeaveRunState is due on this path.
    if (request.ProcedureText.empty()) {
        frontEnd_.Message("There is nothing to run.", "Error", kStyleError);
        report.End = RunEnd::NothingToRun;
        return report;
    }
    chain_.clear();
    // A stop requested before this point belongs to no run and is forgotten; one that comes later
    // is kept for RunText.
    stopPending_ = false;
    ProcedureState& s = Procedure();
    // ShowAndOffer and OfferMerge act on these three flags. One left set by an earlier run would
    // show a prediction or offer a merge for files this run did not write.
    s.VerbatimCodingRun = 0;
    s.SavedVariablesWritten = 0;
    s.PredictFileWritten = 0;
    InstallStudyMerge();
    frontEnd_.EnterRunState();
    // No exception leaves the run: one that escapes a procedure (a part of a
    // split data pass included) ends the run as its error.
    try {
        RunText(request, report);
    } catch (const std::exception& e) {
        EndRunAfterException(report, e.what());
    } catch (...) {
        EndRunAfterException(report, "an unknown error");
    }
    ForgetWorkFileLines(Procedure());
    frontEnd_.LeaveRunState();
    // The stored caret counts from 1 and the front end's from 0: 41 becomes 40, and an unset 0
    // would become -1 and is raised to 0.
    frontEnd_.PlaceCaret(std::max<int64_t>(Procedure().ProcedureStartCaret - 1, 0));
    // The tables hold whatever codebook the run read last: no window may
    // take them for its study's codebook.
    Codebook().CodebookPath.clear();
    Codebook().CodebookChanged = 0;
    return report;
}

void RunController::EndRunAfterException(RunReport& report, const std::string& what) {
    {
        // An exception skips RunText's handBack, so its work is done here. The whole chain of runs
        // has been unwound, and the pointer, the writer binding and the hooks refer to contexts
        // that no longer exist. They are therefore set to null and not to an outer run.
        std::lock_guard<std::mutex> lock(contextMutex_);
        context_ = nullptr;
        stopPending_ = false;
    }
    compiler_env::BindResultsWriter(nullptr);
    DataPass().StopHook = nullptr;
    DataPass().ProgressHook = nullptr;
    DeleteTempFiles();
    const std::string message = "Procedure" + Str(Procedure().CurrentProcedure) + " failed: " + what;
    // Fail keeps the first reason it is given, so an earlier one is cleared to let the exception's
    // text become the run's error.
    report.Failure.clear();
    Fail(report, message);
    frontEnd_.Message(message, std::string(kRunErrorTitle), kStyleError);
}

// The first failure is taken as the cause, and later ones do not overwrite it. The result is false
// in every case, so a caller can record the failure and leave with one return statement.
bool RunController::Fail(RunReport& report, const std::string& message) {
    report.End = RunEnd::Failed;
    if (report.Failure.empty()) report.Failure = message;
    return false;
}

void RunController::RunText(const RunRequest& request, RunReport& report) {
    ProcedureState& s = Procedure();
    const RunChoices& c = request.Choices;
    // Declared before the Session, which holds a reference to it. A chained run makes its own
    // context in a nested call while this one stays alive underneath.
    RunContext run(s, Codebook(), Settings(), SettingsFile().LoginName);
    Session session{request,
                    EditorText(request.ProcedureText),
                    0,
                    run,
                    report,
                    {},
                    BatchResultsFile(request.Choices.batchResultsFile)};
    session.count = CountProcedures(session.text);
    if (!request.ProcedureFile.empty()) {
        // The canonical path is the key, so two spellings of one file match: /w/x/../a.pro and
        // /w/a.pro give the same key when x is a plain folder. If the path cannot be resolved, its
        // text as given is the key.
        std::error_code ec;
        const auto canonical = std::filesystem::weakly_canonical(request.ProcedureFile, ec);
        chain_.insert(ec ? request.ProcedureFile : canonical.string());
    }

    // The run's settings carry the run's choices.
    run.Settings.Mode = static_cast<int16_t>(c.mode);
    run.Settings.Output = static_cast<int16_t>(c.output);
    // Flags in the settings use -1 for on and 0 for off.
    run.Settings.PageNumbering = c.pageNumbering ? -1 : 0;
    run.Settings.BatchTimerInterval = static_cast<int16_t>(c.batchTimerInterval);
    run.Writer.State().PageNumber = c.pageNumber;
    run.Control.SetProgressCallback([this](const RunProgress& p) { frontEnd_.Progress(p); });

    // The run takes over the stop flag, the compiler's writer and the data
    // pass's hooks; a chained run hands them back when it ends.
    RunContext* outer = nullptr;
    {
        std::lock_guard<std::mutex> lock(contextMutex_);
        outer = context_;
        context_ = &run;
        // Under the same lock as RequestStop, so a request is seen either here as pending or by
        // the context just registered.
        if (stopPending_) run.Control.RequestStop();
    }
    compiler_env::BindResultsWriter(&run.Writer);
    DataPass().StopHook = [&run] { return run.StopRequested(); };
    DataPass().ProgressHook = [&run](const DataFileProgress& p) { run.Control.ReportRecords(p.records); };
    // Each return below this point has to call this first, or context_, the writer binding and the
    // hooks would keep pointing at a RunContext that dies with this call. For the outermost run
    // `outer` is null and everything is detached; for a chained run the calling run's context is
    // hooked up again.
    auto handBack = [&] {
        std::lock_guard<std::mutex> lock(contextMutex_);
        context_ = outer;
        compiler_env::BindResultsWriter(outer ? &outer->Writer : nullptr);
        if (outer) {
            DataPass().StopHook = [outer] { return outer->StopRequested(); };
            DataPass().ProgressHook = [outer](const DataFileProgress& p) {
                outer->Control.ReportRecords(p.records);
            };
        } else {
            DataPass().StopHook = nullptr;
            DataPass().ProgressHook = nullptr;
        }
    };

    // Whatever name stands here when the procedures are done is run next, so one left from before
    // must not survive into this run.
    s.RunChainFile.clear();
    // With three procedures, 2 to 3 passes and 2 to 4 is refused. A text with no procedures fails
    // for every range, because a last procedure of 0 lies below any allowed first one. This also
    // catches a chained file that holds nothing.
    if (c.firstProcedure < 1 || c.lastProcedure > session.count || c.firstProcedure > c.lastProcedure) {
        frontEnd_.Message(std::string(kBadProcedureRange), std::string(kRunErrorTitle), kStyleError);
        Fail(report, std::string(kBadProcedureRange));
        handBack();
        return;
    }
    s.TempFileCount = 0;
    if (!SyntaxTestPass(session)) {
        handBack();
        return;
    }
    // A test-only run ends here, before the RUN command's file is looked at, so a chained file is
    // not tested along with it.
    if (c.mode == RunMode::TestOnly) {
        frontEnd_.Message("All syntax is correct.", "Syntax Check", kStyleInformation);
        if (report.End == RunEnd::Completed) report.End = RunEnd::SyntaxCorrect;
        handBack();
        return;
    }

    // Processing pass.
    ResultsWriter& writer = run.Writer;
    if (!writer.LoadHeadingTemplates(run.Settings)) {
        // The writer has shown why.
        Fail(report, Errors().ErrorMessage);
        handBack();
        return;
    }
    session.resultsPath = UserResultsPath(run.Settings.ProjectPath, writer.LoginName());
    writer.State().OutputPath = session.resultsPath;
    writer.SetPrinterFont(run.Settings.ResultsFontName, run.Settings.ResultsFontSize);
    // A chained run usually starts at a later page and so adds to the list its predecessor began.
    // KeepTableOfContents spares the list for one run and is reset below.
    if (s.KeepTableOfContents == 0 && c.mode == RunMode::Batch && c.pageNumber == 1 && c.pageNumbering) {
        // A batch run from page 1 starts a new table of contents.
        const std::string list = writer.TableOfContentsListPath();
        if (!list.empty() && std::remove(list.c_str()) != 0 && errno != ENOENT) {
            const std::string text =
                "The table of contents " + list + " could not be removed: " + ErrnoText(errno);
            frontEnd_.Message(text, std::string(kRunErrorTitle), kStyleError);
            Fail(report, text);
            handBack();
            return;
        }
    }
    s.KeepTableOfContents = 0;
    s.BatchResultsFile = c.batchResultsFile;

    bool failed = false;
    for (int n = c.firstProcedure; n <= c.lastProcedure; ++n) {
        if (!ProcessProcedure(session, n)) {
            // ProcessProcedure also returns false for a stop, which leaves the loop but is not a
            // failure.
            failed = report.End == RunEnd::Failed;
            break;
        }
    }

    // Nothing half-written stays behind.
    if (writer.State().OutputFile) {
        writer.State().OutputFile.reset();
        writer.State().OutputStatus = FileResult{};
    }
    // Reached after a stop or a failure as well, so the results of the procedures appended so far
    // still end up in the batch results file.
    if (c.mode == RunMode::Batch && c.output == RunOutput::File && session.batch.Pending()) {
        frontEnd_.ShowPleaseWait(true);
        frontEnd_.Status("Formatting Batch File");
        if (FileResult r = session.batch.Finish(); !r) {
            frontEnd_.Message(r.Message, std::string(kRunErrorTitle), kStyleError);
            Fail(report, r.Message);
            failed = true;
        } else {
            report.BatchResultsFiles.push_back(c.batchResultsFile);
        }
    }

    // A RUN command's procedure file runs next, with the same choices.
    const std::string chainFile = s.RunChainFile;
    s.RunChainFile.clear();
    if (!failed && !chainFile.empty() && PathExists(chainFile)) {
        std::error_code ec;
        const auto canonical = std::filesystem::weakly_canonical(chainFile, ec);
        const std::string key = ec ? chainFile : canonical.string();
        std::string text;
        // chain_ keeps every file of the run until the next Run. If A runs B and B names A again,
        // A's key is found and the run ends as failed; without this test the two would call each
        // other without end.
        if (chain_.count(key) != 0) {
            const std::string message =
                "The RUN command chains back to " + chainFile + ", which is already running.";
            frontEnd_.Message(message, std::string(kRunErrorTitle), kStyleError);
            Fail(report, message);
        } else if (!frontEnd_.LoadProcedureFile(chainFile, text)) {
            const std::string message = "The procedure file " + chainFile + " cannot be read.";
            frontEnd_.Message(message, std::string(kRunErrorTitle), kStyleError);
            Fail(report, message);
        } else {
            std::string folder;
            std::string name;
            SplitPath(chainFile, folder, name);
            if (!folder.empty()) {
                // The next RunContext takes its settings from Settings(), so this has to happen
                // before the nested call: the chained file's results then go to its own folder.
                // The report carries the folder back to the program's settings.
                Settings().ProjectPath = folder;
                report.SettingsChanges.ProjectPath = folder;
            }
            RunRequest next;
            next.ProcedureText = text;
            next.ProcedureFile = chainFile;
            next.Choices = c;
            // The range chosen for the first file means nothing in the next one, so all of its
            // procedures run. The page number continues where this writer stopped.
            next.Choices.firstProcedure = 1;
            next.Choices.lastProcedure = CountProcedures(text);
            next.Choices.batchResultsFile = s.RunResultsFile;
            next.Choices.pageNumber = writer.State().PageNumber;
            // The nested run writes into the same report, so its notices and failures follow this
            // run's. It hands the hooks back to this run before this run hands them to its own
            // caller.
            RunText(next, report);
        }
    }
    handBack();
}

bool RunController::SyntaxTestPass(Session& session) {
    ProcedureState& s = Procedure();
    const RunChoices& c = session.request.Choices;
    for (int n = c.firstProcedure; n <= c.lastProcedure; ++n) {
        // A stop is used up here: the control and the pending flag are both cleared, so the
        // request does not also stop a later run.
        if (session.run.StopRequested()) {
            DeleteTempFiles();
            session.run.Control.ClearStop();
            stopPending_ = false;
            session.report.End = RunEnd::Stopped;
            return false;
        }
        frontEnd_.Status("Testing Procedure" + Str(n));
        session.run.Control.ReportProcedure(n, session.count);
        s.CurrentProcedure = n;
        ExtractProcedure(session.text);
        // The same CompileProcedure serves both sweeps, and this flag tells it that the procedure
        // is only being tested. It must be 0 again before processing.
        s.SyntaxTestPass = -1;
        s.PassCount = 0;
        int flag = 0;
        int64_t position = 0;
        std::string message;
        CompileProcedure(flag, position, message);
        if (flag != 0) {
            RunSyntaxError error;
            error.File = session.request.ProcedureFile;
            error.Procedure = n;
            error.Message = message;
            // The compiler gives either a position in the whole text or a line within the
            // procedure. A position marks the text from there to the end of its line, or to the
            // end of the text on the last line.
            if (position > 0) {
                error.Line = LineOf(session.text, position);
                const size_t lf = session.text.find('\n', static_cast<size_t>(position));
                frontEnd_.SelectText(position, lf == std::string::npos
                                                   ? static_cast<int64_t>(session.text.size())
                                                   : static_cast<int64_t>(lf));
            } else if (s.ErrorLine > 0) {
                error.Line = LineOf(session.text, s.ProcedureStart - 1) + s.ErrorLine - 1;
            }
            frontEnd_.Message(message, "Syntax Error", kStyleError);
            DeleteTempFiles();
            s.SyntaxTestPass = 0;
            session.report.SyntaxError = error;
            session.report.End = RunEnd::SyntaxError;
            return false;
        }
    }
    // The quick codebooks of the test pass go before processing starts.
    DeleteTempFiles();
    s.SyntaxTestPass = 0;
    return true;
}

bool RunController::ProcessProcedure(Session& session, int number) {
    ProcedureState& s = Procedure();
    RunContext& run = session.run;
    frontEnd_.Status("Processing Procedure" + Str(number));
    run.Control.ReportProcedure(number, session.count);
    s.CurrentProcedure = number;
    ExtractProcedure(session.text);
    s.SyntaxTestPass = 0;
    s.PassCount = 0;
    s.PassesDone = 0;

    bool ok = true;
    std::string error;
    // Without this, a document found later could be the previous procedure's. Everything below
    // that tests PathExists on the results path relies on it. If the old file cannot be removed,
    // the procedure is not processed and the run ends as failed.
    if (!RemoveStale(session.resultsPath, error)) {
        frontEnd_.Message(error, std::string(kRunErrorTitle), kStyleError);
        ok = Fail(session.report, error);
    }
    // Counts a command's first pass kept for its later passes serve that
    // command only.
    run.Held.reset();
    if (ok) ok = RunPasses(session, number);
    run.Held.reset();
    // Every procedure starts from the user's print settings; what options
    // marked "!" changed stays, in the run's settings and in its report.
    RecordPermanentSettings(run, session.report.SettingsChanges);
    if (run.StopRequested()) {
        {
            // Both marks of a stop are cleared under RequestStop's lock, so a new request cannot
            // fall between the two and be half erased.
            std::lock_guard<std::mutex> lock(contextMutex_);
            run.Control.ClearStop();
            stopPending_ = false;
        }
        // A failure recorded before the stop was noticed stays the outcome of the run.
        if (session.report.End != RunEnd::Failed) session.report.End = RunEnd::Stopped;
        return false;
    }
    // Counts a procedure that ended with a failure note too, because RunPasses returns true for
    // it; such procedures are told apart by ProcedureFailures.
    if (ok) ++session.report.ProceduresProcessed;
    return ok;
}

bool RunController::RunPasses(Session& session, int number) {
    ProcedureState& s = Procedure();
    RunContext& run = session.run;
    // Compiles and processes the procedure once per pass while PassCount stays above zero. The
    // result is false when the run itself cannot go on, for instance because a results file cannot
    // be written; a failed procedure still gives true.
    do {
        int flag = 0;
        int64_t position = 0;
        std::string message;
        CompileProcedure(flag, position, message);
        if (flag != 0) {
            // A MERGE or RUN that failed leaves nothing that could be run;
            // the next procedure still runs.
            ProcedureFailed(session, message, "Procedure" + Str(number) + " could not be run: " + message);
            if (!run.StopRequested() && !ShowAndOffer(session, number)) return false;
            break;
        }
        if (s.PassesDone != 0) break;
        if (!run.StopRequested()) {
            if (s.PassCount <= 1) {
                // The data preparation may point the procedure at a work study, so the study's own
                // codebook and data paths are put aside before it runs. Later passes must not
                // repeat this, or they would save the work study's paths; OfferMerge goes back to
                // these copies.
                s.CodebookPaths[1] = s.CodebookPaths[0];
                s.SavedDataPath = s.DataPath;
                ForgetWorkFileLines(s);
                s.SavedProcedureTitle = s.ProcedureTitle;
                run.Writer.SetClosingNotes({});
                if (s.NeedsDataPass != 0) {
                    // The notice below quotes ErrorMessage, so a text left from an earlier step
                    // must not be taken for the reason of this skip.
                    Errors().ErrorMessage.clear();
                    PrepareProcedureData(run);
                    // A skipped procedure's notice is its results document.
                    if (s.ProcedureType == kProcDataOnly && !run.StopRequested() &&
                        PathExists(session.resultsPath)) {
                        const std::string note =
                            "Procedure" + Str(number) + " was skipped: " + Errors().ErrorMessage;
                        frontEnd_.Notice(note);
                        session.report.Notices.push_back(note);
                    }
                }
            }
            // Nothing is left to dispatch or to show, so the pass loop ends without asking the
            // front end.
            if (s.ProcedureType == kProcNone) {
                s.PassCount = 0;
                break;
            }
            // A data-only procedure has no routine to call and goes straight on to being shown.
            if (s.ProcedureType != kProcDataOnly && !run.StopRequested() && !Dispatch(session, number))
                return false;
            if (!run.StopRequested() && !ShowAndOffer(session, number)) return false;
        }
        // A stop in the middle of a multi-pass procedure would otherwise compile and start the
        // next pass.
        if (run.StopRequested()) s.PassCount = 0;
    } while (s.PassCount > 0);
    return true;
}

bool RunController::Dispatch(Session& session, int number) {
    ProcedureState& s = Procedure();
    RunContext& run = session.run;
    const ProcedureRoutineEntry* entry = FindRoutine(s.ProcedureType);
    // A type that is missing from the table and one listed without a routine are treated alike:
    // the reader gets a document saying so, the report gets a notice, and the run continues. The
    // run fails only if that document cannot be written.
    if (entry == nullptr || !entry->Routine) {
        const std::string name = entry != nullptr ? std::string(entry->Name) : "type" + Str(s.ProcedureType);
        const std::string message = NotAvailableMessage(name);
        if (FileResult r = WriteNotAvailable(session, message); !r) {
            frontEnd_.Message(r.Message, std::string(kRunErrorTitle), kStyleError);
            return Fail(session.report, r.Message);
        }
        const std::string note = "Procedure" + Str(number) + ": " + message;
        frontEnd_.Notice(note);
        session.report.Notices.push_back(note);
        return true;
    }

    // The routine reads the procedure's codebook (the work study's after a
    // data pass) through its context.
    int16_t flag = 0;
    std::string message;
    ReadCodeBook(0, s.CodebookPaths[0], flag, message);
    if (flag != 0) {
        ProcedureFailed(session, message,
                        "Procedure" + Str(number) + " (" + std::string(entry->Name) + ") failed: " + message);
        return true;
    }
    // Set after the read, which fills the tables this name is stored in.
    Codebook().VarNames[0] = "RECORD";

    // Failed() is asked after the routine, so errors left from before have to be gone or they
    // would be blamed on this procedure.
    run.Errors.Clear();
    if (entry->Prepare) entry->Prepare(run);
    entry->Routine(run);
    // Notes a stopped routine did not print belong to no later procedure.
    run.Writer.SetClosingNotes({});
    if (run.Errors.Failed()) {
        // The reason is copied before the channel is cleared, because the document and the note
        // still need it.
        const std::string reason = run.Errors.ErrorMessage;
        run.Errors.Clear();
        ProcedureFailed(session, reason,
                        "Procedure" + Str(number) + " (" + std::string(entry->Name) + ") failed: " + reason);
    }
    return true;
}

// A procedure that cannot go on ends its results with the reason, what it
// printed before staying; the run goes on with the next procedure, and its
// report says which failed.
void RunController::ProcedureFailed(Session& session, const std::string& reason, const std::string& note) {
    // The note, which names the procedure, goes to the report and the front end; the bare reason
    // goes into the results document. If the document cannot be written, that is recorded as one
    // more failure and does not end the run.
    session.report.ProcedureFailures.push_back(note);
    frontEnd_.Failure(note);
    if (FileResult r = EndResultsWith(session, reason); !r) {
        session.report.ProcedureFailures.push_back(r.Message);
        frontEnd_.Failure(r.Message);
    }
}

FileResult RunController::EndResultsWith(Session& session, const std::string& reason) {
    ResultsWriter& writer = session.run.Writer;
    ResultsWriterState& w = writer.State();
    // Escaped once and used both for printing and for the search below, since a finished document
    // holds the reason in its RTF form.
    const std::string text = EscapeRtfMessage(reason);
    auto endWithReason = [&] {
        writer.EndLine();
        writer.PrintResults(text);
        writer.EndLine();
    };
    // A document the routine left open: what it printed stays.
    if (w.OutputFile) {
        if (w.OutputStatus) {
            endWithReason();
            writer.FinishLastPage();
            writer.PrintResults("}\r\n");
            return writer.CloseResultsFile();
        }
        writer.Discard();
    }
    if (session.resultsPath.empty()) return FileResult{};
    std::string document;
    if (!PathExists(session.resultsPath)) return WriteNotAvailable(session, reason);
    std::string error;
    if (!ReadWholeFile(session.resultsPath, document, &error)) return FileFailure(error);
    // A finished document that does not say why gets the reason at its end.
    const std::size_t end = document.find_last_of('}');
    if (end == std::string::npos) return WriteNotAvailable(session, reason);
    // A routine may have printed the reason itself before it failed; it is not added a second
    // time.
    if (document.find(text) != std::string::npos) return FileResult{};
    document.resize(end);
    if (FileResult r = writer.OpenResultsFile(session.resultsPath); !r) {
        writer.CloseResultsFile();
        return r;
    }
    writer.PrintResults(document);
    endWithReason();
    writer.PrintResults("}\r\n");
    return writer.CloseResultsFile();
}

bool RunController::ShowAndOffer(Session& session, int number) {
    ProcedureState& s = Procedure();
    RunContext& run = session.run;
    const RunChoices& c = session.request.Choices;
    const bool written = !session.resultsPath.empty() && PathExists(session.resultsPath);
    ShownResults shown;
    shown.Path = written ? session.resultsPath : std::string();
    shown.Procedure = number;
    shown.BatchRun = c.batchRun;
    frontEnd_.ShowPleaseWait(false);
    const bool goOn = frontEnd_.ShowResults(shown);
    frontEnd_.ShowPleaseWait(true);
    if (!goOn) {
        // A "no" from the front end becomes a stop request and not a failure, so this method can
        // still return true; ProcessProcedure sees the request and ends the run. The document just
        // shown is then not added to the batch file.
        run.Control.RequestStop();
    } else if (c.batchRun && written) {
        // The table of contents entry is written for every batch document, wherever the batch
        // output goes; the append is for output to a file.
        if (c.output == RunOutput::File) {
            if (FileResult r = session.batch.Append(session.resultsPath, run.Writer.State().EcologyFlag != 0);
                !r) {
                frontEnd_.Message(r.Message, std::string(kRunErrorTitle), kStyleError);
                return Fail(session.report, r.Message);
            }
        }
        if (FileResult r = run.Writer.AppendTOCEntry(s.TOCEntry); !r) {
            frontEnd_.Message(r.Message, std::string(kRunErrorTitle), kStyleError);
            return Fail(session.report, r.Message);
        }
    }

    if (s.PredictFileWritten != 0) {
        frontEnd_.ShowPrediction(s.ProcedureType == kProcRegress ? 1 : 2);
        // Reset so that the prediction is shown once and not again for the next pass or procedure.
        s.PredictFileWritten = 0;
    }
    return OfferMerge(session);
}

bool RunController::OfferMerge(Session& session) {
    ProcedureState& s = Procedure();
    bool offer = false;
    int handling = 0;
    std::string path;
    std::string wording;
    if (s.VerbatimCodingRun != 0) {
        // The flag is used up as it is read, so the same files are not offered again after a later
        // procedure.
        s.VerbatimCodingRun = 0;
        offer = true;
        handling = s.VerbatimFileHandling;
        path = s.VerbatimFileBase;
        wording = "coded verbatim response";
    }
    bool savedVariables = false;
    if (s.SavedVariablesWritten != 0) {
        s.SavedVariablesWritten = 0;
        savedVariables = true;
        offer = true;
        handling = s.SavedVariablesHandling;
        path = s.SavedVariablesPath;
        const ProcedureRoutineEntry* entry = FindRoutine(s.ProcedureType);
        wording = entry != nullptr ? std::string(entry->SavedVariablesWording) : std::string();
    }
    if (!offer) return true;

    // Back to the study's own codebook and data file, which the merge extends.
    s.CodebookPaths[0] = s.CodebookPaths[1];
    s.DataPath = s.SavedDataPath;
    int16_t flag = 0;
    std::string message;
    ReadCodeBook(0, s.CodebookPaths[0], flag, message);
    if (flag != 0) {
        frontEnd_.Message(message, std::string(kRunErrorTitle), kStyleError);
        return Fail(session.report, message);
    }
    // A handling of 3 merges without asking, 2 asks first, and any other value leaves the files
    // unmerged.
    bool merge = handling == 3;
    if (handling == 2)
        merge = frontEnd_.Message("Do you want to merge the " + wording + "?", "Merge", kStyleYesNo) ==
                kAnswerYes;
    if (!merge) return true;
    // Cleared so that the test after MergeStudy tells of this merge alone.
    Errors().ErrorFlag = 0;
    MergeStudy(path, Settings().RetainMergedVerbatims == 0);
    if (Errors().ErrorFlag == 0) return true;
    // A failed merge has shown its reason ("Merge Error"). As a refused save
    // of the saved variables, the refusal is a line of the results and the
    // run goes on; its end says a step failed.
    std::string reason = Errors().ErrorMessage;
    // The message's blank lines become single spaces, so "A\r\n\r\nB" turns into "A B" and the
    // reason fits on one line of the results and the notice.
    for (size_t at = reason.find("\r\n\r\n"); at != std::string::npos; at = reason.find("\r\n\r\n", at))
        reason.replace(at, 4, " ");
    Errors().ErrorFlag = 0;
    Errors().ErrorMessage.clear();
    // The saved variables study was only the way into the study's own files.
    if (savedVariables) {
        // Reached only after a failed merge. Coded verbatim files are left where they are.
        std::remove((path + ".cod").c_str());
        std::remove((path + ".dat").c_str());
    }
    const std::string note = "Procedure" + Str(s.CurrentProcedure) + ": " + reason;
    frontEnd_.Notice(note);
    session.report.Notices.push_back(note);
    const RunChoices& c = session.request.Choices;
    if (c.batchRun && c.output == RunOutput::File) {
        // The procedure's own results are already in the batch file, so the results path can be
        // reused for a short document with the refusal, which is appended after them. Trouble in
        // doing so becomes a notice and does not end the run.
        FileResult r = WriteNotAvailable(session, reason);
        if (r) r = session.batch.Append(session.resultsPath, session.run.Writer.State().EcologyFlag != 0);
        if (!r) session.report.Notices.push_back(r.Message);
    }
    return true;
}

FileResult RunController::WriteNotAvailable(Session& session, const std::string& message) {
    RunContext& run = session.run;
    ProcedureState& s = run.Procedure;
    ResultsWriter& writer = run.Writer;
    ResultsWriterState& w = writer.State();
    // Without a results path there is nowhere to write, and callers are to carry on, so this
    // counts as success.
    if (session.resultsPath.empty()) return FileResult{};
    w.OutputPath = session.resultsPath;
    const PrintOptions print = ParsePrintOptions(run);
    writer.InitResultsWriter();
    w.PageBottom = run.Settings.PaperHeight - print.bottomMargin;
    // What the side margins leave of the paper: a width of 100 with margins of 10 and 15 gives 75.
    w.PrintableWidth = run.Settings.PaperWidth - print.leftMargin - print.rightMargin;
    w.ExpandedTitle = s.ProcedureTitle;
    if (!w.ExpandedTitle.empty()) s.TOCEntry = w.ExpandedTitle;
    // The entry is the title, a tab and the page number, such as "Title", tab, "5". With no title,
    // the entry the procedure already had is kept in front. ShowAndOffer later adds it to the
    // table of contents.
    s.TOCEntry += "\t" + Str(w.PageNumber);
    run.TakePageTexts();
    if (FileResult r = writer.OpenResultsFile(w.OutputPath); !r) {
        writer.CloseResultsFile();
        return r;
    }
    writer.PrintResults(
        writer.PageSetupRTF(print.leftMargin, print.rightMargin, print.topMargin, print.bottomMargin));
    writer.ReplaceHeadingFields(w.ExpandedTitle);
    writer.PrintResults(w.PageHeadingRTF);
    // RTF counts font sizes in half points, so a size of 10 is passed as 20.
    writer.PrintResults(BodyFontRTF(2.0 * run.Settings.ResultsFontSize));
    writer.PrintResults(EscapeRtfMessage(message));
    writer.EndLine();
    writer.FinishLastPage();
    // This brace ends the document, and it is the one EndResultsWith looks for when it has to add
    // a reason later.
    writer.PrintResults("}\r\n");
    return writer.CloseResultsFile();
}

std::string ProcedureFileContents(std::string_view text) {
    std::string contents;
    // The extra sixteenth leaves room for the added CRs when lines average 16 characters or more;
    // with shorter lines the string simply grows.
    contents.reserve(text.size() + text.size() / 16);
    for (char ch : text) {
        // Every CR is dropped and one is put back before each LF, so line ends that are already CR
        // LF are not doubled: "a\r\nb\n" gives "a\r\nb\r\n".
        if (ch == '\r') continue;
        if (ch == '\n') contents += '\r';
        contents += ch;
    }
    return contents;
}

ProcedureSave SaveProcedureTextForRun(const std::string& text, const std::string& procedureFilePath,
                                      const std::string& toplineBackupPath, const std::string& projectPath,
                                      const std::string& loginName) {
    ProcedureSave out;
    auto fail = [&out](std::string message) {
        out.Result.Ok = false;
        out.Result.Message = std::move(message);
        return out;
    };
    if (!toplineBackupPath.empty() && !procedureFilePath.empty() && PathExists(procedureFilePath)) {
        // The rename comes before the save, because the save would replace the old contents. If a
        // later step fails, the old text is therefore found under the backup name.
        if (std::rename(procedureFilePath.c_str(), toplineBackupPath.c_str()) != 0)
            return fail("The procedure file " + procedureFilePath + " could not be renamed to " +
                        toplineBackupPath + ": " + ErrnoText(errno));
    }
    if (!IsSafeLoginName(loginName)) return fail("The login name cannot be used in a file name.");
    const std::string own = JoinPath(projectPath, loginName + ".pro");
    out.Path = own;
    // The two paths are compared as text. A file that is the user's own procedure file under the
    // same spelling does not count as a file of its own, so OwnFile stays false.
    if (!procedureFilePath.empty() && procedureFilePath != own) {
        out.Path = procedureFilePath;
        out.OwnFile = true;
    }
    // Path is already set, so a failed save still tells the caller which file it was about.
    out.Result = ReplaceFile(out.Path, ProcedureFileContents(text));
    return out;
}
