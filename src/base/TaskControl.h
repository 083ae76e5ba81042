#pragma once
// Control of a long job that is not a procedure (a transfer, sending mail,
// an import, a data-file utility): a stop flag that any thread may set and
// the job tests between its steps, progress that reaches whoever watches,
// and the job's error. A job is a plain function of its TaskControl; RunTask
// runs it on the calling thread (a worker, for the desktop's TaskRunner) and
// turns an exception that escapes it into the job's error.
//
// The run loop's RunControl shares the stop flag (StopControl); its progress
// counts procedures and records instead.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class StopControl {
public:
    // From any thread: the job stops at its next test.
    void RequestStop() { stop_.store(true); }
    bool StopRequested() const { return stop_.load(); }
    void ClearStop() { stop_.store(false); }

private:
    std::atomic<bool> stop_{false};
};

// How far a job has come: `Done` of `Total` steps (Total 0: not known) and
// what it is doing.
struct TaskProgress {
    int64_t Done = 0;
    int64_t Total = 0;
    std::string Status;
};

class TaskControl : public StopControl {
public:
    // Called on the job's thread with every report; a front end hands the
    // figures over to its own thread.
    using ProgressCallback = std::function<void(const TaskProgress&)>;
    void SetProgressCallback(ProgressCallback callback);

    void ReportProgress(int64_t done, int64_t total);
    void ReportStatus(std::string status);
    TaskProgress Progress() const;

    // The job failed with `message` (it should then return).
    void Fail(std::string message);
    bool Failed() const;
    std::string ErrorMessage() const;

private:
    void Notify(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    TaskProgress progress_;
    ProgressCallback callback_;
    bool failed_ = false;
    std::string error_;
};

using Task = std::function<void(TaskControl&)>;

enum class TaskEnd {
    Completed,
    Stopped, // a stop request ended it
    Failed,  // it reported an error, or an exception escaped it
};

struct TaskResult {
    TaskEnd End = TaskEnd::Completed;
    std::string Message;
};

// Runs `task` on the calling thread. No exception leaves: one that escapes
// the job ends it as failed with the exception's text.
TaskResult RunTask(const Task& task, TaskControl& control);

// The text of the exception being handled (in a catch block).
std::string CurrentExceptionText();
