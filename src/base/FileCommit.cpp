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
#include <unistd.h>
#include <utility>

#include "base/Encoding.h"
#include "base/Paths.h"

namespace {

// A journal names each new file and the file it replaces without a folder
// (both in the journal's own folder), and the new file's size and checksum,
// so that a new file already renamed can be told from an old file.
constexpr std::string_view kJournalHeader = "Orvalis commit journal 2";
// Journals of earlier versions named absolute paths and nothing to check a
// renamed file by; they are still finished where every path is in the
// journal's own folder.
constexpr std::string_view kOldJournalHeader = "Orvalis commit journal";
constexpr std::string_view kJournalEnd = "end";
// No change of a study names so many files; a larger journal is no journal
// of this program.
constexpr size_t kJournalLimit = size_t{1} << 20;
constexpr std::string_view kNothingChanged = " Nothing was changed.";

std::atomic<void (*)(size_t)> renameHook{nullptr};

// Names in the journal's folder.
struct Replacement {
    std::string Temporary;
    std::string Target;
    bool Checked = false; // Size and Sum known
    uint64_t Size = 0;
    uint64_t Sum = 0;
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

// Whether `name` (without a folder) is one of the files a change of the study
// `stem` writes: its codebook, data file, listing, data-entry form and
// compiled form, or the backup of its data file that a list merge keeps
// ("-Previous-" and the date, "-2" on for a second one of the day). What a
// journal may replace; no file of another study matches, however it begins.
bool IsOwnFileName(std::string_view stem, std::string_view name) {
    if (stem.empty() || name.size() > 255 || name.size() <= stem.size()) return false;
    for (char c : name)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    if (!EqualsNoCase(name.substr(0, stem.size()), stem)) return false;
    const std::string_view rest = name.substr(stem.size());
    for (std::string_view ending : {".cod", ".dat", ".pro", ".frm", ".frc"})
        if (EqualsNoCase(rest, ending)) return true;
    constexpr std::string_view kBackup = "-Previous-";
    if (rest.size() <= kBackup.size() + 4 || !EqualsNoCase(rest.substr(0, kBackup.size()), kBackup) ||
        !EndsWithNoCase(rest, ".dat"))
        return false;
    const std::string_view date = rest.substr(kBackup.size(), rest.size() - kBackup.size() - 4);
    return date.front() != '-' && date.find_first_not_of("0123456789-") == std::string_view::npos;
}

// The name of the commit journal of the study whose codebook is `codebookName`.
std::string JournalNameOf(const std::string& codebookName) {
    return "." + LowerCase(codebookName) + std::string(kJournalEnding);
}

void SyncFolder(int dir) {
    if (dir >= 0) fsync(dir);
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

// The digest of the regular file `name` in `dir`; false when it is missing,
// no regular file or unreadable.
bool DigestOf(int dir, const std::string& name, uint64_t& size, uint64_t& sum) {
    const int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && Digest(fd, size, sum);
    close(fd);
    return ok;
}

std::string JournalText(const std::vector<Replacement>& replacements) {
    std::string text(kJournalHeader);
    text += '\n';
    char digest[64];
    for (const Replacement& r : replacements) {
        std::snprintf(digest, sizeof digest, "%" PRIu64 " %016" PRIx64, r.Size, r.Sum);
        text += r.Temporary + '\n' + r.Target + '\n' + digest + '\n';
    }
    text += kJournalEnd;
    text += '\n';
    return text;
}

bool ParseDigest(const std::string& line, uint64_t& size, uint64_t& sum) {
    const size_t space = line.find(' ');
    if (space == std::string::npos || space == 0 || line.size() - space - 1 != 16) return false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (i == space) continue;
        const char c = line[i];
        const bool digit = c >= '0' && c <= '9';
        if (!(digit || (i > space && c >= 'a' && c <= 'f'))) return false;
    }
    if (space > 20) return false;
    size = std::strtoull(line.c_str(), nullptr, 10);
    sum = std::strtoull(line.c_str() + space + 1, nullptr, 16);
    return true;
}

// The journal's replacements as written: names (current form) or paths
// (earlier form, `old` set).
bool ParseJournal(const std::string& text, std::vector<Replacement>& replacements, bool& old) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) return false; // every line ends in a line feed
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (lines.size() < 2 || lines.back() != kJournalEnd) return false;
    old = lines.front() == kOldJournalHeader;
    if (!old && lines.front() != kJournalHeader) return false;
    const size_t group = old ? 2 : 3;
    if ((lines.size() - 2) % group != 0) return false;
    for (size_t i = 1; i + 1 < lines.size(); i += group) {
        Replacement r{lines[i], lines[i + 1]};
        if (r.Temporary.empty() || r.Target.empty()) return false;
        if (!old) {
            if (!ParseDigest(lines[i + 2], r.Size, r.Sum)) return false;
            r.Checked = true;
        }
        replacements.push_back(std::move(r));
    }
    return true;
}

// Renames every new file still waiting into place, in the folder `dir`. A
// new file that is gone was renamed before (checked by the caller).
FileResult RollForward(int dir, const std::string& folder, const std::vector<Replacement>& replacements) {
    size_t renamed = 0;
    for (const Replacement& r : replacements) {
        struct stat st {};
        if (fstatat(dir, r.Temporary.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (renameat(dir, r.Temporary.c_str(), dir, r.Target.c_str()) != 0) {
            const int err = errno;
            // Another reader of the study finished it.
            if (err == ENOENT && fstatat(dir, r.Temporary.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            return FileFailure("Cannot replace " + Quoted(JoinPath(folder, r.Target)) + ": " +
                               std::strerror(err));
        }
        ++renamed;
        if (auto hook = renameHook.load()) hook(renamed);
    }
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
    const int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        if (err == ELOOP) return FileFailure(notAFile);
        return FileFailure("Cannot read " + Quoted(journal) + ": " + std::strerror(err) + "." +
                           std::string(kNothingChanged));
    }
    const std::string tooLarge = "The unfinished change " + Quoted(journal) +
                                 " is too large to be a change this program made." +
                                 std::string(kNothingChanged);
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

// Checks every replacement of the journal before anything is renamed: each
// target one of the study's own files of the folder, each new file a writer's
// temporary of that target and a regular file, and a new file that is gone
// really renamed. Old journals' paths become names of the folder.
FileResult CheckJournal(int dir, const std::string& folder, const std::string& journal,
                        const std::string& stem, bool old, std::vector<Replacement>& replacements) {
    const auto refused = [&](const std::string& why) {
        return FileFailure("The unfinished change " + Quoted(journal) + " " + why + "." +
                           std::string(kNothingChanged));
    };
    struct stat folderSt {};
    if (fstat(dir, &folderSt) != 0) return refused("cannot be read");
    std::set<std::string> targets, temporaries;
    for (Replacement& r : replacements) {
        if (old) {
            for (std::string* path : {&r.Temporary, &r.Target}) {
                if (path->front() != '/' || !SameFolder(folderSt, ParentFolder(*path)))
                    return refused("names " + Shown(*path) + ", which is not in the study's folder");
                *path = FileNameOf(*path);
            }
        }
        if (!IsOwnFileName(stem, r.Target))
            return refused("names " + Shown(r.Target) + ", which is not one of this study's own files");
        if (!IsTemporaryNameOf(r.Temporary, r.Target))
            return refused("names " + Shown(r.Temporary) + " as the new " + Shown(r.Target) +
                           ", which it cannot be");
        if (!targets.insert(r.Target).second || !temporaries.insert(r.Temporary).second)
            return refused("names " + Shown(r.Target) + " twice");
    }
    for (const Replacement& r : replacements) {
        const std::string target = Quoted(JoinPath(folder, r.Target));
        struct stat st {};
        if (fstatat(dir, r.Target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
            return refused("would replace " + target + ", which is a link, a folder or a device");
        if (fstatat(dir, r.Temporary.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISREG(st.st_mode))
                return refused("names " + Quoted(JoinPath(folder, r.Temporary)) + " as the new " + target +
                               ", which is a link, a folder or a device");
            // A writer's new file has one name; another would make the
            // study's file one with a file elsewhere.
            if (st.st_nlink > 1)
                return refused("names " + Quoted(JoinPath(folder, r.Temporary)) + " as the new " + target +
                               ", which is a hard link: another name of the same file");
            continue;
        }
        if (errno != ENOENT) return refused("cannot be read");
        // The new file is gone: it must have taken its name already. (Of an
        // old journal that cannot be checked; it was written for this folder.)
        if (!r.Checked) continue;
        uint64_t size = 0, sum = 0;
        if (!DigestOf(dir, r.Target, size, sum) || size != r.Size || sum != r.Sum)
            return refused(
                "cannot be finished: the new contents of " + target + " are missing and " + target +
                " is not the new file (the study may have been copied or moved before it was opened "
                "again)");
    }
    return {};
}

// No folder holds so many studies with a change cut short; in one that holds
// more journals, no leftover is taken for certain to be no other's.
constexpr size_t kOtherJournalsRead = 64;

// Removes what a change cut short before its journal left in the study's
// folder: temporaries of the study's own files (and of its journal) that no
// writer holds and no other study's journal names.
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
    std::vector<std::string> leftovers, journals;
    while (const dirent* entry = readdir(list)) {
        const std::string_view name = entry->d_name;
        if (name.size() > kJournalEnding.size() + 1 && name.front() == '.' &&
            EndsWithNoCase(name, kJournalEnding)) {
            journals.emplace_back(name);
            continue;
        }
        const std::string_view target = TemporaryNameStem(name);
        if (target.empty() || target.size() >= kTemporaryStemLimit) continue;
        if (LowerCase(target) == journalName || IsOwnFileName(stem, target)) leftovers.emplace_back(name);
    }
    closedir(list);
    if (leftovers.empty()) return;
    // The new files another study's journal waits to rename are that study's.
    if (journals.size() > kOtherJournalsRead) return;
    std::set<std::string> named;
    for (const std::string& journal : journals) {
        std::string text;
        bool found = false;
        std::vector<Replacement> replacements;
        bool old = false;
        if (!ReadJournal(dir, journal, text, found) || !found || !ParseJournal(text, replacements, old))
            continue;
        for (const Replacement& r : replacements)
            named.insert(FileNameOf(r.Temporary));
    }
    for (const std::string& name : leftovers) {
        if (named.count(name) != 0) continue;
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
    struct stat folderSt {};
    const bool folderFound = stat(folder.c_str(), &folderSt) == 0;

    // The study's own files in its folder are renamed behind the journal; any
    // other file (a data file in another folder or under another name, a file
    // of another kind) cannot be named by it and is replaced on its own just
    // before them.
    std::vector<Replacement> replacements;
    std::vector<SafeFileWriter*> alone;
    std::set<std::string> targets;
    for (SafeFileWriter* w : writers) {
        if (w->DurabilityOf() != Durability::Synced)
            return abortAll(
                FileFailure("Cannot replace " + Quoted(w->TargetPath()) + " together with other files"));
        if (FileResult r = w->Stage(); !r) return abortAll(r);
        const std::string target = Absolute(w->TargetPath());
        if (target.find('\n') != std::string::npos)
            return abortAll(
                FileFailure("Cannot replace " + Quoted(w->TargetPath()) + ": a line break in its name"));
        if (!targets.insert(target).second)
            return abortAll(
                FileFailure("Cannot replace " + Quoted(w->TargetPath()) + " twice in one change"));
        const std::string name = FileNameOf(target);
        if (!folderFound || !IsOwnFileName(stem, name) || !SameFolder(folderSt, ParentFolder(target))) {
            alone.push_back(w);
            continue;
        }
        Replacement r{FileNameOf(w->TemporaryPath()), name, true};
        const int fd = ::open(w->TemporaryPath().c_str(), O_RDONLY | O_CLOEXEC);
        const bool read = fd >= 0 && Digest(fd, r.Size, r.Sum);
        const int err = errno;
        if (fd >= 0) close(fd);
        if (!read)
            return abortAll(
                FileFailure("Cannot read " + Quoted(w->TemporaryPath()) + ": " + std::strerror(err)));
        replacements.push_back(std::move(r));
    }
    const std::string text = JournalText(replacements);
    if (text.size() > kJournalLimit) return abortAll(FileFailure("Too many files to replace in one change"));

    // Past this point the change is decided: the journal is what the next
    // open finishes should the renames be cut short.
    if (FileResult r = ReplaceFile(journal, text); !r) return abortAll(r);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        const int err = errno;
        unlink(journal.c_str());
        return abortAll(FileFailure("Cannot open the folder " + Quoted(folder) + ": " + std::strerror(err)));
    }
    for (SafeFileWriter* w : alone) {
        if (FileResult r = w->Commit(); !r) {
            RemoveJournal(dir, journal);
            close(dir);
            return abortAll(r);
        }
    }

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
    const std::string journal = CommitJournalPath(Absolute(codebookPath));
    const std::string folder = ParentFolder(journal);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return {}; // no folder, nothing to finish
    std::string text;
    bool found = false;
    FileResult result = ReadJournal(dir, journal, text, found);
    if (result && found) {
        std::vector<Replacement> replacements;
        bool old = false;
        if (!ParseJournal(text, replacements, old))
            result = FileFailure("The unfinished change " + Quoted(journal) + " cannot be read." +
                                 std::string(kNothingChanged));
        if (result)
            result = CheckJournal(dir, folder, journal, StudyStem(FileNameOf(Absolute(codebookPath))), old,
                                  replacements);
        if (result) result = RollForward(dir, folder, replacements);
        if (result) result = RemoveJournal(dir, journal);
    }
    if (result) RemoveLeftoverTemporaries(dir, FileNameOf(codebookPath));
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
