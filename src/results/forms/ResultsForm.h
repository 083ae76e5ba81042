#pragma once
// The results window: the results document of the procedure just run (or a
// template, the batch results file, an empty editor) in a paged view, with
// the file, edit, view, insert and format commands, printing, find and
// replace, and the run's control: Next Task goes on with the run, Quit ends
// it. In a batch run the window prints its document or lets the run append
// it to the batch results file by itself after the batch delay.
//
// Other windows open it through the results door (forms/WindowDoors.h),
// which ShowResultsWindow (below) fills.

#include <QMainWindow>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/TaskControl.h"
#include "forms/DocumentDialogs.h" // kNoPictureOnClipboard
#include "forms/WindowDoors.h"     // ResultsWindowRequest
#include "results/ResultsRules.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPrinter;
class QToolButton;
class ResultsDocumentView;
class TaskRunner;
class ParagraphRuler;

class ResultsForm : public QMainWindow {
    Q_OBJECT
public:
    explicit ResultsForm(const ResultsWindowRequest& request, QWidget* parent = nullptr);
    ~ResultsForm() override;

    // Shows the window modally until it closes; true when the run goes on
    // (StopRequested 0).
    bool Exec();

    // ---- run control
    void NextTaskButton_Click();
    void QuitButton_Click();
    void ResultsFileExit();
    // The save question: 0 Yes, 1 No, 2 Cancel.
    int AbortChanges();
    void GraphButton_Click();
    void AutoNextTaskTimer_Timer();
    void SendKeysTimer_Timer();

    // ---- file
    // Documents are read and written on the window's worker, the window's
    // controls held meanwhile; a progress window with Stop comes up when it
    // takes a while. FileJobRunning tells whether one runs.
    bool FileJobRunning() const;
    void StopFileJob();
    void ResultsFileNew();
    void OpenButton_Click();
    // Open after the dialog: `done` gets whether the document is shown, and
    // why not (empty: stopped). A failed or stopped read leaves the view as
    // it was. False when another job runs (nothing started).
    bool OpenFile(const std::string& path,
                  std::function<void(bool opened, const std::string& error)> done = {});
    void MergeFile();
    bool MergeFromFile(const std::string& path);
    // Saves to the document's file (Save As without one); `done` gets
    // whether it was saved. A failure is shown and leaves the file as it
    // was and the document changed; a stopped save says nothing.
    void SaveButton_Click(std::function<void(bool saved)> done = {});
    void ResultsFileSaveAs(std::function<void(bool saved)> done = {});
    // False when another job runs (nothing started; `done` gets false).
    bool SaveToFile(const std::string& path, std::function<void(bool saved)> done = {});
    void ResultsFileOpenPrevious(int k);

    // ---- view
    void ApplyZoomBox();
    void ResultsViewZoomItem_Click(int i);
    void ResultsViewMode_Click();
    void ToggleParagraphBar();
    void ToggleRuler();
    void ToggleControlCharacters();
    void ToggleGridLines();
    void AutoZoom();

    // ---- print
    void PrintButton_Click();
    void ResultsFilePrint();
    void ResultsFilePrintPreview();
    void ResultsFilePrintSetUp();

    // ---- edit, insert, format
    void ResultsEditMain_Click();
    void ResultsFind_Click();
    void ResultsReplace_Click();
    void ResultsGoTo_Click();
    void GoToPage(int page);
    void SelectAll();
    void InsertTable();
    void FormatColorProc(int kind);
    void PageSetup_Click();
    // Format menu opening: Image only with a current picture, Table only in a table.
    void ResultsFormat_Click();
    void FormatCharacter();
    void FormatParagraph();
    void FormatParagraphFrames();
    void FormatTable();
    void FormatImage();
    // A picture file as a floating picture near the top of the visible part;
    // false when it cannot be read (reported).
    bool InsertFixedImageFile(const QString& path);
    bool InsertFixedPicture(const std::function<bool()>& insertAtCaret);
    // The picture another program put on the clipboard, at the caret or
    // floating like a fixed picture file; a message when there is none.
    void InsertObject(bool asCharacter = true);

    // The window (the analysis window) that lends its placement and takes
    // this window's back after Next Task, Quit, Exit and the batch step.
    void SetPlacementOwner(QWidget* owner) { placementOwner_ = owner; }
    // The printer printing uses (tests point it at a PDF file).
    QPrinter& Printer() { return *printer_; }
    // The document file's path and name, whether it changed, what it is.
    const std::string& ResultsFilePath() const { return resultsFilePath_; }
    const std::string& ResultsFileName() const { return resultsFileName_; }
    bool ResultsDocumentChanged() const { return documentChanged_; }
    ResultsFileKind FileKind() const { return kind_.Kind; }
    bool StopRequested() const { return stopRequested_; }
    bool Paused() const { return paused_; }

    // Controls, named as the tests and the help name them.
    ResultsDocumentView* TXTextControl1 = nullptr;
    QWidget* TXButtonBar1 = nullptr;
    ParagraphRuler* TXRuler1 = nullptr;
    QWidget* ToolBarPanel = nullptr;
    QToolButton* OpenButton = nullptr;
    QToolButton* SaveButton = nullptr;
    QToolButton* PrintButton = nullptr;
    QToolButton* CutButton = nullptr;
    QToolButton* CopyButton = nullptr;
    QToolButton* PasteButton = nullptr;
    QToolButton* FindButton = nullptr;
    QToolButton* PreviewButton = nullptr;
    QToolButton* HelpButton = nullptr;
    QToolButton* GraphButton = nullptr;
    QToolButton* CtrlCharsButton = nullptr;
    QToolButton* NextTaskButton = nullptr;
    QToolButton* QuitButton = nullptr;
    QComboBox* cboZoom = nullptr;
    QLabel* UpdatingBatchFile = nullptr;
    QTimer FocusTimer;
    QTimer AutoNextTaskTimer;
    QTimer SendKeysTimer;
    QMenu* ResultsFileMenu = nullptr;
    QMenu* ResultsViewMenu = nullptr;
    QMenu* ResultsEditMenu = nullptr;
    QAction* ResultsViewMode = nullptr;
    QAction* ResultsViewParagraphBar = nullptr;
    QAction* ResultsViewRuler = nullptr;
    QAction* ResultsViewControlCharacters = nullptr;
    QAction* ResultsViewTableGridLines = nullptr;
    std::array<QAction*, 7> ResultsViewZoomItem{};
    QAction* ResultsEditUndo = nullptr;
    QAction* ResultsEditRedo = nullptr;
    QAction* ResultsFormatImage = nullptr;
    QAction* ResultsFormatTable = nullptr;
    std::vector<QAction*> RecentFileItems;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    // The rest of the start once the document is shown (or there is none).
    void FinishLoad();
    // The document's signals, again after another document took its place.
    void ConnectDocument();
    void NewDocument();
    // The window after a document was opened from `path`.
    void ShowOpened(const std::string& path);
    enum class ReadEnd { Read, Failed, Stopped };
    // Reads `path` on the worker and, once read, shows it in the view; then
    // `done` (with the reason of a failure).
    bool ReadOnWorker(const std::string& path, std::function<void(ReadEnd, const std::string& error)> done);
    bool StartFileJob(Task work, std::function<void(const TaskResult&)> done);
    void BuildMenus();
    void BuildToolBar();
    void MakeCaption();
    void ResizeResultsForm();
    void UpdateResultList();
    void UpdateResultsFileMenu();
    // The save question before New, Open, Open recent and Exit: `then` runs
    // after No, or once Yes has saved; never after Cancel or a failed save.
    void Guard(std::function<void()> then);
    void SetDocumentChanged(bool changed);
    void ShowZoom();
    bool GraphFileExists() const;
    void DeleteGraphFile();
    void PrintDocument(bool withDialog);
    // Runs `then` once the pages as printed are laid out: at once when the
    // view keeps them, else after laying them out (with a progress window
    // and its Stop, which leaves `then` undone, when it takes a while).
    void WithPrintLayout(std::function<void()> then);
    // Prints on the printer; when there is none, or it fails, says so and
    // offers a PDF file instead.
    void PrintOrOfferPdf(int first, int last, int copies);
    void TakePlacementBack();
    void SetSelection(int start, int length);

    ResultsWindowRequest request_;
    std::unique_ptr<QPrinter> printer_;
    std::string resultsFilePath_;
    std::string resultsFileName_;
    bool documentChanged_ = false;
    ResultsKind kind_;
    bool stopRequested_ = true;
    bool paused_ = false;
    bool loadFailed_ = false;
    bool exiting_ = false;
    bool closed_ = false;
    QWidget* placementOwner_ = nullptr;
    int newestStep_ = -1;
    std::vector<EditKind> editKinds_; // the kind of every undo step, oldest first
    bool reading_ = false;            // the job that runs reads a document (else it writes one)
    int steppedJobs_ = 0;             // jobs done here a step at a time, under way
    // Last: it goes first, waiting for a worker still reading or writing.
    std::unique_ptr<TaskRunner> runner_;
};

inline constexpr std::string_view kNoObjectInsertion = kNoPictureOnClipboard;

// Shows the results window for one procedure's results (or a template, the
// batch results file, or an empty editor) and returns when it has closed:
// true when the run goes on, false when the user ended it (Quit, Exit, or
// the close box in an interactive run). `analysisWindow` lends its placement
// and gets the results window's back.
bool ShowResultsWindow(const ResultsWindowRequest& request, QWidget* analysisWindow);
