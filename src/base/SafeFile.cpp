#include "base/SafeFile.h"
#include "base/RegularFileStream.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/Encoding.h"
#include "base/Paths.h"

namespace {

FileResult SystemFailure(const std::string& what, int err) {
    return FileFailure(what + ": " + std::strerror(err));
}

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// The process's umask, read without changing it (umask() would race with
// other threads creating files).
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 022;
}

bool WriteAll(int fd, const char* data, size_t size, int& err) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

FileResult FileFailure(std::string text) {
    FileResult r;
    r.Ok = false;
    r.Message = std::move(text);
    return r;
}

FileResult ReplaceFile(const std::string& path, std::string_view contents, Durability durability,
                       Links links) {
    SafeFileWriter writer;
    if (FileResult r = writer.Open(path, durability, links); !r) return r;
    if (FileResult r = writer.Write(contents); !r) return r;
    return writer.Commit();
}

SafeFileWriter::~SafeFileWriter() {
    Abort();
}

FileResult SafeFileWriter::Open(const std::string& path, Durability durability, Links links) {
    Abort();
    state_ = FileResult{};
    durability_ = durability;
    buffer_.clear();
    written_ = 0;
    started_ = 0;
    path_ = path;
    if (path.empty()) return state_ = FileFailure("No file name given");

    // Replace what a symbolic link points to, not the link itself; but never
    // a file outside the link's folder or of another study (a received study
    // may hold such a link).
    if (FileResult r = ResolveWriteTarget(path, path_, links); !r) return state_ = r;
    struct stat st {};

    const bool existed = stat(path_.c_str(), &st) == 0;
    if (existed && S_ISDIR(st.st_mode))
        return state_ = FileFailure("Cannot write " + Quoted(path) + ": it is a folder");

    // The name is cut short so that the dot and the unique suffix still fit
    // within the longest name the folder allows.
    const std::string patternText = ParentFolder(path_) + "/." +
                                    FileNameOf(path_).substr(0, kTemporaryStemLimit) +
                                    std::string(kTemporaryMark) + "XXXXXX";
    std::string pattern = patternText;
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        // errno is read before the message is built: building it may change errno.
        const int err = errno;
        return state_ = SystemFailure(
                   "Cannot create a temporary file in the folder " + Quoted(ParentFolder(path_)), err);
    }
    fd_ = fd;
    tempPath_ = pattern;
    // Shared locks on two descriptors: the writing one closes at Stage, the
    // other holds the temporary until it takes its name or is removed, so
    // that another copy of the program opening the study does not take it
    // for what a crash left behind.
    flock(fd_, LOCK_SH | LOCK_NB);
    lockFd_ = ::open(tempPath_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (lockFd_ >= 0) flock(lockFd_, LOCK_SH | LOCK_NB);

    // The new file keeps the old one's permissions (and owner, where we may
    // set it); a new file gets the usual ones for the umask.
    const mode_t mode = existed ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
    if (fchmod(fd_, mode) != 0) {
        const int err = errno;
        Abort();
        return state_ = SystemFailure("Cannot set the permissions of " + Quoted(tempPath_), err);
    }
    if (existed && (st.st_uid != geteuid() || st.st_gid != getegid())) {
        [[maybe_unused]] int ignored = fchown(fd_, st.st_uid, st.st_gid);
    }
    return state_;
}

FileResult SafeFileWriter::Write(std::string_view bytes) {
    if (!state_) return state_;
    if (fd_ < 0) return state_ = FileFailure("Cannot write " + Quoted(path_) + ": the file is not open");
    buffer_.append(bytes);
    if (buffer_.size() >= kBufferLimit) return Flush();
    return state_;
}

FileResult SafeFileWriter::Flush() {
    if (!state_ || fd_ < 0) return state_;
    int err = 0;
    if (!WriteAll(fd_, buffer_.data(), buffer_.size(), err)) {
        state_ = SystemFailure("Cannot write " + Quoted(path_), err);
        Abort();
        return state_;
    }
    written_ += buffer_.size();
    buffer_.clear();
    // Large files: the disk starts on what has been written while the rest
    // is being made, so that Commit's flush to disk has little left to wait
    // for. Nothing waits here; Commit still makes it all durable.
    if (durability_ == Durability::Synced && written_ - started_ >= kWritebackStep) {
        ::sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(written_ - started_),
                          SYNC_FILE_RANGE_WRITE);
        started_ = written_;
    }
    return state_;
}

FileResult SafeFileWriter::Stage() {
    if (!state_) {
        Abort();
        return state_;
    }
    if (staged_) return state_;
    if (fd_ < 0) return state_ = FileFailure("Cannot write " + Quoted(path_) + ": the file is not open");
    if (FileResult r = Flush(); !r) return r;

    if (durability_ == Durability::Synced && fsync(fd_) != 0) {
        const int err = errno;
        state_ = SystemFailure("Cannot write " + Quoted(path_) + " to disk", err);
        Abort();
        return state_;
    }
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) {
        const int err = errno;
        state_ = SystemFailure("Cannot write " + Quoted(path_), err);
        Abort();
        return state_;
    }
    staged_ = true;
    return state_;
}

FileResult SafeFileWriter::Commit() {
    if (FileResult r = Stage(); !r) return r;
    if (rename(tempPath_.c_str(), path_.c_str()) != 0) {
        const int err = errno;
        state_ = SystemFailure("Cannot replace " + Quoted(path_), err);
        Abort();
        return state_;
    }
    tempPath_.clear();
    staged_ = false;
    Unlock();

    // Make the rename itself durable; the new contents are already on disk.
    if (durability_ != Durability::Synced) return state_;
    const int dirFd = ::open(ParentFolder(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return state_;
}

void SafeFileWriter::Release() {
    if (!staged_) return;
    staged_ = false;
    tempPath_.clear();
    buffer_.clear();
    Unlock();
}

void SafeFileWriter::Unlock() {
    if (lockFd_ >= 0) {
        close(lockFd_);
        lockFd_ = -1;
    }
}

void SafeFileWriter::Abort() {
    staged_ = false;
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        unlink(tempPath_.c_str());
        tempPath_.clear();
    }
    Unlock();
    buffer_.clear();
}

namespace {

// A file's name without its ending: what the files of one study share.
std::string_view StudyNameOf(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

// The codebooks of the study named `study` in `folder` (without regard to
// letter case, as a study's files are found) other than the file named
// `except`, each as the file it leads to (device and inode; 0 and 0 for one
// that leads nowhere).
std::vector<std::pair<dev_t, ino_t>> CodebooksOf(const std::string& folder, std::string_view study,
                                                 std::string_view except = {}) {
    std::vector<std::pair<dev_t, ino_t>> found;
    DIR* list = opendir(folder.c_str());
    if (list == nullptr) return found;
    while (const dirent* entry = readdir(list)) {
        const std::string_view name = entry->d_name;
        if (name.size() == study.size() + 4 && name != except &&
            EqualsNoCase(name.substr(0, study.size()), study) &&
            EqualsNoCase(name.substr(study.size()), ".cod")) {
            struct stat st {};
            if (fstatat(dirfd(list), entry->d_name, &st, 0) == 0)
                found.emplace_back(st.st_dev, st.st_ino);
            else
                found.emplace_back(0, 0);
        }
    }
    closedir(list);
    return found;
}

// Whether `folder` holds a codebook of the study named `study` other than
// the file named `except` that is not the study's own: one that the folder
// `ownFolder` holds a codebook (or a link to it) of too.
bool HoldsOtherCodebookOf(const std::string& folder, std::string_view study, std::string_view except,
                          const std::string& ownFolder) {
    const auto there = CodebooksOf(folder, study, except);
    if (there.empty()) return false;
    const auto own = CodebooksOf(ownFolder, study);
    for (const auto& codebook : there)
        if (codebook.second == 0 || std::find(own.begin(), own.end(), codebook) == own.end()) return true;
    return false;
}

// What a file that is no regular file is, for a message.
std::string KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "no regular file";
}

} // namespace

FileResult ResolveWriteTarget(const std::string& path, std::string& target, Links links) {
    target = path;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
    char* real = realpath(path.c_str(), nullptr);
    // A link to nothing is replaced itself, never followed.
    if (real == nullptr) return {};
    target = real;
    std::free(real);
    if (links == Links::Followed) return {};
    std::string folder = ParentFolder(path);
    if (char* realFolder = realpath(folder.c_str(), nullptr)) {
        folder = realFolder;
        std::free(realFolder);
    }
    const std::string linkFolder = folder;
    if (folder != "/") folder += '/';
    if (target.size() <= folder.size() || target.compare(0, folder.size(), folder) != 0)
        return FileFailure("Cannot write " + Quoted(path) + ": it is a link to " + Quoted(target) +
                           ", outside its folder. Nothing was changed.");
    // Within the folder, a link may lead only to a file of the same study:
    // one named as the link is but for its ending, and not in a folder below
    // that holds a codebook of that name besides the file itself (another
    // study of that name, whose file it is), unless the link's folder holds
    // that very codebook too (the study's files all kept in a folder below,
    // its codebook a link to one there).
    const std::string targetName = FileNameOf(target);
    const std::string targetFolder = ParentFolder(target);
    if (StudyNameOf(targetName) != StudyNameOf(FileNameOf(path)) ||
        (targetFolder != linkFolder &&
         HoldsOtherCodebookOf(targetFolder, StudyNameOf(targetName), targetName, linkFolder)))
        return FileFailure("Cannot write " + Quoted(path) + ": it is a link to " + Quoted(target) +
                           ", a file of another study. Nothing was changed.");
    return {};
}

FileResult OpenRegularFile(const std::string& path, int flags, int& fd, mode_t mode, int* systemError) {
    fd = -1;
    if (systemError) *systemError = 0;
    const bool writing = (flags & O_ACCMODE) != O_RDONLY;
    const std::string verb = writing ? "Cannot write " : "Cannot open ";
    const auto failed = [&](int err) {
        if (systemError) *systemError = err;
        return SystemFailure(verb + Quoted(path), err);
    };
    const auto refused = [&](mode_t kind) {
        if (S_ISDIR(kind)) return failed(EISDIR);
        return FileFailure(verb + Quoted(path) + ": it is " + KindOf(kind) + ", not a regular file." +
                           (writing ? " Nothing was changed." : ""));
    };
    // Looked at before it is opened: opening a named pipe waits for its
    // other end, and opening a device may do something of its own.
    struct stat st {};
    const int found = (flags & O_NOFOLLOW) ? lstat(path.c_str(), &st) : stat(path.c_str(), &st);
    if (found == 0 && !S_ISREG(st.st_mode) && !((flags & O_NOFOLLOW) && S_ISLNK(st.st_mode)))
        return refused(st.st_mode);
    // Still without waiting, should the name be replaced meanwhile.
    fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        const int err = errno;
        // A named pipe put there since, which has no reader.
        if (err == ENXIO && stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refused(st.st_mode);
        return failed(err);
    }
    if (fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        fd = -1;
        return failed(err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        fd = -1;
        return refused(st.st_mode);
    }
    const int status = fcntl(fd, F_GETFL);
    if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(fd);
        fd = -1;
        return failed(err);
    }
    return {};
}

FileResult CheckWriteInPlace(int fd, const std::string& path) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return SystemFailure("Cannot write " + Quoted(path), errno);
    if (st.st_nlink > 1)
        return FileFailure("Cannot write " + Quoted(path) +
                           " in place: it is a hard link, a file that has another name too, which would "
                           "change with it. Nothing was changed.");
    return {};
}

FileResult OpenForWriting(const std::string& path, int flags, int& fd) {
    fd = -1;
    std::string target;
    if (FileResult r = ResolveWriteTarget(path, target); !r) return r;
    // What is written in place is the file the check saw: a link put there
    // since, or one to nothing, is not followed.
    if (FileResult r = OpenRegularFile(target, flags | O_NOFOLLOW, fd); !r) return r;
    if (FileResult r = CheckWriteInPlace(fd, path); !r) {
        ::close(fd);
        fd = -1;
        return r;
    }
    return {};
}

FileResult AppendToFile(const std::string& path, std::string_view bytes) {
    int fd = -1;
    if (FileResult r = OpenForWriting(path, O_WRONLY | O_APPEND | O_CREAT, fd); !r) return r;
    int err = 0;
    const bool written = WriteAll(fd, bytes.data(), bytes.size(), err);
    if (close(fd) != 0 && written) err = errno;
    if (!written || err != 0) return SystemFailure("Cannot write " + Quoted(path), err);
    return {};
}

std::string_view TemporaryNameStem(std::string_view name) {
    // "." + the target's name (cut short) + the mark + six letters or digits.
    constexpr size_t kUnique = 6;
    const size_t suffix = kTemporaryMark.size() + kUnique;
    if (name.size() < 1 + 1 + suffix || name.front() != '.') return {};
    if (name.substr(name.size() - suffix, kTemporaryMark.size()) != kTemporaryMark) return {};
    for (char c : name.substr(name.size() - kUnique))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return {};
    const std::string_view stem = name.substr(1, name.size() - 1 - suffix);
    if (stem.size() > kTemporaryStemLimit || stem.find('/') != std::string_view::npos) return {};
    return stem;
}

bool IsTemporaryNameOf(std::string_view name, std::string_view target) {
    const std::string_view stem = TemporaryNameStem(name);
    return !stem.empty() && stem == target.substr(0, kTemporaryStemLimit);
}

int ReadDescriptor(int fd, std::string& contents, size_t limit) {
    contents.clear();
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        contents.append(chunk, static_cast<size_t>(n));
        if (contents.size() > limit) return EFBIG;
    }
}

bool ReadWholeFile(const std::string& path, std::string& contents, std::string* error) {
    return ReadWholeFile(path, contents, error, nullptr);
}

bool ReadWholeFile(const std::string& path, std::string& contents, std::string* error, int* systemError) {
    contents.clear();
    int fd = -1;
    if (FileResult r = OpenRegularFile(path, O_RDONLY, fd, 0, systemError); !r) {
        if (error) *error = r.Message;
        return false;
    }
    const int err = ReadDescriptor(fd, contents);
    close(fd);
    if (err != 0) {
        contents.clear();
        if (error) *error = "Cannot read " + Quoted(path) + ": " + std::strerror(err);
        return false;
    }
    return true;
}

RegularFileStream::RegularFileStream(const std::string& path) : std::istream(nullptr) {
    opened_ = OpenRegularFile(path, O_RDONLY, buffer_.fd, 0, &systemError_);
    struct stat st {};
    if (opened_ && fstat(buffer_.fd, &st) == 0) size_ = static_cast<uint64_t>(st.st_size);
    // Without a buffer the stream stays failed: nothing is read.
    if (opened_)
        rdbuf(&buffer_);
    else
        setstate(std::ios_base::badbit);
}

RegularFileStream::~RegularFileStream() {
    if (buffer_.fd >= 0) close(buffer_.fd);
}

RegularFileStream::Buffer::int_type RegularFileStream::Buffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    ssize_t n = 0;
    do {
        n = ::read(fd, data_.data(), data_.size());
    } while (n < 0 && errno == EINTR);
    // The stream turns this into badbit.
    if (n < 0) throw std::ios_base::failure(std::strerror(errno));
    if (n == 0) return traits_type::eof();
    setg(data_.data(), data_.data(), data_.data() + n);
    return traits_type::to_int_type(*gptr());
}

RegularFileStream::Buffer::pos_type
RegularFileStream::Buffer::seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) {
    const off_t held = egptr() - gptr();
    if (dir == std::ios_base::cur && off == 0) {
        // Where the stream stands, the buffer kept.
        const off_t at = lseek(fd, 0, SEEK_CUR);
        return at < 0 ? pos_type(off_type(-1)) : pos_type(at - held);
    }
    if (dir == std::ios_base::cur) off -= held;
    const off_t at = lseek(fd, off,
                           dir == std::ios_base::beg   ? SEEK_SET
                           : dir == std::ios_base::cur ? SEEK_CUR
                                                       : SEEK_END);
    if (at < 0) return pos_type(off_type(-1));
    setg(data_.data(), data_.data(), data_.data());
    return pos_type(at);
}

RegularFileStream::Buffer::pos_type RegularFileStream::Buffer::seekpos(pos_type pos,
                                                                       std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    std::error_code ec;
    if (std::filesystem::exists(a, ec) && std::filesystem::exists(b, ec))
        return std::filesystem::equivalent(a, b, ec) && !ec;
    return EqualsNoCase(std::filesystem::path(a).lexically_normal().string(),
                        std::filesystem::path(b).lexically_normal().string());
}
