#include "design/window/Backup.h"

#include <filesystem>
#include <system_error>

#include "base/SafeCopy.h"

bool BackupProjectFolder(const std::string& projectPath, const std::string& name,
                         const std::string& settingsFile, std::string& error) {
    namespace fs = std::filesystem;
    error.clear();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos) {
        error = "The backup folder must be a folder name inside the project folder.";
        return false;
    }
    std::error_code ec;
    const fs::path project(projectPath);
    const fs::path target = project / name;
    if (!fs::is_directory(target, ec)) {
        fs::create_directory(target, ec);
        if (ec) {
            error = ec.message();
            return false;
        }
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(project, ec)) {
        const std::string file = entry.path().filename().string();
        if (file.empty() || file[0] == '.') continue;
        if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
        if (FileResult copied = ReplaceWithCopy(entry.path().string(), (target / file).string()); !copied) {
            error = file + ": " + copied.Message;
            return false;
        }
    }
    if (ec) {
        error = ec.message();
        return false;
    }
    if (!settingsFile.empty() && fs::exists(settingsFile, ec)) {
        if (FileResult copied = ReplaceWithCopy(settingsFile, (target / "Orvalis.ini").string()); !copied) {
            error = "Orvalis.ini: " + copied.Message;
            return false;
        }
    }
    return true;
}
