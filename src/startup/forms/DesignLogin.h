#pragma once
// The login window: a user name and password checked against the user list.
// It closes accepted after a successful login (LoginName and the settings
// folder are set), rejected when the user cancels, and with kLoginEnded after
// the fifth failure; the program ends in both latter cases.

#include <QDialog>

#include "startup/login/Login.h"

class QLineEdit;
class QPushButton;
class DesignSplash;

inline constexpr int kLoginEnded = 2;

class DesignLogin : public QDialog {
    Q_OBJECT
public:
    // `splash`: the splash window the login stands over (may be null).
    explicit DesignLogin(LoginSession& session, const DesignSplash* splash = nullptr,
                         QWidget* parent = nullptr);

    QLineEdit* txtUserName = nullptr;
    QLineEdit* txtPassword = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load(const DesignSplash* splash);

    LoginSession& session_;
    bool pressOkWhenShown_ = false;
};
