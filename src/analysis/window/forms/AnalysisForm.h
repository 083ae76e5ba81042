#pragma once
// The analysis window: the procedure text of one procedure file, the
// variables of the study the procedure at the caret names, a floating panel
// to correct one variable, and the run of the procedures.
//
// The run loop runs on a worker thread (TaskRunner) with a state of its own
// (RunState): this thread keeps the program's codebook tables and settings,
// so the variable list may be read and a study opened while it runs. While
// it runs the editor, the menus and the Run button are disabled, the wait
// panel with its Stop button stands in the middle, and the loop's calls
// (messages, questions, results) come to this thread. A procedure's results are shown by the ResultsViewer
// hook; without one the finished document is opened in the desktop's viewer.

#include <QFrame>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTextEdit>
#include <functional>
#include <memory>
#include <string>

#include "analysis/run/RunController.h"
#include "analysis/run/RunDialogModel.h"
#include "analysis/window/AnalysisMenus.h"
#include "forms/WindowDoors.h"

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class TaskRunner;
class QToolButton;
class AnalysisForm;
class QtRunFrontEnd;

// The procedure editor: plain text, wrapped at its width, with the window's
// own key routing and the double-click that inserts variable names.
class ProcedureEditor : public QTextEdit {
public:
    explicit ProcedureEditor(AnalysisForm* form);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    AnalysisForm* form_;
};

// The window's last size (twips) and state (0 normal, 1 minimized, 2
// maximized), kept when it loses the focus or closes, for the next opening.
using AnalysisWindowPlace = WindowPlace;
AnalysisWindowPlace& AnalysisWindowGeometry();

// -1 while the analysis windows show control characters (0 at program start).
int16_t& AnalysisControlCharacters();

// A utility window the Utilities menu opens; the import/export dialog comes
// with its arrangement for an import or an export.
struct UtilityRequest {
    AnalysisUtility utility = AnalysisUtility::Import;
    ImportExportLayout importExport;
};

class AnalysisForm : public QMainWindow, public AnalysisWindowControl {
public:
    explicit AnalysisForm(QWidget* parent = nullptr);
    ~AnalysisForm() override;

    // Toolbar.
    QWidget* ToolBarPanel = nullptr;
    QToolButton* OpenButton = nullptr;
    QToolButton* SaveButton = nullptr;
    QToolButton* PrintButton = nullptr;
    QToolButton* CutButton = nullptr;
    QToolButton* CopyButton = nullptr;
    QToolButton* PasteButton = nullptr;
    QToolButton* FindButton = nullptr;
    QToolButton* HelpButton = nullptr;
    QPushButton* RunButton = nullptr;
    QLabel* Progress = nullptr;
    QLabel* CurrentProc = nullptr;
    QLabel* CurrentStudy = nullptr;
    // Work area.
    ProcedureEditor* AnalysisText = nullptr;
    QListWidget* VariableNames = nullptr;
    QWidget* VariableWidthControl = nullptr;
    QFrame* DetailPanel = nullptr;
    QComboBox* DetailName = nullptr;
    QLabel* DetailFormat = nullptr;
    QPlainTextEdit* DetailQuestion = nullptr;
    QPlainTextEdit* DetailResponse = nullptr;
    QToolButton* DetailPanelClose = nullptr;
    QFrame* PleaseWait = nullptr;
    QPushButton* StopButton = nullptr;
    // Menus.
    QMenu* AnalysisFileMenu = nullptr;
    QMenu* AnalysisEditMenu = nullptr;
    QAction* AnalysisEditUndo = nullptr;
    QAction* AnalysisEditRedo = nullptr;
    QMenu* AnalysisSystemMenu = nullptr;
    QAction* AnalysisSystemFonts = nullptr;
    QAction* AnalysisSystemGraphs = nullptr;
    QMenu* AnalysisUtilitiesMenu = nullptr;
    QMenu* AnalysisConversionsMenu = nullptr;
    QAction* AnalysisHelpUpdate = nullptr;
    QAction* AnalysisViewShowVariables = nullptr;
    QAction* AnalysisViewShowDetail = nullptr;
    QAction* AnalysisViewControlCharacters = nullptr;
    QAction* AnalysisOptions = nullptr;

    // Shows one procedure's results and returns when the user is done with
    // them: true to go on, false to end the run. Called on this window's
    // thread. Unset: the document opens in the desktop's viewer.
    std::function<bool(const ShownResults&)> ResultsViewer;
    // The prediction window after a saved model (1 one predictor, 2 several).
    std::function<void(int)> PredictionViewer;
    // Shows a utility's window modally and returns when it closed; false
    // when there is no such window. Unset: none of them is there yet.
    std::function<bool(const UtilityRequest&)> UtilityWindows;
    // Called on this window's thread when a run is over and its settings
    // changes are applied: what waited for the run may go on.
    std::function<void()> RunEnded;
    // Called on the run's thread with each progress report, before the
    // report is handed to this thread; set it before the run starts.
    std::function<void(const RunProgress&)> RunProgressWatch;

    // Without a ResultsViewer, a batch run to the printer prints each
    // document here (the PrinterName printer).
    QPrinter BatchPrinter;

    // The choices of the current (or last) run: its mode, output and batch file.
    const RunChoices& CurrentRunChoices() const { return runChoices_; }

    // What the design window does when it opens a procedure file here.
    bool LoadProcedureFile(const std::string& path) override;
    // A procedure file that does not exist yet: the editor starts with `text`
    // (the caret at its end) and Save writes it to `path`.
    void StartProcedureFile(const std::string& path, const std::string& text) override;
    // Another window read a codebook into the shared tables: the study at the
    // caret is read again when this window is next activated.
    void RequestVariableReload() override { reloadVariableNames_ = true; }
    WindowPlace LastPlace() const override { return AnalysisWindowGeometry(); }
    void SetRunEnded(std::function<void()> runEnded) override { RunEnded = std::move(runEnded); }

    // Commands.
    void AnalysisFileNew();
    void AnalysisFileClose() { AnalysisFileNew(); }
    void OpenButton_Click();
    void OpenChosenFile(const std::string& path);
    void AnalysisFileOpenPrevious(int entry); // entry 1..10 of the recent list
    void MergeFile();
    void SaveButton_Click();
    void AnalysisFileSaveAs();
    void PrintButton_Click();
    void AnalysisFilePrintSetUp();
    void CutButton_Click();
    void CopyButton_Click();
    void PasteButton_Click();
    void NextProc();
    void PrevProc();
    void AnalysisFind_Click();
    void AnalysisReplace_Click();
    void AnalysisGoTo_Click();
    void AnalysisOptions_Click();
    void ShowSystemFonts();
    void ShowGraphCreationSettings();
    void AnalysisHelpUpdate_Click();
    // Shows or hides the System menu's System Fonts and Graph Creation
    // Settings items.
    void ShowSystemAutoTopline(int16_t show);
    // The Edit menu opening: Undo and Redo say what they would do.
    void AnalysisEditMain_Click();
    // A Utilities menu item: the changed codebook written, the window shown,
    // then the study read afresh (the conversions leave the study alone).
    void OpenUtility(AnalysisUtility utility);
    void MakeToplineProcedure();
    const std::string& ToplineBackupPath() const { return toplineBackupPath_; }
    void RunButton_Click();
    void StopButton_Click();
    void ToggleVariableList();
    void ToggleVariableDetail();
    void ApplyControlCharacters();
    void DetailPanelClose_Click();

    // The caret-position handler; `force` re-evaluates even on the same line.
    void AnalysisText_PosChange(bool force = false);
    // Inserts the selected variables' names at the caret (the editor's double-click).
    bool InsertSelectedVariables();
    void ShowVariableDetail(int n);
    void ApplyDetailName();

    // State the tests look at.
    bool Running() const override { return running_; }
    const RunReport& LastReport() const { return lastReport_; }
    const std::string& ProcedureFilePath() const { return procedureFilePath_; }
    const std::string& CodebookPath() const { return codebookPath_; }
    bool ProcedureFileChanged() const { return procedureFileChanged_; }
    int CurrentVariable() const { return currentVariable_; }
    double VariableListWidthRatio() const { return listRatio_; }
    int FocusPane() const { return focusPane_; }
    void SetFocusPane(int pane) { focusPane_ = pane; }
    void SetToplineBackupPath(const std::string& path) { toplineBackupPath_ = path; }
    // The text of the editor in the program's encoding, lines by line feeds.
    std::string EditorText() const;
    void SetEditorText(const std::string& text);

    // Called on this thread by the run's front end.
    void RunStatus(const std::string& caption);
    void RunPleaseWait(bool shown);
    bool RunShowResults(const ShownResults& results);
    void RunShowPrediction(int window);
    bool RunLoadChainFile(const std::string& path, std::string& text);
    void RunSelectText(int64_t start, int64_t end);
    void RunPlaceCaret(int64_t position);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class ProcedureEditor;
    void BuildMenus();
    void KeepGeometry();
    void BuildToolbar();
    void BuildWorkArea();
    void BuildDetailPanel();
    void ResizeAnalysisForm();
    void LayoutDetailPanel();
    void ApplyEditorFormat();
    bool RefreshVariableNames(const std::string& path);
    void ClearVariableDetail();
    void ClearStudy();
    void UpdateProcList();
    void UpdateAnalysisFileMenu();
    void MakeCaption();
    // The save question before a text is abandoned; false: the command stops.
    bool PassSaveChecks();
    int AbortChanges(bool codebook);
    bool WriteProcedureFile(const std::string& path);
    bool WriteChangedCodebook();
    void SetRunState(bool running);
    void RunFinished();
    void LeaveDetailBox(QObject* box);
    void SelectEditor(int64_t start, int64_t length);
    void PasteInto(QWidget* target, int pane);
    QWidget* PaneWidget(int pane) const;
    void CutOrCopy(bool cut);
    void ApplyFontSettings();

    QWidget* workArea_ = nullptr;
    std::string procedureFilePath_;
    std::string procedureFileName_;
    std::string codebookPath_;
    std::string studyName_;
    std::string toplineBackupPath_;
    std::string batchResultsFile_;
    int pageNumber_ = 0;
    bool procedureFileChanged_ = false;
    bool ignorePositionChange_ = true;
    int lastCaretLine_ = -1;
    bool reloadVariableNames_ = false;
    int focusPane_ = 1;
    int clipboardSourcePane_ = 0;
    int currentVariable_ = 0;
    bool nameEditPending_ = false;
    bool showDetail_ = false;
    double listRatio_ = 0.2;
    bool splitterDragging_ = false;
    bool panelDragging_ = false;
    QPoint dragStart_;
    bool running_ = false;
    bool modalMessageOpen_ = false;
    RunReport lastReport_;
    std::unique_ptr<QtRunFrontEnd> frontEnd_;
    std::unique_ptr<RunController> controller_;
    TaskRunner* runner_ = nullptr; // runs the procedures on a worker thread
    std::string runChainFile_;
    int64_t pendingCaret_ = -1;
    RunChoices runChoices_;
    std::vector<QAction*> recentActions_;
    std::vector<QAction*> runDisabled_;
    EditHistory editHistory_;
};
