/*
 * Drives analysis runs for tests without a user interface and records what each run asks for.
 * SetUp resets the global state, copies the Shop study into a temporary project and builds a
 * routine table whose entries log their call and write a small RTF result. A run then reports
 * through the recording front end into one ordered event list, which tests filter by prefix.
 * Procedure text must be located before a run, because the range of procedures to run comes from
 * the shared selection state.
 */
#include "RunFixture.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "analysis/interpreter/DataPassState.h"
#include "analysis/interpreter/QuickCodebooks.h"
#include "analysis/options/ProcedureTextHelpers.h"
#include "analysis/output/ResultsWriter.h"
#include "analysis/procedure/ProcedureState.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/RtfText.h"
#include "base/SafeFile.h"
#include "startup/SecretStore.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

namespace fs = std::filesystem;

// Only Yes/No styles consume a scripted answer, front first; other styles take the default and
// leave the queue as it is.
int RecordingFrontEnd::Message(const std::string& text, const std::string& title, int style) {
    events.push_back("message " + title + ": " + text);
    if (style == kStyleYesNo || style == kStyleYesNoCancel) {
        if (answers.empty()) return kAnswerNo;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    return DefaultMessageAnswer(style);
}

bool RecordingFrontEnd::ShowResults(const ShownResults& results) {
    events.push_back("show " + std::to_string(results.Procedure) + (results.Path.empty() ? " (none)" : ""));
    shown.push_back(results);
    if (onShow) onShow(results);
    return quitAt.count(results.Procedure) == 0;
}

bool RecordingFrontEnd::LoadProcedureFile(const std::string& path, std::string& text) {
    // Only the file name is logged, so expected events do not depend on the temporary folder's
    // path.
    events.push_back("load " + fs::path(path).filename().string());
    return ReadWholeFile(path, text);
}

void RunTest::SetUp() {
    ResetProcedureState();
    ResetCodebook();
    ResetCodebookIo();
    ResetSettings();
    ResetDataPass();
    ResetSelectedProcedures();
    ResetSecretStore();
    // UserResults() expects analyst.rtf, so this name and that one must change together.
    SettingsFile().LoginName = "analyst";
    ASSERT_TRUE(ReadSettings().Ok);
    // Set after ReadSettings so that nothing it loads can replace the test's folder.
    Settings().ProjectPath = project.Path();
    for (const char* name : {"Shop.cod", "Shop.dat"})
        fs::copy_file(fs::path(ORVALIS_FIXTURES) / "datapass" / name, fs::path(project.Path()) / name);

    auto scripted = [this](std::string name) {
        // The name is captured by value because the routine is called long after the loop that
        // made it has ended.
        return [this, name](RunContext& run) {
            const ProcedureState& s = run.Procedure;
            // Options are parsed before the event is logged, so its LM is the margin read after
            // parsing.
            ParsePrintOptions(run);
            frontEnd.events.push_back("routine " + name + " " + std::to_string(s.CurrentProcedure) + " [" +
                                      s.CurrentVariable2 + "] LM=" + IntegerText(run.Settings.LeftMargin));
            if (onRoutine) onRoutine(run);
            WriteResults(run, name + " results of procedure " + std::to_string(s.CurrentProcedure));
        };
    };
    for (const ProcedureRoutineEntry& entry : ProcedureRoutineTable()) {
        ProcedureRoutineEntry scriptedEntry = entry;
        // CROSSTABS stays without a routine, as a procedure not built yet.
        if (entry.Type == kProcCrosstabs)
            scriptedEntry.Routine = nullptr;
        else
            scriptedEntry.Routine = scripted(std::string(entry.Name));
        if (entry.Type == kProcList) scriptedEntry.SavedVariablesWording = "listed scores";
        routines.push_back(scriptedEntry);
    }
}

// Runs before the fixture's members are destroyed, so the temporary folders and environment
// overrides still exist here.
void RunTest::TearDown() {
    DeleteTempFiles();
    ResetProcedureState();
    ResetCodebook();
    ResetDataPass();
    ResetSecretStore();
    ResetSettings();
}

RunChoices RunTest::AllOf(const std::string& text, RunMode mode) const {
    RunChoices choices;
    LocateSelectedProcedures(text, 0, 0);
    choices.firstProcedure = 1;
    // Read only after LocateSelectedProcedures has filled the selection; text with two procedures
    // gives the range 1 to 2.
    choices.lastProcedure = SelectedProcedures().ProcedureCount;
    choices.mode = mode;
    choices.batchRun = mode == RunMode::Batch;
    return choices;
}

RunReport RunTest::Run(const std::string& text, RunChoices choices) {
    RunController run(frontEnd, realRoutines ? ProcedureRoutineTable() : routines);
    // Points at a local, so hooks may use it only while the run lasts; it is cleared before
    // returning.
    controller = &run;
    RunRequest request;
    request.ProcedureText = text;
    request.ProcedureFile = project.File("test.pro");
    request.Choices = std::move(choices);
    RunReport report = run.Run(request);
    controller = nullptr;
    return report;
}

RunReport RunTest::RunAll(const std::string& text, RunMode mode) {
    return Run(text, AllOf(text, mode));
}

std::vector<std::string> RunTest::Events(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& e : frontEnd.events)
        if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
}

void RunTest::WriteResults(RunContext& run, const std::string& text) {
    ResultsWriter& writer = run.Writer;
    const std::string path = UserResultsPath(run.Settings.ProjectPath, writer.LoginName());
    writer.InitResultsWriter();
    ASSERT_TRUE(writer.OpenResultsFile(path).Ok);
    writer.PrintResults(writer.PageSetupRTF(1440, 1440, 1440, 1440));
    writer.PrintResults(BodyFontRTF(20));
    writer.PrintResults(EscapeRtfText(text));
    writer.EndLine();
    writer.PrintResults("}\r\n");
    ASSERT_TRUE(writer.CloseResultsFile().Ok);
    run.Procedure.TOCEntry = text + "\t" + Str(writer.State().PageNumber);
}

// If the pipe cannot be opened, the text is empty and the status is left unset, so callers should
// initialise it.
std::string RunTest::UnrtfText(const std::string& path, int* status) {
    const std::string command = "unrtf --text --nopict '" + path + "' 2>/dev/null";
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int result = ::pclose(pipe);
    // A normal exit gives its code, such as 127 when the shell cannot find unrtf; death by a
    // signal gives -1.
    if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return out;
}
