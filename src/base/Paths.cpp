#include "base/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/Encoding.h"

namespace {

bool HasDriveLetter(std::string_view p) {
    return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

std::vector<std::string> SplitComponents(std::string_view path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Entries of `folder` equal to `name` without regard to case, in byte order
// so that the choice among several does not depend on the directory order.
std::vector<std::string> MatchesNoCase(const std::string& folder, const std::string& name) {
    std::vector<std::string> found;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return found;
    while (dirent* entry = readdir(dir)) {
        if (EqualsNoCase(entry->d_name, name)) found.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

bool FindFrom(const std::string& prefix, const std::vector<std::string>& parts, size_t index,
              std::string& result) {
    if (index == parts.size()) {
        result = prefix;
        return true;
    }
    const std::string& part = parts[index];
    auto next = [&](const std::string& name) {
        if (prefix.empty()) return name;
        if (prefix == "/") return "/" + name;
        return prefix + "/" + name;
    };
    const std::string exact = next(part);
    if (PathExists(exact) && FindFrom(exact, parts, index + 1, result)) return true;
    if (part == "." || part == "..") return false;
    for (const std::string& name : MatchesNoCase(prefix, part)) {
        if (name == part) continue;
        if (FindFrom(next(name), parts, index + 1, result)) return true;
    }
    return false;
}

std::string HomeFolder() {
    std::string home = EnvValue("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

// An XDG base folder: the variable when it holds an absolute path (relative
// values are to be ignored), else the fallback below the home folder.
std::string XdgFolder(const char* variable, const char* fallbackBelowHome) {
    std::string value = EnvValue(variable);
    if (!value.empty() && value[0] == '/') return value;
    return JoinPath(HomeFolder(), fallbackBelowHome);
}

} // namespace

std::string EnvValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string ParentFolder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    if (name.empty()) return std::string(folder);
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    while (!name.empty() && name.front() == '/')
        name.remove_prefix(1);
    std::string out(folder);
    if (out.back() != '/') out += '/';
    out += name;
    return out;
}

bool PathExists(std::string_view path) {
    struct stat st {};
    return !path.empty() && stat(std::string(path).c_str(), &st) == 0;
}

bool IsDirectory(std::string_view path) {
    struct stat st {};
    return !path.empty() && stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirectories(std::string_view path, std::string* error) {
    if (path.empty()) {
        if (error) *error = "No folder name given";
        return false;
    }
    std::string built;
    if (path.front() == '/') built = "/";
    for (const std::string& part : SplitComponents(path)) {
        built = JoinPath(built, part);
        if (mkdir(built.c_str(), 0777) == 0) continue;
        const int err = errno;
        if (err == EEXIST && IsDirectory(built)) continue;
        if (error) {
            *error = "Cannot create the folder \"" + built + "\": " +
                     (err == EEXIST ? std::string("a file of that name exists") : std::strerror(err));
        }
        return false;
    }
    return true;
}

std::string FindExistingPath(std::string_view path) {
    std::string original(path);
    if (path.empty() || PathExists(path)) return original;
    const std::vector<std::string> parts = SplitComponents(path);
    std::string result;
    if (FindFrom(path.front() == '/' ? "/" : "", parts, 0, result)) return result;
    return original;
}

std::string ResolvePath(std::string_view stored, std::string_view projectFolder) {
    std::string path(stored);
    const bool windowsForm = path.find('\\') != std::string::npos || HasDriveLetter(path);
    if (windowsForm) {
        // A Linux name may hold "\\" or begin as a drive does ("C:"): as it
        // stands, the name is taken where it exists, and a path from the root
        // where its folder exists (a file about to be made there).
        const std::string asItStands = path.front() == '/' ? path : JoinPath(projectFolder, path);
        const std::string found = FindExistingPath(asItStands);
        if (PathExists(found)) return found;
        if (path.front() == '/') {
            const std::string folder = FindExistingPath(ParentFolder(asItStands));
            if (IsDirectory(folder)) return JoinPath(folder, FileNameOf(asItStands));
        }
    }
    std::replace(path.begin(), path.end(), '\\', '/');
    if (HasDriveLetter(path)) path.erase(0, 2);

    if (path.empty() || path.front() != '/') {
        // Relative, or drive-relative ("C:Study.cod"): inside the project folder.
        return FindExistingPath(JoinPath(projectFolder, path));
    }
    if (windowsForm && !projectFolder.empty()) {
        // A folder of the Windows machine that does not exist here: the
        // study was moved along with its files into the project folder.
        // Likewise a name at a drive root, unless it exists at the root here.
        const std::string folder = FindExistingPath(ParentFolder(path));
        const bool driveRoot = folder == "/" && (path == "/" || !PathExists(FindExistingPath(path)));
        if (driveRoot || !IsDirectory(folder)) {
            const std::string name = path.substr(path.find_last_of('/') + 1);
            return FindExistingPath(JoinPath(projectFolder, name));
        }
    }
    return FindExistingPath(path);
}

std::string ConfigFolder() {
    const std::string home = EnvValue("ORVALIS_HOME");
    if (!home.empty()) return JoinPath(home, "config");
    return JoinPath(XdgFolder("XDG_CONFIG_HOME", ".config"), "orvalis");
}

std::string DataFolder() {
    const std::string home = EnvValue("ORVALIS_HOME");
    if (!home.empty()) return JoinPath(home, "data");
    return JoinPath(XdgFolder("XDG_DATA_HOME", ".local/share"), "orvalis");
}

std::string ProgramFolder() {
    const std::string share = EnvValue("ORVALIS_SHARE_DIR");
    if (!share.empty()) return share;

    std::string exe(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (n <= 0) return "/usr/share/orvalis";
    exe.resize(static_cast<size_t>(n));
    const std::string exeFolder = ParentFolder(exe);

    // Beside the executable, then in each folder above it: covers the
    // installed layout (bin/../share/orvalis) and a build inside the source tree.
    for (std::string folder = exeFolder;; folder = ParentFolder(folder)) {
        const std::string candidate = JoinPath(folder, "share/orvalis");
        if (IsDirectory(candidate)) return candidate;
        if (folder == "/" || folder == ".") break;
    }
    return JoinPath(ParentFolder(exeFolder), "share/orvalis");
}
