#pragma once
// What a survey upload to the hosting server sends: the study the transfer
// window's codebook box names, and the survey's files in the order they go
// up (pages, images, help and popup pages to the survey folder; the server
// scripts to the script folder).

#include "websurvey/script/ScriptOrigin.h"
#include <string>
#include <string_view>
#include <vector>

// The study of a transfer, as the codebook box names it.
struct TransferStudy {
    std::string CodebookPath, Folder, BaseName;
    std::string DataFilePath;      // folder + base + ".dat"
    std::string ScriptPath;        // folder + base + ".script"
    std::string HtmlName;          // the survey's HTML name (last "htmlname=" of the script)
    std::string MainPagePath;      // folder + HTML name + ".htm"
    std::string ResponseFileName;  // base + the response file extension
    std::string LocalResponseFile; // folder + "/" + ResponseFileName
};

// Checks the box's text and the study's files; false with the message to
// show ("Codebook must be specified.", the script's path + " not found.",
// "HTML files have not been created.", or the codebook reader's message).
// A name without a folder is taken in `projectPath`.
bool PrepareTransfer(std::string_view boxText, const std::string& projectPath,
                     const std::string& responseExtension, TransferStudy& study, std::string& message);

struct UploadContext {
    std::string ProjectPath;   // where the survey's files are
    std::string ProgramFolder; // where "closepopup.htm" is
    std::string ServerFolder;  // the user's folder on the hosting server
    std::string ServerHost;
    int SliderStyle = 1;
    std::string LoginBannerImage, LoginWallpaper; // settings; the script's lines replace them
};

struct UploadFile {
    std::string Local;         // the file sent
    std::string Remote;        // its name on the server (a bare name)
    bool ScriptFolder = false; // to the script folder, else the survey folder
    bool Text = false;         // sent as text
    bool Rewrite = false;      // folder references rewritten before it goes
    bool Permissions = false;  // made executable after it went up
    bool NeedsMarker = false;  // refused without the generator's marker
};

struct UploadPlan {
    std::vector<UploadFile> Files;
    std::string Link;                 // the survey's address
    std::string OldFolder, NewFolder; // "/old/" and "/new/" when the pages post elsewhere
    bool FixFolderReferences = false;
    bool PasswordSurvey = false;
    std::string LoginBannerImage, LoginWallpaper; // as the script left them
    std::string Error;                            // not empty: nothing may be sent
};

UploadPlan PlanSurveyUpload(const TransferStudy& study, const UploadContext& context);

// A copy of `path` in `folder` with every `find` replaced by `with` (the
// user's own page stays as it is); its path, or "" when it could not be made.
std::string RewrittenCopy(const std::string& path, const std::string& find, const std::string& with,
                          const std::string& folder);

// Whether a server script carries the generator's marker.
bool HasScriptMarker(const std::string& path, std::string_view marker);
