/*
 * Builds the dialog that edits server profiles and moves one profile at a time between its boxes
 * and the settings. FormFromBoxes and ShowForm translate between the widgets and a
 * ServerProfileForm; StoreFTPName turns the form into a record for slot current_, and ShowFTPName
 * reads a slot back. Moving to another profile stores the boxes first, so current_ must name the
 * slot the boxes belong to at the moment of a store. Closing runs through done(), which stores
 * once more, and the two Open functions write the settings after that.
 */
#include "websurvey/publish/forms/ServerSetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "base/Encoding.h"
#include "base/HelpTopics.h"
#include "base/Platform.h"
#include "forms/WindowHelp.h"
#include "startup/ServerProfiles.h"
#include "startup/Settings.h"

namespace {

// Profile texts are Windows-1252 while QString::fromStdString expects UTF-8, so texts pass through
// here on the way to a box and through S on the way back. A lone byte E9 (é) would otherwise be
// read as broken UTF-8.
QString Q(const std::string& text) {
    return QString::fromStdString(Cp1252ToUtf8(text));
}
std::string S(const QString& text) {
    return Utf8ToCp1252(text.toStdString());
}

const char* kUnixStorageTip =
    "Folder where responses will be stored relative to the cgi-bin folder. Example: ../cgi-bin";
const char* kWindowsStorageTip =
    "Full Windows path to the folder where responses will be stored. Example: c:\\inetpub\\www\\cgi-bin.";

} // namespace

ServerSetup::ServerSetup(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Server Setup"));
    // The Internet surveys page tells of the server profiles.
    SetWindowHelp(this, kInternetSurveyHelp);
    // These flags replace the default set, so the title bar has a close button but no context-help
    // button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QMenuBar(this);
    mnuFile = bar->addMenu(QStringLiteral("&File"));
    outer->setMenuBar(bar);

    auto edit = [this](const char* name, const char* tip = nullptr) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMinimumWidth(240);
        if (tip) e->setToolTip(QString::fromLatin1(tip));
        return e;
    };

    auto* typeFrame = new QGroupBox(QStringLiteral("Server Type"), this);
    auto* typeRow = new QHBoxLayout(typeFrame);
    ServerType[0] = new QRadioButton(QStringLiteral("Unix / Linux / Apache"), typeFrame);
    ServerType[1] = new QRadioButton(QStringLiteral("NT / IIS / Windows"), typeFrame);
    for (int i = 0; i < 2; ++i) {
        ServerType[i]->setObjectName(QStringLiteral("ServerType%1").arg(i));
        typeRow->addWidget(ServerType[i]);
        // setChecked in ShowForm sends toggled but not clicked, so showing a profile does not lay
        // the type's defaults over its stored paths.
        connect(ServerType[i], &QRadioButton::clicked, this, [this, i] { ServerType_Click(i); });
    }
    outer->addWidget(typeFrame);

    auto* connection = new QGroupBox(QStringLiteral("Connection"), this);
    auto* connectionForm = new QFormLayout(connection);
    txtDomainName = edit("txtDomainName", "Your web site's domain name, for example: example.com");
    txtServer = edit("txtServer", "Your FTP server's name, for example: ftp.example.com");
    txtUser = edit("txtUser", "Your FTP login user name.");
    txtPassword = edit("txtPassword", "Your FTP login password.");
    txtPassword->setEchoMode(QLineEdit::Password);
    cboSecurity = new QComboBox(this);
    cboSecurity->setObjectName(QStringLiteral("cboSecurity"));
    // The order is a contract with FormFromBoxes and ShowForm, which know the choices by index: 0
    // is WhenOffered, 1 Required, 2 Off.
    cboSecurity->addItems({QStringLiteral("Encrypted (TLS) when the server offers it"),
                           QStringLiteral("Encrypted (TLS) only"),
                           QStringLiteral("Not encrypted (plain FTP)")});
    cboSecurity->setToolTip(QStringLiteral("Plain FTP sends your password and the responses unencrypted."));
    chkPassive = new QCheckBox(QStringLiteral("Passive mode"), this);
    chkPassive->setObjectName(QStringLiteral("chkPassive"));
    chkPassive->setChecked(true);
    connectionForm->addRow(QStringLiteral("Domain Name:"), txtDomainName);
    connectionForm->addRow(QStringLiteral("FTP Server:"), txtServer);
    connectionForm->addRow(QStringLiteral("User Name:"), txtUser);
    connectionForm->addRow(QStringLiteral("Password:"), txtPassword);
    connectionForm->addRow(QStringLiteral("Security:"), cboSecurity);
    connectionForm->addRow(QString(), chkPassive);
    outer->addWidget(connection);

    auto* paths = new QGroupBox(QStringLiteral("Paths and Folders"), this);
    auto* pathForm = new QFormLayout(paths);
    txtRootFolder =
        edit("txtRootFolder", "After an FTP login, what is the root folder name?  Leave blank if an FTP "
                              "login brings you to the root folder.");
    txtScriptFolder = edit("txtScriptFolder", "After an FTP login, what is the path to the CGI folder?");
    txtStorageFolder = edit("txtStorageFolder", kUnixStorageTip);
    txtPerlFolder = edit("txtPerlFolder", "Location of perl on the server.");
    cboMailMethod = new QComboBox(this);
    cboMailMethod->setObjectName(QStringLiteral("cboMailMethod"));
    // A profile keeps the index in kMailMethods as its MailMethod, and ShowForm tests for 1, 2 and
    // 3, so reordering the list would change the meaning of stored profiles.
    for (const char* method : kMailMethods)
        cboMailMethod->addItem(QString::fromLatin1(method));
    lblMailMethod = new QLabel(QStringLiteral("Server Path to Mail Program"), this);
    txtSendmailOrSMTPServer = edit("txtSendmailOrSMTPServer");
    lblSMTPPort = new QLabel(QStringLiteral("Port"), this);
    txtSMTPPort = edit("txtSMTPPort");
    txtSMTPPort->setMinimumWidth(50);
    txtSMTPPort->setMaximumWidth(60);
    pathForm->addRow(QStringLiteral("FTP Path to WWW Root Folder:"), txtRootFolder);
    pathForm->addRow(QStringLiteral("FTP Path to CGI Script Folder"), txtScriptFolder);
    pathForm->addRow(QStringLiteral("Response Storage Folder"), txtStorageFolder);
    pathForm->addRow(QStringLiteral("Server Path to Perl"), txtPerlFolder);
    pathForm->addRow(QStringLiteral("Mail Method"), cboMailMethod);
    auto* mailRow = new QHBoxLayout;
    mailRow->addWidget(txtSendmailOrSMTPServer, 1);
    mailRow->addWidget(lblSMTPPort);
    mailRow->addWidget(txtSMTPPort);
    // The label is passed as a widget, not as text, so that ShowForm can rename or hide it.
    pathForm->addRow(lblMailMethod, mailRow);
    outer->addWidget(paths);

    auto* buttons = new QHBoxLayout;
    NewButton = new QPushButton(QStringLiteral("New"), this);
    NewButton->setToolTip(QStringLiteral("New Server"));
    DelButton = new QPushButton(QStringLiteral("Delete"), this);
    DelButton->setToolTip(QStringLiteral("Delete Server"));
    PrevButton = new QPushButton(QStringLiteral("<"), this);
    PrevButton->setToolTip(QStringLiteral("Previous Server"));
    NextButton = new QPushButton(QStringLiteral(">"), this);
    NextButton->setToolTip(QStringLiteral(" Next Server "));
    Showing = new QLabel(this);
    Showing->setObjectName(QStringLiteral("Showing"));
    for (QWidget* w : {static_cast<QWidget*>(NewButton), static_cast<QWidget*>(DelButton)})
        buttons->addWidget(w);
    buttons->addStretch(1);
    buttons->addWidget(PrevButton);
    buttons->addWidget(Showing);
    buttons->addWidget(NextButton);
    outer->addLayout(buttons);

    connect(NewButton, &QPushButton::clicked, this, &ServerSetup::NewButton_Click);
    connect(DelButton, &QPushButton::clicked, this, &ServerSetup::DelButton_Click);
    connect(NextButton, &QPushButton::clicked, this, &ServerSetup::NextButton_Click);
    connect(PrevButton, &QPushButton::clicked, this, &ServerSetup::PrevButton_Click);
    // activated is sent when the user makes a choice, also when the same method is picked again,
    // but not for setCurrentIndex in ShowForm.
    connect(cboMailMethod, &QComboBox::activated, this, [this] { cboMailMethod_Click(); });
    // Runs when Return is pressed or the box loses focus, not at each key. setText does not send
    // editingFinished, so the slot does not call itself.
    connect(txtDomainName, &QLineEdit::editingFinished, this,
            [this] { txtDomainName->setText(Q(DomainAfterTyping(S(txtDomainName->text())))); });

    // Form_Load
    UpdateFTPServerMenu();
    current_ = 1;
    if (CountServerProfiles() == 0)
        NewButton_Click();
    else
        ShowFTPName(1);
}

// Reads the widgets as they stand, hidden ones too, so a mail server or port out of sight still
// goes into the form. Nothing is checked here; StoreFTPName leaves that to BuildProfileRecord.
ServerProfileForm ServerSetup::FormFromBoxes() const {
    ServerProfileForm form;
    form.DomainName = S(txtDomainName->text());
    form.Server = S(txtServer->text());
    form.User = S(txtUser->text());
    form.Password = S(txtPassword->text());
    form.ServerType = ServerType[1]->isChecked() ? 1 : 0;
    form.RootFolder = S(txtRootFolder->text());
    form.ScriptFolder = S(txtScriptFolder->text());
    form.StorageFolder = S(txtStorageFolder->text());
    form.PerlFolder = S(txtPerlFolder->text());
    form.MailMethod = cboMailMethod->currentIndex();
    form.SendmailOrSmtpServer = S(txtSendmailOrSMTPServer->text());
    form.SmtpPort = S(txtSMTPPort->text());
    const int security = cboSecurity->currentIndex();
    // An index outside the list, such as -1 for no choice, also gives WhenOffered.
    form.Security = security == 1 ? FtpTls::Required : security == 2 ? FtpTls::Off : FtpTls::WhenOffered;
    form.Passive = chkPassive->isChecked();
    return form;
}

// Fills the boxes from the form and fits labels, tips and visibility to the server type and mail
// method. The handlers also use it to redraw after changing a form, so a field left out here would
// keep the text of the profile shown before.
void ServerSetup::ShowForm(const ServerProfileForm& form) {
    filling_ = true;
    txtDomainName->setText(Q(form.DomainName));
    txtServer->setText(Q(form.Server));
    txtUser->setText(Q(form.User));
    txtPassword->setText(Q(form.Password));
    // Checking one button unchecks the other, as both are exclusive within their group box. A type
    // other than 1 is shown as Unix.
    ServerType[form.ServerType == 1 ? 1 : 0]->setChecked(true);
    txtStorageFolder->setToolTip(
        QString::fromLatin1(form.ServerType == 1 ? kWindowsStorageTip : kUnixStorageTip));
    txtPerlFolder->setToolTip(form.ServerType == 1
                                  ? QStringLiteral("Full Windows path to the location of perl on the server.")
                                  : QStringLiteral("Location of perl on the server."));
    txtRootFolder->setText(Q(form.RootFolder));
    txtScriptFolder->setText(Q(form.ScriptFolder));
    txtStorageFolder->setText(Q(form.StorageFolder));
    txtPerlFolder->setText(Q(form.PerlFolder));
    cboMailMethod->setCurrentIndex(form.MailMethod);
    txtSendmailOrSMTPServer->setText(Q(form.SendmailOrSmtpServer));
    txtSMTPPort->setText(Q(form.SmtpPort));
    // Methods 2 and 3 ask for an SMTP server and port, method 1 hides both, and the rest, such as
    // 0, ask for the path of a mail program. Hiding a box does not clear it.
    const bool smtp = form.MailMethod == 2 || form.MailMethod == 3;
    lblMailMethod->setVisible(form.MailMethod != 1);
    txtSendmailOrSMTPServer->setVisible(form.MailMethod != 1);
    lblMailMethod->setText(smtp ? QStringLiteral("SMTP Mail Server")
                                : QStringLiteral("Server Path to Mail Program"));
    txtSendmailOrSMTPServer->setToolTip(smtp ? QStringLiteral("Your SMTP mail server.")
                                             : QStringLiteral("Location of sendmail on the server."));
    lblSMTPPort->setVisible(smtp);
    txtSMTPPort->setVisible(smtp);
    cboSecurity->setCurrentIndex(form.Security == FtpTls::Required ? 1
                                 : form.Security == FtpTls::Off    ? 2
                                                                   : 0);
    chkPassive->setChecked(form.Passive);
    filling_ = false;
}

// Builds a record from the boxes and puts it into slot current_. When BuildProfileRecord refuses
// the form, the slot keeps what it had and the caller still moves on.
void ServerSetup::StoreFTPName() {
    ServerProfileForm form = FormFromBoxes();
    std::string record;
    if (!BuildProfileRecord(form, record)) return;
    // These two are taken back from the form, so the boxes agree with the record just built.
    txtDomainName->setText(Q(form.DomainName));
    txtPerlFolder->setText(Q(form.PerlFolder));
    StoreProfileRecord(current_, record);
    UpdateFTPServerMenu();
}

// Shows a slot without making it current: callers set current_ as well, or the next store would go
// to another slot. An index outside 1 to kRecentListSize - 1 is shown as an empty record instead
// of reading past the list.
void ServerSetup::ShowFTPName(int index) {
    ShowForm(
        FormFromRecord(index >= 1 && index < kRecentListSize ? Settings().FTPList[index] : std::string()));
    Showing->setText(QStringLiteral("Showing %1 of %2").arg(index).arg(CountServerProfiles()));
}

// Stores the profile on screen before looking for a free slot. A new profile occupies its slot
// through that store, and the search could otherwise return the same slot again.
void ServerSetup::NewServer() {
    StoreFTPName();
    const int slot = FirstFreeProfileSlot();
    if (slot == 0) {
        // Every slot holds a profile: a new one would overwrite the one shown.
        ShowMessage("There is room for no more servers. Delete a server before adding a new one.",
                    "Server Setup", kStyleWarning);
        return;
    }
    // A new profile starts as type 0 with that type's defaults and has no record until a later
    // StoreFTPName succeeds.
    ServerProfileForm form;
    ApplyServerTypeDefaults(form, 0);
    ShowForm(form);
    current_ = slot;
    Showing->setText(QStringLiteral("New Server"));
}

void ServerSetup::NewButton_Click() {
    StoreFTPName();
    NewServer();
}

void ServerSetup::DelButton_Click() {
    StoreFTPName();
    DeleteProfileRecord(current_);
    if (current_ > 1) --current_;
    if (CountServerProfiles() == 0) {
        NewServer();
    } else {
        ShowFTPName(current_);
    }
    UpdateFTPServerMenu();
}

// The count is taken after the store, which may have added the profile on screen. With current_ at
// 2 and three profiles slot 3 is shown; at 3 the boxes stay as they are.
void ServerSetup::NextButton_Click() {
    StoreFTPName();
    if (current_ < CountServerProfiles()) ShowFTPName(++current_);
}

void ServerSetup::PrevButton_Click() {
    StoreFTPName();
    if (current_ >= 2) ShowFTPName(--current_);
}

// The defaults are laid over the current entries rather than an empty form, so boxes they leave
// alone keep what the user typed. The slot itself changes at the next store.
void ServerSetup::ServerType_Click(int index) {
    ServerProfileForm form = FormFromBoxes();
    ApplyServerTypeDefaults(form, index);
    ShowForm(form);
}

// filling_ turns away a call made while ShowForm is setting the boxes, when they still hold parts
// of two profiles.
void ServerSetup::cboMailMethod_Click() {
    if (filling_) return;
    ServerProfileForm form = FormFromBoxes();
    ApplyMailMethodDefaults(form, cboMailMethod->currentIndex());
    ShowForm(form);
}

void ServerSetup::UpdateFTPServerMenu() {
    mnuFile->clear();
    // The menu is rebuilt by what its items do: they run after the click.
    auto later = [this](std::function<void()> work) {
        // work is copied into the closure because the menu items outlive this function. The timer
        // is tied to this window, so a step still waiting when the window goes is dropped.
        return [this, work] { QTimer::singleShot(0, this, work); };
    };
    mnuFile->addAction(QStringLiteral("New Server"), this, later([this] {
                           StoreFTPName();
                           NewServer();
                       }));
    mnuFile->addSeparator();
    bool any = false;
    for (int i = 1; i <= std::min<int>(Settings().HistoryLimit, kRecentListLimit); ++i) {
        const std::string& record = Settings().FTPList[i];
        if (record.empty()) continue;
        any = true;
        // The item holds its slot number, not its place in the menu: with slots 1 and 3 filled,
        // the second item opens slot 3. The "&" makes the domain's first letter the access key.
        mnuFile->addAction(QStringLiteral("&") + Q(ProfileDomainOf(record)), this, later([this, i] {
                               StoreFTPName();
                               current_ = i;
                               ShowFTPName(i);
                           }));
    }
    if (any) mnuFile->addSeparator();
    mnuFile->addAction(QStringLiteral("E&xit"), this, later([this] { close(); }));
}

// Exit in the menu, Esc and the close box all arrive here, which makes it the place to store on
// leaving. A store that fails does not keep the window open.
void ServerSetup::done(int result) {
    StoreFTPName();
    QDialog::done(result);
}

void ServerSetup::StartNewServer(const std::string& domain) {
    NewServer();
    txtDomainName->setText(Q(domain));
    txtServer->setFocus();
}

// exec returns after done() has stored the last profile, so the settings are written with it,
// whatever result exec gives. A failed write is reported to the user.
void OpenServerSetup(QWidget* parent) {
    ServerSetup window(parent);
    window.exec();
    if (FileResult written = WriteSettings(); !written) ShowMessage(written.Message, "Error", kStyleError);
}

void OpenServerSetupForDomain(QWidget* parent, const std::string& domain) {
    ServerSetup window(parent);
    window.StartNewServer(domain);
    window.exec();
    if (FileResult written = WriteSettings(); !written) ShowMessage(written.Message, "Error", kStyleError);
}
