#pragma once
// The rules behind the script panel, its editor box, the preview window and
// the keyword help window: which line was clicked and what its context menu
// offers, how a chosen file, colour or folder goes into the line, the study
// name rule, the Local/Online targets, the preview's page list and the help
// topics. The windows call these and show the result.

#include <string>
#include <string_view>
#include <vector>

// ---- the Internet Survey command ----------------------------------------------

// A study name may not hold a blank or one of !@#$%^&*()=+`{}[]:;'<>,?/\|
bool StudyNameAllowed(std::string_view studyName);
inline constexpr std::string_view kStudyNameMessage =
    "For Internet surveys, the codebook name cannot contain spaces or other special characters. Please save "
    "your codebook using an \"Internet friendly\" name (without spaces or special characters). Select "
    "\"File, "
    "Save Codebook\" and change the file name.";

// ---- the clicked line -----------------------------------------------------------

struct ScriptLine {
    size_t start = 0; // zero-based index of its first character
    size_t end = 0;   // one past its last character (before the line end)
    std::string text; // the line, or "Primary"/"Advanced"/"Survey" for a title line
};
// The line holding the character at `index` (zero-based) of the box text.
ScriptLine ScriptLineAt(std::string_view text, size_t index);

enum class SettingKind { None = 0, Image = 1, Wallpaper = 2, Color = 3, PasswordFile = 4, PrivateFolder = 5 };
struct SettingChoice {
    SettingKind kind = SettingKind::None;
    std::string caption = "Settings"; // of the context menu's setting item
};
// What "Setting" offers for the line: by the key up to its first "=" (in
// small letters, blanks count). The private folder only when the line names
// the hosting service (`hostingServer`, in clear) or the word "orvalis".
SettingChoice SettingChoiceFor(std::string_view lineText, std::string_view hostingServer);

// The keyword that "Help" opens the help page at: the line up to its first
// "=" (without one: up to the first blank), a leading "~ " dropped.
std::string HelpKeywordFor(std::string_view lineText);

// The value after the line's first "=", trimmed.
std::string SettingValueOf(std::string_view lineText);
// The line with its value replaced: the text up to and including the first
// "=" (the key as written) followed by the value.
std::string LineWithValue(std::string_view lineText, std::string_view value);

// An image chosen for an image line: appended after a ";" to a value that is
// not empty (one ";" only).
std::string AppendImageToValue(std::string_view value, std::string_view chosen);
// An image chosen with a dialog's banner button: the trimmed box text, or it
// with "; " and the name appended unless the name is already there (any case).
std::string AddToImageList(std::string_view boxText, std::string_view chosen);

// The web folder on the hosting service: "https://www." or "http://" (with
// "www." when the current value has it), the host, "/", the folder and "/".
std::string PrivateFolderValue(std::string_view currentValue, std::string_view host, std::string_view folder);

// ---- Local and Online -------------------------------------------------------------

struct BrowserTarget {
    bool ok = false;
    std::string error;  // why nothing opens
    std::string target; // a web address (Online) or a local path (Local)
    bool isWeb = false;
};
// Online: WebFolderURL (with one "/") + HTMLName + ".htm", only http or https.
// Local: the last generated page (or HTMLName_1.htm in the project folder);
// its folder unless `openPageItself`.
// `primarySection` is the script's primary settings text.
BrowserTarget MakeBrowserTarget(bool online, std::string_view primarySection, const std::string& studyName,
                                const std::string& projectPath, const std::string& lastPagePath,
                                bool openPageItself);
// Whether a web address may be handed to the desktop: http or https only.
bool IsWebAddress(std::string_view address);

// ---- preview window --------------------------------------------------------------

enum class PreviewKind { Login = 0, Survey = 1, Popup = 2, Help = 3 };
// The View menu's captions ("-" for a separator): Login (with a password
// method), Page 1..pages+1, Popup 1..n, Help 1..n.
std::vector<std::string> PreviewMenuCaptions(int passwordType, int pageCount, int popupCount, int helpCount);
struct PreviewPage {
    PreviewKind kind = PreviewKind::Survey;
    int number = 1;
};
// The page a menu caption stands for.
PreviewPage PreviewPageFor(std::string_view caption);
// The file (in the output folder) and the window caption of a page.
std::string PreviewFileName(const PreviewPage& page, std::string_view htmlName);
std::string PreviewCaption(const PreviewPage& page, std::string_view htmlName);

// ---- keyword help window -----------------------------------------------------------

struct HelpTopic {
    std::vector<std::string> menuPath; // captions, "&&" for one "&"
    std::string title;
    std::string anchor;
};
const std::vector<HelpTopic>& HelpTopics();
// The caption ("Help: " + topic, or "HTML Help") and the anchor (the topic in
// small letters; empty for the page's top).
std::string HelpCaptionFor(std::string_view topic);
std::string HelpAnchorFor(std::string_view topic);
// The survey creation keywords the help page explains (in small letters).
const std::vector<std::string>& SurveyCreationKeywords();
