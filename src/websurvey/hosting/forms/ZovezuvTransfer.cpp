/*
 * Builds the three-tab window for the hosting server and runs what its buttons start. A click
 * checks its input on the window's thread, hands the network work to `runner_`, and gets the
 * result back on the window's thread, with SetBusy around the whole. The tabs share `setup_`,
 * whose folder, email and terms values change only after a successful registration.
 * OpenHostingTransfer fills that setup, runs the window and copies the values back to the
 * program's state. OpenHostingFileManager needs no such window and asks the server through a
 * runner of its own.
 */
#include "websurvey/hosting/forms/ZovezuvTransfer.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>

#include "base/Encoding.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "forms/MessageBoxes.h"
#include "forms/TaskRunner.h"
#include "forms/WindowDoors.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "websurvey/hosting/FtpRemoteSession.h"
#include "websurvey/hosting/forms/ServerBrowser.h"

namespace {

// The program's own strings are in code page 1252 and Qt's are Unicode. Text passed to a widget
// without this conversion would show accented letters wrongly.
QString Q(const std::string& text) {
    return QString::fromStdString(Cp1252ToUtf8(text));
}

// The way back: widget text has to pass through here before it is used as a path, a name or a
// server parameter.
std::string S(const QString& text) {
    return Utf8ToCp1252(text.toStdString());
}

// Made without a parent; the layout it is added to gives it one, which then owns it.
QPushButton* LinkButton(const QString& text, const QString& tip) {
    auto* b = new QPushButton(text);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(
        QStringLiteral("QPushButton { color: blue; text-decoration: underline; border: none; }"));
    b->setToolTip(tip);
    return b;
}

// The folder is cut off before the dot is searched, so a dot in a folder name does no harm:
// "C:\my.data\poll" gives "poll", and "poll.v2.cod" gives "poll.v2".
std::string BaseNameOf(const std::string& path) {
    std::string name = path;
    const size_t cut = name.find_last_of("/\\:");
    if (cut != std::string::npos) name.erase(0, cut + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

} // namespace

// The widgets are made first, then filled from the setup, then the starting tab is chosen. Later
// code addresses tabs by number, so the order of the addTab calls matters: 0 is the transfer, 1
// the deletion, 2 the folder.
ZovezuvTransfer::ZovezuvTransfer(HostingTransferSetup setup, QWidget* parent)
    : QDialog(parent), setup_(std::move(setup)), runner_(std::make_unique<TaskRunner>()) {
    setObjectName(QStringLiteral("ZovezuvTransfer"));
    // `setup` has been moved from, so from here on only `setup_` may be read.
    std::string caption = LowerCase(setup_.Service.Host);
    // "MYHOST" becomes "Myhost". An empty host has no first letter to change and gets the general
    // title below.
    if (!caption.empty()) caption[0] = UpperCaseChar(caption[0]);
    setWindowTitle(caption.empty() ? QStringLiteral("Hosting Server") : Q(caption));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(SSTab1);

    // Called with 0 for the transfer tab and 1 for the deletion tab. The two boxes are
    // independent: uploads and downloads read box 0, deletions read box 1.
    auto codebookRow = [this](int index, QGridLayout* grid, int row) {
        grid->addWidget(new QLabel(QStringLiteral("Codebook Name")), row, 0);
        txtCodebookName[index] = new QLineEdit;
        txtCodebookName[index]->setObjectName(QStringLiteral("txtCodebookName%1").arg(index));
        grid->addWidget(txtCodebookName[index], row, 1);
        CodebookBrowseButton[index] = new QPushButton(QStringLiteral("..."));
        CodebookBrowseButton[index]->setFixedWidth(32);
        CodebookBrowseButton[index]->setObjectName(QStringLiteral("CodebookBrowseButton%1").arg(index));
        grid->addWidget(CodebookBrowseButton[index], row, 2);
        // `index` is captured by value because the click comes long after this helper has
        // returned.
        connect(CodebookBrowseButton[index], &QPushButton::clicked, this,
                [this, index] { CodebookBrowseButton_Click(index); });
    };
    auto folderLabel = [this](int index) {
        lblFolderName[index] = new QLabel;
        lblFolderName[index]->setObjectName(QStringLiteral("lblFolderName%1").arg(index));
        lblFolderName[index]->setAlignment(Qt::AlignCenter);
        QFont bold = lblFolderName[index]->font();
        bold.setBold(true);
        lblFolderName[index]->setFont(bold);
        return lblFolderName[index];
    };

    // Auto Transfer
    {
        auto* page = new QWidget;
        auto* frame = new QGroupBox(QStringLiteral("Auto Transfer To and From the Orvalis Server"));
        auto* grid = new QGridLayout(frame);
        grid->addWidget(folderLabel(0), 0, 0, 1, 3);
        codebookRow(0, grid, 1);
        Progress = new QLabel(QStringLiteral("Ready..."));
        Progress->setObjectName(QStringLiteral("Progress"));
        Progress->setFrameStyle(QFrame::Box | QFrame::Plain);
        // Without this the label would not paint the white background set in its palette.
        Progress->setAutoFillBackground(true);
        QPalette white = Progress->palette();
        white.setColor(QPalette::Window, Qt::white);
        Progress->setPalette(white);
        Progress->setWordWrap(true);
        Progress->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        Progress->setMinimumHeight(48);
        grid->addWidget(Progress, 2, 0, 1, 3);
        pb = new QProgressBar;
        pb->setObjectName(QStringLiteral("pb"));
        // Hidden until SetBusy shows it for the time of a task.
        pb->hide();
        grid->addWidget(pb, 3, 0, 1, 3);
        auto* buttons = new QHBoxLayout;
        UploadButton = new QPushButton(QStringLiteral("Upload Survey"));
        UploadButton->setObjectName(QStringLiteral("UploadButton"));
        DownloadButton = new QPushButton(QStringLiteral("Download Responses"));
        DownloadButton->setObjectName(QStringLiteral("DownloadButton"));
        buttons->addWidget(UploadButton);
        buttons->addWidget(DownloadButton);
        grid->addLayout(buttons, 4, 0, 1, 3);
        // rowCount() is the row just below the last one, here 5. Giving it the stretch keeps the
        // controls together at the top.
        grid->setRowStretch(grid->rowCount(), 1);
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(frame);
        SSTab1->addTab(page, QStringLiteral("Auto Transfer"));
        connect(UploadButton, &QPushButton::clicked, this, &ZovezuvTransfer::UploadButton_Click);
        connect(DownloadButton, &QPushButton::clicked, this, &ZovezuvTransfer::DownloadButton_Click);
    }
    // Delete
    {
        auto* page = new QWidget;
        auto* frame = new QGroupBox(QStringLiteral("Delete Online Survey and/or Response Files"));
        auto* grid = new QGridLayout(frame);
        grid->addWidget(folderLabel(1), 0, 0, 1, 3);
        codebookRow(1, grid, 1);
        DeleteWarning = new QLabel(QStringLiteral("Please use care when deleting surveys and response files. "
                                                  "There is no undelete so any change you make is "
                                                  "permanent. A deleted file cannot be restored.."));
        DeleteWarning->setObjectName(QStringLiteral("DeleteWarning"));
        DeleteWarning->setWordWrap(true);
        grid->addWidget(DeleteWarning, 2, 0, 1, 3);
        ShowAll = new QCheckBox(QStringLiteral("Show all files on the server"));
        ShowAll->setObjectName(QStringLiteral("ShowAll"));
        grid->addWidget(ShowAll, 3, 0, 1, 3);
        auto* buttons = new QHBoxLayout;
        DeleteSurveyButton = new QPushButton(QStringLiteral("Delete Survey"));
        DeleteSurveyButton->setObjectName(QStringLiteral("DeleteSurveyButton"));
        DeleteResponsesButton = new QPushButton(QStringLiteral("Delete Responses"));
        DeleteResponsesButton->setObjectName(QStringLiteral("DeleteResponsesButton"));
        buttons->addWidget(DeleteSurveyButton);
        buttons->addWidget(DeleteResponsesButton);
        grid->addLayout(buttons, 4, 0, 1, 3);
        grid->setRowStretch(grid->rowCount(), 1);
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(frame);
        SSTab1->addTab(page, QStringLiteral("Delete"));
        connect(DeleteSurveyButton, &QPushButton::clicked, this, &ZovezuvTransfer::DeleteSurveyButton_Click);
        connect(DeleteResponsesButton, &QPushButton::clicked, this,
                &ZovezuvTransfer::DeleteResponsesButton_Click);
        // Uses `clicked`, which setChecked does not send, so the handler can clear the box without
        // calling itself.
        connect(ShowAll, &QCheckBox::clicked, this, &ZovezuvTransfer::ShowAll_Click);
    }
    // Folder
    {
        auto* page = new QWidget;
        auto* frame = new QGroupBox(QStringLiteral("Create or Change Folder Name"));
        auto* grid = new QGridLayout(frame);
        FolderMessage =
            new QLabel(QStringLiteral("Users may have only one private folder.\n\nBEFORE you change your "
                                      "folder name, please click on the "
                                      "question mark below and read the cautions on Changing Folder Names."));
        FolderMessage->setObjectName(QStringLiteral("FolderMessage"));
        FolderMessage->setWordWrap(true);
        grid->addWidget(FolderMessage, 0, 0, 1, 3);
        grid->addWidget(new QLabel(QStringLiteral("Choose a Private Folder Name")), 1, 0);
        Folder_Name = new QLineEdit;
        Folder_Name->setObjectName(QStringLiteral("Folder_Name"));
        grid->addWidget(Folder_Name, 1, 1);
        folder_name_tips = new QPushButton(QStringLiteral("?"));
        folder_name_tips->setFixedWidth(32);
        folder_name_tips->setObjectName(QStringLiteral("folder_name_tips"));
        folder_name_tips->setToolTip(QStringLiteral("Tips on choosing a folder name"));
        grid->addWidget(folder_name_tips, 1, 2);
        availability = LinkButton(QStringLiteral("Check for availability"),
                                  QStringLiteral("Find out if this folder name is available"));
        availability->setObjectName(QStringLiteral("availability"));
        grid->addWidget(availability, 2, 1, Qt::AlignLeft);
        grid->addWidget(new QLabel(QStringLiteral("Your Email Address")), 3, 0);
        Folder_Email = new QLineEdit;
        Folder_Email->setObjectName(QStringLiteral("Folder_Email"));
        grid->addWidget(Folder_Email, 3, 1);
        auto* terms = new QHBoxLayout;
        chkTermsOfUse = new QCheckBox(QStringLiteral("I have read and agree to the"));
        chkTermsOfUse->setObjectName(QStringLiteral("chkTermsOfUse"));
        terms_of_use = LinkButton(QStringLiteral("Terms of Use"), QString());
        terms_of_use->setObjectName(QStringLiteral("terms_of_use"));
        terms->addWidget(chkTermsOfUse);
        terms->addWidget(terms_of_use);
        terms->addStretch();
        grid->addLayout(terms, 4, 0, 1, 3);
        auto* buttons = new QHBoxLayout;
        OKButton = new QPushButton(QStringLiteral("OK"));
        OKButton->setObjectName(QStringLiteral("OKButton"));
        CancelButton = new QPushButton(QStringLiteral("Cancel"));
        CancelButton->setObjectName(QStringLiteral("CancelButton"));
        buttons->addStretch();
        buttons->addWidget(OKButton);
        buttons->addWidget(CancelButton);
        grid->addLayout(buttons, 5, 0, 1, 3);
        grid->setRowStretch(grid->rowCount(), 1);
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(frame);
        SSTab1->addTab(page, QStringLiteral("Folder"));
        connect(availability, &QPushButton::clicked, this, &ZovezuvTransfer::availability_Click);
        connect(folder_name_tips, &QPushButton::clicked, this, &ZovezuvTransfer::folder_name_tips_Click);
        connect(terms_of_use, &QPushButton::clicked, this, &ZovezuvTransfer::terms_of_use_Click);
        connect(OKButton, &QPushButton::clicked, this, &ZovezuvTransfer::OKButton_Click);
        // Cancel leaves through reject. SetBusy does not disable this button, so the window can be
        // left while a request runs.
        connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    }

    Folder_Name->setText(Q(setup_.ServerFolderName));
    Folder_Email->setText(Q(setup_.ServerFolderEmail));
    // Needs both folder labels and ShowAll, so it has to come after the tabs are built.
    SetFolderCaptions();
    if (!setup_.CodebookPath.empty()) {
        // Only the file name is shown. The handlers later resolve a name without a folder against
        // the project folder.
        const QString name = Q(FileNameOf(setup_.CodebookPath));
        txtCodebookName[0]->setText(name);
        txtCodebookName[1]->setText(name);
    }
    connect(runner_.get(), &TaskRunner::progressChanged, this,
            [this](qint64 done, qint64 total, const QString& status) {
                // An empty status keeps the text already shown, so a pure count update does not
                // blank the label.
                if (!status.isEmpty()) Progress->setText(status);
                // Without a total the bar keeps its range. The value is held to the total, since
                // QProgressBar ignores a value outside its range.
                if (total > 0) {
                    pb->setRange(0, static_cast<int>(total));
                    pb->setValue(static_cast<int>(std::min(done, total)));
                }
            });
    resize(560, 330);
    if (setup_.FolderChangeOnly) {
        // Only the folder may change here.
        SSTab1->setTabVisible(0, false);
        SSTab1->setTabVisible(1, false);
        // Goes to the folder tab, the only one left visible. This branch also skips the
        // registration notice below.
        SSTab1->setCurrentIndex(2);
    } else if (setup_.TermsofUse == 0) {
        // Until the terms have been accepted the window opens on the folder tab, where
        // registration is done.
        SSTab1->setCurrentIndex(2);
        // Queued, so the notice appears once events are processed and the constructor has
        // returned. A direct call would hold up the constructor before the window is shown.
        QMetaObject::invokeMethod(
            this,
            [this] {
                Message("There is no charge to use this server. Please provide your email address and agree "
                        "to the "
                        "Terms of Use. Access to the server will be immediate.",
                        "Server Registration", kStyleInformation);
            },
            Qt::QueuedConnection);
    }
}

ZovezuvTransfer::~ZovezuvTransfer() = default;

bool ZovezuvTransfer::Busy() const {
    return runner_->Running();
}

// Called again after a registration, so both tabs show the new folder at once.
void ZovezuvTransfer::SetFolderCaptions() {
    for (QLabel* label : lblFolderName)
        label->setText(Q("Current Folder: " + setup_.ServerFolderName));
    // The listing of server files is not offered for the shared guest folder.
    ShowAll->setVisible(setup_.ServerFolderName != "guest");
}

// Disables the buttons that start a task, so a second one cannot begin while one runs. Each
// SetBusy(true) needs its SetBusy(false) in the finishing callback, or the window stays locked.
void ZovezuvTransfer::SetBusy(bool busy) {
    for (QPushButton* b : {UploadButton, DownloadButton, DeleteSurveyButton, DeleteResponsesButton,
                           availability, OKButton, CodebookBrowseButton[0], CodebookBrowseButton[1]})
        b->setEnabled(!busy);
    ShowAll->setEnabled(!busy);
    pb->setVisible(busy);
}

void ZovezuvTransfer::Message(const std::string& text, const std::string& title, int style) {
    ShowMessageBox(this, text, title, style);
}

// Runs one server script on the worker and passes its reply to `done` on the window's thread. The
// reply is shared by both callbacks: the worker writes it, and it is read only after the worker
// has ended.
void ZovezuvTransfer::Request(HostingScript script, std::vector<std::string> params,
                              std::function<void(const HostingReply&)> done) {
    auto reply = std::make_shared<HostingReply>();
    // Copied so that the worker does not read `setup_`, which belongs to the window's thread.
    const HostingService service = setup_.Service;
    SetBusy(true);
    // A range of 0 to 0 makes the bar show activity without a percentage, as a script call has no
    // known length.
    pb->setRange(0, 0);
    runner_->Start(
        [reply, service, script, params](TaskControl& control) {
            *reply = HostingScriptCall(service, script, params, &control);
        },
        [this, reply, done](const TaskResult&) {
            // Unlocks first, because `done` may show a message that waits for the user, or close
            // the window.
            SetBusy(false);
            done(*reply);
        });
}

void ZovezuvTransfer::CodebookBrowseButton_Click(int index) {
    const std::string start = setup_.ProjectPath;
    const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Codebooks"), Q(start),
                                                        QStringLiteral("Codebooks (*.cod)"));
    // An empty name means the file dialog was cancelled; the box keeps its text.
    if (chosen.isEmpty()) return;
    const std::string path = S(chosen);
    // A codebook in the project folder is shown by its bare name, any other with its full path.
    // Both forms work later, because the box's text is resolved against the project folder.
    txtCodebookName[index]->setText(ParentFolder(path) == setup_.ProjectPath ? Q(FileNameOf(path)) : chosen);
}

void ZovezuvTransfer::availability_Click() {
    const std::string name = Trim(S(Folder_Name->text()));
    if (name.empty())
        return Message("Please enter a folder name.", "Folder Name Selection", kStyleInformation);
    // Answered without asking the server, as this folder is open to everyone. The field is set to
    // the lower-case spelling that the other comparisons with "guest" expect.
    if (LowerCase(name) == "guest") {
        Folder_Name->setText(QStringLiteral("guest"));
        return Message("The \"guest\" folder is available to all users.", "Folder Name Selection",
                       kStyleInformation);
    }
    if (!IsSafeFolderName(name))
        return Message(
            "A folder name may hold only letters, digits, \"_\" and \"-\" (at most 40 characters).",
            "Folder Name Selection", kStyleError);
    // Only asks; nothing in `setup_` changes, so the user still has to register the name with OK.
    Request(HostingScript::Availability, {name}, [this](const HostingReply& r) {
        if (r.Ok) return Message(r.Text, "Folder Name Selection", kStyleInformation);
        Message(FailureText(r), "Folder Name Selection", kStyleError);
    });
}

// Terms, email and folder name are checked in this order, and the first failure ends the click
// before anything is sent.
void ZovezuvTransfer::OKButton_Click() {
    if (!chkTermsOfUse->isChecked())
        return Message("You must agree to the Terms of Use to use the Orvalis server.", "Terms of Use",
                       kStyleError);
    const std::string email = S(Folder_Email->text());
    if (!WellFormedEmailAddress(email))
        return Message("You must provide a valid email address to use the Orvalis server.", "Email Required",
                       kStyleError);
    const std::string name = Trim(S(Folder_Name->text()));
    if (!IsSafeFolderName(name))
        return Message(
            "A folder name may hold only letters, digits, \"_\" and \"-\" (at most 40 characters).",
            "Folder Name Selection", kStyleError);
    // Name and email are captured as sent, since the user can go on typing in the fields while the
    // request runs.
    Request(HostingScript::Registration, {name, Trim(email)}, [this, name, email](const HostingReply& r) {
        if (r.Ok) {
            // Taken over only after the server agreed. After a refusal `setup_` keeps the former
            // folder, which OpenHostingTransfer then copies back unchanged.
            setup_.TermsofUse = 1;
            setup_.ServerFolderName = name;
            setup_.ServerFolderEmail = Trim(email);
            SetFolderCaptions();
            Message(r.Text, "Folder Name Selection", kStyleInformation);
        } else {
            Message(FailureText(r), "Folder Name Selection", kStyleError);
        }
        // The window closes after a refusal too, once the message has been read.
        accept();
    });
}

void ZovezuvTransfer::terms_of_use_Click() {
    const std::string url = HostingPageAddress(setup_.Service, setup_.Service.TermsPage);
    // An empty address means the service's configuration gives no usable page, which is reported
    // instead of opening an empty browser.
    if (url.empty())
        return Message("The hosting server's Terms of Use page is not set up.", "Terms of Use", kStyleError);
    ShowServerPage(url, 6660, 5280);
}

void ZovezuvTransfer::folder_name_tips_Click() {
    const std::string url = HostingPageAddress(setup_.Service, setup_.Service.TipsPage);
    if (url.empty())
        return Message("The hosting server's page of tips is not set up.", "Folder Name Selection",
                       kStyleError);
    ShowServerPage(url, 6660, 5280);
}

// A function in the setup takes the place of the built-in browser. Without one the browser is
// modal, so this returns only when it has been closed.
void ZovezuvTransfer::ShowServerPage(const std::string& url, int widthTwips, int heightTwips) {
    if (setup_.ShowServerPage) return setup_.ShowServerPage(url, widthTwips, heightTwips);
    ServerBrowser browser(this, url, widthTwips, heightTwips);
    browser.exec();
}

void ZovezuvTransfer::ShowAll_Click() {
    // A click that clears the box arrives here as well and must not open the page.
    if (!ShowAll->isChecked()) return;
    std::string url, error;
    // Uses the name and email now in the folder tab's fields, not the registered ones in `setup_`.
    // If no address can be built, `error` says why.
    if (HostingAddress(setup_.Service, HostingScript::Manage,
                       {Trim(S(Folder_Name->text())), Trim(S(Folder_Email->text()))}, url, error)) {
        ShowServerPage(url, 8325, 6600);
    } else {
        Message(error, "Orvalis Server", kStyleError);
    }
    // The box works like a button: it is cleared after success and failure, ready for the next
    // click.
    ShowAll->setChecked(false);
}

// `what` is only wording for the question; the server acts on `params`, which hold folder, base
// name and extension. Callers must build both from the same name, or the user confirms something
// other than what is deleted.
void ZovezuvTransfer::RunServerScript(const std::string& what, std::vector<std::string> params) {
    // Nothing on the server can be restored: the user confirms first.
    const std::string question = "Delete " + what + " from the folder \"" + setup_.ServerFolderName +
                                 "\" on the server?\r\n\r\nThere is no undelete.";
    // "No" is the default button, and any answer but "Yes" ends here with nothing sent.
    if (ShowMessageBox(this, question, "Orvalis Server", kStyleYesNo + kStyleSecondDefault) != kAnswerYes)
        return;
    Request(HostingScript::Delete, std::move(params), [this](const HostingReply& r) {
        if (r.Ok) return Message(r.Text, "Orvalis Server", kStyleInformation);
        Message(FailureText(r), "Orvalis Server", kStyleError);
    });
}

void ZovezuvTransfer::DeleteResponsesButton_Click() {
    const std::string box = Trim(S(txtCodebookName[1]->text()));
    if (box.empty()) return Message("Codebook must be specified.", "Error", kStyleError);
    // Response files are named after the codebook, so the box is enough: "poll.cod" sends "poll"
    // with ".asc", and no local file has to exist.
    const std::string base = BaseNameOf(box);
    if (!IsSafeBaseName(base))
        return Message("\"" + base + "\" cannot be sent to the server.", "Error", kStyleError);
    RunServerScript("the responses of \"" + base + "\"", {setup_.ServerFolderName, base, ".asc"});
}

void ZovezuvTransfer::DeleteSurveyButton_Click() {
    const std::string box = Trim(S(txtCodebookName[1]->text()));
    if (box.empty()) return Message("Codebook must be specified.", "Error", kStyleError);
    // The survey of the codebook in the box, not of the current study.
    const std::string codebook = ResolvePath(box, setup_.ProjectPath);
    // Survey pages are named by the script's HTML name, which can differ from the codebook's. The
    // script beside the codebook must therefore exist before a survey can be deleted.
    const std::string script = JoinPath(ParentFolder(codebook), BaseNameOf(codebook) + ".script");
    if (!PathExists(script)) return Message(script + " not found.", "Error", kStyleError);
    std::string text, html;
    ReadWholeFile(script, text);
    for (std::string_view line : SplitLines(text)) {
        std::string l(line);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        // Compared in lower case but cut from the original line, so the name keeps its spelling:
        // "HtmlName=Poll" gives "Poll".
        if (LowerCase(l + " ").rfind("htmlname=", 0) == 0) {
            html = Trim(l.substr(l.find('=') + 1));
            break;
        }
    }
    // Stops an unusable name before the user is asked to confirm anything.
    if (!IsSafeBaseName(html))
        return Message("The survey script " + script + " names no survey page.", "Error", kStyleError);
    RunServerScript("the survey \"" + html + "\"", {setup_.ServerFolderName, html, ".htm"});
}

// The status line is always updated; a message box comes only with a title. Closing is last, so
// the message is read while the window is still there.
void ZovezuvTransfer::ShowOutcome(const TransferOutcome& o) {
    Progress->setText(Q(o.Status));
    if (!o.Title.empty()) Message(o.Message, o.Title, o.Style);
    if (o.CloseWindow) accept();
}

// The study and the plan are made on the window's thread, where mistakes can be shown at once.
// Only a complete plan reaches the worker.
void ZovezuvTransfer::UploadButton_Click() {
    TransferStudy study;
    std::string message;
    if (!PrepareTransfer(S(txtCodebookName[0]->text()), setup_.ProjectPath, setup_.ResponseExtension, study,
                         message))
        return Message(message, "Error", kStyleError);
    // Checked before the call below, since calling an empty function object would throw.
    if (!setup_.OpenSession)
        return Message("Transfers to the hosting server need the FTP client, which this build does not have.",
                       "Error", kStyleError);
    UploadContext context;
    context.ProjectPath = setup_.ProjectPath;
    context.ProgramFolder = ProgramFolder();
    context.ServerFolder = setup_.ServerFolderName;
    context.ServerHost = setup_.Service.Host;
    context.SliderStyle = Settings().HTML_Slider_Style;
    context.LoginBannerImage = Settings().HTML_LoginBannerImage;
    context.LoginWallpaper = Settings().HTML_LoginWallpaper;
    const UploadPlan plan = PlanSurveyUpload(study, context);
    // A plan with an error may hold part of its files, so it is dropped before a session is made.
    if (!plan.Error.empty()) return Message(plan.Error, "Error", kStyleError);
    auto outcome = std::make_shared<TransferOutcome>();
    // The callbacks copy what they capture, so the session needs shared ownership; a unique_ptr
    // could not be captured that way.
    auto session = std::shared_ptr<RemoteSession>(setup_.OpenSession());
    // Local copies keep `setup_` out of the worker: naming a member inside the [=] callback would
    // capture `this` instead of its value.
    const std::string folder = setup_.ServerFolderName, marker = setup_.ScriptMarker;
    const std::string work = study.Folder;
    SetBusy(true);
    runner_->Start(
        [=](TaskControl& control) {
            *outcome = UploadSurveyFiles(*session, plan, folder, marker, work, control);
        },
        [this, outcome](const TaskResult&) {
            SetBusy(false);
            // The survey's link replaces the clipboard's text only after a successful upload. This
            // is done here because the clipboard belongs to the window's thread.
            if (outcome->Ok) QApplication::clipboard()->setText(Q(outcome->Link));
            ShowOutcome(*outcome);
        });
}

void ZovezuvTransfer::DownloadButton_Click() {
    TransferStudy study;
    std::string message;
    if (!PrepareTransfer(S(txtCodebookName[0]->text()), setup_.ProjectPath, setup_.ResponseExtension, study,
                         message))
        return Message(message, "Error", kStyleError);
    if (!setup_.OpenSession)
        return Message("Transfers to the hosting server need the FTP client, which this build does not have.",
                       "Error", kStyleError);
    bool append = false;
    // With the setting at 0, or with no data file yet, nothing is asked and `append` stays false,
    // so an existing file is then overwritten without a question.
    if (setup_.QueryDataOverwrite != 0 && PathExists(study.DataFilePath)) {
        const int answer = ShowMessageBox(this,
                                          "Orvalis data file \"" + BaseNameOf(study.DataFilePath) +
                                              "\" already exists.\r\n\r\nYou can APPEND to the existing file "
                                              "or OVERWRITE it.\r\n\r\nClick \"Yes\" "
                                              "to APPEND the new data to the end of the existing data "
                                              "file.\r\n\r\nClick \"No\" to OVERWRITE the "
                                              "existing data file.",
                                          "Data File Exists", kStyleYesNoCancel);
        // Cancel leaves before a session is made or a task started.
        if (answer == kAnswerCancel) return;
        append = answer == kAnswerYes;
    }
    ResponseImportJob job = ResponseJobFromSettings(study.CodebookPath, study.DataFilePath, append);
    // The hosting service's response file has none of the generator's lines.
    job.Options.SkipGeneratorLines = false;
    auto outcome = std::make_shared<TransferOutcome>();
    auto session = std::shared_ptr<RemoteSession>(setup_.OpenSession());
    const std::string folder = setup_.ServerFolderName;
    SetBusy(true);
    // Asked on the window's thread while the worker waits; nothing has been
    // written when the question comes. A window closing meanwhile ends the
    // wait with No.
    const WidenQuestion askWiden = [this](const std::string& text) {
        // Starts as No, the answer that stands when the question is never shown.
        bool widen = false;
        // The references are valid because the worker stays in this call until the question is
        // settled.
        runner_->RunOnWindowThread([this, &text, &widen] {
            widen = ShowMessageBox(this, text, "Warning", kStyleYesNo) == kAnswerYes;
        });
        return widen;
    };
    runner_->Start(
        [=](TaskControl& control) {
            *outcome = DownloadAndImportResponses(*session, study, folder, job, askWiden, control);
        },
        [this, outcome](const TaskResult&) {
            SetBusy(false);
            // This may accept the dialog, but the window object outlives that: OpenHostingTransfer
            // holds it until exec returns, so `setup_` can still be read below.
            ShowOutcome(*outcome);
            if (outcome->Report.empty()) return;
            // The report stays in the clipboard and in the study folder's report file.
            QApplication::clipboard()->setText(Q(outcome->Report));
            const std::string report = JoinPath(setup_.ProjectPath, "Report.Txt");
            // Replaces the report of an earlier download. The page is opened only if the file was
            // written and the setup has an opener.
            if (ReplaceFile(report, outcome->Report + "\r\n") && setup_.OpenPage)
                setup_.OpenPage("file://" + report);
        });
}

void OpenHostingTransfer(QWidget* parent, const std::string& codebookPath, bool folderChangeOnly) {
    HostingTransferSetup setup;
    setup.Service = ReadHostingService(JoinPath(ConfigFolder(), "hosting.conf"));
    HostingFolderState& state = HostingFolder();
    // Clears the folder of an earlier call, so a failed request cannot leave an old name in use.
    state = HostingFolderState{};
    // Runs on the calling thread, so the window appears only after the server has answered or
    // failed.
    const HostingReply reply = HostingScriptCall(setup.Service, HostingScript::FolderName, {});
    std::string folder, email;
    // An answer that cannot be split into folder and email is treated as a failure, even though
    // the call succeeded.
    if (reply.Ok && SplitFolderNameReply(reply.Text, folder, email)) {
        state.ServerFolderName = folder;
        state.ServerFolderEmail = email;
    } else {
        // A copy, because `reply` is constant and its title may have to change. After the message
        // the window still opens, with the cleared folder state.
        HostingReply shown = reply;
        if (reply.Ok) shown.Title = "The server's folder name \"" + reply.Text + "\" cannot be used.";
        ShowMessageBox(parent, CommunicationErrorText(shown), "Communication Error", kStyleError);
    }
    const SettingsValues& s = Settings();
    setup.ServerFolderName = state.ServerFolderName;
    setup.ServerFolderEmail = state.ServerFolderEmail;
    setup.TermsofUse = s.TermsofUse;
    setup.FolderChangeOnly = folderChangeOnly;
    setup.CodebookPath = codebookPath;
    setup.ProjectPath = s.ProjectPath;
    // An empty extension in the settings stands for ".asc".
    setup.ResponseExtension = s.InternetExtension.empty() ? ".asc" : s.InternetExtension;
    setup.QueryDataOverwrite = s.HTML_QueryDataOverwrite;
    setup.ScriptMarker = std::string(kScriptOriginMarker);
    // The user's own FTP account on the hosting server; nothing is built in.
    const HostingService service = setup.Service;
    // Makes a new session at each upload or download. The service is captured by value, so the
    // function does not depend on this function's locals.
    setup.OpenSession = [service]() -> std::unique_ptr<RemoteSession> {
        FtpConnectOptions options;
        options.ExtraCertificates = service.CaFile;
        return std::make_unique<FtpRemoteSession>(service.Host, service.User, service.Password, options);
    };
    setup.OpenPage = [](const std::string& url) {
        const QString text = QString::fromStdString(url);
        QDesktopServices::openUrl(
            text.startsWith(QStringLiteral("file://")) ? QUrl::fromLocalFile(text.mid(7)) : QUrl(text));
    };
    ZovezuvTransfer window(setup, parent);
    window.exec();
    // Copied back however the window was closed: without a registration these are still the values
    // it was given.
    state.ServerFolderName = window.ServerFolderName();
    state.ServerFolderEmail = window.ServerFolderEmail();
    // `s` refers to the live settings, so the comparison must come before the assignment. The
    // settings are marked as changed only if the terms value differs.
    if (window.TermsofUse() != s.TermsofUse) {
        Settings().TermsofUse = static_cast<int16_t>(window.TermsofUse());
        Settings().SettingsChanged = -1;
    }
}

void OpenHostingFileManager(QWidget* parent) {
    const HostingService service = ReadHostingService(JoinPath(ConfigFolder(), "hosting.conf"));
    // The server is asked on a worker, with progress and Stop; the answer is
    // taken here. The runner goes with the window it belongs to (a request
    // still running is then stopped and its answer dropped), so `parent` is
    // there whenever the answer arrives.
    auto* runner = new TaskRunner(parent != nullptr ? static_cast<QObject*>(parent) : qApp);
    auto reply = std::make_shared<HostingReply>();
    runner->Start(
        [service, reply](TaskControl& control) {
            *reply = HostingScriptCall(service, HostingScript::FolderName, {}, &control);
        },
        [runner, reply, parent](const TaskResult& end) {
            // Deleted later, not at once, because this callback is still being run by the runner.
            runner->deleteLater();
            // The user stopped the request, so no message is needed.
            if (end.End == TaskEnd::Stopped) return;
            if (end.End == TaskEnd::Failed) {
                // A failed task may have left the reply unfilled. Its message is put into the
                // reply so that the test below handles both kinds of failure.
                reply->Ok = false;
                reply->Message = end.Message;
            }
            std::string folder, email;
            if (!reply->Ok || !SplitFolderNameReply(reply->Text, folder, email)) {
                HostingReply shown = *reply;
                if (reply->Ok)
                    shown.Title = "The server's folder name \"" + reply->Text + "\" cannot be used.";
                ShowMessageBox(parent, CommunicationErrorText(shown), "Communication Error", kStyleError);
                return;
            }
            // Changed only after a usable answer, so an error leaves the folder known before in
            // place.
            HostingFolderState& state = HostingFolder();
            state.ServerFolderName = folder;
            state.ServerFolderEmail = email;
            // The state above is kept even for the guest folder; only the file manager is refused.
            if (LowerCase(folder) == "guest") {
                ShowMessageBox(parent, "Sorry. FTP access to the guest folder is not allowed.",
                               "Not Authorized", kStyleError);
                return;
            }
            // The file manager is reached through the table of doors; if none is registered,
            // nothing opens.
            if (Doors().FtpFileManager) Doors().FtpFileManager(parent, true, folder);
        });
    // A request answered within 400 ms shows no progress window. The runner is the timer's
    // context, so the timer's function is dropped if the runner is gone by then.
    QTimer::singleShot(400, runner, [runner, parent] {
        if (runner->Running()) runner->ShowProgress(parent, QStringLiteral("Please Wait"));
    });
}

// Has to run before other code uses these two doors, which lead to the functions above without
// including this window.
void FillHostingDoors() {
    Doors().HostingTransfer = OpenHostingTransfer;
    Doors().HostingFileManager = OpenHostingFileManager;
}
