// The design window: construction, loading, caption, activation, closing and
// the layout of its panes. Its other concerns live in the DesignForm*.cpp files.

#include "design/window/forms/DesignForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <cmath>
#include <memory>
#include <utility>

#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "base/TextHelpers.h"
#include "design/codebook/forms/FormDocumentFields.h"
#include "design/window/DesignRules.h"
#include "design/window/DesignState.h"
#include "design/window/StudyFiles.h"
#include "design/window/ViewOffsetFollower.h"
#include "design/window/forms/DesignFormHelpers.h"
#include "document/PageSetup.h"
#include "forms/HelpWindow.h"
#include "forms/ProgramIcon.h"
#include "forms/QtPlatform.h"
#include "forms/TaskRunner.h"
#include "forms/WindowDoors.h"
#include "startup/DialogRules.h"
#include "startup/Settings.h"
#include "startup/StartupRules.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

using namespace design_form_detail;

// ---- building the window ------------------------------------------------------

DesignForm::DesignForm(QWidget* parent) : QMainWindow(parent), currentStudyName_(DesignWindow().StudyName) {
    setObjectName(QStringLiteral("DesignForm"));
    setWindowIcon(ProgramIcon());

    TXTextControl1 = new FormDocumentEdit;
    TXTextControl1->setObjectName(QStringLiteral("TXTextControl1"));
    TXTextControl1->setAcceptRichText(true);
    RTFControl = new QTextEdit;
    RTFControl->setObjectName(QStringLiteral("RTFControl"));
    RTFControl->setAcceptRichText(false);
    RTFControl->setTabChangesFocus(false);
    RTFControl->document()->setDocumentMargin(12);
    DocumentArea = new QStackedWidget;
    DocumentArea->addWidget(TXTextControl1);
    DocumentArea->addWidget(RTFControl);

    VariableNames = new QListWidget;
    VariableNames->setObjectName(QStringLiteral("VariableNames"));
    VariableWidthControl = new QSplitter(Qt::Horizontal);
    VariableWidthControl->setObjectName(QStringLiteral("VariableWidthControl"));
    VariableWidthControl->addWidget(DocumentArea);
    VariableWidthControl->addWidget(VariableNames);
    VariableWidthControl->setChildrenCollapsible(false);
    VariableWidthControl->setHandleWidth(6);
    VariableWidthControl->handle(1)->setToolTip(QStringLiteral(" Adjust Width Of Variable Names "));
    setCentralWidget(VariableWidthControl);

    status_ = new QLabel;
    statusBar()->addWidget(status_, 1);

    BuildToolBar();
    BuildParagraphBar();
    BuildMenus();
    BuildDetailPanel();
    BuildPleaseWait();

    connect(VariableNames, &QListWidget::itemClicked, this, [this] { VariableNames_Click(); });
    connect(VariableNames, &QListWidget::currentRowChanged, this, [this](int) {
        if (!refreshing_ && !ignoreNameClick_) VariableNames_Click();
    });
    connect(VariableNames, &QListWidget::itemDoubleClicked, this, [this] {
        if (Settings().DesignShowDetail == 0) DesignViewVariable_Click(1);
    });
    connect(VariableWidthControl, &QSplitter::splitterMoved, this, [this](int pos, int) {
        if (width() > 0) DesignWindow().VariableListWidthRatio = 1.0f - static_cast<float>(pos) / width();
    });
    connect(TXTextControl1, &QTextEdit::textChanged, this, [this] {
        if (!refreshing_) DesignWindow().FormDocumentChanged = -1;
    });
    connect(RTFControl, &QTextEdit::textChanged, this, [this] {
        if (!refreshing_) DesignWindow().FormDocumentChanged = -1;
    });
    connect(TXTextControl1, &FormDocumentEdit::fieldClicked, this, &DesignForm::FormFieldClicked);
    connect(TXTextControl1, &FormDocumentEdit::fieldDoubleClicked, this, [this](int id) {
        if (Settings().DesignShowDetail == 0) DesignViewVariable_Click(1);
        FormFieldClicked(id);
    });
    connect(TXTextControl1, &FormDocumentEdit::placeRequested, this, &DesignForm::PlaceFromMouse);
    connect(TXTextControl1, &FormDocumentEdit::searchRequested, this, &DesignForm::ShowSearchDialog);
    for (QWidget* w :
         {static_cast<QWidget*>(TXTextControl1), static_cast<QWidget*>(RTFControl),
          static_cast<QWidget*>(VariableNames), TXTextControl1->viewport(), RTFControl->viewport()})
        w->installEventFilter(this);

    // The page's fields follow the codebook's inserts, deletes, moves and
    // format changes, wherever they are made (the grid included).
    fieldObserver_ = std::make_unique<FormDocumentObserver>(TXTextControl1->document());
    offsetFollower_ = std::make_unique<ViewOffsetFollower>();

    CommandLineTimer.setSingleShot(true);
    CommandLineTimer.setInterval(100);
    connect(&CommandLineTimer, &QTimer::timeout, this, &DesignForm::CommandLineTimer_Timer);
    UpdateTimer.setSingleShot(true);
    UpdateTimer.setInterval(500);
    connect(&UpdateTimer, &QTimer::timeout, this, &DesignForm::UpdateTimer_Timer);

    Form_Load();
}

DesignForm::~DesignForm() = default;

// ---- load, caption, activation, exit --------------------------------------------

void DesignForm::Form_Load() {
    refreshing_ = true;
    LoadDesignWindowState();
    SetHelpFilePath(JoinPath(ProgramFolder(), "help"));
    DialogUnits().MeasurementUnit = kUnitInches;
    SettingsValues& s = Settings();
    QFont design(s.DesignFontName.empty() ? QStringLiteral("Arial") : Q(s.DesignFontName));
    design.setPointSizeF(s.DesignFontSize > 0 ? s.DesignFontSize : 10);
    TXTextControl1->document()->setDefaultFont(design);
    RTFControl->document()->setDefaultFont(design);
    StorePageSetup(*TXTextControl1->document(), PageFromSettings());
    if (!s.ListBoxFontName.empty() || s.ListBoxFontSize > 0) {
        QFont list = VariableNames->font();
        if (!s.ListBoxFontName.empty()) list.setFamily(Q(s.ListBoxFontName));
        if (s.ListBoxFontSize > 0) list.setPointSizeF(s.ListBoxFontSize);
        for (QWidget* w : std::initializer_list<QWidget*>{VariableNames, DetailName, DetailFormat,
                                                          DetailQuestion, DetailResponse})
            w->setFont(list);
    }
    s.StatusBar = 0;
    s.DesignShowDetail = 0;
    DesignViewVariable[0]->setChecked(s.DesignShowVariables != 0);
    DesignViewVariable[1]->setChecked(false);
    DesignFormatUpdate->setChecked(s.AutoUpdate != 0);
    DesignFormatAutoCopy->setChecked(s.AutoCopy != 0);
    DesignViewControlCharacters->setVisible(false);
    formViewActions_[1]->setVisible(false);
    UpdateDesignFileMenu();

    NewCodeBook();
    Codebook().CodebookPath.clear();
    RefreshVariableNames();
    Codebook().CodebookChanged = 0;
    DesignWindow().FormDocumentChanged = 0;
    s.SettingsChanged = -1;
    DesignWindow().WorkspaceKind = "txt";
    ShowFormDocument(false);
    MakeCaption();
    status_->setText(tr("No study is open."));
    resize(1000, 700);
    refreshing_ = false;
    ResizeDesignForm();
}

const std::string& DesignForm::StudyName() const {
    return currentStudyName_;
}

void DesignForm::MakeCaption() {
    const DesignWindowState& s = DesignWindow();
    setWindowTitle(Q(DesignCaption(s.StudyName, s.WorkspaceName, s.WorkspaceKind)));
    if (!s.StudyName.empty()) ShowVariableCount();
    UpdateViewerHint();
}

void DesignForm::ShowVariableCount() {
    const CodebookTables& cb = Codebook();
    if (DesignWindow().StudyName.empty())
        status_->setText(tr("%1 variables").arg(cb.VarCount));
    else
        status_->setText(tr("Codebook %1: %2 variables").arg(Q(cb.CodebookPath)).arg(cb.VarCount));
}

// The empty viewer says what to do first only while there is no study.
void DesignForm::UpdateViewerHint() {
    const bool noStudy = DesignWindow().StudyName.empty() && Codebook().VarCount <= 0;
    RTFControl->setPlaceholderText(
        noStudy
            ? tr("No study is open.\n\nOpen a codebook with File > Open > Codebooks or the Open button, or "
                 "start a new one: give the first variable a name and a format in the variable panel (View > "
                 "Variable Detail).")
            : QString());
}

void DesignForm::StartTimers() {
    if (UpdateCheckDue(Settings().AutoUpdate, Settings().LastUpdate, Platform().clock->Now().date)) {
        UpdateTimer.start();
    } else if (!Startup().CommandLineFile.empty()) {
        CommandLineTimer.start();
    }
}

void DesignForm::UpdateTimer_Timer() {
    UpdateTimer.stop();
    if (Doors().DownloadUpdates) Doors().DownloadUpdates(this, true);
    // The file named on the command line is opened after the check as well.
    if (!Startup().CommandLineFile.empty()) CommandLineTimer_Timer();
}

void DesignForm::CommandLineTimer_Timer() {
    CommandLineTimer.stop();
    OpenCommandLineFile(Startup().CommandLineFile);
}

void DesignForm::NotBuiltYet(const QString& what) {
    ShowMessage(S(what) + " is not part of this version of Orvalis.", std::string(kProductTitle),
                kStyleInformation);
}

void DesignForm::OpenCommandLineFile(const std::string& path) {
    DesignWindowState& s = DesignWindow();
    s.WorkspaceKind.clear();
    switch (KindOfCommandLineFile(path)) {
    case CommandLineFileKind::Codebook:
        Codebook().CodebookPath = path;
        LoadStudy();
        MakeCaption();
        break;
    case CommandLineFileKind::DataFile:
        // Data files open in the data manager, on their form only.
        Codebook().DataFilePath = path;
        if (!FormFileFor(path).empty()) {
            OpenDataFile(path);
            s.WorkspaceKind.clear();
        }
        break;
    case CommandLineFileKind::Procedure: {
        s.PendingProcedureFile = path;
        std::string folder;
        SplitPath(path, folder, s.ProcedureFileName);
        if (!folder.empty()) Settings().ProjectPath = folder;
        AnalysisButton_Click();
        break;
    }
    case CommandLineFileKind::Results: {
        // A results document opens in the results window, as an editor of its
        // own. A reload still due from an earlier door stays due.
        const std::string found = FindExistingPath(path);
        if (!PathExists(found)) {
            ShowMessage(CommandLineFileNotFound(path), "Error", kStyleError);
            break;
        }
        ResultsWindowRequest request;
        request.OutputPath = found;
        if (Doors().ShowResults) Doors().ShowResults(request, this);
        break;
    }
    case CommandLineFileKind::Form:
        OpenFormFile(path);
        break;
    case CommandLineFileKind::None:
    case CommandLineFileKind::Other:
        break;
    }
}

void DesignForm::HandedFile(const QString& path) {
    // A modal window stays in front, where it can be answered (this window,
    // raised over it, hid it while holding its input).
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr) {
        modal->raise();
        modal->activateWindow();
    }
    // A codebook is not loaded while a run is on: the file waits for its end.
    if (AnalysisRunning()) {
        handedDuringRun_.append(path);
        return;
    }
    // Nor is anything opened under a modal window: the file waits for the
    // last one to close (this window is unblocked then).
    if (modal != nullptr) {
        handedWhileModal_.append(path);
        return;
    }
    if (isMinimized()) showMaximized();
    raise();
    activateWindow();
    if (!path.isEmpty()) OpenCommandLineFile(PathFromQt(path));
}

void DesignForm::AfterAnalysisRun() {
    const QStringList files = std::exchange(handedDuringRun_, {});
    // This window's own codebook comes back first, as on its activation;
    // the handed files open over it.
    if (isActiveWindow() || !files.isEmpty()) Form_Activate();
    for (const QString& path : files)
        HandedFile(path);
}

bool DesignForm::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::WindowUnblocked && !handedWhileModal_.isEmpty()) {
        // Opened once the event is over (opening may show a modal window).
        QTimer::singleShot(0, this, [this] {
            const QStringList files = std::exchange(handedWhileModal_, {});
            for (const QString& path : files)
                HandedFile(path);
        });
    }
    return handled;
}

void DesignForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) Form_Activate();
}

void DesignForm::Form_Activate() {
    DesignWindowState& s = DesignWindow();
    // A run reads the shared codebook tables: they are not replaced under it.
    if (AnalysisRunning()) return;
    if (s.ReloadCodebookOnActivate != 0) {
        s.ReloadCodebookOnActivate = 0;
        if (s.SavedCodebookPath.empty()) {
            // This window had no codebook: whatever another window read into
            // the shared tables is not shown as this window's.
            NewCodeBook();
            Codebook().CodebookPath.clear();
            s.StudyName.clear();
            RefreshVariableNames();
        } else {
            Codebook().CodebookPath = s.SavedCodebookPath;
            s.StudyName = s.SavedStudyName;
            LoadCodebook();
        }
        MakeCaption();
        ResizeDesignForm();
    }
    s.ReloadCodebookOnActivate = 0;
}

void DesignForm::AskToSaveThen(std::function<void()> then) {
    if (Saving()) return;
    CommitDetailEdits();
    const int answer = AbortChanges();
    if (answer == 2) return;
    if (answer != 0) return then();
    // The command that asked goes on only after the save, which runs on the
    // worker; one that failed, was stopped or cancelled keeps the changes and
    // the command does not go on.
    SaveCodebookAndWorkspace([then = std::move(then)] {
        if ((Codebook().CodebookChanged != 0 && Codebook().VarCount > 0) ||
            DesignWindow().FormDocumentChanged != 0)
            return;
        then();
    });
}

void DesignForm::closeEvent(QCloseEvent* event) {
    // A save rewriting data files ends first (its progress window has Stop),
    // and so does the form copy (its panel has Stop).
    if (Saving() || CopyingToForm()) {
        event->ignore();
        return;
    }
    // The analysis window asks about its own unsaved text first; Cancel there
    // keeps the program running.
    if (analysisForm_ && analysisForm_->isVisible() && !analysisForm_->close()) {
        event->ignore();
        return;
    }
    if (!std::exchange(closeSaved_, false)) {
        // No, or nothing to ask: the window closes now. Yes saves on the
        // worker: the window closes when the save has gone through.
        enum Step { kAsking, kGoesOnNow, kAsked };
        auto step = std::make_shared<Step>(kAsking);
        AskToSaveThen([this, step] {
            if (*step == kAsking) {
                *step = kGoesOnNow;
                return;
            }
            closeSaved_ = true;
            close();
        });
        const bool goesOn = *step == kGoesOnNow;
        *step = kAsked;
        if (!goesOn) {
            event->ignore();
            return;
        }
    }
    RestoreSavedPageSettings();
    if (FileResult r = WriteSettings(); !r) ShowMessage(r.Message, "Error", kStyleError);
    HelpWindow::CloseIfOpen();
    event->accept();
}

void DesignForm::DesignFileExit_Click() {
    close();
}

void DesignForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    ResizeDesignForm();
}

bool DesignForm::DocumentVisible() const {
    return DocumentArea->currentWidget() == TXTextControl1;
}

void DesignForm::ShowFormDocument(bool shown) {
    DocumentArea->setCurrentWidget(shown ? static_cast<QWidget*>(TXTextControl1) : RTFControl);
    for (QAction* a : formOnlyActions_)
        a->setVisible(shown);
    DesignViewControlCharacters->setVisible(shown);
    formViewActions_[1]->setVisible(shown);
    TXButtonBar1->setVisible(shown && Settings().FormParagraphBar != 0);
    TXRulerBar->setVisible(shown && Settings().FormRuler != 0);
}

void DesignForm::ResizeDesignForm() {
    const SettingsValues& s = Settings();
    const bool list = DesignViewVariable[0]->isChecked();
    VariableNames->setVisible(list);
    InsertButton->setVisible(list);
    DeleteButton->setVisible(list);
    if (altFormatAction_) altFormatAction_->setVisible(list);
    ToolBarPanel->setVisible(s.ToolBar != 0);
    TXButtonBar1->setVisible(DocumentVisible() && s.FormParagraphBar != 0);
    TXRulerBar->setVisible(DocumentVisible() && s.FormRuler != 0);
    const int total = std::max(1, VariableWidthControl->width());
    const int listWidth =
        std::min(static_cast<int>(std::lround(DesignWindow().VariableListWidthRatio * total)), total / 2);
    if (list) VariableWidthControl->setSizes({total - listWidth, listWidth});
    if (DetailPanel->isVisible()) {
        DetailPanel->move(std::clamp(DetailPanel->x(), 0, std::max(0, width() - DetailPanel->width())),
                          std::clamp(DetailPanel->y(), 0, std::max(0, height() - DetailPanel->height())));
        DetailPanel->raise();
    }
}

void DesignForm::DesignViewVariable_Click(int index) {
    SettingsValues& s = Settings();
    if (index == 0) {
        s.DesignShowVariables = s.DesignShowVariables == 0 ? -1 : 0;
        DesignViewVariable[0]->setChecked(s.DesignShowVariables != 0);
        ResizeDesignForm();
        return;
    }
    s.DesignShowDetail = s.DesignShowDetail == 0 ? -1 : 0;
    DesignViewVariable[1]->setChecked(s.DesignShowDetail != 0);
    if (s.DesignShowDetail != 0) {
        if (!detailPlaced_) {
            DetailPanel->move((width() - DetailPanel->width()) / 2, (height() - DetailPanel->height()) / 2);
            detailPlaced_ = true;
        }
        DetailPanel->show();
        DetailPanel->raise();
    } else {
        CommitDetailEdits();
        DetailPanel->hide();
    }
}
