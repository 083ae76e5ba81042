#pragma once
// The desktop's platform services (base/Platform.h) on Qt. QtPlatform makes
// them and puts them in force for its lifetime; make it on the user-interface
// thread after the QApplication.
//
// Every service may be called from a worker thread: a message box, the
// clipboard or opening a document then runs on the user-interface thread
// while the worker waits; the busy pointer and progress are passed on without
// waiting; letting events through does nothing off that thread (its own loop
// runs there).

#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "base/Platform.h"

class EmptyPasteGuard;
class QtTextMeasurer;

// Runs `work` on the user-interface thread and waits for it.
void RunOnUiThread(const std::function<void()>& work);
// Runs `work` on the user-interface thread later, without waiting.
void PostToUiThread(std::function<void()> work);
bool OnUiThread();
// From the user-interface thread: makes sure PostToUiThread hands work
// through a UiThreadQueue even where no QtPlatform was made (window tests),
// one owned by the application. TaskRunner calls it before its worker starts.
void EnsureUiThreadQueue();

// The queue PostToUiThread hands work through. The work passes under a
// standard lock (which the thread sanitizer follows, unlike Qt's own event
// queue); a signal without arguments wakes the user-interface thread.
// QtPlatform makes it.
class UiThreadQueue final : public QObject {
    Q_OBJECT
public:
    UiThreadQueue();
    ~UiThreadQueue() override;
    void Post(std::function<void()> work);
signals:
    void pending();

private:
    void Drain();
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
};

class QtMessageService final : public MessageService {
public:
    int Show(const std::string& text, const std::string& title, int style) override;
};

class QtBusyPointer final : public BusyPointer {
public:
    void SetBusy(bool busy) override;
    bool IsBusy() const { return busy_; }

private:
    bool busy_ = false;
};

// Progress reaches the windows through the signal (queued across threads).
class QtEventPump final : public QObject, public EventPump {
    Q_OBJECT
public:
    void DoEvents() override;
    void Progress(int64_t done, int64_t total, const std::string& status) override;
signals:
    void progressChanged(qint64 done, qint64 total, const QString& status);
};

class QtHelpService final : public HelpService {
public:
    // helpFile: the help folder (or a file in it); empty: the program's help folder.
    void ShowContext(const std::string& helpFile, int contextNumber) override;
};

// Programs run from an argument vector (QProcess); documents open in the
// desktop's viewer (QDesktopServices). No shell ever sees a path.
class QtProcessService final : public ProcessService {
public:
    int RunAndWait(const std::string& program, const std::vector<std::string>& args) override;
    bool OpenDocument(const std::string& path) override;
};

class QtClipboard final : public ClipboardService {
public:
    std::string GetText() override;
    void SetText(const std::string& text) override;
};

class QtPlatform {
public:
    QtPlatform();
    ~QtPlatform();
    QtPlatform(const QtPlatform&) = delete;
    QtPlatform& operator=(const QtPlatform&) = delete;

    QtEventPump& Events() { return *events_; }

private:
    QtMessageService messages_;
    QtBusyPointer busy_;
    std::unique_ptr<QtEventPump> events_;
    QtHelpService help_;
    QtProcessService processes_;
    QtClipboard clipboard_;
    std::unique_ptr<QtTextMeasurer> measurer_;
    std::unique_ptr<UiThreadQueue> queue_;
    std::unique_ptr<EmptyPasteGuard> pasteGuard_;
};

// Paths are bytes in the core and QString in Qt: the file system's encoding.
QString PathToQt(const std::string& path);
std::string PathFromQt(const QString& path);
