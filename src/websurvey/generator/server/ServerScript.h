#pragma once
// The survey's server script and login script: the templates of the program
// folder (orvalis12.pl, password.pl) adapted to one survey.
//
// Everything that decides where answers go (storage folder, response file
// name, recipient, the survey's web folder for "nexturl", cookie and address
// control, password method and fields) is written into the scripts here; the
// scripts ignore the copies that the pages post. Values go into single-quoted
// Perl strings escaped, and a value that cannot go in safely (a line break, a
// blank in a program path, a port that is not a number) stops the writing
// with a message instead.

#include <string>
#include <string_view>
#include <vector>

#include "base/SafeFile.h"

struct SurveySettings;

// What a survey's scripts are given besides its settings (the generation
// run's values).
struct ServerScriptValues {
    int ServerType = 0;              // 1 a Windows server, else Unix
    int MailMethod = 0;              // 0 mail program, 1 Mail::Sendmail, 2 SMTP server, 3 Net::SMTP
    std::string SMTPPort;            // empty: the template's 25
    std::string ServerStorageFolder; // where the response file is kept, as the server sees it
    std::string CookieName;
    std::string StudyName; // the response file is StudyName + InternetExtension
    std::string PageBaseName;
    std::string InternetExtension;
    std::string RecipientAddress;        // where answers are mailed (method Email or Both)
    std::string PageFolder;              // the pages' folder relative to the script folder (ServerPageFolder)
    std::vector<std::string> FieldNames; // the codebook's names: the only answers stored
    // The longest answer the server keeps for each of FieldNames (0: the
    // script's own default; kAnswerKeptWhole: never cut); longer answers are
    // cut.
    std::vector<int> FieldCaps;
    // The storage folder may lie inside the web site (the hosting service,
    // whose script folder serves no files); otherwise the scripts refuse one
    // there.
    bool StorageInSiteAllowed = false;
    int ThankYouPageNumber = 0;
    // The key both scripts make and check the tokens of the respondent IDs
    // they give out with (empty: no ID is proven, and nobody gets past a
    // password survey's login).
    std::string LoginKey;
    // The key the researcher's cutter page posts to clear an address (empty:
    // the script clears none).
    std::string CutterKey;
    // The pages declare UTF-8 (else Windows-1252): answers are cut at the end
    // of a character of that encoding.
    bool PagesUtf8 = false;
};

// The adaptation of a script template, in place. False with the reason in
// `error` when a value cannot go into a Perl script; the text is then
// unchanged.
bool ChangePerlScript(std::string& script, const SurveySettings& settings, const ServerScriptValues& values,
                      std::string& error);

// The longest answer the server keeps for a field of this format: a text its
// width but at least kTextAnswerCap (cut at the end of a character); any other
// field kAnswerKeptWhole, since a number cut short is another number (the
// import's width check reports one too wide instead).
inline constexpr int kTextAnswerCap = 4000;
inline constexpr int kAnswerKeptWhole = -1;
int AnswerCap(const std::string& format);

// Whether a storage folder given relative to the script folder (the profile's
// folders as FTP paths from the login folder) lies inside the web root
// folder. False when that cannot be told (no root folder, an absolute path).
bool StorageInsideRoot(std::string_view rootFolder, std::string_view scriptFolder, std::string_view storage);

// A new login key: 64 hexadecimal digits from the system's random source,
// empty when it gives none.
std::string NewLoginKey();

// The key a server script written earlier holds in its line
// "our $<name> = '...';" (`name` "login_key" or "cutter_key"): empty when the
// text holds no such line or the value is not a key NewLoginKey could make.
std::string KeyOfScript(std::string_view script, std::string_view name);

// A text as a single-quoted Perl string's contents: "\" and "'" escaped.
std::string PerlQuoted(std::string_view text);

// The folder of the survey's pages as the server script finds it from its
// own folder: the pages lie in the web root folder under the web folder's
// path (`webFolderURL` after `siteRootURL`), the script in `scriptFolder`
// (both as FTP paths from the login folder). Empty when the script folder is
// not known (the script then uses the web server's document root).
std::string ServerPageFolder(std::string_view rootFolder, std::string_view scriptFolder,
                             std::string_view webFolderURL, std::string_view siteRootURL);

// The server script's file name: the part of the form's action (HTML_CGI_Bin)
// after its last "/", the whole of it when it holds none.
std::string ServerScriptName(std::string_view cgiBin);

// The text of a script template of `programFolder` (orvalis12.pl,
// password.pl) with what both scripts share (script_shared.pl: the
// storage-folder check, the referer check, the login tokens, new IDs, the
// HTML escaper, the indexes of the storage folder) put in at its marker
// line. False with the reason in `error` when a file is missing or the
// template has no marker.
bool ReadScriptTemplate(const std::string& programFolder, std::string_view name, std::string& text,
                        std::string& error);

// Reads a template of the program folder, adapts it and writes it to
// `target` (replacing the file). A missing template is a failure.
FileResult WritePerlScript(const std::string& templatePath, const std::string& target,
                           const SurveySettings& settings, const ServerScriptValues& values);
