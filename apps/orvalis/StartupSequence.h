#pragma once
// The start-up of the desktop program: the splash window, the login when a
// user list exists, the user's settings (made on the first start, with the
// project folder), and one second later the main window, shown maximised.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <string>

#include "design/window/forms/DesignForm.h"
#include "startup/login/Login.h"

class DesignForm;
class DesignSplash;

class StartupSequence : public QObject {
    Q_OBJECT
public:
    struct Options {
        int splashMilliseconds = 1000;
        int hashIterations = kPasswordHashIterations;
    };
    explicit StartupSequence(Options options);
    StartupSequence() : StartupSequence(Options{}) {}
    ~StartupSequence() override;

    // Runs the start-up up to the splash's timer. False when the program ends
    // here: the login was cancelled or failed five times, or the settings
    // cannot be read (a message said why).
    bool Start(const std::string& commandLineFile);

    // The main window once it is up: shown, drawn once, and the splash gone.
    DesignForm* MainWindow() const { return started_ ? main_.data() : nullptr; }
    DesignSplash* Splash() const { return splash_.get(); }

    // A file a later start handed over; kept until the main window shows.
    void HandFile(const QString& file);

    // The session's end (SIGTERM): the program closes as File > Exit does,
    // whatever windows are open; during the start-up it ends.
    void EndSession();
    // The session ended before the main window was up.
    bool Ending() const { return ending_; }

signals:
    void mainWindowShown(DesignForm* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Timer1_Timer();
    void FinishStart();

    Options options_;
    std::unique_ptr<DesignSplash> splash_;
    QTimer timer1_;
    QPointer<DesignForm> main_;
    QStringList pendingFiles_;
    bool pendingActivate_ = false;
    bool started_ = false;
    bool ending_ = false;
    QTimer firstPaintWait_;
};
