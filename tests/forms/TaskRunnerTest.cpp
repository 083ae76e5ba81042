/*
 * Runs jobs through a TaskRunner and checks what reaches the thread of the QApplication: progress,
 * the end, errors and questions. Most tests take one path: Start gets a work function and a Record
 * callback, Watch puts progress into the same Delivered, and WaitFor turns the event loop until
 * the callback sets done. Nothing queued for this thread can arrive until the loop turns, and
 * several tests build on that. Flags that the worker shares with the test are atomics, while
 * Delivered is plain because its writers are expected on this thread.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <atomic>
#include <stdexcept>
#include <vector>

#include "WindowTest.h"
#include "base/Platform.h"
#include "forms/TaskRunner.h"

namespace {

// True on the thread the QApplication lives in, whichever thread asks. It needs a QApplication,
// since instance() is dereferenced.
bool OnThisThread() {
    return QThread::currentThread() == QApplication::instance()->thread();
}

// What a runner delivered, and on which thread.
struct Delivered {
    bool done = false;
    bool onUiThread = false;
    TaskResult result;
    std::vector<qint64> progress;
    // Starts true because Watch ands each report into it: one report on a wrong thread makes it
    // false for good. Without a report it stays true, so a test must also check that progress is
    // not empty.
    bool progressOnUiThread = true;
    QString status;
};

// The runner is also the context object, so the lambda runs on the runner's thread and the
// connection ends with the runner. The total is ignored, and status keeps only the text of the
// latest signal.
void Watch(TaskRunner& runner, Delivered& delivered) {
    QObject::connect(&runner, &TaskRunner::progressChanged, &runner,
                     [&delivered](qint64 done, qint64, const QString& status) {
                         delivered.progress.push_back(done);
                         delivered.progressOnUiThread = delivered.progressOnUiThread && OnThisThread();
                         delivered.status = status;
                     });
}

// The callback keeps a reference, so delivered has to be there still when the job ends.
TaskRunner::Done Record(Delivered& delivered) {
    return [&delivered](const TaskResult& result) {
        delivered.done = true;
        delivered.onUiThread = OnThisThread();
        delivered.result = result;
    };
}

TEST(TaskRunner, ProgressAndTheEndArriveOnTheWindowsThread) {
    TaskRunner runner;
    Delivered delivered;
    Watch(runner, delivered);
    std::atomic<bool> ranOnWorker{false};
    ASSERT_TRUE(runner.Start(
        [&](TaskControl& control) {
            ranOnWorker = !OnThisThread();
            control.ReportStatus("Importing");
            for (int i = 1; i <= 5; ++i)
                control.ReportProgress(i, 5);
        },
        Record(delivered)));
    // The worker may be through already, but no event has been handled since Start, so this
    // expects Running to hold until the end has been delivered.
    EXPECT_TRUE(runner.Running());
    ASSERT_TRUE(WaitFor([&] { return delivered.done; }));
    EXPECT_TRUE(ranOnWorker);
    EXPECT_TRUE(delivered.onUiThread);
    EXPECT_EQ(delivered.result.End, TaskEnd::Completed);
    // Reports that come faster than the window takes them are merged, but the
    // last one always arrives, before the end.
    ASSERT_FALSE(delivered.progress.empty());
    EXPECT_EQ(delivered.progress.back(), 5);
    // Each signal overwrites status, so the progress reports made after ReportStatus must still
    // carry its text.
    EXPECT_EQ(delivered.status, QStringLiteral("Importing"));
    EXPECT_TRUE(delivered.progressOnUiThread);
    EXPECT_FALSE(runner.Running());
}

TEST(TaskRunner, TheStopButtonStopsTheJob) {
    QMainWindow window;
    window.show();
    TaskRunner runner;
    Delivered delivered;
    Watch(runner, delivered);
    ASSERT_TRUE(runner.Start(
        [](TaskControl& control) {
            // This job has no end of its own, so only a stop request can finish it. The reported
            // value runs 1, 2 up to 99, then 0 again, and stays below the total of 100.
            int64_t step = 0;
            while (!control.StopRequested()) {
                control.ReportProgress(++step % 100, 100);
                QThread::yieldCurrentThread();
            }
        },
        Record(delivered)));
    runner.ShowProgress(&window, QStringLiteral("Sending"));
    auto* dialog = window.findChild<QProgressDialog*>(QStringLiteral("TaskProgress"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !delivered.progress.empty(); }));
    SaveScreenshot(dialog, QStringLiteral("task-progress"));
    // A second job waits for the first.
    EXPECT_FALSE(runner.Start([](TaskControl&) {}, Record(delivered)));
    QPushButton* stop = nullptr;
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Stop")) stop = button;
    ASSERT_NE(stop, nullptr);
    stop->click();
    ASSERT_TRUE(WaitFor([&] { return delivered.done; }));
    EXPECT_EQ(delivered.result.End, TaskEnd::Stopped);
    // The progress window goes with the job.
    EXPECT_TRUE(WaitFor([&] { return window.findChild<QProgressDialog*>() == nullptr; }));
}

// A progress window that comes up after the job said what it does (a slow
// job gets one after a moment) says it too, not only the window's title; one
// closed before the end goes at once, and the next job starts without the
// last one's words.
TEST(TaskRunner, TheProgressWindowSaysWhatTheJobSaidBeforeItAndCanCloseEarly) {
    QMainWindow window;
    window.show();
    TaskRunner runner;
    Delivered delivered;
    Watch(runner, delivered);
    std::atomic<bool> go{false};
    ASSERT_TRUE(runner.Start(
        [&](TaskControl& control) {
            control.ReportStatus("Reading /tmp/results/big.rtf");
            while (!go && !control.StopRequested())
                QThread::yieldCurrentThread();
        },
        Record(delivered)));
    // Once the status has come through on this thread, the window below is sure to be opened after
    // the job spoke.
    ASSERT_TRUE(WaitFor([&] { return !delivered.status.isEmpty(); }));
    runner.ShowProgress(&window, QStringLiteral("Results"));
    auto* dialog = window.findChild<QProgressDialog*>(QStringLiteral("TaskProgress"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Results"));
    EXPECT_EQ(dialog->labelText(), QStringLiteral("Reading /tmp/results/big.rtf"));
    runner.CloseProgress();
    // The dialog is still read after CloseProgress, so closing may hide it at once but must not
    // delete it before events run.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(runner.Running());
    go = true;
    ASSERT_TRUE(WaitFor([&] { return delivered.done; }));

    // Without a fresh Delivered, done would still be true and the next wait would return at once.
    // Watch refers to the same object, so it needs no second call.
    delivered = Delivered{};
    go = false;
    ASSERT_TRUE(runner.Start(
        [&](TaskControl& control) {
            while (!go && !control.StopRequested())
                QThread::yieldCurrentThread();
        },
        Record(delivered)));
    runner.ShowProgress(&window, QStringLiteral("Saving"));
    dialog = window.findChild<QProgressDialog*>(QStringLiteral("TaskProgress"));
    ASSERT_NE(dialog, nullptr);
    // This job reports no status, so the label shows the title given to ShowProgress and not the
    // text of the job before.
    EXPECT_EQ(dialog->labelText(), QStringLiteral("Saving"));
    go = true;
    ASSERT_TRUE(WaitFor([&] { return delivered.done; }));
}

TEST(TaskRunner, AnExceptionOnTheWorkerBecomesTheJobsError) {
    struct Case {
        const char* name;
        // Each case calls Start with another kind of work function, behind one signature, so the
        // loop below can treat them alike.
        std::function<bool(TaskRunner&, TaskRunner::Done)> start;
        // The text expected in the result's Message. For bad_alloc it is taken from what(), as the
        // wording belongs to the standard library in use.
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a job of its TaskControl",
         [](TaskRunner& runner, TaskRunner::Done done) {
             return runner.Start(
                 [](TaskControl&) -> void { throw std::runtime_error("the archive is damaged"); },
                 std::move(done));
         },
         "the archive is damaged"},
        {"a plain work function",
         [](TaskRunner& runner, TaskRunner::Done done) {
             // The return type has to be written out: a body that only throws would otherwise make
             // the lambda return void.
             return runner.Start([]() -> TaskResult { throw std::bad_alloc(); }, [] {}, std::move(done));
         },
         std::bad_alloc().what()},
    };
    for (const Case& c : cases) {
        TaskRunner runner;
        Delivered delivered;
        ASSERT_TRUE(c.start(runner, Record(delivered))) << c.name;
        ASSERT_TRUE(WaitFor([&] { return delivered.done; })) << c.name;
        EXPECT_EQ(delivered.result.End, TaskEnd::Failed) << c.name;
        EXPECT_EQ(delivered.result.Message, c.error) << c.name;
        // The runner takes the next job.
        Delivered next;
        ASSERT_TRUE(runner.Start([](TaskControl&) {}, Record(next))) << c.name;
        ASSERT_TRUE(WaitFor([&] { return next.done; })) << c.name;
        // Completed here shows that the failure before it does not stick to the runner.
        EXPECT_EQ(next.result.End, TaskEnd::Completed) << c.name;
    }
}

TEST(TaskRunner, ClosingWithAJobRunningStopsItAndWaits) {
    std::atomic<bool> stopped{false};
    bool delivered = false;
    {
        TaskRunner runner;
        std::atomic<bool> started{false};
        ASSERT_TRUE(runner.Start(
            [&](TaskControl& control) {
                started = true;
                while (!control.StopRequested())
                    QThread::yieldCurrentThread();
                // Set after the loop has seen the stop request, so finding it true behind the
                // closing brace shows that the destructor waited for the worker.
                stopped = true;
            },
            [&](const TaskResult&) { delivered = true; }));
        // Makes sure the destructor meets a job at work and not one that has yet to begin.
        ASSERT_TRUE(WaitFor([&] { return started.load(); }));
    }
    EXPECT_TRUE(stopped);
    // An end still waiting in the queue would be delivered by this call and show up in the next
    // check.
    QApplication::processEvents();
    EXPECT_FALSE(delivered);
}

TEST(TaskRunner, AQuestionOnTheWindowsThreadIsAnsweredOrGivenUpWhenTheWindowCloses) {
    // Answered: the worker waits for the window's thread and goes on.
    {
        TaskRunner runner;
        Delivered delivered;
        bool askedOnUiThread = false;
        std::atomic<bool> answered{false};
        ASSERT_TRUE(runner.Start(
            [&](TaskControl&) {
                answered = runner.RunOnWindowThread([&] { askedOnUiThread = OnThisThread(); });
            },
            Record(delivered)));
        // This wait turns the loop for both the question and the end; the worker is held in
        // RunOnWindowThread until the question has been run.
        ASSERT_TRUE(WaitFor([&] { return delivered.done; }));
        EXPECT_TRUE(answered);
        EXPECT_TRUE(askedOnUiThread);
    }
    // The window goes while its worker waits on a question that has not been
    // shown yet: the wait ends (no hang) and the question is never run.
    std::atomic<bool> asking{false};
    // Starts true so that only a false return from RunOnWindowThread can satisfy the check after
    // the scope.
    std::atomic<bool> answered{true};
    bool ran = false;
    {
        TaskRunner runner;
        ASSERT_TRUE(runner.Start(
            [&](TaskControl&) {
                asking = true;
                answered = runner.RunOnWindowThread([&] { ran = true; });
            },
            [](const TaskResult&) {}));
        // Spins without handling events on purpose: WaitFor would run the question and leave
        // nothing to give up. The flag is set just before the call, hence the short sleep that
        // follows.
        while (!asking)
            QThread::yieldCurrentThread();
        QThread::msleep(20); // the question is queued for this thread, not yet run
    }
    EXPECT_FALSE(answered);
    QApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST(TaskRunner, AJobsErrorsAndMessagesStayInItsOwnChannels) {
    // Clears what earlier tests left in this thread's channels, or the checks for 0 and empty text
    // at the end would prove nothing.
    ResetMessageChannels();
    TaskRunner runner;
    Delivered delivered;
    std::atomic<bool> jobSawItsOwn{false};
    ASSERT_TRUE(runner.Start(
        [&](TaskControl&) {
            Errors().ErrorFlag = -1;
            Errors().ErrorMessage = "the server said no";
            Messages().MessageText = "from the worker";
            jobSawItsOwn = Errors().ErrorMessage == "the server said no";
        },
        Record(delivered)));
    ASSERT_TRUE(WaitFor([&] { return delivered.done; }));
    EXPECT_TRUE(jobSawItsOwn);
    // The same calls as in the job, now made on the window's thread, have to reach other channels
    // than the ones the worker filled.
    EXPECT_EQ(Errors().ErrorFlag, 0);
    EXPECT_EQ(Errors().ErrorMessage, "");
    EXPECT_EQ(Messages().MessageText, "");
}

TEST(TaskRunner, ControlsAreDisabledWhileTheJobRuns) {
    QWidget window;
    auto* input = new QPushButton(QStringLiteral("Input"), &window);
    auto* alreadyOff = new QPushButton(QStringLiteral("Off"), &window);
    alreadyOff->setEnabled(false);
    TaskRunner runner;
    Delivered delivered;
    std::atomic<bool> go{false};
    // Taken inside the end callback, because a look after the wait could not tell whether the
    // controls came back before or after the end was delivered.
    bool enabledAtTheEnd = false;
    ASSERT_TRUE(runner.Start(
        [&](TaskControl&) {
            while (!go)
                QThread::yieldCurrentThread();
        },
        [&](const TaskResult&) {
            enabledAtTheEnd = input->isEnabled();
            delivered.done = true;
        }));
    // The job is held by go, so it cannot end before the controls are handed over. The list
    // includes one that is already off, to see that its state is restored and not simply switched
    // on.
    runner.DisableWhileRunning({input, alreadyOff});
    EXPECT_FALSE(input->isEnabled());
    go = true;
    ASSERT_TRUE(WaitFor([&] { return delivered.done; }));
    EXPECT_TRUE(enabledAtTheEnd) << "enabled again before the end is delivered";
    EXPECT_FALSE(alreadyOff->isEnabled()) << "a control that was off stays off";
}

} // namespace
