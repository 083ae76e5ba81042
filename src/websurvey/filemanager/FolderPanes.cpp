/*
 * Fills both panes of a file manager and carries out the commands on their items, on local folders
 * through POSIX calls and on the server through the RemoteFolderClient it is given. Listings
 * become PaneItem rows: ListLocalFolder reads the disk itself, while ServerPaneItems only converts
 * entries already fetched. The commands take a folder or client plus bare names, check the names
 * with IsSafeListedName before using them, and return PaneMessage texts instead of showing
 * anything. Nothing is kept between calls, so the caller has to list a pane again after a change.
 */
#include "websurvey/filemanager/FolderPanes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Paths.h"

namespace {

// Returns the first item with exactly this name, letter case included, or null. The pointer refers
// into the caller's vector and is good only while that vector stays unchanged.
const PaneItem* FindItem(const std::vector<PaneItem>& items, const std::string& name) {
    for (const PaneItem& item : items) {
        if (item.Name == name) return &item;
    }
    return nullptr;
}

std::string ReasonText(int error) {
    return std::strerror(error);
}

// Converts to the machine's local time and to calendar numbers: struct tm counts years from 1900
// and months from 0, so tm_year 124 with tm_mon 2 becomes year 2024, month 3.
ListedTime LocalTimeOf(time_t when) {
    struct tm parts {};
    localtime_r(&when, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

// Sets Folder as well as Up, so code that asks only whether an item is a folder treats ".." as one
// that can be opened.
PaneItem UpItem() {
    PaneItem up;
    up.Name = "..";
    up.Folder = true;
    up.Up = true;
    up.SizeText = "<---- Up ---->";
    return up;
}

} // namespace

// Reads the folder in one pass and keeps the system's order without sorting. When the folder
// cannot be opened, Items stays empty, without even the ".." entry, and Error holds the reason.
LocalListing ListLocalFolder(const std::string& folder) {
    LocalListing listing;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        listing.Ok = false;
        listing.Error = "Cannot read the folder " + folder + ": " + ReasonText(errno);
        return listing;
    }
    // LocalParentFolder returns "/" for "/", so the root is the folder that gets no ".." entry.
    if (LocalParentFolder(folder) != folder) listing.Items.push_back(UpItem());
    errno = 0;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue; // ".", ".." and hidden names
        struct stat info {};
        const std::string path = JoinPath(folder, name);
        // stat follows symbolic links, so a link to a folder is listed as a folder and can be
        // opened like one.
        if (stat(path.c_str(), &info) != 0) continue; // vanished, or a broken link
        PaneItem item;
        item.Name = name;
        item.Folder = S_ISDIR(info.st_mode);
        // A folder keeps Size 0 and no Modified time; its size column carries a text instead of a
        // number.
        if (item.Folder) {
            item.SizeText = "< Directory >";
        } else {
            item.Size = static_cast<int64_t>(info.st_size);
            item.SizeText = PaneSizeText(item.Size, false);
            item.Modified = LocalTimeOf(info.st_mtime);
        }
        listing.Items.push_back(std::move(item));
    }
    closedir(dir);
    return listing;
}

// Keeps the listing's order and adds its own ".." for the own server, which is why the server's
// "." and ".." are dropped: otherwise ".." could appear twice. The hosting pane gets no ".." at
// all, so it offers no way up from its folder.
std::vector<PaneItem> ServerPaneItems(const std::vector<RemoteEntry>& entries, FileManagerKind kind) {
    std::vector<PaneItem> items;
    if (kind == FileManagerKind::OwnServer) items.push_back(UpItem());
    for (const RemoteEntry& entry : entries) {
        if (entry.Name == "." || entry.Name == "..") continue;
        if (kind == FileManagerKind::Hosting && entry.Name == ".htaccess") continue;
        if (!IsSafeListedName(entry.Name)) continue;
        PaneItem item;
        item.Name = entry.Name;
        item.Folder = entry.Folder;
        if (entry.Folder) {
            item.SizeText = "< Directory >";
        } else {
            item.Size = entry.Size;
            item.SizeText = PaneSizeText(entry.Size, true);
            item.Modified = entry.Modified;
        }
        items.push_back(std::move(item));
    }
    return items;
}

// Returns nothing on success and one message otherwise. Both names are checked, because each is
// joined to the folder and a separator in either would reach outside it.
std::optional<PaneMessage> RenameLocalItem(const std::string& folder, const std::string& oldName,
                                           const std::string& newName) {
    if (!IsSafeListedName(newName) || !IsSafeListedName(oldName)) {
        return PaneMessage{"A name may not hold \"/\" or \"\\\", or be \".\" or \"..\".", "Rename", 48};
    }
    const std::string target = JoinPath(folder, newName);
    // rename() silently replaces an existing file, so the target is looked up first. Giving an
    // existing item its own name again therefore also ends in the duplicate message.
    if (PathExists(target)) {
        return PaneMessage{"Duplicate file name. A file with that name already exists.", "", 48};
    }
    if (std::rename(JoinPath(folder, oldName).c_str(), target.c_str()) != 0) {
        return PaneMessage{"Cannot rename " + oldName + ": " + ReasonText(errno), "", 16};
    }
    return std::nullopt;
}

std::optional<PaneMessage> MakeLocalFolder(const std::string& folder, const std::string& name) {
    if (!IsSafeListedName(name)) {
        return PaneMessage{"A folder name may not hold \"/\" or \"\\\", or be \".\" or \"..\".", "New Folder",
                           48};
    }
    // The process's umask takes its bits off 0777, so a umask of 022 gives 0755. mkdir fails when
    // the name already exists, so that case needs no check of its own.
    if (mkdir(JoinPath(folder, name).c_str(), 0777) != 0) {
        return PaneMessage{"Cannot make the folder " + name + ": " + ReasonText(errno), "New Folder", 16};
    }
    return std::nullopt;
}

// Works through the names in order and counts what really went. A file that fails adds a message
// and the loop goes on; a folder that fails ends the loop, leaving the later names untouched and
// the earlier deletions counted.
DeleteOutcome DeleteLocalItems(const std::string& folder, const std::vector<std::string>& names,
                               FileManagerKind kind) {
    DeleteOutcome outcome;
    for (const std::string& name : names) {
        if (!IsSafeListedName(name)) continue;
        const std::string path = JoinPath(folder, name);
        struct stat info {};
        // lstat looks at the link itself, unlike the stat of the listing. A symbolic link to a
        // folder is thus removed with unlink, and the folder it points to stays as it is.
        if (lstat(path.c_str(), &info) != 0) {
            outcome.Messages.push_back({"Cannot delete " + name + ": " + ReasonText(errno), "Delete", 48});
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            if (kind == FileManagerKind::Hosting) continue;
            if (rmdir(path.c_str()) != 0) {
                // Saved at once, because building the message strings may call functions that
                // change errno.
                const int error = errno;
                // POSIX lets rmdir report a folder that still has content with either of these two
                // codes.
                const std::string text = (error == ENOTEMPTY || error == EEXIST)
                                             ? std::string("The folder is not empty.")
                                             : "Cannot delete the folder " + name + ": " + ReasonText(error);
                outcome.Messages.push_back({text, "Folder Deletion Failed", 16});
                return outcome;
            }
        } else if (unlink(path.c_str()) != 0) {
            outcome.Messages.push_back({"Cannot delete " + name + ": " + ReasonText(errno), "Delete", 48});
            continue;
        }
        ++outcome.Deleted;
    }
    return outcome;
}

// The server is not asked what a name is: `listed`, the pane's items, decides between removing a
// folder and deleting a file. A name missing from it is treated as a file. In the hosting window
// folders are sent to DeleteFile as well, and RemoveFolder is never called.
DeleteOutcome DeleteServerItems(RemoteFolderClient& client, const std::vector<std::string>& names,
                                const std::vector<PaneItem>& listed, FileManagerKind kind) {
    DeleteOutcome outcome;
    for (const std::string& name : names) {
        if (!IsSafeListedName(name)) continue;
        const PaneItem* item = FindItem(listed, name);
        const bool folder = item != nullptr && item->Folder;
        if (folder && kind == FileManagerKind::OwnServer) {
            if (!client.RemoveFolder(name)) {
                outcome.Messages.push_back(
                    {"The folder " + name + " could not be deleted: " + client.LastError(),
                     "Folder Deletion Failed", 16});
                return outcome;
            }
        } else if (!client.DeleteFile(name)) {
            outcome.Messages.push_back({"Cannot delete " + name + ": " + client.LastError(), "Delete", 48});
            continue;
        }
        ++outcome.Deleted;
    }
    return outcome;
}

// Stops at the first failure, and names already handled keep their new permissions. The current
// folder is asked for once, before the loop, since the commands sent do not change it.
std::optional<PaneMessage> ChangeServerPermissions(RemoteFolderClient& client, const std::string& permissions,
                                                   const std::vector<std::string>& names) {
    // A trial run with a harmless path: "/" always passes the path check, so a refusal here can
    // only mean the permissions. The user hears of a typing mistake before the server is asked
    // anything.
    if (!ChmodCommand(permissions, "/")) {
        return PaneMessage{"Permissions are three or four octal digits, such as 755 or 0644.", "Properties",
                           48};
    }
    const std::string folder = client.CurrentFolder();
    for (const std::string& name : names) {
        if (!IsSafeListedName(name)) continue;
        const std::string path = ServerItemPath(folder, name);
        const std::optional<std::string> command = ChmodCommand(permissions, path);
        if (!command) continue; // the folder itself holds a line break
        if (!client.SendCommand(*command)) {
            return PaneMessage{"CHMOD Failed for: " + path + "\n" + client.LastError(), "", 64};
        }
    }
    return std::nullopt;
}
