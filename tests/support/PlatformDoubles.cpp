#include "support/PlatformDoubles.h"

#include <cmath>

#include "base/NumberText.h"

int ScriptedMessages::Show(const std::string& text, const std::string& title, int style) {
    int answer = DefaultMessageAnswer(style);
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    shown_.push_back({text, title, style, answer});
    return answer;
}

void CountingEventPump::DoEvents() {
    ++calls;
}

void CountingEventPump::Progress(int64_t done, int64_t total, const std::string& status) {
    ++progressCalls;
    lastDone = done;
    lastTotal = total;
    lastStatus = status;
}

FakeClock::FakeClock() {
    Set(LocalDateTime{CivilDate{2024, 1, 15}, 9, 30, 0});
}

void FakeClock::Set(const LocalDateTime& now, double fraction) {
    date_ = now.date;
    seconds_ = now.hour * 3600.0 + now.minute * 60.0 + now.second + fraction;
}

void FakeClock::Advance(double seconds) {
    constexpr double kDay = 86400.0;
    const double total = seconds_ + seconds;
    const double days = std::floor(total / kDay);
    seconds_ = total - days * kDay;
    if (days != 0) date_ = DateFromSerial(DateSerial(date_) + static_cast<int64_t>(days));
}

LocalDateTime FakeClock::Now() {
    const auto whole = static_cast<int>(std::floor(seconds_));
    LocalDateTime now;
    now.date = date_;
    now.hour = whole / 3600;
    now.minute = whole / 60 % 60;
    now.second = whole % 60;
    return now;
}

ScopedPlatform::ScopedPlatform() {
    ResetPlatform();
    ResetMessageChannels();
    PlatformServices doubles;
    doubles.messages = &messages;
    doubles.busy = &busy;
    doubles.events = &events;
    doubles.help = &help;
    doubles.processes = &processes;
    doubles.clipboard = &clipboard;
    doubles.clock = &clock;
    InstallPlatform(doubles);
}

ScopedPlatform::~ScopedPlatform() {
    ResetPlatform();
    ResetMessageChannels();
    SetHelpFilePath("");
}
