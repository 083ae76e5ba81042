#pragma once
// The data manager window: the data-entry form page of a study with one
// label per variable showing the record's values and one input box over the
// field being keyed; tool bar, variable list, detail panel and menus. The
// rules live in DataEntrySession; the handlers here read the controls, call
// it and show the result.

#include <QLineEdit>
#include <QMainWindow>
#include <QPaintDevice>
#include <QPointer>
#include <QTextEdit>
#include <functional>
#include <string>
#include <vector>

#include "base/TaskControl.h"
#include "datamanager/DataEntrySession.h"
#include "datamanager/forms/FormPageCompiler.h"
#include "document/ZoomDevice.h"

#include <memory>

class QAction;
class QPrinter;
class QTextDocument;
class QCheckBox;
class QComboBox;
class QDockWidget;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QSplitter;
class DBMForm;
class DBMFindDlg;
class TaskRunner;

// The input box: a box of as many lines as its field spans, whose keys the
// window handles. Its text is one line of the record that wraps inside the
// box (Enter and Tab never go into it); it offers the calls of a one-line box.
class DataInputBox : public QTextEdit {
    Q_OBJECT
public:
    DataInputBox(DBMForm* owner, QWidget* parent);

    QString text() const;
    // The text, cut to the maximum length, with nothing selected.
    void setText(const QString& text);
    void setMaxLength(int length) { maxLength_ = length; }
    int maxLength() const { return maxLength_; }
    void setAlignment(Qt::Alignment alignment);
    bool hasSelectedText() const { return textCursor().hasSelection(); }
    int cursorPosition() const { return textCursor().position(); }
    int selectionStart() const { return textCursor().selectionStart(); }
    void setSelection(int start, int length);
    // Replaces the selection by `text`, as much of it as the maximum length leaves room for.
    void insert(const QString& text);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    DBMForm* owner_;
    int maxLength_ = 32767;
};

class DBMForm : public QMainWindow {
    Q_OBJECT
public:
    // `files` reads and writes the form files (the design window's code).
    explicit DBMForm(FormFileAccess* files, QWidget* parent = nullptr);
    ~DBMForm() override;

    DataEntrySession Session;
    // A data file to open without asking (the design window sets it).
    std::string FileToOpen;
    // The open dialogs; tests replace them.
    std::function<bool(std::string& chosen)> ChooseDataFile;
    std::function<bool(const std::string& suggested, std::string& chosen)> ChooseForm;
    // The last "Select A Form" was cancelled (the window opened for a file then closes).
    bool FormChoiceCancelled = false;
    std::function<bool(std::string& chosen)> ChooseCodebook;
    // The print dialog (page range and copies); tests replace it.
    std::function<bool(QPrinter& printer, int lastPage)> ChoosePrintSettings;

    // --- Controls -----------------------------------------------------------
    QWidget* ToolBarPanel = nullptr;
    QPushButton* NewRecButton = nullptr;
    QPushButton* PrevRecButton = nullptr;
    QLineEdit* RecNum = nullptr;
    QPushButton* NextRecButton = nullptr;
    QPushButton* FindButton = nullptr;
    QPushButton* UpButton = nullptr;
    QLineEdit* FieldNum = nullptr;
    QPushButton* DnButton = nullptr;
    QPushButton* HelpButton = nullptr;
    QPushButton* DupButton = nullptr;
    QPushButton* DelButton = nullptr;
    QSplitter* Splitter = nullptr;
    QTextEdit* TXTextControl1 = nullptr;
    std::vector<QLabel*> Contents; // entry n for variable n (entry 0 unused)
    DataInputBox* InputControl = nullptr;
    QListWidget* VariableNames = nullptr;
    QDockWidget* DetailPanel = nullptr;
    QComboBox* DetailName = nullptr;
    QLineEdit* DetailFormat = nullptr;
    QTextEdit* DetailQuestion = nullptr;
    QTextEdit* DetailResponse = nullptr;
    QCheckBox* DetailCheck[3] = {nullptr, nullptr, nullptr};
    QMenu* DBMFileMenu = nullptr;
    QMenu* DBMEditMenu = nullptr;
    QMenu* DBMViewMenu = nullptr;
    QMenu* DBMOptionsMenu = nullptr;
    QMenu* DBMHelpMenu = nullptr;
    QAction* DBMEditNewRec = nullptr;
    QAction* DBMGoTo = nullptr;
    QAction* DBMFind = nullptr;
    QAction* DBMFindContinue = nullptr;
    QAction* DBMEditDup = nullptr;
    QAction* DBMEditDeleteRec = nullptr;
    QAction* DBMEditIgnoreAutoAdvance = nullptr;
    QAction* DBMViewList = nullptr;
    QAction* DBMViewDetail = nullptr;
    QAction* DBMOptionsDIS = nullptr;
    QAction* DBMOptionsCDF = nullptr;
    QAction* DBMOptionsVerification = nullptr;
    QAction* DBMOptionsCompile = nullptr;

    int BeepCount = 0; // refused moves (tests count them)
    bool CharacterKey = false;
    bool OvertypeMode = false;

    // --- Commands -------------------------------------------------------------
    // Opens FileToOpen, or asks for a data file.
    void DBMFileOpen();
    // Starts opening `path`: the form and the codebook are read on the
    // window's worker (a progress window with Stop shows when it takes a
    // while), the page is built here when they have been read. False while
    // an open runs.
    bool OpenDataFile(const std::string& path);
    // An open is reading on the worker.
    bool Opening() const;
    // Asks the open that is reading to stop: no file is opened.
    void StopOpening();
    // A compaction (Compact Data File, or the automatic one before the
    // window closes) runs on the worker.
    bool Compacting() const;
    // Asks it to stop: the file is left as it was.
    void StopCompacting();
    // A record write that met another copy's lock waits it out on the worker
    // (the command that stored the record goes on once it is stored).
    bool Storing() const;
    // Asks it to stop: nothing is written, the record stays on the form.
    void StopStoring();
    void DBMFileClose();
    void DBMFileExit();
    void DBMFileOpenPrevious(int place);
    void DBMFilePrint();
    // The compiled page with every field showing its value in brackets.
    std::unique_ptr<QTextDocument> PrintDocument();

    void GoToField();
    void LayoutFieldLabels();
    // Scrolls the page so that the current field comes into view: its view
    // offset below the top when one was measured, else about the middle.
    void ScrollToField();
    // Fits the page's width into the page view (ZoomFactor) and applies it.
    void AutoZoom();
    // The zoom (ZoomFactor) and the form's view mode applied to the page view.
    void ApplyPageView();
    // The modeless Find dialog that Ctrl+F in the page opens (null when none).
    QPointer<DBMFindDlg> ModelessFind;
    void MakeCaption();
    void RefreshVariableNames();
    void ShowVariableDetail(int variable);
    void SaveRecordOnMenu();

    // Leaving the field forward (Enter, Tab, Down, automatic advance).
    void LeaveField(bool backward);
    // Runs a record command (the input box's text taken first) and shows its
    // result, then runs `then`; see RecordCommand.
    void CheckSaveThen(std::function<CommandResult(bool again)> command, std::function<void()> then = {});

    void NewRecButton_Click();
    void PrevRecButton_Click();
    void NextRecButton_Click();
    void UpButton_Click();
    void DnButton_Click();
    void DupButton_Click();
    void DelButton_Click();
    void RecNum_Enter();
    void FieldNum_Enter();
    void Contents_Click(int variable);
    void DBMEditIgnoreAutoAdvance_Click();
    void DBMViewVariable_Click(int index);
    void DBMOptionsVerification_Click();
    void DBMOptionsCDF_Click();
    void DBMOptionsCompile_Click();
    void DBMOptionsDIS_Click();
    void DBMFind_Click();
    void DBMFindContinue_Click();
    void DBMGoTo_Click();
    void Beep();

    // Called by the input box.
    bool HandleInputKey(QKeyEvent* event);
    void InputEdited();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildMenus();
    void UpdateDBMFileMenu();
    void EnableRecordControls(bool enabled);
    void LoadPage();
    void ShowInput();
    void ApplyResult(CommandResult result);
    bool PageKey(QEvent* event);
    QFont FieldFont(int variable) const;
    void ShowModelessFind();
    void OpenModelessFind(DBMFindDlg* dialog);

    // The end of an open, on this thread: the page built from what was read.
    void FinishOpening(OpenReading& reading);
    // The window's one job at a time on the worker, with its progress window
    // after a moment; null while another runs.
    enum class Job { Opening, Compacting, Storing };
    TaskRunner* StartJob(Job job, Task work, std::function<void(const TaskResult&)> done);
    // Compacts the open file on the worker, then shows record 1 (and what
    // was removed, when `report`) and runs `then`.
    void CompactOnWorker(bool report, std::function<void()> then);
    // Runs a command that may store the record shown, then `after` with its
    // result. When the store met another copy's lock the write is waited out
    // on the worker (progress, Stop) and, once the record is stored, the
    // command runs again with `again` set (its input check already passed;
    // its store of the same record is taken as done). A stopped wait leaves
    // the record on the form and runs nothing more.
    void RecordCommand(std::function<CommandResult(bool again)> command,
                       std::function<void(CommandResult)> after, bool again = false);
    // Hands the write the session left to the worker, `resume` running once
    // the record is stored (or when the user tries again after a failure);
    // false when no write was left.
    bool WriteOnWorker(std::function<void()> resume);
    // The input box's text kept and the record stored before a search.
    CommandResult StoreForSearch();

    FormFileAccess* files_ = nullptr;
    FormPageCompiler compiler_;
    std::vector<QAction*> recentActions_;
    QAction* exitAction_ = nullptr;
    QAction* recentSeparator_ = nullptr;
    int32_t savedPaper_[6] = {0, 0, 0, 0, 0, 0};
    bool ignoreNameClick_ = false;
    bool inAutoAdvance_ = false;
    bool relayoutQueued_ = false;
    ZoomDevice zoomDevice_; // the page view is laid out for it: 96 dpi is 100 %
    Job job_ = Job::Opening;
    // The automatic compaction before closing has run: the close goes on.
    bool closeCompacted_ = false;
    // Last: it goes first, waiting for a worker still reading or compacting.
    std::unique_ptr<TaskRunner> runner_;
};
