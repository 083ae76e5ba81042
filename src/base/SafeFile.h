#pragma once
// Every file the program rewrites goes through here: the new contents are
// written to a unique temporary file in the same folder, flushed to disk and
// renamed over the target. A failure leaves the old file as it was.

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

struct FileResult {
    bool Ok = true;
    std::string Message; // what went wrong, for the user
    explicit operator bool() const { return Ok; }
};

// A failed result with its message.
FileResult FileFailure(std::string text);

// How far a replacement is taken before it counts as done. Synced: the new
// contents and the rename are on disk (fsync) when Commit returns; for what
// the user keeps. RenameOnly: the replacement is still made in one step (the
// file is never seen half written) but not waited for on disk; for scratch
// files that the next step of a run replaces again and a rerun remakes.
enum class Durability { Synced, RenameOnly };

// Where a write of a path that is a symbolic link may go. SameStudy: only to
// a file of the same name but for its ending, in the link's folder or below
// (a received study may hold a link to any file of the user's, or to another
// study's file beside it). Followed: wherever it leads; for the user's own
// settings, which dotfile managers link in from elsewhere.
enum class Links { SameStudy, Followed };

// Replaces `path` with `contents` in one step.
FileResult ReplaceFile(const std::string& path, std::string_view contents,
                       Durability durability = Durability::Synced, Links links = Links::SameStudy);

// Streams a large replacement. Nothing changes at `path` until Commit().
// A writer destroyed without Commit() removes its temporary file.
class SafeFileWriter {
public:
    SafeFileWriter() = default;
    explicit SafeFileWriter(const std::string& path, Durability durability = Durability::Synced,
                            Links links = Links::SameStudy) {
        Open(path, durability, links);
    }
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    FileResult Open(const std::string& path, Durability durability = Durability::Synced,
                    Links links = Links::SameStudy);
    FileResult Write(std::string_view bytes);
    // Writes `size` bytes that `fill(char* out)` puts straight into the
    // writer's buffer (all of them), without a copy of its own.
    template <typename Fill> FileResult WriteInPlace(size_t size, Fill&& fill) {
        if (!state_ || fd_ < 0) return Write({});
        const size_t at = buffer_.size();
        buffer_.resize(at + size);
        fill(buffer_.data() + at);
        if (buffer_.size() >= kBufferLimit) return Flush();
        return state_;
    }
    FileResult Commit();
    void Abort();
    // Everything Commit does but the rename: the new contents are flushed (and
    // synced, for Synced) and the temporary file closed, so that a change of
    // several files can rename them together (FileCommit.h). Commit() after
    // Stage() only renames.
    FileResult Stage();
    // Forgets a staged temporary file without removing it: a commit journal
    // now answers for it.
    void Release();

    bool IsOpen() const { return fd_ >= 0; }
    bool IsStaged() const { return staged_; }
    // A library that writes its file by name (a workbook, a database) writes
    // the new contents here instead of through Write(): in place, the file
    // truncated or overwritten, never removed and made again, so that it keeps
    // the permissions Open gave it. Commit then syncs and renames it.
    const std::string& TemporaryPath() const { return tempPath_; }
    // The file that Commit replaces (a symbolic link followed).
    const std::string& TargetPath() const { return path_; }
    Durability DurabilityOf() const { return durability_; }

private:
    // The buffer goes to the file once it holds this much.
    static constexpr size_t kBufferLimit = size_t{1} << 16;
    // Written bytes the disk is asked to start on at a time.
    static constexpr uint64_t kWritebackStep = uint64_t{8} << 20;
    uint64_t written_ = 0; // bytes handed to the file
    uint64_t started_ = 0; // bytes the disk was asked to start on
    std::string path_;
    std::string tempPath_;
    std::string buffer_;
    int fd_ = -1;
    // A second descriptor of the temporary file that holds a shared lock on it
    // until it is renamed or removed: a study's next open removes only the
    // temporaries no writer holds (FileCommit.h).
    int lockFd_ = -1;
    bool staged_ = false;
    Durability durability_ = Durability::Synced;
    FileResult state_;
    FileResult Flush();
    void Unlock();
};

// The file a write of `path` reaches: `path` itself, or where it leads when
// it is a symbolic link. Under Links::SameStudy a link that leads out of the
// folder it is in, to a file of another name, or into a folder that holds a
// codebook of the file's name (each another study's file), is refused;
// reading through it stays allowed.
FileResult ResolveWriteTarget(const std::string& path, std::string& target, Links links = Links::SameStudy);
// Opens `path` with `flags` (and `mode` for a file it makes) without waiting
// on what it finds: a named pipe, a device, a socket or a folder is refused
// with a message that says what it is, before anything could block on it.
// The descriptor given back blocks as usual.
// A failure of the system leaves its error number in `systemError` (0 for a
// refusal of what the file is). A reader reads from the descriptor given
// (or through RegularFileStream.h): a look at the name, then an open by
// name, would leave a gap for a named pipe to take the name.
FileResult OpenRegularFile(const std::string& path, int flags, int& fd, mode_t mode = 0666,
                           int* systemError = nullptr);
// Whether the open file `fd` (named `path` in messages) may be written in
// place: not when it has a second name (a hard link), whose file would
// change with it.
FileResult CheckWriteInPlace(int fd, const std::string& path);
// Opens `path` for writing in place with `flags` (O_WRONLY or O_RDWR, and
// O_CREAT, O_APPEND as wanted), refused as ResolveWriteTarget,
// OpenRegularFile and CheckWriteInPlace refuse.
FileResult OpenForWriting(const std::string& path, int flags, int& fd);
// Appends `bytes` to `path` (made when missing), for logs that only grow.
FileResult AppendToFile(const std::string& path, std::string_view bytes);

// A commit journal's name ends so; no temporary takes it.
constexpr std::string_view kJournalEnding = ".commit";

// A writer's temporary file is named "." + its target's name (cut short) +
// this mark + six letters or digits: a form of this program's own, which a
// file the user keeps beside a study does not take.
constexpr std::string_view kTemporaryMark = ".orvalis-new-";

// Whether `name` (without a folder) has the form of the temporary file a
// writer makes for the target named `target` in the same folder.
bool IsTemporaryNameOf(std::string_view name, std::string_view target);
// The start of the target name the temporary `name` was made for (a long
// name is cut short in its temporary's), or empty when `name` has not the
// form of a writer's temporary.
std::string_view TemporaryNameStem(std::string_view name);
// A temporary's target name is cut to this many bytes.
constexpr size_t kTemporaryStemLimit = 200;

// Whether two paths name one file: when both exist, the same file (links and
// other spellings included); otherwise the same path without regard to case,
// as names are found when the exact one is missing.
bool SameFile(const std::string& a, const std::string& b);

// Reads a whole file as bytes; false with `error` set when it cannot.
bool ReadWholeFile(const std::string& path, std::string& contents, std::string* error = nullptr);

// Reads an open file from where it stands to its end into `contents`, and
// leaves the descriptor open: 0 when read, the error number of a read that
// failed, or EFBIG as soon as it holds more than `limit` bytes.
int ReadDescriptor(int fd, std::string& contents, size_t limit = SIZE_MAX);
