#pragma once
// How a respondent enters a survey: the loader page (PageBaseName + ".htm"),
// which starts the survey at page 1, or, for a survey with passwords, the
// login page under that name (the loader moves to PageBaseName + "_start.htm"),
// the login script password.pl and the survey's password file
// (PageBaseName + ".text"). Password files hold salted SHA-512 crypt hashes
// only (a member file also a keyed index of each password, to find the one
// hash to check); the login script checks them with Perl's crypt().

#include <string>
#include <string_view>
#include <vector>

#include "base/SafeFile.h"

struct SurveySettings;
struct ServerScriptValues;

// The generation run's values the entry pages use.
struct EntryPageValues {
    std::string ProgramFolder; // the templates
    std::string ProjectPath;   // the password files
    std::string OutputFolder;  // the pages (with or without a final "/")
    std::string PageBaseName;
    std::string StudyName;
    std::string PageTitle;
    std::string RecipientAddress;
    std::string InternetExtension;
    std::string ServerRootFolder, ServerScriptFolder, SiteRootURL;
    int ThankYouPageNumber = 0;
    bool RotationUsed = false; // page 1 had rotation fields: the loader sends its form
    bool Unicode = false;
};

// A file the entry pages make: where it goes and what it holds.
struct MadeFile {
    std::string Path;
    std::string Contents;
};

// The loader page's text; false with the reason when a template is missing.
bool MakeLoaderPage(const SurveySettings& settings, const EntryPageValues& values, std::string& page,
                    std::string& error);
// The loader page written to OutputFolder + PageBaseName + ".htm".
FileResult WriteLoaderPage(const SurveySettings& settings, const EntryPageValues& values);

// The login script's address, as the login page's form gives it.
std::string PasswordScriptAddress(const EntryPageValues& values);

// The login page made from the template login.htm (its markers replaced, the
// first occurrence of each, longer markers before the ones they begin).
std::string MakeLoginPage(std::string loginTemplate, const SurveySettings& settings,
                          const EntryPageValues& values);

struct LoginFiles {
    std::vector<MadeFile>
        Files;           // the loader under its "_start" name, the login page, password.pl, the password file
    std::string Error;   // set: the generation run stops
    std::string Warning; // a problem the owner must mend; the run goes on
};

// For a survey with passwords (HTML_PasswordType 1 or 2), given the loader
// page's text: the loader page under its "_start" name, the login page in its
// place, password.pl (adapted like the server script) and the password file.
// A survey without passwords gets none.
LoginFiles MakeLoginFiles(const SurveySettings& settings, const EntryPageValues& values,
                          const ServerScriptValues& scriptValues, const std::string& loaderPage);

struct LoginFilesResult {
    FileResult result;
    std::string warning;
};
// The same, reading the loader page written before and writing the files.
LoginFilesResult WriteLoginFiles(const SurveySettings& settings, const EntryPageValues& values,
                                 const ServerScriptValues& scriptValues);

// How the generator and the login script both find a field of the member
// file's first line (the names separated by tabs): the field whose name, blanks
// around it trimmed, is the wanted name in any letter case (ASCII); failing
// that, the field of that number, counted from 1. An empty name and "0" name
// no field.
struct MemberColumn {
    int Index = -1;     // -1: no field
    bool Twice = false; // more than one field has the name (Index is then -1)
};
MemberColumn FindMemberColumn(const std::vector<std::string>& header, std::string_view wanted);

// The member file's field of password indexes (see MemberPasswordIndex),
// added after the owner's fields.
inline constexpr std::string_view kPasswordIndexField = "PasswordIndex";

enum class MemberFileOutcome {
    Made,
    NoPasswordField, // the owner must mend the setting; the run goes on
    Refused,         // published, the file would give passwords away or lose IDs: the run stops
};
// The published member file made from a multiple-password file (tab-separated,
// the field names on the first line): each password replaced by its hash with
// its index (under the survey's login key) in the index field beside it, the
// ID field kept, every other field emptied (names, addresses); the fields keep
// their places. Passwords that are hashes already stay with their indexes.
// `message` says why when the outcome is not Made.
MemberFileOutcome MakeMemberFile(std::string& fileText, const std::string& passwordField,
                                 const std::string& idField, const std::string& loginKey,
                                 std::string& message);
