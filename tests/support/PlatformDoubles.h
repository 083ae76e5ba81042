#pragma once
// Scripted stand-ins for the desktop services, and ScopedPlatform, which
// installs them for one test and puts the headless defaults back afterwards.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "base/Platform.h"

struct ShownMessage {
    std::string text;
    std::string title;
    int style = 0;
    int answer = 0;
};

// Records every message and answers from a queue; with the queue empty it
// answers the style's default button.
class ScriptedMessages : public MessageService {
public:
    void QueueAnswer(int answer) { answers_.push_back(answer); }
    int Show(const std::string& text, const std::string& title, int style) override;

    const std::vector<ShownMessage>& Shown() const { return shown_; }
    const ShownMessage& Last() const { return shown_.back(); }
    size_t PendingAnswers() const { return answers_.size(); }

private:
    std::deque<int> answers_;
    std::vector<ShownMessage> shown_;
};

class RecordingBusyPointer : public BusyPointer {
public:
    void SetBusy(bool busy) override { changes.push_back(busy); }
    bool IsBusy() const { return !changes.empty() && changes.back(); }
    std::vector<bool> changes;
};

// Counts DoEvents and Progress calls.
class CountingEventPump : public EventPump {
public:
    void DoEvents() override;
    void Progress(int64_t done, int64_t total, const std::string& status) override;

    int calls = 0;
    int progressCalls = 0;
    int64_t lastDone = 0;
    int64_t lastTotal = 0;
    std::string lastStatus;
};

struct HelpRequest {
    std::string helpFile;
    int contextNumber = 0;
};

class RecordingHelp : public HelpService {
public:
    void ShowContext(const std::string& helpFile, int contextNumber) override {
        requests.push_back({helpFile, contextNumber});
    }
    std::vector<HelpRequest> requests;
};

struct ProcessCall {
    std::string program;
    std::vector<std::string> args;
};

// Runs nothing: records the calls and answers with `exitCode` / `openResult`.
class RecordingProcessService : public ProcessService {
public:
    int RunAndWait(const std::string& program, const std::vector<std::string>& args) override {
        runs.push_back({program, args});
        return exitCode;
    }
    bool OpenDocument(const std::string& path) override {
        opened.push_back(path);
        return openResult;
    }
    std::vector<ProcessCall> runs;
    std::vector<std::string> opened;
    int exitCode = 0;
    bool openResult = true;
};

class MemoryClipboard : public ClipboardService {
public:
    std::string GetText() override { return text; }
    void SetText(const std::string& value) override { text = value; }
    std::string text;
};

// A clock that stands still until told to move.
class FakeClock : public Clock {
public:
    FakeClock();
    void Set(const LocalDateTime& now, double fraction = 0.0);
    // Moves the time on (or back), across midnight when it must.
    void Advance(double seconds);
    LocalDateTime Now() override;
    double SecondsSinceMidnight() override { return seconds_; }

private:
    CivilDate date_;
    double seconds_ = 0.0;
};

// Installs the doubles above (the random source and measurer stay the
// defaults, freshly seeded) with empty message and error channels; restores the headless defaults when it
// goes.
class ScopedPlatform {
public:
    ScopedPlatform();
    ~ScopedPlatform();
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

    ScriptedMessages messages;
    RecordingBusyPointer busy;
    CountingEventPump events;
    RecordingHelp help;
    RecordingProcessService processes;
    MemoryClipboard clipboard;
    FakeClock clock;
};
