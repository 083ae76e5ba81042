#pragma once
// Helpers for window tests: screenshots of what users see, and answering the
// modal dialogs and message boxes that a window opens.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/Platform.h"

class QWidget;
class QMessageBox;

// How long the waits below last unless told otherwise: long enough that
// only a hang reaches it, even on a busy machine.
inline constexpr int kWaitMilliseconds = 30000;

// Saves a PNG of the widget as <build>/screenshots/<name>.png.
void SaveScreenshot(QWidget* widget, const QString& name);

// Runs `handler` on the next modal widget that shows (not the one active now),
// from the event loop; the call that opens the dialog (exec) follows. A
// job's progress window (TaskRunner's) is passed over. A
// dialog that does not show within the time is a failure, and a handler that
// leaves its dialog open gets it closed after that time so no test hangs.
void WhenModalShows(std::function<void(QWidget*)> handler, int timeoutMilliseconds = kWaitMilliseconds);

// Clicks the message box button with this text (without "&").
void ClickButton(QMessageBox* box, const QString& text);

// Lets events run until `done` or the time is over; whether it became true.
bool WaitFor(const std::function<bool()>& done, int timeoutMilliseconds = kWaitMilliseconds);

// The items of a window's menu bar as "Menu > Item" (sub-menus nested), without
// "&" and a trailing "..."; hidden items and numbered recent-file entries left out.
QStringList MenuItemTexts(QWidget* window);

// The menu items of the window whose last part the help page (an HTML file)
// does not name, compared without regard to case; joined by "; ", empty when
// the page names them all.
std::string ItemsMissingFromHelpPage(QWidget* window, const QString& pageFile);

// Stands in for the platform's message service while it lives and hands each
// message on to the service it replaced, noting whether a job's progress
// window (TaskRunner's, with its Stop button) was on the screen when the
// message showed; messages from a worker are looked at on the window thread.
// It also counts the progress windows that showed at all.
class ProgressWindowWitness : public QObject, public MessageService {
public:
    ProgressWindowWitness();
    ~ProgressWindowWitness() override;
    int Show(const std::string& text, const std::string& title, int style) override;

    struct Message {
        std::string text;
        bool progressOnScreen = false;
    };
    std::vector<Message> Messages() const;
    int ProgressWindowsShown() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MessageService* inner_;
    mutable std::mutex mutex_;
    std::vector<Message> messages_;
    int progressShown_ = 0;
};

// The witness saw a progress window, then one message, `text`, shown after
// that window had gone.
void ExpectOneMessageAfterTheProgressWindow(const ProgressWindowWitness& witness, const std::string& text);

// Watches this thread's event loop while it lives: the longest the thread was
// away from the loop between two of its turns, as processor time the thread
// itself spent (what the window keeps a user waiting for, whatever else the
// machine runs) and as time on the clock (printed, not asserted: a busy
// machine stretches it).
class EventLoopGaps {
public:
    EventLoopGaps();
    ~EventLoopGaps();
    EventLoopGaps(const EventLoopGaps&) = delete;
    EventLoopGaps& operator=(const EventLoopGaps&) = delete;
    void Stop();
    // The time since the loop's last turn was the test's own (a screenshot
    // taken on the window's thread): it counts for no wait.
    void Forget();
    double LongestProcessorMilliseconds() const { return longestProcessor_; }
    double LongestClockMilliseconds() const { return longestClock_; }
    // The bound a test sets on the processor time, longer where the build
    // runs everything several times slower (ThreadSanitizer).
    static double Allowance(double milliseconds);

private:
    class QTimer* timer_;
    double lastProcessor_ = 0;
    double lastClock_ = 0;
    double longestProcessor_ = 0;
    double longestClock_ = 0;
};
