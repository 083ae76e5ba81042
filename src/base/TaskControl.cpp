#include "base/TaskControl.h"

#include <exception>
#include <utility>

void TaskControl::SetProgressCallback(ProgressCallback callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    callback_ = std::move(callback);
}

void TaskControl::Notify(std::unique_lock<std::mutex>& lock) {
    // The callback runs outside the lock: it may ask for the progress.
    ProgressCallback callback = callback_;
    const TaskProgress now = progress_;
    lock.unlock();
    if (callback) callback(now);
}

void TaskControl::ReportProgress(int64_t done, int64_t total) {
    std::unique_lock<std::mutex> lock(mutex_);
    progress_.Done = done;
    progress_.Total = total;
    Notify(lock);
}

void TaskControl::ReportStatus(std::string status) {
    std::unique_lock<std::mutex> lock(mutex_);
    progress_.Status = std::move(status);
    Notify(lock);
}

TaskProgress TaskControl::Progress() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return progress_;
}

void TaskControl::Fail(std::string message) {
    std::lock_guard<std::mutex> lock(mutex_);
    failed_ = true;
    error_ = std::move(message);
}

bool TaskControl::Failed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
}

std::string TaskControl::ErrorMessage() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

std::string CurrentExceptionText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown error";
    }
}

TaskResult RunTask(const Task& task, TaskControl& control) {
    TaskResult result;
    try {
        task(control);
    } catch (...) {
        control.Fail(CurrentExceptionText());
    }
    if (control.Failed()) {
        result.End = TaskEnd::Failed;
        result.Message = control.ErrorMessage();
    } else if (control.StopRequested()) {
        result.End = TaskEnd::Stopped;
    }
    return result;
}
