/*
 * Runs the survey upload and the response download as straight sequences of steps over a
 * RemoteSession, each ending in one TransferOutcome for the window. Both refuse bad input before
 * connecting, then take the login folder and build full server paths from it. A step that fails
 * after connecting closes the session and returns at once; nothing already sent is taken back. The
 * download closes its session before the import, which works on the local file alone.
 */
#include "websurvey/hosting/HostingTransfer.h"

#include <sys/stat.h>
#include <unistd.h>

#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "base/TextHelpers.h"
#include "websurvey/publish/OwnServerTransfer.h"

namespace {

const std::string kRootFolder = "public_html";

// The title is used only together with a message, so a call with just a status gives an outcome
// without a message box. Ok and CloseWindow stay false and Style keeps its error value.
TransferOutcome Failure(std::string status, std::string message = {}, std::string title = "Error") {
    TransferOutcome o;
    o.Status = std::move(status);
    if (!message.empty()) {
        o.Title = std::move(title);
        o.Message = std::move(message);
    }
    return o;
}

// Must be called right after Connect, while the session still stands in the login folder. Trailing
// slashes are removed and one is added: "/home/u" and "/home/u/" both give "/home/u/", and "/" or
// an empty answer gives "/".
std::string LoginPrefix(RemoteSession& session) {
    std::string login = session.CurrentFolder();
    while (!login.empty() && login.back() == '/')
        login.pop_back();
    return login + "/";
}

} // namespace

TransferOutcome UploadSurveyFiles(RemoteSession& session, const UploadPlan& plan,
                                  const std::string& serverFolder, std::string_view marker,
                                  const std::string& workFolder, TaskControl& control) {
    // A plan that could not be made carries its reason in Error and ends here, before any
    // connection is opened.
    if (!plan.Error.empty()) return Failure("Nothing done.", plan.Error);
    session.SetTaskControl(&control);
    std::string error;
    control.ReportStatus("Connecting to the server");
    if (!session.Connect(error)) return Failure("Nothing done.", error);
    const std::string login = LoginPrefix(session);
    const std::string surveyFolder = login + kRootFolder + "/" + serverFolder;
    const std::string scriptFolder = login + kRootFolder + "/cgi-bin/" + serverFolder;
    control.ReportStatus("Changing to survey folder: " + serverFolder);
    if (!session.ChangeFolder(surveyFolder, error)) {
        session.Close();
        return Failure("Nothing done.",
                       "Unable to locate survey folder: " + serverFolder + "\r\n\r\n" + error);
    }
    bool inScriptFolder = false;
    const int64_t total = static_cast<int64_t>(plan.Files.size());
    int64_t done = 0;
    for (const UploadFile& f : plan.Files) {
        // Stop is looked at before each file, so between files the upload ends with whole files on
        // the server.
        if (control.StopRequested()) {
            session.Close();
            return Failure("Stopped.", "The upload was stopped. The files sent so far stay on the server.");
        }
        // The session moves to the script folder once, at the first file that belongs there, and
        // does not move back. The plan must therefore list the survey folder's files before the
        // script folder's; a later one would land in cgi-bin.
        if (f.ScriptFolder && !inScriptFolder) {
            control.ReportStatus("Changing to script folder: cgi-bin/" + serverFolder);
            if (!session.ChangeFolder(scriptFolder, error)) {
                session.Close();
                return Failure("Nothing done.",
                               "Unable to change to directory: cgi-bin/" + serverFolder + "\r\n\r\n" + error);
            }
            inScriptFolder = true;
        }
        // The marker is looked for in the local file before it is sent, so a script without it
        // never reaches the server. Files listed earlier have already been uploaded by then.
        if (f.NeedsMarker && !HasScriptMarker(f.Local, marker)) {
            session.Close();
            return Failure("Nothing done.", "Illegal function!", "Security Alert");
        }
        // Names the file that is really sent: the original, or a copy in workFolder when both the
        // file and the plan ask for new folder references. An empty name from RewrittenCopy means
        // that no copy could be made.
        std::string local = f.Local;
        if (f.Rewrite && plan.FixFolderReferences) {
            local = RewrittenCopy(f.Local, plan.OldFolder, plan.NewFolder, workFolder);
            if (local.empty()) {
                session.Close();
                return Failure("Nothing done.", "Unable to prepare " + f.Local + " for the new folder.");
            }
        }
        control.ReportStatus("Uploading: " + f.Remote);
        const bool sent = session.Upload(local, f.Remote, f.Text, error);
        // Only a rewritten copy is deleted; the comparison protects the user's own file. Doing it
        // before the result is tested removes the copy after a failed upload too.
        if (local != f.Local) ::unlink(local.c_str());
        if (!sent) {
            session.Close();
            return Failure("Nothing done.", "Unable to upload file: " + f.Remote + "\r\n\r\n" + error);
        }
        // Permissions can be set only once the file is on the server, and the bare name is looked
        // up in the folder the session stands in, so this has to follow the upload directly.
        if (f.Permissions && !session.MakeExecutable(f.Remote, error)) {
            session.Close();
            return Failure("Nothing done.",
                           "Unable to make " + f.Remote + " executable on the server: " + error);
        }
        // A file counts only after its upload and its permissions have both succeeded; the third
        // of five reports 3 of 5.
        control.ReportProgress(++done, total);
    }
    session.Close();
    TransferOutcome o;
    o.Ok = true;
    o.Link = plan.Link;
    o.Title = "Upload Successful";
    o.Style = kStyleInformation;
    o.Message = "All files have been uploaded successfully. The link to the survey is: \r\n\r\n" + plan.Link +
                "\r\n\r\nThe link has been copied to the clipboard. Paste it to your\r\nbrowser or an email "
                "by typing "
                "[Ctrl V] or select [Edit, Paste].";
    o.Status = "Finished.";
    o.CloseWindow = true;
    return o;
}

TransferOutcome DownloadAndImportResponses(RemoteSession& session, const TransferStudy& study,
                                           const std::string& serverFolder, const ResponseImportJob& job,
                                           const WidenQuestion& askWiden, TaskControl& control) {
    // The download will replace LocalResponseFile, so a path that coincides with the study's page,
    // its ".pl" script or its codebook is refused before anything is fetched.
    if (const std::string clash = SurveyFileAt(study.LocalResponseFile, study.Folder, study.HtmlName,
                                               study.HtmlName + ".pl", study.CodebookPath);
        !clash.empty())
        return Failure("Nothing done.", SurveyFileClashText(study.LocalResponseFile, clash));
    session.SetTaskControl(&control);
    std::string error;
    control.ReportStatus("Connecting to the server");
    if (!session.Connect(error)) return Failure("Nothing done.", error);
    const std::string login = LoginPrefix(session);
    const std::string storage = login + kRootFolder + "/cgi-bin/" + serverFolder;
    control.ReportStatus("Changing to storage folder: cgi-bin/" + serverFolder);
    if (!session.ChangeFolder(storage, error)) {
        session.Close();
        return Failure("Nothing done.",
                       "Unable to locate storage folder cgi-bin/" + serverFolder + "\r\n\r\n" + error);
    }
    control.ReportStatus("Downloading: " + study.ResponseFileName);
    const bool fetched = session.Download(study.ResponseFileName, study.LocalResponseFile, true, error);
    // The session is closed on success and failure alike; the reason for a failed download is
    // already held in error.
    session.Close();
    if (!fetched) {
        // The real reason, not "was empty" for every failure.
        return Failure("Nothing done.",
                       "The response file \"" + study.ResponseFileName + "\" could not be downloaded." +
                           "\r\n\r\n" + error + "\r\n\r\nNo data was downloaded or imported.",
                       "Operation Failed!");
    }
    // Only its size is looked at here: the import reads it, hearing Stop.
    struct stat st {};
    // A file that cannot be examined is treated like one of zero bytes, so the import starts only
    // with a file that has content.
    if (::stat(study.LocalResponseFile.c_str(), &st) != 0 || st.st_size == 0)
        return Failure("Nothing done.",
                       "The response file \"" + study.ResponseFileName +
                           "\" was empty.\r\n\r\nNo data was downloaded or imported.",
                       "Operation Failed!");
    control.ReportStatus("Adding responses to the Orvalis data file.");
    const ResponseImportResult r = ImportResponseFile(job, study.LocalResponseFile, askWiden, control);
    TransferOutcome o;
    // Set before the import's result is tested: once the file is down, the window closes even if
    // the import fails, unlike after the failures above.
    o.CloseWindow = true;
    if (r.ErrorFlag != 0) {
        o.Title = "Operation Failed!";
        o.Message =
            "The response file was downloaded successfully from the server,\r\nbut Orvalis was not able to "
            "import it.\r\n\r\n" +
            r.ErrorMessage;
        o.Status = "Nothing done.";
        return o;
    }
    o.Ok = true;
    o.Title = "Download Successful";
    o.Style = kStyleInformation;
    o.Message = "The response file has been downloaded successfully.\r\n\r\n" +
                std::to_string(r.RecordsAdded) + " records were added to the data file.";
    if (r.RecordsReplaced > 0)
        o.Message += "\r\n\r\n" + std::to_string(r.RecordsReplaced) +
                     " records of respondents already in the data file were replaced.";
    // Errors noted in the log do not undo the success: Ok stays true, the message gains a hint,
    // and the log itself goes out in Report.
    if (!r.ImportLog.empty())
        o.Message += "\r\n\r\nAt least one error was encountered.  Click OK for a description.";
    o.Report = r.ImportLog;
    o.Status = "Finished.";
    return o;
}
