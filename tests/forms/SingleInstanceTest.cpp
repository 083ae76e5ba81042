#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QSignalSpy>
#include <QThread>
#include <atomic>

#include "WindowTest.h"
#include "base/SafeFile.h"
#include "forms/SingleInstance.h"
#include "support/TempDir.h"

namespace {

// A later start, as another process would make it: on a thread of its own,
// while this thread runs the first copy's events.
SingleInstance::Start StartLater(const QString& folder, const QString& file, int waitMilliseconds = 5000) {
    std::atomic<int> result{-1};
    QThread* thread = QThread::create([&] {
        SingleInstance later(folder);
        result = static_cast<int>(later.Acquire(file, waitMilliseconds));
    });
    thread->start();
    EXPECT_TRUE(WaitFor([&] { return thread->isFinished(); }, waitMilliseconds + 10000));
    thread->wait();
    delete thread;
    return static_cast<SingleInstance::Start>(result.load());
}

} // namespace

TEST(SingleInstance, ALaterStartHandsItsFileToTheRunningCopy) {
    TempDir dir;
    const QString folder = QString::fromStdString(dir.Path() + "/run");
    SingleInstance first(folder);
    ASSERT_EQ(first.Acquire({}), SingleInstance::Start::First);
    EXPECT_EQ(QFile::permissions(folder) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions())
        << "only the user may enter the folder";
    QSignalSpy handed(&first, &SingleInstance::fileHanded);

    EXPECT_EQ(StartLater(folder, QStringLiteral("/home/r/My Studies/Survey.cod")),
              SingleInstance::Start::HandedOver);
    ASSERT_TRUE(WaitFor([&] { return handed.count() == 1; }));
    EXPECT_EQ(handed.at(0).at(0).toString(), QStringLiteral("/home/r/My Studies/Survey.cod"));

    // A start without a file only asks the running copy to show itself.
    EXPECT_EQ(StartLater(folder, QString()), SingleInstance::Start::HandedOver);
    ASSERT_TRUE(WaitFor([&] { return handed.count() == 2; }));
    EXPECT_EQ(handed.at(1).at(0).toString(), QString());
}

// A copy that crashed leaves its lock and socket behind: the next start runs.
TEST(SingleInstance, AStaleLockDoesNotBlock) {
    TempDir dir;
    const QString folder = QString::fromStdString(dir.Path() + "/run");
    ASSERT_TRUE(QDir().mkpath(folder));
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0); // a process id that no longer runs
    dir.Write("run/orvalis.lock", std::to_string(child) + "\norvalis-tests\n\n");
    dir.Write("run/orvalis.socket", "left behind");
    SingleInstance next(folder);
    EXPECT_EQ(next.Acquire({}, 500), SingleInstance::Start::First);
    QSignalSpy handed(&next, &SingleInstance::fileHanded);
    EXPECT_EQ(StartLater(folder, QStringLiteral("/x/a.pro")), SingleInstance::Start::HandedOver);
    ASSERT_TRUE(WaitFor([&] { return handed.count() == 1; }));
}

// A running copy that holds the lock but does not answer: the later start
// gives up after its wait.
TEST(SingleInstance, ACopyThatDoesNotAnswerIsReported) {
    TempDir dir;
    const QString folder = QString::fromStdString(dir.Path() + "/run");
    ASSERT_TRUE(QDir().mkpath(folder));
    QLockFile held(folder + QStringLiteral("/orvalis.lock"));
    ASSERT_TRUE(held.tryLock(0));
    EXPECT_EQ(StartLater(folder, QStringLiteral("/x/a.cod"), 400), SingleInstance::Start::Unreachable);
}

TEST(SingleInstance, TheFolderFollowsOrvalisHome) {
    qputenv("ORVALIS_HOME", "/tmp/orvalis-home-test");
    EXPECT_EQ(SingleInstance::DefaultFolder(), QStringLiteral("/tmp/orvalis-home-test/run"));
    qunsetenv("ORVALIS_HOME");
    qputenv("XDG_RUNTIME_DIR", "/tmp");
    EXPECT_EQ(SingleInstance::DefaultFolder(), QStringLiteral("/tmp/orvalis"));
    qunsetenv("XDG_RUNTIME_DIR");
}
