#include "study/DataRecords.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "base/NumberText.h"
#include "base/Platform.h"
#include "base/ThreadBound.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr char kCr = 13;
constexpr char kLf = 10;

DataBlockState& StateInstance() {
    static DataBlockState state;
    return state;
}

char* Buffer() {
    return DataBlocks().DataBlockBuffer.data();
}

bool Fail(std::string message) {
    ErrorChannel& errors = Errors();
    errors.ErrorFlag = -1;
    errors.ErrorMessage = std::move(message);
    return false;
}

bool FailIo(const char* what, int error) {
    return Fail(std::string("An error occurred while ") + what + " the data file." + std::string(kCrLf) +
                std::string(kCrLf) + std::system_category().message(error));
}

int64_t BlockOffset(int64_t block) {
    return (block - 1) * kDataBlockSize;
}

// Where record k starts: its block (from 1) and its position in that block (from 1).
struct RecordPlace {
    int64_t offset = 0;
    int64_t block = 1;
    int start = 1;
};

RecordPlace PlaceOf(int32_t recordLength, int32_t recordNumber) {
    RecordPlace place;
    place.offset = static_cast<int64_t>(recordNumber - 1) * recordLength;
    place.block = place.offset / kDataBlockSize + 1;
    place.start = static_cast<int>(place.offset + 1 - BlockOffset(place.block));
    return place;
}

bool CheckArguments(int32_t recordLength, int32_t recordNumber) {
    if (recordLength < 2 || recordNumber < 1) {
        return Fail("Invalid data record: record" + Str(recordNumber) + " of length" + Str(recordLength) +
                    ".");
    }
    return true;
}

// An OFD lock on a byte range (length 0: to the end of the file and beyond).
// Contention is waited out for LockWaitMilliseconds; a file system without
// record locks is used unlocked, as the file is shared anyway.
bool LockRange(int fd, short type, int64_t start, int64_t length) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(DataBlocks().LockWaitMilliseconds);
    for (;;) {
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = static_cast<off_t>(start);
        lock.l_len = static_cast<off_t>(length);
        lock.l_pid = 0;
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
        const int error = errno;
        if (error == EINTR) continue;
        if (error == ENOLCK || error == EINVAL || error == EOPNOTSUPP) return true;
        if (error != EAGAIN && error != EACCES) return FailIo("locking", error);
        if (std::chrono::steady_clock::now() >= deadline) {
            return Fail(std::string(kDataFileLockedMessage));
        }
        StateInstance().LockPauses.fetch_add(1, std::memory_order_relaxed);
        std::this_thread::sleep_for(std::chrono::milliseconds(kDataLockPauseMilliseconds));
    }
}

void UnlockRange(int fd, int64_t start, int64_t length) {
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(start);
    lock.l_len = static_cast<off_t>(length);
    while (::fcntl(fd, F_OFD_SETLK, &lock) != 0 && errno == EINTR) {
    }
}

// Reads a block into the buffer. What lies beyond the end of the file reads
// as zero bytes, never as what the buffer held before.
bool ReadBlockInto(int fd, int64_t block) {
    char* buffer = Buffer();
    std::memset(buffer, 0, kDataBlockSize);
    size_t done = 0;
    while (done < kDataBlockSize) {
        ssize_t got =
            ::pread(fd, buffer + done, kDataBlockSize - done, static_cast<off_t>(BlockOffset(block) + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return FailIo("reading", errno);
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return true;
}

bool WriteBlockFrom(int fd, int64_t block) {
    const char* buffer = Buffer();
    size_t done = 0;
    while (done < kDataBlockSize) {
        ssize_t put =
            ::pwrite(fd, buffer + done, kDataBlockSize - done, static_cast<off_t>(BlockOffset(block) + done));
        if (put < 0) {
            if (errno == EINTR) continue;
            return FailIo("writing", errno);
        }
        if (put == 0) return FailIo("writing", EIO);
        done += static_cast<size_t>(put);
    }
    return true;
}

bool ReadBlock(int fd, int64_t block, bool lock) {
    if (lock && !LockRange(fd, F_RDLCK, BlockOffset(block), kDataBlockSize)) return false;
    const bool ok = ReadBlockInto(fd, block);
    if (lock) UnlockRange(fd, BlockOffset(block), kDataBlockSize);
    return ok;
}

bool FileLength(int fd, int64_t& length) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return FailIo("reading", errno);
    length = static_cast<int64_t>(info.st_size);
    return true;
}

// Puts the bytes of a record (its text, CR LF and perhaps the end mark) into
// place block by block. Each block is read, changed and written back under its
// own lock unless the caller holds the file's write lock.
bool WriteRecordBytes(int fd, int32_t recordLength, int32_t recordNumber, std::string_view bytes,
                      bool lockBlocks) {
    RecordPlace place = PlaceOf(recordLength, recordNumber);
    int64_t block = place.block;
    int start = place.start;
    for (;;) {
        const int64_t blockStart = BlockOffset(block);
        if (lockBlocks && !LockRange(fd, F_WRLCK, blockStart, kDataBlockSize)) return false;
        bool ok = ReadBlockInto(fd, block);
        const size_t room = static_cast<size_t>(kDataBlockSize + 1 - start);
        const size_t now = std::min(room, bytes.size());
        if (ok) {
            std::memcpy(Buffer() + start - 1, bytes.data(), now);
            ok = WriteBlockFrom(fd, block);
        }
        if (lockBlocks) UnlockRange(fd, blockStart, kDataBlockSize);
        if (!ok) return false;
        bytes.remove_prefix(now);
        if (bytes.empty()) return true;
        ++block;
        start = 1;
    }
}

bool CountRecords(int fd, int32_t recordLength, int32_t& count, bool lock) {
    int64_t size = 0;
    if (!FileLength(fd, size)) return false;
    const int64_t last = size == 0 ? 1 : (size - 1) / kDataBlockSize + 1;
    if (!ReadBlock(fd, last, lock)) return false;
    // Bytes of the last block beyond the end of the file are no data.
    const int64_t valid = std::clamp<int64_t>(size - BlockOffset(last), 0, kDataBlockSize);
    const std::string_view data(Buffer(), static_cast<size_t>(valid));
    int64_t end = 0;
    const size_t mark = data.find(kDataEndMark);
    if (mark != std::string_view::npos) {
        end = static_cast<int64_t>(mark);
    } else {
        const size_t lineFeed = data.rfind(kLf);
        end = lineFeed == std::string_view::npos ? 0 : static_cast<int64_t>(lineFeed) + 1;
    }
    const int64_t records = (end + BlockOffset(last)) / recordLength;
    if (records > INT32_MAX) return Fail("The data file has too many records.");
    count = static_cast<int32_t>(records);
    return true;
}

std::string RecordBytes(std::string_view text, int16_t endFlag) {
    std::string bytes(text);
    bytes += kCrLf;
    if (endFlag != 0) bytes += kDataEndMark;
    return bytes;
}

bool CheckTextLength(int32_t recordLength, std::string_view text) {
    if (static_cast<int64_t>(text.size()) != static_cast<int64_t>(recordLength) - 2) {
        return Fail("The data record is" + Str(static_cast<double>(text.size())) +
                    " characters long instead of" + Str(recordLength - 2) + "; it was not written.");
    }
    return true;
}

} // namespace

DataBlockState& DataBlocks() {
    if (DataBlockState* bound = ThreadBound<DataBlockState>::Get()) return *bound;
    return StateInstance();
}

void ResetDataBlocks() {
    DataBlockState& state = DataBlocks();
    const DataBlockState defaults;
    state.DataBlockBuffer = defaults.DataBlockBuffer;
    state.LockWaitMilliseconds = defaults.LockWaitMilliseconds;
    state.LockPauses.store(0);
}

bool ReadDataRecord(int fileNumber, int32_t recordLength, int32_t recordNumber, std::string& text,
                    int16_t& endFlag) {
    text.clear();
    endFlag = 0;
    int64_t size = 0;
    if (!CheckArguments(recordLength, recordNumber) || !FileLength(fileNumber, size)) {
        endFlag = 1;
        return false;
    }
    const RecordPlace place = PlaceOf(recordLength, recordNumber);
    int64_t block = place.block;
    int start = place.start;
    for (;;) {
        if (!ReadBlock(fileNumber, block, true)) {
            text.clear();
            endFlag = 1;
            return false;
        }
        const std::string_view rest(Buffer() + start - 1, static_cast<size_t>(kDataBlockSize + 1 - start));
        const size_t cr = rest.find(kCr);
        const size_t mark = rest.find(kDataEndMark);
        if (place.offset + static_cast<int64_t>(text.size()) >= size ||
            (mark != std::string_view::npos && (cr == std::string_view::npos || mark < cr))) {
            endFlag = 1;
            return true;
        }
        if (cr == std::string_view::npos) {
            text.append(rest);
            ++block;
            start = 1;
            continue;
        }
        text.append(rest.substr(0, cr));
        return true;
    }
}

bool WriteDataRecord(int fileNumber, int32_t recordLength, int32_t recordNumber, std::string_view text,
                     int16_t endFlag) {
    if (!CheckArguments(recordLength, recordNumber) || !CheckTextLength(recordLength, text)) return false;
    return WriteRecordBytes(fileNumber, recordLength, recordNumber, RecordBytes(text, endFlag), true);
}

bool CountDataRecords(int fileNumber, int32_t recordLength, int32_t& count) {
    if (!CheckArguments(recordLength, 1)) return false;
    return CountRecords(fileNumber, recordLength, count, true);
}

bool PutDataRecord(int fileNumber, int32_t recordLength, int32_t& recordNumber, std::string_view text,
                   int16_t endFlag) {
    if (!CheckArguments(recordLength, endFlag != 0 ? 1 : recordNumber) ||
        !CheckTextLength(recordLength, text)) {
        return false;
    }
    // The whole data: an append counts and writes under the same lock, so two
    // copies appending at once get consecutive record numbers.
    if (!LockRange(fileNumber, F_WRLCK, 0, kDataWriteLockLength)) return false;
    bool ok = true;
    if (endFlag != 0) {
        int32_t count = 0;
        ok = CountRecords(fileNumber, recordLength, count, false);
        if (ok && count == INT32_MAX) ok = Fail("The data file has too many records.");
        if (ok) recordNumber = count + 1;
    }
    if (ok) ok = WriteRecordBytes(fileNumber, recordLength, recordNumber, RecordBytes(text, endFlag), false);
    UnlockRange(fileNumber, 0, kDataWriteLockLength);
    return ok;
}
