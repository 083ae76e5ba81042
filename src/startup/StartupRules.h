#pragma once
// The start-up's rules: the program's version, the file named on the command
// line and how it is opened, whose files the program uses after the login,
// the first start of a user, and when the automatic update check is due.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/NumberText.h"
#include "base/SafeFile.h"

inline constexpr std::string_view kProductTitle = "Orvalis";

struct ProgramVersionNumbers {
    int major = 0;
    int minor = 0;
    int revision = 0;
    // Versions compare as a whole: 11.5 is older than 12.0.
    auto operator<=>(const ProgramVersionNumbers&) const = default;
};
inline constexpr ProgramVersionNumbers kProgramVersion{12, 0, 33};

struct StartupState {
    std::string ProgramVersion;  // "12.0": major and minor joined by "."
    std::string CommandLineFile; // the command-line argument, its enclosing quotes removed
    std::string UserStem;        // "/" and the login name: the user's work files
};
StartupState& Startup();
// A freshly started program (tests).
void ResetStartup();

// Major and minor as decimal digits joined by ".".
std::string ProgramVersionText(const ProgramVersionNumbers& version = kProgramVersion);

// The argument less a double quote at each end, when it has both.
std::string CommandLineFileFromArgument(std::string_view argument);

// What a file named on the command line is, by its last three characters
// without regard to case.
enum class CommandLineFileKind {
    None,      // no file
    Codebook,  // COD
    DataFile,  // DAT: opens the data manager when its form exists
    Procedure, // PRO
    Results,   // RTF
    Form,      // FRM
    Other,     // nothing is opened
};
CommandLineFileKind KindOfCommandLineFile(std::string_view path);
// What is said of a file named on the command line (or handed over by a
// later start) that does not exist: its path as it was given.
std::string CommandLineFileNotFound(std::string_view path);

// The data-entry form of a data file: the same name ending in "frm" (found
// without regard to letter case); empty when there is none.
std::string FormFileFor(std::string_view dataFilePath);

// After the login (or without user list: "Orvalis" and no folder): whose
// settings file is read and whose work files are named.
void SetLogin(std::string_view loginName, std::string_view settingsFolder);

// The first start of a user (no project folder in the settings): the project
// folder becomes the "Data" folder in the user's data folder and is created,
// the printer in use is kept, and the settings are written at once. Nothing
// happens when the project folder is set. A folder that cannot be made is
// passed over; a failed write is returned.
[[nodiscard]] FileResult CompleteFirstStart(std::string_view printerName);

// The automatic update check is due when it is on and the last check was
// made before today (or never). A last check that is no date never makes it due.
bool UpdateCheckDue(int16_t autoUpdate, std::string_view lastUpdate, const CivilDate& today);

// The main window's caption for a study ("Orvalis", five blanks,
// "Codebook: " and the name in upper case), or the title alone.
std::string MainWindowCaption(std::string_view studyName);
