/*
 * Decides the texts, paths and refusals of the file managers: shortened names, sizes, transfer
 * types, server commands and folder paths. The functions keep no state between calls and work from
 * their arguments; IsRefusedHostingUpload also reads the local file. A refusal is an empty
 * optional from ChmodCommand but true from the IsRefused functions, so callers must not mix the
 * two senses.
 */
#include "websurvey/filemanager/FileManagerRules.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/RegularFileStream.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"

namespace {

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool HasLineBreakOrNul(std::string_view text) {
    // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

} // namespace

std::string LongFix(std::string_view text, int maxLength) {
    const auto length = static_cast<int>(text.size());
    if (length <= maxLength) return std::string(text);
    // Six characters go to the first three and the dots. With 30 characters and a maximum of 20,
    // tail is 14 and the search starts at index 15; a separator at 20 gives 3 + 3 + 10 = 16
    // characters, none gives 3 + 3 + 14 = 20.
    const int tail = std::max(maxLength - 6, 0);
    // Positions count from 1: the search starts at position length - tail.
    const size_t from = static_cast<size_t>(std::max(length - tail - 1, 0));
    const size_t separator = text.find_first_of("/\\", from);
    std::string result(text.substr(0, 3));
    result += "...";
    if (separator != std::string_view::npos) {
        result += text.substr(separator);
    } else {
        result += text.substr(text.size() - static_cast<size_t>(tail));
    }
    return result;
}

std::string SizePromptText(std::string_view sizeText) {
    std::string digits;
    for (char c : sizeText) {
        if (c != ',') digits += c;
    }
    const double value = Val(digits);
    // Units are decimal: "1,234,567" becomes 1.234567 for the MB format, 10000 becomes 10 KB, and
    // 9999 is still shown in bytes.
    if (value >= 1000000) return Format(value / 1000000, "###,##0.00 MB");
    if (value > 9999) return Format(value / 1000, "#,##0.0 KB");
    return Format(value, "#,##0");
}

std::string PaneSizeText(int64_t bytes, bool serverPane) {
    std::string text = Format(static_cast<double>(bytes), "##,###,##0");
    if (serverPane) text += "  ";
    return text;
}

FileTypeChoice ChooseFileType(std::string_view name, FileManagerKind kind, std::string_view autoAscii) {
    FileTypeChoice choice;
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        choice.Text = true;
        return choice;
    }
    // Taken from the last dot and including it, so "a.txt.zip" counts as ".zip".
    const std::string extension = LowerCase(name.substr(dot));
    struct Row {
        int Index;
        std::string_view Extension;
        bool OwnServerOnly;
    };
    static constexpr std::array<Row, 21> kTable{{
        {1, ".htm", false},  {1, ".html", false},   {2, ".text", false}, {2, ".txt", false},
        {3, ".asc", false},  {4, ".rtf", false},    {5, ".pl", false},   {5, ".cgi", false},
        {6, ".css", false},  {7, ".script", false}, {7, ".cod", false},  {7, ".pro", true},
        {7, ".dat", true},   {7, ".lst", true},     {8, ".gif", false},  {8, ".jpg", false},
        {8, ".bmp", false},  {8, ".png", false},    {9, ".doc", false},  {10, ".pdf", false},
        {11, ".zip", false},
    }};
    for (const Row& row : kTable) {
        if (row.Extension != extension) continue;
        // For the hosting kind these rows don't count, so ".dat" keeps the default PictureIndex,
        // like an unknown extension.
        if (row.OwnServerOnly && kind == FileManagerKind::Hosting) continue;
        choice.PictureIndex = row.Index;
        break;
    }
    // Pictures up to 7 stand for text types, so a new binary type needs a higher index.
    choice.Text = choice.PictureIndex <= 7;
    // The list can only switch text on, never off. Each entry needs a closing bar: ".log|"
    // matches, a last ".log" without one doesn't.
    if (kind == FileManagerKind::OwnServer && Contains(LowerCase(autoAscii), extension + "|"))
        choice.Text = true;
    return choice;
}

std::optional<std::string> ChmodCommand(std::string_view permissions, std::string_view path) {
    const std::string mode = Trim(permissions);
    if (mode.size() < 3 || mode.size() > 4) return std::nullopt;
    if (!std::all_of(mode.begin(), mode.end(), [](char c) { return c >= '0' && c <= '7'; }))
        return std::nullopt;
    // FTP commands end at a line break, so one inside the path would start a second command.
    if (path.empty() || HasLineBreakOrNul(path)) return std::nullopt;
    return "site chmod " + mode + " " + std::string(path);
}

std::string ServerItemPath(std::string_view currentFolder, std::string_view name) {
    // Only the folder is trimmed; spaces in the name belong to the item and must reach the server.
    return Trim(currentFolder) + "/" + std::string(name);
}

std::string DeleteQuestion(const std::vector<std::string>& names) {
    std::string what;
    if (names.size() == 1) {
        what = "'" + names.front() + "'";
    } else {
        what = "these " + IntegerText(static_cast<int64_t>(names.size())) + " items";
    }
    return "Are you sure you want\nto delete " + what + "?";
}

bool IsSafeHostingFolderName(std::string_view folder) {
    if (folder.empty() || folder.size() > 64) return false;
    // With dots and slashes refused, a passing name can't be ".." or add a level in
    // HostingViewPath, which doesn't check its folder itself.
    return std::all_of(folder.begin(), folder.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    });
}

std::string HostingViewPath(std::string_view folder, int viewFolder) {
    // Any viewFolder other than 0 means the cgi-bin branch.
    const std::string root = viewFolder == 0 ? "/public_html/" : "/public_html/cgi-bin/";
    return root + std::string(folder) + "/";
}

std::string HostingFtpHost(std::string_view host) {
    // The empty test is needed because all_of is true for an empty range.
    const bool numeric = !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.';
    });
    return numeric ? std::string(host) : "ftp." + std::string(host);
}

std::string HostingCaption(std::string_view host) {
    std::string caption = LowerCase(host);
    if (!caption.empty()) caption[0] = UpperCaseChar(caption[0]);
    return caption;
}

bool IsRefusedHostingName(std::string_view name) {
    const std::string lower = LowerCase(name);
    // Matches anywhere in the name, so "a.php.txt" is refused too.
    return Contains(lower, ".htaccess") || Contains(lower, ".php") || Contains(lower, ".cgi") ||
           Contains(lower, ".pl");
}

bool IsRefusedHostingUpload(const std::string& localPath, std::string_view name, std::string_view marker) {
    // Looks at the whole local path, folders included. Such a file passes this step only if it
    // opens and contains the marker, compared case-sensitively.
    if (Contains(LowerCase(localPath), ".pl")) {
        RegularFileStream in(localPath);
        if (!in) return true;
        const std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.eof() && in.fail()) return true;
        // An empty marker would be found in every file, so it refuses instead.
        if (marker.empty() || !Contains(contents, marker)) return true;
    }
    const std::string lower = LowerCase(name);
    return Contains(lower, ".cgi") || Contains(lower, ".htaccess") || Contains(lower, ".php");
}

std::string LocalParentFolder(std::string_view folder) {
    std::string path(folder);
    // Stopping at one character keeps the root: "/a/b//" gives "/a", while "/a" and "/" both give
    // "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return path;
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string LocalChildFolder(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // An empty folder is treated as the root, and a closing slash isn't doubled.
    if (path.empty() || path.back() != '/') path += '/';
    return path + std::string(name);
}
