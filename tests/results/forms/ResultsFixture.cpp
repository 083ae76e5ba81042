/*
 * Runs a demo study through the real RunController and hands tests the result files, and drives a
 * ResultsForm through open, save and zoom until each has ended. A front end double catches every
 * shown result during a run and copies its files into one store shared by the whole process,
 * because the run's own project folder is local to the run. The accessors cache each variant in a
 * function-local static, so a variant runs once, on first use. That first use also resets the
 * global settings, codebook and procedure state, so a test should fetch outputs before it sets up
 * state of its own.
 */
#include "ResultsFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

#include "WindowTest.h"
#include "analysis/interpreter/DataPassState.h"
#include "analysis/interpreter/QuickCodebooks.h"
#include "analysis/options/ProcedureTextHelpers.h"
#include "analysis/procedure/ProcedureState.h"
#include "analysis/run/RunController.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "results/forms/ResultsDocumentView.h"
#include "results/forms/ResultsForm.h"
#include "startup/SecretStore.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "support/PlatformDoubles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Built on first use and kept until the process ends, so the paths in the cached outputs stay
// usable across tests.
TempDir& Store() {
    static TempDir store;
    return store;
}

class KeepingFrontEnd : public RunFrontEnd {
public:
    std::string project;
    std::string prefix; // each run's copies apart
    std::vector<ProcedureOutput> outputs;
    int Message(const std::string&, const std::string&, int style) override {
        return DefaultMessageAnswer(style);
    }
    bool ShowResults(const ShownResults& results) override {
        // A result without a path is accepted but not recorded, so outputs can hold fewer entries
        // than the run had procedures.
        if (results.Path.empty()) return true;
        ProcedureOutput out;
        out.Procedure = results.Procedure;
        // The number is the count of outputs so far, not the procedure number: with prefix "3d-"
        // the first copy is "3d-results-0.rtf". The graph copy below uses the same number, as
        // push_back comes last.
        out.Results = Store().File(prefix + "results-" + std::to_string(outputs.size()) + ".rtf");
        fs::copy_file(results.Path, out.Results, fs::copy_options::overwrite_existing);
        const std::string graph = JoinPath(project, "analyst.gph");
        // GraphFile stays unset when the graph is absent or has zero length.
        if (PathExists(graph) && fs::file_size(graph) > 0) {
            out.GraphFile = Store().File(prefix + "graph-" + std::to_string(outputs.size()) + ".gph");
            fs::copy_file(graph, out.GraphFile, fs::copy_options::overwrite_existing);
        }
        outputs.push_back(out);
        return true;
    }
    bool LoadProcedureFile(const std::string& path, std::string& text) override {
        return ReadWholeFile(path, text);
    }
};

// The demo study's procedures: those of its procedure file, or `procedures`.
std::vector<ProcedureOutput> RunDemo(bool use3D, bool numbered = false, const std::string& procedures = {},
                                     const std::string& prefix = {}) {
    // Locals are destroyed in reverse order, so the platform double and the environment overrides
    // end before the two folders they were used with.
    TempDir home;
    TempDir project;
    ScopedEnv homeEnv{std::optional<std::string>(home.Path())};
    ScopedEnv shareEnv{"ORVALIS_SHARE_DIR", std::optional<std::string>(ORVALIS_SHARE_DIR)};
    ScopedEnv storeEnv{"ORVALIS_SECRET_STORE", std::optional<std::string>("file")};
    ScopedPlatform platform;
    ResetProcedureState();
    ResetCodebook();
    ResetCodebookIo();
    ResetSettings();
    ResetDataPass();
    ResetSelectedProcedures();
    ResetSecretStore();
    SettingsFile().LoginName = "analyst";
    EXPECT_TRUE(ReadSettings().Ok);
    // Set after ReadSettings, so that reading cannot overwrite these values.
    Settings().ProjectPath = project.Path();
    // Histograms and distribution curves both, and box plots.
    Settings().GraphHistoDistribBoth = 2;
    Settings().GraphDoBoxWhisker = 1;
    Settings().GraphUse3D = use3D ? 1 : 0;
    const fs::path examples = fs::path(ORVALIS_FIXTURES) / ".." / ".." / "examples";
    for (const char* name : {"Satisfaction.cod", "Satisfaction.dat"})
        fs::copy_file(examples / name, fs::path(project.Path()) / name);
    std::string text;
    if (procedures.empty())
        EXPECT_TRUE(ReadWholeFile((examples / "Satisfaction.pro").string(), text));
    else
        text = procedures;

    KeepingFrontEnd frontEnd;
    frontEnd.project = project.Path();
    // An explicit prefix wins, then 3D, then numbered. A run that is both 3D and numbered would
    // get "3d-" and overwrite the plain 3D copies, so such a variant needs a prefix of its own.
    frontEnd.prefix = !prefix.empty() ? prefix : use3D ? "3d-" : numbered ? "numbered-" : "";
    RunController run(frontEnd);
    RunRequest request;
    request.ProcedureText = text;
    request.ProcedureFile = project.File("Satisfaction.pro");
    // Procedure numbers start at 1 and the range is inclusive, so this covers the whole text.
    request.Choices.firstProcedure = 1;
    request.Choices.lastProcedure = CountProcedures(text);
    request.Choices.pageNumbering = numbered;
    request.Choices.pageNumber = 1;
    const RunReport report = run.Run(request);
    EXPECT_EQ(report.End, RunEnd::Completed) << report.Failure;
    // The streamed part is evaluated only when the expectation fails, so front() is not reached on
    // an empty list.
    EXPECT_TRUE(report.ProcedureFailures.empty()) << report.ProcedureFailures.front();

    // Indexed by procedure number, with slot 0 as filler: 4 gives DESCRIPTIVE, 10 gives CROSSTABS.
    // The order mirrors Satisfaction.pro, so a change to that file's procedures must be matched
    // here.
    const char* kinds[] = {"",
                           "LIST",
                           "LIST",
                           "LIST",
                           "DESCRIPTIVE",
                           "DESCRIPTIVE",
                           "FREQUENCIES",
                           "FREQUENCIES",
                           "FREQUENCIES",
                           "FREQUENCIES",
                           "CROSSTABS"};
    // Kind is left unset for a caller's own procedures, since the table describes only the demo
    // file.
    for (ProcedureOutput& out : frontEnd.outputs)
        if (procedures.empty() && out.Procedure >= 1 && out.Procedure < static_cast<int>(std::size(kinds)))
            out.Kind = kinds[out.Procedure];
    ResetProcedureState();
    ResetCodebook();
    ResetDataPass();
    ResetSecretStore();
    ResetSettings();
    return frontEnd.outputs;
}

} // namespace

const std::vector<ProcedureOutput>& DemoOutputs() {
    // A failed expectation inside the run is reported in whichever test calls first; later callers
    // just get the cached outputs.
    static const std::vector<ProcedureOutput> outputs = RunDemo(false);
    return outputs;
}

const std::vector<ProcedureOutput>& DemoOutputs3D() {
    static const std::vector<ProcedureOutput> outputs = RunDemo(true);
    return outputs;
}

const std::vector<ProcedureOutput>& DemoOutputsNumbered() {
    static const std::vector<ProcedureOutput> outputs = RunDemo(false, true);
    return outputs;
}

const std::vector<ProcedureOutput>& BannerOutputsNumbered() {
    // Without "banners-" this numbered run would take the "numbered-" prefix and overwrite the
    // files behind DemoOutputsNumbered.
    static const std::vector<ProcedureOutput> outputs = [] {
        std::vector<ProcedureOutput> banners =
            RunDemo(false, true, "STUDY Satisfaction\nBANNERS OVERALL QUALITY BY REGION GENDER CHANNEL\n..\n",
                    "banners-");
        for (ProcedureOutput& out : banners)
            out.Kind = "BANNERS";
        return banners;
    }();
    return outputs;
}

// Returns the first match, so "FREQUENCIES" gives the earliest of several. With no match the test
// is marked failed but continues, and the static empty output keeps the returned reference valid.
const ProcedureOutput& DemoOutput(const std::string& kind) {
    for (const ProcedureOutput& out : DemoOutputs())
        if (out.Kind == kind) return out;
    static const ProcedureOutput none;
    ADD_FAILURE() << "no output of " << kind;
    return none;
}

std::string ScratchFolder() {
    return Store().Path();
}

bool WaitForFileJob(ResultsForm& form) {
    return WaitFor([&] { return !form.FileJobRunning(); });
}

namespace {

// The end a job's `done` hands over, kept past a wait that timed out.
std::function<void(bool)> Keep(const std::shared_ptr<std::optional<bool>>& end) {
    return [end](bool ok) { *end = ok; };
}

// False covers both a timeout and a job that ended badly; the value is read only once it is known
// to be there.
bool Ended(const std::shared_ptr<std::optional<bool>>& end, int milliseconds = kWaitMilliseconds) {
    return WaitFor([&] { return end->has_value(); }, milliseconds) && end->value();
}

} // namespace

bool OpenAndWait(ResultsForm& form, const std::string& path, int milliseconds) {
    auto end = std::make_shared<std::optional<bool>>();
    // OpenFile's callback also carries a string, so Keep does not fit here. A refused start
    // returns at once, as no end would be waited for.
    if (!form.OpenFile(path, [end](bool opened, const std::string&) { *end = opened; })) return false;
    return Ended(end, milliseconds);
}

bool SaveAndWait(ResultsForm& form, const std::string& path) {
    auto end = std::make_shared<std::optional<bool>>();
    if (!form.SaveToFile(path, Keep(end))) return false;
    return Ended(end);
}

bool SaveButtonAndWait(ResultsForm& form) {
    auto end = std::make_shared<std::optional<bool>>();
    // The click returns no start result, so if `done` is not called this waits out the full
    // default time.
    form.SaveButton_Click(Keep(end));
    return Ended(end);
}

::testing::AssertionResult ZoomAndLayOutWhole(ResultsForm& form, int percent, int menuItem) {
    // With a nonzero menuItem the zoom comes from the menu and percent is only the expected value;
    // with 0, percent is typed into the zoom box and applied.
    if (menuItem != 0) {
        form.ResultsViewZoomItem_Click(menuItem);
    } else {
        form.cboZoom->setEditText(QString::number(percent));
        form.ApplyZoomBox();
    }
    ResultsDocumentView* view = form.TXTextControl1;
    if (view->Zoom() != percent) return ::testing::AssertionFailure() << "the zoom is " << view->Zoom();
    if (!view->LayOutTo(view->document()->characterCount(), {}))
        return ::testing::AssertionFailure() << "the layout did not come to the end";
    // Layout goes on in steps after LayOutTo returns, so its success alone does not mean the end
    // was reached. The character count is read afresh at each check.
    if (!WaitFor([view] { return view->LaidOut() >= view->document()->characterCount(); }))
        return ::testing::AssertionFailure() << "the layout's steps did not come to the end";
    return ::testing::AssertionSuccess();
}
