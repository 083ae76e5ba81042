#pragma once
// The data file as the data manager keeps it open, with the lock protocol
// that lets several copies of the program, on one or more machines, key into
// one file at once:
// - every copy that has the file open holds a shared lock on the open mark
//   (kDataOpenMarkOffset, outside the data);
// - every write (in place or appended) is made under the write lock on the
//   data (bytes 0 to kDataWriteLockLength), taken before the records are
//   counted, so two copies appending at once get consecutive numbers;
// - compaction takes the write lock and an exclusive lock on the open mark,
//   which it gets only when no other copy has the file open; it writes a
//   unique temporary file in the same folder and renames it over the file;
// - before every write, and again once it holds the write lock, a copy checks
//   that its descriptor is still the file of that name and opens the new file
//   when it was replaced;
// - a file with a second name (a hard link) is not written in place, decided
//   at each write.
// Only contention is waited out: after a short time the waiter is asked,
// again and again, whether to go on waiting. Every other failure is reported
// at once through ErrorMessage(). Nothing waits for ever.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Asked while another copy holds a lock; false stops waiting.
class LockWaiter {
public:
    virtual ~LockWaiter() = default;
    virtual bool KeepWaiting(int waitedMilliseconds) = 0;
    // How long a lock is waited out before KeepWaiting is first asked.
    virtual int QuietMilliseconds() const;
};

// Waits for nothing: the step that meets another copy's lock fails at once
// with Cancelled() set, so a window's thread can hand the wait to a worker.
class NoLockWait : public LockWaiter {
public:
    bool KeepWaiting(int) override { return false; }
    int QuietMilliseconds() const override { return 0; }
};

class TaskControl;

// The wait of a job on a worker thread: told in the job's status while it
// lasts, ended by a stop request.
class TaskLockWaiter : public LockWaiter {
public:
    explicit TaskLockWaiter(TaskControl& control) : control_(control) {}
    bool KeepWaiting(int waitedMilliseconds) override;

private:
    TaskControl& control_;
    bool told_ = false;
};

class DataFileStore {
public:
    // How long contention is waited out before the waiter is asked; without a
    // waiter, how long it is waited out at all.
    static constexpr int kQuietWaitMilliseconds = 1500;
    static constexpr int kUnattendedWaitMilliseconds = 15000;

    DataFileStore() = default;
    ~DataFileStore();
    DataFileStore(const DataFileStore&) = delete;
    DataFileStore& operator=(const DataFileStore&) = delete;

    void SetWaiter(LockWaiter* waiter) { waiter_ = waiter; }

    // Opens (creating an empty file when there is none) for reading and
    // writing, and marks it open for the other copies. A link that leads out
    // of its folder is opened for reading only; Put and Compact refuse. A file
    // with a second name is refused by each Put while the name is there.
    bool Open(const std::string& path);
    void Close();
    // Takes the file `other` has open (closing its own first); `other` is
    // left closed. A store opened on a worker is handed to the window so.
    void Adopt(DataFileStore& other);
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }
    int Descriptor() const { return fd_; }

    bool Count(int32_t recordLength, int32_t& count);
    // Record n without its CR LF; endFlag 1 when there is no record n.
    bool Read(int32_t recordLength, int32_t recordNumber, std::string& text, int16_t& endFlag);
    // Writes a record's text (L - 2 bytes): in place as record recordNumber,
    // or appended (its number handed back in recordNumber) when append is set.
    // A rewrite into a file that was replaced since it was opened is refused
    // (Replaced() tells), as the number may now stand for another record.
    // A file removed since it was opened is refused and not made again.
    bool Put(int32_t recordLength, int32_t& recordNumber, std::string_view text, bool append);
    // Removes the blank records; refused while another copy has the file open.
    // The store is open on the new file afterwards. `control` gets the
    // progress (records written of the records) and may stop it before the
    // new file takes the name: the file is then left as it was and
    // Cancelled() tells.
    bool Compact(int32_t recordLength, int32_t& eliminated, int32_t& kept, TaskControl* control = nullptr);

    const std::string& ErrorMessage() const { return error_; }
    bool Cancelled() const { return cancelled_; }
    bool Replaced() const { return replaced_; }

private:
    bool Fail(std::string message);
    // Opens path_; `create` makes an empty file where there is none (the
    // first open only: a file removed under the store is not made again).
    bool OpenFile(bool create);
    // Whether the file's name is gone (removed under the store).
    bool Removed() const;
    std::string RemovedMessage(std::string_view notDone) const;
    // Takes a lock, waiting out contention (asking the waiter).
    bool Acquire(short type, int64_t start, int64_t length);
    bool TryLock(short type, int64_t start, int64_t length, bool& busy);
    void Unlock(int64_t start, int64_t length);
    bool StillCurrent();
    // Why the open file may not be written in place now: it has another
    // name too, which the message names with the way out; empty when not.
    std::string SecondNameRefusal() const;
    // Runs a record operation of the block layer, waiting out its lock refusals.
    bool WithRetry(const std::function<bool()>& operation);

    std::string path_;
    int fd_ = -1;
    LockWaiter* waiter_ = nullptr;
    std::string error_;
    // Why the file may be read but not written (a link out of its folder).
    std::string writeRefusal_;
    bool cancelled_ = false;
    bool replaced_ = false;
};
