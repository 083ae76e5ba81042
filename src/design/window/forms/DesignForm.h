#pragma once
// The design window: the program's main window. It holds the data-entry form
// page (or, in its place, the workspace viewer that shows any other opened
// file), the variable list beside it and the floating variable detail panel;
// it opens, saves, backs up and prints studies and leads to the other windows.
// The other subsystems' windows open through the doors (forms/WindowDoors.h).
// A door to a window that is not built yet says so in a message; the doors to
// the analysis window and the data manager hand the codebook over first.
//
// The window stays thin: the rules (captions, opening by file kind, the save
// sequence, the recent list, the detail texts, the form files) live in
// design/window and are called from the handlers here.

#include <QFrame>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextEdit>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forms/ParagraphRuler.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class FormDocumentObserver;
class ViewOffsetFollower;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QToolBar;
class TaskRunner;

// The floating detail panel: dragged by its background or its flag labels.
class DetailPanelFrame : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPoint grab_;
    bool dragging_ = false;
};

// The form page: fields are protected against edits that would break them.
class FormDocumentEdit : public QTextEdit {
    Q_OBJECT
public:
    using QTextEdit::QTextEdit;
signals:
    void fieldClicked(int id);
    void fieldDoubleClicked(int id);
    void placeRequested(Qt::KeyboardModifiers modifiers);
    // Ctrl+F (false) or Ctrl+H (true) in the page.
    void searchRequested(bool replace);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
};

// The ruler over the form page.
using FormRuler = ParagraphRuler;

class DesignForm : public QMainWindow {
    Q_OBJECT
public:
    explicit DesignForm(QWidget* parent = nullptr);
    ~DesignForm() override;

    // The load's one-shot timers: the automatic update check when it is due
    // (500 ms), then the command-line file; otherwise the command-line file
    // alone (100 ms).
    void StartTimers();
    // Opens a file named on the command line by its ending.
    void OpenCommandLineFile(const std::string& path);
    // A later start handed this file: the window comes to the front and opens
    // it; while a run is on, once the run is over. While a modal window (a
    // question, a dialog) is open, that window comes to the front instead and
    // the file opens once no modal window is left.
    void HandedFile(const QString& path);

    const std::string& StudyName() const;

    // Commands (menus and toolbar).
    void OpenButton_Click();
    void SaveButton_Click();
    void PrintButton_Click();
    void CutButton_Click();
    void CopyButton_Click();
    void PasteButton_Click();
    void InsertButton_Click();
    void DeleteButton_Click();
    void AnalysisButton_Click();
    void DesignDataRunDM_Click();
    void DesignFileNew();
    void DesignFileClose();
    void DesignFileExit_Click();
    void DesignFileSaveCodebook();
    void DesignFileSaveCodebookAs();
    void DesignFileSaveWorkspace();
    void DesignFilePrintSetUp();
    void OpenWorkspace_Click(int index);
    void DesignFileOpenPrevious(int place);
    void DataBackup_Click();
    void DesignOptionsCopyVar_Click();
    void DesignOptionsGrid_Click();
    void GridButton_Click();
    void DesignOptionsSpell_Click();
    void DesignOptionsFont_Click();
    void DesignFind_Click();
    void FindButton_Click();
    void DesignReplace_Click();
    // Ctrl+F / Ctrl+H in the main text: an open dialog keeps its state.
    void ShowSearchDialog(bool replace);
    // The Stop button of the wait panel of the Data Manager Form copy.
    void StopButton_Click();
    // The Data Manager Form copy is placing its variables (one a turn of the
    // event loop; the command has returned).
    bool CopyingToForm() const;
    // The workspace font (DesignFontName, DesignFontSize) on both text views.
    void ApplyWorkspaceFont();
    void DesignFormatCodebookSafety_Click();
    void DesignEditSelectAll_Click();
    void DesignEditUndo_Click();
    void DesignHelpContents_Click();
    void DesignHelpSearch_Click();
    void DesignHelpUpdate_Click();
    void DesignHelpAbout_Click();
    void DesignViewVariable_Click(int index);
    void FixVariableNames();

    // The codebook load behind Open (CodebookPath already set).
    bool LoadCodebook();
    // LoadCodebook, then the study's own form file onto the form page.
    bool LoadStudy();
    // Saves the codebook (in place when the study has a name and inPlace) on
    // the window's worker (data files are rewritten there, with progress and
    // Stop); `then` gets whether it saved.
    void SaveCodebookOnWorker(bool inPlace, std::function<void(bool)> then = {});
    // A save, or another of the window's jobs (Data > Backup), runs on the
    // worker.
    bool Saving() const;
    // The toolbar's Save: the codebook on the worker, then the workspace
    // file; `then` runs after both, whatever they did.
    void SaveCodebookAndWorkspace(std::function<void()> then = {});
    // Rebuilds the variable list and the name combo from the tables.
    void RefreshVariableNames();
    // Shows variable n in the detail panel.
    void ShowVariableDetail(int n);
    // Stores the text typed into the name combo as the current variable's name.
    void ApplyNameEdit();
    void DetailFormat_LostFocus();
    void DetailQuestion_LostFocus();
    void DetailResponse_LostFocus();
    void MakeCaption();
    // The status bar's count of variables, after every change of it.
    void ShowVariableCount();
    void UpdateViewerHint();
    void ResizeDesignForm();
    // The save question, then the command that asked (`then`): at once for
    // No or when nothing changed; for Yes once the save on the worker has
    // gone through (never when it failed, was stopped or was cancelled, the
    // changes being kept); never for Cancel.
    void AskToSaveThen(std::function<void()> then);

    // The form page.
    int FindVariableField(int n) const;
    void SelectVariableField(int id);
    // Puts variable n at the caret: its field only, or with its question and
    // value labels; the last variable placed (a run sharing one question is
    // placed together).
    int PlaceVariable(int n, bool withTexts);
    bool SaveForm();
    bool LoadForm();
    bool OpenFormFile(const std::string& path);
    // Each placed variable's view offset for page view: how far its field
    // lies below the first line of its page, plus a seventh of the page
    // view's height (twips).
    void SetICViewOffset();
    void OpenDataFile(const std::string& path);
    // The form page as the data manager shows it (fields made blank) and the
    // field table measured on it; the page itself is not changed.
    std::string CompileForm(const std::string& pageRtf);

    // The analysis window while it is open (one per program), else null.
    QMainWindow* AnalysisWindow() const;
    // The data manager on a data file (empty: it asks for one), shown modal
    // with the design window's size; returns when it has closed.
    void RunDataManager(const std::string& dataFile);

    // File dialogs: nothing when cancelled. Tests answer them as modal dialogs.
    std::optional<std::string> AskOpenFile(const QString& title, const std::string& filter);
    std::optional<std::string> AskSaveFile(const QString& title, const std::string& filter,
                                           const std::string& current);

    // Controls, named as the window's design names them.
    QToolBar* ToolBarPanel = nullptr;
    QAction* OpenButton = nullptr;
    QAction* SaveButton = nullptr;
    QAction* PrintButton = nullptr;
    QAction* CutButton = nullptr;
    QAction* CopyButton = nullptr;
    QAction* PasteButton = nullptr;
    QAction* FindButton = nullptr;
    QAction* HelpButton = nullptr;
    QAction* GridButton = nullptr;
    QAction* InsertButton = nullptr;
    QAction* DeleteButton = nullptr;
    QPushButton* AnalysisButton = nullptr;
    QLineEdit* AltFormat = nullptr;
    QStackedWidget* DocumentArea = nullptr;
    FormDocumentEdit* TXTextControl1 = nullptr;
    QTextEdit* RTFControl = nullptr;
    QListWidget* VariableNames = nullptr;
    QSplitter* VariableWidthControl = nullptr;
    DetailPanelFrame* DetailPanel = nullptr;
    QPushButton* DetailPanelClose = nullptr;
    QComboBox* DetailName = nullptr;
    QLineEdit* DetailFormat = nullptr;
    QTextEdit* DetailQuestion = nullptr;
    QTextEdit* DetailResponse = nullptr;
    std::array<QCheckBox*, 3> DetailCheck{};
    QMenu* DesignFileMenu = nullptr;
    QMenu* OpenWorkspaceMenu = nullptr;
    std::array<QAction*, 2> DesignViewVariable{};
    QAction* DesignViewControlCharacters = nullptr;
    QAction* DesignFormatAutoCopy = nullptr;
    QAction* DesignFormatUpdate = nullptr;
    // The paragraph bar over the form page: font, size, bold, italic,
    // underline and alignment of the selection.
    QToolBar* TXButtonBar1 = nullptr;
    QFontComboBox* ParagraphFont = nullptr;
    QComboBox* ParagraphSize = nullptr;
    std::array<QAction*, 3> ParagraphStyle{};     // bold, italic, underline
    std::array<QAction*, 4> ParagraphAlignment{}; // left, centre, right, justified
    QToolBar* TXRulerBar = nullptr;
    FormRuler* TXRuler1 = nullptr;
    QAction* DesignViewParagraphBar = nullptr;
    QAction* DesignViewRuler = nullptr;
    // The wait panel of the Data Manager Form copy.
    QFrame* PleaseWait = nullptr;
    QLabel* PleaseWaitText = nullptr;
    QPushButton* StopButton = nullptr;
    bool DesignStopRequested = false;

    QTimer CommandLineTimer;
    QTimer UpdateTimer;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildMenus();
    void BuildToolBar();
    void BuildDetailPanel();
    void BuildParagraphBar();
    void UpdateParagraphBar();
    void ApplyParagraphFormat(const QTextCharFormat& format);
    void BuildPleaseWait();
    void Form_Load();
    void Form_Activate();
    void CommandLineTimer_Timer();
    void UpdateTimer_Timer();
    void UpdateDesignList();
    void UpdateDesignFileMenu();
    void NotBuiltYet(const QString& what);
    void OpenPath(const std::string& path);
    // What Open, Open Workspace and New do once the save question is settled.
    void OpenAfterQuestion();
    void OpenWorkspaceAfterQuestion(int index);
    void NewAfterQuestion();
    // The form copy's steps: the next variable placed, and the end (the form saved).
    void CopyNextVariable();
    void FinishFormCopy();
    std::vector<int> copyQueue_;
    size_t copyNext_ = 0;
    std::vector<QPointer<QWidget>> copyDisabled_;
    void ShowWorkspaceFile(const std::string& path, bool richText, const std::string& kind);
    void ShowFormDocument(bool shown);
    void SetCodebookLockButtons();
    void VariableNames_Click();
    void DetailName_Click(int index);
    void DetailCheck_Click(int index);
    void AltFormat_LostFocus();
    void CopyPreviousVariable(bool question);
    void PasteIntoDetail(bool question);
    // The survey script box's semi-automatic copy (see SurveyPanelHost).
    std::string TakeSelectedTextForScript();
    void FormFieldClicked(int id);
    void PlaceFromMouse(Qt::KeyboardModifiers modifiers);
    void UpdateListEntry(int n);
    bool StoreFormat(const std::string& typed, QWidget* box);
    void DesignFormatColor(bool background);
    void CommitDetailEdits();
    void ShowFormPage();
    void PickUpNameFromViewer();
    bool DocumentVisible() const;

    // Saves a changed codebook (on the window's worker) and arms the reload
    // of this window's codebook on its next activation, then runs `then`;
    // a save that fails, is refused or stopped hands nothing over and
    // `then` never runs.
    void HandOverCodebook(std::function<void()> then);
    // The codebook handed over: this window reads its own again when next
    // activated.
    void MarkCodebookHandedOver();
    void ShowAnalysisWindow();
    // After the hand-over: the analysis window opened (or brought forward).
    void OpenAnalysisWindow();
    // The analysis window is open and a run is on in it.
    bool AnalysisRunning() const;
    // What waited for the analysis window's run: handed files, the activation.
    void AfterAnalysisRun();
    QStringList handedDuringRun_;
    QStringList handedWhileModal_;

    std::string& currentStudyName_;
    QPointer<QMainWindow> analysisForm_;
    std::unique_ptr<TaskRunner> saveRunner_;
    bool nameEditPending_ = false;
    QString typedName_; // the name box's text as last typed
    bool ignoreNameClick_ = false;
    bool refreshing_ = false;
    // The save question before closing was answered and the save went through.
    bool closeSaved_ = false;
    std::vector<QAction*> recentActions_;
    QAction* exitAction_ = nullptr;
    QLabel* status_ = nullptr;
    QAction* altFormatAction_ = nullptr;
    QAction* recentSeparator_ = nullptr;
    bool settingCombo_ = false;
    bool detailPlaced_ = false;
    std::vector<QAction*> formOnlyActions_;
    std::array<QAction*, 2> formViewActions_{};
    std::unique_ptr<FormDocumentObserver> fieldObserver_;
    std::unique_ptr<ViewOffsetFollower> offsetFollower_;
};
