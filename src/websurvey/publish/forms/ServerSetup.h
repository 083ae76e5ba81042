#pragma once
// Server Setup: the user's server profiles, one shown at a time, stored into
// the settings whenever the user leaves it (there is no Cancel).

#include <QDialog>

#include "websurvey/publish/ServerProfileRules.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

class ServerSetup : public QDialog {
    Q_OBJECT
public:
    explicit ServerSetup(QWidget* parent = nullptr);

    QLineEdit *txtDomainName, *txtServer, *txtUser, *txtPassword;
    QRadioButton* ServerType[2];
    QLineEdit *txtRootFolder, *txtScriptFolder, *txtStorageFolder, *txtPerlFolder;
    QComboBox* cboMailMethod;
    QLabel *lblMailMethod, *lblSMTPPort;
    QLineEdit *txtSendmailOrSMTPServer, *txtSMTPPort;
    QComboBox* cboSecurity;
    QCheckBox* chkPassive;
    QPushButton *NewButton, *DelButton, *PrevButton, *NextButton;
    QLabel* Showing;
    QMenu* mnuFile;

    int CurrentProfile() const { return current_; }

    void StoreFTPName();
    void ShowFTPName(int index);
    void NewButton_Click();
    void DelButton_Click();
    void NextButton_Click();
    void PrevButton_Click();
    void ServerType_Click(int index);
    void cboMailMethod_Click();
    void UpdateFTPServerMenu();
    // Shows a new profile with this domain filled in.
    void StartNewServer(const std::string& domain);

protected:
    void done(int result) override;

private:
    ServerProfileForm FormFromBoxes() const;
    void ShowForm(const ServerProfileForm& form);
    void NewServer();

    int current_ = 1;
    bool filling_ = false;
};

// Opens Server Setup modally and writes the settings when it has closed.
void OpenServerSetup(QWidget* parent);
// The same, on a new profile for `domain`.
void OpenServerSetupForDomain(QWidget* parent, const std::string& domain);
