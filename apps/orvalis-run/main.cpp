// orvalis-run: runs a procedure file to a results document without windows.

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "orvalis-run/BatchRun.h"
#include "orvalis-run/CommandLine.h"
#include "orvalis-run/SurveyBatch.h"

namespace {

std::atomic<bool> gInterrupted{false};

extern "C" void OnInterrupt(int) {
    gInterrupted.store(true);
}

// Qt's own notes (a missing runtime folder and the like) are no concern of
// a batch run; its errors still show.
void QtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtCriticalMsg && type != QtFatalMsg) return;
    std::fprintf(stderr, "orvalis-run: %s\n", message.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const ParsedCommandLine parsed = ParseCommandLine(args);
    if (parsed.Options.Help) {
        std::fputs(UsageText().c_str(), stdout);
        return kExitDone;
    }
    if (parsed.Options.Version) {
        std::fputs("orvalis-run " ORVALIS_VERSION "\n", stdout);
        return kExitDone;
    }
    if (!parsed.Error.empty()) {
        std::fprintf(stderr, "orvalis-run: %s\nTry 'orvalis-run --help'.\n", parsed.Error.c_str());
        return kExitUsage;
    }

    if (!parsed.Options.SurveyCodebook.empty()) {
        const int status = RunSurveyBatch(parsed.Options.SurveyCodebook, parsed.Options.ServerProfile);
        std::fflush(stdout);
        std::_Exit(status);
    }

    // The document layer measures text on real fonts; without a display it
    // works on the offscreen platform. Its Qt application starts at the
    // first measurement (BatchPlatform).
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(QtMessage);

    static_assert(std::atomic<bool>::is_always_lock_free);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // A second Ctrl+C ends the program at once.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    // The run loop ends a run on an exception of its own; one from outside
    // it (no memory for the run's state) still ends with a message.
    int status = kExitRunError;
    try {
        status = RunBatch(parsed.Options, gInterrupted);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvalis-run: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "orvalis-run: the run ended on an unknown error\n");
    }
    // Everything is written: the process ends without taking Qt's fonts and
    // platform apart piece by piece.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
