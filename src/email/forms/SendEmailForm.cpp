/*
 * Builds and drives the dialog that sends e-mail invitations to the addresses in a list file. The
 * boxes are filled from the program's settings, checked and copied into an InvitationSetup, and a
 * worker then sends from that copy, so later edits in the window don't touch a running send. The
 * run object keeps its state between sends, which lets one window start, pause and resume the same
 * run; the two main buttons change their captions to follow it. Settings are written back when a
 * send starts and again when the window closes. Text crosses between Qt's strings and the
 * program's Windows-1252 strings in two small helpers, and bare file names are resolved against
 * the project folder.
 */
#include "email/forms/SendEmailForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Encoding.h"
#include "base/HelpTopics.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "forms/MessageBoxes.h"
#include "forms/ReportViewer.h"
#include "forms/WindowHelp.h"
#include "startup/ServerProfiles.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"

namespace {

// Program strings hold Windows-1252 bytes while fromStdString expects UTF-8, so without the
// conversion accented letters in names and subjects would come out wrong.
QString Q(const std::string& text) {
    return QString::fromStdString(Cp1252ToUtf8(text));
}
std::string S(const QString& text) {
    return Utf8ToCp1252(text.toStdString());
}

// The open codebook's project folder wins; the one in the settings is used when the codebook has
// none.
std::string ProjectFolder() {
    return CodebookIo().ProjectPath.empty() ? Settings().ProjectPath : CodebookIo().ProjectPath;
}

// A name without a folder is taken from the project folder.
std::string FromProject(const std::string& name) {
    // A slash, backslash or colon counts as a folder, so "sub/list.lst" and "C:list.lst" come back
    // unchanged while "list.lst" is joined to the project folder. An empty name stays empty;
    // joining it would turn a blank box into the folder itself.
    if (name.empty() || name.find_first_of("/\\:") != std::string::npos) return name;
    return JoinPath(ProjectFolder(), name);
}

// Turns a filter of name and pattern pairs split by bars into Qt's form. "Text|*.txt;*.htm|All
// Files (*.*)|*.*" becomes "Text (*.txt *.htm);;All Files (*.*)".
QString QtFilter(const std::string& filter) {
    QStringList parts = Q(filter).split(QLatin1Char('|'));
    QStringList out;
    // Steps over name and pattern together; a last name without a pattern is dropped because i + 1
    // would lie past the end.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString name = parts[i];
        const int paren = name.indexOf(QLatin1Char('('));
        // Patterns already written in the name are cut off, since the next line adds them again:
        // "All Files (*.*)" is reduced to "All Files" first.
        if (paren >= 0) name = name.left(paren).trimmed();
        out << QStringLiteral("%1 (%2)").arg(name, patterns);
    }
    return out.join(QStringLiteral(";;"));
}

} // namespace

// Creates the widgets, then loads the settings into them, and connects the check boxes last.
// Loading therefore triggers no visibility updates, and one explicit call at the end sets the
// fields to match the loaded state.
UtilBulkEmail::UtilBulkEmail(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Send E-Mail"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    auto* outer = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    outer->addLayout(columns);

    auto box = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMinimumWidth(280);
        return e;
    };
    // The index ties a button to its box: 0 is the body file, 1 the address file and 2 the
    // attachments. Browse uses the same numbers to pick its filter and box, so the two must change
    // together.
    auto withBrowse = [this](QLineEdit* e, int index) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(e);
        auto* b = new QPushButton(QStringLiteral("..."), this);
        b->setObjectName(QStringLiteral("BrowseButton%1").arg(index));
        b->setFixedWidth(32);
        row->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, index] { Browse(index); });
        return row;
    };

    auto* message = new QGroupBox(QStringLiteral("Message"), this);
    auto* left = new QFormLayout(message);
    txtFromEmailAddress = box("txtFromEmailAddress");
    txtReplyTo = box("txtReplyTo");
    txtFromName = box("txtFromName");
    txtEmailSubject = box("txtEmailSubject");
    txtBodyFile = box("txtBodyFile");
    txtAddressFile = box("txtAddressFile");
    txtAttachments = box("txtAttachments");
    txtFullURL = box("txtFullURL");
    left->addRow(QStringLiteral("Apparent E-Mail Address of Sender"), txtFromEmailAddress);
    left->addRow(QStringLiteral("Reply-To E-Mail Adress (if different)"), txtReplyTo);
    left->addRow(QStringLiteral("Apparent Company Name of Sender"), txtFromName);
    left->addRow(QStringLiteral("Subject"), txtEmailSubject);
    left->addRow(QStringLiteral("Body File (Text or HTML)"), withBrowse(txtBodyFile, 0));
    left->addRow(QStringLiteral("E-Mail Address File"), withBrowse(txtAddressFile, 1));
    left->addRow(QStringLiteral("Attachments"), withBrowse(txtAttachments, 2));
    left->addRow(QStringLiteral("Full URL to Survey"), txtFullURL);
    IncludeIDCheckBox = new QCheckBox(QStringLiteral("Include ID number in URL"), this);
    IncludeIDCheckBox->setObjectName(QStringLiteral("IncludeIDCheckBox"));
    left->addRow(QString(), IncludeIDCheckBox);
    columns->addWidget(message);

    auto* server = new QGroupBox(QStringLiteral("Server"), this);
    auto* right = new QFormLayout(server);
    txtEmailServer = box("txtEmailServer");
    txtEmailServer->setMinimumWidth(200);
    txtSMTPPort = box("txtSMTPPort");
    txtSMTPPort->setMinimumWidth(60);
    // Stays as the default when the settings hold no positive port.
    txtSMTPPort->setText(QStringLiteral("25"));
    right->addRow(QStringLiteral("E-Mail SMTP Server"), txtEmailServer);
    right->addRow(QStringLiteral("SMTP Port"), txtSMTPPort);
    RequireTls = new QCheckBox(QStringLiteral("Require an encrypted connection"), this);
    RequireTls->setObjectName(QStringLiteral("RequireTls"));
    right->addRow(QString(), RequireTls);
    Authentication = new QCheckBox(QStringLiteral("Authentication"), this);
    Authentication->setObjectName(QStringLiteral("Authentication"));
    right->addRow(QString(), Authentication);
    SMTP_username = box("SMTP_username");
    SMTP_password = box("SMTP_password");
    SMTP_password->setEchoMode(QLineEdit::Password);
    // This label and the next are kept as members, unlike the plain row captions, so that they can
    // be hidden along with their boxes.
    lblUsername = new QLabel(QStringLiteral("Username"), this);
    lblPassword = new QLabel(QStringLiteral("Password"), this);
    right->addRow(lblUsername, SMTP_username);
    right->addRow(lblPassword, SMTP_password);
    PopBeforeSMTP = new QCheckBox(QStringLiteral("POP Before SMTP"), this);
    PopBeforeSMTP->setObjectName(QStringLiteral("PopBeforeSMTP"));
    right->addRow(QString(), PopBeforeSMTP);
    txtPOPServer = box("txtPOPServer");
    lblPOPServer = new QLabel(QStringLiteral("E-Mail POP Server"), this);
    right->addRow(lblPOPServer, txtPOPServer);
    cboPriority = new QComboBox(this);
    cboPriority->setObjectName(QStringLiteral("cboPriority"));
    // The order matters: CheckEntries maps the positions to priority values, and the settings
    // store position plus one.
    cboPriority->addItems({QStringLiteral("High"), QStringLiteral("Normal"), QStringLiteral("Low")});
    right->addRow(QStringLiteral("Priority"), cboPriority);
    StartingRecord = box("StartingRecord");
    StartingRecord->setMinimumWidth(80);
    StartingRecord->setText(QStringLiteral("1"));
    right->addRow(
        new QLabel(QStringLiteral("Begin sending from this record number\nin the E-Mail Address File"), this),
        StartingRecord);
    columns->addWidget(server);

    auto* test = new QGroupBox(QStringLiteral("TEST MODE"), this);
    auto* testRow = new QFormLayout(test);
    txtTestAddress = box("txtTestAddress");
    testRow->addRow(QStringLiteral("Send one e-mail to this address"), txtTestAddress);
    testRow->addRow(new QLabel(
        QStringLiteral("(This field must be blank when sending to the E-Mail Address file)"), this));
    outer->addWidget(test);

    auto* status = new QGroupBox(QStringLiteral("Status:"), this);
    auto* statusRow = new QVBoxLayout(status);
    StatusTxt = new QLabel(this);
    StatusTxt->setObjectName(QStringLiteral("StatusTxt"));
    StatusTxt->setWordWrap(true);
    statusRow->addWidget(StatusTxt);
    outer->addWidget(status);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    StartButton = new QPushButton(QStringLiteral("Start"), this);
    StartButton->setObjectName(QStringLiteral("StartButton"));
    StopButton = new QPushButton(QStringLiteral("Close"), this);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    HelpButton = new QPushButton(QStringLiteral("Help"), this);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    for (QPushButton* b : {StartButton, StopButton, HelpButton})
        buttons->addWidget(b);
    outer->addLayout(buttons);

    const SettingsValues& s = Settings();
    txtFromEmailAddress->setText(Q(s.EMailAddress));
    txtReplyTo->setText(Q(s.EMailReplyTo));
    txtFromName->setText(Q(s.EMailCompany));
    txtEmailSubject->setText(Q(s.EMailSubject));
    txtBodyFile->setText(Q(s.EMailBodyFile));
    txtAddressFile->setText(Q(s.EMailAddressFile));
    txtAttachments->setText(Q(s.EmailAttachments));
    txtFullURL->setText(Q(s.EMailURL));
    IncludeIDCheckBox->setChecked(s.EMailIncludeID != 0);
    txtEmailServer->setText(Q(s.EMailServer));
    if (s.EmailSMTPPort > 0) txtSMTPPort->setText(QString::number(s.EmailSMTPPort));
    Authentication->setChecked(s.EmailAuthentication != 0);
    PopBeforeSMTP->setChecked(s.EmailPopBeforeSMTP != 0);
    txtPOPServer->setText(Q(s.EmailPopServer));
    SMTP_username->setText(Q(s.EmailUsername));
    // The settings keep the password scrambled. UnscramblePassword works in place, so it gets a
    // copy and the stored form stays as it was.
    if (!s.EmailPassword.empty()) {
        std::string password = s.EmailPassword;
        UnscramblePassword(password);
        SMTP_password->setText(Q(password));
    }
    // Stored values 1 to 3 select entries 0 to 2. A stored 0 gives index -1, which leaves the
    // combo box without a selection, and StoreSettings turns that back into 0.
    cboPriority->setCurrentIndex(s.EmailPriority - 1);
    // Sets a starting list folder just when there is none, so a folder chosen earlier is kept.
    if (CodebookIo().ListFolder.empty()) CodebookIo().ListFolder = ProjectFolder();

    connect(Authentication, &QCheckBox::toggled, this, [this] { ShowAuthenticationFields(); });
    connect(PopBeforeSMTP, &QCheckBox::toggled, this, [this] { ShowAuthenticationFields(); });
    connect(StartButton, &QPushButton::clicked, this, [this] { StartButton_Click(); });
    connect(StopButton, &QPushButton::clicked, this, [this] { StopButton_Click(); });
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelpContext(kSendEmailHelp); });
    SetWindowHelp(this, kSendEmailHelp);
    // With the window as context object, Qt runs the lambda in the window's thread even if the
    // signal is raised on the worker, which is needed because it changes a label.
    connect(&runner_, &TaskRunner::progressChanged, this,
            [this](qint64, qint64, const QString& text) { StatusTxt->setText(text); });
    // The connections came after the loading, so without this call the login fields would show
    // even with Authentication off.
    ShowAuthenticationFields();
}

// The worker's job uses run_ through this window, so it must have ended before the members are
// destroyed. This covers a window destroyed without passing through done.
UtilBulkEmail::~UtilBulkEmail() {
    if (runner_.Running()) {
        runner_.RequestStop();
        runner_.Wait();
    }
}

// The POP server row needs both boxes ticked. Turning Authentication off hides that row but keeps
// the POP tick, so turning it on again brings the row back.
void UtilBulkEmail::ShowAuthenticationFields() {
    const bool on = Authentication->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{lblUsername, SMTP_username, lblPassword, SMTP_password})
        w->setVisible(on);
    // The POP login uses the same user name and password.
    for (QWidget* w : std::initializer_list<QWidget*>{lblPOPServer, txtPOPServer})
        w->setVisible(on && PopBeforeSMTP->isChecked());
}

void UtilBulkEmail::Browse(int index) {
    QFileDialog dialog(this,
                       index == 2 ? QStringLiteral("Select File Attachment(s)") : QStringLiteral("Open"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The user's own list extension goes first in the address file filter, with .lst standing in
    // when none is set.
    const std::string extension = Settings().ListExtension.empty() ? ".lst" : Settings().ListExtension;
    const std::string filters[] = {MakeDialogFilter("Body Text Files", ".txt .htm") + "|All Files (*.*)|*.*",
                                   MakeDialogFilter("E-Mail Address Files", extension + " .txt .csv"),
                                   MakeDialogFilter("All Files", ".*")};
    dialog.setNameFilter(QtFilter(filters[index]));
    QLineEdit* boxes[] = {txtBodyFile, txtAddressFile, txtAttachments};
    const std::string current = S(boxes[index]->text());
    // Starts in the folder of the file now in the box. Several attachments joined by semicolons
    // are not one path, so that case starts in the project folder, as an empty box does.
    const std::string folder = current.empty() || current.find(';') != std::string::npos
                                   ? ProjectFolder()
                                   : ParentFolder(FromProject(current));
    dialog.setDirectory(Q(folder.empty() ? ProjectFolder() : folder));
    dialog.setFileMode(index == 2 ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted) return;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return;
    if (index < 2) {
        // Body and address boxes hold one file, so the choice replaces the old text; attachments
        // are added to what is already there.
        boxes[index]->setText(files.front());
        return;
    }
    QString text = txtAttachments->text();
    // A semicolon goes in front of a file unless the text is still empty: "a.pdf" plus two picked
    // files gives three names with two separators. CheckEntries splits on the same character.
    for (const QString& f : files)
        text += (text.isEmpty() ? QString() : QStringLiteral(";")) + f;
    txtAttachments->setText(text);
}

// Checks the boxes and fills the setup along the way. The first failing check ends it with the
// focus on the box to correct, so after false the setup may be partly filled and the caller must
// drop it.
bool UtilBulkEmail::CheckEntries(InvitationSetup& s) {
    // Returns false itself so that a check can report, move the focus and leave in a single return
    // statement.
    auto fail = [this](const char* text, QLineEdit* focus) {
        ShowMessageBox(this, text, "Error", kStyleError);
        focus->setFocus();
        return false;
    };
    if (txtEmailServer->text().trimmed().isEmpty())
        return fail("Your SMTP server must be specified.", txtEmailServer);
    if (txtFromName->text().isEmpty()) return fail("A name or company name must be specified.", txtFromName);
    if (txtFromEmailAddress->text().isEmpty())
        return fail("An e-mail address must be specified.", txtFromEmailAddress);
    if (txtEmailSubject->text().isEmpty()) return fail("You must specify a subject.", txtEmailSubject);
    if (txtBodyFile->text().isEmpty())
        return fail("You must specify a file containing the body text.", txtBodyFile);
    s.bodyPath = FromProject(S(txtBodyFile->text().trimmed()));
    if (!PathExists(s.bodyPath)) return fail("Body text file not found.", txtBodyFile);
    if (txtAddressFile->text().isEmpty()) {
        txtAddressFile->setFocus();
        return false;
    }
    s.listPath = FromProject(S(txtAddressFile->text().trimmed()));
    if (!PathExists(s.listPath)) return fail("E-Mail address file not found.", txtAddressFile);
    if (Authentication->isChecked() && SMTP_username->text().isEmpty())
        return fail("SMTP user name is required.", SMTP_username);
    if (Authentication->isChecked() && SMTP_password->text().isEmpty())
        return fail("SMTP password is required.", SMTP_password);
    if (Authentication->isChecked() && PopBeforeSMTP->isChecked() && txtPOPServer->text().trimmed().isEmpty())
        return fail("POP server must be specified.", txtPOPServer);
    if (txtSMTPPort->text().trimmed().isEmpty())
        return fail("An SMTP port must be specified. Port 25 is typical.", txtSMTPPort);
    s.fromAddress = S(txtFromEmailAddress->text().trimmed());
    s.fromName = S(txtFromName->text());
    s.replyTo = S(txtReplyTo->text().trimmed());
    s.subject = S(txtEmailSubject->text());
    s.url = S(txtFullURL->text().trimmed());
    s.includeId = IncludeIDCheckBox->isChecked();
    s.attachments.clear();
    // Blank pieces are dropped, so "a.pdf; ;b.pdf" gives two attachments, each resolved against
    // the project folder when it has no folder of its own.
    for (const QString& piece : txtAttachments->text().split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!piece.trimmed().isEmpty()) s.attachments.push_back(FromProject(S(piece.trimmed())));
    const int priority = cboPriority->currentIndex();
    // High, Normal and Low become 1, 3 and 5; no selection gives 0. These differ from the 1 to 3
    // kept in the settings.
    s.priority = priority == 0 ? 1 : priority == 1 ? 3 : priority == 2 ? 5 : 0;
    s.delayMilliseconds = std::max<int>(0, Settings().EmailDelay);
    s.limitPerConnection = Settings().EmailLimitPerConnection;
    s.headerRow = Settings().EmailListHeaderRow != 0;
    s.testAddress = S(txtTestAddress->text().trimmed());
    // Records count from 1, so an entry of 0 or -5 starts at the first record.
    s.startingRecord = std::max<int64_t>(1, static_cast<int64_t>(Val(S(StartingRecord->text()))));
    s.smtp.host = S(txtEmailServer->text().trimmed());
    s.smtp.port = static_cast<int>(Val(S(txtSMTPPort->text())));
    s.smtp.authenticate = Authentication->isChecked();
    s.smtp.username = S(SMTP_username->text());
    s.smtp.password = S(SMTP_password->text());
    s.smtp.requireTls = RequireTls->isChecked();
    // A POP tick left behind a switched-off Authentication is ignored, matching the hidden fields.
    s.smtp.popBeforeSmtp = Authentication->isChecked() && PopBeforeSMTP->isChecked();
    s.smtp.popServer = S(txtPOPServer->text().trimmed());
    s.smtp.caFile = CaFile;
    // Last check, on the server settings as a whole; an empty text means no problem was found.
    const std::string problem = SmtpSettingsProblem(s.smtp);
    if (!problem.empty()) return fail(problem.c_str(), txtEmailServer);
    return true;
}

// Copies the boxes into the settings without checking them, since closing the window stores
// unfinished entries too. CheckEntries must therefore run before a send.
void UtilBulkEmail::StoreSettings() {
    SettingsValues& s = Settings();
    s.EMailAddress = S(txtFromEmailAddress->text());
    s.EMailReplyTo = S(txtReplyTo->text());
    s.EMailCompany = S(txtFromName->text());
    s.EMailSubject = S(txtEmailSubject->text());
    // The file names are stored with their folder, so they still point to the same file if the
    // project folder changes later.
    s.EMailBodyFile = FromProject(S(txtBodyFile->text()));
    s.EMailAddressFile = FromProject(S(txtAddressFile->text()));
    s.EmailAttachments = S(txtAttachments->text());
    s.EMailURL = S(txtFullURL->text());
    // True is stored as -1 in these numeric flags; loading accepts any value other than 0.
    s.EMailIncludeID = IncludeIDCheckBox->isChecked() ? -1 : 0;
    s.EMailServer = S(txtEmailServer->text());
    // A blank box or a number CInt can't convert leaves the earlier port in place.
    if (auto port = CInt(Val(S(txtSMTPPort->text()))); port && !txtSMTPPort->text().trimmed().isEmpty())
        s.EmailSMTPPort = *port;
    s.EmailAuthentication = Authentication->isChecked() ? -1 : 0;
    s.EmailPopBeforeSMTP = PopBeforeSMTP->isChecked() ? -1 : 0;
    s.EmailPopServer = S(txtPOPServer->text());
    s.EmailUsername = S(SMTP_username->text());
    std::string password = S(SMTP_password->text());
    // Scrambles the local copy before it reaches the settings, the reverse of the step in the
    // constructor; an empty password is stored as empty.
    if (!password.empty()) ScramblePassword(password);
    s.EmailPassword = password;
    s.EmailPriority = static_cast<int16_t>(cboPriority->currentIndex() + 1);
    s.EMailAddressVar.clear();
    s.EMailAddressID.clear();
    s.SettingsChanged = -1;
}

// Serves both Start and Resume. The boxes are read again each time, so corrections made during a
// pause apply to the rest of the run.
void UtilBulkEmail::StartButton_Click() {
    InvitationSetup s;
    if (!CheckEntries(s)) return;
    StoreSettings();
    // Begin is called for a new run only. A paused run keeps its state and goes straight on to
    // Send.
    if (run_.State() == RunState::Idle) {
        std::string error;
        if (!run_.Begin(s, error)) {
            ShowMessageBox(this, error, "Error", kStyleError);
            // The buttons haven't changed yet, so after a failed Begin the user can correct the
            // entries and press Start again.
            return;
        }
    }
    setup_ = s;
    StartButton->setText(QStringLiteral("Resume"));
    StartButton->setEnabled(false);
    StopButton->setText(QStringLiteral("Pause"));
    StopButton->setEnabled(true);
    // The setup is captured by value, giving the worker its own copy that outlives this method.
    runner_.Start([this, s](TaskControl& control) { run_.Send(control, s); },
                  [this](const TaskResult& result) {
                      if (result.End == TaskEnd::Failed)
                          ShowMessageBox(this, result.Message, "Error", kStyleError);
                      // Runs after a failure as well, because the buttons still have to leave
                      // their sending state.
                      SendEnded();
                  });
}

// Brings the window back in line with the run after a send ends, whether it paused or finished.
void UtilBulkEmail::SendEnded() {
    StatusTxt->setText(Q(run_.Status()));
    if (!run_.StopMessage().empty()) ShowMessageBox(this, run_.StopMessage(), "Error", kStyleError);
    if (run_.State() == RunState::Paused) {
        StartButton->setText(QStringLiteral("Resume"));
        StartButton->setEnabled(true);
        StopButton->setText(QStringLiteral("Close"));
        StopButton->setEnabled(true);
        // Shows where the run will go on; the next Resume reads this box again through
        // CheckEntries. Warnings are left in the run here and reported at the end or on Close.
        StartingRecord->setText(QString::number(run_.NextRecord()));
        return;
    }
    // A finished run can't be restarted from this window; Close is what remains.
    StartButton->setEnabled(false);
    StopButton->setText(QStringLiteral("Close"));
    StopButton->setEnabled(true);
    QApplication::beep();
    if (!run_.Warnings().empty()) {
        ShowMessageBox(
            this, "Errors occurred while sending e-mail.\r\n\r\nA description has been saved in Notepad.",
            "Errors During Send", kStylePlain);
        const std::string path = JoinPath(ProjectFolder(), "Report.Txt");
        // The report is shown only if it could be written, so an older Report.Txt is not presented
        // as this run's.
        if (ReplaceFile(path, run_.ReportText())) ShowReportFile(this, path);
        // Without this, pressing Close would report the same warnings a second time.
        run_.ClearWarnings();
    }
}

// One button both pauses and closes, and its caption decides which. The text compared here must
// stay the same as the one set in StartButton_Click.
void UtilBulkEmail::StopButton_Click() {
    if (StopButton->text() == QStringLiteral("Pause")) {
        // Stays off until SendEnded turns it on again, since the worker may need time to stop.
        StopButton->setEnabled(false);
        runner_.RequestStop();
        return;
    }
    // Reached with warnings when a paused run is closed; a finished run has already shown and
    // cleared them.
    if (!run_.Warnings().empty()) {
        ShowMessageBox(
            this, "Errors occurred while sending e-mail.\r\n\r\nA description has been saved in Notepad.",
            "Errors During Send", kStylePlain);
        const std::string path = JoinPath(ProjectFolder(), "Report.Txt");
        if (ReplaceFile(path, run_.ReportText())) ShowReportFile(this, path);
    }
    accept();
}

// Accepting and rejecting the dialog both end here, so the settings are stored however the window
// is closed. The worker is stopped first, before the window goes away.
void UtilBulkEmail::done(int result) {
    // Closing while a message goes out waits for it; the run stops there.
    if (runner_.Running()) {
        runner_.RequestStop();
        runner_.Wait();
    }
    StoreSettings();
    QDialog::done(result);
}
