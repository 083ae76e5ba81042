#include "orvalis-run/BatchRun.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "analysis/output/ResultsWriter.h"
#include "analysis/run/RunController.h"
#include "analysis/run/RunDialogModel.h"
#include "base/Encoding.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "base/TextHelpers.h"
#include "orvalis-run/BatchFrontEnd.h"
#include "orvalis-run/BatchPlatform.h"
#include "startup/Settings.h"

namespace fs = std::filesystem;

namespace {

void Say(const std::string& text, int style = kStyleError) {
    PrintMessage(text, style);
}

// The private folder the batch results file is written in.
class WorkFolder {
public:
    explicit WorkFolder(const std::string& besides) {
        std::string pattern = JoinPath(besides, ".orvalis-run-XXXXXX");
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~WorkFolder() {
        if (path_.empty()) return;
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

} // namespace

int RunBatch(const BatchOptions& options, const std::atomic<bool>& interrupted) {
    std::error_code ec;
    const std::string procedureFile = fs::absolute(options.ProcedureFile, ec).lexically_normal().string();
    std::string text;
    std::string error;
    if (!ReadWholeFile(procedureFile, text, &error)) {
        Say("cannot read the procedure file " + procedureFile + ": " + error);
        return kExitUsage;
    }

    const int answer = options.MergeAnswer ? kAnswerYes : kAnswerNo;
    BatchPlatform platform(answer);
    // A settings file that cannot be read or made (a first run under a limit
    // on file sizes, a full disk) ends the run with its reason.
    if (FileResult r = ReadSettings(); !r) {
        Say("The settings cannot be read. " + r.Message);
        return kExitUsage;
    }
    const SettingsValues settingsBefore = Settings();
    // The compiler reads page numbering from the settings.
    if (options.Page) Settings().PageNumbering = -1;
    std::string folder = fs::path(procedureFile).parent_path().string();
    if (folder.empty()) folder = "/";
    // The procedure file's folder is the project folder of the run.
    Settings().ProjectPath = folder;

    const int count = CountProcedures(text);
    if (count == 0) {
        Say("There is nothing to run.");
        return kExitUsage;
    }
    const std::optional<ProcedureRange> range =
        ParseProcedureRange(options.Procedures.empty() ? "1-" : options.Procedures, count);
    if (!range) {
        Say(std::string(kBadProcedureRange) + " (the file has " + std::to_string(count) + " procedures)");
        return kExitUsage;
    }

    RunChoices choices;
    choices.firstProcedure = range->first;
    choices.lastProcedure = range->last;
    choices.mode = options.Check ? RunMode::TestOnly : RunMode::Batch;
    choices.output = RunOutput::File;
    choices.batchRun = !options.Check;
    choices.pageNumbering = options.Page.has_value() || Settings().PageNumbering != 0;
    choices.pageNumber = options.Page.value_or(1);
    choices.batchTimerInterval = 1;

    std::string output;
    std::unique_ptr<WorkFolder> work;
    if (!options.Check) {
        std::string wanted = options.OutputFile;
        if (wanted.empty())
            wanted = (fs::path(procedureFile).parent_path() / fs::path(procedureFile).stem()).string();
        else
            wanted = fs::absolute(wanted, ec).lexically_normal().string();
        const std::optional<std::string> checked = CheckBatchResultsFile(wanted, folder);
        if (!checked) {
            Say(std::string(kBadBatchResultsFile) + " (" + wanted + ")");
            return kExitUsage;
        }
        output = *checked;
        const std::string own = UserResultsPath(folder, SettingsFile().LoginName);
        if (!own.empty() && fs::path(output).lexically_normal() == fs::path(own).lexically_normal()) {
            Say("the results document cannot be " + output +
                ", the file each procedure's results are written to first; give another name with -o");
            return kExitUsage;
        }
        work = std::make_unique<WorkFolder>(fs::path(output).parent_path().string());
        if (work->Path().empty()) {
            Say("cannot make a work folder beside " + output);
            return kExitUsage;
        }
        choices.batchResultsFile = JoinPath(work->Path(), "results.rtf");
    }

    BatchFrontEnd frontEnd(answer, ::isatty(STDERR_FILENO) != 0);
    RunController controller(frontEnd);
    RunRequest request;
    request.ProcedureText = text;
    request.ProcedureFile = procedureFile;
    request.Choices = choices;

    // Ctrl+C stops the run; asked again and again, so that a procedure file
    // that a RUN command chains to does not start either. The end of the run
    // wakes the watcher at once.
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::thread watcher([&] {
        std::unique_lock<std::mutex> lock(doneMutex);
        while (!done) {
            if (interrupted.load()) controller.RequestStop();
            doneChanged.wait_for(lock, std::chrono::milliseconds(20));
        }
    });
    // The run works on a state of its own, as on the desktop; what it
    // changes for good comes back in its report.
    RunState state;
    const RunReport report = controller.Run(request, state);
    {
        std::lock_guard<std::mutex> lock(doneMutex);
        done = true;
    }
    doneChanged.notify_all();
    watcher.join();
    frontEnd.ClearProgress();

    // Options marked "!" are kept in the user's settings.
    SettingsValues after = Settings();
    ApplyRunSettings(report.SettingsChanges, after);
    after.ProjectPath = settingsBefore.ProjectPath;
    after.PageNumbering = settingsBefore.PageNumbering;
    after.BatchTimerInterval = settingsBefore.BatchTimerInterval;
    after.SettingsChanged = settingsBefore.SettingsChanged;
    if (!(after == settingsBefore)) {
        Settings() = after;
        if (FileResult r = WriteSettings(); !r)
            Say("the settings could not be saved: " + r.Message, kStyleWarning);
    }

    if (interrupted.load() || report.End == RunEnd::Stopped) {
        Say("interrupted: no results document was written", kStyleWarning);
        return kExitInterrupted;
    }
    switch (report.End) {
    case RunEnd::SyntaxError: {
        const RunSyntaxError& e = *report.SyntaxError;
        std::string where = e.File.empty() ? procedureFile : e.File;
        where += ": procedure " + std::to_string(e.Procedure);
        if (e.Line > 0) where += ", line " + std::to_string(e.Line);
        Say(where + ": " + e.Message);
        return kExitSyntaxError;
    }
    case RunEnd::NothingToRun:
        return kExitUsage;
    case RunEnd::Failed:
        return kExitRunError;
    case RunEnd::SyntaxCorrect:
        return kExitDone;
    default:
        break;
    }

    if (PathExists(choices.batchResultsFile)) {
        fs::rename(choices.batchResultsFile, output, ec);
        if (ec) {
            Say("the results document could not be written to " + output + ": " + ec.message());
            return kExitRunError;
        }
        std::fputs((output + "\n").c_str(), stdout);
    } else {
        Say("the procedures wrote no results", kStyleInformation);
    }
    // A procedure that failed or gave no results makes the run's status a
    // failure, though the others' results are written.
    return report.Notices.empty() && report.ProcedureFailures.empty() ? kExitDone : kExitRunError;
}
