// The design window's studies and files: file dialogs, opening by kind, the
// recent list, saving, new and close.

#include "design/window/forms/DesignForm.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include "base/Encoding.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "base/TextHelpers.h"
#include "base/ThreadBound.h"
#include "design/codebook/StructureEdits.h"
#include "design/codebook/forms/CodebookJob.h"
#include "design/window/DesignRules.h"
#include "design/window/DesignState.h"
#include "design/window/StudyFiles.h"
#include "design/window/forms/DesignFormHelpers.h"
#include "document/PageSetup.h"
#include "document/RtfReader.h"
#include "document/RtfWriter.h"
#include "forms/QtPlatform.h"
#include "forms/TaskRunner.h"
#include "forms/WindowDoors.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"
#include "study/FormFile.h"

using namespace design_form_detail;

// ---- file dialogs ----------------------------------------------------------------------

std::optional<std::string> DesignForm::AskOpenFile(const QString& title, const std::string& filter) {
    // Qt's own dialog is used, opened in the project folder. ExistingFile mode accepts a single
    // file that exists, so the first selected entry is the whole answer. Cancel gives nullopt, and
    // callers must test for it before using the path.
    QFileDialog dialog(this, title, Q(Settings().ProjectPath), QtFilter(filter));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return PathFromQt(dialog.selectedFiles().front());
}

// Returns the chosen path without writing anything. With a current path the dialog starts in that
// file's folder, without one in the project folder.
std::optional<std::string> DesignForm::AskSaveFile(const QString& title, const std::string& filter,
                                                   const std::string& current) {
    std::string folder = current.empty() ? Settings().ProjectPath : ParentFolder(current);
    // A current path that yields no folder starts in the project folder too, the same as a file
    // that was never saved.
    if (folder.empty()) folder = Settings().ProjectPath;
    QFileDialog dialog(this, title, Q(folder), QtFilter(filter));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The save itself asks before replacing what matters (codebooks).
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The present name is filled in, so accepting the dialog unchanged gives back the same file
    // name in the folder shown.
    if (!current.empty()) dialog.selectFile(Q(FileNameOf(current)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return PathFromQt(dialog.selectedFiles().front());
}

// ---- opening ---------------------------------------------------------------------------

// A study opened by the user brings back its data-entry form: the form file of
// the codebook's folder and name, as it was last saved. A form page with
// unsaved changes is left alone (the open has asked about it already).
bool DesignForm::LoadStudy() {
    if (!LoadCodebook()) return false;
    const std::string& codebook = Codebook().CodebookPath;
    // The last four characters are cut off whatever they are: "survey.cod" has 10, so the first 6
    // remain and the form is "survey.frm". The length test keeps size() - 4 from wrapping below
    // zero and leaves at least one character of name.
    if (codebook.size() <= 4 || DesignWindow().FormDocumentChanged != 0) return true;
    const std::string form = FindExistingPath(codebook.substr(0, codebook.size() - 4) + ".frm");
    // A study without a form file is still a loaded study, so a missing form does not change the
    // result.
    if (PathExists(form)) OpenFormFile(form);
    return true;
}

// Callers set CodebookPath first, since the load takes no argument. The flag refreshing_ is up
// only while the file is read: the detail panel's handlers return early on it and so cannot store
// old box contents into the tables being filled.
bool DesignForm::LoadCodebook() {
    refreshing_ = true;
    const bool ok = LoadCodebookFile();
    refreshing_ = false;
    if (!ok) {
        // A codebook that could not be read is not named as the open study.
        Codebook().CodebookPath.clear();
        DesignWindow().StudyName.clear();
        RefreshVariableNames();
        return false;
    }
    RefreshVariableNames();
    // The recent list takes its entry from CodebookPath, so this belongs after the failure exit,
    // where that path has been cleared.
    UpdateDesignList();
    SetCodebookLockButtons();
    ShowVariableCount();
    return true;
}

// The buttons do not follow CodebookLocked by themselves. Loading, saving and New each call this
// after they may have changed the flag, and a new place that changes it has to do the same.
void DesignForm::SetCodebookLockButtons() {
    const bool locked = DesignWindow().CodebookLocked != 0;
    InsertButton->setEnabled(!locked);
    DeleteButton->setEnabled(!locked);
}

// The open is passed on as a callback to run after the question about unsaved changes. Code added
// after this call cannot assume that the file is open.
void DesignForm::OpenButton_Click() {
    AskToSaveThen([this] { OpenAfterQuestion(); });
}

void DesignForm::OpenAfterQuestion() {
    DesignWindowState& s = DesignWindow();
    ClearOffsets();
    std::string path;
    // A name left in FileToOpen, as the recent list does, takes the place of the dialog. It is
    // cleared as soon as it is used, or the next click on Open would open the same file again
    // without asking.
    if (!s.FileToOpen.empty()) {
        path = CompleteOpenName(s.FileToOpen);
        s.FileToOpen.clear();
    } else {
        const auto chosen =
            AskOpenFile(QStringLiteral("Open"), OpenDialogFilterText(Settings().InternetExtension));
        if (!chosen) return;
        path = *chosen;
        if (!PathExists(path)) return;
    }
    OpenPath(path);
}

// DecideOpen picks the target from the path and the list extension. Codebook and workspace files
// go on to the caption and resize at the end, while the form, data file and procedure cases return
// from within the switch.
void DesignForm::OpenPath(const std::string& path) {
    DesignWindowState& s = DesignWindow();
    const OpenDecision d = DecideOpen(path, Settings().ListExtension);
    switch (d.target) {
    case OpenTarget::Codebook:
        Codebook().CodebookPath = path;
        // The result is not needed here: a failed load has already cleared the path and study
        // name, and the caption is made anew either way.
        LoadStudy();
        break;
    case OpenTarget::Form:
        OpenFormFile(path);
        return;
    case OpenTarget::DataFile:
        Codebook().DataFilePath = path;
        OpenDataFile(path);
        return;
    case OpenTarget::Procedure: {
        // AnalysisButton_Click takes no argument, so the file and its name are put into the window
        // state before the call. A path without a folder leaves the project folder as it was.
        s.PendingProcedureFile = path;
        std::string folder;
        SplitPath(path, folder, s.ProcedureFileName);
        if (!folder.empty()) Settings().ProjectPath = folder;
        AnalysisButton_Click();
        return;
    }
    case OpenTarget::Workspace:
        ShowWorkspaceFile(path, d.richText, d.workspaceKind);
        if (d.folderToListFolder) CodebookIo().ListFolder = ParentFolder(path);
        break;
    }
    MakeCaption();
    ResizeDesignForm();
}

// Shows a file in the viewer and makes it the current workspace. The file is read before anything
// on screen or in the state changes, so an unreadable file leaves the present workspace, its name
// and its change mark alone.
void DesignForm::ShowWorkspaceFile(const std::string& path, bool richText, const std::string& kind) {
    DesignWindowState& s = DesignWindow();
    std::string bytes, error;
    if (!ReadWholeFile(path, bytes, &error)) {
        ShowMessage(error, "Error", kStyleError);
        return;
    }
    // PickUpNameFromViewer does nothing while this flag is up, so replacing the viewer's text
    // cannot give a name to the current variable.
    refreshing_ = true;
    if (richText) {
        const RtfReadResult read = ReadRtf(bytes, *RTFControl->document());
        if (!read.Ok) {
            // This exit has to lower the flag itself. Left up, it would make the detail panel's
            // handlers return without storing what the user types.
            refreshing_ = false;
            ShowMessage(read.Message, "Error", kStyleError);
            return;
        }
    } else {
        QString text = Q(bytes);
        // The viewer gets plain line feeds, and the save passes its text through WindowsLines
        // before writing.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        RTFControl->setPlainText(text);
    }
    refreshing_ = false;
    // Cleared after the text is in place, so a change mark raised by filling the viewer does not
    // outlast the load.
    s.FormDocumentChanged = 0;
    // Kind and path together steer the next workspace save: the kind chooses the control and
    // format, the path the file to write.
    s.WorkspaceKind = kind;
    s.WorkspacePath = path;
    std::string folder;
    SplitPath(path, folder, s.WorkspaceName);
    ShowFormDocument(false);
    RTFControl->setFocus();
}

void DesignForm::OpenWorkspace_Click(int index) {
    // Every kind of File > Open asks about a changed codebook or workspace.
    AskToSaveThen([this, index] { OpenWorkspaceAfterQuestion(index); });
}

// The index is a position in the items list and is used without a range check, so the menu must
// pass one that exists. Its meaning is fixed: 0 codebook, 1 form, 2 data file, 3 procedure, 4 rich
// text, 10 the settings file; the others are shown as plain text.
void DesignForm::OpenWorkspaceAfterQuestion(int index) {
    DesignWindowState& s = DesignWindow();
    ClearOffsets();
    const auto items = OpenWorkspaceItems(Settings().InternetExtension, Settings().ListExtension);
    const OpenWorkspaceItem& item = items[static_cast<size_t>(index)];
    std::string path;
    if (index == 10) {
        // The active user's own settings file, written first so it shows the values in force.
        if (FileResult r = WriteSettings(); !r) ShowMessage(r.Message, "Error", kStyleError);
        // A failed write is reported but does not end the open: the file is then shown as it
        // stands on disk, if it exists.
        path = SettingsFilePath();
    } else {
        const auto chosen = AskOpenFile(QStringLiteral("Open"), item.filter);
        if (!chosen) {
            MakeCaption();
            return;
        }
        path = *chosen;
    }
    if (PathExists(path)) {
        std::string folder, base;
        SplitPath(path, folder, base);
        switch (index) {
        case 0:
            Codebook().CodebookPath = path;
            LoadStudy();
            break;
        case 1:
            OpenFormFile(path);
            break;
        case 2:
            Codebook().DataFilePath = path;
            s.DataFileName = base;
            OpenDataFile(path);
            break;
        case 3:
            // The procedure is handed over through the window state before the analysis click, as
            // in OpenPath, and this case also returns before the caption and resize.
            s.PendingProcedureFile = path;
            s.ProcedureFileName = base;
            Settings().ProjectPath = folder;
            AnalysisButton_Click();
            return;
        default:
            // The form page is emptied in its own refreshing_ bracket, because ShowWorkspaceFile
            // raises and lowers the flag itself. Only index 4 is read as rich text.
            refreshing_ = true;
            TXTextControl1->clear();
            refreshing_ = false;
            ShowWorkspaceFile(path, index == 4, item.kind);
            break;
        }
    }
    MakeCaption();
    ResizeDesignForm();
}

// ---- the recent list ---------------------------------------------------------------

void DesignForm::UpdateDesignList() {
    // The list in the settings changes first and the menu is rebuilt from it, since each menu
    // entry remembers its place as an index into that list.
    PutFirstInRecentList(Settings().DesignList, Settings().HistoryLimit, Codebook().CodebookPath);
    UpdateDesignFileMenu();
}

void DesignForm::UpdateDesignFileMenu() {
    // Only the actions this method added are removed, so the menu's fixed entries stay. They go
    // through deleteLater because a rebuild can be reached from a recent entry's own triggered
    // signal: opening the file ends in UpdateDesignList, and the sender must outlive its signal.
    for (QAction* a : recentActions_) {
        DesignFileMenu->removeAction(a);
        a->deleteLater();
    }
    recentActions_.clear();
    for (const auto& [place, caption] :
         RecentMenuItems(Settings().DesignList, Settings().HistoryLimit, Settings().ProjectPath)) {
        // Inserting each action before the separator keeps the entries in the order of the list.
        auto* a = new QAction(Q(caption), DesignFileMenu);
        a->setObjectName(QStringLiteral("DesignFileRecent%1").arg(place));
        // Copied into a plain int because a lambda cannot capture a structured binding before
        // C++20.
        const int p = place;
        connect(a, &QAction::triggered, this, [this, p] { DesignFileOpenPrevious(p); });
        DesignFileMenu->insertAction(recentSeparator_, a);
        recentActions_.push_back(a);
    }
}

void DesignForm::DesignFileOpenPrevious(int place) {
    // The place must be a valid index into DesignList. Going through OpenButton_Click rather than
    // OpenPath keeps the question about unsaved changes.
    DesignWindow().FileToOpen = Settings().DesignList[static_cast<size_t>(place)];
    OpenButton_Click();
}

// ---- saving, new, close --------------------------------------------------------------

namespace {

// Answers the save's questions with dialogs on the thread that calls it, so it may be used
// directly only on the window's thread. The window is borrowed and must outlive the object.
class WindowSaveQuestions : public SaveCodebookQuestions {
public:
    explicit WindowSaveQuestions(DesignForm* window) : window_(window) {}
    std::optional<std::string> AskCodebookName(const std::string& current) override {
        return window_->AskSaveFile(QStringLiteral("Save Codebook"), "Codebooks (*.cod)|*.cod", current);
    }
    std::optional<std::vector<std::string>> AskDataFiles(const std::string& studyDataFile) override {
        // The data-file utilities' list; without it the save is not confirmed.
        if (!Doors().DataFilesToAdjust) return std::nullopt;
        return Doors().DataFilesToAdjust(window_, studyDataFile);
    }

private:
    DesignForm* window_;
};

// The same questions from the save's worker: asked on the window's thread
// while the worker waits (a window closing meanwhile answers Cancel); the
// wait notice is the runner's progress window, with Stop.
class WorkerSaveQuestions : public SaveCodebookQuestions {
public:
    WorkerSaveQuestions(DesignForm* window, TaskRunner& runner, TaskControl& control)
        : here_(window), window_(window), runner_(runner), control_(control) {}
    std::optional<std::string> AskCodebookName(const std::string& current) override {
        // The answer starts empty, so a question that is never asked counts as Cancel. The lambda
        // may fill this local by reference only because the worker waits for it.
        std::optional<std::string> name;
        runner_.RunOnWindowThread([&] { name = here_.AskCodebookName(current); });
        return name;
    }
    std::optional<std::vector<std::string>> AskDataFiles(const std::string& studyDataFile) override {
        std::optional<std::vector<std::string>> files;
        runner_.RunOnWindowThread([&] { files = here_.AskDataFiles(studyDataFile); });
        return files;
    }
    void ShowWait(bool shown) override {
        if (shown)
            runner_.RunOnWindowThread(
                [this] { runner_.ShowProgress(window_, QStringLiteral("Please Wait")); });
        else
            runner_.RunOnWindowThread([this] { runner_.CloseProgress(); });
    }
    TaskControl* Control() override { return &control_; }

private:
    WindowSaveQuestions here_;
    DesignForm* window_;
    TaskRunner& runner_;
    TaskControl& control_;
};

} // namespace

// The runner is made by the first save, so a null pointer means that none has been started yet.
bool DesignForm::Saving() const {
    return saveRunner_ && saveRunner_->Running();
}

// The save runs in three steps: preparation here on the window's thread, writing on the worker,
// and a closing callback that takes over the result and calls then with true only for a completed
// save. While one save runs, a further call returns at once and its then is not called.
void DesignForm::SaveCodebookOnWorker(bool inPlace, std::function<void(bool)> then) {
    if (Saving()) return;
    // Text still in the detail boxes must reach the tables before they are copied, or the saved
    // file would lack it.
    CommitDetailEdits();
    // Closing gaps tells the windows that observe the edits: done here, so
    // the worker's save finds none.
    if (Codebook().VarCount > 0 && FindColumnGaps()) {
        RecalculateStartColumns();
        Codebook().CodebookChanged = -1;
    }
    if (!saveRunner_) saveRunner_ = std::make_unique<TaskRunner>();
    // The save works on copies of the program's codebook, settings and
    // design-window state; its result becomes the program's at the end.
    auto job = std::make_shared<CodebookJobState>();
    // Both callbacks hold these copies through shared pointers, so they live until the closing
    // step is done, long after this method has returned.
    auto design = std::make_shared<DesignWindowState>(DesignWindow());
    // Starting from Failed means that a task which ends before SaveCodebook returns is treated as
    // not saved.
    auto outcome = std::make_shared<SaveOutcome>(SaveOutcome::Failed);
    TaskRunner* runner = saveRunner_.get();
    runner->Start(
        [this, runner, job, design, outcome, inPlace](TaskControl& control) {
            // Both bindings must be in place before SaveCodebook is called and last until it
            // returns, so that its work goes to the copies and not to the state the window is
            // using.
            CodebookJobState::Binding binding(*job);
            ThreadBinding<DesignWindowState> designBinding(*design);
            WorkerSaveQuestions questions(this, *runner, control);
            *outcome = SaveCodebook(questions, inPlace);
        },
        [this, job, design, outcome, then = std::move(then)](const TaskResult& end) {
            if (end.End == TaskEnd::Failed) ShowMessage(end.Message, "Error", kStyleError);
            // This runs for a failed or refused save as well, and comes before the caption and
            // list are renewed from the program's state.
            job->PutBack();
            // What a save changes of the window's state; the rest may have
            // moved on meanwhile (the current variable, the form page).
            DesignWindowState& s = DesignWindow();
            s.StudyName = design->StudyName;
            s.DataFileExists = design->DataFileExists;
            s.CodebookLocked = design->CodebookLocked;
            const bool saved = *outcome == SaveOutcome::Saved;
            MakeCaption();
            if (saved) {
                UpdateDesignList();
                SetCodebookLockButtons();
                UpdateListEntry(0);
            }
            // Called last, when the state, caption and buttons are already up to date, so a
            // follow-up such as the workspace save sees the finished result.
            if (then) then(saved);
        });
    // The whole window is disabled during the save. An edit made meanwhile would go into the
    // program's codebook and not the copy, and PutBack would then replace it.
    std::vector<QWidget*> controls{centralWidget(), menuBar()};
    for (QToolBar* bar : findChildren<QToolBar*>())
        controls.push_back(bar);
    runner->DisableWhileRunning(controls);
}

// Save writes the study's own codebook file; only a codebook without one
// asks for a name. Save As always asks, and asks again before it replaces
// another codebook.
void DesignForm::DesignFileSaveCodebook() {
    SaveCodebookOnWorker(true);
}

void DesignForm::DesignFileSaveCodebookAs() {
    SaveCodebookOnWorker(false);
}

void DesignForm::SaveButton_Click() {
    SaveCodebookAndWorkspace();
}

// The workspace is saved only after the codebook save succeeded, or at once when there are no
// variables. The callback then runs even when the codebook was not saved and is given no result,
// so it must not take success for granted.
void DesignForm::SaveCodebookAndWorkspace(std::function<void()> then) {
    CommitDetailEdits();
    auto saveWorkspace = [this] {
        DesignWindowState& s = DesignWindow();
        // The cast gives both arms of the choice the common type QTextEdit*.
        const QTextEdit* main = DocumentVisible() ? static_cast<QTextEdit*>(TXTextControl1) : RTFControl;
        if (main->toPlainText().isEmpty()) return;
        // Raised just for this call: with a known path, DesignFileSaveWorkspace then writes
        // without a file dialog. An empty text has already returned above, so Save does not
        // complain about it.
        s.SaveInPlace = -1;
        DesignFileSaveWorkspace();
        s.SaveInPlace = 0;
    };
    if (Codebook().VarCount > 0) {
        // The lambda takes saveWorkspace by value because it runs after this method has returned.
        SaveCodebookOnWorker(true, [saveWorkspace, then = std::move(then)](bool saved) {
            if (saved) saveWorkspace();
            if (then) then();
        });
        return;
    }
    saveWorkspace();
    if (then) then();
}

// WorkspaceKind decides everything here: "frm" saves the form page through SaveForm, "ini" writes
// the settings file back and reads it in, "rtf" keeps formatting, and other kinds are written as
// plain text.
void DesignForm::DesignFileSaveWorkspace() {
    DesignWindowState& s = DesignWindow();
    const bool form = s.WorkspaceKind == "frm";
    const QString content = form ? TXTextControl1->toPlainText() : RTFControl->toPlainText();
    if (content.isEmpty()) {
        ShowMessage("There is nothing to save.", "Error", kStyleError);
        MakeCaption();
        return;
    }
    if (s.WorkspaceKind == "ini") {
        const FileResult r = ReplaceFile(s.WorkspacePath, WindowsLines(RTFControl->toPlainText()));
        if (!r) {
            ShowMessage(r.Message, "Error", kStyleError);
            return;
        }
        // Reading the file back puts the edited settings into force, so it must follow the write.
        // A read error is reported, but the text is on disk and the change mark is still cleared.
        if (FileResult read = ReadSettings(); !read) ShowMessage(read.Message, "Error", kStyleError);
        s.FormDocumentChanged = 0;
        MakeCaption();
        return;
    }
    if (s.WorkspacePath.empty() || s.SaveInPlace == 0) {
        const auto chosen = AskSaveFile(QStringLiteral("Save Workspace"),
                                        SaveWorkspaceFilter(s.WorkspaceKind), s.WorkspacePath);
        if (!chosen) return;
        s.WorkspacePath = *chosen;
        std::string folder;
        SplitPath(s.WorkspacePath, folder, s.WorkspaceName);
        // The chosen file name can change the kind, so from here on the new kind decides which
        // control is written and in which format.
        s.WorkspaceKind = WorkspaceKindOf(s.WorkspacePath);
    }
    bool saved = false;
    if (s.WorkspaceKind == "frm") {
        // Tested again because the kind may just have become "frm", in which case the first test
        // looked at the viewer and not at this page.
        if (!TXTextControl1->toPlainText().isEmpty()) {
            // SaveForm takes no arguments, so the form's name and path are set before it is
            // called.
            s.FormName = s.WorkspaceName;
            s.FormPath = s.WorkspacePath;
            saved = SaveForm();
            if (!saved) return;
        }
    } else if (!RTFControl->toPlainText().isEmpty()) {
        const std::string bytes = s.WorkspaceKind == "rtf" ? WriteRtf(*RTFControl->document())
                                                           : WindowsLines(RTFControl->toPlainText());
        const FileResult r = ReplaceFile(s.WorkspacePath, bytes);
        if (!r) {
            ShowMessage(r.Message, "Error", kStyleError);
            return;
        }
        saved = true;
    }
    // Only an empty control leads here with saved still false, since failed writes have returned
    // above.
    if (!saved) ShowMessage("There is nothing to save.", "Error", kStyleError);
    MakeCaption();
    if (saved) s.FormDocumentChanged = 0;
}

void DesignForm::DesignFileNew() {
    AskToSaveThen([this] { NewAfterQuestion(); });
}

// Brings the window back to the state without a study. The tables and editors are emptied first,
// then the paths, names and flags, and the list, caption and buttons are renewed last so that they
// show the cleared values.
void DesignForm::NewAfterQuestion() {
    DesignWindowState& s = DesignWindow();
    ClearOffsets();
    refreshing_ = true;
    NewCodeBook();
    RTFControl->clear();
    TXTextControl1->clear();
    // The emptied page takes its setup from the settings and not from the form shown before.
    StorePageSetup(*TXTextControl1->document(), PageFromSettings());
    refreshing_ = false;
    ShowFormDocument(false);
    Codebook().VarCount = 0;
    Codebook().CodebookPath.clear();
    Codebook().DataFilePath.clear();
    Codebook().CodebookChanged = 0;
    TakeOldLayout();
    s.StudyName.clear();
    s.DataFileName.clear();
    s.FormPath.clear();
    s.FormName.clear();
    s.WorkspacePath.clear();
    s.WorkspaceName.clear();
    s.WorkspaceKind.clear();
    s.SavedCodebookPath.clear();
    s.SavedStudyName.clear();
    s.DataFileExists = 0;
    s.CodebookLocked = 0;
    SetCodebookLockButtons();
    RefreshVariableNames();
    // Cleared a second time because RefreshVariableNames ends in DetailName_Click, which can store
    // a pending name edit and mark the codebook as changed.
    Codebook().CodebookChanged = 0;
    s.FormDocumentChanged = 0;
    MakeCaption();
    status_->setText(tr("No study is open."));
    ResizeDesignForm();
}

void DesignForm::DesignFileClose() {
    // Closing a study is the same as starting an empty one, with the same question about unsaved
    // changes.
    DesignFileNew();
}
