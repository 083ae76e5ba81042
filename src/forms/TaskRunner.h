#pragma once
// Runs one long job at a time on a worker thread (QThread) for a window:
// the job's progress and its end come back on the window's thread, a Stop
// button (ShowProgress) or the window's own asks the job to stop, and an
// exception that escapes the job is caught on the worker and delivered as
// the job's error. Everything the worker hands over passes under a mutex of
// the runner's, so the window reads nothing the worker is still writing.
//
// A job has its own message and error channels (Messages(), Errors()) on
// its worker: what core code leaves there never reaches the program's.
// A question the job asks the user goes through RunOnWindowThread.
//
// Use it for the jobs of base/TaskControl.h (transfers, mail, imports,
// data-file utilities, saves, generation, coding) and for the analysis
// window's procedure runs.

#include <QObject>
#include <QPointer>
#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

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
    // Closes that window before the job ends: the job's closing message
    // must not stand in front of a progress window that still offers Stop.
    void CloseProgress();

    // Disables `widgets` (those enabled now) until the running job has
    // ended and its end was delivered: the controls that could change the
    // job's inputs.
    void DisableWhileRunning(const std::vector<QWidget*>& widgets);

    bool Running() const { return running_; }
    void RequestStop();
    // Waits for the worker to end, without delivering the job's end.
    void Wait();

    // From the job's thread: runs `work` on the window's thread (through
    // PostToUiThread) and waits for it. A stop request, or the runner going,
    // before `work` has begun ends the wait with false and `work` is never
    // run, so a worker never waits on a window that is closing.
    bool RunOnWindowThread(const std::function<void()>& work);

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
    std::vector<QPointer<QWidget>> disabled_;
    void EnableAgain();

    // The questions a worker waits on; shared with calls still queued for
    // the window's thread after the runner has gone.
    struct Handover {
        std::mutex mutex;
        std::condition_variable changed;
        bool stopping = false;
    };
    std::shared_ptr<Handover> handover_ = std::make_shared<Handover>();

    // Shared with the worker.
    std::mutex mutex_;
    TaskResult result_;
    TaskProgress progress_;
    bool progressPending_ = false;
};
