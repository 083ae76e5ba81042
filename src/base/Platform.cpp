/*
 * Implements the headless services and keeps them in one process-wide state, next to the table of
 * services in force. Callers reach a service through Platform(); InstallPlatform swaps single
 * pointers in that table, and ResetPlatform points them all back at the built-in objects. Message
 * and error data travel through channels, where one bound through ThreadBound takes precedence
 * over the shared one. The state is built on first use, so callers need no set-up step.
 */
#include "base/Platform.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/Encoding.h"
#include "base/ThreadBound.h"

namespace {

// Unattended: the message goes to standard error and the default button is
// taken, so a batch run never waits for an answer nobody can give.
class HeadlessMessages final : public MessageService {
public:
    int Show(const std::string& text, const std::string& title, int style) override {
        const std::string line = Cp1252ToUtf8(title.empty() ? text : title + ": " + text);
        std::fprintf(stderr, "%s\n", line.c_str());
        return DefaultMessageAnswer(style);
    }
};

class NoBusyPointer final : public BusyPointer {
public:
    void SetBusy(bool) override {}
};

class NoEvents final : public EventPump {
public:
    void DoEvents() override {}
    void Progress(int64_t, int64_t, const std::string&) override {}
};

class NoHelp final : public HelpService {
public:
    void ShowContext(const std::string&, int) override {}
};

class NoClipboard final : public ClipboardService {
public:
    std::string GetText() override { return {}; }
    void SetText(const std::string&) override {}
};

// fork and execvp with an argument vector: no shell ever sees the arguments.
class SystemProcesses final : public ProcessService {
public:
    // Returns the program's exit code, or 128 plus the signal number when a signal ended it. An
    // empty name, a failed pipe or fork, a failed exec and a failed wait all give -1.
    int RunAndWait(const std::string& program, const std::vector<std::string>& args) override {
        if (program.empty()) return -1;
        // The array is filled before the fork, so the child need not allocate memory. Its pointers
        // borrow the strings of `program` and `args`; the two extra places are for the program
        // name and the closing null that execvp requires.
        std::vector<char*> argv;
        argv.reserve(args.size() + 2);
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);

        // The child reports a failed exec through this pipe; a successful
        // exec closes it (close-on-exec) and the parent reads nothing.
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0) return -1;
        const pid_t pid = fork();
        if (pid < 0) {
            close(report[0]);
            close(report[1]);
            return -1;
        }
        // Between fork and exec the child makes only plain system calls. It leaves with _exit
        // because exit would run the parent's exit handlers and flush its copied stdio buffers a
        // second time.
        if (pid == 0) {
            close(report[0]);
            execvp(argv[0], argv.data());
            const int err = errno;
            [[maybe_unused]] ssize_t n = write(report[1], &err, sizeof err);
            _exit(127);
        }
        // The parent's own write end must go first: while it stays open, the read below would
        // never see the end of the pipe after a successful exec.
        close(report[1]);
        int childErrno = 0;
        ssize_t got;
        do {
            got = read(report[0], &childErrno, sizeof childErrno);
        } while (got < 0 && errno == EINTR);
        close(report[0]);

        // A full errno in the pipe means the child is already on its way out, so the wait may
        // block; it is still needed to reap the child.
        const int status = WaitFor(pid, got == static_cast<ssize_t>(sizeof childErrno));
        if (got == static_cast<ssize_t>(sizeof childErrno) || status == kNoStatus) return -1;
        // Exit code 3 comes back as 3; a program killed by signal 9 comes back as 137.
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        if (WIFSIGNALED(status)) return 128 + WTERMSIG(status); // as a shell reports it
        return -1;
    }

    bool OpenDocument(const std::string& path) override {
        if (path.empty()) return false;
        // A name starting with "-" would be read as an option.
        const std::string argument = path.front() == '-' ? "./" + path : path;
        return RunAndWait("xdg-open", {argument}) == 0;
    }

private:
    static constexpr int kNoStatus = -1;

    // Lets events through every half second so the windows keep painting,
    // and looks for the end far more often, so a short program costs no wait.
    static int WaitFor(pid_t pid, bool failedStart) {
        constexpr int kStepsPerEvent = 50; // 50 x 10 ms
        // waitpid returns 0 while the program still runs. Step 0 pumps events at once, then every
        // 50th step does. A failed start blocks in waitpid instead and pumps no events.
        for (int step = 0;; ++step) {
            int status = 0;
            const pid_t r = waitpid(pid, &status, failedStart ? 0 : WNOHANG);
            if (r == pid) return status;
            if (r < 0) {
                if (errno == EINTR) continue;
                return kNoStatus;
            }
            if (step % kStepsPerEvent == 0) Platform().events->DoEvents();
            timespec pause{0, 10'000'000};
            // nanosleep writes the time left back into `pause`, so a sleep cut short by a signal
            // resumes for the remainder only.
            while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
            }
        }
    }
};

class SystemClock final : public Clock {
public:
    LocalDateTime Now() override {
        const tm t = LocalNow(nullptr);
        LocalDateTime now;
        // The C library counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
        now.date = CivilDate{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
        now.hour = t.tm_hour;
        now.minute = t.tm_min;
        now.second = t.tm_sec;
        return now;
    }
    // 01:02:03.5 gives 3600 + 120 + 3.5 = 3723.5. This is local wall-clock time, so it falls back
    // to 0 at midnight and a difference across midnight comes out negative.
    double SecondsSinceMidnight() override {
        long nanoseconds = 0;
        const tm t = LocalNow(&nanoseconds);
        return t.tm_hour * 3600.0 + t.tm_min * 60.0 + t.tm_sec + static_cast<double>(nanoseconds) / 1e9;
    }

private:
    // Seconds and nanoseconds come from a single clock reading, so the fraction belongs to the
    // second it is added to.
    static tm LocalNow(long* nanoseconds) {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        tm t{};
        localtime_r(&ts.tv_sec, &t);
        if (nanoseconds) *nanoseconds = ts.tv_nsec;
        return t;
    }
};

// xoshiro256** (Blackman and Vigna), its state filled by splitmix64.
class SeededRandom final : public RandomSource {
public:
    SeededRandom() { Seed(kDefaultRandomSeed); }
    void Seed(uint64_t seed) override {
        // The generator would stay at zero forever from an all-zero state. The mixing maps
        // different inputs to different words, so at most one of the four can be zero, even for
        // seed 0.
        for (uint64_t& word : state_) {
            seed += 0x9E3779B97F4A7C15ULL;
            uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
            word = z ^ (z >> 31);
        }
    }
    // A double holds 53 significant bits, so the conversion is exact. The largest result is (2^53
    // - 1) / 2^53, which stays below 1.
    double Next() override { return static_cast<double>(NextBits() >> 11) * 0x1.0p-53; }

private:
    uint64_t state_[4] = {};
    static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t NextBits() {
        // The result is taken from the state before it advances. The updates below feed on one
        // another, so changing their order changes the sequence a seed gives.
        const uint64_t result = Rotl(state_[1] * 5, 7) * 9;
        const uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = Rotl(state_[3], 45);
        return result;
    }
};

struct PlatformState {
    HeadlessMessages messages;
    NoBusyPointer busy;
    NoEvents events;
    NoHelp help;
    SystemProcesses processes;
    NoClipboard clipboard;
    SystemClock clock;
    SeededRandom random;
    FixedWidthMeasurer measurer;

    PlatformServices current = Defaults();
    MessageChannel messageChannel;
    ErrorChannel errors;
    std::string helpFilePath;

    // The pointers are matched by position, so their order must follow the members of
    // PlatformServices.
    PlatformServices Defaults() {
        return PlatformServices{&messages,  &busy,  &events, &help,    &processes,
                                &clipboard, &clock, &random, &measurer};
    }
};

PlatformState& State() {
    static PlatformState state;
    return state;
}

} // namespace

int DefaultMessageAnswer(int style) {
    // The low three bits choose the buttons, bits 8 and 9 the default; icon bits are ignored. 35 +
    // 256 = 291 gives button set 3 and default 1, so No. 48 gives set 0, so OK.
    const int defaultButton = (style >> 8) & 3; // 0 first, 1 second, 2 third
    switch (style & 7) {
    case 1: // OK, Cancel
        return defaultButton == 1 ? kAnswerCancel : kAnswerOk;
    case 3: // Yes, No, Cancel
        return defaultButton == 1 ? kAnswerNo : defaultButton == 2 ? kAnswerCancel : kAnswerYes;
    case 4: // Yes, No
        return defaultButton == 1 ? kAnswerNo : kAnswerYes;
    default:
        return kAnswerOk;
    }
}

PlatformServices& Platform() {
    return State().current;
}

// Only the pointers are stored: an installed object must stay alive until it is replaced or
// ResetPlatform is called.
void InstallPlatform(const PlatformServices& s) {
    PlatformServices& c = State().current;
    if (s.messages) c.messages = s.messages;
    if (s.busy) c.busy = s.busy;
    if (s.events) c.events = s.events;
    if (s.help) c.help = s.help;
    if (s.processes) c.processes = s.processes;
    if (s.clipboard) c.clipboard = s.clipboard;
    if (s.clock) c.clock = s.clock;
    if (s.random) c.random = s.random;
    if (s.measurer) c.measurer = s.measurer;
}

void ResetPlatform() {
    PlatformState& state = State();
    state.current = state.Defaults();
    // The built-in generator keeps its position while another is installed, so it needs reseeding
    // as well. The help file path and the channels are left as they are.
    state.random.Seed(kDefaultRandomSeed);
}

MessageChannel& Messages() {
    if (MessageChannel* bound = ThreadBound<MessageChannel>::Get()) return *bound;
    return State().messageChannel;
}

int ShowMessage() {
    MessageChannel& m = Messages();
    m.MessageAnswer = Platform().messages->Show(m.MessageText, m.MessageTitle, m.MessageStyle);
    return m.MessageAnswer;
}

// Text, title and style stay in the channel after the call, beside the answer.
int ShowMessage(const std::string& text, const std::string& title, int style) {
    MessageChannel& m = Messages();
    m.MessageText = text;
    m.MessageTitle = title;
    m.MessageStyle = style;
    return ShowMessage();
}

ErrorChannel& Errors() {
    if (ErrorChannel* bound = ThreadBound<ErrorChannel>::Get()) return *bound;
    return State().errors;
}

// Clears the channels in force for the caller; when one is bound, its shared counterpart keeps its
// contents.
void ResetMessageChannels() {
    Messages() = MessageChannel{};
    Errors() = ErrorChannel{};
}

void ShowHelpContext(int contextNumber) {
    Platform().help->ShowContext(State().helpFilePath, contextNumber);
}

void SetHelpFilePath(const std::string& path) {
    State().helpFilePath = path;
}
