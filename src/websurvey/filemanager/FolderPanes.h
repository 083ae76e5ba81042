#pragma once
// What the two panes of a file manager show, and the commands on them: the
// local folder (listed, renamed, deleted, new folders) and the server's
// current folder through a RemoteFolderClient.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "websurvey/filemanager/FileManagerRules.h"

class TaskControl;

// A moment as a folder listing gives it, without a time zone: local files in
// local time, server entries as the server lists them.
struct ListedTime {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
};

// One item of a pane.
struct PaneItem {
    std::string Name;
    bool Folder = false;
    bool Up = false;      // the ".." entry
    int64_t Size = 0;     // files only
    std::string SizeText; // the "Size" column
    std::optional<ListedTime> Modified;
};

// One entry of a server listing.
struct RemoteEntry {
    std::string Name;
    bool Folder = false;
    int64_t Size = 0;
    std::optional<ListedTime> Modified;
};

// The server side of a file manager: one connection, a current folder, and
// the operations the window uses. Every failing call returns false (or
// nothing) and leaves its reason in LastError.
class RemoteFolderClient {
public:
    virtual ~RemoteFolderClient() = default;
    virtual std::string CurrentFolder() = 0; // empty on failure
    virtual bool ChangeFolder(const std::string& folder) = 0;
    virtual std::optional<std::vector<RemoteEntry>> List() = 0;
    virtual bool Rename(const std::string& from, const std::string& to) = 0;
    virtual bool MakeFolder(const std::string& name) = 0;
    virtual bool RemoveFolder(const std::string& name) = 0;
    virtual bool DeleteFile(const std::string& name) = 0;
    virtual bool SendCommand(const std::string& command) = 0;
    // Transfers of one file between a local path and a name in the current
    // folder; `text` converts line ends. Progress and Stop through `control`.
    // A failed or stopped download leaves an existing local file as it was.
    virtual bool Upload(const std::string& localPath, const std::string& remoteName, bool text,
                        TaskControl& control) = 0;
    virtual bool Download(const std::string& localPath, const std::string& remoteName, bool text,
                          TaskControl& control) = 0;
    virtual std::string LastError() const = 0;
};

// The local pane: "..", then the folder's subfolders and files in the order
// the system gives them, hidden (dot) names left out. Fails with the reason
// when the folder cannot be read; there is no limit to the number of names.
struct LocalListing {
    bool Ok = true;
    std::string Error;
    std::vector<PaneItem> Items;
};
LocalListing ListLocalFolder(const std::string& folder);

// The server pane from a listing: the own server's window puts ".." first
// and leaves out "." and ".." of the listing; the hosting window leaves out
// ".", ".." and ".htaccess". Names with a "/", "\", line break or NUL are
// left out too: no command could act on them safely.
std::vector<PaneItem> ServerPaneItems(const std::vector<RemoteEntry>& entries, FileManagerKind kind);

// What a command reports to the user: each message is shown in turn.
struct PaneMessage {
    std::string Text;
    std::string Title;
    int Style = 0; // 16 critical, 48 warning, 64 information
};

// Local rename: refused for a name that is not a plain file name or that an
// existing file or folder already has ("Duplicate file name. A file with
// that name already exists."); otherwise the failure's own reason.
std::optional<PaneMessage> RenameLocalItem(const std::string& folder, const std::string& oldName,
                                           const std::string& newName);

// Local new folder; the reason when it could not be made.
std::optional<PaneMessage> MakeLocalFolder(const std::string& folder, const std::string& name);

// Deleting names of a pane. Folders go only when empty: a folder that is not
// stops the deletion with "The folder is not empty." ("Folder Deletion
// Failed"); a file that cannot be deleted is reported and the rest go on.
// ".." is never deleted. The hosting window passes local folders over and
// deletes only files on the server.
struct DeleteOutcome {
    std::vector<PaneMessage> Messages;
    int Deleted = 0;
};
DeleteOutcome DeleteLocalItems(const std::string& folder, const std::vector<std::string>& names,
                               FileManagerKind kind);
DeleteOutcome DeleteServerItems(RemoteFolderClient& client, const std::vector<std::string>& names,
                                const std::vector<PaneItem>& listed, FileManagerKind kind);

// Permissions of server files: each name's "site chmod" in turn; the first
// failure stops with "CHMOD Failed for: " and the path. Permissions that are
// not three or four octal digits send nothing.
std::optional<PaneMessage> ChangeServerPermissions(RemoteFolderClient& client, const std::string& permissions,
                                                   const std::vector<std::string>& names);
