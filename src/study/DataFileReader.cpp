#include "study/DataFileReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/NumberText.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"

namespace {

constexpr char kEndMark = 26; // Ctrl-Z

// The first line feed of the `size` bytes at `from`, or null: 32 bytes a
// step while that many are left, the rest through memchr.
[[gnu::always_inline]] inline const char* FindLineFeed(const char* from, size_t size) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    for (; size >= 32; from += 32, size -= 32) {
        const __m128i low = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), lf);
        const __m128i high = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16)), lf);
        if (_mm_movemask_epi8(_mm_or_si128(low, high)) != 0) {
            const auto mask = static_cast<uint32_t>(_mm_movemask_epi8(low)) |
                              static_cast<uint32_t>(_mm_movemask_epi8(high)) << 16;
            return from + __builtin_ctz(mask);
        }
    }
#endif
    return static_cast<const char*>(std::memchr(from, '\n', size));
}

} // namespace

DataField DataFieldOf(const CodebookTables& codebook, int variable) {
    if (variable < 0 || variable >= kCodebookTableSize) return {1, 0};
    const auto v = static_cast<size_t>(variable);
    return {codebook.VarStartColumns[v], FieldWidth(codebook.VarFormats[v])};
}

DataFileReader::~DataFileReader() {
    Close();
}

bool DataFileReader::OpenFile(const std::string& path) {
    Close();
    path_ = path;
    stopped_ = false;
    failed_ = false;
    error_.clear();
    errorNumber_ = 0;
    reason_.clear();
    // A named pipe or a device is refused before anything waits on it.
    int err = 0;
    if (const FileResult r = OpenRegularFile(path, O_RDONLY, fd_, 0, &err); !r) {
        fd_ = -1;
        errorNumber_ = err != 0 ? err : EINVAL;
        const std::string named = "Cannot open \"" + path + "\": ";
        reason_ = err != 0 || r.Message.rfind(named, 0) != 0 ? std::strerror(errorNumber_)
                                                             : r.Message.substr(named.size());
        error_ = "Cannot open " + path + ": " + reason_;
        return false;
    }
    struct stat info {};
    totalBytes_ = ::fstat(fd_, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
    begin_ = 0;
    filled_ = 0;
    bufferOffset_ = 0;
    endOfFile_ = false;
    done_ = false;
    record_ = {};
    recordNumber_ = 0;
    recordOffset_ = 0;
    consumed_ = 0;
    markAt_ = kNoMark;
    markScanned_ = 0;
    limit_ = totalBytes_;
    endMarkSeen_ = false;
    nextProgress_ = progressEvery_;
    return true;
}

bool DataFileReader::Open(const std::string& path) {
    if (!OpenFile(path)) return false;
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (buffer_.size() < kReadSize) buffer_.resize(kReadSize);
    data_ = buffer_.data();
    return true;
}

bool DataFileReader::OpenRange(const std::string& path, uint64_t begin, uint64_t end) {
    if (!OpenFile(path)) return false;
    end = std::min(end, totalBytes_);
    begin = std::min(begin, end);
    if (::lseek(fd_, static_cast<off_t>(begin), SEEK_SET) < 0) {
        Fail("Cannot read " + path_, errno);
        ::close(fd_);
        fd_ = -1;
        done_ = true;
        return false;
    }
    ::posix_fadvise(fd_, static_cast<off_t>(begin), static_cast<off_t>(end - begin), POSIX_FADV_SEQUENTIAL);
    if (buffer_.size() < kReadSize) buffer_.resize(kReadSize);
    data_ = buffer_.data();
    bufferOffset_ = begin;
    recordOffset_ = begin;
    consumed_ = begin;
    limit_ = end;
    return true;
}

bool DataFileReader::RecordStarts(int parts, std::vector<uint64_t>& cuts) {
    cuts.assign(1, 0);
    if (fd_ < 0) return false;
    const uint64_t size = totalBytes_;
    char piece[4096];
    for (int k = 1; k < parts; ++k) {
        // The first line feed at or after the even share's offset.
        uint64_t at = std::max(size / static_cast<uint64_t>(parts) * static_cast<uint64_t>(k), cuts.back());
        uint64_t cut = size;
        while (at < size) {
            const ssize_t n = ::pread(fd_, piece, sizeof piece, static_cast<off_t>(at));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                Fail("Cannot read " + path_, errno);
                return false;
            }
            if (n == 0) break;
            if (const void* lf = std::memchr(piece, '\n', static_cast<size_t>(n))) {
                cut = at + static_cast<uint64_t>(static_cast<const char*>(lf) - piece) + 1;
                break;
            }
            at += static_cast<uint64_t>(n);
        }
        if (cut >= size) break;
        if (cut > cuts.back()) cuts.push_back(cut);
    }
    cuts.push_back(size);
    return true;
}

bool DataFileReader::OpenMapped(const std::string& path) {
    if (!OpenFile(path)) return false;
    void* map = totalBytes_ > 0 ? ::mmap(nullptr, totalBytes_, PROT_READ, MAP_PRIVATE, fd_, 0) : MAP_FAILED;
    if (map == MAP_FAILED) {
        // An empty file, or one the system does not map: read in pieces.
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
        if (buffer_.size() < kReadSize) buffer_.resize(kReadSize);
        data_ = buffer_.data();
        return true;
    }
    mapped_ = static_cast<const char*>(map);
    mappedSize_ = static_cast<size_t>(totalBytes_);
    data_ = mapped_;
    filled_ = mappedSize_;
    endOfFile_ = true;
    return true;
}

void DataFileReader::Close() {
    if (mapped_) ::munmap(const_cast<char*>(mapped_), mappedSize_);
    mapped_ = nullptr;
    mappedSize_ = 0;
    data_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    done_ = true;
    record_ = {};
}

size_t DataFileReader::AddField(DataField field) {
    fields_.push_back(field);
    return fields_.size() - 1;
}

void DataFileReader::SetWeightField(DataField field, double blankWeight) {
    weightField_ = field;
    hasWeight_ = true;
    blankWeight_ = blankWeight;
}

void DataFileReader::SetProgressHook(std::function<void(const DataFileProgress&)> hook,
                                     int64_t everyRecords) {
    progressHook_ = std::move(hook);
    progressEvery_ = std::max<int64_t>(everyRecords, 1);
    nextProgress_ = recordNumber_ + progressEvery_;
}

double DataFileReader::Weight() const {
    if (!hasWeight_) return 1.0;
    const std::string_view field = CutField(record_, weightField_);
    return IsAllBlanks(field) ? blankWeight_ : Val(field);
}

DataFileProgress DataFileReader::Progress() const {
    return {recordNumber_, consumed_, totalBytes_};
}

void DataFileReader::Finish() {
    done_ = true;
    record_ = {};
    if (progressHook_) progressHook_(Progress());
}

void DataFileReader::Fail(const std::string& what, int number) {
    failed_ = true;
    errorNumber_ = number;
    reason_ = std::strerror(number);
    error_ = what + ": " + reason_;
}

// Keeps the unread bytes and reads more behind them. A line longer than the
// buffer makes the buffer grow.
bool DataFileReader::Fill() {
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, filled_ - begin_);
        bufferOffset_ += begin_;
        filled_ -= begin_;
        markScanned_ -= begin_; // no end mark lies before begin_
        begin_ = 0;
    }
    if (filled_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    data_ = buffer_.data();
    const uint64_t left = limit_ - std::min(limit_, bufferOffset_ + filled_);
    if (left == 0) {
        endOfFile_ = true;
        return true;
    }
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data() + filled_,
                                 static_cast<size_t>(std::min<uint64_t>(buffer_.size() - filled_, left)));
        if (n > 0) {
            filled_ += static_cast<size_t>(n);
            return true;
        }
        if (n == 0) {
            endOfFile_ = true;
            return true;
        }
        if (errno != EINTR) {
            Fail("Cannot read " + path_, errno);
            return false;
        }
    }
}

bool DataFileReader::Next() {
    if (done_) return false;
    if (StopAsked()) {
        stopped_ = true;
        Finish();
        return false;
    }
    // The usual record: its whole line in memory, all of which was looked
    // through for the end mark, and no end mark on it (kNoMark lies beyond
    // every line; a mark found lies at or after begin_).
    if (markScanned_ == filled_) {
        const char* from = data_ + begin_;
        if (const char* lf = FindLineFeed(from, filled_ - begin_)) {
            size_t length = static_cast<size_t>(lf - from);
            if (markAt_ >= begin_ + length) {
                const size_t next = length + 1;
                if (length > 0 && from[length - 1] == '\r') --length;
                record_ = std::string_view(from, length);
                recordOffset_ = bufferOffset_ + begin_;
                consumed_ = recordOffset_ + next;
                ++recordNumber_;
                begin_ += next;
                if (progressHook_ && recordNumber_ >= nextProgress_) {
                    nextProgress_ = recordNumber_ + progressEvery_;
                    progressHook_(Progress());
                }
                return true;
            }
        }
    }
    return NextInGeneral();
}

// Next() for every other case: more to read, an end mark, the end of the
// data or a last line without a line end.
bool DataFileReader::NextInGeneral() {
    for (;;) {
        const char* from = data_ + begin_;
        const size_t available = filled_ - begin_;
        // The first end mark of what is in memory is looked for once.
        if (markAt_ == kNoMark && markScanned_ < filled_) {
            const void* mark = std::memchr(data_ + markScanned_, kEndMark, filled_ - markScanned_);
            markAt_ = mark ? static_cast<size_t>(static_cast<const char*>(mark) - data_) : kNoMark;
            markScanned_ = filled_;
        }
        const char* lf = FindLineFeed(from, available);
        if (!lf && !endOfFile_ && markAt_ == kNoMark) {
            if (!Fill()) {
                Finish();
                return false;
            }
            continue;
        }
        size_t length = lf ? static_cast<size_t>(lf - from) : available;
        size_t next = lf ? length + 1 : available;
        bool last = false;
        if (markAt_ != kNoMark && markAt_ >= begin_ && markAt_ < begin_ + length) {
            // The end mark ends the data; the text before it on its line is kept.
            length = markAt_ - begin_;
            next = length + 1;
            last = true;
            endMarkSeen_ = true;
        }
        if (length > 0 && from[length - 1] == '\r') --length;
        // After the end mark, or at the end of the file, an empty rest is no record.
        if ((last || !lf) && length == 0) {
            begin_ = filled_;
            Finish();
            return false;
        }
        record_ = std::string_view(from, length);
        recordOffset_ = bufferOffset_ + begin_;
        consumed_ = recordOffset_ + next;
        ++recordNumber_;
        begin_ += next;
        if (last || !lf) {
            // Whatever follows is no data; the next call ends.
            endOfFile_ = true;
            begin_ = filled_;
        }
        if (progressHook_ && recordNumber_ >= nextProgress_) {
            nextProgress_ = recordNumber_ + progressEvery_;
            progressHook_(Progress());
        }
        return true;
    }
}

bool DataFileReader::RecordAt(uint64_t offset, uint32_t length, std::string_view& record) {
    record = {};
    if (fd_ < 0) return false;
    if (mapped_) {
        if (offset > mappedSize_ || length > mappedSize_ - offset) {
            Fail("Cannot read " + path_, EIO);
            return false;
        }
        record = std::string_view(mapped_ + offset, length);
        return true;
    }
    fetched_.resize(length);
    size_t done = 0;
    while (done < length) {
        const ssize_t n =
            ::pread(fd_, fetched_.data() + done, length - done, static_cast<off_t>(offset + done));
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        Fail("Cannot read " + path_, n == 0 ? EIO : errno);
        return false;
    }
    record = fetched_;
    return true;
}
