#pragma once
// A change that replaces several files together (a codebook with its data
// files) is one commit: every new file is written and synced beside its target
// first; only then are they renamed into place, behind a journal in the
// study's folder naming each new file and the file it replaces. A failure
// before the renames leaves every old file as it was. A crash during the
// renames is finished the next time the study is opened: every new file was
// already whole on disk, so rolling forward is always right.
//
// A study folder may come from someone else, and may hold other studies, so
// a journal is finished only when it was left by a save on this disk: it
// binds each new file to the very file the save wrote (its device and inode
// numbers, which a rename keeps and no copy does, its size and checksum). It
// names the study's own files of its own folder (those named after the study,
// exactly: codebook, data file, listing, forms, a list merge's backup)
// without the folder, and any other file of the change (a data file in
// another folder or under another name) by its path. A journal that names
// anything else, a new file that is not the one the save wrote (a copy, a
// second name of another file), or is no plain file, is refused and nothing
// changes.

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/SafeFile.h"

// The journal of the study whose codebook is `codebookPath`: a hidden file in
// its folder, named after the codebook exactly (studies whose names differ in
// letter case have one each).
std::string CommitJournalPath(const std::string& codebookPath);

// Replaces the targets of `writers` (each opened and filled, not committed)
// as one change of the study `codebookPath`. Every writer is finished
// afterwards: committed, or aborted with its old file left alone. When a
// rename fails after the journal is down, the journal stays and the next
// open finishes the change; the message says so.
FileResult CommitFiles(const std::string& codebookPath, std::span<SafeFileWriter* const> writers);
inline FileResult CommitFiles(const std::string& codebookPath,
                              std::initializer_list<SafeFileWriter*> writers) {
    return CommitFiles(codebookPath, std::span<SafeFileWriter* const>(writers.begin(), writers.size()));
}

// Finishes a change of the study `codebookPath` that a crash cut short (a
// journal left in its folder); ok when there was none. Refused, with nothing
// changed and a message that names the journal, when the journal is not a
// regular file of bounded size, names a file that is not one of the study's
// own files of its folder (or a path, in a journal of this version), a new
// file that is not a writer's temporary of it or not the very file the save
// wrote, or when a new file is gone and its target is not the new file (a
// study copied or moved half-way), or when a target was written or replaced
// since (where its inode and times are not as the journal recorded, its
// contents decide: a chmod, or a second name given or taken away, changes
// nothing), or was removed since from a folder that now holds another study.
// A refusal's way out never leaves the study's files of two saves: where the
// change was cut short half-way, it says which files hold which. Journals of
// earlier versions bound nothing and are refused. Then removes what a change
// cut short before its journal left: temporaries of the study's own files
// that no writer holds and no other study's journal names.
FileResult FinishInterruptedCommit(const std::string& codebookPath);

// The writers of one change, owned here.
class FileCommit {
public:
    explicit FileCommit(std::string codebookPath) : codebookPath_(std::move(codebookPath)) {}
    // A writer for the new contents of `target`; an open failure is kept in
    // the writer and comes back from its Write and from Commit.
    SafeFileWriter& Add(const std::string& target);
    // The whole new contents of `target`.
    FileResult Add(const std::string& target, std::string_view contents);
    FileResult Commit();
    // Leaves every old file as it was (also what destruction without Commit does).
    void Abort() { writers_.clear(); }

private:
    std::string codebookPath_;
    std::vector<std::unique_ptr<SafeFileWriter>> writers_;
};

// For tests that stop the process in the middle of a commit: called before
// the first rename and after each with the number of files renamed so far.
// Null in the program.
void SetCommitRenameHook(void (*hook)(size_t renamed));
