#pragma once
// What core needs from the desktop, as small interfaces. The Qt versions live
// with the forms; the batch runner and the tests install their own.
// Nothing here includes Qt.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/NumberText.h"
#include "base/TextMeasurer.h"

// Message box styles and answers as the program uses them.
enum MessageStyleCode : int {
    kStylePlain = 0,      // OK, no icon
    kStyleYesNoPlain = 4, // Yes and No, no icon
    kStyleError = 16,
    kStyleWarning = 48,
    kStyleInformation = 64,
    kStyleYesNo = 36,
    kStyleYesNoCancel = 35,
    // Added to a style: the second button is the default.
    kStyleSecondDefault = 256,
};
enum MessageAnswerCode : int {
    kAnswerOk = 1,
    kAnswerCancel = 2,
    kAnswerYes = 6,
    kAnswerNo = 7,
};
// The button a style makes the default: OK for 16, 48 and 64, Yes for 36 and
// 35 (the second or third button when 256 or 512 is added). What an unattended
// run answers.
int DefaultMessageAnswer(int style);

class MessageService {
public:
    virtual ~MessageService() = default;
    // Shows the text and returns the button pressed (a MessageAnswerCode).
    virtual int Show(const std::string& text, const std::string& title, int style) = 0;
};

class BusyPointer {
public:
    virtual ~BusyPointer() = default;
    virtual void SetBusy(bool busy) = 0;
};

// Lets window events through during long loops; progress for the status area.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void DoEvents() = 0;
    virtual void Progress(int64_t done, int64_t total, const std::string& status) = 0;
};

class HelpService {
public:
    virtual ~HelpService() = default;
    virtual void ShowContext(const std::string& helpFile, int contextNumber) = 0;
};

// Runs a program with an argument vector (never a shell string) or opens a
// document with the desktop's viewer.
class ProcessService {
public:
    virtual ~ProcessService() = default;
    // `args` are the arguments after the program name. Waits until the program
    // ends; its exit code, or -1 when it could not start.
    virtual int RunAndWait(const std::string& program, const std::vector<std::string>& args) = 0;
    virtual bool OpenDocument(const std::string& path) = 0;
};

class ClipboardService {
public:
    virtual ~ClipboardService() = default;
    virtual std::string GetText() = 0;
    virtual void SetText(const std::string& text) = 0;
};

struct LocalDateTime {
    CivilDate date;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalDateTime Now() = 0;
    // Seconds since midnight, with fractions (the original's Timer).
    virtual double SecondsSinceMidnight() = 0;
};

// Uniform random numbers in [0, 1); seedable so runs can be reproduced.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void Seed(uint64_t seed) = 0;
    virtual double Next() = 0;
};
// The default source is xoshiro256** with its state filled from the seed by
// splitmix64; Next() is the top 53 bits of a draw times 2^-53. It starts from
// this seed, and ResetPlatform() puts it back there.
inline constexpr uint64_t kDefaultRandomSeed = 0;

// The services in force. Every pointer is always set: the defaults are
// headless (messages go to standard error and answer the default button,
// no help, no clipboard, the system clock, a fixed-seed random source,
// a fixed-width measurer).
struct PlatformServices {
    MessageService* messages = nullptr;
    BusyPointer* busy = nullptr;
    EventPump* events = nullptr;
    HelpService* help = nullptr;
    ProcessService* processes = nullptr;
    ClipboardService* clipboard = nullptr;
    Clock* clock = nullptr;
    RandomSource* random = nullptr;
    TextMeasurer* measurer = nullptr;
};

PlatformServices& Platform();
// Installs services; null members keep the current ones.
void InstallPlatform(const PlatformServices& services);
// Back to the headless defaults (for tests).
void ResetPlatform();

// The shared message channel: callers fill text, title and style, call
// ShowMessage, and read the button pressed from MessageAnswer.
struct MessageChannel {
    std::string MessageText;
    std::string MessageTitle;
    int MessageStyle = 0;
    int MessageAnswer = 0;
};
MessageChannel& Messages();
int ShowMessage();
int ShowMessage(const std::string& text, const std::string& title, int style);

// The shared error channel: ErrorFlag -1 failed, 0 succeeded.
struct ErrorChannel {
    int ErrorFlag = 0;
    std::string ErrorMessage;
};
ErrorChannel& Errors();
void ResetMessageChannels();

// Help at a context number, in the help file the settings name.
void ShowHelpContext(int contextNumber);
void SetHelpFilePath(const std::string& path);
