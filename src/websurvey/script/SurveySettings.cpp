/*
 * Turns "Key=Value" lines into survey settings. The starting values come from the program's
 * settings; lines are then applied on top one by one, so a later accepted value replaces an
 * earlier one and a key that does not occur keeps what it had. Single lines, whole texts and style
 * files all go through ParseScriptSetting, which handles the special keys itself and finds the
 * simple ones in a table of pointers to members. Image keys may also copy the image file into the
 * project folder. The list of known keys repeats the special keys by hand and must be kept in step
 * with the parser.
 */
#include "websurvey/script/SurveySettings.h"

#include <filesystem>
#include <system_error>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/SafeCopy.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "startup/Settings.h"

SurveySettings DefaultSurveySettings(const SettingsValues& program) {
    SurveySettings s;
// Both lists expand to one assignment for each setting, so a setting added to a list is copied
// without a change here, provided both structures have a member of that name.
#define ORVALIS_SURVEY_COPY(name) s.name = program.name;
    ORVALIS_SURVEY_TEXT_SETTINGS(ORVALIS_SURVEY_COPY)
    ORVALIS_SURVEY_FLAG_SETTINGS(ORVALIS_SURVEY_COPY)
#undef ORVALIS_SURVEY_COPY
    s.LinkText = program.HTML_DefaultLinkText;
    return s;
}

// Only "no", in any case, gives 0. Any other text counts as yes, an empty value included, so
// "Cache=" turns the flag on. The value must come in trimmed: "no " with a blank would count as
// yes.
int16_t YesNoValue(std::string_view value) {
    return UpperCase(value) == "NO" ? 0 : 1;
}

int16_t WholeNumberValue(std::string_view value) {
    return CIntClamped(Val(value));
}

namespace {

enum class KeyKind { Text, YesNo, Whole };

// Ties a key to the member it sets. The kind decides which pointer is valid: Text uses text and
// leaves flag null; YesNo and Whole both use flag and differ only in how the value is read. Build
// entries through the three helpers below, which keep kind and pointer in agreement. Being
// pointers to members, they serve any SurveySettings object.
struct KeyEntry {
    const char* key; // upper case
    KeyKind kind;
    std::string SurveySettings::*text;
    int16_t SurveySettings::*flag;
};

KeyEntry TextKey(const char* key, std::string SurveySettings::*member) {
    return {key, KeyKind::Text, member, nullptr};
}
KeyEntry FlagKey(const char* key, int16_t SurveySettings::*member) {
    return {key, KeyKind::YesNo, nullptr, member};
}
KeyEntry WholeKey(const char* key, int16_t SurveySettings::*member) {
    return {key, KeyKind::Whole, nullptr, member};
}

// The keys after WEBFOLDERURL with a plain kind, in the order they are tested.
const std::vector<KeyEntry>& PlainKeys() {
    using S = SurveySettings;
    // Built once, at the first call, and shared by all later ones. Keys are compared whole, so
    // "HELPTEXT" and "HELPLINKTEXT" cannot be mistaken for each other; with two equal keys only
    // the first would take effect.
    static const std::vector<KeyEntry> keys = [] {
        std::vector<KeyEntry> k = {
            FlagKey("REPEATBANNERIMAGE", &S::HTML_RepeatBannerImage),
            FlagKey("REPEATHEADING", &S::HTML_RepeatHeading),
            FlagKey("PAGENUMBERS", &S::HTML_PageNumbers),
            TextKey("CONTINUEBUTTONTEXT", &S::HTML_ContinueButton),
            TextKey("SUBMITBUTTONTEXT", &S::HTML_EndButton),
            FlagKey("PROGRESSBAR", &S::HTML_ProgressBar),
            TextKey("FOOTNOTETEXT", &S::HTML_FootnoteText),
            TextKey("FOOTNOTEURL", &S::FootnoteURL),
            TextKey("THANKS", &S::HTML_Thanks),
            TextKey("CLOSED", &S::HTML_ClosedText),
            WholeKey("HELPWINDOWWIDTH", &S::HTML_HelpWindowWidth),
            WholeKey("HELPWINDOWHEIGHT", &S::HTML_HelpWindowHeight),
            TextKey("HELPFILENAME", &S::HelpFileName),
            TextKey("HELPLINKTEXT", &S::HTML_HelpLinkText),
            TextKey("HELPTEXT", &S::HelpText),
            FlagKey("POPUPBANNERIMAGE", &S::HTML_PopupBannerImage),
            FlagKey("POPUPFULLSCREEN", &S::HTML_PopupFullScreen),
            TextKey("EMAIL", &S::HTML_EMail),
            WholeKey("RESTARTSECONDS", &S::RestartSeconds),
            FlagKey("MAXIMIZEWINDOW", &S::HTML_Maximize),
            FlagKey("BREAKFRAME", &S::HTML_BreakFrame),
            FlagKey("AUTOADVANCE", &S::HTML_AutoAdvance),
            FlagKey("CACHE", &S::HTML_Cache),
            FlagKey("INDEX", &S::HTML_Index),
            FlagKey("BRANCHDELAY", &S::HTML_BranchDelay),
            FlagKey("FORCELOADERSUBMIT", &S::HTML_ForceLoaderSubmit),
            FlagKey("EXTRATALLBLANKLINE", &S::HTML_ExtraTallBlankline),
            FlagKey("LARGETEXTBOXPROGRESSBAR", &S::HTML_LargeTextBoxProgressBar),
            TextKey("LINKURL", &S::LinkURL),
            TextKey("LINKTEXT", &S::LinkText),
            TextKey("GJUSTIFICATION", &S::HTML_G_Justification),
            TextKey("GCOLOR", &S::HTML_G_Color),
            TextKey("GBGCOLOR", &S::HTML_G_Bgcolor),
            TextKey("GBORDER", &S::HTML_G_Border),
            TextKey("GCELLPADDING", &S::HTML_G_Cellpadding),
            TextKey("GCELLSPACING", &S::HTML_G_Cellspacing),
            TextKey("GWIDTH", &S::HTML_G_Width),
            TextKey("GBORDERCOLOR", &S::HTML_G_BorderColor),
        };
// P is the key's prefix as a string and F the matching part of the member name: ("HEADING",
// Heading) joins "HEADING" and "FONTFACE" to "HEADINGFONTFACE" and names HTML_Heading_FontFace.
// Each use adds seven keys, and a missing member stops the build.
#define ORVALIS_FONT_KEYS(P, F)                                                                              \
    k.push_back(TextKey(P "FONTFACE", &S::HTML_##F##_FontFace));                                             \
    k.push_back(TextKey(P "FONTSIZE", &S::HTML_##F##_FontSize));                                             \
    k.push_back(FlagKey(P "BOLD", &S::HTML_##F##_Bold));                                                     \
    k.push_back(FlagKey(P "UNDERLINE", &S::HTML_##F##_Underline));                                           \
    k.push_back(FlagKey(P "ITALICS", &S::HTML_##F##_Italics));                                               \
    k.push_back(TextKey(P "JUSTIFICATION", &S::HTML_##F##_Justification));                                   \
    k.push_back(TextKey(P "COLOR", &S::HTML_##F##_Color));
// The seven font keys and six for the table, thirteen in all. The G keys are written out above
// because G has no font face, size, bold, underline or italics key.
#define ORVALIS_TABLE_KEYS(P, F)                                                                             \
    ORVALIS_FONT_KEYS(P, F)                                                                                  \
    k.push_back(TextKey(P "BGCOLOR", &S::HTML_##F##_Bgcolor));                                               \
    k.push_back(TextKey(P "BORDER", &S::HTML_##F##_Border));                                                 \
    k.push_back(TextKey(P "CELLPADDING", &S::HTML_##F##_Cellpadding));                                       \
    k.push_back(TextKey(P "CELLSPACING", &S::HTML_##F##_Cellspacing));                                       \
    k.push_back(TextKey(P "WIDTH", &S::HTML_##F##_Width));                                                   \
    k.push_back(TextKey(P "BORDERCOLOR", &S::HTML_##F##_BorderColor));
        ORVALIS_FONT_KEYS("HEADING", Heading)
        ORVALIS_FONT_KEYS("TITLE", Title)
        ORVALIS_FONT_KEYS("TEXT", Text)
        ORVALIS_FONT_KEYS("FOOTNOTE", Footnote)
        ORVALIS_TABLE_KEYS("I", I)
        ORVALIS_TABLE_KEYS("Q", Q)
        ORVALIS_TABLE_KEYS("R", R)
#undef ORVALIS_FONT_KEYS
#undef ORVALIS_TABLE_KEYS
        k.push_back(TextKey("RBARCOLOR", &S::HTML_Bar_Color));
        k.push_back(TextKey("LOGINBGCOLOR", &S::HTML_LoginBGColor));
        k.push_back(TextKey("LOGINWINDOWCOLOR", &S::HTML_LoginWindowColor));
        k.push_back(FlagKey("SHOWLINK", &S::HTML_ShowLink));
        k.push_back(TextKey("LOGINTEXT", &S::HTML_LoginText));
        k.push_back(TextKey("PASSWORDTEXT", &S::HTML_PasswordText));
        k.push_back(TextKey("LOGINBUTTONTEXT", &S::HTML_LoginButtonText));
        k.push_back(TextKey("FAILTEXT", &S::HTML_FailText));
        k.push_back(TextKey("FAILBUTTONTEXT", &S::HTML_FailButtonText));
        k.push_back(TextKey("PASSWORDFILE", &S::HTML_PasswordFile));
        k.push_back(TextKey("PASSWORDFIELD", &S::HTML_PasswordField));
        return k;
    }();
    return keys;
}

// A choice: the value in upper case against the words; another word leaves
// the setting as it was.
bool Choose(int16_t& setting, std::string_view upperValue,
            std::initializer_list<std::pair<const char*, int>> words) {
    // The words must be given in upper case, as the value is compared exactly. The result tells
    // whether a word matched; the setting is written only then.
    for (const auto& [word, code] : words) {
        if (upperValue == word) {
            setting = static_cast<int16_t>(code);
            return true;
        }
    }
    return false;
}

// Stores the folder address with a closing "/" and derives the bare domain from it: "Host/S1" is
// kept as "Host/S1/" and gives the domain "host". An address containing ".htm" names a page, so it
// is kept as typed and WebDomain stays as it was.
void SetWebFolderURL(SurveySettings& s, const std::string& value) {
    s.HTML_WebFolderURL = value;
    if (UpperCase(value).find(".HTM") != std::string::npos) return;
    if (s.HTML_WebFolderURL.empty() || s.HTML_WebFolderURL.back() != '/') s.HTML_WebFolderURL += '/';
    // The order matters: the "://" must be gone before the cut at the first "/", or only the
    // scheme would be left. Since the address ends with "/" by now, that cut also works for a bare
    // host name.
    std::string domain = LowerCase(s.HTML_WebFolderURL);
    if (size_t at = domain.find("://"); at != std::string::npos) domain.erase(0, at + 3);
    if (size_t at = domain.find("www."); at != std::string::npos) domain.erase(0, at + 4);
    if (size_t at = domain.find('/'); at != std::string::npos) domain.erase(at);
    s.WebDomain = domain;
}

void CopyImage(std::string& setting, const ScriptSettingContext& context) {
    // Without a project folder there is nowhere to copy to, but the setting still gets trimmed, as
    // it would by the copy.
    if (context.ProjectPath.empty()) {
        setting = Trim(setting);
        return;
    }
    CopyToProjectFolder(setting, context.ProjectPath);
}

} // namespace

// Copies the file under its own name into the project folder. The path itself is only trimmed: it
// goes on naming the original place, not the copy.
void CopyToProjectFolder(std::string& path, const std::string& projectPath) {
    path = Trim(path);
    if (path.empty() || projectPath.empty()) return;
    std::string folder, fileName;
    SplitPathWithExtension(path, folder, fileName);
    // Both separators: a path written on Windows names its file after the "\".
    if (size_t slash = fileName.find_last_of('/'); slash != std::string::npos) fileName.erase(0, slash + 1);
    const std::string target = Trim(JoinPath(projectPath, fileName));
    // Nothing is copied onto itself, and a missing file or a folder is passed over silently. A
    // copy that fails is not reported either, so reading a script goes on without its images.
    if (target == path || !PathExists(path) || IsDirectory(path)) return;
    (void)ReplaceWithCopy(path, target);
}

// Applies one line. The first "=" divides it, so "HelpText=a=b" sets the help text to "a=b"; a
// line without "=", such as a title or group heading, does nothing. Each known key returns as soon
// as it is handled, and an unknown key falls through to the end. Callers must apply lines in
// script order, because some keys depend on settings read before them.
void ParseScriptSetting(SurveySettings& s, std::string_view line, const ScriptSettingContext& context) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return;
    const std::string key = UpperCase(TrimBlanks(line.substr(0, equals)));
    const std::string value(TrimBlanks(line.substr(equals + 1)));
    const std::string upper = UpperCase(value);

    // The survey and page frame keys.
    if (key == "DROPDOWNDEFAULT") return void(s.DropDownDefault = value);
    if (key == "HTMLNAME") return void(s.HTMLName = value);
    if (key == "HEADING") return void(s.Heading = value);
    if (key == "BANNERIMAGE") {
        s.HTML_BannerImage = value;
        return CopyImage(s.HTML_BannerImage, context);
    }
    if (key == "FINISHTEXT") return void(s.HTML_FinishText = value);
    if (key == "FINISHURL") return void(s.HTML_FinishURL = value);
    // Two names for one setting, so whichever line comes later decides. NO and NONE mean the same,
    // and an unknown word keeps the earlier choice.
    if (key == "COOKIE" || key == "ONLYONCE") {
        Choose(s.HTML_GiveCookie, upper, {{"NONE", 0}, {"NO", 0}, {"ID", 1}, {"PARTIAL", 2}, {"FULL", 3}});
        return;
    }
    if (key == "IPCONTROL") return void(s.HTML_IPControl = YesNoValue(value));
    if (key == "WEBFOLDERURL") return SetWebFolderURL(s, value);

    // Every later line, an unknown key included, gives an empty storage
    // folder its default.
    if (s.HTML_Directory.empty()) s.HTML_Directory = "./";

    for (const KeyEntry& entry : PlainKeys()) {
        // The key is in upper case by now, like the table's keys, so a plain comparison ignores
        // the case typed in the script.
        if (key != entry.key) continue;
        switch (entry.kind) {
        case KeyKind::Text:
            s.*entry.text = value;
            break;
        case KeyKind::YesNo:
            s.*entry.flag = YesNoValue(value);
            break;
        case KeyKind::Whole:
            // Shares the flag pointer with the yes/no keys but stores the number itself.
            s.*entry.flag = WholeNumberValue(value);
            break;
        }
        return;
    }
    if (key == "METHOD") return void(s.HTML_Method = LowerCase(value));
    // Unlike the choices made through Choose, this always sets a value: any word but LEFT, even an
    // empty one, gives -1.
    if (key == "RADIOTEXTPOSITION") return void(s.HTML_RadioTextPosition = upper == "LEFT" ? 0 : -1);
    if (key == "TEXTBOXTEXTPOSITION") {
        Choose(s.HTML_TextBoxTextPosition, upper, {{"LEFT", 0}, {"TOP", 1}, {"RIGHT", 2}, {"BOTTOM", 3}});
        return;
    }
    // Works like the radio text position: CENTER gives 0, everything else -1.
    if (key == "LARGETEXTBOXPOSITION") return void(s.HTML_LargeTextBoxPosition = upper == "CENTER" ? 0 : -1);
    if (key == "WALLPAPER") {
        // The value is stored first because CopyImage works on the setting itself, trimming it in
        // place.
        s.HTML_Wallpaper = value;
        return CopyImage(s.HTML_Wallpaper, context);
    }
    if (key == "PASSWORDTYPE") {
        // An unknown word leaves the password type alone, so a misspelt line does not switch the
        // login off.
        Choose(s.HTML_PasswordType, upper, {{"NONE", 0}, {"SINGLE", 1}, {"MULTIPLE", 2}});
        return;
    }
    if (key == "LOGINBANNERIMAGE") {
        s.HTML_LoginBannerImage = value;
        return CopyImage(s.HTML_LoginBannerImage, context);
    }
    if (key == "LOGINWALLPAPER") {
        s.HTML_LoginWallpaper = value;
        return CopyImage(s.HTML_LoginWallpaper, context);
    }
    if (key == "EMAILME") {
        // VALID is 1, INVALID 2 and BOTH 3, the sum of the two; the log setting below uses the
        // same codes.
        Choose(s.HTML_EmailMe, upper, {{"NO", 0}, {"VALID", 1}, {"INVALID", 2}, {"BOTH", 3}});
        return;
    }
    if (key == "KEEPLOG") {
        Choose(s.HTML_Log, upper, {{"NO", 0}, {"VALID", 1}, {"INVALID", 2}, {"BOTH", 3}});
        return;
    }
    if (key == "PASSWORD") {
        // The placeholder says the password is in the store: keep what was
        // taken from there. A password typed into the script is taken (and
        // moves to the store when the script is saved).
        if (value != kSurveyPasswordPlaceholder) s.HTML_Password = value;
        return;
    }
    // An empty field is kept as "0", so a line without a value never leaves this setting empty.
    if (key == "IDFIELD") return void(s.HTML_IDField = value.empty() ? "0" : value);

    // Server keys: not for a survey on the hosting service, nor from files
    // that must not steer the server script.
    static const char* const serverKeys[] = {"ACTIONTAG", "STORAGEFOLDER", "SCRIPTFOLDER",
                                             "PERL",      "MAILPROGRAM",   "SMTPMAILSERVER"};
    bool serverKey = false;
    for (const char* k : serverKeys)
        serverKey = serverKey || key == k;
    // Unknown keys end here too, without a message. SkipServerKeys drops the server keys whatever
    // the survey's address.
    if (!serverKey || context.SkipServerKeys) return;
    // The comparison uses the web folder address as it stands at this line, so a WebFolderURL line
    // has to come before the server keys to count. An empty hosting server turns the test off;
    // otherwise every address would contain it.
    if (!context.HostingServer.empty() &&
        LowerCase(s.HTML_WebFolderURL).find(LowerCase(context.HostingServer)) != std::string::npos)
        return;
    if (key == "ACTIONTAG") {
        s.HTML_CGI_Bin = value;
        // Takes off one closing "/", the opposite of the storage folder below, which must end with
        // its separator.
        if (!s.HTML_CGI_Bin.empty() && s.HTML_CGI_Bin.back() == '/') s.HTML_CGI_Bin.pop_back();
    } else if (key == "STORAGEFOLDER") {
        s.HTML_Directory = value;
        // A drive letter path gets a backslash and every other path a "/": "D:\data" becomes
        // "D:\data\", and "data" becomes "data/". The length test keeps values shorter than three
        // characters on the "/" side.
        const char separator = value.size() >= 3 && value.compare(1, 2, ":\\") == 0 ? '\\' : '/';
        if (s.HTML_Directory.empty() || s.HTML_Directory.back() != separator) s.HTML_Directory += separator;
    } else if (key == "SCRIPTFOLDER") {
        s.HTML_ScriptFolder = value;
    } else if (key == "PERL") {
        s.HTML_Perl = value;
    } else if (key == "MAILPROGRAM") {
        s.HTML_MailProgram = value;
    } else if (key == "SMTPMAILSERVER") {
        s.HTML_SMTPMailServer = value;
    }
}

// Applies every line of the text. Unlike ApplySettingsSections it does not stop at the survey
// creation title, so it is meant for texts that hold settings only.
void ApplySettingsText(SurveySettings& settings, std::string_view text, const ScriptSettingContext& context) {
    for (std::string_view line : SplitLines(text)) {
        // The carriage return goes first, since TrimBlanks would not get past it to the blanks
        // before it.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ParseScriptSetting(settings, TrimBlanks(line), context);
    }
}

// The file is read completely before the first line is applied, so a failed read returns false
// with the settings untouched. Settings the file does not mention keep their values.
bool ReadStyleFile(SurveySettings& settings, const std::string& path, const ScriptSettingContext& context,
                   std::string* error) {
    std::string text;
    if (!ReadWholeFile(path, text, error)) return false;
    ApplySettingsText(settings, text, context);
    return true;
}

// Returns the keys in upper case, in the order the parser tests them. Keys of the table are
// included by themselves, but a key given its own branch in ParseScriptSetting must also be added
// here by hand: to the first list when tested before the table, else to the last.
std::vector<std::string> KnownSettingKeys() {
    std::vector<std::string> keys = {"DROPDOWNDEFAULT", "HTMLNAME",    "HEADING", "BANNERIMAGE",
                                     "FINISHTEXT",      "FINISHURL",   "COOKIE",  "ONLYONCE",
                                     "IPCONTROL",       "WEBFOLDERURL"};
    for (const KeyEntry& entry : PlainKeys())
        keys.emplace_back(entry.key);
    for (const char* k :
         {"METHOD", "RADIOTEXTPOSITION", "TEXTBOXTEXTPOSITION", "LARGETEXTBOXPOSITION", "WALLPAPER",
          "PASSWORDTYPE", "LOGINBANNERIMAGE", "LOGINWALLPAPER", "EMAILME", "KEEPLOG", "PASSWORD", "IDFIELD",
          "ACTIONTAG", "STORAGEFOLDER", "SCRIPTFOLDER", "PERL", "MAILPROGRAM", "SMTPMAILSERVER"})
        keys.emplace_back(k);
    return keys;
}
