// Reading and writing the settings file. Both walk SettingsKeyTable(), so the
// keys, their order, types and spacing come from one list.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "startup/SecretStore.h"
#include "startup/ServerProfiles.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"

namespace {

using RecentList = std::array<std::string, kRecentListSize> SettingsValues::*;

struct RecentListInfo {
    std::string_view stem;
    RecentList list;
};

constexpr RecentListInfo kRecentLists[] = {
    {"Design", &SettingsValues::DesignList}, {"Data", &SettingsValues::DataList},
    {"Proc", &SettingsValues::ProcList},     {"Results", &SettingsValues::ResultsList},
    {"FTP", &SettingsValues::FTPList},
};

constexpr std::string_view kLineEnd = "\r\n";

// Failures also go to the error channel, for callers that look there.
FileResult Report(FileResult result) {
    if (!result) {
        Errors().ErrorFlag = -1;
        Errors().ErrorMessage = result.Message;
    }
    return result;
}

// ---- reading -----------------------------------------------------------------

// What a key of the file sets: a table entry, or entry n of a recent list.
struct KeyTarget {
    const SettingsKeyInfo* info = nullptr;
    RecentList list = nullptr;
    int entry = 0;
};

const std::unordered_map<std::string, KeyTarget>& KeyIndex() {
    static const std::unordered_map<std::string, KeyTarget> index = [] {
        std::unordered_map<std::string, KeyTarget> map;
        for (const SettingsKeyInfo& info : SettingsKeyTable()) {
            if (info.kind == SettingsEntryKind::Key) map[UpperCase(info.key)] = KeyTarget{&info, nullptr, 0};
        }
        for (const RecentListInfo& list : kRecentLists) {
            for (int n = 1; n <= kRecentListLimit; ++n) {
                map[UpperCase(list.stem) + IntegerText(n)] = KeyTarget{nullptr, list.list, n};
            }
        }
        return map;
    }();
    return index;
}

struct ReadNotes {
    bool readPasswords = true; // false: take password values as they stand
    bool ipControlGiven = false;
    bool secureCutterGiven = false;
    bool allowCrossSiteGiven = false;
    std::vector<std::string> problems;
};

// The variable's form of a password as the file gives it (scrambled, or in
// clear for a ClearPassword key): the placeholder means the password store
// holds it; anything else is an old value in the variable's form, which goes
// into the store now and leaves the file at the next write. (Rewriting the
// file here would make a second reading differ from the first.)
std::string PasswordFromFile(const std::string& name, const std::string& fileValue, bool scrambled,
                             ReadNotes& notes) {
    if (!notes.readPasswords || fileValue.empty()) return fileValue;
    SettingsFileState& state = SettingsFile();
    std::string secret, error;
    if (fileValue != kPasswordPlaceholder) {
        state.UnreadPasswords.erase(name);
        std::string clear = fileValue;
        if (scrambled) UnscramblePassword(clear);
        SecretStore& store = Secrets();
        if (store.Lookup(state.LoginName, name, secret) != SecretLookup::Found || secret != clear) {
            if (FileResult r = store.Store(state.LoginName, name, clear); !r)
                notes.problems.push_back(r.Message);
        }
        return fileValue;
    }
    switch (Secrets().Lookup(state.LoginName, name, secret, &error)) {
    case SecretLookup::Found:
        state.UnreadPasswords.erase(name);
        if (scrambled) ScramblePassword(secret);
        return secret;
    case SecretLookup::Missing:
        state.UnreadPasswords.erase(name);
        return {};
    case SecretLookup::Failed:
        break;
    }
    // Keep it in the store: the next write must not take the empty variable
    // for a password the user removed.
    state.UnreadPasswords.insert(name);
    notes.problems.push_back(error);
    return {};
}

std::string ProfileFromFile(std::string record, ReadNotes& notes) {
    size_t start = 0, length = 0;
    if (!FindProfilePassword(record, start, length)) return record;
    const std::string password =
        PasswordFromFile(ProfilePasswordName(record), record.substr(start, length), true, notes);
    record.replace(start, length, password);
    return record;
}

template <typename Int> void SetIfInRange(Int& variable, std::optional<Int> value) {
    if (value) variable = *value;
}

void ApplyLine(std::string_view line, SettingsValues& v, ReadNotes& notes) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return;
    std::string_view keyText = line.substr(0, equals);
    keyText = TrimRightBlanks(keyText);
    const std::string key = UpperCase(keyText);
    if (key == "REM") return;
    const std::string_view after = line.substr(equals + 1);
    std::string value(TrimBlanks(after));

    constexpr std::string_view kOptionsPrefix = "DEFAULTOPTIONS_";
    if (key.compare(0, kOptionsPrefix.size(), kOptionsPrefix) == 0) {
        const std::optional<int16_t> index = CInt(Val(std::string_view(key).substr(kOptionsPrefix.size())));
        if (index && *index >= 0 && *index < kDefaultOptionsSize) v.DefaultOptions[*index] = value;
        return;
    }

    const auto& index = KeyIndex();
    const auto found = index.find(key);
    if (found == index.end()) return; // unknown keys, RESPONSESCALE, indented lines
    const KeyTarget& target = found->second;
    if (target.list) {
        (v.*target.list)[target.entry] =
            target.list == &SettingsValues::FTPList ? ProfileFromFile(std::move(value), notes) : value;
        return;
    }

    const SettingsKeyInfo& info = *target.info;
    const double number = Val(after);
    const float single = ToSingle(number);
    switch (info.type) {
    case SettingType::Text:
        v.*std::get<std::string SettingsValues::*>(info.member) = value;
        break;
    case SettingType::Int16:
        SetIfInRange(v.*std::get<int16_t SettingsValues::*>(info.member), CInt(single));
        break;
    case SettingType::Int32:
        SetIfInRange(v.*std::get<int32_t SettingsValues::*>(info.member), CLng(single));
        break;
    case SettingType::Int32Exact:
        SetIfInRange(v.*std::get<int32_t SettingsValues::*>(info.member), CLng(number));
        break;
    case SettingType::Single:
        // A number beyond single precision is out of range, like one beyond
        // 16 bits for an integer key.
        if (std::isfinite(single)) v.*std::get<float SettingsValues::*>(info.member) = single;
        break;
    case SettingType::Modal:
        SetIfInRange(v.*std::get<int16_t SettingsValues::*>(info.member), CInt(std::fabs(single)));
        break;
    case SettingType::Seconds:
        // The single-precision value times 1000 in double precision, rounded
        // down: 0.7 gives 699.
        SetIfInRange(v.*std::get<int16_t SettingsValues::*>(info.member),
                     CInt(Int(static_cast<double>(single) * 1000.0)));
        v.BatchTimerInterval = 1;
        break;
    case SettingType::Weight:
        v.*std::get<std::string SettingsValues::*>(info.member) =
            v.UseWeightOnStart != 0 ? value : std::string();
        break;
    case SettingType::CgiBin: {
        // Studies made for the older server script get the current one.
        const size_t old = value.find("orvalis.pl");
        if (old != std::string::npos) value = value.substr(0, old) + "orvalis12.pl";
        v.*std::get<std::string SettingsValues::*>(info.member) = value;
        break;
    }
    case SettingType::Password:
    case SettingType::ClearPassword:
        v.*std::get<std::string SettingsValues::*>(info.member) =
            PasswordFromFile(std::string(info.key), value, info.type == SettingType::Password, notes);
        break;
    }

    if (!value.empty()) {
        if (info.key == "HTML_IPControl") notes.ipControlGiven = true;
        if (info.key == "HTML_SecureCutter") notes.secureCutterGiven = true;
        if (info.key == "HTML_AllowCrossSite") notes.allowCrossSiteGiven = true;
    }
}

// Lines end in CR LF; a lone CR or LF (a file edited elsewhere) ends one too.
template <typename Visit> void ForEachLine(std::string_view text, Visit visit) {
    size_t start = 0;
    while (start < text.size()) {
        // A plain loop: find_first_of looks each character up in the list of two.
        size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        visit(text.substr(start, end - start));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
}

void ApplyText(std::string_view text, SettingsValues& v, ReadNotes& notes) {
    ForEachLine(text, [&](std::string_view line) { ApplyLine(line, v, notes); });
}

// The update and survey-hosting server values of the template (the values
// the program starts with), as they stand there.
SettingsValues TemplateValues() {
    SettingsValues values;
    std::string text;
    if (!ReadWholeFile(SettingsTemplatePath(), text)) return values;
    ReadNotes notes;
    notes.readPasswords = false;
    ApplyText(text, values, notes);
    return values;
}

void Complete(SettingsValues& v, const ReadNotes& notes) {
    // One pass closes single gaps in the recent lists.
    for (int i = 1; i <= 9; ++i) {
        for (const RecentListInfo& list : kRecentLists) {
            auto& entries = v.*list.list;
            if (entries[i].empty()) std::swap(entries[i], entries[i + 1]);
        }
    }

    if (v.UpdateServer.empty() || v.OrvalisServer.empty() || v.OrvalisUser.empty() || v.OrvalisPass.empty()) {
        const SettingsValues builtIn = TemplateValues();
        // A password the store could not give is not replaced: the next write
        // would put the built-in one over the user's own.
        const auto unread = [](std::string_view name) {
            return SettingsFile().UnreadPasswords.count(std::string(name)) != 0;
        };
        if (v.UpdateServer.empty()) {
            v.UpdateServer = builtIn.UpdateServer;
            v.UpdateUser = builtIn.UpdateUser;
            if (!unread("UpdatePass")) v.UpdatePass = builtIn.UpdatePass;
        }
        if (v.OrvalisServer.empty()) v.OrvalisServer = builtIn.OrvalisServer;
        if (v.OrvalisUser.empty()) v.OrvalisUser = builtIn.OrvalisUser;
        if (v.OrvalisPass.empty() && !unread("OrvalisPass")) v.OrvalisPass = builtIn.OrvalisPass;
    }

    if (v.HTML_Slider_Low.empty()) {
        v.HTML_Slider_Low = "Low";
        v.HTML_Slider_High = "High";
    }
    if (!notes.ipControlGiven) v.HTML_IPControl = 0;
    if (!notes.secureCutterGiven) v.HTML_SecureCutter = 1;
    if (!notes.allowCrossSiteGiven) v.HTML_AllowCrossSite = 0;
}

FileResult CopyTemplate(const std::string& path) {
    const std::string templatePath = SettingsTemplatePath();
    std::string text, error;
    if (!ReadWholeFile(templatePath, text, &error)) {
        return FileFailure("The settings template cannot be read. " + error);
    }
    const std::string folder = ParentFolder(path);
    if (folder == ConfigFolder() && !MakeDirectories(folder, &error)) return FileFailure(error);
    // The user's own settings are written through a link wherever it leads.
    return ReplaceFile(path, text, Durability::Synced, Links::Followed);
}

// ---- writing -----------------------------------------------------------------

// Passwords go to the password store before the file is written, and the
// file gets the placeholder; passwords no longer referred to leave the store
// only once the new file is in place.
struct PasswordWriter {
    std::vector<std::string> written; // names the file now refers to
    std::vector<std::string> cleared; // names whose passwords were emptied
    std::vector<std::string> problems;

    bool Written(const std::string& name) const {
        return std::find(written.begin(), written.end(), name) != written.end();
    }

    // value is the variable's form: scrambled, or in clear when not scrambled.
    std::string FileValue(const std::string& name, const std::string& value, bool scrambled = true) {
        SettingsFileState& state = SettingsFile();
        SecretStore& store = Secrets();
        if (value.empty()) {
            if (state.UnreadPasswords.count(name) != 0) {
                written.push_back(name);
                return std::string(kPasswordPlaceholder);
            }
            cleared.push_back(name);
            return {};
        }
        std::string secret = value;
        if (scrambled) UnscramblePassword(secret);
        std::string stored;
        if (store.Lookup(state.LoginName, name, stored) != SecretLookup::Found || stored != secret) {
            if (FileResult r = store.Store(state.LoginName, name, secret); !r) {
                // Not lost: the file keeps the value as it always did (a clear
                // one too, rather than losing it; the failure is reported).
                problems.push_back(r.Message);
                return value;
            }
        }
        state.UnreadPasswords.erase(name);
        written.push_back(name);
        return std::string(kPasswordPlaceholder);
    }

    std::string ProfileFileValue(std::string record) {
        size_t start = 0, length = 0;
        if (!FindProfilePassword(record, start, length)) return record;
        const std::string password = FileValue(ProfilePasswordName(record), record.substr(start, length));
        record.replace(start, length, password);
        return record;
    }

    // Emptied passwords, and those of profiles that are gone, leave the store.
    void RemoveUnused() {
        SettingsFileState& state = SettingsFile();
        SecretStore& store = Secrets();
        std::vector<std::string> names;
        const FileResult listed = store.List(state.LoginName, names);
        if (!listed) {
            problems.push_back(listed.Message);
            names.clear();
        }
        for (const std::string& name : names) {
            if (name.compare(0, 4, "FTP|") == 0 && state.UnreadPasswords.count(name) == 0)
                cleared.push_back(name);
        }
        for (const std::string& name : cleared) {
            if (Written(name)) continue;
            // An empty password the store does not hold (a key the file did
            // not have) needs no removing.
            if (listed && std::find(names.begin(), names.end(), name) == names.end()) continue;
            if (FileResult r = store.Remove(state.LoginName, name); !r) problems.push_back(r.Message);
        }
    }
};

// A single-precision number in the shortest of our print forms that reads
// back to the same value (seven digits nearly always do).
std::string PrintSingle(float value) {
    std::string text = PrintNumberSingle(value);
    if (ToSingle(Val(text)) == value) return text;
    return PrintNumber(static_cast<double>(value));
}

int ReadBackMilliseconds(const std::string& text) {
    return static_cast<int>(Int(static_cast<double>(ToSingle(Val(text))) * 1000.0));
}

// Milliseconds as seconds. The reader rounds the single-precision value down,
// so the plain form of 699 ms (.699) would come back as 698 and the value
// would shrink with every save; a form that reads back exactly is chosen.
std::string PrintSeconds(int16_t milliseconds) {
    float seconds = ToSingle(milliseconds / 1000.0);
    std::string text = PrintNumberSingle(seconds);
    if (ReadBackMilliseconds(text) == milliseconds) return text;
    if (Int(static_cast<double>(seconds) * 1000.0) < milliseconds) seconds = std::nextafter(seconds, 1e9f);
    if (Int(static_cast<double>(seconds) * 1000.0) > milliseconds) seconds = std::nextafter(seconds, -1e9f);
    text = PrintNumberSingle(seconds);
    if (ReadBackMilliseconds(text) == milliseconds) return text;
    return PrintNumber(static_cast<double>(seconds));
}

std::string NumberText(const SettingsKeyInfo& info, const SettingsValues& v) {
    switch (info.type) {
    case SettingType::Int16:
    case SettingType::Modal:
        return PrintNumber(v.*std::get<int16_t SettingsValues::*>(info.member));
    case SettingType::Int32:
    case SettingType::Int32Exact:
        return PrintNumber(v.*std::get<int32_t SettingsValues::*>(info.member));
    case SettingType::Single:
        return PrintSingle(v.*std::get<float SettingsValues::*>(info.member));
    case SettingType::Seconds:
        return PrintSeconds(v.*std::get<int16_t SettingsValues::*>(info.member));
    default:
        return {};
    }
}

bool IsTextType(SettingType type) {
    return type == SettingType::Text || type == SettingType::Weight || type == SettingType::CgiBin ||
           type == SettingType::Password || type == SettingType::ClearPassword;
}

void WriteKey(const SettingsKeyInfo& info, const SettingsValues& v, PasswordWriter& passwords,
              std::string& out) {
    out += info.key;
    if (IsTextType(info.type)) {
        std::string value = v.*std::get<std::string SettingsValues::*>(info.member);
        if (info.type == SettingType::Password || info.type == SettingType::ClearPassword)
            value = passwords.FileValue(std::string(info.key), value, info.type == SettingType::Password);
        out += info.form == KeyForm::Tight ? " =" : " = ";
        out += OneLineText(value);
    } else {
        out += info.form == KeyForm::Wide ? " = " : " =";
        out += NumberText(info, v);
    }
    out += kLineEnd;
}

std::string SettingsText(const SettingsValues& v, PasswordWriter& passwords) {
    std::string out;
    int group = 0;
    for (const SettingsKeyInfo& info : SettingsKeyTable()) {
        if (group != 0 && info.group != group) {
            out += kLineEnd;
            if (group == 32) out += kLineEnd;
        }
        group = info.group;
        switch (info.kind) {
        case SettingsEntryKind::Key:
            WriteKey(info, v, passwords, out);
            break;
        case SettingsEntryKind::NoVariable:
            out += info.key;
            out += info.form == KeyForm::BareBlank ? " = " : " =";
            out += kLineEnd;
            break;
        case SettingsEntryKind::RecentLists: {
            const int count = std::min<int>(v.HistoryLimit, kRecentListLimit);
            for (const RecentListInfo& list : kRecentLists) {
                for (int n = 1; n <= count; ++n) {
                    const std::string& entry = (v.*list.list)[n];
                    out += std::string(list.stem) + IntegerText(n) + " = ";
                    out += OneLineText(
                        list.list == &SettingsValues::FTPList ? passwords.ProfileFileValue(entry) : entry);
                    out += kLineEnd;
                }
            }
            break;
        }
        case SettingsEntryKind::DefaultOption:
            out += info.comment;
            out += kLineEnd;
            out += info.key;
            out += " = ";
            out += OneLineText(v.DefaultOptions[info.optionNumber]);
            out += kLineEnd;
            break;
        }
    }
    return out;
}

// ---- comment lines kept -------------------------------------------------------

// The key a line sets as the reader sees it ("REM" for a comment, empty for a
// line without "="); DefaultOptions_01 and DefaultOptions_1 are one key.
std::string LineKey(std::string_view line) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return {};
    std::string key = UpperCase(TrimRightBlanks(line.substr(0, equals)));
    constexpr std::string_view kOptionsPrefix = "DEFAULTOPTIONS_";
    if (key.size() > kOptionsPrefix.size() && key.compare(0, kOptionsPrefix.size(), kOptionsPrefix) == 0) {
        if (const std::optional<int16_t> n = CInt(Val(std::string_view(key).substr(kOptionsPrefix.size()))))
            return std::string(kOptionsPrefix) + IntegerText(*n);
    }
    return key;
}

bool IsWritersOwnComment(std::string_view line) {
    for (const SettingsKeyInfo& info : SettingsKeyTable()) {
        if (info.kind == SettingsEntryKind::DefaultOption && info.comment == line) return true;
    }
    return false;
}

// The "Rem" lines of the file being replaced (the reasons the shipped
// defaults carry, a user's own notes) go back above the key they stood above;
// the writer's own Rem lines are written afresh and not doubled. A comment
// above a key that is no longer written moves down to the next one that is,
// and comments after the last key stay at the end, so no note is lost.
std::string WithKeptComments(const std::string& written, std::string_view old) {
    std::unordered_set<std::string> writtenKeys;
    ForEachLine(written, [&](std::string_view line) {
        const std::string key = LineKey(line);
        if (!key.empty() && key != "REM") writtenKeys.insert(key);
    });

    std::unordered_map<std::string, std::vector<std::string>> above;
    std::vector<std::string> pending;
    ForEachLine(old, [&](std::string_view line) {
        const std::string key = LineKey(line);
        if (key.empty()) return;
        if (key == "REM") {
            if (!IsWritersOwnComment(line)) pending.emplace_back(line);
            return;
        }
        if (pending.empty() || writtenKeys.count(key) == 0) return;
        std::vector<std::string>& slot = above[key];
        slot.insert(slot.end(), pending.begin(), pending.end());
        pending.clear();
    });
    if (above.empty() && pending.empty()) return written;

    std::string out;
    out.reserve(written.size() + 4096);
    ForEachLine(written, [&](std::string_view line) {
        const std::string key = LineKey(line);
        if (const auto found = above.find(key); found != above.end()) {
            for (const std::string& comment : found->second) {
                out += comment;
                out += kLineEnd;
            }
            above.erase(found); // a key is written once; so are its comments
        }
        out += line;
        out += kLineEnd;
    });
    for (const std::string& comment : pending) {
        out += comment;
        out += kLineEnd;
    }
    return out;
}

FileResult UnsafeLoginFailure() {
    return FileFailure("The login name \"" + SettingsFile().LoginName + "\" cannot be used as a file name.");
}

FileResult WriteSettingsFile() {
    const std::string path = SettingsFilePath();
    if (path.empty()) return UnsafeLoginFailure();

    PasswordWriter passwords;
    std::string text = SettingsText(Settings(), passwords);
    // A file that cannot be read keeps no comments, but is still written.
    if (std::string old; PathExists(path) && ReadWholeFile(path, old)) text = WithKeptComments(text, old);

    std::string error;
    const std::string folder = ParentFolder(path);
    if (folder == ConfigFolder() && !MakeDirectories(folder, &error)) {
        return FileFailure("The settings could not be saved. " + error);
    }
    // The user's own settings file may be a link from elsewhere (a dotfile
    // manager's): it is written through it wherever it leads.
    if (FileResult r = ReplaceFile(path, text, Durability::Synced, Links::Followed); !r)
        return FileFailure("The settings could not be saved. " + r.Message);
    passwords.RemoveUnused();
    if (!passwords.problems.empty()) {
        return FileFailure("The settings were saved, but the passwords could not be stored. " +
                           passwords.problems.front());
    }
    return {};
}

} // namespace

// Copies the settings the codebook operations use (the new-variable flags and
// the project folder) into the codebook context; done whenever the settings are read.
static void TakeCodebookSettings() {
    const SettingsValues& settings = Settings();
    CodebookContext& io = CodebookIo();
    io.DefaultMissingAllowed = settings.DefaultMissingAllowed;
    io.DefaultAutoAdvance = settings.DefaultAutoAdvance;
    io.DefaultCapsLock = settings.DefaultCapsLock;
    io.ProjectPath = settings.ProjectPath;
}

FileResult ReadSettings() {
    const std::string path = SettingsFilePath();
    if (path.empty()) return Report(UnsafeLoginFailure());
    if (!PathExists(path)) {
        if (FileResult r = CopyTemplate(path); !r) return Report(r);
    }
    std::string text, error;
    if (!ReadWholeFile(path, text, &error)) return Report(FileFailure(error));

    ReadNotes notes;
    ApplyText(text, Settings(), notes);
    Complete(Settings(), notes);
    TakeCodebookSettings();

    // The settings are read; a password store that cannot be used is shown
    // as a warning rather than failing the reading.
    if (!notes.problems.empty()) {
        ShowMessage("The password store could not be used. " + notes.problems.front(), "Orvalis",
                    kStyleWarning);
    }
    return {};
}

FileResult WriteSettings() {
    return Report(WriteSettingsFile());
}
