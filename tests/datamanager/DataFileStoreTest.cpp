#include "datamanager/DataFileStore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "base/SafeFile.h"
#include "study/DataRecords.h"
#include "support/TempDir.h"
#include "support/state/ProgramState.h"

namespace {

// Answers from a function and counts the questions.
class ScriptedWaiter : public LockWaiter {
public:
    explicit ScriptedWaiter(std::function<bool(int)> answer) : answer_(std::move(answer)) {}
    bool KeepWaiting(int waited) override {
        ++asked;
        return answer_(waited);
    }
    int asked = 0;

private:
    std::function<bool(int)> answer_;
};

// Another copy's write lock on the data, through its own open of the file.
class OtherCopy {
public:
    explicit OtherCopy(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {}
    ~OtherCopy() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool LockData() { return Set(F_WRLCK); }
    bool Release() { return Set(F_UNLCK); }

private:
    bool Set(short type) {
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_len = static_cast<off_t>(kDataWriteLockLength);
        return ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
    }
    int fd_;
};

class DataFileStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { ResetProgramState(); }
    TempDir dir;
};

TEST_F(DataFileStoreTest, ContentionIsWaitedOutUntilTheUserCancels) {
    const std::string path = dir.Write("Study.dat", "");
    DataFileStore store;
    ASSERT_TRUE(store.Open(path));
    OtherCopy other(path);
    ASSERT_TRUE(other.LockData());

    ScriptedWaiter cancel([](int) { return false; });
    store.SetWaiter(&cancel);
    int32_t number = 0;
    EXPECT_FALSE(store.Put(6, number, "ABCD", true));
    EXPECT_TRUE(store.Cancelled());
    EXPECT_EQ(cancel.asked, 1);
    EXPECT_EQ(store.ErrorMessage(), kDataFileLockedMessage);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_TRUE(bytes.empty());

    // The other copy finishes while the user waits: the record goes in.
    ScriptedWaiter patient([&](int) {
        other.Release();
        return true;
    });
    store.SetWaiter(&patient);
    EXPECT_TRUE(store.Put(6, number, "ABCD", true)) << store.ErrorMessage();
    EXPECT_EQ(number, 1);
    EXPECT_GE(patient.asked, 1);
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes.substr(0, 7), std::string("ABCD\r\n") + kDataEndMark);
}

TEST_F(DataFileStoreTest, OtherFailuresAreReportedAtOnce) {
    // Every write to this device fails with "no space left".
    DataFileStore store;
    if (!store.Open("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    ScriptedWaiter waiter([](int) { return true; });
    store.SetWaiter(&waiter);
    int32_t number = 0;
    EXPECT_FALSE(store.Put(6, number, "ABCD", true));
    EXPECT_FALSE(store.Cancelled());
    EXPECT_EQ(waiter.asked, 0);
    EXPECT_NE(store.ErrorMessage().find("writing"), std::string::npos) << store.ErrorMessage();

    // A file that cannot be opened for writing.
    const std::string path = dir.Write("ReadOnly.dat", "");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    DataFileStore readOnly;
    if (::geteuid() != 0) {
        EXPECT_FALSE(readOnly.Open(path));
        EXPECT_NE(readOnly.ErrorMessage().find("cannot be opened"), std::string::npos);
    }
}

} // namespace
