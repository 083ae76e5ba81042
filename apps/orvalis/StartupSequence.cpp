#include "StartupSequence.h"

#include <QPrinterInfo>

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
        if (result != QDialog::Accepted) {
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
        ShowMessage("The settings cannot be read, so Orvalis does not start. " + r.error, "Error",
                    kStyleError);
        return false;
    }
    if (FileResult r = CompleteFirstStart(QPrinterInfo::defaultPrinterName().toStdString()); !r) {
        ShowMessage(r.error, "Error", kStyleError);
    }
    Codebook().VarCapacity = 2000;
    timer1_.start(options_.splashMilliseconds);
    return true;
}

void StartupSequence::Timer1_Timer() {
    main_ = new DesignForm;
    main_->setAttribute(Qt::WA_DeleteOnClose);
    main_->showMaximized();
    splash_.reset();
    Platform().busy->SetBusy(false);
    main_->StartTimers();
    emit mainWindowShown(main_);
    const QStringList files = std::exchange(pendingFiles_, {});
    for (const QString& file : files)
        main_->HandedFile(file);
}

void StartupSequence::HandFile(const QString& file) {
    if (main_) {
        main_->HandedFile(file);
        return;
    }
    if (!file.isEmpty()) pendingFiles_.append(file);
}
