#pragma once
// The rules of the two-pane FTP file managers that need no connection: the
// texts of the panes and prompts, which files travel as text, which names
// may become local paths or go into a server command, and the hosting
// folder's restrictions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "websurvey/publish/FtpClient.h"

// Which of the two windows: a server of the user's own (a server profile)
// or the user's folder on the hosting server.
enum class FileManagerKind { OwnServer, Hosting };

// A folder path shortened for a label: paths of at most maxLength characters
// are returned unchanged; longer ones keep their first three characters,
// "..." and the tail from the first separator ("/" or "\") at or after
// position length - (maxLength - 6), or the last maxLength - 6 characters
// when that tail holds no separator.
std::string LongFix(std::string_view text, int maxLength);

// A size for the replace prompt: "#,##0" below 10,000, "#,##0.0 KB" below a
// million, "###,##0.00 MB" from there on. The text's leading number is read
// (grouping commas ignored); a text without one counts 0.
std::string SizePromptText(std::string_view sizeText);

// The size column of a pane: digits grouped by thousands; the server pane
// adds two blanks.
std::string PaneSizeText(int64_t bytes, bool serverPane);

// The type picture of a file name (1 to 12) and whether it travels as text.
// Text: names without ".", and the text types (pictures 1 to 7); the own
// server's window adds the extensions listed in `autoAscii` (each with its
// dot and followed by "|", any letter case). Everything else, unknown
// extensions included, goes as binary, so no binary file is rewritten.
struct FileTypeChoice {
    int PictureIndex = 12;
    bool Text = false;
};
FileTypeChoice ChooseFileType(std::string_view name, FileManagerKind kind, std::string_view autoAscii);

// "site chmod <permissions> <path>" when the permissions are three or four
// octal digits and the path holds no NUL, carriage return or line feed;
// nothing otherwise, so typed text never becomes a command of its own.
std::optional<std::string> ChmodCommand(std::string_view permissions, std::string_view path);

// The path of a server item for a command: the current folder (trimmed),
// "/" and the name, as the server names it.
std::string ServerItemPath(std::string_view currentFolder, std::string_view name);

// The Delete question: "Are you sure you want", a line break, then "to
// delete 'name'?" for one name or "to delete these n items?".
std::string DeleteQuestion(const std::vector<std::string>& names);

// The hosting folder: a folder name the hosting server may hand out
// (letters, digits, "_" and "-", at most 64), and the two views of it.
bool IsSafeHostingFolderName(std::string_view folder);
std::string HostingViewPath(std::string_view folder, int viewFolder);
// The FTP host of the hosting server: a host of digits and dots as it is,
// any other name with "ftp." in front.
std::string HostingFtpHost(std::string_view host);
// The caption of the hosting window: the host lower-cased, its first letter
// upper-cased.
std::string HostingCaption(std::string_view host);
// A new server name the hosting folder refuses (".htaccess", ".php", ".cgi"
// or ".pl" anywhere in it, any letter case).
bool IsRefusedHostingName(std::string_view name);
// Whether the hosting server refuses to receive a local file: a path that
// holds ".pl" must hold `marker` (the program's own server scripts carry
// it), and names holding ".cgi", ".htaccess" or ".php" never go. A ".pl"
// file that cannot be read is refused.
bool IsRefusedHostingUpload(const std::string& localPath, std::string_view name, std::string_view marker);

// Moving in the local pane: the parent of a folder ("/" stays "/"), and a
// subfolder.
std::string LocalParentFolder(std::string_view folder);
std::string LocalChildFolder(std::string_view folder, std::string_view name);

// The answers of the replace prompt, by button.
enum class ReplaceAnswer { Yes = 0, YesToAll = 1, No = 2, NoToAll = 3, Cancel = 4 };
