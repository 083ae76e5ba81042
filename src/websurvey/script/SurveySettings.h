#pragma once
// The survey settings of one study: how its generated pages look and behave.
//
// A `SurveySettings` object is made per study (and per generation run) from the
// program's stored defaults (`DefaultSurveySettings`) and then changed by the
// setting lines of the study's script (`ParseScriptSetting`,
// `ApplyScriptSettings`), by style files (`ReadStyleFile`) and by the settings
// dialog. A script never changes the program-wide settings, so one study's
// values (passwords, recipients, server folders) do not leak into the next.
//
// Members are named as the settings file and the script's keys name them. Texts
// are Windows-1252 bytes, as the script file holds them. Integer flags hold 0
// for off and 1 (or -1, as older settings files store it) for on.
//
// Script and style file lines are "Key=Value"; the key is compared without
// regard to case (see the key table in SurveySettings.cpp).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct SettingsValues;

// The settings that the program's settings file also stores: their defaults
// come from there (X(name)).
#define ORVALIS_SURVEY_TEXT_SETTINGS(X)                                                                      \
    X(HTML_BannerImage)                                                                                      \
    X(HTML_FinishText)                                                                                       \
    X(HTML_FinishURL)                                                                                        \
    X(HTML_WebFolderURL)                                                                                     \
    X(HTML_ContinueButton)                                                                                   \
    X(HTML_EndButton)                                                                                        \
    X(HTML_FootnoteText)                                                                                     \
    X(HTML_Thanks)                                                                                           \
    X(HTML_ClosedText)                                                                                       \
    X(HTML_HelpLinkText)                                                                                     \
    X(HTML_Method)                                                                                           \
    X(HTML_EMail)                                                                                            \
    X(HTML_Wallpaper)                                                                                        \
    X(HTML_G_Justification)                                                                                  \
    X(HTML_G_Color)                                                                                          \
    X(HTML_G_Bgcolor)                                                                                        \
    X(HTML_G_Border)                                                                                         \
    X(HTML_G_Cellpadding)                                                                                    \
    X(HTML_G_Cellspacing)                                                                                    \
    X(HTML_G_Width)                                                                                          \
    X(HTML_G_BorderColor)                                                                                    \
    ORVALIS_SURVEY_FONT_TEXTS(X, Heading)                                                                    \
    ORVALIS_SURVEY_FONT_TEXTS(X, Title)                                                                      \
    ORVALIS_SURVEY_FONT_TEXTS(X, Text)                                                                       \
    ORVALIS_SURVEY_FONT_TEXTS(X, Footnote)                                                                   \
    ORVALIS_SURVEY_TABLE_TEXTS(X, I)                                                                         \
    ORVALIS_SURVEY_TABLE_TEXTS(X, Q)                                                                         \
    ORVALIS_SURVEY_TABLE_TEXTS(X, R)                                                                         \
    X(HTML_Bar_Color)                                                                                        \
    X(HTML_LoginBannerImage)                                                                                 \
    X(HTML_LoginBGColor)                                                                                     \
    X(HTML_LoginWallpaper)                                                                                   \
    X(HTML_LoginWindowColor)                                                                                 \
    X(HTML_LoginText)                                                                                        \
    X(HTML_PasswordText)                                                                                     \
    X(HTML_LoginButtonText)                                                                                  \
    X(HTML_FailText)                                                                                         \
    X(HTML_FailButtonText)                                                                                   \
    X(HTML_PasswordFile)                                                                                     \
    X(HTML_PasswordField)                                                                                    \
    X(HTML_IDField)                                                                                          \
    X(HTML_CGI_Bin)                                                                                          \
    X(HTML_Directory)                                                                                        \
    X(HTML_ScriptFolder)                                                                                     \
    X(HTML_Perl)                                                                                             \
    X(HTML_MailProgram)                                                                                      \
    X(HTML_SMTPMailServer)                                                                                   \
    X(HTML_OtherText)                                                                                        \
    X(HTML_DefaultLinkText)                                                                                  \
    X(HTML_Slider_Low)                                                                                       \
    X(HTML_Slider_Mid)                                                                                       \
    X(HTML_Slider_High)

#define ORVALIS_SURVEY_FONT_TEXTS(X, F)                                                                      \
    X(HTML_##F##_FontFace) X(HTML_##F##_FontSize) X(HTML_##F##_Justification) X(HTML_##F##_Color)
#define ORVALIS_SURVEY_TABLE_TEXTS(X, F)                                                                     \
    ORVALIS_SURVEY_FONT_TEXTS(X, F)                                                                          \
    X(HTML_##F##_Bgcolor)                                                                                    \
    X(HTML_##F##_Border)                                                                                     \
    X(HTML_##F##_Cellpadding) X(HTML_##F##_Cellspacing) X(HTML_##F##_Width) X(HTML_##F##_BorderColor)
#define ORVALIS_SURVEY_FONT_FLAGS(X, F) X(HTML_##F##_Bold) X(HTML_##F##_Underline) X(HTML_##F##_Italics)

#define ORVALIS_SURVEY_FLAG_SETTINGS(X)                                                                      \
    X(HTML_GiveCookie)                                                                                       \
    X(HTML_IPControl)                                                                                        \
    X(HTML_RepeatBannerImage)                                                                                \
    X(HTML_RepeatHeading)                                                                                    \
    X(HTML_PageNumbers)                                                                                      \
    X(HTML_ProgressBar)                                                                                      \
    X(HTML_HelpWindowWidth)                                                                                  \
    X(HTML_HelpWindowHeight)                                                                                 \
    X(HTML_PopupBannerImage)                                                                                 \
    X(HTML_PopupFullScreen)                                                                                  \
    X(HTML_Maximize)                                                                                         \
    X(HTML_BreakFrame)                                                                                       \
    X(HTML_AutoAdvance)                                                                                      \
    X(HTML_Cache)                                                                                            \
    X(HTML_Index)                                                                                            \
    X(HTML_BranchDelay)                                                                                      \
    X(HTML_ForceLoaderSubmit)                                                                                \
    X(HTML_ExtraTallBlankline)                                                                               \
    X(HTML_RadioTextPosition)                                                                                \
    X(HTML_TextBoxTextPosition)                                                                              \
    X(HTML_LargeTextBoxPosition)                                                                             \
    X(HTML_LargeTextBoxProgressBar)                                                                          \
    ORVALIS_SURVEY_FONT_FLAGS(X, Heading)                                                                    \
    ORVALIS_SURVEY_FONT_FLAGS(X, Title)                                                                      \
    ORVALIS_SURVEY_FONT_FLAGS(X, Text)                                                                       \
    ORVALIS_SURVEY_FONT_FLAGS(X, Footnote)                                                                   \
    ORVALIS_SURVEY_FONT_FLAGS(X, I)                                                                          \
    ORVALIS_SURVEY_FONT_FLAGS(X, Q)                                                                          \
    ORVALIS_SURVEY_FONT_FLAGS(X, R)                                                                          \
    X(HTML_PasswordType)                                                                                     \
    X(HTML_EmailMe)                                                                                          \
    X(HTML_Log)                                                                                              \
    X(HTML_ShowLink)                                                                                         \
    X(HTML_UseVNumber)                                                                                       \
    X(HTML_CGISubstitutionType)                                                                              \
    X(HTML_Slider_Style)                                                                                     \
    X(HTML_SecureCutter)                                                                                     \
    X(HTML_AllowCrossSite)

struct SurveySettings {
#define ORVALIS_SURVEY_TEXT_MEMBER(name) std::string name;
#define ORVALIS_SURVEY_FLAG_MEMBER(name) int16_t name = 0;
    ORVALIS_SURVEY_TEXT_SETTINGS(ORVALIS_SURVEY_TEXT_MEMBER)
    ORVALIS_SURVEY_FLAG_SETTINGS(ORVALIS_SURVEY_FLAG_MEMBER)
#undef ORVALIS_SURVEY_TEXT_MEMBER
#undef ORVALIS_SURVEY_FLAG_MEMBER

    // The single survey password, in clear while the study is open. It is
    // never written into the script or the settings file: the script's
    // Password= line holds kSurveyPasswordPlaceholder and the password itself
    // lives in the password store (SurveyPasswords.h).
    std::string HTML_Password;

    // Settings that only a script gives (kept in memory).
    std::string HTMLName;
    std::string Heading;
    std::string WebDomain;
    std::string DropDownDefault;
    std::string HelpText;
    std::string HelpFileName;
    std::string FootnoteURL;
    std::string LinkURL;
    std::string LinkText;
    int16_t RestartSeconds = 0;

    bool operator==(const SurveySettings&) const = default;
};

// The program's stored defaults: every setting the settings file keeps, the
// script-only ones empty (LinkText takes HTML_DefaultLinkText). The survey
// password is not taken from the program settings.
SurveySettings DefaultSurveySettings(const SettingsValues& program);

// What applying a line needs to know besides the settings.
struct ScriptSettingContext {
    // The hosting service's host name in clear (empty: none). A survey whose
    // WebFolderURL names it ignores the server keys.
    std::string HostingServer;
    // Where images named by BannerImage/Wallpaper/LoginBannerImage/
    // LoginWallpaper lines are copied (empty: not copied).
    std::string ProjectPath;
    // Style files received from others: the server keys (ActionTag,
    // StorageFolder, ScriptFolder, Perl, MailProgram, SMTPMailServer) are
    // skipped, since they end up in the server script.
    bool SkipServerKeys = false;
};

// The value of a script's Password= line when the password is in the store.
inline constexpr std::string_view kSurveyPasswordPlaceholder = "(kept in the password store)";

// 0 when the value is "No" in any case, else 1 (the empty value included).
int16_t YesNoValue(std::string_view value);
// The whole number at the start of the value (0 when none), rounded half to
// even, held within the 16-bit range.
int16_t WholeNumberValue(std::string_view value);

// Applies one "Key=Value" line; a line without "=" or with an unknown key
// changes nothing (but see the storage folder rule in the .cpp).
void ParseScriptSetting(SurveySettings& settings, std::string_view line,
                        const ScriptSettingContext& context = {});

// Applies every line of a settings text (lines ended by CR LF or LF; the last
// line counts even without a line end).
void ApplySettingsText(SurveySettings& settings, std::string_view text,
                       const ScriptSettingContext& context = {});

// Applies a style file; false with the reason when it cannot be read.
bool ReadStyleFile(SurveySettings& settings, const std::string& path, const ScriptSettingContext& context,
                   std::string* error = nullptr);

// Copies an image named by a setting into the project folder (the setting is
// trimmed in place); silent on failure.
void CopyToProjectFolder(std::string& path, const std::string& projectPath);

// The upper-case keys a script or style file may set, in the order the key
// table tests them (for the keyword help page and its test).
std::vector<std::string> KnownSettingKeys();
