/*
 * Turns a selection of names into a list of transfers and then runs that list. PlanTransfer
 * settles all questions first: which names are passed over, what the replace prompt answers and
 * whether each file goes as text. RunTransferPlan later works from the finished plan alone and
 * asks nothing. The plan is the only link between the two, so a file that appears or vanishes in
 * between is not noticed by the plan.
 */
#include "websurvey/filemanager/Transfers.h"

#include <sys/stat.h>

#include "base/Paths.h"
#include "base/TaskControl.h"

namespace {

// Skips the ".." entry, which is no file of the server that an upload could replace.
bool ServerPaneHas(const std::vector<PaneItem>& items, const std::string& name) {
    for (const PaneItem& item : items) {
        if (!item.Up && item.Name == name) return true;
    }
    return false;
}

bool ServerPaneFolder(const std::vector<PaneItem>& items, const std::string& name) {
    for (const PaneItem& item : items) {
        if (item.Name == name) return item.Folder;
    }
    return false;
}

enum class LocalKind { None, File, Folder };

// stat follows links, so a link counts as what it points to. Whatever cannot be examined, a broken
// link included, counts as None.
LocalKind LocalKindOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return LocalKind::None;
    return S_ISDIR(info.st_mode) ? LocalKind::Folder : LocalKind::File;
}

} // namespace

// Each name either becomes a step, is passed over, or ends the planning. If a and c exist at the
// target and b does not, No to All for a plans only b: c is skipped without a question, and b
// never needed one.
TransferPlan PlanTransfer(const TransferRequest& request, const ReplacePrompt& prompt) {
    TransferPlan plan;
    plan.Direction = request.Direction;
    plan.LocalFolder = request.LocalFolder;
    enum class Mode { Ask, ReplaceAll, SkipAll } mode = Mode::Ask;
    const bool upload = request.Direction == TransferDirection::Upload;
    for (const std::string& name : request.Names) {
        if (name == "..") continue;
        if (!IsSafeListedName(name)) {
            plan.Notes.push_back(name + ": not a plain file name, not transferred");
            continue;
        }
        const std::string localPath = JoinPath(request.LocalFolder, name);
        const LocalKind local = LocalKindOf(localPath);
        bool exists = false;
        if (upload) {
            if (local == LocalKind::Folder) continue; // folders are never sent
            exists = ServerPaneHas(request.ServerItems, name);
        } else {
            // The pane's listing tells folders from files here; a name that is not in it is
            // treated as a file.
            if (ServerPaneFolder(request.ServerItems, name)) continue;
            if (local == LocalKind::Folder) {
                plan.Notes.push_back(name + ": a local folder has this name, not downloaded");
                continue;
            }
            exists = local == LocalKind::File;
        }
        // A new name skips this whole block, so No to All holds back only files that would replace
        // something.
        if (exists && mode != Mode::ReplaceAll) {
            if (mode == Mode::SkipAll) continue;
            const ReplaceAnswer answer = prompt(name);
            // Cancel ends the planning but keeps the steps already collected, and the caller may
            // still run them.
            if (answer == ReplaceAnswer::Cancel) {
                plan.Cancelled = true;
                return plan;
            }
            if (answer == ReplaceAnswer::NoToAll) {
                mode = Mode::SkipAll;
                continue;
            }
            if (answer == ReplaceAnswer::No) continue;
            // Yes and Yes to All both fall through to the step below; Yes to All also silences the
            // prompt for the later names.
            if (answer == ReplaceAnswer::YesToAll) mode = Mode::ReplaceAll;
        }
        // Comes after the prompt, so a file the user chose not to replace is never examined. The
        // first refused file ends the planning, and the names behind it are not looked at.
        if (upload && request.Kind == FileManagerKind::Hosting &&
            IsRefusedHostingUpload(localPath, name, request.ScriptMarker)) {
            plan.Refused = true;
            return plan;
        }
        plan.Steps.push_back({name, ChooseFileType(name, request.Kind, request.AutoAscii).Text});
    }
    return plan;
}

void RunTransferPlan(RemoteFolderClient& client, const TransferPlan& plan, TaskControl& control) {
    const bool upload = plan.Direction == TransferDirection::Upload;
    for (const TransferStep& step : plan.Steps) {
        if (control.StopRequested()) return;
        control.ReportStatus((upload ? "Uploading: " : "Downloading: ") + step.Name);
        // Sets the bar back before the file's size is known, so it does not keep the state of the
        // file before.
        control.ReportProgress(0, 0);
        const std::string localPath = JoinPath(plan.LocalFolder, step.Name);
        const bool ok = upload ? client.Upload(localPath, step.Name, step.Text, control)
                               : client.Download(localPath, step.Name, step.Text, control);
        // Asked before `ok`, because a stopped transfer may also return false and must not be
        // reported as a failure.
        if (control.StopRequested()) return;
        if (!ok) {
            control.Fail((upload ? "Uploading " : "Downloading ") + step.Name +
                         " failed: " + client.LastError());
            return;
        }
    }
}
