/*
 * Runs small jobs through RunTask and checks how each ends: completed, stopped or failed. The job
 * receives the same TaskControl the caller holds; it reports progress and errors through it, and
 * the caller asks for a stop through it. After the run the control still holds the last progress
 * and the failure state, which the tests compare with the TaskResult.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/TaskControl.h"

namespace {

TEST(TaskControl, ProgressReachesTheCallbackInOrderAndTheJobCompletes) {
    TaskControl control;
    std::vector<int64_t> seen;
    std::string lastStatus;
    // Set before RunTask so that the first report is not missed. The lambda captures by reference,
    // so seen and lastStatus must live as long as the job runs.
    control.SetProgressCallback([&](const TaskProgress& p) {
        seen.push_back(p.Done);
        lastStatus = p.Status;
        EXPECT_EQ(p.Total, p.Done == 0 ? 0 : 3);
    });
    const TaskResult result = RunTask(
        [](TaskControl& c) {
            // A status report calls the callback too. No step has been counted yet, so it arrives
            // with Done and Total both 0.
            c.ReportStatus("Sending");
            for (int64_t i = 1; i <= 3; ++i)
                c.ReportProgress(i, 3);
        },
        control);
    EXPECT_EQ(result.End, TaskEnd::Completed);
    EXPECT_TRUE(result.Message.empty());
    // The status report comes first, before any step was done.
    EXPECT_EQ(seen, (std::vector<int64_t>{0, 1, 2, 3}));
    // Each callback overwrites lastStatus, so the status text must still be there in the progress
    // reports that follow it.
    EXPECT_EQ(lastStatus, "Sending");
    EXPECT_EQ(control.Progress().Done, 3);
}

// A stop is only a request: the job ends because its own loop tests for it.
TEST(TaskControl, AStopFromAnotherThreadEndsTheJobAtItsNextTest) {
    TaskControl control;
    std::mutex mutex;
    std::condition_variable started;
    bool running = false;
    // Needs no lock: the job thread alone changes it, and this thread reads it only after the
    // join.
    int64_t steps = 0;
    std::thread job([&] {
        const TaskResult result = RunTask(
            [&](TaskControl& c) {
                // One step is done before the stop can come.
                c.ReportProgress(++steps, 0);
                {
                    // The flag changes under the mutex, so the notification cannot slip in between
                    // the waiting thread's test and its sleep.
                    std::lock_guard<std::mutex> lock(mutex);
                    running = true;
                }
                started.notify_all();
                while (!c.StopRequested())
                    c.ReportProgress(++steps, 0);
            },
            control);
        EXPECT_EQ(result.End, TaskEnd::Stopped);
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers a wake-up without a notification, and a job that was running before
        // the wait began.
        started.wait(lock, [&] { return running; });
    }
    control.RequestStop();
    job.join();
    EXPECT_GT(steps, 0);
    EXPECT_EQ(control.Progress().Done, steps);
}

TEST(TaskControl, ErrorsAndEscapedExceptionsEndTheJobAsFailed) {
    struct Case {
        const char* name;
        Task task;
        std::string error;
    };
    // The reported case returns normally after Fail and must still count as failed. The thrown 42
    // has no what() to read, so a fixed text takes its place.
    const std::vector<Case> cases = {
        {"reported", [](TaskControl& c) { c.Fail("The server refused the login."); },
         "The server refused the login."},
        {"std exception", [](TaskControl&) { throw std::runtime_error("disk full"); }, "disk full"},
        {"other exception", [](TaskControl&) { throw 42; }, "an unknown error"},
        // A failure outranks a stop that came with it.
        {"failed while stopping",
         [](TaskControl& c) {
             c.RequestStop();
             throw std::runtime_error("connection lost");
         },
         "connection lost"},
    };
    for (const Case& c : cases) {
        // A new control for each case, so that no failure or stop is carried over from the one
        // before.
        TaskControl control;
        const TaskResult result = RunTask(c.task, control);
        EXPECT_EQ(result.End, TaskEnd::Failed) << c.name;
        EXPECT_EQ(result.Message, c.error) << c.name;
        EXPECT_TRUE(control.Failed()) << c.name;
    }
}

} // namespace
