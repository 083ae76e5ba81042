#include "StartupSequence.h"

#include <QApplication>
#include <QEvent>
#include <QPrinterInfo>
#include <QWidget>

#include "base/Paths.h"
#include "base/Platform.h"
#include "design/window/forms/DesignForm.h"
#include "startup/Settings.h"
#include "startup/StartupRules.h"
#include "startup/forms/DesignLogin.h"
#include "startup/forms/DesignSplash.h"
#include "study/CodebookFile.h"
#include "study/CodebookTables.h"

StartupSequence::StartupSequence(Options options) : options_(options) {
    timer1_.setSingleShot(true);
    connect(&timer1_, &QTimer::timeout, this, &StartupSequence::Timer1_Timer);
}

StartupSequence::~StartupSequence() = default;

bool StartupSequence::Start(const std::string& commandLineFile) {
    Startup().ProgramVersion = ProgramVersionText();
    CodebookIo().ProgramVersion = Startup().ProgramVersion;
    Startup().CommandLineFile = commandLineFile;

    splash_ = std::make_unique<DesignSplash>();
    splash_->Loader();

    if (PathExists(UserListPath())) {
        Platform().busy->SetBusy(false);
        LoginSession session(UserListPath(), options_.hashIterations);
        DesignLogin login(session, splash_.get());
        const int result = login.exec();
        // The password given for automation is not passed on to anything started later.
        qunsetenv(kLoginEnvironmentVariable.data());
        if (result != QDialog::Accepted || ending_) {
            splash_.reset();
            return false;
        }
        Platform().busy->SetBusy(true);
    } else {
        SetLogin("Orvalis", "");
    }

    if (FileResult r = ReadSettings(); !r) {
        Platform().busy->SetBusy(false);
        splash_.reset();
        ShowMessage("The settings cannot be read, so Orvalis does not start. " + r.Message, "Error",
                    kStyleError);
        return false;
    }
    if (FileResult r = CompleteFirstStart(QPrinterInfo::defaultPrinterName().toStdString()); !r) {
        ShowMessage(r.Message, "Error", kStyleError);
    }
    Codebook().VarCapacity = 2000;
    // The session may have ended while a window of the start-up waited (the
    // login, a message): the event loop has not run yet, so nothing else
    // would end the program.
    if (ending_) {
        Platform().busy->SetBusy(false);
        splash_.reset();
        return false;
    }
    timer1_.start(options_.splashMilliseconds);
    return true;
}

void StartupSequence::Timer1_Timer() {
    if (ending_) return;
    main_ = new DesignForm;
    main_->setAttribute(Qt::WA_DeleteOnClose);
    // The splash stays up until the main window has drawn itself: a window
    // mapped before its first paint shows as a black frame. Should no paint
    // come (no display to draw on), the start goes on after a short wait.
    main_->installEventFilter(this);
    firstPaintWait_.setSingleShot(true);
    connect(&firstPaintWait_, &QTimer::timeout, this, &StartupSequence::FinishStart, Qt::UniqueConnection);
    firstPaintWait_.start(2000);
    main_->showMaximized();
}

bool StartupSequence::eventFilter(QObject* watched, QEvent* event) {
    if (watched == main_ && event->type() == QEvent::Paint && !started_) {
        // After this paint has reached the screen.
        QTimer::singleShot(0, this, &StartupSequence::FinishStart);
    }
    return QObject::eventFilter(watched, event);
}

void StartupSequence::FinishStart() {
    if (started_) return;
    firstPaintWait_.stop();
    if (!main_) {
        splash_.reset();
        return;
    }
    main_->removeEventFilter(this);
    started_ = true;
    splash_.reset();
    Platform().busy->SetBusy(false);
    main_->StartTimers();
    emit mainWindowShown(main_);
    const QStringList files = std::exchange(pendingFiles_, {});
    for (const QString& file : files)
        main_->HandedFile(file);
}

void StartupSequence::HandFile(const QString& file) {
    if (main_ && started_) {
        main_->HandedFile(file);
        return;
    }
    if (!file.isEmpty()) pendingFiles_.append(file);
}

void StartupSequence::EndSession() {
    // A main window that waits for its first paint finishes its start and
    // closes as File > Exit does.
    if (main_ && !started_) FinishStart();
    if (!MainWindow()) {
        // Still starting: the start goes no further. quit() alone does nothing
        // before the event loop runs (a window of the start-up, such as the
        // login, can take the signal in its own loop), so the start-up looks
        // at ending_ at each step, and a window waiting for an answer closes.
        ending_ = true;
        timer1_.stop();
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        QCoreApplication::quit();
        return;
    }
    // A window that runs a loop of its own (a modal dialog, a menu) is closed
    // first, and the main window only once that loop has returned: the main
    // window is deleted when it closes, and with it any window whose loop is
    // still running inside it. One that stays (a question waiting for its
    // answer) is tried again a moment later.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        QTimer::singleShot(50, this, &StartupSequence::EndSession);
        return;
    }
    main_->close();
}
