#pragma once
// Doors between windows. A window opens a window of another subsystem through
// a door here, never through that window's class, so no window includes
// another window's header. The program fills the doors once at start-up
// (apps/orvalis); the tests that open other windows fill them the same way.
// A door left empty opens nothing.

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMainWindow;
class QTextEdit;
class QWidget;

// What the results window shows: one procedure's results (or a template, the
// batch results file, an empty editor).
struct ResultsWindowRequest {
    std::string OutputPath;       // the document to show; empty: an empty editor
    std::string GraphFilePath;    // the run's graph file (deleted when the window closes); may be empty
    std::string BatchResultsFile; // the batch results file of the run (the window's caption names it)
    bool BatchRun = false;        // a batch run: the window steps on by itself
    bool BatchToPrinter = false;  // batch output Printer (else the run appends the document to its file)
    int BatchTimerInterval = 1;   // milliseconds before the batch step
};

// A window's last size (twips) and state (0 normal, 1 minimized, 2
// maximized), kept for its next opening.
struct WindowPlace {
    int height = 0;
    int width = 0;
    int state = 0;
};

// What the design grid gets from the window that opens it, and gives back.
struct CodebookGridExchange {
    std::string StudyName; // back: a save in the grid may have named the study
    std::string ProjectPath;
    int CurrentVariable = 0;
    bool CodebookLocked = false;
    bool DataFileExists = false;
    int GridReturnRow = 0; // back: the variable to show, 0 for none
};

// What the data manager form copy chose: the variables to copy ("0" for an
// empty page; empty when cancelled) and the form file.
struct FormCopyChoice {
    std::string Selection;
    std::string FormName;
    std::string FormPath;
};

// What the design window asks of the analysis window it opened.
class AnalysisWindowControl {
public:
    virtual ~AnalysisWindowControl() = default;
    // A run is on: the shared codebook tables are not replaced under it.
    virtual bool Running() const = 0;
    // The variable list is read afresh on the next activation.
    virtual void RequestVariableReload() = 0;
    virtual bool LoadProcedureFile(const std::string& path) = 0;
    // A procedure file that does not exist yet, started with `text`.
    virtual void StartProcedureFile(const std::string& path, const std::string& text) = 0;
    // Where the last analysis window stood when it closed or lost the focus.
    virtual WindowPlace LastPlace() const = 0;
    // Called on the UI thread when a run has ended (finished, stopped or failed).
    virtual void SetRunEnded(std::function<void()> runEnded) = 0;
};

// The e-mail windows of the design window's E-Mail menu.
enum class EmailWindow {
    SendEmail,
    Extract,
    Statistics,
    Join,
    SplitSequential,
    SplitSystematic,
    SplitRandom,
    Clean,
    AddIds,
    Nonresponders,
    Subtract,
    Merge,
};

// What the Internet survey script panel asks of the design window that opens
// it (the panel works on the program-wide codebook of that window's study).
struct SurveyPanelHost {
    // Makes every variable name usable as a form field name (the design
    // window's own rule and message); false when there are no variables.
    std::function<bool()> FixVariableNames;
    // Starts saving the codebook in place (on the design window's worker)
    // and shows it again; the callback gets whether it was saved.
    std::function<void(std::function<void(bool)>)> SaveAndReloadCodebook;
    // Shows the codebook's tables again (after the panel put them back).
    std::function<void()> ShowCodebook;
    // The variable selected in the design window (0 none).
    std::function<int()> CurrentVariable;
    // Semi-automatic copy: the text selected in the design window's question
    // box, its response box or, while it shows, the workspace viewer (the
    // first that has a selection, in the codebook's encoding), which is then
    // collapsed; empty for none.
    std::function<std::string()> TakeSelectedText;
};

struct WindowDoorTable {
    // A fresh analysis window, not shown yet, with `parent` as its parent;
    // it is an AnalysisWindowControl (see AnalysisControlOf).
    std::function<QMainWindow*(QWidget* parent)> NewAnalysisWindow;
    // The data manager on a data file (empty: it asks for one), modal over
    // `parent` with its size; returns when the data manager has closed.
    std::function<void(QWidget* parent, const std::string& dataFile)> RunDataManager;
    // The results window; returns when it has closed: true when the run goes
    // on. `analysisWindow` lends its placement.
    std::function<bool(const ResultsWindowRequest& request, QWidget* analysisWindow)> ShowResults;
    // The program-update dialog, modal; `automatic` for the check due at start-up.
    std::function<void(QWidget* parent, bool automatic)> DownloadUpdates;
    // The graph creation settings, modal.
    std::function<void(QWidget* parent)> GraphCreationSettings;
    // The import/export dialog, modal: an export, an import, or the import of
    // an Internet file only.
    std::function<void(QWidget* parent, bool exporting, bool webImportOnly)> ImportExport;

    // The codebook's windows, all modal but Find and Replace.
    // The design grid, maximized with `parent` or else on its place.
    std::function<void(QWidget* parent, CodebookGridExchange& exchange)> CodebookGrid;
    std::function<void(QWidget* parent, const std::string& studyName)> CodebookPrint;
    std::function<FormCopyChoice(QWidget* parent, const std::string& studyName,
                                 const std::string& projectPath)>
        FormCopy;
    // The system fonts; true when they were changed (OK).
    std::function<bool(QWidget* parent)> SystemFonts;
    std::function<void(QWidget* parent)> SpellCheck;
    // Find (or Replace) over `text`, owned by `parent`: the open dialog comes
    // forward as it was, or (`fresh`) a new one takes its place.
    std::function<void(QWidget* parent, QTextEdit* text, bool replace, bool fresh)> FindReplace;
    // The e-mail window, modal; returns when it has closed.
    std::function<void(QWidget* parent, EmailWindow window)> EmailWindows;
    // The data files to rewrite after field widths changed in a codebook being
    // saved (the study's own data file offered first); nullopt when cancelled.
    std::function<std::optional<std::vector<std::string>>(QWidget* parent, const std::string& studyDataFile)>
        DataFilesToAdjust;

    // The two-pane FTP file manager, modal: on the server of the first server
    // profile (hosting false), or on the user's folder `hostingFolder` of the
    // hosting server. Returns when it has closed.
    std::function<void(QWidget* parent, bool hosting, const std::string& hostingFolder)> FtpFileManager;

    // Design > Internet Survey: shows the study's survey script panel over
    // the design window, or (chosen again while it shows) closes it.
    std::function<void(QWidget* designWindow, const SurveyPanelHost& host)> InternetSurvey;
    // Server > Setup: the user's server profiles, modal; the settings are
    // written when it has closed.
    std::function<void(QWidget* parent)> ServerSetup;
    // Server Setup on a new profile for `domain` (a survey's domain that no
    // profile has), written as ServerSetup writes it.
    std::function<void(QWidget* parent, const std::string& domain)> ServerSetupForDomain;
    // The own-server transfer window of the current study's survey, modal
    // (`autoUpload`: opened to publish, by the script panel's Server button).
    std::function<void(QWidget* parent, bool autoUpload)> OwnServerTransfer;
    // The hosting transfer window (modal over `parent`) for the study whose
    // codebook is `codebookPath` (may be empty); `folderChangeOnly` shows only
    // its Folder tab.
    std::function<void(QWidget* parent, const std::string& codebookPath, bool folderChangeOnly)>
        HostingTransfer;
    // Server > Auto Transfer: the current study's survey goes to the transfer
    // window its WebFolderURL names (the hosting service's or the own server's).
    std::function<void(QWidget* parent)> AutoTransfer;
    // Server > FTP > the hosting server: the file manager on the user's folder
    // there (the folder is asked of the service first; the shared folder is refused).
    std::function<void(QWidget* parent)> HostingFileManager;
};

// The program's doors.
WindowDoorTable& Doors();

// The analysis window behind a window the analysis door made; null for none.
AnalysisWindowControl* AnalysisControlOf(QWidget* window);
