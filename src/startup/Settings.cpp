#include "startup/Settings.h"

#include "base/Paths.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "base/ThreadBound.h"
#include "base/WorkerTouch.h"

SettingsValues& Settings() {
    if (SettingsValues* bound = ThreadBound<SettingsValues>::Get()) return *bound;
    NoteProgramWideTouch("Settings()");
    static SettingsValues values;
    return values;
}

SettingsFileState& SettingsFile() {
    if (SettingsFileState* bound = ThreadBound<SettingsFileState>::Get()) return *bound;
    NoteProgramWideTouch("SettingsFile()");
    static SettingsFileState state;
    return state;
}

void ResetSettings() {
    Settings() = SettingsValues{};
    SettingsFile() = SettingsFileState{};
}

std::string& DefaultOptionsSetting(int procedureNumber) {
    // Entry 0 is never written, so a number out of range cannot reach the file.
    if (procedureNumber < 0 || procedureNumber >= kDefaultOptionsSize) procedureNumber = 0;
    return Settings().DefaultOptions[static_cast<size_t>(procedureNumber)];
}

bool IsSafeLoginName(std::string_view name) {
    if (name.empty() || name.find("..") != std::string_view::npos) return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        // ":" too: a leading "C:" would be taken for a drive and dropped.
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

std::string SettingsFilePath() {
    const SettingsFileState& state = SettingsFile();
    if (!IsSafeLoginName(state.LoginName)) return {};
    // Windows folders from an old user list and names in another letter case
    // are found through the path rules; a relative folder is taken from the
    // configuration folder.
    return ResolvePath(state.UserSettingsFolder + state.LoginName + ".Ini", ConfigFolder());
}

std::string SettingsTemplatePath() {
    return FindExistingPath(JoinPath(ProgramFolder(), kSettingsTemplateName));
}

MakerContacts ReadMakerContacts() {
    MakerContacts contacts;
    std::string text;
    if (!ReadWholeFile(SettingsTemplatePath(), text)) return contacts;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = TrimBlanks(line.substr(0, equals));
        const std::string value(TrimBlanks(line.substr(equals + 1)));
        if (key == "MakerWebAddress") contacts.WebAddress = value;
        if (key == "MakerEmailAddress") contacts.EmailAddress = value;
    }
    return contacts;
}

std::string DefaultProjectFolder() {
    return JoinPath(DataFolder(), "Data");
}
