// The design window's commands that lead to a dialog: print set-up and
// printing, backup, codebook safety, help, the codebook dialogs and find and
// replace.

#include "design/window/forms/DesignForm.h"

#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrinter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <memory>

#include "base/Paths.h"
#include "base/Platform.h"
#include "design/window/Backup.h"
#include "design/window/DesignRules.h"
#include "design/window/DesignState.h"
#include "design/window/StudyFiles.h"
#include "design/window/forms/CodebookSafetyForm.h"
#include "design/window/forms/DesignFormHelpers.h"
#include "forms/AboutBox.h"
#include "forms/HelpTopics.h"
#include "forms/HelpWindow.h"
#include "forms/Printers.h"
#include "forms/QtPlatform.h"
#include "forms/TaskRunner.h"
#include "forms/WindowDoors.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"

using namespace design_form_detail;

// Opens dialogs and outside tools from the design window, then brings the window back in step with
// what they changed. Tools kept behind Doors() are optional: an unset entry means that step is
// skipped. Several commands first zero ReloadCodebookOnActivate, the flag that HandOverCodebook
// reads as "handed over and not yet taken back" when it is nonzero. The grid and the spelling
// check commit pending detail edits before they open, then refresh the variable names and select a
// variable again. Backup alone returns while its work is still running and reports the outcome
// from a callback.
void DesignForm::DesignFilePrintSetUp() {
    QPrinter printer;
    SelectDefaultPrinter(printer);
    ChoosePrinter(this, printer);
}

void DesignForm::PrintButton_Click() {
    if (Codebook().VarCount <= 0) {
        ShowMessage("There are no variables. There is nothing to print.", "Error", kStyleError);
        return;
    }
    DesignWindow().ReloadCodebookOnActivate = 0;
    if (Doors().CodebookPrint) Doors().CodebookPrint(this, DesignWindow().StudyName);
}

void DesignForm::DataBackup_Click() {
    if (Codebook().VarCount <= 0) {
        ShowMessage("You must load a codebook before running Backup.", "Error", kStyleError);
        return;
    }
    const CivilDate today = Platform().clock->Now().date;
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, QStringLiteral("Backup Folder Specification"),
                              QStringLiteral("Enter a name for the backup folder."), QLineEdit::Normal,
                              Q(DefaultBackupFolderName(today.year, today.month, today.day)), &ok);
    // Cancel, an empty name and a save in progress all leave without a message. Saving() is asked
    // after the dialog closes, so it reflects the state at the moment the copy would start.
    if (!ok || name.isEmpty() || Saving()) return;
    // The copy runs on the window's worker, with progress and Stop; a stopped
    // copy says nothing (what was copied stays).
    if (!saveRunner_) saveRunner_ = std::make_unique<TaskRunner>();
    TaskRunner* runner = saveRunner_.get();
    // Both results live on the heap because this method returns before the copy ends. The task and
    // its end callback share done, so neither refers to a dead local.
    auto error = std::make_shared<std::string>();
    auto done = std::make_shared<bool>(false);
    // The paths are copied into the task here, so a later change to Settings() does not redirect a
    // copy already under way.
    runner->Start(
        [project = Settings().ProjectPath, folder = S(name), settings = SettingsFilePath(), error,
         done](TaskControl& control) {
            control.ReportStatus("Copying files to the backup folder");
            *done = BackupProjectFolder(project, folder, settings, *error, &control);
        },
        [done](const TaskResult& end) {
            // Completed only says that the task ran to its end; whether the copy succeeded is in
            // done. Completed with done false therefore falls through to the error message.
            if (end.End == TaskEnd::Completed && *done) {
                ShowMessage("All files have been copied to the backup folder.", "Backup Complete",
                            kStyleInformation);
            } else if (end.End != TaskEnd::Stopped) {
                ShowMessage("An error occurred while copying files to the backup folder.", "Backup Error",
                            kStyleError);
            }
        });
    std::vector<QWidget*> controls{centralWidget(), menuBar()};
    for (QToolBar* bar : findChildren<QToolBar*>())
        controls.push_back(bar);
    runner->DisableWhileRunning(controls);
    // A copy that ends within 400 ms never shows the progress window. With runner as the timer's
    // context object, the call is dropped if the runner is destroyed first.
    QTimer::singleShot(400, runner, [this, runner] {
        if (runner->Running()) runner->ShowProgress(this, QStringLiteral("Please Wait"));
    });
}

void DesignForm::DesignFormatCodebookSafety_Click() {
    CodebookSafetyForm dialog(this);
    dialog.exec();
    // The dialog's result is not looked at: with a codebook loaded, the lock state is refreshed
    // however the dialog was closed.
    if (Codebook().CodebookPath.empty()) return;
    UpdateCodebookLock();
    SetCodebookLockButtons();
}

void DesignForm::DesignHelpContents_Click() {
    DesignWindow().ReloadCodebookOnActivate = 0;
    ShowHelpContext(kDesignWindowHelp);
}

void DesignForm::DesignHelpSearch_Click() {
    DesignWindow().ReloadCodebookOnActivate = 0;
    HelpWindow::Instance()->ShowSearch(PathToQt(JoinPath(ProgramFolder(), "help")));
}

void DesignForm::DesignHelpUpdate_Click() {
    if (Doors().DownloadUpdates) Doors().DownloadUpdates(this, false);
}

void DesignForm::DesignHelpAbout_Click() {
    DesignWindow().ReloadCodebookOnActivate = 0;
    ShowAboutBox(this);
}

// ---- the codebook dialogs ------------------------------------------------------------------

void DesignForm::DesignOptionsGrid_Click() {
    DesignWindowState& s = DesignWindow();
    CommitDetailEdits();
    if (!Doors().CodebookGrid) return;
    // The exchange carries values both ways: it is filled from the window's state, and the study
    // name, data file flag, project path and return row are read back after the call. The lock
    // flag only goes in.
    CodebookGridExchange grid;
    grid.StudyName = s.StudyName;
    grid.ProjectPath = Settings().ProjectPath;
    grid.CurrentVariable = s.CurrentVariable;
    grid.CodebookLocked = s.CodebookLocked != 0;
    grid.DataFileExists = s.DataFileExists != 0;
    s.ReloadCodebookOnActivate = 0;
    Doors().CodebookGrid(this, grid);
    // A save in the grid may have named the study.
    s.StudyName = grid.StudyName;
    s.DataFileExists = grid.DataFileExists ? -1 : 0;
    // An empty path from the grid keeps the current project folder.
    if (!grid.ProjectPath.empty()) Settings().ProjectPath = grid.ProjectPath;
    RefreshVariableNames();
    MakeCaption();
    // GridReturnRow counts from 1 and the list from 0: row 3 makes variable 3 current and clicks
    // index 2. Zero or a row past the end of the list leaves the selection alone.
    if (grid.GridReturnRow > 0 && grid.GridReturnRow <= DetailName->count()) {
        s.CurrentVariable = static_cast<int16_t>(grid.GridReturnRow);
        DetailName_Click(grid.GridReturnRow - 1);
    }
}

void DesignForm::GridButton_Click() {
    DesignOptionsGrid_Click();
    UpdateDesignList();
}

void DesignForm::DesignOptionsSpell_Click() {
    DesignWindowState& s = DesignWindow();
    CommitDetailEdits();
    s.ReloadCodebookOnActivate = 0;
    // Remembered before the check runs, so the same variable is selected again afterwards even if
    // CurrentVariable has moved. At 0 nothing is selected.
    const int current = s.CurrentVariable;
    if (Doors().SpellCheck) Doors().SpellCheck(this);
    // The codebook counts as changed whether or not a word was.
    Codebook().CodebookChanged = -1;
    RefreshVariableNames();
    if (current >= 1 && current <= DetailName->count()) DetailName_Click(current - 1);
}

void DesignForm::DesignOptionsFont_Click() {
    DesignWindow().ReloadCodebookOnActivate = 0;
    if (Doors().SystemFonts && Doors().SystemFonts(this)) ApplyWorkspaceFont();
}

void DesignForm::ApplyWorkspaceFont() {
    const SettingsValues& s = Settings();
    QFont font(s.DesignFontName.empty() ? QStringLiteral("Arial") : Q(s.DesignFontName));
    // Qt needs a point size above zero, so an unset or negative setting becomes 10.
    font.setPointSizeF(s.DesignFontSize > 0 ? s.DesignFontSize : 10);
    // The page: what is typed next (and the selection), and text without a
    // font of its own; the viewer: all its text.
    TXTextControl1->document()->setDefaultFont(font);
    // Only family and size are set, so merging this format keeps bold, italics and colour as they
    // are.
    QTextCharFormat format;
    format.setFontFamilies({font.family()});
    format.setFontPointSize(font.pointSizeF());
    TXTextControl1->mergeCurrentCharFormat(format);
    RTFControl->document()->setDefaultFont(font);
    RTFControl->setFont(font);
}

namespace {

// Picks the pane now in front; when that is not the page, the viewer is searched.
QTextEdit* SearchedText(DesignForm* w) {
    return w->DocumentArea->currentWidget() == w->TXTextControl1 ? static_cast<QTextEdit*>(w->TXTextControl1)
                                                                 : w->RTFControl;
}

// The pane is looked up on every call, so a search follows a switch between page and viewer. The
// menu and button commands pass fresh as true; ShowSearchDialog passes false.
void ShowSearch(DesignForm* w, bool replace, bool fresh) {
    if (Doors().FindReplace) Doors().FindReplace(w, SearchedText(w), replace, fresh);
}

} // namespace

void DesignForm::DesignFind_Click() {
    DesignWindow().ReloadCodebookOnActivate = 0;
    ShowSearch(this, false, true);
}

void DesignForm::FindButton_Click() {
    ShowSearch(this, false, true);
}

void DesignForm::DesignReplace_Click() {
    DesignWindow().ReloadCodebookOnActivate = 0;
    ShowSearch(this, true, true);
}

void DesignForm::ShowSearchDialog(bool replace) {
    ShowSearch(this, replace, false);
}
