/*
 * Plays a remote file server on top of a folder on disk: root_ is the disk folder standing for the
 * server's "/", and current_ is the server-side folder that names start from. ChangeFolder moves
 * current_, and the listing, change and transfer calls turn names into disk paths through Path().
 * A refused operation leaves a reply-like text with a three-digit code in error_ for LastError();
 * a later success does not clear it.
 */
#include "FolderServer.h"

#include <filesystem>
#include <system_error>

#include "base/TaskControl.h"

namespace fs = std::filesystem;

// The root is left out to avoid a double slash: with current_ "/" the name "a.htm" gives root_ +
// "/a.htm", with "/sub" it gives root_ + "/sub/a.htm". An empty name gives the current folder
// itself, as List() needs.
std::string FolderServer::Path(const std::string& name) const {
    return root_ + (current_ == "/" ? "" : current_) + "/" + name;
}

bool FolderServer::Fail(const std::string& reason) {
    error_ = reason;
    return false;
}

bool FolderServer::ChangeFolder(const std::string& folder) {
    std::string target;
    if (folder == "..") {
        target = current_ == "/" ? "/" : fs::path(current_).parent_path().string();
    } else if (!folder.empty() && folder[0] == '/') {
        target = folder;
    } else {
        target = (current_ == "/" ? "" : current_) + "/" + folder;
    }
    // Keeps current_ in one form: "/a/" becomes "/a", while "/" stays. The ".." step relies on it,
    // since the parent path of "/a/" would be "/a".
    while (target.size() > 1 && target.back() == '/')
        target.pop_back();
    if (!fs::is_directory(root_ + target)) return Fail("550 " + folder + ": No such file or directory.");
    current_ = target;
    return true;
}

std::optional<std::vector<RemoteEntry>> FolderServer::List() {
    std::error_code error;
    std::vector<RemoteEntry> entries;
    for (const auto& entry : fs::directory_iterator(Path(""), error)) {
        RemoteEntry item;
        item.Name = entry.path().filename().string();
        item.Folder = entry.is_directory();
        if (!item.Folder) {
            item.Size = static_cast<int64_t>(entry.file_size());
            item.Modified = ListedTime{2026, 12, 1, 10, 30, 0};
        }
        entries.push_back(item);
    }
    if (error) {
        Fail("550 " + error.message());
        return std::nullopt;
    }
    return entries;
}

bool FolderServer::Rename(const std::string& from, const std::string& to) {
    std::error_code error;
    fs::rename(Path(from), Path(to), error);
    return error ? Fail("550 " + error.message()) : true;
}

bool FolderServer::MakeFolder(const std::string& name) {
    std::error_code error;
    // create_directory also returns false when the folder already exists, so an existing name is
    // refused too.
    if (!fs::create_directory(Path(name), error)) return Fail("550 Cannot create " + name);
    return true;
}

bool FolderServer::RemoveFolder(const std::string& name) {
    std::error_code error;
    fs::remove(Path(name), error);
    return error ? Fail("550 " + error.message()) : true;
}

bool FolderServer::DeleteFile(const std::string& name) {
    // fs::remove would also take an empty folder, so anything but a regular file is refused first.
    if (!fs::is_regular_file(Path(name))) return Fail("550 " + name + ": No such file.");
    fs::remove(Path(name));
    return true;
}

bool FolderServer::SendCommand(const std::string& command) {
    commands.push_back(command);
    if (command.find("fail") != std::string::npos) return Fail("550 SITE CHMOD refused.");
    return true;
}

bool FolderServer::Upload(const std::string& localPath, const std::string& remoteName, bool text,
                          TaskControl& control) {
    // Only the name is noted, even if the copy then fails; the bytes are copied unchanged in both
    // modes.
    if (text) textTransfers.push_back(remoteName);
    std::error_code error;
    fs::copy_file(localPath, Path(remoteName), fs::copy_options::overwrite_existing, error);
    if (error) return Fail("553 " + error.message());
    const auto size = static_cast<int64_t>(fs::file_size(localPath));
    control.ReportProgress(size, size);
    return true;
}

bool FolderServer::Download(const std::string& localPath, const std::string& remoteName, bool text,
                            TaskControl& control) {
    if (text) textTransfers.push_back(remoteName);
    std::error_code error;
    fs::copy_file(Path(remoteName), localPath, fs::copy_options::overwrite_existing, error);
    if (error) return Fail("550 " + error.message());
    const auto size = static_cast<int64_t>(fs::file_size(localPath));
    control.ReportProgress(size, size);
    return true;
}
