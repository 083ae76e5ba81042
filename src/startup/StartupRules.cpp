/*
 * Holds the start-up state in one process-wide object and works out what start-up needs from it
 * and from the settings. The command-line helpers are pure text rules: an argument is stripped of
 * its quotes first, and its path is then sorted by ending. SetLogin and CompleteFirstStart instead
 * change shared objects that other code reads through the same accessors.
 */
#include "startup/StartupRules.h"

#include "base/Encoding.h"
#include "base/Paths.h"
#include "base/TextHelpers.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"

StartupState& Startup() {
    // Built once, on the first call; later calls return the same object, so changes through the
    // reference are seen by all callers.
    static StartupState state = [] {
        StartupState s;
        s.ProgramVersion = ProgramVersionText();
        s.UserStem = "/Orvalis";
        return s;
    }();
    return state;
}

void ResetStartup() {
    // Clears CommandLineFile too; the two defaults below must match those set in Startup().
    Startup() = StartupState{};
    Startup().ProgramVersion = ProgramVersionText();
    Startup().UserStem = "/Orvalis";
}

std::string ProgramVersionText(const ProgramVersionNumbers& version) {
    return IntegerText(version.major) + "." + IntegerText(version.minor);
}

std::string CommandLineFileFromArgument(std::string_view argument) {
    // The size test keeps a lone quote from counting as both ends, where size - 2 would wrap
    // around.
    if (argument.size() >= 2 && argument.front() == '"' && argument.back() == '"')
        return std::string(argument.substr(1, argument.size() - 2));
    return std::string(argument);
}

CommandLineFileKind KindOfCommandLineFile(std::string_view path) {
    if (path.empty()) return CommandLineFileKind::None;
    // No dot is required, so "xcod" counts as a codebook too; a shorter path is compared whole and
    // ends as Other.
    const std::string ending = UpperCase(path.size() >= 3 ? path.substr(path.size() - 3) : path);
    if (ending == "COD") return CommandLineFileKind::Codebook;
    if (ending == "DAT") return CommandLineFileKind::DataFile;
    if (ending == "PRO") return CommandLineFileKind::Procedure;
    if (ending == "RTF") return CommandLineFileKind::Results;
    if (ending == "FRM") return CommandLineFileKind::Form;
    return CommandLineFileKind::Other;
}

std::string CommandLineFileNotFound(std::string_view path) {
    return "The file " + std::string(path) + " was not found.";
}

std::string FormFileFor(std::string_view dataFilePath) {
    if (dataFilePath.size() < 3) return {};
    // Only three characters are cut, so the dot stays: "survey.dat" gives "survey.frm".
    const std::string formPath = std::string(dataFilePath.substr(0, dataFilePath.size() - 3)) + "frm";
    const std::string found = FindExistingPath(formPath);
    return PathExists(found) ? found : std::string();
}

void SetLogin(std::string_view loginName, std::string_view settingsFolder) {
    SettingsFile().LoginName = std::string(loginName);
    SettingsFile().UserSettingsFolder = std::string(settingsFolder);
    Startup().UserStem = "/" + std::string(loginName);
}

FileResult CompleteFirstStart(std::string_view printerName) {
    SettingsValues& settings = Settings();
    // Set in memory before the write, the folder makes a second call return here even if the write
    // failed.
    if (!settings.ProjectPath.empty()) return {};
    settings.SettingsChanged = -1;
    settings.ProjectPath = DefaultProjectFolder();
    CodebookIo().ProjectPath = settings.ProjectPath;
    settings.PrinterName = std::string(printerName);
    MakeDirectories(settings.ProjectPath); // it may exist already
    return WriteSettings();
}

bool UpdateCheckDue(int16_t autoUpdate, std::string_view lastUpdate, const CivilDate& today) {
    if (autoUpdate == 0) return false;
    // A date with a time behind it (as an older program wrote it) counts by its date.
    const std::string_view date = lastUpdate.substr(0, lastUpdate.find(' '));
    // No date counts as one day, hence due; a check made today gives 0 and is not.
    const int64_t days = date.empty() ? 1 : DaysBetween(date, FormatDate(today));
    return days >= 1;
}

std::string MainWindowCaption(std::string_view studyName) {
    if (studyName.empty()) return std::string(kProductTitle);
    return std::string(kProductTitle) + "     Codebook: " + UpperCase(studyName);
}
