#include "base/FileCommit.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "base/Encoding.h"
#include "base/Paths.h"

namespace {

constexpr std::string_view kJournalHeader = "Orvalis commit journal";
constexpr std::string_view kJournalEnd = "end";

std::atomic<void (*)(size_t)> renameHook{nullptr};

struct Replacement {
    std::string Temporary;
    std::string Target;
};

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

std::string Absolute(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.lexically_normal().string();
}

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

std::string JournalText(const std::vector<Replacement>& replacements) {
    std::string text(kJournalHeader);
    text += '\n';
    for (const Replacement& r : replacements)
        text += r.Temporary + '\n' + r.Target + '\n';
    text += kJournalEnd;
    text += '\n';
    return text;
}

bool ParseJournal(const std::string& text, std::vector<Replacement>& replacements) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) return false; // every line ends in a line feed
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (lines.size() < 2 || lines.front() != kJournalHeader || lines.back() != kJournalEnd) return false;
    if ((lines.size() - 2) % 2 != 0) return false;
    for (size_t i = 1; i + 1 < lines.size(); i += 2) {
        if (lines[i].empty() || lines[i + 1].empty()) return false;
        replacements.push_back({lines[i], lines[i + 1]});
    }
    return true;
}

// Renames every new file still waiting into place. A new file that is gone
// was renamed before the crash.
FileResult RollForward(const std::vector<Replacement>& replacements) {
    size_t renamed = 0;
    for (const Replacement& r : replacements) {
        if (!Exists(r.Temporary)) continue;
        if (rename(r.Temporary.c_str(), r.Target.c_str()) != 0) {
            const int err = errno;
            if (err == ENOENT && !Exists(r.Temporary)) continue; // another reader of the study finished it
            return FileFailure("Cannot replace " + Quoted(r.Target) + ": " + std::strerror(err));
        }
        ++renamed;
        if (auto hook = renameHook.load()) hook(renamed);
    }
    std::set<std::string> folders;
    for (const Replacement& r : replacements)
        folders.insert(ParentFolder(r.Target));
    for (const std::string& folder : folders)
        SyncFolder(folder);
    return {};
}

FileResult RemoveJournal(const std::string& journal) {
    if (unlink(journal.c_str()) != 0 && errno != ENOENT) {
        const int err = errno;
        return FileFailure("Cannot remove " + Quoted(journal) + ": " + std::strerror(err));
    }
    SyncFolder(ParentFolder(journal));
    return {};
}

} // namespace

std::string CommitJournalPath(const std::string& codebookPath) {
    return JoinPath(ParentFolder(codebookPath), "." + LowerCase(FileNameOf(codebookPath)) + ".commit");
}

FileResult CommitFiles(const std::string& codebookPath, std::span<SafeFileWriter* const> writers) {
    auto abortAll = [&writers](FileResult failure) {
        for (SafeFileWriter* w : writers)
            w->Abort();
        return failure;
    };
    if (writers.empty()) return {};
    if (codebookPath.empty()) return abortAll(FileFailure("No study named for the change"));

    std::vector<Replacement> replacements;
    std::set<std::string> targets;
    for (SafeFileWriter* w : writers) {
        if (w->DurabilityOf() != Durability::Synced)
            return abortAll(
                FileFailure("Cannot replace " + Quoted(w->TargetPath()) + " together with other files"));
        if (FileResult r = w->Stage(); !r) return abortAll(r);
        Replacement replacement{Absolute(w->TemporaryPath()), Absolute(w->TargetPath())};
        if (replacement.Target.find('\n') != std::string::npos)
            return abortAll(
                FileFailure("Cannot replace " + Quoted(w->TargetPath()) + ": a line break in its name"));
        if (!targets.insert(replacement.Target).second)
            return abortAll(
                FileFailure("Cannot replace " + Quoted(w->TargetPath()) + " twice in one change"));
        replacements.push_back(std::move(replacement));
    }

    // Past this point the change is decided: the journal is what the next
    // open finishes should the renames be cut short.
    const std::string journal = CommitJournalPath(Absolute(codebookPath));
    if (FileResult r = ReplaceFile(journal, JournalText(replacements)); !r) return abortAll(r);
    for (SafeFileWriter* w : writers)
        w->Release();

    if (FileResult r = RollForward(replacements); !r)
        return FileFailure(r.Message + ". The change will be finished the next time the study is opened.");
    return RemoveJournal(journal);
}

FileResult FinishInterruptedCommit(const std::string& codebookPath) {
    if (codebookPath.empty()) return {};
    const std::string journal = CommitJournalPath(Absolute(codebookPath));
    if (!Exists(journal)) return {};
    std::string text, error;
    if (!ReadWholeFile(journal, text, &error)) return FileFailure(error);
    std::vector<Replacement> replacements;
    if (!ParseJournal(text, replacements))
        return FileFailure("The unfinished change " + Quoted(journal) + " cannot be read");
    if (FileResult r = RollForward(replacements); !r) return r;
    return RemoveJournal(journal);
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
