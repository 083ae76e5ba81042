#pragma once
// "Send E-Mail": one personalised invitation to every record of an e-mail
// list over SMTP. The run goes on a worker under the task control; Pause
// stops it after the message in hand and Resume goes on from the next
// record, as it does after a server that stopped answering.

#include <QDialog>

#include "email/InvitationRun.h"
#include "forms/TaskRunner.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class UtilBulkEmail : public QDialog {
    Q_OBJECT
public:
    explicit UtilBulkEmail(QWidget* parent = nullptr);
    ~UtilBulkEmail() override;

    QLineEdit* txtFromEmailAddress = nullptr;
    QLineEdit* txtReplyTo = nullptr;
    QLineEdit* txtFromName = nullptr;
    QLineEdit* txtEmailSubject = nullptr;
    QLineEdit* txtBodyFile = nullptr;
    QLineEdit* txtAddressFile = nullptr;
    QLineEdit* txtAttachments = nullptr;
    QLineEdit* txtFullURL = nullptr;
    QCheckBox* IncludeIDCheckBox = nullptr;
    QLineEdit* txtEmailServer = nullptr;
    QLineEdit* txtSMTPPort = nullptr;
    QCheckBox* Authentication = nullptr;
    QCheckBox* RequireTls = nullptr;
    QLabel* lblUsername = nullptr;
    QLineEdit* SMTP_username = nullptr;
    QLabel* lblPassword = nullptr;
    QCheckBox* PopBeforeSMTP = nullptr;
    QLineEdit* txtPOPServer = nullptr;
    QLabel* lblPOPServer = nullptr;
    QLineEdit* SMTP_password = nullptr;
    QComboBox* cboPriority = nullptr;
    QLineEdit* StartingRecord = nullptr;
    QLineEdit* txtTestAddress = nullptr;
    QLabel* StatusTxt = nullptr;
    QPushButton* StartButton = nullptr;
    QPushButton* StopButton = nullptr;
    QPushButton* HelpButton = nullptr;

    void StartButton_Click();
    void StopButton_Click();
    void ShowAuthenticationFields();
    // A certificate authority to trust besides the system's (tests).
    std::string CaFile;

    const InvitationRun& Run() const { return run_; }
    bool Sending() const { return runner_.Running(); }

protected:
    void done(int result) override;

private:
    bool CheckEntries(InvitationSetup& setup);
    void Browse(int index);
    void SendEnded();
    void StoreSettings();

    InvitationRun run_;
    InvitationSetup setup_;
    TaskRunner runner_;
};
