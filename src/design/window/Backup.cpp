/*
 * Makes a flat copy of a project folder's files in a subfolder, then adds the settings file. The
 * folder name is checked before the disk is touched, the file list is gathered next, and the
 * copying runs last, so a stop or a failed copy leaves the earlier copies in place.
 */
#include "design/window/Backup.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "base/SafeCopy.h"
#include "base/TaskControl.h"

bool BackupProjectFolder(const std::string& projectPath, const std::string& name,
                         const std::string& settingsFile, std::string& error, TaskControl* control) {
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
    // Listing before copying gives the total for the progress. Subfolders fail the regular file
    // test, so the backup folder is not copied into itself.
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(project, ec)) {
        const std::string file = entry.path().filename().string();
        if (file.empty() || file[0] == '.') continue;
        if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
        files.push_back(entry.path());
    }
    // A project folder that cannot be opened yields no entries and sets `ec`, which would
    // otherwise look like an empty project.
    if (ec) {
        error = ec.message();
        return false;
    }
    const auto total = static_cast<int64_t>(files.size());
    // Progress is reported before each copy, so three files give 0, 1 and 2 of 3.
    for (int64_t done = 0; done < total; ++done) {
        if (control != nullptr) {
            control->ReportProgress(done, total);
            if (control->StopRequested()) {
                error = "Stopped.";
                return false;
            }
        }
        const fs::path& from = files[static_cast<size_t>(done)];
        const std::string file = from.filename().string();
        if (FileResult copied = ReplaceWithCopy(from.string(), (target / file).string()); !copied) {
            error = file + ": " + copied.Message;
            return false;
        }
    }
    // Being last, this replaces a project file of the same name in the backup. An empty or missing
    // path is skipped and still counts as success.
    if (!settingsFile.empty() && fs::exists(settingsFile, ec)) {
        if (FileResult copied = ReplaceWithCopy(settingsFile, (target / "Orvalis.ini").string()); !copied) {
            error = "Orvalis.ini: " + copied.Message;
            return false;
        }
    }
    return true;
}
