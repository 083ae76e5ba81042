#pragma once
// Uploads and downloads of a file manager's selected names: first a plan,
// made on the window's thread because it may ask the replace prompt, then
// the plan run as a long job (progress, Stop) on the server connection.

#include <functional>
#include <string>
#include <vector>

#include "websurvey/filemanager/FolderPanes.h"

class TaskControl;

enum class TransferDirection { Upload, Download };

struct TransferRequest {
    TransferDirection Direction = TransferDirection::Upload;
    FileManagerKind Kind = FileManagerKind::OwnServer;
    std::string LocalFolder;
    std::vector<std::string> Names;    // the selection of the pane the files come from
    std::vector<PaneItem> ServerItems; // the server pane as listed
    std::string AutoAscii;             // own server: extra extensions sent as text
    std::string ScriptMarker;          // hosting: what a Perl script must hold
};

struct TransferStep {
    std::string Name;
    bool Text = false;
};

struct TransferPlan {
    TransferDirection Direction = TransferDirection::Upload;
    std::string LocalFolder;
    std::vector<TransferStep> Steps;
    std::vector<std::string> Notes; // names passed over, with the reason
    bool Cancelled = false;         // the prompt's Cancel: the steps before it still go
    bool Refused = false;           // the hosting server refuses a file: the steps before it still go
};

// Asks whether `name`, which already exists where it is going, is replaced.
using ReplacePrompt = std::function<ReplaceAnswer(const std::string& name)>;

// Walks the names in order. Folders and "..": passed over. A download takes
// only plain file names (a listed "../x" or "a/b" never becomes a local
// path) and never replaces a local folder. An existing namesake (in the
// server pane for an upload; any local file for a download) is put to the
// prompt unless Yes to All or No to All was answered before.
TransferPlan PlanTransfer(const TransferRequest& request, const ReplacePrompt& prompt);

// The plan's transfers in order, as a job: the status names each file
// ("Uploading: " / "Downloading: " and the name), the client reports its
// bytes. The first failure ends the job with the file's name and the
// client's reason; Stop ends it before the next file (the client ends the
// file under way).
void RunTransferPlan(RemoteFolderClient& client, const TransferPlan& plan, TaskControl& control);
