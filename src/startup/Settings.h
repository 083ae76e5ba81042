#pragma once
// The user's settings: one program-wide variable per key of the settings file,
// where that file lives, and reading and writing it.
//
// The settings file is the login name followed by ".Ini" in the user's
// configuration folder (or in the settings folder of the user list); a user
// without one gets a copy of the template "Orvalis.ini" from the read-only
// program folder. Passwords are kept in the password store (SecretStore.h);
// the file holds a placeholder in their place.

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/SafeFile.h"
#include "startup/SettingsKeys.h"

template <SettingType T> struct SettingStorage;
template <> struct SettingStorage<SettingType::Text> { using Type = std::string; };
template <> struct SettingStorage<SettingType::Int16> { using Type = int16_t; };
template <> struct SettingStorage<SettingType::Int32> { using Type = int32_t; };
template <> struct SettingStorage<SettingType::Int32Exact> { using Type = int32_t; };
template <> struct SettingStorage<SettingType::Single> { using Type = float; };
template <> struct SettingStorage<SettingType::Modal> { using Type = int16_t; };
template <> struct SettingStorage<SettingType::Seconds> { using Type = int16_t; };
template <> struct SettingStorage<SettingType::Weight> { using Type = std::string; };
template <> struct SettingStorage<SettingType::CgiBin> { using Type = std::string; };
template <> struct SettingStorage<SettingType::Password> { using Type = std::string; };
template <> struct SettingStorage<SettingType::ClearPassword> { using Type = std::string; };

inline constexpr int kRecentListSize = 11;     // entries 1..10 are used
inline constexpr int kRecentListLimit = 10;    // never more entries than this are written
inline constexpr int kDefaultOptionsSize = 21; // entries 1..19 are used
inline constexpr int kProcedureDefaultCount = 19;

// One member per key of SettingsKeys.h, named as the key is written (only
// ToolTips is held in ShowToolTips): Text keys std::string, Int16 int16_t,
// Int32 int32_t, Single float. BatchDelayTime holds milliseconds, and
// passwords (UpdatePass, OrvalisPass, EmailPassword, the FTP profiles'
// password field) are held scrambled; unscramble a copy just before use.
// HTML_Password is kept in the password store too, but held in clear.
struct SettingsValues {
#define ORVALIS_SETTING_MEMBER(group, key, type, form) SettingStorage<SettingType::type>::Type key{};
#define ORVALIS_SETTING_MEMBER_AS(group, key, member, type, form)                                            \
    SettingStorage<SettingType::type>::Type member{};
#define ORVALIS_SETTING_NONE(...)
    ORVALIS_SETTINGS_KEYS(ORVALIS_SETTING_MEMBER, ORVALIS_SETTING_MEMBER_AS, ORVALIS_SETTING_NONE,
                          ORVALIS_SETTING_NONE, ORVALIS_SETTING_NONE)
#undef ORVALIS_SETTING_MEMBER
#undef ORVALIS_SETTING_MEMBER_AS
#undef ORVALIS_SETTING_NONE

    // Recent files (keys Design1.., Data1.., Proc1.., Results1.., FTP1..).
    // FTPList entries are server profile records (ServerProfiles.h).
    std::array<std::string, kRecentListSize> DesignList;
    std::array<std::string, kRecentListSize> DataList;
    std::array<std::string, kRecentListSize> ProcList;
    std::array<std::string, kRecentListSize> ResultsList;
    std::array<std::string, kRecentListSize> FTPList;

    // Each procedure's stored default options (keys DefaultOptions_1..19).
    std::array<std::string, kDefaultOptionsSize> DefaultOptions;

    int16_t BatchTimerInterval = 0; // set to 1 whenever BatchDelayTime is read
    int16_t SettingsChanged = 0;    // -1 once a dialog has changed a setting

    bool operator==(const SettingsValues&) const = default;
};

// Whose settings file is read and written (LoginName and UserSettingsFolder
// are set by the start-up and the login), and the passwords that could not be
// read from the password store: those stay in the store until they are read
// or replaced, even while their variables are empty.
struct SettingsFileState {
    std::string LoginName = "Orvalis";
    std::string UserSettingsFolder; // empty: the user's configuration folder
    std::set<std::string> UnreadPasswords;
};

// The program-wide settings.
SettingsValues& Settings();
SettingsFileState& SettingsFile();
// Both back to a freshly started program (tests).
void ResetSettings();

// The stored default options of procedure 1..19 (entry n of DefaultOptions).
// Any other number gives a scratch text that is never written.
std::string& DefaultOptionsSetting(int procedureNumber);

// A login name that may become part of a file name: not empty, no path
// separator ("/", "\" or a drive ":"), no "..", no control character.
bool IsSafeLoginName(std::string_view name);

inline constexpr std::string_view kSettingsTemplateName = "Orvalis.ini";
// What the settings file holds in place of a password kept in the password
// store. It has a blank inside, which a scrambled text never has.
inline constexpr std::string_view kPasswordPlaceholder = "(kept in the password store)";

// UserSettingsFolder + LoginName + ".Ini", taken from the configuration
// folder; empty when LoginName is not a safe file name.
std::string SettingsFilePath();
// The template in the program folder.
std::string SettingsTemplatePath();
// Where a user's studies go when no project folder is set yet.
std::string DefaultProjectFolder();

// The maker's web and e-mail addresses the About box links to. They belong
// to the installation, not to a user, so they are read from the template in
// the program folder (keys MakerWebAddress and MakerEmailAddress); an empty
// or missing value means no link.
struct MakerContacts {
    std::string WebAddress;
    std::string EmailAddress;
};
MakerContacts ReadMakerContacts();

// Reads the settings file into Settings(), copying the template first when
// the user has none, and completes the values. Passwords come from the
// password store; an old password found in the file (scrambled, or in
// clear for HTML_Password) is put into the store, and the next
// WriteSettings leaves it out of the file. Fails
// (with the reason, also set in Errors()) when the file cannot be made or
// read, or the login name is not a safe file name; a password store that
// cannot be used is shown as a warning.
[[nodiscard]] FileResult ReadSettings();

// Replaces the settings file with every setting held now, passwords going to
// the password store. A failed save leaves the old file as it was; failures
// (of the file or of the password store) are returned and set in Errors().
[[nodiscard]] FileResult WriteSettings();

// The key list as a table: what the reader and the writer walk.
enum class SettingsEntryKind { Key, NoVariable, RecentLists, DefaultOption };
using SettingMember = std::variant<std::monostate, std::string SettingsValues::*, int16_t SettingsValues::*,
                                   int32_t SettingsValues::*, float SettingsValues::*>;
struct SettingsKeyInfo {
    SettingsEntryKind kind = SettingsEntryKind::Key;
    int group = 0;
    std::string_view key;     // as written
    std::string_view comment; // DefaultOption: the "Rem" line written before it
    SettingType type = SettingType::Text;
    KeyForm form = KeyForm::Plain;
    SettingMember member;
    int optionNumber = 0; // DefaultOption: n of DefaultOptions_n
};
const std::vector<SettingsKeyInfo>& SettingsKeyTable();
