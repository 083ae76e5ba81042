/*
 * Turns the text of the script box and the captions of menus into plain answers for the windows,
 * keeping no state beyond two constant tables. A click is resolved by ScriptLineAt; the line's
 * text then goes to SettingChoiceFor, which decides what can be picked, and LineWithValue puts the
 * picked value back behind the key. MakeBrowserTarget reads the primary settings afresh on each
 * call and gives either a target or an error text. The preview functions run from menu caption to
 * PreviewPage to file name, so the caption wording and its parsing must change together.
 */
#include "websurvey/script/ScriptPanelRules.h"

#include <algorithm>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "websurvey/script/SurveyScript.h"

// An empty name passes, because the search finds nothing in it. Dots, hyphens and underscores are
// not in the set and pass as well.
bool StudyNameAllowed(std::string_view studyName) {
    return studyName.find_first_of(" !@#$%^&*()=+`{}[]:;'<>,?/\\|") == std::string_view::npos;
}

// Looks for the line end forwards from the index and for the line start backwards. In "Ab=1", CR,
// LF, "Cd=2", index 7 is the "d": the end becomes 10, the start 6 and the text "Cd=2".
ScriptLine ScriptLineAt(std::string_view text, size_t index) {
    ScriptLine line;
    // An index past the end is pulled back to the text size, so a caret behind the last character
    // still gives the last line.
    index = std::min(index, text.size());
    size_t end = text.find_first_of("\r\n", index);
    if (end == std::string_view::npos) end = text.size();
    size_t start = index;
    // The cast matters where char is signed: bytes from 128 up would count as negative there, and
    // the walk would stop at an accented letter.
    while (start > 0 && static_cast<unsigned char>(text[start - 1]) >= 32)
        --start;
    line.start = start;
    line.end = end;
    line.text = std::string(text.substr(start, end - start));
    // Only the text is swapped for the short word. The start and end still span the real title
    // line in the box, so their distance need not equal the length of the text.
    if (line.text.find(kPrimarySectionTitle) != std::string::npos) line.text = "Primary";
    if (line.text.find(kAdvancedSectionTitle) != std::string::npos) line.text = "Advanced";
    if (line.text.find(kCreationSectionTitle) != std::string::npos) line.text = "Survey";
    return line;
}

// A line without "=" keeps the default choice: kind None and the caption "Settings".
SettingChoice SettingChoiceFor(std::string_view lineText, std::string_view hostingServer) {
    SettingChoice choice;
    const size_t equals = lineText.find('=');
    if (equals == std::string_view::npos) return choice;
    // The key keeps its "=", so a comparison covers the whole key: "GColor=red" gives "gcolor=",
    // while "GColor =red" gives "gcolor =" and matches nothing.
    const std::string key = LowerCase(lineText.substr(0, equals + 1));
    auto any = [&](std::initializer_list<const char*> keys) {
        return std::any_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; });
    };
    if (any({"bannerimage=", "loginbannerimage=", "image=", "popupbannerimage="})) {
        choice = {SettingKind::Image, "Select Image"};
    } else if (any({"wallpaper=", "loginwallpaper="})) {
        choice = {SettingKind::Wallpaper, "Select Wallpaper"};
    } else if (any({"headingcolor=", "titlecolor=", "textcolor=", "footnotecolor=", "gcolor=", "gbgcolor=",
                    "gbordercolor=", "icolor=", "ibgcolor=", "ibordercolor=", "qcolor=", "qbgcolor=",
                    "qbordercolor=", "rcolor=", "rbgcolor=", "rbordercolor=", "rbarcolor=", "loginbgcolor=",
                    "loginwindowcolor="})) {
        choice = {SettingKind::Color, "Select Color"};
    } else if (key == "passwordfile=") {
        choice = {SettingKind::PasswordFile, "Select Password File"};
    } else if (key == "webfolderurl=") {
        const std::string line = LowerCase(lineText);
        const std::string host = LowerCase(hostingServer);
        // The test for an empty host is needed because searching for an empty string succeeds at
        // position 0, which would offer the private folder for every WebFolderURL line.
        if ((!host.empty() && line.find(host) != std::string::npos) ||
            line.find("orvalis") != std::string::npos)
            choice = {SettingKind::PrivateFolder, "Select Private Folder"};
    }
    return choice;
}

// "GColor=red" gives "GColor", "BlankLine 2" gives "BlankLine" and "~ Perl=x" gives "Perl". With
// neither "=" nor a blank, the end position is npos and the whole line is the keyword.
std::string HelpKeywordFor(std::string_view lineText) {
    std::string keyword;
    if (size_t equals = lineText.find('='); equals != std::string_view::npos) {
        keyword = std::string(lineText.substr(0, equals));
    } else {
        const size_t blank = lineText.find(' ');
        keyword = std::string(lineText.substr(0, blank));
    }
    if (keyword.rfind("~ ", 0) == 0) keyword = Trim(keyword.substr(2));
    return keyword;
}

// Further "=" signs belong to the value: "Heading=a=b" gives "a=b". A line without "=" gives the
// same empty result as a line with an empty value.
std::string SettingValueOf(std::string_view lineText) {
    const size_t equals = lineText.find('=');
    if (equals == std::string_view::npos) return {};
    return Trim(lineText.substr(equals + 1));
}

// The value goes in exactly as given, and blanks that stood after the "=" go away with the old
// value. A line without "=" comes back unchanged, so the new value is dropped there.
std::string LineWithValue(std::string_view lineText, std::string_view value) {
    const size_t equals = lineText.find('=');
    if (equals == std::string_view::npos) return std::string(lineText);
    return std::string(lineText.substr(0, equals + 1)) + std::string(value);
}

// Both "a.gif" and "a.gif;" become "a.gif;b.gif" when b.gif is chosen. Unlike AddToImageList, this
// neither trims nor looks for a name that is already there.
std::string AppendImageToValue(std::string_view value, std::string_view chosen) {
    std::string result(value);
    if (!result.empty() && result.back() != ';') result += ';';
    return result + std::string(chosen);
}

std::string AddToImageList(std::string_view boxText, std::string_view chosen) {
    // Trimming comes first so that a blank after the last ";" does not hide it: "a.gif; " plus
    // b.gif gives "a.gif; b.gif". The return for empty text also keeps back() below from being
    // called on an empty string.
    std::string text = Trim(boxText);
    if (text.empty()) return std::string(chosen);
    if (LowerCase(text).find(LowerCase(chosen)) != std::string::npos) return text;
    if (text.back() != ';') text += ';';
    return text + " " + std::string(chosen);
}

std::string PrivateFolderValue(std::string_view currentValue, std::string_view host,
                               std::string_view folder) {
    const std::string lower = LowerCase(currentValue);
    const bool secure = lower.rfind("https", 0) == 0;
    std::string value = secure ? "https://" : "http://";
    if (secure || lower.find("www.") != std::string::npos) value += "www.";
    return value + std::string(host) + "/" + std::string(folder) + "/";
}

bool IsWebAddress(std::string_view address) {
    const std::string lower = LowerCase(address);
    // The sizes 7 and 8 are the lengths of the two prefixes, so a bare scheme with nothing behind
    // it is refused.
    return (lower.rfind("http://", 0) == 0 && lower.size() > 7) ||
           (lower.rfind("https://", 0) == 0 && lower.size() > 8);
}

namespace {

// The value of "key=" in a section (first occurrence, any case, up to the
// line end), trimmed; false when the key is missing.
bool SectionValue(std::string_view section, std::string_view key, std::string& value) {
    // The search runs on the lower-case copy, so the key must be passed in small letters. The
    // value is cut from the original to keep its case, which relies on both strings having the
    // same length.
    const std::string lower = LowerCase(section);
    const size_t at = lower.find(key);
    if (at == std::string::npos) return false;
    const size_t start = at + key.size();
    size_t end = section.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = section.size();
    value = Trim(section.substr(start, end - start));
    return true;
}

} // namespace

// Callers must test ok first: after a refused web address, target and isWeb are already filled in
// although ok is still false.
BrowserTarget MakeBrowserTarget(bool online, std::string_view primarySection, const std::string& studyName,
                                const std::string& projectPath, const std::string& lastPagePath,
                                bool openPageItself) {
    BrowserTarget result;
    std::string htmlName;
    // The study name steps in only when the key is missing. A line "HTMLName=" with nothing behind
    // it leaves the name empty, which the local branch checks for later.
    if (!SectionValue(primarySection, "htmlname=", htmlName)) htmlName = studyName;
    std::string folderUrl;
    // This check comes before the split into online and local, so a missing WebFolderURL line
    // stops the local target too, although that target does not use the folder.
    if (!SectionValue(primarySection, "webfolderurl=", folderUrl)) {
        result.error = "WebFolderURL= is missing from the primary settings.";
        return result;
    }
    // An empty folder becomes "/", which keeps back() off an empty string. Online, the resulting
    // target then fails IsWebAddress and ends in the error text.
    if (folderUrl.empty() || folderUrl.back() != '/') folderUrl += '/';
    if (online) {
        result.target = folderUrl + htmlName + ".htm";
        result.isWeb = true;
        if (!IsWebAddress(result.target)) {
            result.error =
                "The survey's web address must begin with http:// or https://:\r\n\r\n" + result.target;
            return result;
        }
        result.ok = true;
        return result;
    }
    std::string target = lastPagePath;
    if (target.empty()) {
        if (htmlName.empty()) {
            result.error = "There is no generated survey to show yet.";
            return result;
        }
        // A name with a dot counts as a complete file name; otherwise the first page is meant, so
        // "study" becomes "study_1.htm", the same form PreviewFileName gives for page 1.
        target = htmlName.find('.') == std::string::npos ? htmlName + "_1.htm" : htmlName;
        // A name that already holds a drive colon or a slash is taken as a path and left alone.
        // Only a bare file name is placed in the project folder.
        if (target.find_first_of(":/\\") == std::string::npos) target = JoinPath(projectPath, target);
    }
    if (!openPageItself) target = ParentFolder(target);
    result.target = target;
    result.ok = true;
    return result;
}

// Separators are added together with their group, so an absent group leaves no stray line. With no
// password, one page, no popups and two help windows the list is Page 1, Page 2, "-", Help 1, Help
// 2.
std::vector<std::string> PreviewMenuCaptions(int passwordType, int pageCount, int popupCount, int helpCount) {
    std::vector<std::string> captions;
    if (passwordType > 0) {
        captions.emplace_back("Login");
        captions.emplace_back("-");
    }
    // The count is one less than the number of pages shown, so a count of 0 still lists Page 1.
    for (int i = 1; i <= pageCount + 1; ++i)
        captions.push_back("Page " + IntegerText(i));
    if (popupCount > 0) {
        captions.emplace_back("-");
        for (int i = 1; i <= popupCount; ++i)
            captions.push_back("Popup " + IntegerText(i));
    }
    if (helpCount > 0) {
        captions.emplace_back("-");
        for (int i = 1; i <= helpCount; ++i)
            captions.push_back("Help " + IntegerText(i));
    }
    return captions;
}

PreviewPage PreviewPageFor(std::string_view caption) {
    PreviewPage page;
    // Five characters skip "Page " and "Help "; for "Popup 3" the rest is " 3", so the number is
    // read past a leading blank. "Login" has exactly five characters and gets number 0, as does
    // the separator "-", which also keeps the default kind Survey.
    page.number = caption.size() > 5 ? static_cast<int>(Val(caption.substr(5))) : 0;
    if (caption == "Login")
        page.kind = PreviewKind::Login;
    else if (caption.find("Page") != std::string_view::npos)
        page.kind = PreviewKind::Survey;
    else if (caption.find("Popup") != std::string_view::npos)
        page.kind = PreviewKind::Popup;
    else if (caption.find("Help") != std::string_view::npos)
        page.kind = PreviewKind::Help;
    return page;
}

// The login page has the bare name and ignores the number. That is also the name MakeBrowserTarget
// builds for the online address, so the two must stay in step.
std::string PreviewFileName(const PreviewPage& page, std::string_view htmlName) {
    const std::string name(htmlName);
    const std::string n = IntegerText(page.number);
    switch (page.kind) {
    case PreviewKind::Login:
        return name + ".htm";
    case PreviewKind::Survey:
        return name + "_" + n + ".htm";
    case PreviewKind::Popup:
        return name + "_popup" + n + ".htm";
    case PreviewKind::Help:
        return name + "_help" + n + ".htm";
    }
    // Reached only if kind holds a number outside the enumeration, and then treated like the login
    // page.
    return name + ".htm";
}

std::string PreviewCaption(const PreviewPage& page, std::string_view htmlName) {
    return "Preview: " + PreviewFileName(page, htmlName);
}

// The table is built on the first call and lives until the program ends, so callers may keep
// references to its entries. The entry with the caption "-" is a separator with empty title and
// anchor, and has to be skipped when looking for a page to open.
const std::vector<HelpTopic>& HelpTopics() {
    static const std::vector<HelpTopic> topics = {
        {{"Basic Procedure"}, "Basic Procedure", "basicprocedure"},
        {{"Primary Settings"}, "Primary Settings", "primarysettings"},
        {{"Advanced Settings", "Header && Footer"}, "Header & Footer", "headerfooter"},
        {{"Advanced Settings", "Finish && Popups"}, "Finish & Popups", "finishpopups"},
        {{"Advanced Settings", "Control"}, "Control", "control"},
        {{"Advanced Settings", "Attributes", "Global"}, "Global Attributes", "globalattributes"},
        {{"Advanced Settings", "Attributes", "Heading"}, "Heading Attributes", "headingattributes"},
        {{"Advanced Settings", "Attributes", "Title"}, "Title Attributes", "titleattributes"},
        {{"Advanced Settings", "Attributes", "Text"}, "Text Attributes", "textattributes"},
        {{"Advanced Settings", "Attributes", "Footnote"}, "Footnote Attributes", "footnoteattributes"},
        {{"Advanced Settings", "Attributes", "Instructions"},
         "Instructions Attributes",
         "instructionsattributes"},
        {{"Advanced Settings", "Attributes", "Questions"}, "Question Attributes", "questionattributes"},
        {{"Advanced Settings", "Attributes", "Response Choices"},
         "Response Attributes",
         "responseattributes"},
        {{"Advanced Settings", "Passwords", "Server && control"},
         "Passwords - Server & Control",
         "passwordsservercontrol"},
        {{"Advanced Settings", "Passwords", "Colors"}, "Passwords - Colors", "passwordscolors"},
        {{"Advanced Settings", "Passwords", "Single Password Method"},
         "Passwords - Single",
         "passwordssingle"},
        {{"Advanced Settings", "Passwords", "Multiple Passwords Method"},
         "Passwords - Multiple",
         "passwordsmultiple"},
        {{"Advanced Settings", "Server Override"}, "Server Override", "serveroverride"},
        {{"Survey Creation", "Text", "Heading"}, "Heading", "heading"},
        {{"Survey Creation", "Text", "Title"}, "Title", "title"},
        {{"Survey Creation", "Text", "Text"}, "Text", "text"},
        {{"Survey Creation", "Text", "Footnote"}, "FootnoteText", "footnotetext"},
        {{"Survey Creation", "Text", "Instructions"}, "Instructions", "instructions"},
        {{"Survey Creation", "Text", "Question"}, "Question", "question"},
        {{"Survey Creation", "Text", "-"}, "", ""},
        {{"Survey Creation", "Text", "Imbeddiing HTML Tags"}, "HTMLTags", "htmltags"},
        {{"Survey Creation", "Objects", "Radio"}, "Radio", "radio"},
        {{"Survey Creation", "Objects", "Radio Group"}, "Radio Group", "radiogroup"},
        {{"Survey Creation", "Objects", "TextBox"}, "TextBox", "textbox"},
        {{"Survey Creation", "Objects", "TextBox Group"}, "TextBox Group", "textboxgroup"},
        {{"Survey Creation", "Objects", "CheckBox"}, "CheckBox", "checkbox"},
        {{"Survey Creation", "Objects", "DropDown"}, "DropDown", "dropdown"},
        {{"Survey Creation", "Objects", "ListBox"}, "ListBox", "listbox"},
        {{"Survey Creation", "Spacing && Pagination"}, "Spacing & Pagination", "spacingpagination"},
        {{"Survey Creation", "Images && Links"}, "Images & Links", "imageslinks"},
        {{"Survey Creation", "Help Windows"}, "Help Windows", "helpwindows"},
        {{"Survey Creation", "Popup Windows"}, "Popup Windows", "popupwindows"},
        {{"Survey Creation", "Piping"}, "Piping", "piping"},
    };
    return topics;
}

std::string HelpCaptionFor(std::string_view topic) {
    return topic.empty() ? std::string("HTML Help") : "Help: " + std::string(topic);
}

// Only the case changes, which suits one-word keywords: "GColor" gives "gcolor". Titles such as
// "Radio Group" would keep their blank, so the entries of HelpTopics carry their own anchors.
std::string HelpAnchorFor(std::string_view topic) {
    return LowerCase(topic);
}

// The words are stored in small letters, so a word taken from a script must be lowered before it
// is compared with them.
const std::vector<std::string>& SurveyCreationKeywords() {
    static const std::vector<std::string> keywords = {
        "heading",    "title",     "text",         "footnotetext", "instructions", "question",  "image",
        "link",       "blankline", "newpage",      "popup",        "popupstart",   "popupend",  "radio",
        "radiogroup", "textbox",   "textboxgroup", "checkbox",     "dropdown",     "listbox",   "slider",
        "sum",        "rank",      "atleast",      "upto",         "exactly",      "helpwindow"};
    return keywords;
}
