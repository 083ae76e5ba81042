#pragma once
// How a respondent enters a survey: the loader page (PageBaseName + ".htm"),
// which starts the survey at page 1, or, for a survey with passwords, the
// login page under that name (the loader moves to PageBaseName + "_start.htm"),
// the login script password.pl and the survey's password file
// (PageBaseName + ".text"). Password files hold salted SHA-512 crypt hashes
// only; the login script checks them with Perl's crypt().

#include <string>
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

// A multiple-password file (tab-separated, the field names on the first
// line) with the password column given as hashes; values that are hashes
// already stay. False with the reason when the column is not found.
bool HashPasswordColumn(std::string& fileText, const std::string& passwordField, std::string& error);
