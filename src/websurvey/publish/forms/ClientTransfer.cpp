/*
 * Shows the dialog that uploads a survey to the user's web server, fetches its responses and
 * deletes either one there. OpenOwnServerTransfer picks the server profile by the domain in the
 * survey script, and the constructor fills survey_ from the profile, the defaults and the script,
 * in that order. A button asks its question first, then Run carries out the command on a worker
 * and hands its TransferEnd to a follow-up that may touch the widgets. A download goes on with a
 * second job that imports the file. The worker uses ftp_, survey_ and end_ directly, so the window
 * has to wait for it before it closes the connection or goes away.
 */
#include "websurvey/publish/forms/ClientTransfer.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

#include "base/Encoding.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "forms/ReportViewer.h"
#include "startup/ServerProfiles.h"
#include "startup/Settings.h"
#include "study/CodebookTables.h"
#include "websurvey/publish/ServerProfileRules.h"
#include "websurvey/responses/ResponseImport.h"

namespace fs = std::filesystem;

namespace {

// The program's own strings are Windows-1252, so they are converted before a label shows them.
QString Q(const std::string& text) {
    return QString::fromStdString(Cp1252ToUtf8(text));
}

// Cuts the extension only when the last dot comes after the last slash: "c:\data.v2\book" stays
// whole, while "c:\data.v2\book.x" loses its ".x".
std::string Stem(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.find_last_of("/\\");
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path
                                                                                   : path.substr(0, dot);
}

} // namespace

ClientTransfer::ClientTransfer(QWidget* parent, const ClientTransferOpening& opening) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Auto Transfer on Your Server"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QMenuBar(this);
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("E&xit"), this, [this] { close(); });
    outer->setMenuBar(bar);

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    outer->addWidget(SSTab1);
    // Builds the same three-line box for both tabs. The index picks the label of each pair that
    // belongs to the tab, and the loading code below later writes both labels of a pair together.
    auto frame = [this](QWidget* tab, const QString& caption, int index) {
        auto* box = new QGroupBox(caption, tab);
        auto* grid = new QGridLayout(box);
        const char* captions[] = {"Server:", "Codebook:", "HTML Name:"};
        // Addresses of the member pointers, so the loop can store each new label in its member.
        QLabel** values[] = {&lblCurrentServer[index], &lblCodebook[index], &lblHTML[index]};
        for (int row = 0; row < 3; ++row) {
            auto* name = new QLabel(QString::fromLatin1(captions[row]), box);
            QFont bold = name->font();
            bold.setBold(true);
            name->setFont(bold);
            auto* value = new QLabel(QStringLiteral("None"), box);
            value->setFont(bold);
            *values[row] = value;
            grid->addWidget(name, row, 0);
            grid->addWidget(value, row, 1);
        }
        grid->setColumnStretch(1, 1);
        return box;
    };

    auto* transferTab = new QWidget(SSTab1);
    auto* transfer = new QVBoxLayout(transferTab);
    transfer->addWidget(frame(transferTab, QStringLiteral("Auto Transfer To and From Your Server"), 0));
    auto* transferButtons = new QHBoxLayout;
    UploadButton = new QPushButton(QStringLiteral("Upload Survey"), transferTab);
    DownloadButton = new QPushButton(QStringLiteral("Download Responses"), transferTab);
    transferButtons->addWidget(UploadButton);
    transferButtons->addWidget(DownloadButton);
    transfer->addLayout(transferButtons);
    Progress = new QLabel(QStringLiteral("Ready..."), transferTab);
    Progress->setObjectName(QStringLiteral("Progress"));
    // A label does not paint its own background by default; without this the white palette colour
    // would not show.
    Progress->setAutoFillBackground(true);
    QPalette white = Progress->palette();
    white.setColor(QPalette::Window, Qt::white);
    Progress->setPalette(white);
    Progress->setFrameShape(QFrame::Box);
    Progress->setMinimumWidth(420);
    Progress->setWordWrap(true);
    transfer->addWidget(Progress);
    auto* progressRow = new QHBoxLayout;
    pb = new QProgressBar(transferTab);
    // The bar and the Stop button stay hidden until SetBusy shows them for a running job.
    pb->setVisible(false);
    StopButton = new QPushButton(QStringLiteral("Stop"), transferTab);
    StopButton->setVisible(false);
    progressRow->addWidget(pb, 1);
    progressRow->addWidget(StopButton);
    transfer->addLayout(progressRow);
    transfer->addStretch(1);
    SSTab1->addTab(transferTab, QStringLiteral("Auto Transfer"));

    auto* deleteTab = new QWidget(SSTab1);
    auto* deleting = new QVBoxLayout(deleteTab);
    deleting->addWidget(frame(deleteTab, QStringLiteral("Delete Online Survey and/or Response Files"), 1));
    auto* deleteButtons = new QHBoxLayout;
    DeleteSurveyButton = new QPushButton(QStringLiteral("Delete Survey"), deleteTab);
    DeleteResponsesButton = new QPushButton(QStringLiteral("Delete Responses"), deleteTab);
    deleteButtons->addWidget(DeleteSurveyButton);
    deleteButtons->addWidget(DeleteResponsesButton);
    deleting->addLayout(deleteButtons);
    auto* warning =
        new QLabel(QStringLiteral("Please use care when deleting surveys and response files. There is no "
                                  "undelete so any change you make is permanent. A deleted file cannot "
                                  "be restored.."),
                   deleteTab);
    warning->setObjectName(QStringLiteral("DeleteWarning"));
    warning->setWordWrap(true);
    deleting->addWidget(warning);
    deleting->addStretch(1);
    SSTab1->addTab(deleteTab, QStringLiteral("Delete"));

    connect(UploadButton, &QPushButton::clicked, this, &ClientTransfer::UploadButton_Click);
    connect(DownloadButton, &QPushButton::clicked, this, &ClientTransfer::DownloadButton_Click);
    connect(DeleteSurveyButton, &QPushButton::clicked, this, &ClientTransfer::DeleteSurveyButton_Click);
    connect(DeleteResponsesButton, &QPushButton::clicked, this, &ClientTransfer::DeleteResponsesButton_Click);
    // Only asks the job to end. The buttons come back when the job's completion function runs.
    connect(StopButton, &QPushButton::clicked, this, [this] { runner_.RequestStop(); });
    connect(&runner_, &TaskRunner::progressChanged, this,
            [this](qint64 done, qint64 total, const QString& status) {
                // An empty status means that only the counts changed, so the last text stays.
                if (!status.isEmpty()) Progress->setText(status);
                if (total > 0) {
                    // The counts are 64-bit but the bar takes int, so progress is scaled to
                    // thousandths: 3,000,000,000 of 4,000,000,000 shows as 750.
                    pb->setRange(0, 1000);
                    pb->setValue(static_cast<int>(done * 1000 / total));
                } else {
                    // An empty file: nothing to measure.
                    pb->setRange(0, 1);
                    pb->setValue(1);
                }
            });

    // Form_Load
    survey_.CodebookPath = opening.CodebookPath;
    survey_.StudyName = opening.StudyName;
    survey_.ProjectPath = opening.ProjectPath;
    survey_.ProgramFolder = ProgramFolder();
    survey_.SliderStyle = Settings().HTML_Slider_Style;
    survey_.InternetExtension = Settings().InternetExtension.empty() ? ".txt" : Settings().InternetExtension;
    // The profile has to be loaded before the script is read, as the script may override server
    // settings taken from it.
    LoadServerProfile(opening.ServerIndex, survey_);
    if (!survey_.CodebookPath.empty())
        for (QLabel* label : lblCodebook)
            label->setText(Q(FileNameOf(survey_.CodebookPath)));
    for (QLabel* label : lblCurrentServer)
        label->setText(Q(survey_.ProfileDomain));
    // Gives the page and script names a starting value; ReadScriptFile then replaces those the
    // script names itself.
    SetSurveyDefaults(survey_);
    const std::string script = ScriptPathOf(survey_.CodebookPath);
    if (fs::exists(script)) {
        survey_.SliderUsed = false;
        ReadScriptFile(script, survey_);
        // Done after the script is read, because it may change the HTML name. Without a script the
        // labels keep "None".
        for (QLabel* label : lblHTML)
            label->setText(Q(survey_.MainPageName));
        if (opening.AutoUpload) QTimer::singleShot(100, this, [this] { SSTab1->setCurrentIndex(0); });
    } else {
        ShowMessage("The .script file for this codebook was not found.", "Error", kStyleError);
    }
    // Comes last, when the labels hold their real texts, so the window is sized to fit them.
    adjustSize();
}

// The worker's functions hold this window's address and use its members, so the members may not be
// destroyed before the worker has ended.
ClientTransfer::~ClientTransfer() {
    runner_.RequestStop();
    runner_.Wait();
}

void ClientTransfer::closeEvent(QCloseEvent* event) {
    if (runner_.Running()) {
        // The transfer ends first; the old copies stay as they were.
        runner_.RequestStop();
        runner_.Wait();
    }
    // Comes after the wait, since a running command would still be using this connection.
    ftp_.CloseConnection();
    event->accept();
}

// Disabling all four command buttons keeps a second command from starting on the same ftp_,
// survey_ and end_ while one runs.
void ClientTransfer::SetBusy(bool busy) {
    for (QPushButton* b : {UploadButton, DownloadButton, DeleteSurveyButton, DeleteResponsesButton})
        b->setEnabled(!busy);
    pb->setVisible(busy);
    StopButton->setVisible(busy);
    if (busy) pb->setValue(0);
}

// Runs one command on the worker and passes its end to `then` after the buttons are enabled again.
// Both functions are captured by value, because they are called after Run has returned. The worker
// writes end_ and the completion function reads it once the worker is done, so it needs no lock.
void ClientTransfer::Run(std::function<TransferEnd(OwnServerTransfer&)> command,
                         std::function<void(const TransferEnd&)> then) {
    SetBusy(true);
    end_ = {};
    const bool started = runner_.Start(
        [this, command](TaskControl& control) {
            // Lets the connection report progress and notice a stop through this job's control. It
            // is taken back after the command, since the control belongs to this one job.
            ftp_.SetTaskControl(&control);
            OwnServerTransfer transfer(ftp_, survey_);
            transfer.SetStatusHandler([&control](const std::string& text) { control.ReportStatus(text); });
            end_ = command(transfer);
            ftp_.SetTaskControl(nullptr);
        },
        [this, then](const TaskResult& result) {
            SetBusy(false);
            // A message the command set itself is more exact and is kept. The job's own text is
            // used only when there is none.
            if (result.End == TaskEnd::Failed && end_.MessageText.empty()) {
                end_ = {};
                end_.MessageText = result.Message;
                end_.MessageTitle = "Error";
                end_.MessageStyle = kStyleError;
            }
            // Emptying the message keeps ShowEnd from opening a box, and because Ok is false
            // ShowEnd does not clear the status text set here.
            if (!end_.Ok && ftp_.GetLastErrorDetail() == "stopped") {
                // Stopped by the user: no message box, the status says it.
                end_.MessageText.clear();
                end_.CloseWindow = false;
                Progress->setText(
                    QStringLiteral("Stopped. The files here and on the server are as they were."));
            }
            then(end_);
        });
    // When the job could not be started, the buttons are enabled again here.
    if (!started) SetBusy(false);
}

// Common ending of upload and both deletes, and of a download that failed before its import. The
// message box comes before the window closes, so the user reads it with the window still open.
void ClientTransfer::ShowEnd(const TransferEnd& end) {
    // The last file's "Uploading: ..." does not stand behind the success.
    if (end.Ok) Progress->clear();
    if (!end.Clipboard.empty() && end.Ok) Platform().clipboard->SetText(end.Clipboard);
    if (!end.MessageText.empty()) ShowMessage(end.MessageText, end.MessageTitle, end.MessageStyle);
    if (end.CloseWindow) {
        ftp_.CloseConnection();
        accept();
    }
}

void ClientTransfer::UploadButton_Click() {
    Run([](OwnServerTransfer& transfer) { return transfer.Upload(); },
        [this](const TransferEnd& end) { ShowEnd(end); });
}

// Works in two jobs: the first fetches the Response file, and its completion starts the import
// through ImportDownloaded. The data file is the codebook's path with ".dat".
void ClientTransfer::DownloadButton_Click() {
    Errors().ErrorFlag = 0;
    const std::string localResponseFile = LocalResponseFileOf(survey_);
    const std::string dataFile = Stem(survey_.CodebookPath) + ".dat";
    // Stays false when the setting is off or there is no data file yet, so the import then
    // replaces instead of appending.
    bool appendToData = false;
    if (Settings().HTML_QueryDataOverwrite != 0 && fs::exists(dataFile)) {
        const int answer =
            ShowMessage(AppendQuestionText(FileNameOf(dataFile)), "Data File Exists", kStyleYesNoCancel);
        // Cancel leaves before the server is contacted or a local file is changed.
        if (answer == kAnswerCancel) return;
        appendToData = answer == kAnswerYes;
    }
    Run([localResponseFile](
            OwnServerTransfer& transfer) { return transfer.DownloadResponseFile(localResponseFile); },
        [this, localResponseFile, appendToData](const TransferEnd& end) {
            // A failed download ends here and the data file is not touched. After a successful one
            // the end's own message is not shown, as the import brings its own.
            if (!end.Ok) return ShowEnd(end);
            ImportDownloaded(localResponseFile, appendToData);
        });
}

// Starts its own job instead of using Run, because the import talks to local files and not to an
// OwnServerTransfer, and it returns more than a TransferEnd. Expects the first job to be finished
// and the Response file to be at `localResponseFile`.
void ClientTransfer::ImportDownloaded(const std::string& localResponseFile, bool appendToData) {
    Progress->setText(QStringLiteral("Adding responses to data file"));
    // An append puts a respondent already in the data file in place of the
    // earlier record: the server's file brings every earlier answer again.
    const ResponseImportJob job =
        ResponseJobFromSettings(survey_.CodebookPath, Stem(survey_.CodebookPath) + ".dat", appendToData);
    // The import runs as a job, which Stop ends; its question is asked on the
    // window's thread while the job waits (a Stop meanwhile answers No).
    const WidenQuestion askWiden = [this](const std::string& text) {
        // Remains false when the question is not asked, which is how a stop counts as No.
        bool widen = false;
        runner_.RunOnWindowThread(
            [&] { widen = ShowMessage(text, "Orvalis for Windows", kStyleYesNo) == kAnswerYes; });
        return widen;
    };
    // Shared pointers, because the job fills both values and the completion function reads them
    // after this method has returned.
    auto outcome = std::make_shared<ResponseImportResult>();
    auto downloaded = std::make_shared<std::string>();
    SetBusy(true);
    const bool started = runner_.Start(
        [=](TaskControl& control) {
            *outcome = ImportResponseFile(job, localResponseFile, askWiden, control);
            // Read within the same job as the import, so the copy kept below holds the answers
            // just imported and not those of a later download.
            if (outcome->ErrorFlag == 0) ReadWholeFile(localResponseFile, *downloaded);
        },
        [this, outcome, downloaded, localResponseFile, appendToData](const TaskResult&) {
            SetBusy(false);
            const bool failed = outcome->ErrorFlag != 0;
            if (!failed) {
                // What the data file now holds: only these may be deleted on the server.
                if (FileResult kept = ReplaceFile(ImportedResponsesPathOf(localResponseFile), *downloaded);
                    !kept)
                    ShowMessage(kept.Message, "Error", kStyleError);
            }
            recordsAdded_ = static_cast<long>(outcome->RecordsAdded);
            Progress->setText(QStringLiteral("Finished"));
            TransferEnd end =
                DownloadEndMessage(failed, appendToData, Settings().HTML_QueryDataOverwrite != 0,
                                   recordsAdded_, outcome->ImportLog);
            // The import's own reason is added below the general failure text.
            if (failed && !outcome->ErrorMessage.empty())
                end.MessageText += std::string("\r\n\r\n") + outcome->ErrorMessage;
            // Taken out of the end so that the message box comes first and the report is handled
            // after it.
            const std::string report = end.Clipboard;
            end.Clipboard.clear();
            if (!end.MessageText.empty()) ShowMessage(end.MessageText, end.MessageTitle, end.MessageStyle);
            if (!failed && !report.empty()) {
                Platform().clipboard->SetText(report);
                const std::string reportPath = JoinPath(survey_.ProjectPath, "Report.Txt");
                // The viewer opens the file, so it is shown only when Report.Txt was written. The
                // clipboard has the text in either case.
                if (ReplaceFile(reportPath, report)) ShowReportFile(this, reportPath);
            }
            // The window closes after a failed import as well; the user has seen the message by
            // then.
            ftp_.CloseConnection();
            accept();
        });
    if (!started) SetBusy(false);
}

// The name in the question is that of the local Response file, built from the codebook's name and
// the Internet extension.
void ClientTransfer::DeleteResponsesButton_Click() {
    const std::string name = FileNameOf(LocalResponseFileOf(survey_));
    if (ShowMessage("Delete the response file \"" + name + "\" on the server " + survey_.ProfileDomain + "?",
                    "Delete Responses", kStyleYesNo) != kAnswerYes)
        return;
    // The path of the copy ImportDownloaded keeps. The command needs it to tell whether the
    // server's file holds answers that were not imported yet.
    const std::string importedCopy = ImportedResponsesPathOf(LocalResponseFileOf(survey_));
    Run([importedCopy](OwnServerTransfer& transfer) { return transfer.DeleteResponses(importedCopy); },
        [this](const TransferEnd& end) { ShowEnd(end); });
}

void ClientTransfer::DeleteSurveyButton_Click() {
    // The question shows the HTML name without its extension, since the command deletes several
    // files of that survey.
    const std::string h = Stem(survey_.MainPageName);
    if (ShowMessage("Delete the survey \"" + h + "\" on the server " + survey_.ProfileDomain + "?",
                    "Delete Survey", kStyleYesNo) != kAnswerYes)
        return;
    Run([](OwnServerTransfer& transfer) { return transfer.DeleteSurvey(); },
        [this](const TransferEnd& end) { ShowEnd(end); });
}

namespace {

// The domain of the survey's web folder address in the script.
std::string SurveyDomain(const std::string& scriptPath) {
    // A temporary survey: only its link is used, and the rest of what the script sets is dropped.
    OwnServerSurvey survey;
    if (!ReadScriptFile(scriptPath, survey)) return {};
    std::string link = survey.SurveyLink;
    const size_t scheme = link.find("//");
    link = scheme == std::string::npos ? link : link.substr(scheme + 2);
    return StoredDomain(link.substr(0, link.find('/')));
}

} // namespace

// Checks what the window needs before it is built: a loaded codebook and a profile for the
// survey's domain. Either one missing ends in a message and no window.
void OpenOwnServerTransfer(QWidget* parent, bool autoUpload) {
    const std::string& codebook = Codebook().CodebookPath;
    if (codebook.empty()) {
        ShowMessage("You must load a codebook to use Auto Transfer.", "Error", kStyleError);
        return;
    }
    ClientTransferOpening opening;
    opening.CodebookPath = codebook;
    opening.StudyName = FileNameOf(Stem(codebook));
    opening.ProjectPath = ParentFolder(codebook);
    opening.AutoUpload = autoUpload;
    const std::string domain = SurveyDomain(ScriptPathOf(codebook));
    opening.ServerIndex = 0;
    for (int i = 1; i <= CountServerProfiles(); ++i)
        if (!domain.empty() && StoredDomain(ProfileDomainOf(Settings().FTPList[i])) == domain)
            opening.ServerIndex = i;
    if (opening.ServerIndex == 0) {
        ShowMessage("No server is set up for the survey's domain " +
                        (domain.empty() ? std::string("(none)") : domain) +
                        ". Add it with Server Setup first.",
                    "Error", kStyleError);
        return;
    }
    // Lives on the stack: exec returns when the dialog closes, and the destructor then waits for a
    // job that is still running.
    ClientTransfer window(parent, opening);
    window.exec();
}
