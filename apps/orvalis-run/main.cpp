// orvalis-run: runs a procedure file to a results document without windows.

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <csignal>
#include <cstdint>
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

// The block before the first huge page of the heap (PrepareHeap); kept
// where the compiler cannot see that nothing reads it, or the allocation
// would be left out.
void* volatile gHeapLead = nullptr;

// Every page a process touches first costs a fault, and on a virtual
// machine a fault costs tens of microseconds: a run that fills a few
// megabytes of state and tables spends more on faults than on its work. So
// the heap is prepared before the run:
// - memory freed in a run is kept for the next allocation rather than given
//   back to the system (tallies and tables are freed and made again at
//   sizes that keep growing): blocks up to the largest size the allocator
//   allows come from the heap, and the heap gives back only what lies
//   beyond a large free top;
// - the heap is grown at once by a reserve that the system backs with huge
//   pages where it can (one fault then brings two megabytes); pages of the
//   reserve that are never touched cost nothing.
void PrepareHeap() {
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    constexpr std::size_t kReserve = std::size_t{30} << 20;
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // A block larger than the free top makes the heap grow; freed, it is
    // the free top again, where the run's allocations start. Only the
    // allocator's own words around it have been written (a page touched
    // before the advice keeps its huge page from forming).
    void* block = std::malloc(kReserve);
    if (block == nullptr) return;
    const auto from = reinterpret_cast<std::uintptr_t>(block);
    std::free(block);
    const std::uintptr_t first = (from + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (from + kReserve) & ~(kHugePage - 1);
    if (last <= first) return;
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    // The bytes up to the first huge page go to a block that is never used
    // (nor touched), so that the run's allocations start on that page. Its
    // size is reckoned with the allocator's header of two words before each
    // block and one word of the next block's header inside it.
    constexpr std::size_t kWord = sizeof(std::size_t);
    if (first - from >= 4 * kWord) gHeapLead = std::malloc(first - from - kWord);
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
    PrepareHeap();
    // Under a limit on file sizes a write beyond it fails (EFBIG, "File too
    // large") and is reported like any other failed write; the signal's
    // default would end the run without a word.
    std::signal(SIGXFSZ, SIG_IGN);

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
