#include "startup/Settings.h"

#include "base/Paths.h"
#include "base/ThreadBound.h"

SettingsValues& Settings() {
    if (SettingsValues* bound = ThreadBound<SettingsValues>::Get()) return *bound;
    static SettingsValues values;
    return values;
}

SettingsFileState& SettingsFile() {
    if (SettingsFileState* bound = ThreadBound<SettingsFileState>::Get()) return *bound;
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

std::string DefaultProjectFolder() {
    return JoinPath(DataFolder(), "Data");
}
