#pragma once
// Runs one long job at a time on a worker thread (QThread) for a window:
// the job's progress and its end come back on the window's thread, a Stop
// button (ShowProgress) or the window's own asks the job to stop, and an
// exception that escapes the job is caught on the worker and delivered as
// the job's error. Everything the worker hands over passes under a mutex of
// the runner's, so the window reads nothing the worker is still writing.
//
// Use it for the jobs of base/TaskControl.h (transfers, mail, imports,
// data-file utilities) and for the analysis window's procedure runs.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <mutex>

#include "base/TaskControl.h"

class QProgressDialog;
class QThread;
class QWidget;

class TaskRunner : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const TaskResult&)>;

    explicit TaskRunner(QObject* parent = nullptr);
    // A job still running is asked to stop and waited for; its end is not
    // delivered.
    ~TaskRunner() override;

    // Runs `work` on a worker thread. `stop` is called on this thread when
    // the job is asked to stop; `done` gets the job's end on this thread.
    // False while another job runs.
    bool Start(std::function<TaskResult()> work, std::function<void()> stop, Done done);
    // Runs a TaskControl job: its progress reaches progressChanged and a
    // stop request its stop flag.
    bool Start(Task task, Done done);

    // A progress window over `parent` for the running job, with a Stop
    // button; it closes when the job ends.
    void ShowProgress(QWidget* parent, const QString& title);

    bool Running() const { return running_; }
    void RequestStop();
    // Waits for the worker to end, without delivering the job's end.
    void Wait();

signals:
    // The latest progress of a TaskControl job.
    void progressChanged(qint64 done, qint64 total, const QString& status);
    // After `done` ran.
    void finished();
    // From the worker: new progress waits under the lock.
    void progressPending();

private:
    void ProgressPosted();
    void WorkerEnded();

    QThread* thread_ = nullptr;
    bool running_ = false;
    std::function<void()> stop_;
    Done done_;
    QPointer<QProgressDialog> dialog_;

    // Shared with the worker.
    std::mutex mutex_;
    TaskResult result_;
    TaskProgress progress_;
    bool progressPending_ = false;
};
