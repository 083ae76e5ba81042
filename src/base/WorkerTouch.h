#pragma once
// A task runner's worker works on tables of its own (ThreadBound.h) or on
// what its job was handed, never on the program-wide tables the window's
// thread is using. The worker marks itself with WorkerThreadMark; each
// program-wide accessor (Codebook(), Settings(), SettingsFile(), Procedure())
// calls NoteProgramWideTouch when no binding of the caller's serves it. A
// touch from a marked worker is counted in every build and stops a debug
// build (an assertion), so a test or a debug run shows where it happens.

#include <cstdint>

namespace worker_touch_detail {
constinit inline thread_local bool onWorker = false;
void Report(const char* table);
} // namespace worker_touch_detail

// Marks the calling thread as a task runner's worker for the life of the
// object. Make and end it on one thread.
class WorkerThreadMark {
public:
    WorkerThreadMark() : outer_(worker_touch_detail::onWorker) { worker_touch_detail::onWorker = true; }
    ~WorkerThreadMark() { worker_touch_detail::onWorker = outer_; }
    WorkerThreadMark(const WorkerThreadMark&) = delete;
    WorkerThreadMark& operator=(const WorkerThreadMark&) = delete;

private:
    bool outer_;
};

// `table` names the accessor ("Codebook()").
inline void NoteProgramWideTouch(const char* table) {
    if (worker_touch_detail::onWorker) [[unlikely]]
        worker_touch_detail::Report(table);
}

// How many touches of a program-wide table workers have made, and the
// accessor of the last one ("" before the first).
int64_t UnboundWorkerTouches();
const char* LastUnboundWorkerTouch();
