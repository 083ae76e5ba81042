/*
 * Asks for a user name and password and turns the outcome of each attempt into a dialog result.
 * The constructor builds the widgets and ends with Form_Load, which sizes and places the window
 * and fills in the first values. OK passes both texts to the session, which is held by reference
 * and so must outlive the dialog; its count of failures carries on from one press to the next.
 */
#include "startup/forms/DesignLogin.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/Platform.h"
#include "document/QtText.h"
#include "forms/ProgramIcon.h"
#include "forms/WindowPlacement.h"
#include "startup/StartupRules.h"
#include "startup/forms/DesignSplash.h"

DesignLogin::DesignLogin(LoginSession& session, const DesignSplash* splash, QWidget* parent)
    : QDialog(parent), session_(session) {
    setWindowTitle(QStringLiteral("Login"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowIcon(ProgramIcon());

    txtUserName = new QLineEdit;
    txtUserName->setObjectName(QStringLiteral("txtUserName"));
    txtPassword = new QLineEdit;
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    auto* userLabel = new QLabel(QStringLiteral("&User Name:"));
    userLabel->setBuddy(txtUserName);
    auto* passwordLabel = new QLabel(QStringLiteral("&Password:"));
    passwordLabel->setBuddy(txtPassword);
    auto* form = new QFormLayout;
    form->addRow(userLabel, txtUserName);
    form->addRow(passwordLabel, txtPassword);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);

    cmdOK = new QPushButton(QStringLiteral("OK"));
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(cmdOK, QDialogButtonBox::AcceptRole);
    buttons->addButton(cmdCancel, QDialogButtonBox::RejectRole);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 14);
    layout->setSpacing(14);
    layout->addLayout(form);
    layout->addWidget(buttons);
    txtUserName->setMinimumWidth(220);

    connect(cmdOK, &QPushButton::clicked, this, &DesignLogin::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &DesignLogin::cmdCancel_Click);
    // Comes last because it writes to the fields and measures the finished layout.
    Form_Load(splash);
}

void DesignLogin::Form_Load(const DesignSplash* splash) {
    adjustSize();
    setFixedSize(sizeHint());
    if (splash && splash->isVisible()) {
        // Centred over the splash sideways: a splash at x 100 and 470 wide with a login 300 wide
        // gives 100 + 170 / 2 = 185. The size is fixed before this so that width() is the final
        // one.
        move(splash->x() + (splash->width() - width()) / 2, splash->TitleTop().y());
    } else {
        CentreOnScreen(this);
    }
    txtUserName->setText(FromCp1252(SystemUserName()));
    // Automation may log in through the environment; never the command line.
    std::string name, password;
    const QByteArray pair = qgetenv(kLoginEnvironmentVariable.data());
    // A variable that is unset, empty or without a comma leaves the system user name in place and
    // waits for the user.
    if (!pair.isEmpty() && SplitLoginPair(pair.toStdString(), name, password)) {
        txtUserName->setText(QString::fromUtf8(name));
        txtPassword->setText(QString::fromUtf8(password));
        pressOkWhenShown_ = true;
    }
    txtPassword->setFocus();
}

void DesignLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (pressOkWhenShown_) {
        // Cleared before the click is queued, so showing the window again does not log in a second
        // time.
        pressOkWhenShown_ = false;
        // The zero timer lets the show finish first; the click then arrives from the event loop
        // like one by the user.
        QTimer::singleShot(0, cmdOK, &QPushButton::click);
    }
}

void DesignLogin::cmdOK_Click() {
    const LoginOutcome outcome =
        session_.Attempt(ToCp1252(txtUserName->text()), ToCp1252(txtPassword->text()));
    if (outcome.Failure == LoginFailure::None) {
        SetLogin(outcome.LoginName, outcome.UserSettingsFolder);
        if (!outcome.rewriteError.empty()) {
            ShowMessage("The passwords of the user list could not be stored hashed. " + outcome.rewriteError,
                        "Login", kStyleWarning);
        }
        accept();
        return;
    }
    if (outcome.endProgram) {
        // kLoginEnded (2) differs from QDialog's Rejected (0) and Accepted (1), so the caller can
        // tell the three endings apart.
        done(kLoginEnded);
        return;
    }
    ShowMessage(outcome.Message, "Login", kStylePlain);
    QLineEdit* box = outcome.Failure == LoginFailure::UserName ? txtUserName : txtPassword;
    box->setFocus();
    box->selectAll();
}

void DesignLogin::cmdCancel_Click() {
    reject();
}
