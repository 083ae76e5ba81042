#include "design/window/forms/DesignForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTextEdit>

#include "base/Encoding.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/TextHelpers.h"
#include "document/QtText.h"
#include "forms/AboutBox.h"
#include "forms/HelpWindow.h"
#include "forms/ProgramIcon.h"
#include "forms/QtPlatform.h"
#include "startup/DialogRules.h"
#include "startup/Settings.h"
#include "startup/StartupRules.h"
#include "startup/forms/DownloadUpdates.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

DesignForm::DesignForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("DesignForm"));
    setWindowIcon(ProgramIcon());

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* exit = file->addAction(QStringLiteral("E&xit"), this, &DesignForm::DesignFileExit_Click);
    exit->setObjectName(QStringLiteral("DesignFileExit"));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* contents =
        help->addAction(QStringLiteral("&Contents"), this, &DesignForm::DesignHelpContents_Click);
    contents->setObjectName(QStringLiteral("DesignHelpContents"));
    contents->setShortcut(QKeySequence(Qt::Key_F1));
    QAction* search =
        help->addAction(QStringLiteral("&Search For Help On..."), this, &DesignForm::DesignHelpSearch_Click);
    search->setObjectName(QStringLiteral("DesignHelpSearch"));
    help->addSeparator();
    QAction* update = help->addAction(QStringLiteral("Download Software &Updates"), this,
                                      &DesignForm::DesignHelpUpdate_Click);
    update->setObjectName(QStringLiteral("DesignHelpUpdate"));
    help->addSeparator();
    QAction* about = help->addAction(QStringLiteral("&About Orvalis For Windows"), this,
                                     &DesignForm::DesignHelpAbout_Click);
    about->setObjectName(QStringLiteral("DesignHelpAbout"));

    // The workspace viewer, empty until a workspace is opened.
    workspace_ = new QTextEdit;
    workspace_->setObjectName(QStringLiteral("RTFControl"));
    workspace_->setReadOnly(true);
    workspace_->document()->setDocumentMargin(12);
    setCentralWidget(workspace_);
    status_ = new QLabel;
    statusBar()->addWidget(status_, 1);

    CommandLineTimer.setSingleShot(true);
    CommandLineTimer.setInterval(100);
    connect(&CommandLineTimer, &QTimer::timeout, this, &DesignForm::CommandLineTimer_Timer);
    UpdateTimer.setSingleShot(true);
    UpdateTimer.setInterval(500);
    connect(&UpdateTimer, &QTimer::timeout, this, &DesignForm::UpdateTimer_Timer);

    Form_Load();
}

void DesignForm::Form_Load() {
    SetHelpFilePath(JoinPath(ProgramFolder(), "help"));
    DialogUnits().MeasurementUnit = kUnitInches;
    NewCodeBook();
    Settings().SettingsChanged = -1;
    MakeCaption();
    status_->setText(tr("No study is open."));
    workspace_->setPlaceholderText(tr(
        "No study is open.\n\nThis version of Orvalis starts, keeps your settings, opens a codebook named "
        "when it "
        "starts, and offers help, the About box and software updates. The windows that edit codebooks, enter "
        "data and run procedures come with later versions; Help > Contents tells more."));
    resize(1000, 700);
}

void DesignForm::MakeCaption() {
    setWindowTitle(FromCp1252(MainWindowCaption(studyName_)));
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
    ShowDownloadUpdates(this, true);
    // The file named on the command line is opened after the check as well.
    if (!Startup().CommandLineFile.empty()) CommandLineTimer_Timer();
}

void DesignForm::CommandLineTimer_Timer() {
    CommandLineTimer.stop();
    OpenCommandLineFile(Startup().CommandLineFile);
}

void DesignForm::NotBuiltYet(const std::string& path, const char* what) {
    std::string folder, name;
    SplitPathWithExtension(path, folder, name);
    ShowMessage("Orvalis cannot open \"" + name + "\" yet: " + what + " is not part of this version.",
                std::string(kProductTitle), kStyleInformation);
}

void DesignForm::OpenCommandLineFile(const std::string& path) {
    switch (KindOfCommandLineFile(path)) {
    case CommandLineFileKind::Codebook: {
        int16_t errorFlag = 0;
        std::string errorMessage;
        ReadCodeBook(0, path, errorFlag, errorMessage);
        if (errorFlag != 0) {
            ShowMessage(errorMessage, "Error", kStyleError);
            if (Codebook().VarCount == 0) return;
        }
        Codebook().CodebookPath = path;
        std::string folder;
        SplitPath(path, folder, studyName_);
        MakeCaption();
        status_->setText(tr("Codebook %1: %2 variables").arg(PathToQt(path)).arg(Codebook().VarCount));
        workspace_->setPlaceholderText(tr("The codebook %1 is open: %2 variables.\n\nThe design window, "
                                          "which shows and edits its variables, "
                                          "comes with a later version of Orvalis.")
                                           .arg(FromCp1252(UpperCase(studyName_)))
                                           .arg(Codebook().VarCount));
        break;
    }
    case CommandLineFileKind::DataFile:
        // Data files open in the data manager, on their form only.
        if (!FormFileFor(path).empty()) NotBuiltYet(path, "the data manager, which enters data on a form,");
        break;
    case CommandLineFileKind::Procedure:
        NotBuiltYet(path, "the analysis window, which edits and runs procedure files,");
        break;
    case CommandLineFileKind::Results:
        NotBuiltYet(path, "the results window, which shows results documents,");
        break;
    case CommandLineFileKind::Form:
        NotBuiltYet(path, "the data-entry form page of the design window");
        break;
    case CommandLineFileKind::None:
    case CommandLineFileKind::Other:
        break;
    }
}

void DesignForm::HandedFile(const QString& path) {
    if (isMinimized()) showMaximized();
    raise();
    activateWindow();
    if (!path.isEmpty()) OpenCommandLineFile(PathFromQt(path));
}

void DesignForm::DesignFileExit_Click() {
    close();
}

void DesignForm::DesignHelpContents_Click() {
    HelpWindow::Instance()->ShowContents(PathToQt(JoinPath(ProgramFolder(), "help")));
}

void DesignForm::DesignHelpSearch_Click() {
    HelpWindow::Instance()->ShowSearch(PathToQt(JoinPath(ProgramFolder(), "help")));
}

void DesignForm::DesignHelpUpdate_Click() {
    ShowDownloadUpdates(this, false);
}

void DesignForm::DesignHelpAbout_Click() {
    ShowAboutBox(this);
}

void DesignForm::closeEvent(QCloseEvent* event) {
    if (FileResult r = WriteSettings(); !r) ShowMessage(r.error, "Error", kStyleError);
    HelpWindow::CloseIfOpen();
    event->accept();
}
