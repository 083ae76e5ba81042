/*
 * Runs one job at a time on a worker thread and brings its progress, questions and result back to
 * the window thread. The worker leaves progress and result under mutex_; queued signals then make
 * ProgressPosted and WorkerEnded pick them up. Questions go the other way round through
 * RunOnWindowThread, which blocks the worker, with a separate shared Handover holding the lock and
 * the stopping flag. A job ends either in WorkerEnded, which reports the result, or in Wait, which
 * blocks and reports nothing.
 */
#include "forms/TaskRunner.h"

#include <QMetaObject>
#include <QProgressDialog>
#include <QThread>
#include <QWidget>
#include <memory>
#include <utility>

#include "base/Platform.h"
#include "base/ThreadBound.h"
#include "base/WorkerTouch.h"
#include "forms/QtPlatform.h"

TaskRunner::TaskRunner(QObject* parent) : QObject(parent) {
    // A signal without arguments wakes this thread; the figures themselves
    // pass under the lock.
    connect(this, &TaskRunner::progressPending, this, &TaskRunner::ProgressPosted, Qt::QueuedConnection);
    // Questions from the worker reach this thread through a queue under
    // standard locks.
    EnsureUiThreadQueue();
}

TaskRunner::~TaskRunner() {
    {
        std::lock_guard<std::mutex> lock(handover_->mutex);
        // Set before Wait below: a worker blocked in RunOnWindowThread waits for this thread, and
        // the two would wait for each other if the flag did not release it.
        handover_->stopping = true;
    }
    handover_->changed.notify_all();
    if (thread_ == nullptr) return;
    RequestStop();
    Wait();
}

bool TaskRunner::Start(std::function<TaskResult()> work, std::function<void()> stop, Done done) {
    // A refused start leaves the running job, its stop function and its callback untouched.
    if (running_) return false;
    running_ = true;
    stop_ = std::move(stop);
    done_ = std::move(done);
    {
        std::lock_guard<std::mutex> lock(handover_->mutex);
        // A stop of the previous job must not make this one's questions fail.
        handover_->stopping = false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        progress_ = TaskProgress{};
    }
    thread_ = QThread::create([this, work = std::move(work)] {
        // The job's own channels: core code on the worker reports there.
        MessageChannel messages;
        ErrorChannel errors;
        ThreadBinding<MessageChannel> messagesBinding(messages);
        ThreadBinding<ErrorChannel> errorsBinding(errors);
        const WorkerThreadMark worker;
        TaskResult result;
        try {
            result = work();
        } catch (...) {
            // An exception may not leave the thread function, as that would end the program; it
            // becomes a failed result with its text.
            result.End = TaskEnd::Failed;
            result.Message = CurrentExceptionText();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        result_ = std::move(result);
    });
    // Queued, so that WorkerEnded runs on this object's thread and not on the worker.
    connect(thread_, &QThread::finished, this, &TaskRunner::WorkerEnded, Qt::QueuedConnection);
    thread_->start();
    return true;
}

bool TaskRunner::Start(Task task, Done done) {
    if (running_) return false;
    auto control = std::make_shared<TaskControl>();
    // Capturing `this` holds because the destructor waits for the worker.
    control->SetProgressCallback([this](const TaskProgress& progress) {
        // The latest figures wait under the lock; one call at a time is posted.
        bool post = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            progress_ = progress;
            // True only for the first report since ProgressPosted last ran. If 10, 20 and 30 of
            // 100 arrive before the window thread wakes, one signal is sent and the window shows
            // 30.
            post = !std::exchange(progressPending_, true);
        }
        if (post) emit progressPending();
    });
    return Start([task = std::move(task), control] { return RunTask(task, *control); },
                 [control] { control->RequestStop(); }, std::move(done));
}

void TaskRunner::ProgressPosted() {
    TaskProgress progress;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        progress = progress_;
        // Cleared under the same lock as the copy, so a report that comes later posts again and
        // the last figures are not lost.
        progressPending_ = false;
    }
    const QString status = QString::fromStdString(progress.Status);
    if (dialog_) {
        // The dialog counts in int, so a total of 3,000,000,000 is capped at 2,147,483,647. The
        // maximum is set first because the bar ignores a value outside its range.
        dialog_->setMaximum(static_cast<int>(std::min<int64_t>(progress.Total, INT32_MAX)));
        dialog_->setValue(static_cast<int>(std::min<int64_t>(progress.Done, INT32_MAX)));
        if (!status.isEmpty()) dialog_->setLabelText(status);
    }
    emit progressChanged(progress.Done, progress.Total, status);
}

void TaskRunner::ShowProgress(QWidget* parent, const QString& title) {
    if (!running_) return;
    if (dialog_) dialog_->deleteLater();
    // A range of 0 to 0 shows a busy bar until the first figures bring a total.
    dialog_ = new QProgressDialog(title, QStringLiteral("Stop"), 0, 0, parent);
    dialog_->setObjectName(QStringLiteral("TaskProgress"));
    dialog_->setWindowTitle(title);
    dialog_->setWindowModality(Qt::WindowModal);
    // Reaching the maximum neither closes nor resets the window, since the job may still have work
    // to do after its last count.
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(0);
    connect(dialog_, &QProgressDialog::canceled, this, &TaskRunner::RequestStop);
    // What the job said it is doing before the window came up.
    QString status;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        status = QString::fromStdString(progress_.Status);
    }
    if (!status.isEmpty()) dialog_->setLabelText(status);
    dialog_->show();
}

void TaskRunner::CloseProgress() {
    if (!dialog_) return;
    dialog_->close();
    dialog_->deleteLater();
    dialog_ = nullptr;
}

void TaskRunner::RequestStop() {
    if (!running_) return;
    {
        std::lock_guard<std::mutex> lock(handover_->mutex);
        handover_->stopping = true;
    }
    handover_->changed.notify_all();
    if (dialog_) {
        dialog_->setLabelText(QStringLiteral("Stopping..."));
        // A stop can be asked for once; the window stays up while the job winds down.
        dialog_->setCancelButton(nullptr);
    }
    if (stop_) stop_();
}

void TaskRunner::Wait() {
    if (thread_ == nullptr) return;
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    running_ = false;
    stop_ = nullptr;
    // Dropped without being called: whoever waits gets neither the callback nor the finished
    // signal, and a WorkerEnded still queued finds thread_ null and returns.
    done_ = nullptr;
    if (dialog_) dialog_->deleteLater();
    EnableAgain();
}

void TaskRunner::DisableWhileRunning(const std::vector<QWidget*>& widgets) {
    if (!running_) return;
    for (QWidget* w : widgets) {
        // Widgets that were disabled already are not noted, so EnableAgain does not switch them
        // on.
        if (w == nullptr || !w->isEnabled()) continue;
        w->setEnabled(false);
        disabled_.emplace_back(w);
    }
}

void TaskRunner::EnableAgain() {
    // The list is emptied before the loop, and a widget destroyed meanwhile reads as null and is
    // skipped.
    for (const QPointer<QWidget>& w : std::exchange(disabled_, {}))
        if (w) w->setEnabled(true);
}

// Returns true when `work` has run to its end, and false when the job was being stopped before
// `work` began. The three flags of Call are read and written under the Handover lock, so either
// the window thread starts the work or the worker gives it up, not both.
bool TaskRunner::RunOnWindowThread(const std::function<void()>& work) {
    if (OnUiThread()) {
        work();
        return true;
    }
    struct Call {
        bool started = false;
        bool done = false;
        bool abandoned = false;
    };
    // The posted call shares ownership of both objects, because it may be delivered after the
    // worker has gone on or this runner is destroyed.
    const std::shared_ptr<Handover> handover = handover_;
    auto call = std::make_shared<Call>();
    {
        std::lock_guard<std::mutex> lock(handover->mutex);
        if (handover->stopping) return false;
    }
    PostToUiThread([handover, call, &work] {
        {
            std::lock_guard<std::mutex> lock(handover->mutex);
            // The worker has gone on without it: `work` may be gone too.
            if (call->abandoned || handover->stopping) return;
            call->started = true;
        }
        work();
        {
            std::lock_guard<std::mutex> lock(handover->mutex);
            call->done = true;
        }
        handover->changed.notify_all();
    });
    std::unique_lock<std::mutex> lock(handover->mutex);
    // Once started, the work is waited for even during a stop, as it uses variables of the waiting
    // caller.
    handover->changed.wait(lock, [&] { return call->done || (handover->stopping && !call->started); });
    if (call->done) return true;
    call->abandoned = true;
    return false;
}

void TaskRunner::WorkerEnded() {
    if (thread_ == nullptr) return; // waited for already
    // The finished signal is sent from the thread just before it ends, so wait for the real end
    // before letting the object go.
    thread_->wait();
    thread_->deleteLater();
    thread_ = nullptr;
    TaskResult result;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        result = std::move(result_);
        result_ = TaskResult{};
        progressPending_ = false;
    }
    if (dialog_) {
        dialog_->close();
        dialog_->deleteLater();
    }
    running_ = false;
    stop_ = nullptr;
    EnableAgain();
    // Taken out after running_ is cleared, so the callback can start the next job without its own
    // callback being overwritten here.
    Done done = std::exchange(done_, nullptr);
    if (done) done(result);
    emit finished();
}
