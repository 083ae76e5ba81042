/*
 * Carries calls from any thread to the user-interface thread and builds the Qt services on top of
 * that. PostToUiThread puts work in the current UiThreadQueue, whose queued signal makes Drain run
 * it, or in Qt's event queue when there is no such queue. RunOnUiThread posts the same way and
 * then waits until the posted call has been destroyed. The current queue is one global atomic
 * pointer: QtPlatform sets it to its own queue and clears it on destruction, and
 * EnsureUiThreadQueue fills it only when it is empty.
 */
#include "forms/QtPlatform.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "base/Paths.h"
#include "document/QtText.h"
#include "document/QtTextMeasurer.h"
#include "forms/HelpWindow.h"
#include "forms/MessageBoxes.h"
#include "forms/PasteGuard.h"

bool OnUiThread() {
    // Without an application object this is false; the first test also keeps the null instance
    // from being used.
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void RunOnUiThread(const std::function<void()>& work) {
    // On the user-interface thread a wait would block the very loop that has to run the work, and
    // without an application there is no loop, so both cases call directly.
    if (OnUiThread() || !QCoreApplication::instance()) {
        work();
        return;
    }
    // The worker waits on a standard lock rather than Qt's blocking call, so
    // that the thread sanitizer sees the hand-over. The waker goes with the
    // call, which Qt destroys after it ran or when it was never delivered.
    struct Handshake {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    // Not copyable, since each copy destroyed would report the call as done. The posted function
    // must be copyable, so it holds the waker through a shared_ptr.
    struct Waker {
        explicit Waker(std::shared_ptr<Handshake> h) : handshake(std::move(h)) {}
        Waker(const Waker&) = delete;
        Waker& operator=(const Waker&) = delete;
        ~Waker() {
            {
                std::lock_guard<std::mutex> lock(handshake->mutex);
                handshake->done = true;
            }
            handshake->changed.notify_all();
        }
        std::shared_ptr<Handshake> handshake;
    };
    auto handshake = std::make_shared<Handshake>();
    auto waker = std::make_shared<Waker>(handshake);
    // `work` can be captured by reference because this function does not return before the call is
    // gone. The waker has to be moved in: a reference kept here would hold it alive and the wait
    // below would never end.
    PostToUiThread([&work, waker = std::move(waker)] { work(); });
    std::unique_lock<std::mutex> lock(handshake->mutex);
    handshake->changed.wait(lock, [&] { return handshake->done; });
}

namespace {
std::atomic<UiThreadQueue*>& TheQueue() {
    static std::atomic<UiThreadQueue*> queue{nullptr};
    return queue;
}
} // namespace

UiThreadQueue::UiThreadQueue() {
    connect(this, &UiThreadQueue::pending, this, &UiThreadQueue::Drain, Qt::QueuedConnection);
}

UiThreadQueue::~UiThreadQueue() {
    UiThreadQueue* self = this;
    // Clears the global pointer only if it still names this queue; another queue put in its place
    // stays in force.
    TheQueue().compare_exchange_strong(self, nullptr);
}

void EnsureUiThreadQueue() {
    QCoreApplication* app = QCoreApplication::instance();
    if (TheQueue().load() != nullptr || app == nullptr || !OnUiThread()) return;
    // Qt's own event queue hands a posted call over under locks the thread
    // sanitizer cannot see; this queue's are standard ones.
    auto* queue = new UiThreadQueue;
    queue->setParent(app);
    TheQueue().store(queue);
}

void UiThreadQueue::Post(std::function<void()> work) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the post that finds the queue empty sends a signal, as Drain goes on until nothing
        // is left: three posts before Drain runs cause one signal and one pass over all three.
        wake = queue_.empty();
        queue_.push_back(std::move(work));
    }
    if (wake) emit pending();
}

void UiThreadQueue::Drain() {
    for (;;) {
        // Declared inside the loop so that each call is destroyed before the next is taken; that
        // destruction is what releases a worker waiting in RunOnUiThread.
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.empty()) return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs without the lock, so the work may itself post more.
        work();
    }
}

void PostToUiThread(std::function<void()> work) {
    if (UiThreadQueue* queue = TheQueue().load()) {
        queue->Post(std::move(work));
        return;
    }
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

QString PathToQt(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string PathFromQt(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

int QtMessageService::Show(const std::string& text, const std::string& title, int style) {
    // The answer that stands if the box is never shown because the posted call was dropped.
    int answer = DefaultMessageAnswer(style);
    RunOnUiThread([&] { answer = ShowMessageBox(nullptr, text, title, style); });
    return answer;
}

void QtBusyPointer::SetBusy(bool busy) {
    if (!OnUiThread()) {
        PostToUiThread([this, busy] { SetBusy(busy); });
        return;
    }
    // Qt stacks override cursors: a second push for the same state would need a second restore, so
    // repeated calls stop here. busy_ changes only on the user-interface thread.
    if (busy == busy_) return;
    busy_ = busy;
    if (busy)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QApplication::restoreOverrideCursor();
}

void QtEventPump::DoEvents() {
    if (OnUiThread()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void QtEventPump::Progress(int64_t done, int64_t total, const std::string& status) {
    emit progressChanged(done, total, FromCp1252(status));
}

void QtHelpService::ShowContext(const std::string& helpFile, int contextNumber) {
    QString folder = PathToQt(helpFile.empty() ? JoinPath(ProgramFolder(), "help") : helpFile);
    RunOnUiThread([&] { HelpWindow::Instance()->ShowContext(folder, contextNumber); });
}

int QtProcessService::RunAndWait(const std::string& program, const std::vector<std::string>& args) {
    // The result is the program's exit code, or -1 when the name is empty, the program does not
    // start within 30 seconds, or it crashes.
    if (program.empty()) return -1;
    QStringList arguments;
    for (const std::string& a : args)
        arguments << PathToQt(a);
    QProcess process;
    process.setProgram(PathToQt(program));
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted(30000)) return -1;
    const bool ui = OnUiThread();
    // Window events run twice a second while the program runs; a program
    // that ends at once is seen at the first check.
    while (!process.waitForFinished(500)) {
        // waitForFinished also returns false for a process that has already ended, which can
        // happen while events are processed below; without this test the loop would not end.
        if (process.state() == QProcess::NotRunning) break;
        if (ui) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    if (process.exitStatus() == QProcess::CrashExit) return -1;
    return process.exitCode();
}

bool QtProcessService::OpenDocument(const std::string& path) {
    if (path.empty()) return false;
    bool opened = false;
    RunOnUiThread([&] { opened = QDesktopServices::openUrl(QUrl::fromLocalFile(PathToQt(path))); });
    return opened;
}

std::string QtClipboard::GetText() {
    std::string text;
    RunOnUiThread([&] { text = ToCp1252(QGuiApplication::clipboard()->text()); });
    return text;
}

void QtClipboard::SetText(const std::string& text) {
    RunOnUiThread([&] { QGuiApplication::clipboard()->setText(FromCp1252(text)); });
}

QtPlatform::QtPlatform()
    : events_(std::make_unique<QtEventPump>()), measurer_(std::make_unique<QtTextMeasurer>()),
      queue_(std::make_unique<UiThreadQueue>()), pasteGuard_(std::make_unique<EmptyPasteGuard>()) {
    // From here on PostToUiThread uses this queue, replacing one that EnsureUiThreadQueue may have
    // set.
    TheQueue().store(queue_.get());
    PlatformServices services;
    // The services are handed over as plain pointers to members of this object, which keeps
    // ownership; the destructor therefore calls ResetPlatform before the members go.
    services.messages = &messages_;
    services.busy = &busy_;
    services.events = events_.get();
    services.help = &help_;
    services.processes = &processes_;
    services.clipboard = &clipboard_;
    services.measurer = measurer_.get();
    InstallPlatform(services);
}

QtPlatform::~QtPlatform() {
    // Later posts go to Qt's event queue. Calls still in queue_ are destroyed unrun with it, and
    // their wakers let waiting workers go on.
    TheQueue().store(nullptr);
    if (busy_.IsBusy()) busy_.SetBusy(false);
    ResetPlatform();
}
