/*
 * Publishes a survey to the user's own web server over FTP, fetches its response file back, and
 * removes responses or the survey. A saved profile and the script file fill one OwnServerSurvey,
 * which the transfer methods read for names and folders. Each transfer clears ErrorFlag, drops any
 * old connection, connects, stores the login folder in login_ and builds its server paths from
 * that. Files go to the server folder entered last, so the order of folder changes and uploads
 * matters. The outcome comes back as a TransferEnd holding the message to show, and failures also
 * set ErrorFlag to -1.
 */
#include "websurvey/publish/OwnServerTransfer.h"
#include "base/TrimText.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/AsciiCase.h"
#include "base/NumberText.h"
#include "base/Platform.h"
#include "base/RegularFileStream.h"
#include "base/SafeFile.h"
#include "startup/ServerProfiles.h"
#include "startup/Settings.h"
#include "websurvey/publish/ServerProfileRules.h"
#include "websurvey/responses/ResponseFile.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr char kQuote = '"';

// Only a regular file counts, so a folder or pipe of that name is treated as absent. Upload uses
// this for images, which it may skip, and Present for pages, which it may not.
bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Whether there is anything of that name: a page that is no regular file (a
// named pipe) is there, and its upload refuses it by name.
bool Present(const std::string& path) {
    // The error-code form does not throw: a path that cannot be examined counts as not there.
    std::error_code ec;
    return fs::exists(path, ec);
}

// The file name of a path written with either separator.
std::string FileNameOf(const std::string& path) {
    // "img\logo.gif" and "img/logo.gif" both give "logo.gif"; a path that ends in a separator
    // gives an empty name.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HoldsFolder(const std::string& entry) {
    return entry.find_first_of("/\\") != std::string::npos;
}

// The HTML name: the main page's name without its last four characters.
std::string StemOfMainPage(const std::string& mainPage) {
    // The size check keeps size() - 4 from wrapping round: "study.htm" gives "study", a name under
    // four characters gives an empty stem.
    return mainPage.substr(0, mainPage.size() >= 4 ? mainPage.size() - 4 : 0);
}

std::string Number(long value) {
    return std::to_string(value);
}

} // namespace

// Fills the server part of `survey` from one saved profile. Valid indexes run from 1 to
// kRecentListSize - 1; slot 0 is refused. Nothing is written to `survey` until the record has
// parsed, so after false it is as it was.
bool LoadServerProfile(int index, OwnServerSurvey& survey) {
    if (index < 1 || index >= kRecentListSize) return false;
    const std::string record = Settings().FTPList[index];
    if (record.empty() || !ParseServerProfile(record)) return false;
    // ParseServerProfile leaves its result in this shared object, so the items must be read before
    // another record is parsed.
    const auto& item = ServerProfiles().ServerProfile;
    survey.ProfileDomain = item[1];
    survey.ProfileServer = item[2];
    survey.ProfileUser = item[3];
    survey.ProfilePassword = item[6];
    // The type passes through a number and back, so that the later comparisons with the strings
    // "0" and "1" see plain digits; the cast drops any fraction.
    survey.ServerType = Number(static_cast<long>(Val(item[7])));
    survey.RootFolder = item[8];
    survey.ScriptFolder = item[9];
    survey.StorageFolder = item[10];
    // The connection options are taken from the raw record, not from the parsed items above.
    survey.Connection = ConnectionOfRecord(record);
    return true;
}

// Accepts a whole script line ("image=a.gif;b.png") or a bare list ("a.gif;b.png"): everything up
// to the first "=" is dropped. "image=a.gif; b.png;a.gif" adds a.gif and b.png once each, in that
// order. Calls add to what the list already holds.
void AddImage(std::string_view text, std::vector<std::string>& images) {
    const size_t eq = text.find('=');
    const std::string value =
        std::string(TrimAny(eq == std::string_view::npos ? text : text.substr(eq + 1), " \t\r"));
    if (value.empty()) return;
    // The added semicolon closes the last name, so the loop needs no special case for it. The
    // blank behind it is never taken as a name, because no further semicolon follows.
    std::string rest = value + "; ";
    size_t at = 0;
    while (true) {
        const size_t semi = rest.find(';', at);
        if (semi == std::string::npos) break;
        const std::string piece = std::string(TrimAny(std::string_view(rest).substr(at, semi - at), " \t\r"));
        at = semi + 1;
        // Empty pieces and names already listed are passed over. The comparison is by exact
        // spelling, so "A.gif" and "a.gif" both stay.
        if (piece.empty() || std::find(images.begin(), images.end(), piece) != images.end()) continue;
        // At the limit the rest of the text is dropped without an error; the names added so far
        // remain.
        if (images.size() >= kImageLimit) return;
        images.push_back(piece);
    }
}

// "study.cod" gives "study.script"; a path without a dot just gets the ending added.
std::string ScriptPathOf(const std::string& codebookPath) {
    const size_t dot = codebookPath.rfind('.');
    return (dot == std::string::npos ? codebookPath : codebookPath.substr(0, dot)) + ".script";
}

// The extension is added as it stands, so InternetExtension must bring its own dot: "study.cod"
// with ".asc" gives "study.asc". DeleteResponses takes the server's file name from this path, so
// the local and server names have to agree.
std::string LocalResponseFileOf(const OwnServerSurvey& survey) {
    const size_t dot = survey.CodebookPath.rfind('.');
    return (dot == std::string::npos ? survey.CodebookPath : survey.CodebookPath.substr(0, dot)) +
           survey.InternetExtension;
}

namespace {

// The name without its folder, in lower case, and its folder made absolute
// with "." and ".." taken off (links followed where they exist).
std::pair<std::string, std::string> FolderAndName(const std::string& path) {
    // The path is made absolute first, so that a relative and a full spelling of one folder
    // compare equal. Only the name is put in lower case; the folder keeps its spelling, and
    // callers compare it exactly.
    std::error_code ec;
    const fs::path whole = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return {whole.parent_path().string(), AsciiLowerCase(whole.filename().string())};
}

// Whether `name` is `front` + digits + `back` (at least one digit).
bool NumberedName(std::string_view name, std::string_view front, std::string_view back) {
    // The length test comes first, as it keeps the subtractions below from wrapping round. With
    // front "study_" and back ".htm", "study_12.htm" leaves "12" and passes, while "study_.htm"
    // leaves nothing and is refused.
    if (name.size() <= front.size() + back.size() || name.substr(0, front.size()) != front ||
        name.substr(name.size() - back.size()) != back)
        return false;
    const std::string_view digits = name.substr(front.size(), name.size() - front.size() - back.size());
    return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

// Returns the survey file that a download to `localPath` would replace, or an empty string when
// there is none. It goes by folder and name alone and does not look whether the file exists, so a
// page not yet made is protected too. DownloadResponseFile calls it before it connects.
std::string SurveyFileAt(const std::string& localPath, const std::string& pageFolder,
                         const std::string& htmlName, const std::string& scriptName,
                         const std::string& codebookPath) {
    const auto [folder, name] = FolderAndName(localPath);
    // An empty codebook path leaves bookFolder empty, which switches off both tests that use it.
    // In the page test below, "/x" is a dummy file name: FolderAndName cuts it off again and so
    // returns the page folder itself.
    const std::string bookFolder = codebookPath.empty() ? std::string() : FolderAndName(codebookPath).first;
    // The pages are looked for beside the codebook too, where the main page's
    // path is formed.
    const bool pagesHere =
        !htmlName.empty() && ((!pageFolder.empty() && FolderAndName(pageFolder + "/x").first == folder) ||
                              (!bookFolder.empty() && bookFolder == folder));
    if (pagesHere) {
        // `name` is already in lower case, so the stem must be too: "Study_2.HTM" is then
        // recognised as a page of "study".
        const std::string h = AsciiLowerCase(htmlName);
        const std::string fixed[] = {
            h + ".htm",        h + ".html",       h + "_start.htm",
            h + "_closed.htm", h + "_cutter.htm", h + ".text",
            "password.pl",     "closepopup.htm",  AsciiLowerCase(FileNameOf(scriptName))};
        // Numbered pages are matched by their form, with no upper limit, so "study_help7.htm"
        // clashes whether or not the survey has seven help pages.
        const bool numbered = NumberedName(name, h + "_", ".htm") ||
                              NumberedName(name, h + "_help", ".htm") ||
                              NumberedName(name, h + "_popup", ".htm");
        // The path returned keeps the caller's spelling of the name, since it is shown to the user
        // in SurveyFileClashText.
        if (numbered || std::find(std::begin(fixed), std::end(fixed), name) != std::end(fixed))
            return (fs::path(folder) / FileNameOf(localPath)).string();
    }
    // The study's own files are looked for only beside the codebook, not in the page folder. For
    // "study.cod" the base is "study", so "study.dat" clashes and "study2.dat" does not.
    if (!bookFolder.empty() && bookFolder == folder) {
        const std::string bookName = FolderAndName(codebookPath).second;
        const size_t dot = bookName.rfind('.');
        const std::string base = dot == std::string::npos ? bookName : bookName.substr(0, dot);
        // The study's own files: codebook, data file, listing and forms.
        for (const char* extension : {".cod", ".dat", ".script", ".pro", ".frm", ".frc"})
            if (name == base + extension) return (fs::path(folder) / FileNameOf(localPath)).string();
    }
    return {};
}

// Feeds the file to the probe in pieces of 64 KB and stops at the first response entry found, so a
// large file is never held whole in memory.
bool PageHoldsResponses(const std::string& path) {
    RegularFileStream in(path);
    // Read as the import reads a response file, whatever its line ends and
    // form (a byte-order mark, UTF-16).
    ResponseEntryProbe probe;
    std::string buffer(std::size_t{1} << 16, '\0');
    while (!probe.Found() && in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually comes up short and puts the stream in a failed state, yet gcount
        // still gives the bytes that arrived. They must be fed before the loop tests the stream
        // again.
        probe.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
    }
    // Finish gives the answer only after the last piece, so that an entry at the very end of the
    // file is still judged.
    return probe.Finish();
}

std::string PageHoldsResponsesText(const std::string& page) {
    return "Nothing was uploaded: the page " + std::string(1, kQuote) + page + kQuote +
           " holds survey responses instead of the survey, and the upload would publish every answer." +
           kCrLf + kCrLf + "Make the survey again (Generate HTML) before uploading it.";
}

std::string SurveyFileClashText(const std::string& localPath, const std::string& surveyFile) {
    return "The responses were not downloaded: the response file " + std::string(1, kQuote) + localPath +
           kQuote + " would replace " + kQuote + surveyFile + kQuote +
           ", a file of the survey, and the next upload would publish every answer." + kCrLf + kCrLf +
           "Give Internet response files an extension that no file of the survey has (InternetExtension in "
           "the settings file, such as .asc).";
}

// "study.asc" gives "study-imported.asc" in the same folder, so the copy stands beside the
// response file without replacing it.
std::string ImportedResponsesPathOf(const std::string& localResponseFile) {
    const fs::path path(localResponseFile);
    return (path.parent_path() / (path.stem().string() + "-imported" + path.extension().string())).string();
}

// Sets the names that hold when the script says nothing else. Call it before ReadScriptFile: an
// HTMLName line there sets the same two fields, and a later call here would undo it. The name
// comes from the study name but the path from the codebook, so the two may differ.
void SetSurveyDefaults(OwnServerSurvey& survey) {
    survey.MainPageName = survey.StudyName + ".htm";
    const size_t dot = survey.CodebookPath.rfind('.');
    survey.MainPagePath =
        (dot == std::string::npos ? survey.CodebookPath : survey.CodebookPath.substr(0, dot)) + ".htm";
}

// Reads the script line by line and takes over the settings that concern publishing. Keys match at
// the start of a line in any letter case, and a later line of the same key wins, except that image
// names add up. Images and PasswordType start afresh; other fields keep their earlier values if no
// line sets them. False means the file could not be opened, and then `survey` is unchanged.
bool ReadScriptFile(const std::string& path, OwnServerSurvey& survey) {
    RegularFileStream in(path);
    if (!in) return false;
    survey.Images.clear();
    survey.PasswordType = 0;
    bool progressImages = false;
    std::string raw;
    while (std::getline(in, raw)) {
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        // The added blank lets a line holding just "slider" match the key "slider "; the trimming
        // in `value` and AddImage takes it off again.
        const std::string line = raw + " ";
        const std::string lower = AsciiLowerCase(line);
        // Cuts by the key's length from the original line, so the value keeps its letter case.
        // Call it only after starts(key) has succeeded: on a line shorter than the key, substr
        // would throw.
        auto value = [&](std::string_view key) {
            return std::string(TrimAny(std::string_view(line).substr(key.size()), " \t\r"));
        };
        auto starts = [&](std::string_view key) { return lower.rfind(key, 0) == 0; };
        if (starts("slider ")) {
            // SliderStyle is read here and not set in this function, so it must be right before
            // the call. Style 3 adds slider.js, slider3.css and slider_handle3.png; further slider
            // lines add nothing, because AddImage drops repeats.
            survey.SliderUsed = true;
            const std::string n = Number(survey.SliderStyle);
            AddImage("slider.js;slider" + n + ".css;slider_handle" + n + ".png", survey.Images);
        }
        // The login images stay out of the common list, because Upload sends them only when the
        // survey uses passwords.
        if (starts("loginbannerimage=")) survey.LoginBannerImage = value("loginbannerimage=");
        if (starts("loginwallpaper=")) survey.LoginWallpaper = value("loginwallpaper=");
        // The whole line is handed over, since AddImage itself removes the key up to the "=".
        if (starts("bannerimage=") || starts("wallpaper=") || starts("image=")) AddImage(line, survey.Images);
        if (starts("progressbar=yes") && !progressImages) {
            progressImages = true;
            AddImage("blue.gif;grey.gif", survey.Images);
        }
        // An unknown word leaves the type as it was. Upload asks only whether the type is 0; 1 and
        // 2 are treated alike there.
        if (starts("passwordtype=")) {
            const std::string type = AsciiLowerCase(value("passwordtype="));
            if (type == "no" || type == "none")
                survey.PasswordType = 0;
            else if (type == "single")
                survey.PasswordType = 1;
            else if (type == "multiple")
                survey.PasswordType = 2;
        }
        // Sets script name, page name and page path together. A cgibin line further down replaces
        // the script name, whereas one further up is overwritten here.
        if (starts("htmlname=")) {
            const std::string name = value("htmlname=");
            survey.ScriptName = name + ".pl";
            survey.MainPageName = name + ".htm";
            survey.MainPagePath =
                fs::path(survey.CodebookPath).parent_path().string() + "/" + survey.MainPageName;
        }
        // The last slash is sought in the whole line, so "cgibin=/cgi-bin/study.pl" gives
        // "study.pl".
        if (starts("cgibin=")) {
            // A bare name (no "/") is the name itself, not the whole line.
            const std::string trimmed = std::string(TrimAny(line, " \t\r"));
            const size_t slash = trimmed.rfind('/');
            survey.ScriptName = slash == std::string::npos
                                    ? value("cgibin=")
                                    : std::string(TrimAny(trimmed.substr(slash + 1), " \t\r"));
        }
        if (starts("webfolderurl=")) {
            std::string address = value("webfolderurl=");
            // The closing slash is needed twice: to join the page name on to the link, and to end
            // the host name in the search below when the address has no folder.
            if (address.empty() || address.back() != '/') address += "/";
            // Uses the page name known at this point, so an HTMLName line must come before this
            // one to show in the link.
            survey.SurveyLink = address + survey.MainPageName;
            const size_t scheme = address.find("//");
            // Skips the two slashes after the scheme and finds the one that ends the host name.
            // What follows is the folder: a host followed by "/surveys/s1/" gives "surveys/s1",
            // and a host alone gives an empty folder.
            const size_t slash = address.find('/', scheme == std::string::npos ? 0 : scheme + 2);
            std::string folder =
                slash == std::string::npos ? "" : std::string(TrimAny(address.substr(slash + 1), " \t\r"));
            // Without its closing slash the folder can be compared with RootFolder and joined to
            // further path parts.
            if (!folder.empty() && folder.back() == '/') folder.pop_back();
            survey.WebFolderPath = folder;
        }
        // These two lines replace the folders LoadServerProfile took from the profile, if the
        // profile was loaded before.
        if (starts("storagefolder=")) survey.StorageFolder = value("storagefolder=");
        if (starts("scriptfolder=")) survey.ScriptFolder = value("scriptfolder=");
    }
    return true;
}

// The status handler is optional; without one the text is dropped.
void OwnServerTransfer::Status(const std::string& text) {
    if (status_) status_(text);
}

// Opens the connection with the profile's options, which must be set first because they apply to
// the next OpenConnection. On failure it sets ErrorFlag but builds no message, and the callers
// return a TransferEnd without text.
bool OwnServerTransfer::ConnectToServer() {
    Status("Connecting to " + survey_.ProfileServer);
    ftp_.SetOptions(survey_.Connection);
    if (!ftp_.OpenConnection(survey_.ProfileServer, survey_.ProfileUser, survey_.ProfilePassword)) {
        Errors().ErrorFlag = -1;
        return false;
    }
    // A server that refuses "/" does not end the connection attempt: the result is not used, and
    // the flag a refusal sets is cleared on the next line.
    ftp_.SetFTPDirectory("/");
    Errors().ErrorFlag = 0;
    Status("Connected to " + survey_.ProfileServer);
    return true;
}

// The root folder becomes an empty string, so that login_ + "/" + name gives "/name" and not
// "//name".
std::string OwnServerTransfer::LoginFolder() {
    std::string folder = std::string(TrimAny(ftp_.GetFTPDirectory(), " \t\r"));
    return folder == "/" ? "" : folder;
}

// Lets a method close the connection and return in one statement. The argument is built before the
// call, so a text from Why is complete before the connection closes.
TransferEnd OwnServerTransfer::Stop(TransferEnd end) {
    ftp_.CloseConnection();
    return end;
}

namespace {

// Records the failure in Errors() and builds the message from the same text, so both tell the user
// the same thing. `close` says whether the window should close after the message.
TransferEnd ErrorEnd(const std::string& text, bool close) {
    Errors().ErrorMessage = text;
    Errors().ErrorFlag = -1;
    TransferEnd end;
    end.MessageText = text;
    end.MessageTitle = "Error";
    end.MessageStyle = kStyleError;
    end.CloseWindow = close;
    return end;
}

// Why the client failed, for a message that names the real cause.
std::string Why(const cFTP& ftp) {
    // Call it before the next client operation: a later failure replaces both texts. With a detail
    // the result reads "message (detail)".
    const std::string detail = ftp.GetLastErrorDetail();
    return detail.empty() ? ftp.GetLastErrorMessage() : ftp.GetLastErrorMessage() + " (" + detail + ")";
}

} // namespace

// A bare name is looked for in the project folder. An entry with a folder part is used as written,
// with "/" for "\", and is not joined to the project folder.
std::string OwnServerTransfer::LocalPathOf(const std::string& entry) const {
    if (!HoldsFolder(entry)) return survey_.ProjectPath + "/" + entry;
    std::string path = entry;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Sends one file to the server folder entered last, with the transfer type set last, so the caller
// must set both beforehand. `end` is written only on failure, and the caller then returns it
// through Stop.
bool OwnServerTransfer::UploadFile(const std::string& remoteName, const std::string& localPath,
                                   TransferEnd& end) {
    Status("Uploading: " + remoteName);
    if (!Present(localPath)) {
        end = ErrorEnd("File not found: " + localPath, false);
        return false;
    }
    // The client trims the strings it is given, so it gets copies and the message below can still
    // use the names as passed.
    std::string local = localPath, remote = remoteName;
    if (!ftp_.FTPUploadFile(local, remote)) {
        end = ErrorEnd("Unable to upload file: " + remoteName + kCrLf + kCrLf + Why(ftp_), false);
        return false;
    }
    return true;
}

// Type "1" needs no command and counts as done. Otherwise the path starts at the login folder:
// with an empty login_, script folder "cgi-bin" and "study.pl" the command is "site chmod 755
// /cgi-bin/study.pl". False does not stop the upload; the caller adds the message to its final
// text.
bool OwnServerTransfer::SetScriptPermissions(const std::string& fileName, TransferEnd& end) {
    if (survey_.ServerType == "1") return true;
    const std::string command = "site chmod 755 " + login_ + "/" + survey_.ScriptFolder + "/" + fileName;
    // Noted before it is sent, so refused commands are on the list as well.
    commands_.push_back(command);
    if (!ftp_.SendFTPCommand(command)) {
        // The scripts are there but will not run: the upload goes on, and says so.
        end = ErrorEnd("Unable to set permissions: " + fileName + kCrLf + kCrLf + Why(ftp_), false);
        // ErrorEnd has just set the flag to -1, but the upload goes on, so it must not stay set.
        Errors().ErrorFlag = 0;
        return false;
    }
    return true;
}

// Returns the first page that holds responses, or an empty string. It must look at the same pages
// as Upload sends, so a new kind of page there belongs here too.
std::string OwnServerTransfer::PageHoldingResponses() const {
    const std::string h = survey_.MainPageName.substr(
        0, survey_.MainPageName.size() >= 4 ? survey_.MainPageName.size() - 4 : 0);
    const std::string& p = survey_.ProjectPath;
    std::vector<std::string> pages{survey_.MainPagePath, p + "/" + h + "_start.htm",
                                   p + "/" + h + "_closed.htm"};
    // Each series ends at its first missing number, as in Upload: with pages 1, 2 and 4 present,
    // page 4 is neither checked nor sent.
    for (const char* kind : {"_", "_help", "_popup"})
        for (int n = 1; n <= 1000 && Present(p + "/" + h + kind + Number(n) + ".htm"); ++n)
            pages.push_back(p + "/" + h + kind + Number(n) + ".htm");
    for (const std::string& page : pages)
        if (PageHoldsResponses(page)) return page;
    return {};
}

// Sends pages and images to the survey folder first, then the scripts to the script folder, and
// last the member file to the storage folder. The first file that cannot be sent ends the upload,
// and files already sent stay on the server. Refused permissions are the exception: they only
// change the final message.
TransferEnd OwnServerTransfer::Upload() {
    Errors().ErrorFlag = 0;
    TransferEnd end;
    // A page that a response download replaced (an earlier build let one
    // name the response file like a page) would publish every answer:
    // nothing is sent.
    if (const std::string page = PageHoldingResponses(); !page.empty())
        return ErrorEnd(PageHoldsResponsesText(page), false);
    ftp_.CloseConnection();
    if (!ConnectToServer()) return end;
    login_ = LoginFolder();
    const std::string wwwFolder = login_ + "/" + survey_.RootFolder;
    Status("Changing to www folder: " + survey_.RootFolder);
    if (!ftp_.SetFTPDirectory(wwwFolder)) return Stop(ErrorEnd("Unable to change to the www folder.", false));

    const std::string& web = survey_.WebFolderPath;
    // An empty web folder, or one equal to the www folder, means that the pages go straight into
    // the folder just entered.
    if (!web.empty() && web != survey_.RootFolder) {
        const std::string surveyFolder =
            survey_.RootFolder.empty() ? login_ + "/" + web : login_ + "/" + survey_.RootFolder + "/" + web;
        Status("Changing to survey folder: " + web);
        // The folder is created only when it cannot be entered. A refusal for another reason also
        // leads here, and then the second attempt below fails and reports it.
        if (!ftp_.SetFTPDirectory(surveyFolder)) {
            Status("Creating folder: " + web);
            std::string path = login_ + "/" + survey_.RootFolder;
            size_t at = 0;
            // Walks the folder one level at a time, as the parent must exist before its child:
            // "surveys/s1" makes "surveys", then "surveys/s1". Setting `slash` to the size handles
            // the last part, after which `at` passes the end and stops the loop. Empty parts from
            // doubled slashes are skipped.
            while (at <= web.size()) {
                size_t slash = web.find('/', at);
                if (slash == std::string::npos) slash = web.size();
                const std::string part = web.substr(at, slash - at);
                at = slash + 1;
                if (part.empty()) continue;
                path += "/" + part;
                // The results are not used, because an upper level often exists already and its
                // creation is refused. Whether it worked shows when the whole folder is entered
                // below.
                ftp_.CreateFTPDirectory(path);
                ftp_.SetFTPDirectory(path);
            }
            // Creating a folder that exists sets the flag, which would otherwise outlast a
            // successful upload.
            Errors().ErrorFlag = 0;
            // Tried once more, never again.
            if (!ftp_.SetFTPDirectory(surveyFolder))
                return Stop(ErrorEnd("Unable to change to the survey folder." + std::string(kCrLf) + kCrLf +
                                         Why(ftp_),
                                     false));
        }
    }

    const std::string h = survey_.MainPageName.substr(
        0, survey_.MainPageName.size() >= 4 ? survey_.MainPageName.size() - 4 : 0);
    const std::string& p = survey_.ProjectPath;
    const bool passwords = survey_.PasswordType != 0;
    // Sends a file of the project folder under its own name; `end` receives the message if that
    // fails.
    auto page = [&](const std::string& name) { return UploadFile(name, p + "/" + name, end); };
    // A page that is absent counts as done; only a failed upload gives false.
    auto pageIfPresent = [&](const std::string& name) { return !Present(p + "/" + name) || page(name); };

    // The type stays set in the client until it is changed, so every binary transfer below
    // switches back to ASCII afterwards.
    ftp_.SetTransferASCII();
    // The main page has a path of its own, because it may lie beside the codebook and not in the
    // project folder.
    if (!UploadFile(survey_.MainPageName, survey_.MainPagePath, end)) return Stop(end);
    if (passwords && !page(h + "_start.htm")) return Stop(end);
    // Question pages are numbered from 1 without gaps; the first missing number ends the series,
    // and 1000 bounds it.
    for (int n = 1; n <= 1000; ++n) {
        const std::string name = h + "_" + Number(n) + ".htm";
        if (!Present(p + "/" + name)) break;
        // Must run before the loop over Images below, which sends the rulers this scan adds.
        if (survey_.SliderUsed) {
            // Ruler images are named only in the pages.
            // A page that cannot be read is refused by its upload below.
            std::string text;
            ReadWholeFile(p + "/" + name, text);
            size_t from = 0;
            while ((from = text.find("./././ruler_", from)) != std::string::npos) {
                // Skips the six characters of "./././" so that the name starts at "ruler_"; the +
                // 4 below takes in ".gif". From "./././ruler_5.gif" the list gets "ruler_5.gif".
                const size_t start = from + 6;
                const size_t gif = text.find(".gif", start);
                if (gif == std::string::npos) break;
                AddImage(text.substr(start, gif + 4 - start), survey_.Images);
                // Moves past this match, as the search would otherwise find the same one for ever.
                from = start;
            }
        }
        if (!page(name)) return Stop(end);
    }
    // The cutter page stays on the researcher's computer: it holds the key
    // that clears an address, and on the server anyone could fetch it.
    if (!pageIfPresent(h + "_closed.htm")) return Stop(end);

    for (const std::string& entry : survey_.Images) {
        const std::string local = LocalPathOf(entry);
        // A missing image is left out without a message, unlike a page, whose absence ends the
        // upload.
        if (!Exists(local)) continue;
        const bool text = local.find(".js") != std::string::npos || local.find(".css") != std::string::npos;
        text ? ftp_.SetTransferASCII() : ftp_.SetTransferBinary();
        // Only the file name goes to the server, so "img/logo.gif" arrives as "logo.gif" beside
        // the pages.
        const bool sent = UploadFile(FileNameOf(entry), local, end);
        // Restored before the result is tested, so the text type is back whichever way the loop
        // goes on.
        ftp_.SetTransferASCII();
        if (!sent) return Stop(end);
    }
    for (int n = 1; n <= 1000; ++n) {
        const std::string name = h + "_help" + Number(n) + ".htm";
        if (!Present(p + "/" + name)) break;
        if (!page(name)) return Stop(end);
    }
    bool popups = false;
    for (int n = 1; n <= 1000; ++n) {
        const std::string name = h + "_popup" + Number(n) + ".htm";
        if (!Present(p + "/" + name)) break;
        if (!page(name)) return Stop(end);
        popups = true;
    }
    if (popups) {
        // This page comes from the program's folder, not the project's, because it is the same for
        // every survey.
        const std::string closer = survey_.ProgramFolder + "/closepopup.htm";
        // Without it the popups cannot close, and the scripts would not be sent:
        // say so rather than end in silence.
        if (!UploadFile("closepopup.htm", closer, end)) return Stop(end);
    }
    if (passwords) {
        for (const std::string& image : {survey_.LoginBannerImage, survey_.LoginWallpaper}) {
            if (image.empty()) continue;
            const std::string local = LocalPathOf(image);
            if (!Exists(local)) continue;
            ftp_.SetTransferBinary();
            const bool sent = UploadFile(FileNameOf(image), local, end);
            ftp_.SetTransferASCII();
            if (!sent) return Stop(end);
        }
    }

    // From here on uploads land in the script folder, so everything meant for the survey folder
    // must have been sent before this point.
    Status("Changing to script folder: " + survey_.ScriptFolder);
    if (!ftp_.SetFTPDirectory(login_ + "/" + survey_.ScriptFolder))
        return Stop(ErrorEnd("Unable to change to folder: " + survey_.ScriptFolder, false));
    if (!UploadFile(survey_.ScriptName, p + "/" + survey_.ScriptName, end)) return Stop(end);
    if (passwords && !page("password.pl")) return Stop(end);
    TransferEnd permissionFailure;
    bool permissionsSet = SetScriptPermissions(survey_.ScriptName, permissionFailure);
    // The call stands before the "&&" so that password.pl gets its permissions even if the first
    // script's were refused. If both fail, the message kept is that of password.pl.
    if (passwords) permissionsSet = SetScriptPermissions("password.pl", permissionFailure) && permissionsSet;
    if (passwords) {
        // The member file goes to the storage folder, where the login script
        // reads it: beside the scripts a web server may hand it to anyone. A
        // copy an earlier upload left there goes.
        if (ftp_.GetFTPFileSize(h + ".text") >= 0) ftp_.DeleteFTPFile(h + ".text");
        // An absent old copy, or one that could not be deleted, does not spoil the upload.
        Errors().ErrorFlag = 0;
        // The first try expects the folder to exist. Only a relative folder on a type "0" server
        // is created when it is missing; in the other cases the first message stands.
        std::string message = EnterStorageFolder(false);
        if (!message.empty() && survey_.ServerType == "0" && !survey_.StorageFolder.empty() &&
            survey_.StorageFolder.front() != '/' &&
            ftp_.SetFTPDirectory(survey_.RootFolder.empty() ? login_ + "/"
                                                            : login_ + "/" + survey_.ScriptFolder)) {
            Status("Creating folder: " + survey_.StorageFolder);
            // The name is relative, so the condition above first goes back to the folder it
            // belongs in; the failed attempt may have left another one current.
            ftp_.CreateFTPDirectory(survey_.StorageFolder);
            Errors().ErrorFlag = 0;
            message = EnterStorageFolder(false);
        }
        if (!message.empty()) return Stop(ErrorEnd(message, false));
        if (!page(h + ".text")) return Stop(end);
    }

    end = {};
    end.Ok = true;
    end.MessageTitle = "Upload Successful";
    end.MessageText = std::string("All files have been uploaded successfully. The link is: ") + kCrLf +
                      kCrLf + survey_.SurveyLink + kCrLf + kCrLf +
                      "The link has been copied to the clipboard. Paste it to your" + kCrLf +
                      "browser or an email by typing [Ctrl V] or select [Edit, Paste].";
    // Refused permissions still count as a successful upload: Ok stays true, and the reason is
    // added to the text.
    if (!permissionsSet) end.MessageText += std::string(kCrLf) + kCrLf + permissionFailure.MessageText;
    end.MessageStyle = permissionsSet ? 64 : 48;
    end.Clipboard = survey_.SurveyLink;
    end.CloseWindow = true;
    ftp_.CloseConnection();
    return end;
}

// Enters the folder that holds responses and the member file; returns an empty string on success,
// otherwise the message to show. A relative folder on a type "0" server is entered from the script
// folder. Any other is taken as a full path on the server's disk and turned into one the FTP login
// can use. login_ must be set before the call.
std::string OwnServerTransfer::EnterStorageFolder(bool dropLeadingSlash) {
    const std::string& storage = survey_.StorageFolder;
    const bool located = survey_.ServerType != "0" || (!storage.empty() && storage.front() == '/');
    if (!located) {
        Status("Changing to script folder: " + survey_.ScriptFolder);
        const std::string scripts =
            survey_.RootFolder.empty() ? login_ + "/" : login_ + "/" + survey_.ScriptFolder;
        if (!ftp_.SetFTPDirectory(scripts))
            return "Unable to change to script folder: " + survey_.ScriptFolder;
        Status("Changing to storage folder: " + storage);
        // Relative to the script folder, which therefore has to be entered just before.
        if (!ftp_.SetFTPDirectory(storage)) return "Unable to change to storage folder: " + storage;
        return {};
    }
    const std::string& anchor = survey_.RootFolder.empty() ? survey_.ScriptFolder : survey_.RootFolder;
    // The disk path is matched to the FTP path at the first place where the www folder's name
    // occurs, or the script folder's when there is no www folder. An empty anchor is ruled out
    // first, since find would report it at position 0.
    const size_t found = anchor.empty() ? std::string::npos : storage.find(anchor);
    if (found == std::string::npos)
        return "The www folder name of " + anchor + " was not found in the storage folder path." + kCrLf +
               "Unable to locate the storage folder: " + storage;
    std::string part = storage.substr(found);
    std::replace(part.begin(), part.end(), '\\', '/');
    // Takes off the www folder's name, because the path below adds it again. With www folder
    // "www", "/home/u/www/data" is cut to "www/data" and then to "/data"; without its leading
    // slash it gives login_ + "/www/data". With no www folder the script folder's name stays in,
    // as nothing adds it later.
    if (!survey_.RootFolder.empty())
        part = std::string(TrimAny(part.substr(std::min(part.size(), survey_.RootFolder.size())), " \t\r"));
    if (dropLeadingSlash && !part.empty() && part.front() == '/') part.erase(0, 1);
    const std::string path =
        survey_.RootFolder.empty() ? login_ + "/" + part : login_ + "/" + survey_.RootFolder + "/" + part;
    Status("Changing to storage folder: " + storage);
    if (!ftp_.SetFTPDirectory(path)) return "Unable to change to storage folder: " + storage;
    return {};
}

// Fetches the response file to `localResponseFile`, from a server file of the same name in the
// storage folder. The name is checked before connecting, so a clash with a survey file costs no
// transfer and changes nothing.
TransferEnd OwnServerTransfer::DownloadResponseFile(const std::string& localResponseFile) {
    Errors().ErrorFlag = 0;
    if (const std::string clash =
            SurveyFileAt(localResponseFile, survey_.ProjectPath, StemOfMainPage(survey_.MainPageName),
                         survey_.ScriptName, survey_.CodebookPath);
        !clash.empty())
        return ErrorEnd(SurveyFileClashText(localResponseFile, clash), false);
    ftp_.CloseConnection();
    if (!ConnectToServer()) return {};
    login_ = LoginFolder();
    if (const std::string message = EnterStorageFolder(true); !message.empty())
        return Stop(ErrorEnd(message, true));
    const std::string remoteName = FileNameOf(localResponseFile);
    Status("Downloading: " + remoteName);
    ftp_.SetTransferBinary();
    // The bytes travel unchanged and the client adds the missing CRs as it writes, so "a" LF
    // arrives as "a" CR LF. DeleteResponses downloads with the same two settings; change them in
    // both places or its comparison will fail.
    ftp_.SetTextFileTransfer(true);
    std::string local = localResponseFile, remote = remoteName;
    const bool downloaded = ftp_.FTPDownloadFile(local, remote);
    // Switched off whatever the result, because the setting would otherwise apply to later
    // downloads too.
    ftp_.SetTextFileTransfer(false);
    if (!downloaded) {
        // The old local copy is kept; nothing is imported.
        TransferEnd end = ErrorEnd("Unable to download the response file " + std::string(1, kQuote) +
                                       remoteName + kQuote + kCrLf + kCrLf + Why(ftp_),
                                   false);
        return Stop(end);
    }
    // After a success the connection stays open; the next operation closes it before it connects.
    TransferEnd end;
    end.Ok = true;
    return end;
}

// Deletes the server's response file only if it equals `importedCopy`, the local copy of what was
// last imported. It therefore downloads the file again and compares the whole contents. Any doubt,
// such as an unreadable copy or an unknown size, ends in the warning, with nothing deleted.
TransferEnd OwnServerTransfer::DeleteResponses(const std::string& importedCopy) {
    Errors().ErrorFlag = 0;
    ftp_.CloseConnection();
    if (!ConnectToServer()) return {};
    login_ = LoginFolder();
    if (const std::string message = EnterStorageFolder(false); !message.empty())
        return Stop(ErrorEnd(message, true));
    const std::string remoteName = FileNameOf(LocalResponseFileOf(survey_));
    // "study.asc" gives "study_IP.log".
    const std::string ipLog =
        remoteName.substr(0, remoteName.size() >= 4 ? remoteName.size() - 4 : 0) + "_IP.log";

    // Only answers the import has written may go: the server's file must be
    // the one last imported, byte for byte (as downloaded).
    const int64_t size = ftp_.GetFTPFileSize(remoteName);
    TransferEnd end;
    end.MessageTitle = "Orvalis for Windows";
    end.MessageStyle = kStyleInformation;
    end.CloseWindow = true;
    // -1 means that there is no such file. The other failure value, -2, is not caught here but
    // falls through to the warning, since `same` then stays false.
    if (size == -1) {
        end.MessageText =
            "Response file " + std::string(1, kQuote) + remoteName + kQuote + " was not found on the server.";
        return Stop(end);
    }
    std::string imported, error;
    // A scratch file beside the imported copy, so that neither that copy nor the response file is
    // overwritten by the comparison.
    std::string serverCopy = importedCopy + ".check";
    bool same = false;
    if (size >= 0 && ReadWholeFile(importedCopy, imported, &error)) {
        ftp_.SetTransferBinary();
        ftp_.SetTextFileTransfer(true);
        std::string local = serverCopy, remote = remoteName;
        // An empty server file is not downloaded: `current` stays empty, and the two are the same
        // only if the imported copy is empty as well.
        const bool fetched = size == 0 || ftp_.FTPDownloadFile(local, remote);
        ftp_.SetTextFileTransfer(false);
        std::string current;
        if (fetched && (size == 0 || ReadWholeFile(serverCopy, current, &error))) same = current == imported;
        std::error_code ec;
        // Removed on every path before any return. The error code is ignored, since after a failed
        // or skipped download there may be nothing to remove.
        fs::remove(serverCopy, ec);
        if (!fetched)
            return Stop(ErrorEnd("Unable to read the response file on the server." + std::string(kCrLf) +
                                     kCrLf + Why(ftp_),
                                 true));
    }
    if (!same) {
        end.MessageTitle = "Warning";
        end.MessageStyle = kStyleWarning;
        end.CloseWindow = false;
        end.MessageText = "The response file " + std::string(1, kQuote) + remoteName + kQuote +
                          " on the server holds responses that have not been added to the data file." +
                          kCrLf + kCrLf + "Download the responses first. Nothing was deleted.";
        return Stop(end);
    }
    if (ftp_.DeleteFTPFile(remoteName)) {
        end.Ok = true;
        end.MessageText = "File " + std::string(1, kQuote) + remoteName + kQuote + " was deleted.";
    } else {
        end = ErrorEnd("Unable to delete the response file " + std::string(1, kQuote) + remoteName + kQuote +
                           kCrLf + kCrLf + Why(ftp_),
                       true);
    }
    // Deleted even if the response file could not be, and without regard to the result, as the log
    // may not exist.
    ftp_.DeleteFTPFile(ipLog);
    // The address index the server script keeps in place of the log.
    const std::string ipIndex = ipLog.substr(0, ipLog.size() - 4);
    for (const char* part : {".dir", ".pag", ".lock"})
        ftp_.DeleteFTPFile(ipIndex + part);
    // The deletions above may have set the flag for files that were never there, so it is set
    // again from the response file's result alone.
    Errors().ErrorFlag = end.Ok ? 0 : -1;
    return Stop(end);
}

// Takes the question pages off the server and puts the closed page in place of the main page, so
// the survey's link still shows something. The first question page serves as the sign that the
// survey is still there.
TransferEnd OwnServerTransfer::DeleteSurvey() {
    Errors().ErrorFlag = 0;
    ftp_.CloseConnection();
    if (!ConnectToServer()) return {};
    login_ = LoginFolder();
    Status("Changing to www folder: " + survey_.RootFolder);
    if (!ftp_.SetFTPDirectory(login_ + "/" + survey_.RootFolder))
        return Stop(ErrorEnd("Unable to change to the www folder.", true));
    const std::string& web = survey_.WebFolderPath;
    if (!web.empty() && web != survey_.RootFolder) {
        Status("Changing to survey folder: " + web);
        const std::string folder =
            survey_.RootFolder.empty() ? login_ + "/" + web : login_ + "/" + survey_.RootFolder + "/" + web;
        if (!ftp_.SetFTPDirectory(folder))
            return Stop(ErrorEnd("Unable to change to the survey folder.", true));
    }
    const std::string h = survey_.MainPageName.substr(
        0, survey_.MainPageName.size() >= 4 ? survey_.MainPageName.size() - 4 : 0);
    TransferEnd end;
    end.MessageTitle = "Orvalis for Windows";
    end.MessageStyle = kStyleInformation;
    // Without a first question page the survey counts as closed already, and the main page is then
    // the closed message. A second call therefore removes that message, and a third finds nothing
    // left.
    if (!ftp_.DeleteFTPFile(h + "_1.htm")) {
        Errors().ErrorFlag = 0;
        if (ftp_.DeleteFTPFile(h + ".htm")) {
            end.Ok = true;
            end.MessageText = "Survey closed message (" + h + ".htm" + ") has been removed.";
        } else {
            end.MessageText =
                "Survey " + std::string(1, kQuote) + h + ".htm" + kQuote + " has already been deleted.";
        }
        Errors().ErrorFlag = 0;
        return Stop(end);
    }
    // The deletion itself is the loop's test, so the body is empty: it ends at the first number
    // the server does not delete.
    for (int n = 2; n <= 1000 && ftp_.DeleteFTPFile(h + "_" + Number(n) + ".htm"); ++n) {
    }
    ftp_.DeleteFTPFile(h + ".htm");
    ftp_.DeleteFTPFile(h + "_start.htm");
    // The old main page has to be gone before its name is given to the closed page, hence this
    // order.
    ftp_.RenameFTPFile(h + "_closed.htm", h + ".htm");
    // A survey without a start page or a closed page is normal, so failures of these steps are not
    // reported.
    Errors().ErrorFlag = 0;
    if (!ftp_.SetFTPDirectory(login_ + "/" + survey_.ScriptFolder))
        return Stop(ErrorEnd("Unable to change to folder: " + survey_.ScriptFolder, true));
    // A script of this name is left on the server; any other is deleted with the survey.
    if (survey_.ScriptName != "orvalis12.pl") ftp_.DeleteFTPFile(survey_.ScriptName);
    ftp_.DeleteFTPFile(h + ".text");
    Errors().ErrorFlag = 0;
    end.Ok = true;
    end.CloseWindow = true;
    end.MessageText = "Survey " + std::string(1, kQuote) + h + kQuote +
                      " has been deleted. The survey closed page is now showing.";
    return Stop(end);
}

std::string AppendQuestionText(const std::string& dataFileName) {
    const std::string q(1, kQuote);
    return "Orvalis data file " + q + dataFileName + q + " already exists." + kCrLf + kCrLf +
           "You can APPEND to the existing file or OVERWRITE it." + kCrLf + kCrLf + "Click " + q + "Yes" + q +
           " to APPEND the new data to the end of the existing data file." + kCrLf + kCrLf + "Click " + q +
           "No" + q + " to OVERWRITE the existing data file.";
}

// Builds the closing message of a download from the result of the import. A failed import returns
// early, with neither the record count nor the log.
TransferEnd DownloadEndMessage(bool importFailed, bool appendToData, bool queryOverwrite, long recordsAdded,
                               const std::string& importLog) {
    TransferEnd end;
    end.CloseWindow = true;
    if (importFailed) {
        end.MessageTitle = "Operation Failed!";
        end.MessageText = std::string("The response file was downloaded successfully from the server,") +
                          kCrLf + "but Orvalis was not able to import it.";
        end.MessageStyle = kStyleError;
        return end;
    }
    end.Ok = true;
    end.MessageTitle = "Download Successful";
    end.MessageStyle = kStyleInformation;
    end.MessageText = std::string("The response file has been downloaded successfully.") + kCrLf + kCrLf;
    // Both must hold for the count to be called records added; otherwise it is given as the
    // content of the whole data file.
    if (appendToData && queryOverwrite)
        end.MessageText += Str(static_cast<double>(recordsAdded)) + " records were added to the data file.";
    else
        end.MessageText += "Then data file contains" + Str(static_cast<double>(recordsAdded)) + " records.";
    // The log is not shown in the message but handed over as clipboard text; Ok stays true, since
    // the import as a whole succeeded.
    if (!importLog.empty()) {
        end.MessageText +=
            std::string(kCrLf) + kCrLf + "At least one error was encountered. Click OK for a description.";
        end.Clipboard = importLog;
    }
    return end;
}
