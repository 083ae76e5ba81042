// The Orvalis desktop program.
//
//   orvalis [FILE]
//
// FILE (a codebook, data, procedure, results or form file) is opened by its
// ending. When Orvalis runs already, the file is handed to that copy and this
// one ends. Passwords are never taken from the command line.

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QWidget>
#include <csignal>

#include "ProgramDoors.h"
#include "StartupSequence.h"
#include "base/Platform.h"
#include "forms/ProgramIcon.h"
#include "forms/QtPlatform.h"
#include "forms/SingleInstance.h"
#include "forms/web/WebViews.h"
#include "startup/StartupRules.h"

namespace {

int signalPipe[2] = {-1, -1};

void OnTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv) {
    // Under a limit on file sizes a save beyond it fails (EFBIG, "File too
    // large") and is reported like any other failed save; the signal's
    // default would end the program and lose the unsaved work.
    std::signal(SIGXFSZ, SIG_IGN);
    // SIGTERM and SIGINT are taken from the first moment: each writes a byte
    // that the event loop reads once the start-up has made it.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
        struct sigaction action {};
        action.sa_handler = OnTerminate;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    }
    // The web views' engine start-up (shared graphics contexts, no sandbox as
    // root) must be set before the application object.
    PrepareWebEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvalis"));
    QApplication::setDesktopFileName(QStringLiteral("orvalis"));
    QApplication::setWindowIcon(ProgramIcon());

    // The session's end (SIGTERM) closes the program as File > Exit does;
    // before the start-up runs, whatever waits (a message) closes and the
    // program ends there.
    StartupSequence* session = nullptr;
    bool sessionEnded = false;
    if (signalPipe[0] >= 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&session, &sessionEnded] {
            char byte = 0;
            [[maybe_unused]] ssize_t n = read(signalPipe[0], &byte, 1);
            if (session) {
                session->EndSession();
                return;
            }
            sessionEnded = true;
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
    }

    // The first argument names the file; quotes around it are dropped, and it
    // is made absolute so that a running copy finds it too.
    std::string file;
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1) {
        file = CommandLineFileFromArgument(PathFromQt(arguments.at(1)));
        if (!file.empty()) file = PathFromQt(QFileInfo(PathToQt(file)).absoluteFilePath());
    }

    QtPlatform platform;
    SingleInstance instance;
    switch (instance.Acquire(PathToQt(file))) {
    case SingleInstance::Start::First:
        break;
    case SingleInstance::Start::HandedOver:
        return 0;
    case SingleInstance::Start::Unreachable:
        ShowMessage(std::string(kProductTitle) + " is already running!", std::string(kProductTitle),
                    kStyleWarning);
        return 1;
    }

    // Every window opens the others through its doors.
    FillWindowDoors();
    StartupSequence startup;
    QObject::connect(&instance, &SingleInstance::fileHanded, &startup, &StartupSequence::HandFile);

    session = &startup;
    if (sessionEnded) return 0;

    if (!startup.Start(file)) return 0;
    return QApplication::exec();
}
