#include "base/FileCommit.h"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <utility>

#include "base/Encoding.h"
#include "base/Paths.h"

namespace {

// A journal names each new file and the file it replaces, and binds each new
// file to the very file the save wrote: its file system and inode number
// (which a rename keeps and no copy does), size and checksum. The study's own files
// of the journal's folder are named without the folder; any other file of the
// change (a data file in another folder or under another name) by its
// absolute path, its new file beside it.
// Each new file is followed by what its target was when the journal was
// written (its file system, inode, size, the times its contents and its
// status last changed, its number of names and a checksum of its contents,
// or that there was none): a target changed since is not replaced. Where its
// inode and times are as they were, it is unchanged; where they are not, its
// contents decide. Its status changes with no change of contents (chmod, a
// second name given or taken away, as a folder copied as links finishing its
// own copy of the change does), and the status time catches contents written
// with their time set back (touch -r, cp -p, rsync --inplace -t).
constexpr std::string_view kJournalHeader = "Orvalis commit journal 6";
// Journals of the previous version recorded no checksum of the targets: a
// target whose status changed is unchanged only where it gained a name.
constexpr std::string_view kStatusJournalHeader = "Orvalis commit journal 5";
// Journals of the version before recorded the target's time of its last
// change of contents only: a target whose status changed after the journal
// was written counts as changed.
constexpr std::string_view kContentsTimeJournalHeader = "Orvalis commit journal 4";
// Journals of the version before recorded nothing of the targets: a target
// counts as changed as for the previous version.
constexpr std::string_view kUntrackedJournalHeader = "Orvalis commit journal 3";
// Journals of earlier versions bound nothing (the second form named the
// study's own files with their size and checksum, the first absolute paths):
// nothing tells whether such a journal was left here or came with a copy,
// so they are read and checked, but never finished.
constexpr std::string_view kUnboundJournalHeader = "Orvalis commit journal 2";
constexpr std::string_view kOldJournalHeader = "Orvalis commit journal";
constexpr std::string_view kJournalEnd = "end";
// No change of a study names so many files; a larger journal is no journal
// of this program, and is not read.
constexpr size_t kJournalLimit = size_t{64} << 10;
constexpr std::string_view kNothingChanged = " Nothing was changed.";

std::atomic<void (*)(size_t)> renameHook{nullptr};

enum class JournalForm { Tracked, StatusTracked, ContentsTimeTracked, Bound, Unbound, OldPaths };

// Whether a journal of the form records each target's state.
bool RecordsTargets(JournalForm form) {
    return form == JournalForm::Tracked || form == JournalForm::StatusTracked ||
           form == JournalForm::ContentsTimeTracked;
}

struct Replacement {
    std::string Temporary; // a name in the journal's folder, or an absolute path (Outside)
    std::string Target;
    bool Outside = false;
    bool Checked = false; // Size and Sum known
    bool Bound = false;   // Device and Inode known
    uint64_t Size = 0;
    uint64_t Sum = 0;
    // The file system's own id (see VolumeOf); journals written before it
    // was recorded hold the device number, which is taken as well.
    uint64_t Device = 0;
    uint64_t Inode = 0;
    // The target as it was when the journal was written (TargetKnown).
    bool TargetKnown = false;
    bool TargetExisted = false;
    uint64_t TargetDevice = 0;
    uint64_t TargetInode = 0;
    uint64_t TargetSize = 0;
    uint64_t TargetSeconds = 0;
    uint64_t TargetNanoseconds = 0;
    // The time of its last change of status and its number of names, when
    // recorded (StatusKnown).
    bool StatusKnown = false;
    uint64_t TargetStatusSeconds = 0;
    uint64_t TargetStatusNanoseconds = 0;
    uint64_t TargetLinks = 0;
    // A checksum of its contents (of TargetSize bytes), when recorded
    // (ContentsKnown).
    bool ContentsKnown = false;
    uint64_t TargetSum = 0;
};

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// A name read from a journal, fit to be shown whatever it holds.
std::string Shown(std::string_view name) {
    std::string text(name.substr(0, 120));
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    if (name.size() > 120) text += "...";
    return "\"" + text + "\"";
}

std::string Absolute(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.lexically_normal().string();
}

bool SameFolder(const struct stat& a, const std::string& folder) {
    struct stat b {};
    return stat(folder.c_str(), &b) == 0 && S_ISDIR(b.st_mode) && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool EndsWithNoCase(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && EqualsNoCase(text.substr(text.size() - ending.size()), ending);
}

// The name of the study whose codebook is named `codebookName`: what its
// own files are named after.
std::string StudyStem(std::string_view codebookName) {
    if (EndsWithNoCase(codebookName, ".cod")) codebookName.remove_suffix(4);
    return std::string(codebookName);
}

// Whether the folder `dir` holds the codebook of the study named `study`
// (exactly; the ending in any letter case).
bool HasCodebook(int dir, std::string_view study) {
    const int listFd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return false;
    DIR* list = fdopendir(listFd);
    if (list == nullptr) {
        close(listFd);
        return false;
    }
    bool found = false;
    while (const dirent* entry = readdir(list)) {
        const std::string_view name = entry->d_name;
        if (name.size() == study.size() + 4 && name.substr(0, study.size()) == study &&
            EqualsNoCase(name.substr(study.size()), ".cod")) {
            found = true;
            break;
        }
    }
    closedir(list);
    return found;
}

// Whether `name` (without a folder) is one of the files a change of the study
// `stem` of the folder `dir` writes: its codebook, data file, listing,
// data-entry form and compiled form, or the backup of its data file that a
// list merge keeps ("-Previous-" and the date, "-2" on for a second one of the
// day) unless a study of that name is in the folder. The study's name is
// matched exactly: studies whose names differ in letter case are two. What a
// journal may name without a folder; no file of another study matches,
// however it begins.
bool IsOwnFileName(std::string_view stem, std::string_view name, int dir) {
    if (stem.empty() || name.size() > 255 || name.size() <= stem.size()) return false;
    for (char c : name)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    if (name.substr(0, stem.size()) != stem) return false;
    const std::string_view rest = name.substr(stem.size());
    for (std::string_view ending : {".cod", ".dat", ".pro", ".frm", ".frc"})
        if (EqualsNoCase(rest, ending)) return true;
    constexpr std::string_view kBackup = "-Previous-";
    if (rest.size() <= kBackup.size() + 4 || !EqualsNoCase(rest.substr(0, kBackup.size()), kBackup) ||
        !EndsWithNoCase(rest, ".dat"))
        return false;
    const std::string_view date = rest.substr(kBackup.size(), rest.size() - kBackup.size() - 4);
    if (date.front() == '-' || date.find_first_not_of("0123456789-") != std::string_view::npos) return false;
    return !HasCodebook(dir, name.substr(0, name.size() - 4));
}

// The name of the commit journal of the study whose codebook is named
// `codebookName`, exactly as the codebook is. A name too long for a folder
// keeps its beginning and a checksum of the whole.
std::string JournalNameOf(const std::string& codebookName) {
    std::string name = "." + codebookName + std::string(kJournalEnding);
    if (name.size() <= 255) return name;
    uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : codebookName)
        h = (h ^ c) * 0x100000001b3ULL;
    char hash[24];
    std::snprintf(hash, sizeof hash, "~%016" PRIx64, h);
    return "." + codebookName.substr(0, kTemporaryStemLimit) + hash + std::string(kJournalEnding);
}

void SyncFolder(int dir) {
    if (dir >= 0) fsync(dir);
}

void SyncFolder(const std::string& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    fsync(dir);
    close(dir);
}

uint64_t Mix(uint64_t h, uint64_t word) {
    h ^= word;
    h *= 0xff51afd7ed558ccdULL;
    return h ^ (h >> 32);
}

// The size and a checksum of what `fd` holds from its current offset on.
bool Digest(int fd, uint64_t& size, uint64_t& sum) {
    std::vector<unsigned char> buffer(size_t{1} << 16);
    size_t have = 0;
    uint64_t h = 0x6a09e667f3bcc908ULL;
    size = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data() + have, buffer.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        size += static_cast<uint64_t>(n);
        have += static_cast<size_t>(n);
        size_t at = 0;
        for (; at + 8 <= have; at += 8) {
            uint64_t word = 0;
            std::memcpy(&word, buffer.data() + at, 8);
            h = Mix(h, word);
        }
        std::memmove(buffer.data(), buffer.data() + at, have - at);
        have -= at;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, buffer.data(), have);
    sum = Mix(Mix(h, tail), size);
    return true;
}

// The file `name` is found at: in `dir` for a name, or the path itself.
int BaseOf(int dir, const std::string& name) {
    return !name.empty() && name.front() == '/' ? AT_FDCWD : dir;
}

// The file system the open file `fd` lies on: its id, which it keeps when it
// is mounted again under another device number (after a restart, as a
// removable disk, a network share or a subvolume can be), or the device
// number where the file system gives no id.
uint64_t VolumeOf(int fd, const struct stat& st) {
    struct statfs fs {};
    if (fstatfs(fd, &fs) == 0) {
        static_assert(sizeof fs.f_fsid == sizeof(uint64_t));
        uint64_t id = 0;
        std::memcpy(&id, &fs.f_fsid, sizeof id);
        if (id != 0) return id;
    }
    return static_cast<uint64_t>(st.st_dev);
}

// Whether the open file `fd` is the file `r` binds: the same file system and
// inode and the same size.
bool IsBoundFile(const Replacement& r, int fd, const struct stat& st) {
    return (VolumeOf(fd, st) == r.Device || static_cast<uint64_t>(st.st_dev) == r.Device) &&
           static_cast<uint64_t>(st.st_ino) == r.Inode && static_cast<uint64_t>(st.st_size) == r.Size;
}

// Opens the file `name` (a name in `dir`, or an absolute path) for reading,
// links not followed.
int OpenNamed(int dir, const std::string& name) {
    return openat(BaseOf(dir, name), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// Whether the regular file `name` is the file `r` binds, its contents
// included; false when it is missing, no regular file or unreadable.
bool HoldsBoundFile(int dir, const std::string& name, const Replacement& r) {
    const int fd = OpenNamed(dir, name);
    if (fd < 0) return false;
    struct stat st {};
    uint64_t size = 0, sum = 0;
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && IsBoundFile(r, fd, st) &&
                    Digest(fd, size, sum) && size == r.Size && sum == r.Sum;
    close(fd);
    return ok;
}

// Whether the regular file `name` holds `size` bytes of the checksum `sum`.
bool HoldsContents(int dir, const std::string& name, uint64_t size, uint64_t sum) {
    const int fd = OpenNamed(dir, name);
    if (fd < 0) return false;
    struct stat st {};
    uint64_t read = 0, readSum = 0;
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == size &&
                    Digest(fd, read, readSum) && read == size && readSum == sum;
    close(fd);
    return ok;
}

// What stands at `name` (in `dir`, or a path) now, in the form the journal
// records a target, with `withContents` its checksum too (where it can be
// read): false when it cannot be told.
bool TargetStateOf(int dir, const std::string& name, Replacement& state, bool withContents = false) {
    state.TargetKnown = true;
    state.TargetExisted = false;
    state.ContentsKnown = false;
    struct stat st {};
    if (fstatat(BaseOf(dir, name), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    state.TargetExisted = true;
    state.TargetDevice = static_cast<uint64_t>(st.st_dev);
    if (S_ISREG(st.st_mode)) {
        const int fd = OpenNamed(dir, name);
        struct stat opened {};
        if (fd >= 0 && fstat(fd, &opened) == 0 && opened.st_ino == st.st_ino) {
            state.TargetDevice = VolumeOf(fd, opened);
            uint64_t size = 0;
            if (withContents && Digest(fd, size, state.TargetSum))
                state.ContentsKnown = size == static_cast<uint64_t>(st.st_size);
        }
        if (fd >= 0) close(fd);
    }
    state.TargetInode = static_cast<uint64_t>(st.st_ino);
    state.TargetSize = static_cast<uint64_t>(st.st_size);
    state.TargetSeconds = static_cast<uint64_t>(st.st_mtim.tv_sec);
    state.TargetNanoseconds = static_cast<uint64_t>(st.st_mtim.tv_nsec);
    state.StatusKnown = true;
    state.TargetStatusSeconds = static_cast<uint64_t>(st.st_ctim.tv_sec);
    state.TargetStatusNanoseconds = static_cast<uint64_t>(st.st_ctim.tv_nsec);
    state.TargetLinks = static_cast<uint64_t>(st.st_nlink);
    return true;
}

// Whether the target of `r` is as the journal recorded it: the same file,
// neither written since nor replaced, or missing (checked by the caller).
// Where the journal recorded no time of a change of status (an older
// journal), the target's status must not have changed after `journalTime`,
// when the journal was written.
bool TargetUnchanged(int dir, const std::string& name, const Replacement& r,
                     const struct timespec& journalTime) {
    Replacement now;
    if (!TargetStateOf(dir, name, now)) return false;
    if (!now.TargetExisted) return true;
    const auto statusAfterJournal = [&] {
        return now.TargetStatusSeconds > static_cast<uint64_t>(journalTime.tv_sec) ||
               (now.TargetStatusSeconds == static_cast<uint64_t>(journalTime.tv_sec) &&
                now.TargetStatusNanoseconds > static_cast<uint64_t>(journalTime.tv_nsec));
    };
    if (!r.TargetKnown) return !statusAfterJournal();
    if (!r.TargetExisted) return false;
    struct stat st {};
    fstatat(BaseOf(dir, name), name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    const bool sameFile =
        (now.TargetDevice == r.TargetDevice || static_cast<uint64_t>(st.st_dev) == r.TargetDevice) &&
        now.TargetInode == r.TargetInode && now.TargetSize == r.TargetSize &&
        now.TargetSeconds == r.TargetSeconds && now.TargetNanoseconds == r.TargetNanoseconds;
    const bool sameStatus = now.TargetStatusSeconds == r.TargetStatusSeconds &&
                            now.TargetStatusNanoseconds == r.TargetStatusNanoseconds;
    if (sameFile && r.StatusKnown && sameStatus) return true;
    // Where its times cannot tell, what it holds does: the same contents are
    // not the user's to lose, whatever gave the file its new status or inode.
    if (r.ContentsKnown) return HoldsContents(dir, name, r.TargetSize, r.TargetSum);
    if (!sameFile) return false;
    if (!r.StatusKnown) return !statusAfterJournal();
    // A change of status that gave the file another name (its folder copied
    // as links) leaves its contents as they were.
    return now.TargetLinks > r.TargetLinks;
}

std::string JournalText(const std::vector<Replacement>& replacements) {
    std::string text(kJournalHeader);
    text += '\n';
    char binding[128];
    for (const Replacement& r : replacements) {
        std::snprintf(binding, sizeof binding, "%" PRIu64 " %016" PRIx64 " %" PRIu64 " %" PRIu64, r.Size,
                      r.Sum, r.Device, r.Inode);
        text += r.Temporary + '\n' + r.Target + '\n' + binding + '\n';
        if (r.TargetExisted) {
            std::snprintf(binding, sizeof binding,
                          "target %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64
                          " %" PRIu64 " %" PRIu64,
                          r.TargetDevice, r.TargetInode, r.TargetSize, r.TargetSeconds, r.TargetNanoseconds,
                          r.TargetStatusSeconds, r.TargetStatusNanoseconds, r.TargetLinks);
            text += binding;
            if (r.ContentsKnown)
                std::snprintf(binding, sizeof binding, " %016" PRIx64, r.TargetSum);
            else
                std::snprintf(binding, sizeof binding, " unread");
        } else
            std::snprintf(binding, sizeof binding, "no target");
        text += std::string(binding) + '\n';
    }
    text += kJournalEnd;
    text += '\n';
    return text;
}

// A decimal number of at most 20 digits that fits 64 bits.
bool ParseDecimal(std::string_view text, uint64_t& value) {
    if (text.empty() || text.size() > 20) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

// A checksum as the journal writes it: 16 lower-case hexadecimal digits.
bool ParseSum(std::string_view text, uint64_t& sum) {
    if (text.size() != 16) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    sum = std::strtoull(std::string(text).c_str(), nullptr, 16);
    return true;
}

// "size sum" (the unbound form) or "size sum device inode".
bool ParseBinding(std::string_view line, Replacement& r, bool bound) {
    std::vector<std::string_view> fields;
    size_t at = 0;
    for (;;) {
        const size_t space = line.find(' ', at);
        fields.push_back(line.substr(at, space == std::string_view::npos ? line.npos : space - at));
        if (space == std::string_view::npos) break;
        at = space + 1;
    }
    if (fields.size() != (bound ? 4u : 2u) || !ParseDecimal(fields[0], r.Size) || !ParseSum(fields[1], r.Sum))
        return false;
    r.Checked = true;
    if (bound && (!ParseDecimal(fields[2], r.Device) || !ParseDecimal(fields[3], r.Inode))) return false;
    r.Bound = bound;
    return true;
}

// "no target", or "target device inode size seconds nanoseconds", with
// `withStatus` followed by "status-seconds status-nanoseconds links", and
// with `withContents` then by the checksum of its contents or "unread".
bool ParseTargetState(std::string_view line, Replacement& r, bool withStatus, bool withContents) {
    r.TargetKnown = true;
    if (line == "no target") return true;
    constexpr std::string_view kTarget = "target ";
    if (line.substr(0, kTarget.size()) != kTarget) return false;
    line.remove_prefix(kTarget.size());
    uint64_t* const fields[] = {&r.TargetDevice,
                                &r.TargetInode,
                                &r.TargetSize,
                                &r.TargetSeconds,
                                &r.TargetNanoseconds,
                                &r.TargetStatusSeconds,
                                &r.TargetStatusNanoseconds,
                                &r.TargetLinks};
    const size_t count = withStatus ? std::size(fields) : 5;
    for (size_t i = 0; i < count; ++i) {
        const size_t space = line.find(' ');
        const bool last = i + 1 == count && !withContents;
        if (last != (space == std::string_view::npos)) return false;
        if (!ParseDecimal(line.substr(0, space), *fields[i])) return false;
        if (!last) line.remove_prefix(space + 1);
    }
    if (withContents && line != "unread") {
        if (!ParseSum(line, r.TargetSum)) return false;
        r.ContentsKnown = true;
    }
    r.TargetExisted = true;
    r.StatusKnown = withStatus;
    return true;
}

// The journal's replacements as written.
bool ParseJournal(const std::string& text, std::vector<Replacement>& replacements, JournalForm& form) {
    std::vector<std::string_view> lines;
    const std::string_view all = text;
    size_t at = 0;
    while (at < all.size()) {
        const size_t end = all.find('\n', at);
        if (end == std::string_view::npos) return false; // every line ends in a line feed
        lines.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    if (lines.size() < 2 || lines.back() != kJournalEnd) return false;
    if (lines.front() == kJournalHeader)
        form = JournalForm::Tracked;
    else if (lines.front() == kStatusJournalHeader)
        form = JournalForm::StatusTracked;
    else if (lines.front() == kContentsTimeJournalHeader)
        form = JournalForm::ContentsTimeTracked;
    else if (lines.front() == kUntrackedJournalHeader)
        form = JournalForm::Bound;
    else if (lines.front() == kUnboundJournalHeader)
        form = JournalForm::Unbound;
    else if (lines.front() == kOldJournalHeader)
        form = JournalForm::OldPaths;
    else
        return false;
    const size_t group = form == JournalForm::OldPaths ? 2 : RecordsTargets(form) ? 4 : 3;
    if ((lines.size() - 2) % group != 0) return false;
    for (size_t i = 1; i + 1 < lines.size(); i += group) {
        Replacement r{std::string(lines[i]), std::string(lines[i + 1])};
        if (r.Temporary.empty() || r.Target.empty()) return false;
        const bool bound = RecordsTargets(form) || form == JournalForm::Bound;
        if (form != JournalForm::OldPaths && !ParseBinding(lines[i + 2], r, bound)) return false;
        if (RecordsTargets(form) &&
            !ParseTargetState(lines[i + 3], r, form != JournalForm::ContentsTimeTracked,
                              form == JournalForm::Tracked))
            return false;
        replacements.push_back(std::move(r));
    }
    return true;
}

// Renames every new file still waiting into place: the study's own in the
// folder `dir`, the others by their paths. A new file that is gone was
// renamed before (checked by the caller).
FileResult RollForward(int dir, const std::string& folder, const std::vector<Replacement>& replacements) {
    size_t renamed = 0;
    if (auto hook = renameHook.load()) hook(renamed);
    std::set<std::string> otherFolders;
    for (const Replacement& r : replacements) {
        const int base = r.Outside ? AT_FDCWD : dir;
        struct stat st {};
        if (fstatat(base, r.Temporary.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (renameat(base, r.Temporary.c_str(), base, r.Target.c_str()) != 0) {
            const int err = errno;
            // Another reader of the study finished it.
            if (err == ENOENT && fstatat(base, r.Temporary.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            return FileFailure("Cannot replace " + Quoted(r.Outside ? r.Target : JoinPath(folder, r.Target)) +
                               ": " + std::strerror(err));
        }
        if (r.Outside) otherFolders.insert(ParentFolder(r.Target));
        ++renamed;
        if (auto hook = renameHook.load()) hook(renamed);
    }
    for (const std::string& other : otherFolders)
        SyncFolder(other);
    SyncFolder(dir);
    return {};
}

FileResult RemoveJournal(int dir, const std::string& journal) {
    if (unlinkat(dir, FileNameOf(journal).c_str(), 0) != 0 && errno != ENOENT) {
        const int err = errno;
        return FileFailure("Cannot remove " + Quoted(journal) + ": " + std::strerror(err));
    }
    SyncFolder(dir);
    return {};
}

// Reads the journal `name` of the folder `dir` without following a link or
// waiting on anything that is not a file. Missing: ok with `found` false.
FileResult ReadJournal(int dir, const std::string& journal, std::string& text, bool& found) {
    const std::string name = FileNameOf(journal);
    found = false;
    struct stat st {};
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return {};
        const int err = errno;
        return FileFailure("Cannot read " + Quoted(journal) + ": " + std::strerror(err) + "." +
                           std::string(kNothingChanged));
    }
    found = true;
    const std::string notAFile = "The unfinished change " + Quoted(journal) +
                                 " is not a file this program wrote: it is a link, a folder or a "
                                 "device." +
                                 std::string(kNothingChanged);
    if (!S_ISREG(st.st_mode)) return FileFailure(notAFile);
    const std::string tooLarge = "The unfinished change " + Quoted(journal) +
                                 " is too large to be a change this program made." +
                                 std::string(kNothingChanged);
    if (static_cast<uint64_t>(st.st_size) > kJournalLimit) return FileFailure(tooLarge);
    const int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        if (err == ELOOP) return FileFailure(notAFile);
        return FileFailure("Cannot read " + Quoted(journal) + ": " + std::strerror(err) + "." +
                           std::string(kNothingChanged));
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return FileFailure(notAFile);
    }
    if (static_cast<uint64_t>(st.st_size) > kJournalLimit) {
        close(fd);
        return FileFailure(tooLarge);
    }
    const int err = ReadDescriptor(fd, text, kJournalLimit);
    close(fd);
    if (err == EFBIG) return FileFailure(tooLarge);
    if (err != 0)
        return FileFailure("Cannot read " + Quoted(journal) + ": " + std::strerror(err) + "." +
                           std::string(kNothingChanged));
    return {};
}

// "A", "A and B", "A, B and C".
std::string Listed(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + Quoted(names[i]);
    return text;
}

// When the change was cut short between its renames, which of its files
// already hold their new contents and which do not, and that removing the
// journal would leave the study so; empty when none or all took theirs (the
// study is then of one save, the one before or the interrupted one).
std::string TwoSaves(int dir, const std::string& folder, const std::string& journal,
                     const std::vector<Replacement>& replacements) {
    std::vector<std::string> done, waiting;
    for (const Replacement& r : replacements) {
        const int base = r.Outside ? AT_FDCWD : dir;
        const std::string target = r.Outside ? r.Target : JoinPath(folder, r.Target);
        struct stat st {};
        const bool renamed = fstatat(base, r.Temporary.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
                             errno == ENOENT && (!r.Checked || HoldsContents(base, r.Target, r.Size, r.Sum));
        (renamed ? done : waiting).push_back(target);
    }
    if (done.empty() || waiting.empty()) return {};
    return " The change was cut short half-way: " + Listed(done) + (done.size() == 1 ? " holds" : " hold") +
           " the interrupted save's new contents, " + Listed(waiting) +
           (waiting.size() == 1 ? " does" : " do") + " not; removing " + Quoted(journal) +
           " would leave the study's files of two saves.";
}

// What a user who opens a study with a journal not left here is told to do:
// the study as it is, unless that is of two saves (`twoSaves` says which).
std::string WayOut(const std::string& journal, const std::string& twoSaves) {
    if (!twoSaves.empty()) return " To finish the change, open the study where it was saved." + twoSaves;
    return " To finish the change, open the study where it was saved; to open this study as it is, remove " +
           Quoted(journal) + ".";
}

// A codebook in `targetFolder` of a study other than the journal's (the
// study `stem` of the folder `dir`), by its path; empty when there is none,
// or when `targetFolder` is the journal's folder and still holds the study's
// own codebook.
std::string OtherStudyCodebook(const std::string& targetFolder, int dir, const std::string& stem) {
    struct stat targetSt {};
    struct stat folderSt {};
    if (stat(targetFolder.c_str(), &targetSt) != 0 || fstat(dir, &folderSt) != 0) return {};
    const bool ownFolder = targetSt.st_dev == folderSt.st_dev && targetSt.st_ino == folderSt.st_ino;
    if (ownFolder && HasCodebook(dir, stem)) return {};
    DIR* list = opendir(targetFolder.c_str());
    if (list == nullptr) return {};
    std::string found;
    while (const dirent* entry = readdir(list)) {
        const std::string_view name = entry->d_name;
        if (name.size() <= 4 || !EndsWithNoCase(name, ".cod")) continue;
        // The study's own codebook, seen through a link or under another name.
        if (ownFolder && name.substr(0, name.size() - 4) == stem) continue;
        struct stat codebook {};
        struct stat own {};
        const std::string path = JoinPath(targetFolder, name);
        if (stat(path.c_str(), &codebook) == 0 && fstatat(dir, (stem + ".cod").c_str(), &own, 0) == 0 &&
            codebook.st_dev == own.st_dev && codebook.st_ino == own.st_ino)
            continue;
        found = path;
        break;
    }
    closedir(list);
    return found;
}

// Whether `path` is an absolute path in its plainest spelling.
bool IsPlainAbsolute(const std::string& path) {
    return path.size() > 1 && path.front() == '/' && path.back() != '/' &&
           std::filesystem::path(path).lexically_normal().string() == path;
}

// Checks every replacement of the journal before anything is renamed: each
// target one of the study's own files of the folder (or, in a bound journal,
// any file by its absolute path), each new file a writer's temporary of that
// target and a regular file, each bound to the file the save wrote, and a new
// file that is gone really renamed. Old journals' paths become names of the
// folder; a journal that binds nothing is refused.
FileResult CheckJournal(int dir, const std::string& folder, const std::string& journal,
                        const std::string& stem, JournalForm form, std::vector<Replacement>& replacements) {
    const auto refused = [&](const std::string& why) {
        return FileFailure("The unfinished change " + Quoted(journal) + " " + why + "." +
                           std::string(kNothingChanged));
    };
    struct stat folderSt {};
    if (fstat(dir, &folderSt) != 0) return refused("cannot be read");
    // When the journal was written: an older journal's targets must not
    // have changed after it.
    struct stat journalSt {};
    if (fstatat(dir, FileNameOf(journal).c_str(), &journalSt, AT_SYMLINK_NOFOLLOW) != 0)
        return refused("cannot be read");
    // Told where a way out would keep the study as it is.
    const auto twoSaves = [&] { return TwoSaves(dir, folder, journal, replacements); };
    std::set<std::string> targets, temporaries;
    for (Replacement& r : replacements) {
        if (form == JournalForm::OldPaths) {
            for (std::string* path : {&r.Temporary, &r.Target}) {
                if (path->front() != '/' || !SameFolder(folderSt, ParentFolder(*path)))
                    return refused("names " + Shown(*path) + ", which is not in the study's folder");
                *path = FileNameOf(*path);
            }
        }
        r.Outside = (RecordsTargets(form) || form == JournalForm::Bound) && r.Target.front() == '/';
        if (r.Outside) {
            if (!IsPlainAbsolute(r.Target) || r.Target.find('\0') != std::string::npos)
                return refused("names " + Shown(r.Target) + ", which is not a file it can replace");
            if (!IsPlainAbsolute(r.Temporary) || ParentFolder(r.Temporary) != ParentFolder(r.Target) ||
                !IsTemporaryNameOf(FileNameOf(r.Temporary), FileNameOf(r.Target)))
                return refused("names " + Shown(r.Temporary) + " as the new " + Shown(r.Target) +
                               ", which it cannot be");
        } else {
            if (!IsOwnFileName(stem, r.Target, dir))
                return refused("names " + Shown(r.Target) + ", which is not one of this study's own files");
            if (!IsTemporaryNameOf(r.Temporary, r.Target))
                return refused("names " + Shown(r.Temporary) + " as the new " + Shown(r.Target) +
                               ", which it cannot be");
        }
        const std::string key = r.Outside ? r.Target : JoinPath(folder, r.Target);
        const std::string temporaryKey = r.Outside ? r.Temporary : JoinPath(folder, r.Temporary);
        if (!targets.insert(key).second || !temporaries.insert(temporaryKey).second)
            return refused("names " + Shown(r.Target) + " twice");
    }
    for (const Replacement& r : replacements) {
        const int base = r.Outside ? AT_FDCWD : dir;
        const std::string target = Quoted(r.Outside ? r.Target : JoinPath(folder, r.Target));
        const std::string temporary = Quoted(r.Outside ? r.Temporary : JoinPath(folder, r.Temporary));
        const auto notBound = [&] {
            return FileFailure(
                "The unfinished change " + Quoted(journal) + " names " + temporary + " as the new " + target +
                ", which is not the file the interrupted save wrote on this disk (the study may "
                "have been copied, or received with the change)." +
                std::string(kNothingChanged) + WayOut(journal, twoSaves()));
        };
        const auto unbound = [&] {
            return FileFailure("The unfinished change " + Quoted(journal) +
                               " was left by an earlier version of this program, which did not record the "
                               "files its save wrote; it cannot be told from a change copied in from "
                               "elsewhere." +
                               std::string(kNothingChanged) + WayOut(journal, twoSaves()));
        };
        struct stat st {};
        if (fstatat(base, r.Target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
            return refused("would replace " + target + ", which is a link, a folder or a device");
        if (fstatat(base, r.Temporary.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISREG(st.st_mode))
                return refused("names " + temporary + " as the new " + target +
                               ", which is a link, a folder or a device");
            const std::string hardLink = "names " + temporary + " as the new " + target +
                                         ", which is a hard link: another name of the same file";
            if (!r.Bound) return st.st_nlink > 1 ? refused(hardLink) : unbound();
            // The very file the save wrote, its contents included: a file
            // written again under its name may have been given its inode.
            const int fd = OpenNamed(base, r.Temporary);
            struct stat opened {};
            uint64_t size = 0, sum = 0;
            const bool bound = fd >= 0 && fstat(fd, &opened) == 0 && opened.st_ino == st.st_ino &&
                               S_ISREG(opened.st_mode) && IsBoundFile(r, fd, opened) &&
                               Digest(fd, size, sum) && size == r.Size && sum == r.Sum;
            if (fd >= 0) close(fd);
            // A second name of the save's own file (a folder copied as
            // links) leaves it the save's; any other file with a second name
            // would make the study's file one with a file elsewhere.
            if (!bound) return st.st_nlink > 1 ? refused(hardLink) : notBound();
            // Its target as the save left it: a file put back or written
            // since the change was cut short is not replaced. Kept, it keeps
            // the study as it was before the save, unless some of its files
            // took their new contents already: then the way out finishes it.
            if (!TargetUnchanged(base, r.Target, r, journalSt.st_mtim)) {
                const std::string changed = refused("would replace " + target +
                                                    ", which has changed since the change was cut short (it "
                                                    "may have been put back or written by hand)")
                                                .Message;
                const std::string half = twoSaves();
                if (half.empty())
                    return FileFailure(changed + " To keep it and open the study as it is, remove " +
                                       Quoted(journal) + ".");
                return FileFailure(changed + " To finish the change, move " + target +
                                   " elsewhere (keep it if you need it) and open the study again." + half);
            }
            // A target removed since is made again, but not in a folder that
            // now holds another study, whose file it would become.
            if ((!r.TargetKnown || r.TargetExisted) &&
                fstatat(base, r.Target.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
                const std::string other = r.Outside ? OtherStudyCodebook(ParentFolder(r.Target), dir, stem)
                                                    : OtherStudyCodebook(folder, dir, stem);
                if (!other.empty()) {
                    const std::string half = twoSaves();
                    return FileFailure(refused("would make " + target +
                                               " again, which was removed since the change was cut short, in "
                                               "a folder that now holds another study (" +
                                               Quoted(other) + ")")
                                           .Message +
                                       (half.empty()
                                            ? " To open the study as it is, remove " + Quoted(journal) + "."
                                            : half));
                }
            }
            continue;
        }
        if (errno != ENOENT) return refused("cannot be read");
        if (!r.Bound) return unbound();
        // The new file is gone: it must have taken its name already, the
        // very file the save wrote.
        if (!HoldsBoundFile(dir, r.Target, r))
            return FileFailure(refused("cannot be finished: the new contents of " + target +
                                       " are missing and " + target +
                                       " is not the new file (the study may have been copied or moved before "
                                       "it was opened again)")
                                   .Message +
                               WayOut(journal, twoSaves()));
    }
    return {};
}

// No folder holds so many studies with a change cut short; in one that holds
// more journals, no leftover is taken for certain to be no other's.
constexpr size_t kOtherJournalsRead = 64;

// Removes what a change cut short before its journal left in the study's
// folder: temporaries of the study's own files (and of its journal) that no
// writer holds and no other study's journal names. Only this program's
// writers make names of that form.
void RemoveLeftoverTemporaries(int dir, const std::string& codebookName) {
    const std::string stem = StudyStem(codebookName);
    const std::string journalName = JournalNameOf(codebookName);
    const int listFd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return;
    DIR* list = fdopendir(listFd);
    if (list == nullptr) {
        close(listFd);
        return;
    }
    std::set<std::string> leftovers;
    std::vector<std::string> journals;
    while (const dirent* entry = readdir(list)) {
        const std::string_view name = entry->d_name;
        if (name.size() > kJournalEnding.size() + 1 && name.front() == '.' &&
            name.substr(name.size() - kJournalEnding.size()) == kJournalEnding) {
            journals.emplace_back(name);
            continue;
        }
        const std::string_view target = TemporaryNameStem(name);
        if (target.empty() || target.size() >= kTemporaryStemLimit) continue;
        if (target == journalName || IsOwnFileName(stem, target, dir)) leftovers.emplace(name);
    }
    closedir(list);
    if (leftovers.empty()) return;
    // The new files another study's journal waits to rename are that study's.
    if (journals.size() > kOtherJournalsRead) return;
    for (const std::string& journal : journals) {
        std::string text;
        bool found = false;
        std::vector<Replacement> replacements;
        JournalForm form = JournalForm::Bound;
        if (!ReadJournal(dir, journal, text, found) || !found || !ParseJournal(text, replacements, form))
            continue;
        for (const Replacement& r : replacements)
            leftovers.erase(FileNameOf(r.Temporary));
    }
    for (const std::string& name : leftovers) {
        const int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat st {};
        // A writer still at work holds its temporary locked.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlinkat(dir, name.c_str(), 0);
        close(fd);
    }
}

} // namespace

std::string CommitJournalPath(const std::string& codebookPath) {
    return JoinPath(ParentFolder(codebookPath), JournalNameOf(FileNameOf(codebookPath)));
}

FileResult CommitFiles(const std::string& codebookPath, std::span<SafeFileWriter* const> writers) {
    auto abortAll = [&writers](FileResult failure) {
        for (SafeFileWriter* w : writers)
            w->Abort();
        return failure;
    };
    if (writers.empty()) return {};
    if (codebookPath.empty()) return abortAll(FileFailure("No study named for the change"));

    const std::string journal = CommitJournalPath(Absolute(codebookPath));
    const std::string folder = ParentFolder(journal);
    const std::string stem = StudyStem(FileNameOf(Absolute(codebookPath)));
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        const int err = errno;
        return abortAll(FileFailure("Cannot open the folder " + Quoted(folder) + ": " + std::strerror(err)));
    }
    struct stat folderSt {};
    fstat(dir, &folderSt);
    const auto fail = [&](FileResult failure) {
        close(dir);
        return abortAll(std::move(failure));
    };

    // The study's own files in its folder are named by the journal without
    // the folder; any other file (a data file in another folder or under
    // another name) by its path, and renamed first.
    std::vector<Replacement> own, others;
    std::set<std::string> targets;
    for (SafeFileWriter* w : writers) {
        if (w->DurabilityOf() != Durability::Synced)
            return fail(
                FileFailure("Cannot replace " + Quoted(w->TargetPath()) + " together with other files"));
        if (FileResult r = w->Stage(); !r) return fail(r);
        const std::string target = Absolute(w->TargetPath());
        if (target.find('\n') != std::string::npos)
            return fail(
                FileFailure("Cannot replace " + Quoted(w->TargetPath()) + ": a line break in its name"));
        if (!targets.insert(target).second)
            return fail(FileFailure("Cannot replace " + Quoted(w->TargetPath()) + " twice in one change"));
        const std::string name = FileNameOf(target);
        const bool isOwn = IsOwnFileName(stem, name, dir) && SameFolder(folderSt, ParentFolder(target));
        Replacement r;
        r.Outside = !isOwn;
        r.Temporary = isOwn ? FileNameOf(w->TemporaryPath()) : Absolute(w->TemporaryPath());
        r.Target = isOwn ? name : target;
        // The new file as written: what binds the journal to this save.
        int fd = -1;
        const FileResult opened = OpenRegularFile(w->TemporaryPath(), O_RDONLY | O_NOFOLLOW, fd);
        struct stat st {};
        const bool read = opened && fstat(fd, &st) == 0 && Digest(fd, r.Size, r.Sum);
        const int err = errno;
        if (read) r.Device = VolumeOf(fd, st);
        if (fd >= 0) close(fd);
        if (!opened) return fail(opened);
        if (!read)
            return fail(FileFailure("Cannot read " + Quoted(w->TemporaryPath()) + ": " + std::strerror(err)));
        r.Checked = r.Bound = true;
        r.Inode = static_cast<uint64_t>(st.st_ino);
        // What the new file replaces, as it is now.
        if (!TargetStateOf(AT_FDCWD, target, r, true)) {
            const int err = errno;
            return fail(FileFailure("Cannot read " + Quoted(w->TargetPath()) + ": " + std::strerror(err)));
        }
        (isOwn ? own : others).push_back(std::move(r));
    }
    std::vector<Replacement> replacements = std::move(others);
    for (Replacement& r : own)
        replacements.push_back(std::move(r));
    const std::string text = JournalText(replacements);
    if (text.size() > kJournalLimit) return fail(FileFailure("Too many files to replace in one change"));

    // Past this point the change is decided: the journal is what the next
    // open finishes should the renames be cut short.
    if (FileResult r = ReplaceFile(journal, text); !r) return fail(r);

    // The writers keep their temporaries locked until they have their names.
    FileResult result = RollForward(dir, folder, replacements);
    for (SafeFileWriter* w : writers)
        w->Release();
    if (!result)
        result =
            FileFailure(result.Message + ". The change will be finished the next time the study is opened.");
    else
        result = RemoveJournal(dir, journal);
    close(dir);
    return result;
}

FileResult FinishInterruptedCommit(const std::string& codebookPath) {
    if (codebookPath.empty()) return {};
    // The study's codebook as it is named in its folder, when the name given
    // differs from it in letter case only.
    std::string codebook = Absolute(codebookPath);
    if (!PathExists(codebook)) codebook = FindExistingPath(codebook);
    const std::string journal = CommitJournalPath(codebook);
    const std::string folder = ParentFolder(journal);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return {}; // no folder, nothing to finish
    std::string text;
    bool found = false;
    FileResult result = ReadJournal(dir, journal, text, found);
    if (result && found) {
        std::vector<Replacement> replacements;
        JournalForm form = JournalForm::Bound;
        if (!ParseJournal(text, replacements, form))
            result = FileFailure("The unfinished change " + Quoted(journal) + " cannot be read." +
                                 std::string(kNothingChanged));
        if (result)
            result = CheckJournal(dir, folder, journal, StudyStem(FileNameOf(codebook)), form, replacements);
        if (result) result = RollForward(dir, folder, replacements);
        if (result) result = RemoveJournal(dir, journal);
    }
    if (result) RemoveLeftoverTemporaries(dir, FileNameOf(codebook));
    close(dir);
    return result;
}

SafeFileWriter& FileCommit::Add(const std::string& target) {
    writers_.push_back(std::make_unique<SafeFileWriter>(target));
    return *writers_.back();
}

FileResult FileCommit::Add(const std::string& target, std::string_view contents) {
    return Add(target).Write(contents);
}

FileResult FileCommit::Commit() {
    std::vector<SafeFileWriter*> writers;
    for (const auto& w : writers_)
        writers.push_back(w.get());
    FileResult result = CommitFiles(codebookPath_, writers);
    writers_.clear();
    return result;
}

void SetCommitRenameHook(void (*hook)(size_t renamed)) {
    renameHook.store(hook);
}
