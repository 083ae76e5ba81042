#include "datamanager/DataFileStore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "base/TaskControl.h"
#include "study/DataRecords.h"
#include "support/ChildProcess.h"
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

// Does something once, the first time the store waits for a lock, and then
// waits on.
class ActWhileWaiting : public LockWaiter {
public:
    explicit ActWhileWaiting(std::function<void()> act) : act_(std::move(act)) {}
    bool KeepWaiting(int) override {
        if (act_) std::exchange(act_, nullptr)();
        return true;
    }
    int QuietMilliseconds() const override { return 0; }

private:
    std::function<void()> act_;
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

// A received study's data file that is a link to a file outside its folder,
// or to another study's data file beside it, is read through the link, but no
// record write, append or compaction reaches that file.
TEST_F(DataFileStoreTest, ADataFileLinkedOutOfItsStudyIsOnlyRead) {
    const struct {
        const char* victim;
        const char* linked;
        const char* why;
    } cases[] = {
        {"outside/victim.dat", "../outside/victim.dat", "outside its folder"},
        {"study/Other.dat", "Other.dat", "a file of another study"},
        // A folder below that holds a study of the same name.
        {"study/2023/Satisfaction.dat", "2023/Satisfaction.dat", "a file of another study"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.victim);
        TempDir folder;
        const std::string victim = folder.Write(c.victim, "AAAA\r\nBBBB\r\n");
        folder.Write("study/2023/Satisfaction.cod", "that study's codebook\r\n");
        const std::string link = folder.File("study/Satisfaction.dat");
        std::filesystem::create_directories(folder.File("study"));
        std::filesystem::create_symlink(c.linked, link);
        const std::string refused = "Cannot write \"" + link + "\": it is a link to \"" +
                                    std::filesystem::canonical(victim).string() + "\", " + c.why +
                                    ". Nothing was changed.";
        const auto entries = std::distance(std::filesystem::directory_iterator(folder.File("study")),
                                           std::filesystem::directory_iterator());

        DataFileStore store;
        ASSERT_TRUE(store.Open(link)) << store.ErrorMessage();
        int32_t count = 0;
        ASSERT_TRUE(store.Count(6, count));
        EXPECT_EQ(count, 2);
        std::string text;
        int16_t end = 0;
        ASSERT_TRUE(store.Read(6, 2, text, end));
        EXPECT_EQ(text, "BBBB");

        int32_t number = 1;
        EXPECT_FALSE(store.Put(6, number, "ZZZZ", false));
        EXPECT_EQ(store.ErrorMessage(), refused);
        EXPECT_EQ(Errors().ErrorMessage, refused);
        EXPECT_FALSE(store.Put(6, number, "ZZZZ", true));
        EXPECT_EQ(store.ErrorMessage(), refused);
        int32_t eliminated = 0, kept = 0;
        EXPECT_FALSE(store.Compact(6, eliminated, kept));
        EXPECT_EQ(store.ErrorMessage(), refused);
        store.Close();

        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(victim, bytes));
        EXPECT_EQ(bytes, "AAAA\r\nBBBB\r\n");
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.File("study")),
                                std::filesystem::directory_iterator()),
                  entries);
    }
}

// A data file that is a second name (a hard link) of another study's file,
// as an archive unpacked beside it restores it, is read but never written in
// place; nor once a second name is given to it while it is open. The other
// file stays byte for byte.
TEST_F(DataFileStoreTest, ADataFileWithASecondNameIsOnlyRead) {
    for (const bool linkedWhileOpen : {false, true}) {
        SCOPED_TRACE(linkedWhileOpen ? "linked while open" : "linked before");
        TempDir folder;
        const std::string path = folder.Write("study/Satisfaction.dat", "AAAA\r\nBBBB\r\n");
        const std::string other = folder.File("study/Other.dat");
        if (!linkedWhileOpen) {
            ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
        }
        const std::string refused =
            "Cannot write \"" + path +
            "\" in place: it is a hard link, a file that has another name too (\"" + other +
            "\"), which would change with it. Nothing was changed.\r\n\r\nRemove that "
            "name (copy its file first if you need it), then try again.";
        DataFileStore store;
        ASSERT_TRUE(store.Open(path)) << store.ErrorMessage();
        if (linkedWhileOpen) {
            ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
        }
        std::string text;
        int16_t end = 0;
        ASSERT_TRUE(store.Read(6, 1, text, end));
        EXPECT_EQ(text, "AAAA");
        int32_t number = 1;
        EXPECT_FALSE(store.Put(6, number, "ZZZZ", false));
        EXPECT_EQ(store.ErrorMessage(), refused);
        number = 3;
        EXPECT_FALSE(store.Put(6, number, "ZZZZ", true));
        EXPECT_EQ(store.ErrorMessage(), refused);
        store.Close();
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(other, bytes));
        EXPECT_EQ(bytes, "AAAA\r\nBBBB\r\n");
    }
}

// A second name of the data file is decided on at each store: the message
// names it (beside the file, in a copy of the folder made as links, or not
// found), and once the user removes it the next store goes in, without the
// file being opened again.
TEST_F(DataFileStoreTest, ASecondNameRemovedLetsTheNextStoreIn) {
    const struct {
        const char* what;
        const char* other; // the second name, from the folder of the study's folder
        bool named;
    } cases[] = {
        {"beside it", "study/Other.dat", true},
        {"in a folder below", "study/versions/Satisfaction.dat", true},
        {"in a copy of the folder made as links", "copy/Satisfaction.dat", true},
        {"far away", "far/away/down/here/Satisfaction.dat", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        const std::string path = folder.Write("study/Satisfaction.dat", "AAAA\r\nBBBB\r\n");
        folder.Write("study/Satisfaction.cod", "codebook\r\n");
        const std::string other = folder.File(c.other);
        if (std::string(c.other).rfind("copy/", 0) == 0) {
            ASSERT_EQ(
                std::system(("cp -al '" + folder.File("study") + "' '" + folder.File("copy") + "'").c_str()),
                0);
        } else {
            std::filesystem::create_directories(ParentFolder(other));
            ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
        }
        DataFileStore store;
        ASSERT_TRUE(store.Open(path)) << store.ErrorMessage();
        int32_t number = 1;
        EXPECT_FALSE(store.Put(6, number, "ZZZZ", false));
        const std::string head =
            "Cannot write \"" + path + "\" in place: it is a hard link, a file that has another name too";
        if (c.named) {
            EXPECT_EQ(store.ErrorMessage(),
                      head + " (\"" + other +
                          "\"), which would change with it. Nothing was changed.\r\n\r\n"
                          "Remove that name (copy its file first if you need it), then try "
                          "again.");
        } else {
            EXPECT_EQ(
                store.ErrorMessage(),
                head + ", which would change with it. Nothing was changed.\r\n\r\nThe other name is not in "
                       "the study's folder or beside it. Remove it (copy its file first if you need it), "
                       "then try again.");
        }
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(other, bytes));
        EXPECT_EQ(bytes, "AAAA\r\nBBBB\r\n");

        // The user removes the other name, and tries again.
        ASSERT_EQ(unlink(other.c_str()), 0);
        number = 1;
        EXPECT_TRUE(store.Put(6, number, "ZZZZ", false)) << store.ErrorMessage();
        number = 0;
        EXPECT_TRUE(store.Put(6, number, "CCCC", true)) << store.ErrorMessage();
        EXPECT_EQ(number, 3);
        store.Close();
        ASSERT_TRUE(ReadWholeFile(path, bytes));
        EXPECT_EQ(bytes.substr(0, 19), std::string("ZZZZ\r\nBBBB\r\nCCCC\r\n") + kDataEndMark);
    }
}

// A store that waits for another copy's write lock while a new file is
// renamed into the data file's place goes to the file of the name: an
// appended record lands in the new file, and a rewrite is refused as the
// number may now stand for another case. The file the name left gets
// nothing. (The other copy's lock is held by the test, which renames the new
// file in while the store waits and then lets go.)
TEST_F(DataFileStoreTest, AStoreThatWaitedForTheLockGoesToTheFileOfTheName) {
    for (const bool append : {true, false}) {
        SCOPED_TRACE(append ? "appended" : "rewritten");
        TempDir folder;
        const std::string path = folder.Write("Study.dat", std::string("AAAA\r\nBBBB\r\n") + kDataEndMark);
        const std::string replacement = folder.Write("new.dat", std::string("XXXX\r\n") + kDataEndMark);
        // The old file, held open to be read after it lost its name.
        const int old = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(old, 0);
        DataFileStore store;
        ASSERT_TRUE(store.Open(path)) << store.ErrorMessage();
        OtherCopy other(path);
        ASSERT_TRUE(other.LockData());
        ActWhileWaiting waiter([&] {
            ASSERT_EQ(std::rename(replacement.c_str(), path.c_str()), 0);
            other.Release();
        });
        store.SetWaiter(&waiter);
        int32_t number = append ? 0 : 2;
        const bool stored = store.Put(6, number, "ZZZZ", append);
        std::string named;
        ASSERT_TRUE(ReadWholeFile(path, named));
        named = named.substr(0, named.find('\0'));
        std::string left(64, '\0');
        left.resize(static_cast<size_t>(std::max<ssize_t>(0, ::pread(old, left.data(), left.size(), 0))));
        ::close(old);
        left = left.substr(0, left.find('\0'));
        EXPECT_EQ(left, std::string("AAAA\r\nBBBB\r\n") + kDataEndMark) << "the file that lost its name";
        EXPECT_TRUE(store.Replaced());
        if (append) {
            EXPECT_TRUE(stored) << store.ErrorMessage();
            EXPECT_EQ(number, 2);
            EXPECT_EQ(named, std::string("XXXX\r\nZZZZ\r\n") + kDataEndMark);
        } else {
            EXPECT_FALSE(stored);
            EXPECT_EQ(store.ErrorMessage(),
                      "The data file was replaced by another program after this record was read.\r\n\r\nThe "
                      "record was not stored. Record 2 of the new file may hold another case.");
            EXPECT_EQ(named, std::string("XXXX\r\n") + kDataEndMark);
        }
    }
}

// A data file removed while the store has it open (before a store, or while
// the store waits for another copy's lock) is not made again: an appended
// record, a rewrite and a compaction are refused with why, and no file takes
// the name. The store goes on once the file is back.
TEST_F(DataFileStoreTest, ADataFileRemovedUnderTheStoreIsNotMadeAgain) {
    const std::string records = std::string("AAAA\r\n    \r\nBBBB\r\n") + kDataEndMark;
    enum class Step { Append, Rewrite, Compact };
    for (const Step step : {Step::Append, Step::Rewrite, Step::Compact}) {
        for (const bool whileWaiting : {false, true}) {
            SCOPED_TRACE(std::string(step == Step::Append    ? "appended"
                                     : step == Step::Rewrite ? "rewritten"
                                                             : "compacted") +
                         (whileWaiting ? ", removed while the lock is waited for" : ", removed before"));
            TempDir folder;
            const std::string path = folder.Write("Study.dat", records);
            DataFileStore store;
            ASSERT_TRUE(store.Open(path)) << store.ErrorMessage();
            OtherCopy other(path);
            ActWhileWaiting waiter([&] {
                ASSERT_EQ(::unlink(path.c_str()), 0);
                other.Release();
            });
            if (whileWaiting) {
                ASSERT_TRUE(other.LockData());
                store.SetWaiter(&waiter);
            } else {
                ASSERT_EQ(::unlink(path.c_str()), 0);
            }
            int32_t number = step == Step::Append ? 0 : 2;
            int32_t eliminated = 0, kept = 0;
            const bool done = step == Step::Compact ? store.Compact(6, eliminated, kept)
                                                    : store.Put(6, number, "ZZZZ", step == Step::Append);
            EXPECT_FALSE(done);
            EXPECT_EQ(store.ErrorMessage(),
                      "The data file was removed by another program while it was open. " +
                          std::string(step == Step::Compact
                                          ? "It was not compacted, and no new data file was made."
                                          : "The record was not stored, and no new data file was made.") +
                          "\r\n\r\n" + path);
            EXPECT_FALSE(std::filesystem::exists(path)) << "a new file was made";
            EXPECT_TRUE(folder.Entries().empty());

            // Put back, the file takes the next record.
            folder.Write("Study.dat", records);
            number = 0;
            ASSERT_TRUE(store.Put(6, number, "CCCC", true)) << store.ErrorMessage();
            EXPECT_EQ(number, 4);
        }
    }
    // A compaction of a file replaced since it was opened would put the old
    // file's records in the new one's place: refused, the new file kept.
    TempDir folder;
    const std::string path = folder.Write("Study.dat", records);
    DataFileStore store;
    ASSERT_TRUE(store.Open(path)) << store.ErrorMessage();
    const std::string replacement = std::string("XXXX\r\n    \r\n") + kDataEndMark;
    ASSERT_EQ(std::rename(folder.Write("new.dat", replacement).c_str(), path.c_str()), 0);
    int32_t eliminated = 0, kept = 0;
    EXPECT_FALSE(store.Compact(6, eliminated, kept));
    EXPECT_EQ(store.ErrorMessage(),
              "The data file was replaced by another program since it was opened; it was "
              "not compacted. Open it again to compact it.");
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, replacement);
}

// A data file that is a named pipe is refused when it is opened, saying
// what it is, and nothing waits on it (in a child given ten seconds).
TEST_F(DataFileStoreTest, ADataFileThatIsANamedPipeIsRefusedAtOnce) {
    const std::string path = dir.File("Satisfaction.dat");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const std::optional<std::string> out = OutputOfChild([&] {
        DataFileStore store;
        return store.Open(path) ? std::string("opened") : store.ErrorMessage();
    });
    ASSERT_TRUE(out) << "the open waited on the pipe";
    EXPECT_EQ(*out, "The data file cannot be opened.\r\n\r\n" + path + "\r\nCannot write \"" + path +
                        "\": it is a named pipe (FIFO), not a regular file. Nothing was changed.");
    EXPECT_TRUE(std::filesystem::is_fifo(path));
}

// A job's wait and a job's compaction: the wait is told in the job's status
// and ends with a stop; a compaction reports its progress, and a stop before
// the new file takes the name leaves the file as it was.
TEST_F(DataFileStoreTest, AJobsWaitAndCompactionStopWhenAsked) {
    std::string records;
    for (int i = 0; i < 10000; ++i)
        records += i % 2 == 0 ? "ABCD\r\n" : "    \r\n";
    const std::string path = dir.Write("Study.dat", records);
    DataFileStore store;
    ASSERT_TRUE(store.Open(path));
    OtherCopy other(path);
    ASSERT_TRUE(other.LockData());
    TaskControl control;
    std::vector<std::string> statuses;
    control.SetProgressCallback([&](const TaskProgress& progress) {
        if (statuses.empty() || statuses.back() != progress.Status) statuses.push_back(progress.Status);
        if (progress.Status == "Waiting for another user to finish with the data file...")
            control.RequestStop();
    });
    TaskLockWaiter waiter(control);
    store.SetWaiter(&waiter);
    int32_t eliminated = 0;
    int32_t kept = 0;
    EXPECT_FALSE(store.Compact(6, eliminated, kept, &control));
    EXPECT_TRUE(store.Cancelled());
    EXPECT_EQ(statuses,
              (std::vector<std::string>{"Waiting for another user to finish with the data file..."}));
    other.Release();

    // Stopped part way: the first report comes before any record is written.
    control.ClearStop();
    int64_t lastDone = -1;
    int64_t total = 0;
    control.SetProgressCallback([&](const TaskProgress& progress) {
        lastDone = progress.Done;
        total = progress.Total;
        if (progress.Done >= 4096) control.RequestStop();
    });
    EXPECT_FALSE(store.Compact(6, eliminated, kept, &control));
    EXPECT_TRUE(store.Cancelled());
    EXPECT_EQ(store.ErrorMessage(), "Stopped.");
    EXPECT_EQ(lastDone, 4096);
    EXPECT_EQ(total, 10000);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, records);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Study.dat"}));

    control.ClearStop();
    control.SetProgressCallback({});
    ASSERT_TRUE(store.Compact(6, eliminated, kept, &control)) << store.ErrorMessage();
    EXPECT_EQ(eliminated, 5000);
    EXPECT_EQ(kept, 5000);
}

} // namespace
