#pragma once
// Publishing a study's Internet survey on the user's own web server and
// fetching its responses: what the transfer window knows of the server
// profile and the survey script, and its four commands. The commands run on
// a worker (they only talk to the server and the local files); the window
// shows what they end with and asks its questions before they start.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "websurvey/publish/FtpClient.h"

// What the window knows when it has loaded.
struct OwnServerSurvey {
    // The server profile.
    std::string ProfileDomain, ProfileServer, ProfileUser, ProfilePassword;
    std::string ServerType = "0"; // "0" Unix, "1" Windows
    std::string RootFolder, ScriptFolder, StorageFolder;
    FtpConnectOptions Connection;
    // The study and the survey script.
    std::string CodebookPath, StudyName, ProjectPath;
    std::string ProgramFolder; // holds the popup closer page
    std::string MainPageName, MainPagePath, ScriptName, WebFolderPath, SurveyLink;
    bool SliderUsed = false;
    int SliderStyle = 1;
    std::vector<std::string> Images;
    int PasswordType = 0; // 0 none, 1 single, 2 multiple
    std::string LoginBannerImage, LoginWallpaper;
    std::string InternetExtension = ".txt";
};

// The images a survey may name: more are not kept.
inline constexpr size_t kImageLimit = 100;

// Takes profile `index` of FTPList: false when there is none.
bool LoadServerProfile(int index, OwnServerSurvey& survey);
// The names of an image line ("image=a.gif; b.gif") not yet in the list.
void AddImage(std::string_view text, std::vector<std::string>& images);
// Reads the survey script's lines into the survey (the server overrides, the
// HTML name, the web folder address, the images). False when it cannot be
// read.
bool ReadScriptFile(const std::string& path, OwnServerSurvey& survey);
// The page and script names the window starts from, before the script.
void SetSurveyDefaults(OwnServerSurvey& survey);
// The script file of the study: the codebook's path with ".script".
std::string ScriptPathOf(const std::string& codebookPath);
// The local Response file: the codebook's path with the Internet extension.
std::string LocalResponseFileOf(const OwnServerSurvey& survey);
// The file of a survey that a response file downloaded to `localPath` would
// overwrite ("" when none): the pages, login and member files and scripts the
// generator writes into `pageFolder` for the HTML name `htmlName` (server
// script `scriptName`), looked for beside `codebookPath` too, and the study's
// codebook, data, script, listing and form files there. Names are compared in any letter case. Whatever the
// Internet extension, a download may not replace one: the next upload would
// publish every answer as the survey's page.
std::string SurveyFileAt(const std::string& localPath, const std::string& pageFolder,
                         const std::string& htmlName, const std::string& scriptName,
                         const std::string& codebookPath);

// Whether a page holds a response entry as the import reads one
// (ResponseEntryProbe): a response download an earlier build allowed may
// have written the response file over it, and an upload would publish every
// answer.
bool PageHoldsResponses(const std::string& path);
// The message of an upload refused for such a page.
std::string PageHoldsResponsesText(const std::string& page);

// What a download refused for that says.
std::string SurveyFileClashText(const std::string& localPath, const std::string& surveyFile);
// The copy of the last Response file the import wrote into the data file.
std::string ImportedResponsesPathOf(const std::string& localResponseFile);

// How a command ended, for the window: a message to show (none when the text
// is empty), whether the window closes, the text for the clipboard.
struct TransferEnd {
    bool Ok = false;
    std::string MessageText, MessageTitle;
    int MessageStyle = 0;
    bool CloseWindow = false;
    std::string Clipboard;
};

class OwnServerTransfer {
public:
    OwnServerTransfer(cFTP& ftp, OwnServerSurvey& survey) : ftp_(ftp), survey_(survey) {}
    // Each status text the commands pass ("Connecting to ...").
    void SetStatusHandler(std::function<void(const std::string&)> handler) { status_ = std::move(handler); }
    // Each raw command sent (the tests look at the permissions asked for).
    const std::vector<std::string>& CommandsSent() const { return commands_; }

    // "Upload Survey": pages, images and scripts, then the script permissions.
    TransferEnd Upload();
    // "Download Responses", up to the import: the Response file into
    // `localResponseFile`. Succeeded: the import may run.
    TransferEnd DownloadResponseFile(const std::string& localResponseFile);
    // "Delete Responses": only when the server's Response file is the one the
    // last import wrote (`importedCopy`), so no answer is lost.
    TransferEnd DeleteResponses(const std::string& importedCopy);
    // "Delete Survey": its pages and script; the closed page stays.
    TransferEnd DeleteSurvey();

private:
    void Status(const std::string& text);
    bool ConnectToServer();
    std::string LoginFolder();
    // Changes into the storage folder; the message when it cannot.
    std::string EnterStorageFolder(bool dropLeadingSlash);
    // False (after its message) when the send failed.
    bool UploadFile(const std::string& remoteName, const std::string& localPath, TransferEnd& end);
    bool SetScriptPermissions(const std::string& fileName, TransferEnd& end);
    TransferEnd Stop(TransferEnd end);
    std::string LocalPathOf(const std::string& entry) const;
    // The first page the upload would send that holds survey responses
    // (empty: none).
    std::string PageHoldingResponses() const;

    cFTP& ftp_;
    OwnServerSurvey& survey_;
    std::function<void(const std::string&)> status_;
    std::vector<std::string> commands_;
    std::string login_;
};

// The question before a download when the data file exists and the settings
// ask it: Yes appends, No replaces, Cancel stops.
std::string AppendQuestionText(const std::string& dataFileName);
// The message after the import ran (or failed).
TransferEnd DownloadEndMessage(bool importFailed, bool appendToData, bool queryOverwrite, long recordsAdded,
                               const std::string& importLog);
