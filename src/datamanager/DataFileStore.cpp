#include "datamanager/DataFileStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "base/TaskControl.h"
#include "datamanager/EntryRules.h"
#include "study/DataRecords.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";

std::string SystemText(int error) {
    return std::system_category().message(error);
}

bool ReadAt(int fd, char* into, size_t length, int64_t offset, size_t& got) {
    got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, into + got, length - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

DataFileStore::~DataFileStore() {
    Close();
}

bool DataFileStore::Fail(std::string message) {
    error_ = std::move(message);
    Errors().ErrorFlag = -1;
    Errors().ErrorMessage = error_;
    return false;
}

bool DataFileStore::TryLock(short type, int64_t start, int64_t length, bool& busy) {
    busy = false;
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(start);
    lock.l_len = static_cast<off_t>(length);
    for (;;) {
        if (::fcntl(fd_, F_OFD_SETLK, &lock) == 0) return true;
        const int error = errno;
        if (error == EINTR) continue;
        // A file system without record locks: the file is used unlocked, as
        // the block layer does.
        if (error == ENOLCK || error == EINVAL || error == EOPNOTSUPP) return true;
        if (error == EAGAIN || error == EACCES) {
            busy = true;
            return false;
        }
        return Fail("The data file cannot be locked." + std::string(kCrLf) + std::string(kCrLf) +
                    SystemText(error));
    }
}

void DataFileStore::Unlock(int64_t start, int64_t length) {
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(start);
    lock.l_len = static_cast<off_t>(length);
    while (::fcntl(fd_, F_OFD_SETLK, &lock) != 0 && errno == EINTR) {
    }
}

bool DataFileStore::Acquire(short type, int64_t start, int64_t length) {
    const auto began = std::chrono::steady_clock::now();
    for (;;) {
        bool busy = false;
        if (TryLock(type, start, length, busy)) return true;
        if (!busy) return false;
        const int waited = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began)
                .count());
        if (waited >= (waiter_ != nullptr ? waiter_->QuietMilliseconds() : kQuietWaitMilliseconds)) {
            const bool goOn =
                waiter_ != nullptr ? waiter_->KeepWaiting(waited) : waited < kUnattendedWaitMilliseconds;
            if (!goOn) {
                cancelled_ = true;
                return Fail(std::string(kDataFileLockedMessage));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool DataFileStore::OpenFile(bool create) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        // A data file that is a link out of the study's folder, or to
        // another study's file, is read through it but never written: every
        // write is refused with why. A file with a second name is refused
        // by each store while it has it (Put).
        std::string target;
        const FileResult writable = ResolveWriteTarget(path_, target);
        writeRefusal_ = writable ? std::string() : writable.Message;
        // A named pipe or a device is refused before anything waits on it.
        int error = 0;
        const FileResult opened =
            writable
                ? OpenRegularFile(target, O_RDWR | (create ? O_CREAT : 0) | O_NOFOLLOW, fd_, 0666, &error)
                : OpenRegularFile(path_, O_RDONLY, fd_, 0, &error);
        if (!opened) {
            fd_ = -1;
            return Fail("The data file cannot be opened." + std::string(kCrLf) + std::string(kCrLf) + path_ +
                        std::string(kCrLf) + (error != 0 ? SystemText(error) : opened.Message));
        }
        if (!Acquire(F_RDLCK, kDataOpenMarkOffset, 1)) {
            ::close(fd_);
            fd_ = -1;
            return false;
        }
        // A compaction may have replaced the file while this copy waited.
        if (StillCurrent()) return true;
        ::close(fd_);
        fd_ = -1;
    }
    return Fail("The data file keeps being replaced by another program; it was not opened.");
}

bool DataFileStore::Open(const std::string& path) {
    Close();
    path_ = path;
    error_.clear();
    cancelled_ = false;
    replaced_ = false;
    return OpenFile(true);
}

void DataFileStore::Adopt(DataFileStore& other) {
    if (&other == this) return;
    Close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = other.path_;
    writeRefusal_ = other.writeRefusal_;
    error_.clear();
    cancelled_ = false;
    replaced_ = false;
}

int LockWaiter::QuietMilliseconds() const {
    return DataFileStore::kQuietWaitMilliseconds;
}

bool TaskLockWaiter::KeepWaiting(int) {
    if (!told_) {
        control_.ReportStatus("Waiting for another user to finish with the data file...");
        told_ = true;
    }
    return !control_.StopRequested();
}

void DataFileStore::Close() {
    if (fd_ >= 0) ::close(fd_); // releases every lock of this descriptor
    fd_ = -1;
}

namespace {

// Up to `most` other names of the file `file` (the one named `own`): in its
// folder and the folders below, and in the folders beside it and below them
// (a copy of the study's folder made as links), links not followed and
// within one disk. A bounded look: a name elsewhere is not found.
std::vector<std::string> OtherNamesOf(const struct stat& file, const std::string& own, size_t most) {
    constexpr size_t kEntriesLooked = 20000;
    std::vector<std::string> found;
    size_t looked = 0;
    std::vector<std::pair<dev_t, ino_t>> seen;
    std::vector<std::pair<std::string, int>> folders; // folder, how deep below it to look
    const std::string folder = ParentFolder(own);
    folders.emplace_back(folder, 1);
    if (const std::string above = ParentFolder(folder); !above.empty() && above != folder)
        folders.emplace_back(above, 2);
    for (size_t next = 0; next < folders.size() && found.size() < most && looked < kEntriesLooked; ++next) {
        const auto [path, depth] = folders[next];
        const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (dir < 0) continue;
        struct stat self {};
        if (::fstat(dir, &self) != 0 || self.st_dev != file.st_dev ||
            std::find(seen.begin(), seen.end(), std::pair(self.st_dev, self.st_ino)) != seen.end()) {
            ::close(dir);
            continue;
        }
        seen.emplace_back(self.st_dev, self.st_ino);
        DIR* list = ::fdopendir(dir);
        if (list == nullptr) {
            ::close(dir);
            continue;
        }
        while (const dirent* entry = ::readdir(list)) {
            if (++looked > kEntriesLooked || found.size() >= most) break;
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            struct stat st {};
            if (::fstatat(::dirfd(list), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            const std::string full = JoinPath(path, name);
            if (S_ISDIR(st.st_mode)) {
                if (depth > 0) folders.emplace_back(full, depth - 1);
            } else if (st.st_dev == file.st_dev && st.st_ino == file.st_ino && full != own) {
                found.push_back(full);
            }
        }
        ::closedir(list);
    }
    return found;
}

} // namespace

std::string DataFileStore::SecondNameRefusal() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return "Cannot write \"" + path_ + "\": " + SystemText(errno) + ". Nothing was changed.";
    if (st.st_nlink <= 1) return {};
    std::string own = path_;
    if (char* real = ::realpath(path_.c_str(), nullptr)) {
        own = real;
        std::free(real);
    }
    const std::vector<std::string> others = OtherNamesOf(st, own, 3);
    if (others.empty())
        return "Cannot write \"" + path_ +
               "\" in place: it is a hard link, a file that has another name too, which would change with "
               "it. Nothing was changed." +
               std::string(kCrLf) + std::string(kCrLf) +
               "The other name is not in the study's folder or beside it. Remove it (copy its file first if "
               "you need it), then try again.";
    std::string names;
    for (size_t i = 0; i < others.size(); ++i)
        names += (i == 0 ? "" : i + 1 == others.size() ? " and " : ", ") + ("\"" + others[i] + "\"");
    const bool more = st.st_nlink > others.size() + 1;
    const bool one = others.size() == 1 && !more;
    return "Cannot write \"" + path_ + "\" in place: it is a hard link, a file that has another name too (" +
           names + (more ? " and more" : "") + "), which would change with it. Nothing was changed." +
           std::string(kCrLf) + std::string(kCrLf) + "Remove " + (one ? "that name" : "those names") +
           " (copy " + (one ? "its" : "their") + " file first if you need it), then try again.";
}

std::string DataFileStore::RemovedMessage(std::string_view notDone) const {
    return "The data file was removed by another program while it was open. " + std::string(notDone) +
           std::string(kCrLf) + std::string(kCrLf) + path_;
}

bool DataFileStore::Removed() const {
    struct stat named {};
    return ::stat(path_.c_str(), &named) != 0 && errno == ENOENT;
}

bool DataFileStore::StillCurrent() {
    struct stat mine {};
    struct stat named {};
    if (::fstat(fd_, &mine) != 0) return false;
    if (::stat(path_.c_str(), &named) != 0) return false;
    return mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

bool DataFileStore::WithRetry(const std::function<bool()>& operation) {
    error_.clear();
    cancelled_ = false;
    if (fd_ < 0) return Fail("No data file is open.");
    const auto began = std::chrono::steady_clock::now();
    for (;;) {
        if (operation()) return true;
        if (Errors().ErrorMessage != kDataFileLockedMessage) return Fail(Errors().ErrorMessage);
        const int waited = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began)
                .count());
        const bool goOn =
            waiter_ != nullptr ? waiter_->KeepWaiting(waited) : waited < kUnattendedWaitMilliseconds;
        if (!goOn) {
            cancelled_ = true;
            return Fail(std::string(kDataFileLockedMessage));
        }
    }
}

bool DataFileStore::Count(int32_t recordLength, int32_t& count) {
    return WithRetry([&] { return CountDataRecords(fd_, recordLength, count); });
}

bool DataFileStore::Read(int32_t recordLength, int32_t recordNumber, std::string& text, int16_t& endFlag) {
    return WithRetry([&] { return ReadDataRecord(fd_, recordLength, recordNumber, text, endFlag); });
}

bool DataFileStore::Put(int32_t recordLength, int32_t& recordNumber, std::string_view text, bool append) {
    error_.clear();
    cancelled_ = false;
    replaced_ = false;
    if (fd_ < 0) return Fail("No data file is open.");
    if (!writeRefusal_.empty()) return Fail(writeRefusal_);
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!StillCurrent()) {
            // A file removed under the store is not made again: a record
            // stored into a new empty file would be record 1 of a study that
            // lost all the others.
            if (Removed())
                return Fail(RemovedMessage("The record was not stored, and no new data file was made."));
            replaced_ = true;
            Close();
            if (!OpenFile(false)) return false;
            if (!append) {
                return Fail("The data file was replaced by another program after this record was read." +
                            std::string(kCrLf) + std::string(kCrLf) + "The record was not stored. Record" +
                            Str(recordNumber) + " of the new file may hold another case.");
            }
            if (!writeRefusal_.empty()) return Fail(writeRefusal_);
        }
        if (!Acquire(F_WRLCK, 0, kDataWriteLockLength)) return false;
        // The file may have been replaced while the lock was waited for: the
        // record goes to the file of the name, never to the one it left.
        if (!StillCurrent()) {
            Unlock(0, kDataWriteLockLength);
            continue;
        }
        // Decided at each store: a second name given to the file since it
        // was opened refuses it, one removed since no longer does.
        if (const std::string other = SecondNameRefusal(); !other.empty()) {
            Unlock(0, kDataWriteLockLength);
            return Fail(other);
        }
        // The block layer takes the same lock again (this descriptor already
        // holds it) and releases it when the record is written.
        const bool ok = PutDataRecord(fd_, recordLength, recordNumber, text, append ? 1 : 0);
        Unlock(0, kDataWriteLockLength);
        if (!ok) return Fail(Errors().ErrorMessage);
        return true;
    }
    return Fail("The data file keeps being replaced by another program; the record was not stored.");
}

bool DataFileStore::Compact(int32_t recordLength, int32_t& eliminated, int32_t& kept, TaskControl* control) {
    eliminated = 0;
    kept = 0;
    error_.clear();
    cancelled_ = false;
    if (fd_ < 0) return Fail("No data file is open.");
    if (recordLength < 2) return Fail("The data file has no records to compact.");
    if (!writeRefusal_.empty()) return Fail(writeRefusal_);
    if (!Acquire(F_WRLCK, 0, kDataWriteLockLength)) return false;
    bool busy = false;
    if (!TryLock(F_WRLCK, kDataOpenMarkOffset, 1, busy)) {
        Unlock(0, kDataWriteLockLength);
        if (busy) {
            // Back to the shared mark this copy holds while the file is open.
            bool ignored = false;
            TryLock(F_RDLCK, kDataOpenMarkOffset, 1, ignored);
            return Fail("The data file cannot be compacted while other users have it open.");
        }
        return false;
    }
    auto release = [&] {
        Unlock(0, kDataWriteLockLength);
        bool ignored = false;
        TryLock(F_RDLCK, kDataOpenMarkOffset, 1, ignored);
    };
    // The compacted records take the name: they must be of the file that has
    // it, and a file removed under the store is not made again.
    if (!StillCurrent()) {
        release();
        if (Removed()) return Fail(RemovedMessage("It was not compacted, and no new data file was made."));
        return Fail(
            "The data file was replaced by another program since it was opened; it was not compacted. "
            "Open it again to compact it.");
    }
    // The records are read here directly: the block layer's own read locks
    // would give up parts of the write lock this descriptor holds.
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        release();
        return Fail("The data file cannot be read." + std::string(kCrLf) + SystemText(errno));
    }
    std::string data(static_cast<size_t>(info.st_size), '\0');
    size_t got = 0;
    if (!ReadAt(fd_, data.data(), data.size(), 0, got)) {
        const int error = errno;
        release();
        return Fail("The data file cannot be read." + std::string(kCrLf) + SystemText(error));
    }
    data.resize(got);
    // The end of the data as the record count finds it: the first end mark of
    // the last block, else its last line feed.
    const int64_t size = static_cast<int64_t>(data.size());
    const int64_t lastBlockStart = size == 0 ? 0 : (size - 1) / kDataBlockSize * kDataBlockSize;
    const std::string_view lastBlock = std::string_view(data).substr(static_cast<size_t>(lastBlockStart));
    int64_t end = 0;
    const size_t mark = lastBlock.find(kDataEndMark);
    if (mark != std::string_view::npos) {
        end = lastBlockStart + static_cast<int64_t>(mark);
    } else {
        const size_t lineFeed = lastBlock.rfind('\n');
        end = lineFeed == std::string_view::npos ? lastBlockStart
                                                 : lastBlockStart + static_cast<int64_t>(lineFeed) + 1;
    }
    const int64_t count = end / recordLength;

    SafeFileWriter writer;
    FileResult result = writer.Open(path_);
    bool stopped = false;
    for (int64_t i = 0; result && i < count; ++i) {
        if (control != nullptr && (i & 4095) == 0) {
            control->ReportProgress(i, count);
            if (control->StopRequested()) {
                stopped = true;
                break;
            }
        }
        std::string_view record = std::string_view(data).substr(static_cast<size_t>(i * recordLength));
        const size_t cr = record.find('\r');
        const size_t stop = std::min({cr, record.find(kDataEndMark), record.size()});
        record = record.substr(0, stop);
        if (IsBlankRecord(record, recordLength)) {
            ++eliminated;
            continue;
        }
        ++kept;
        result = writer.Write(record);
        if (result) result = writer.Write(kCrLf);
    }
    if (stopped) {
        writer.Abort();
        release();
        eliminated = 0;
        kept = 0;
        cancelled_ = true;
        return Fail("Stopped.");
    }
    if (result) result = writer.Write(std::string_view(&kDataEndMark, 1));
    if (result) result = writer.Commit();
    if (!result) {
        writer.Abort();
        release();
        eliminated = 0;
        kept = 0;
        return Fail("The data file could not be compacted; it was left as it was." + std::string(kCrLf) +
                    std::string(kCrLf) + result.Message);
    }
    Close();
    return OpenFile(false);
}
