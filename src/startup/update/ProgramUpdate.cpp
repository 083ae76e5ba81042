/*
 * Fetches a signed list of files from the update server, offers the user what is newer, and
 * replaces the installed files as one group. RunUpdateCheck drives it all: it verifies the list
 * before parsing it, compares hashes of the installed files, asks, downloads into a StagingFolder
 * and hands the StagedFile records to SwitchIn, which installs them or rolls back. The caller
 * passes the result to NoteUpdateResult, which carries it into the shared settings and error
 * state. The server address and account come from those same settings in scrambled form, and the
 * paste functions at the end are a second way to fill them.
 */
#include "startup/update/ProgramUpdate.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "startup/ServerProfiles.h"
#include "startup/Settings.h"
#include "startup/update/UpdateManifest.h"

namespace {

constexpr std::string_view kSoftwareUpdates = "Software Updates";
constexpr std::string_view kCrLf = "\r\n";

// Resolves links to the real path. realpath fails for a file that does not exist yet, such as a
// help page new in this update, and the path is then returned unchanged so it can still serve as a
// destination.
std::string RealPathOr(const std::string& path) {
    // With a null second argument realpath allocates the result, so it must be freed once copied.
    if (char* real = realpath(path.c_str(), nullptr)) {
        std::string resolved = real;
        std::free(real);
        return resolved;
    }
    return path;
}

// The program goes where the running executable lies, which can be a different folder from the
// program folder that takes the help pages and the other files.
std::string DestinationOf(const UpdateEntry& entry, const UpdateConfig& config) {
    switch (entry.kind) {
    case UpdateFileKind::Program:
        return JoinPath(ParentFolder(config.programFile), entry.name);
    case UpdateFileKind::HelpPage:
        return JoinPath(JoinPath(config.programFolder, "help"), entry.name);
    default:
        return JoinPath(config.programFolder, entry.name);
    }
}

// Gives an empty string when the file is missing or unreadable. That can never equal a manifest
// hash, which ParseManifest holds to 64 digits.
std::string InstalledHash(const UpdateEntry& entry, const UpdateConfig& config) {
    std::string bytes;
    if (!ReadWholeFile(DestinationOf(entry, config), bytes)) return {};
    return Sha256Hex(bytes);
}

int Ask(const std::string& text, std::string_view title, int style) {
    return Platform().messages->Show(text, std::string(title), style);
}

// A folder below the staging root that is removed with everything in it.
class StagingFolder {
public:
    bool Create(const std::string& root, std::string& error) {
        // The root must exist first, because mkdtemp creates only the last folder of the path.
        if (!MakeDirectories(root, &error)) return false;
        // mkdtemp overwrites the six X characters in this buffer with a unique suffix, so
        // afterwards the string holds the real folder name.
        std::string pattern = JoinPath(root, "staging-XXXXXX");
        if (!mkdtemp(pattern.data())) {
            error = std::strerror(errno);
            return false;
        }
        path_ = pattern;
        return true;
    }
    ~StagingFolder() {
        // The path is set only after mkdtemp succeeded, so a failed or unused object removes
        // nothing.
        if (path_.empty()) return;
        // The error code overload keeps remove_all from reporting a file system error by
        // exception, which must not leave a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

struct StagedFile {
    // Borrowed, not owned: the entry must outlive this record, since SwitchIn still reads its
    // hash, kind and name.
    const UpdateEntry* entry = nullptr;
    std::string staged;      // in the staging folder
    std::string destination; // the installed file (a link resolved)
    std::string previous;    // "Previous_" + name beside it
    // Set once the old file has its second name. Together with committed it tells the rollback
    // what to do: both set, restore the old file; only committed, delete the new one; only hadOld,
    // drop the spare name; neither, nothing was touched.
    bool hadOld = false;
    bool committed = false;
};

// Creating and renaming entries needs write and search permission on the folder, whatever the
// permissions of the file itself. A folder that does not exist counts as not writable.
bool WritableFolder(const std::string& folder) {
    return access(folder.c_str(), W_OK | X_OK) == 0;
}

// Writes every staged file beside its target, then renames each over its
// target; a failure puts back what was already switched.
FileResult SwitchIn(std::vector<StagedFile>& files) {
    // Works in two passes. The first does what is likely to fail, reading, checking and writing
    // all new contents, while every installed file is still in place. Only the second pass changes
    // installed names, so a full disk normally shows up before anything has been switched.
    std::vector<std::unique_ptr<SafeFileWriter>> writers;
    for (StagedFile& file : files) {
        std::string bytes, error;
        if (!ReadWholeFile(file.staged, bytes, &error)) return FileResult{false, error};
        // The download was already checked in memory, but these bytes come back from disk, so they
        // are hashed again. The same buffer is then written, which ties the check to exactly what
        // gets installed.
        if (Sha256Hex(bytes) != file.entry->sha256)
            return FileResult{false, "The staged copy of " + file.entry->name + " has changed."};
        auto writer = std::make_unique<SafeFileWriter>();
        if (FileResult r = writer->Open(file.destination); !r) return r;
        if (FileResult r = writer->Write(bytes); !r) return r;
        if (file.entry->kind == UpdateFileKind::Program) {
            struct stat st {};
            // Keeps the mode of the installed program and adds read and execute for all plus write
            // for the owner: 0700 becomes 0755, and 04711 becomes 04755. With no old file, 0644
            // also ends as 0755.
            const mode_t mode = stat(file.destination.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
            // Done on the temporary file before Commit, so the program is already executable when
            // it takes over its final name.
            chmod(writer->TemporaryPath().c_str(), mode | 0755);
        }
        writers.push_back(std::move(writer));
    }

    // Goes over all files, not only those before the failure. Files the second pass never reached
    // have both flags false and are skipped.
    auto rollBack = [&files]() {
        for (StagedFile& file : files) {
            if (file.committed) {
                if (file.hadOld)
                    rename(file.previous.c_str(), file.destination.c_str());
                else
                    unlink(file.destination.c_str());
            } else if (file.hadOld) {
                unlink(file.previous.c_str()); // the old file is still in place
            }
        }
    };

    for (size_t i = 0; i < files.size(); ++i) {
        StagedFile& file = files[i];
        // link refuses to overwrite an existing name, so the spare copy of an earlier update has
        // to go first.
        unlink(file.previous.c_str());
        // A hard link gives the old contents a second name without removing the first, so the
        // destination is never absent. When Commit then renames the new file over it, the old
        // contents live on under the Previous_ name.
        if (link(file.destination.c_str(), file.previous.c_str()) == 0) {
            file.hadOld = true;
        } else if (errno != ENOENT) {
            // Saved first, as the calls inside rollBack may overwrite errno before the message is
            // built.
            const int err = errno;
            rollBack();
            return FileResult{false, "The old " + FileNameOf(file.destination) + " cannot be kept as " +
                                         FileNameOf(file.previous) + ": " + std::strerror(err)};
        }
        if (FileResult r = writers[i]->Commit(); !r) {
            rollBack();
            return r;
        }
        file.committed = true;
    }
    return {};
}

std::string DownloadFailure(const UpdateEntry& entry) {
    switch (entry.kind) {
    case UpdateFileKind::Program:
        return "Unable to download program updates.";
    case UpdateFileKind::HelpPage:
        return "Unable to download help file.";
    default:
        return "Unable to download " + entry.name + ".";
    }
}

std::string DownloadStatus(const UpdateEntry& entry) {
    switch (entry.kind) {
    case UpdateFileKind::Program:
        return "Downloading program updates.";
    case UpdateFileKind::HelpPage:
        return "Downloading new help file.";
    default:
        return "Downloading " + entry.name + ".";
    }
}

// Sort key for the downloads: the program first, then help pages, then the rest.
int KindOrder(const UpdateEntry* entry) {
    return entry->kind == UpdateFileKind::Program ? 0 : entry->kind == UpdateFileKind::HelpPage ? 1 : 2;
}

} // namespace

std::string UpdateFolderUrl(std::string_view server, const ProgramVersionNumbers& version, std::string* why) {
    auto fail = [why](const char* reason) {
        if (why) *why = reason;
        return std::string();
    };
    std::string text(TrimBlanks(server));
    for (const char c : text) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // count as control characters in the test below.
        const auto u = static_cast<unsigned char>(c);
        // A "?" or "#" would turn the folder and file names appended later into a query or
        // fragment, so the request would go to another path.
        if (u <= 0x20 || u == 0x7F || c == '\\' || c == '"' || c == '<' || c == '>' || c == '?' || c == '#')
            return fail("The update server's name is not a valid address.");
    }
    const size_t scheme = text.find("://");
    if (scheme != std::string::npos) {
        if (LowerCase(text.substr(0, scheme)) != "https")
            return fail("The update server must be reached over HTTPS.");
        text.erase(0, scheme + 3);
    }
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    if (text.empty()) return fail("No update server is set.");
    return "https://" + text + "/updates_v" + IntegerText(version.major) + "/";
}

UpdateConfig DefaultUpdateConfig() {
    const SettingsValues& settings = Settings();
    UpdateConfig config;
    // These are copies because UnscramblePassword works in place. The settings must keep their
    // scrambled form.
    std::string server = settings.UpdateServer, user = settings.UpdateUser, password = settings.UpdatePass;
    UnscramblePassword(server);
    UnscramblePassword(user);
    UnscramblePassword(password);
    // No reason is asked for here: an unusable setting simply leaves baseUrl empty, and
    // RunUpdateCheck reports that as a failed connection.
    config.baseUrl = UpdateFolderUrl(server, config.installed, nullptr);
    config.fetch.user = user;
    config.fetch.password = password;
    config.publicKeyPath = JoinPath(ProgramFolder(), kUpdateKeyFileName);
    config.programFile = RealPathOr("/proc/self/exe");
    config.programFolder = ProgramFolder();
    config.stagingRoot = JoinPath(DataFolder(), "updates");
    config.helpFileVersion = settings.HelpFileVersion;
    return config;
}

// Scans the .list files of the database for whole-line matches. When the database folder cannot be
// opened, as on a system without dpkg, nothing counts as owned.
bool OwnedByPackageManager(const std::vector<std::string>& paths, const std::string& packageDatabase) {
    DIR* dir = opendir(packageDatabase.c_str());
    if (!dir) return false;
    std::vector<std::string> wanted;
    // The line breaks on both sides force a match of the full line, so "/usr/bin/orvalis" is not
    // found inside "/usr/bin/orvalis-run".
    for (const std::string& path : paths)
        wanted.push_back("\n" + path + "\n");
    bool owned = false;
    while (!owned) {
        const dirent* item = readdir(dir);
        if (!item) break;
        const std::string name = item->d_name;
        // At least six characters means that something stands before ".list".
        if (name.size() < 6 || name.compare(name.size() - 5, 5, ".list") != 0) continue;
        std::string text;
        if (!ReadWholeFile(JoinPath(packageDatabase, name), text)) continue;
        // Gives the first line a leading break too, or a path listed there could not match.
        text.insert(0, "\n");
        for (const std::string& line : wanted) {
            if (text.find(line) != std::string::npos) {
                owned = true;
                break;
            }
        }
    }
    closedir(dir);
    return owned;
}

// Each early return sets an outcome first, and no installed file changes before SwitchIn near the
// end. The front end's Cancelled is polled during transfers and once more just before the switch.
UpdateResult RunUpdateCheck(const UpdateConfig& config, UpdateFrontEnd& frontEnd) {
    UpdateResult result;
    auto fail = [&result](const std::string& message) {
        Ask(message, "Error", kStyleError);
        result.Outcome = UpdateOutcome::Failed;
        result.Message = message;
        return result;
    };
    auto cancelled = [&result]() {
        result.Outcome = UpdateOutcome::Cancelled;
        return result;
    };

    std::string publicKey;
    if (!ReadWholeFile(config.publicKeyPath, publicKey)) {
        return fail("Updates cannot be checked: the program folder holds no update key (" +
                    config.publicKeyPath + ").");
    }
    if (config.baseUrl.empty()) return fail("Unable to connect to server. Please try again later.");

    FetchOptions options = config.fetch;
    // The version file and its signature are small texts, so 1 MiB replaces the far larger default
    // limit. The downloads further down start again from config.fetch and keep its limit.
    options.maxBytes = 1024 * 1024;
    options.progress = [&frontEnd](int64_t, int64_t) { return !frontEnd.Cancelled(); };
    frontEnd.SetStatus("Connecting to Orvalis update server.");
    std::string versionText, signature;
    FetchResult fetched = FetchUrl(config.baseUrl + std::string(kVersionFileName), options, versionText);
    switch (fetched.Status) {
    case FetchStatus::Ok:
        break;
    case FetchStatus::Stopped:
        return cancelled();
    case FetchStatus::ConnectFailed:
        return fail("Unable to connect to server. Please try again later.");
    case FetchStatus::NotFound:
        return fail("Unable to find version information on server.");
    default:
        return fail("Unable to communicate with server. Please try again later.");
    }
    frontEnd.SetStatus("Checking for updates.");
    fetched = FetchUrl(config.baseUrl + std::string(kSignatureFileName), options, signature);
    if (fetched.Status == FetchStatus::Stopped) return cancelled();
    std::string why;
    // The signature covers the exact bytes received, so it is checked on the raw text and before
    // ParseManifest sees any of it. The hashes used later are trustworthy only because of this
    // step.
    if (!fetched || !VerifySignature(versionText, signature, publicKey, &why)) {
        return fail("The update information on the server is not signed with the Orvalis update key. "
                    "Nothing was changed.");
    }
    const std::optional<UpdateManifest> manifest = ParseManifest(versionText, &why);
    if (!manifest)
        return fail("The update information on the server cannot be used. Nothing was changed. " + why);

    const UpdateOffer offer =
        MakeOffer(*manifest, config.installed, config.helpFileVersion,
                  [&config](const UpdateEntry& entry) { return InstalledHash(entry, config); });
    if (offer.text.empty()) {
        Ask("No updates are available at this time.", kSoftwareUpdates, kStyleInformation);
        result.Outcome = UpdateOutcome::NoUpdates;
        return result;
    }

    // Files that belong to the package manager are updated through it.
    std::string blockedFolder;
    std::vector<std::string> destinations;
    for (const UpdateEntry* entry : offer.files) {
        // The resolved path matters here: with a linked file, it is the folder of the link's
        // target that has to be writable and that the package lists name.
        const std::string destination = RealPathOr(DestinationOf(*entry, config));
        destinations.push_back(destination);
        if (blockedFolder.empty() && !WritableFolder(ParentFolder(destination)))
            blockedFolder = ParentFolder(destination);
    }
    // The files, and the program's own folder: not the folders above them,
    // which the system's packages list too (/usr/local/bin).
    if (offer.program) destinations.push_back(config.programFile);
    // The folder itself is checked as well, so an update that only adds new files, which no
    // package lists yet, is still recognized as a packaged installation.
    destinations.push_back(RealPathOr(config.programFolder));
    const bool managed = OwnedByPackageManager(destinations, config.packageDatabase);
    // Tested before the blocked folder: a packaged installation is usually not writable either,
    // and the user should then be pointed to the package manager.
    if (managed) {
        Ask(offer.text + std::string(kCrLf) + std::string(kCrLf) +
                "Orvalis was installed by the system's package manager, which keeps its files up to date. "
                "Please update Orvalis there (for example with \"sudo apt update && sudo apt upgrade\").",
            kSoftwareUpdates, kStyleInformation);
        result.Outcome = UpdateOutcome::Announced;
        return result;
    }
    if (!blockedFolder.empty()) {
        Ask(offer.text + std::string(kCrLf) + std::string(kCrLf) + "Orvalis may not write to its folder " +
                blockedFolder + ". Please ask whoever installed Orvalis to update it.",
            kSoftwareUpdates, kStyleInformation);
        result.Outcome = UpdateOutcome::Announced;
        return result;
    }

    const int answer =
        Ask(offer.text + std::string(kCrLf) + std::string(kCrLf) + "Do you want to download the update?",
            kSoftwareUpdates, kStyleYesNoPlain);
    if (answer != kAnswerYes) {
        result.Outcome = UpdateOutcome::Declined;
        return result;
    }
    frontEnd.DownloadStarting();

    // A copy of the pointers is sorted. The stable sort keeps the offer's order within each kind.
    std::vector<const UpdateEntry*> order = offer.files;
    std::stable_sort(order.begin(), order.end(),
                     [](const UpdateEntry* a, const UpdateEntry* b) { return KindOrder(a) < KindOrder(b); });
    // Lives until this function returns, so SwitchIn can still read the staged files, and every
    // return path, cancelled or failed included, removes them.
    StagingFolder staging;
    std::string error;
    // An offer without files needs no folder; the download loop and SwitchIn then have nothing to
    // do.
    if (!order.empty() && !staging.Create(config.stagingRoot, error))
        return fail("The update cannot be prepared in " + config.stagingRoot + ": " + error);

    std::vector<StagedFile> files;
    FetchOptions fileOptions = config.fetch;
    fileOptions.progress = [&frontEnd](int64_t done, int64_t total) {
        frontEnd.SetTransferProgress(done, total);
        return !frontEnd.Cancelled();
    };
    for (const UpdateEntry* entry : order) {
        frontEnd.SetStatus(DownloadStatus(*entry));
        std::string bytes;
        const FetchResult r = FetchUrl(config.baseUrl + entry->name, fileOptions, bytes);
        if (r.Status == FetchStatus::Stopped) return cancelled();
        if (!r) return fail(DownloadFailure(*entry));
        // Both sides are lower-case hex, as ParseManifest folds the digits, so a plain comparison
        // is enough. If hashing fails, Sha256Hex gives an empty string and the file is refused.
        if (Sha256Hex(bytes) != entry->sha256)
            return fail(DownloadFailure(*entry) + " The file does not match the signed update information; "
                                                  "nothing was changed.");
        StagedFile file;
        file.entry = entry;
        // ParseManifest allows neither slashes nor repeated names, so each entry gets its own file
        // directly inside the staging folder.
        file.staged = JoinPath(staging.Path(), entry->name);
        if (FileResult w = ReplaceFile(file.staged, bytes); !w)
            return fail(DownloadFailure(*entry) + " " + w.Message);
        // Resolving the link makes the later rename replace the real file and leave the link
        // standing. The Previous_ name is built from the resolved path, which keeps it in the same
        // folder, and hard links require the same file system.
        file.destination = RealPathOr(DestinationOf(*entry, config));
        file.previous = JoinPath(ParentFolder(file.destination), "Previous_" + FileNameOf(file.destination));
        files.push_back(std::move(file));
    }
    // The last point at which cancelling works. SwitchIn does not ask again, so it either finishes
    // or rolls back.
    if (frontEnd.Cancelled()) return cancelled();

    if (FileResult r = SwitchIn(files); !r)
        return fail("The update could not be installed, and the installed files were left as they were. " +
                    r.Message);

    result.Outcome = UpdateOutcome::Installed;
    result.filesReplaced = !files.empty();
    for (const StagedFile& file : files) {
        if (file.entry->kind == UpdateFileKind::Program) result.programReplaced = true;
    }
    if (offer.help) {
        result.helpReplaced = true;
        result.newHelpFileVersion = CIntClamped(manifest->helpVersion);
    }
    Ask("Orvalis has been successfully updated. You must close and restart Orvalis for the updates to take "
        "effect.",
        "Update Successful", kStyleInformation);
    return result;
}

// A check the user starts by hand leaves the date alone unless it ends in an installation.
void NoteUpdateCheckStarted(bool automatic, const CivilDate& today) {
    if (automatic) Settings().LastUpdate = FormatDate(today);
}

// Only a failure or an installation leaves a trace. Declined, announced, cancelled and "no
// updates" results change neither the settings nor the error state.
void NoteUpdateResult(const UpdateResult& result, const CivilDate& today) {
    SettingsValues& settings = Settings();
    if (result.Outcome == UpdateOutcome::Failed) {
        Errors().ErrorFlag = -1;
        Errors().ErrorMessage = result.Message;
        return;
    }
    if (result.Outcome != UpdateOutcome::Installed) return;
    if (result.helpReplaced) settings.HelpFileVersion = result.newHelpFileVersion;
    if (result.helpReplaced || result.filesReplaced) settings.SettingsChanged = -1;
    settings.LastUpdate = FormatDate(today);
}

// At least one complete group of three keys must be present, or nothing is taken. After that each
// of the six keys is read on its own.
ServerPaste ParseServerPaste(std::string_view text) {
    ServerPaste paste;
    auto has = [text](std::string_view key) { return text.find(key) != std::string_view::npos; };
    if (!((has("1=") && has("2=") && has("3=")) || (has("4=") && has("5=") && has("6=")))) return paste;
    for (int k = 1; k <= 6; ++k) {
        const std::string key = IntegerText(k) + "=";
        const size_t at = text.find(key);
        if (at == std::string_view::npos) continue;
        // A value without a closing CR LF may have been cut off while copying, so it is ignored.
        const size_t end = text.find(kCrLf, at + key.size());
        if (end == std::string_view::npos) continue;
        // In "1=abc" followed by CR LF, the key is at 0 and the line end at 5, so 5 - 0 - 2 = 3
        // characters are taken from position 2: "abc".
        paste.values[k] = std::string(text.substr(at + key.size(), end - at - key.size()));
        paste.given[k] = true;
        paste.any = true;
    }
    return paste;
}

std::string ServerPasteQuestion(const ServerPaste& paste) {
    static constexpr std::string_view kLabels[7] = {"",
                                                    "Update server: ",
                                                    "Update server user: ",
                                                    "Update server password",
                                                    "Hosting server: ",
                                                    "Hosting server user: ",
                                                    "Hosting server password"};
    std::string text = "The clipboard holds new server settings for Orvalis:";
    text += kCrLf;
    for (int k = 1; k <= 6; ++k) {
        if (!paste.given[k]) continue;
        text += kCrLf;
        text += kLabels[k];
        if (k == 3 || k == 6) {
            text += " (changed)";
        } else {
            // Unscrambles a copy for display only; the paste keeps the scrambled form that
            // ApplyServerPaste stores.
            std::string clear = paste.values[k];
            UnscramblePassword(clear);
            text += OneLineText(clear);
        }
    }
    text += kCrLf;
    text += kCrLf;
    text += "Do you want to use these servers?";
    return text;
}

void ApplyServerPaste(const ServerPaste& paste) {
    SettingsValues& settings = Settings();
    // Index 0 is a placeholder, so that the indexes equal the key numbers 1 to 6. Keys that were
    // not given leave their setting as it was.
    std::string* targets[7] = {nullptr,
                               &settings.UpdateServer,
                               &settings.UpdateUser,
                               &settings.UpdatePass,
                               &settings.OrvalisServer,
                               &settings.OrvalisUser,
                               &settings.OrvalisPass};
    for (int k = 1; k <= 6; ++k) {
        if (paste.given[k]) *targets[k] = paste.values[k];
    }
    settings.SettingsChanged = -1;
}
