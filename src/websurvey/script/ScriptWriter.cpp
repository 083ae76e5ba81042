/*
 * Writes survey settings out as "Key=value" script text, either as fresh sections or into sections
 * that already exist. AdvancedGroups is the central table: it pairs each key with a function that
 * reads its value from the settings, and both MakeAdvancedSettings and FixScript draw on it.
 * MakeAdvancedSettings prints the table from top to bottom, while FixScript walks its own key list
 * and hands each value to ChangeScriptSetting, which edits one line in place. MakeStyleFileText
 * starts from a fresh advanced section and resets the lines about restart and passwords. A new key
 * therefore needs an entry in the table and one in the list of FixScript.
 */
#include "websurvey/script/ScriptWriter.h"

#include <functional>
#include <vector>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/TextHelpers.h"
#include "websurvey/script/SurveyScript.h"
#include "websurvey/script/SurveySettings.h"

// Any value other than 0 counts as yes, so a flag stored as -1 gives "Yes" just as 1 does.
std::string FormatYesNo(int flag) {
    return flag != 0 ? "Yes" : "No";
}

// Opening tags are appended and closing tags put in front, so the pairs nest properly: with all
// three flags set, open runs bold, italics, underline and close runs underline, italics, bold.
// Both strings are cleared first, so they must be two different strings and lose what they held.
void BuildStyleTags(int bold, int underline, int italics, std::string& open, std::string& close) {
    open.clear();
    close.clear();
    if (bold != 0) {
        open += "<b>";
        close = "</b>" + close;
    }
    if (italics != 0) {
        open += "<i>";
        close = "</i>" + close;
    }
    if (underline != 0) {
        open += "<u>";
        close = "</u>" + close;
    }
}

namespace {

using S = SurveySettings;
using ValueOf = std::function<std::string(const S&)>;

// One line of the script. An empty key stands for a blank line, and an empty value function for a
// key with nothing after its "=", so the function must be tested before it is called.
struct Item {
    std::string key;
    ValueOf value;
};

// Holds on to which member to read, not to its value. The table can thus be built without any
// settings at hand, and the value is read when the function is called with them.
ValueOf Text(std::string S::*member) {
    return [member](const S& s) { return s.*member; };
}
ValueOf Flag(int16_t S::*member) {
    return [member](const S& s) { return FormatYesNo(s.*member); };
}
ValueOf Whole(int16_t S::*member) {
    return [member](const S& s) { return IntegerText(s.*member); };
}
// Uses the stored code as a zero-based index into the words. With "Left", "Top", "Right",
// "Bottom", code 2 gives "Right", while -1 or 4 gives an empty value. The order of the words is
// therefore part of the meaning of the stored number. The list is copied into the function, but
// its pointers are not, so it should be given string literals.
ValueOf Words(int16_t S::*member, std::vector<const char*> words) {
    return [member, words](const S& s) {
        const int v = s.*member;
        return std::string(v >= 0 && v < static_cast<int>(words.size()) ? words[static_cast<size_t>(v)] : "");
    };
}

// The password itself does not go into the line. A fixed placeholder shows that one is set, and an
// empty value shows that there is none.
std::string PasswordLineValue(const S& s) {
    return s.HTML_Password.empty() ? std::string() : std::string(kSurveyPasswordPlaceholder);
}

// Adds the seven font lines that the attribute groups share, with the prefix in front of each key.
// FixScript builds the same keys from its own lists, so a renamed ending must be changed there as
// well.
void FontItems(std::vector<Item>& items, const std::string& prefix, std::string S::*face,
               std::string S::*size, int16_t S::*bold, int16_t S::*underline, int16_t S::*italics,
               std::string S::*justification, std::string S::*color) {
    items.push_back({prefix + "FontFace", Text(face)});
    items.push_back({prefix + "FontSize", Text(size)});
    items.push_back({prefix + "Bold", Flag(bold)});
    items.push_back({prefix + "Underline", Flag(underline)});
    items.push_back({prefix + "Italics", Flag(italics)});
    items.push_back({prefix + "Justification", Text(justification)});
    items.push_back({prefix + "Color", Text(color)});
}

// P is the prefix of the key in the script and F the part pasted into the member names: with
// "Footnote" and Footnote, the key FootnoteBold reads HTML_Footnote_Bold.
#define ORVALIS_FONT_ITEMS(items, P, F)                                                                      \
    FontItems(items, P, &S::HTML_##F##_FontFace, &S::HTML_##F##_FontSize, &S::HTML_##F##_Bold,               \
              &S::HTML_##F##_Underline, &S::HTML_##F##_Italics, &S::HTML_##F##_Justification,                \
              &S::HTML_##F##_Color)
// P has to be a string literal here, because it is joined to the endings at compile time, as in
// "Q" and "BgColor" giving "QBgColor". The macro expands to several statements, so under an if or
// a loop it needs braces. It adds six table lines after the seven font lines.
#define ORVALIS_TABLE_ITEMS(items, P, F)                                                                     \
    ORVALIS_FONT_ITEMS(items, P, F);                                                                         \
    items.push_back({P "BgColor", Text(&S::HTML_##F##_Bgcolor)});                                            \
    items.push_back({P "Border", Text(&S::HTML_##F##_Border)});                                              \
    items.push_back({P "Cellpadding", Text(&S::HTML_##F##_Cellpadding)});                                    \
    items.push_back({P "Cellspacing", Text(&S::HTML_##F##_Cellspacing)});                                    \
    items.push_back({P "Width", Text(&S::HTML_##F##_Width)});                                                \
    items.push_back({P "BorderColor", Text(&S::HTML_##F##_BorderColor)})

// A heading line and the lines below it, kept in the order in which MakeAdvancedSettings prints
// them.
struct Group {
    std::string heading;
    std::vector<Item> items;
};

const ValueOf kRadioPosition = [](const S& s) {
    return std::string(s.HTML_RadioTextPosition != 0 ? "Right" : "Left");
};
// Nonzero means "Left" here, whereas in the radio position above nonzero means "Right", so the two
// cannot share one function.
const ValueOf kLargeBoxPosition = [](const S& s) {
    return std::string(s.HTML_LargeTextBoxPosition != 0 ? "Left" : "Center");
};

// The advanced section's groups as a new script has them (the fixed lines
// "RestartSeconds=0" and "PasswordType=None" hold fixed values).
std::vector<Group> AdvancedGroups() {
    // The list is built anew on each call and returned by value. A caller that keeps pointers to
    // its items, as FixScript does through FindItem, must keep its own copy alive for as long.
    std::vector<Group> groups;
    groups.push_back({"----- Header & Footer -----",
                      {{"RepeatBannerImage", Flag(&S::HTML_RepeatBannerImage)},
                       {"RepeatHeading", Flag(&S::HTML_RepeatHeading)},
                       {"PageNumbers", Flag(&S::HTML_PageNumbers)},
                       {"ContinueButtonText", Text(&S::HTML_ContinueButton)},
                       {"SubmitButtonText", Text(&S::HTML_EndButton)},
                       {"ProgressBar", Flag(&S::HTML_ProgressBar)},
                       {"FootnoteText", Text(&S::HTML_FootnoteText)},
                       {"FootnoteURL", Text(&S::FootnoteURL)}}});
    groups.push_back({"----- Finish & Popups -----",
                      {{"Thanks", Text(&S::HTML_Thanks)},
                       {"Closed", Text(&S::HTML_ClosedText)},
                       {"HelpWindowWidth", Whole(&S::HTML_HelpWindowWidth)},
                       {"HelpWindowHeight", Whole(&S::HTML_HelpWindowHeight)},
                       {"HelpLinkText", Text(&S::HTML_HelpLinkText)},
                       {"LinkText", Text(&S::HTML_DefaultLinkText)},
                       {"PopupBannerImage", Flag(&S::HTML_PopupBannerImage)},
                       {"PopupFullScreen", Flag(&S::HTML_PopupFullScreen)}}});
    // RestartSeconds ignores the settings here, so a new script starts with 0. FixScript does not
    // take this entry's value but writes the number from the settings.
    groups.push_back(
        {"----- Control -----",
         {{"Method", Text(&S::HTML_Method)},
          {"Email", Text(&S::HTML_EMail)},
          {"RestartSeconds", [](const S&) { return std::string("0"); }},
          {"MaximizeWindow", Flag(&S::HTML_Maximize)},
          {"BreakFrame", Flag(&S::HTML_BreakFrame)},
          {"AutoAdvance", Flag(&S::HTML_AutoAdvance)},
          {"BranchDelay", Flag(&S::HTML_BranchDelay)},
          {"Cache", Flag(&S::HTML_Cache)},
          {"Index", Flag(&S::HTML_Index)},
          {"ForceLoaderSubmit", Flag(&S::HTML_ForceLoaderSubmit)},
          {"ExtraTallBlankline", Flag(&S::HTML_ExtraTallBlankline)},
          {"RadioTextPosition", kRadioPosition},
          {"TextBoxTextPosition", Words(&S::HTML_TextBoxTextPosition, {"Left", "Top", "Right", "Bottom"})},
          {"LargeTextBoxPosition", kLargeBoxPosition},
          {"LargeTextBoxProgressBar", Flag(&S::HTML_LargeTextBoxProgressBar)}}});
    groups.push_back({"----- Global Attributes -----",
                      {{"GJustification", Text(&S::HTML_G_Justification)},
                       {"GColor", Text(&S::HTML_G_Color)},
                       {"GBgColor", Text(&S::HTML_G_Bgcolor)},
                       {"GBorder", Text(&S::HTML_G_Border)},
                       {"GCellpadding", Text(&S::HTML_G_Cellpadding)},
                       {"GCellspacing", Text(&S::HTML_G_Cellspacing)},
                       {"GWidth", Text(&S::HTML_G_Width)},
                       {"GBorderColor", Text(&S::HTML_G_BorderColor)},
                       {"Wallpaper", Text(&S::HTML_Wallpaper)}}});
    // The font and table groups are filled as named variables first, because the macros append to
    // an existing item list; the finished group is then copied into the result.
    Group heading{"----- Heading Attributes -----", {}};
    ORVALIS_FONT_ITEMS(heading.items, "Heading", Heading);
    groups.push_back(heading);
    Group title{"----- Title Attributes -----", {}};
    ORVALIS_FONT_ITEMS(title.items, "Title", Title);
    groups.push_back(title);
    Group text{"----- Text Attributes -----", {}};
    ORVALIS_FONT_ITEMS(text.items, "Text", Text);
    groups.push_back(text);
    Group footnote{"----- Footnote Attributes -----", {}};
    ORVALIS_FONT_ITEMS(footnote.items, "Footnote", Footnote);
    groups.push_back(footnote);
    Group instructions{"----- Instruction Attributes -----", {}};
    ORVALIS_TABLE_ITEMS(instructions.items, "I", I);
    groups.push_back(instructions);
    Group questions{"----- Question Attributes -----", {}};
    ORVALIS_TABLE_ITEMS(questions.items, "Q", Q);
    groups.push_back(questions);
    Group responses{"----- Response Attributes -----", {}};
    ORVALIS_TABLE_ITEMS(responses.items, "R", R);
    // Only the responses have a bar color, so this line is added by hand after the shared table
    // lines.
    responses.items.push_back({"RBarColor", Text(&S::HTML_Bar_Color)});
    groups.push_back(responses);
    // PasswordType is fixed to "None" for a new script, while FixScript puts in the word for the
    // stored method. EmailMe and KeepLog share one word order, so code 3 means "Both" in either.
    groups.push_back({"----- Passwords -----",
                      {{"PasswordType", [](const S&) { return std::string("None"); }},
                       {"", nullptr}, // an empty line
                       {"LoginBannerImage", Text(&S::HTML_LoginBannerImage)},
                       {"LoginBGColor", Text(&S::HTML_LoginBGColor)},
                       {"LoginWallpaper", Text(&S::HTML_LoginWallpaper)},
                       {"LoginWindowColor", Text(&S::HTML_LoginWindowColor)},
                       {"EmailMe", Words(&S::HTML_EmailMe, {"No", "Valid", "Invalid", "Both"})},
                       {"KeepLog", Words(&S::HTML_Log, {"No", "Valid", "Invalid", "Both"})},
                       {"ShowLink", Flag(&S::HTML_ShowLink)},
                       {"LoginText", Text(&S::HTML_LoginText)},
                       {"PasswordText", Text(&S::HTML_PasswordText)},
                       {"LoginButtonText", Text(&S::HTML_LoginButtonText)},
                       {"FailText", Text(&S::HTML_FailText)},
                       {"FailButtonText", Text(&S::HTML_FailButtonText)}}});
    groups.push_back({"----- Single password method -----", {{"Password", PasswordLineValue}}});
    groups.push_back({"----- Multiple passwords method -----",
                      {{"PasswordFile", Text(&S::HTML_PasswordFile)},
                       {"PasswordField", Text(&S::HTML_PasswordField)},
                       {"IDField", Text(&S::HTML_IDField)}}});
    // These keys have no value function, so a new script gets lines such as "~ Perl=" with nothing
    // behind them. FixScript does not list them, which leaves values typed into an existing script
    // as they are.
    groups.push_back({"----- Server Overrides -----",
                      {{"~ ActionTag", nullptr},
                       {"~ ScriptFolder", nullptr},
                       {"~ StorageFolder", nullptr},
                       {"~ Perl", nullptr},
                       {"~ MailProgram", nullptr}}});
    return groups;
}

// Code 0 and unknown codes share the default branch. Its word depends on the caller: MakePrimary
// asks for "No" and the items for FixScript ask for "None".
std::string CookieWord(int code, bool primary) {
    switch (code) {
    case 1:
        return "ID";
    case 2:
        return "Partial";
    case 3:
        return "Full";
    default:
        return primary ? "No" : "None";
    }
}

// The primary section's lines in the order FixScript writes them.
std::vector<Item> PrimaryFixItems() {
    // Holds the same keys as MakePrimary in another order. The order shows only when lines are
    // missing, since ChangeScriptSetting appends those one after another. IPControl is "Yes" for
    // exactly 1, unlike the Flag entries, where any nonzero value counts.
    return {{"HTMLName", Text(&S::HTMLName)},
            {"BannerImage", Text(&S::HTML_BannerImage)},
            {"Heading", Text(&S::Heading)},
            {"FinishURL", Text(&S::HTML_FinishURL)},
            {"FinishText", Text(&S::HTML_FinishText)},
            {"Cookie", [](const S& s) { return CookieWord(s.HTML_GiveCookie, false); }},
            {"IPControl", [](const S& s) { return FormatYesNo(s.HTML_IPControl == 1); }},
            {"WebFolderURL", Text(&S::HTML_WebFolderURL)}};
}

// The comparison is exact, including case, and the first match wins. The result points into the
// groups passed in and is null for an unknown key.
const Item* FindItem(const std::vector<Group>& groups, std::string_view key) {
    for (const Group& g : groups)
        for (const Item& item : g.items)
            if (item.key == key) return &item;
    return nullptr;
}

} // namespace

// Writes a complete section and ignores any text the script already has; existing text is edited
// by FixScript instead. The blank after "FinishURL=" is not part of the value, and FixScript
// removes it, because it replaces everything behind the "=".
std::string MakePrimary(const SurveySettings& s) {
    std::string t = SectionTitleLine(kPrimarySectionTitle) + "\r\n\r\n";
    t += "HTMLName=" + s.HTMLName + "\r\n";
    t += "BannerImage=" + s.HTML_BannerImage + "\r\n";
    t += "Heading=" + s.Heading + "\r\n";
    t += "FinishText=" + s.HTML_FinishText + "\r\n";
    t += "FinishURL= " + s.HTML_FinishURL + "\r\n";
    t += "Cookie=" + CookieWord(s.HTML_GiveCookie, true) + "\r\n";
    t += "IPControl=" + FormatYesNo(s.HTML_IPControl == 1) + "\r\n";
    t += "WebFolderURL=" + s.HTML_WebFolderURL + "\r\n";
    t += "\r\n";
    return t;
}

std::string MakeAdvancedSettings(const SurveySettings& s) {
    std::string t = SectionTitleLine(kAdvancedSectionTitle) + "\r\n\r\n";
    for (const Group& group : AdvancedGroups()) {
        t += group.heading + "\r\n\r\n";
        for (const Item& item : group.items) {
            // Must come before the general case, which would otherwise write a lone "=" for the
            // item that stands for a blank line.
            if (item.key.empty()) {
                t += "\r\n";
                continue;
            }
            // Calling an empty function object would throw, so keys without a value function are
            // written with nothing after the "=".
            t += item.key + "=" + (item.value ? item.value(s) : std::string()) + "\r\n";
        }
        t += "\r\n";
    }
    return t;
}

// Changes the value of one line and leaves the key as typed, the other lines and their order
// alone. If the key occurs on several lines, only the first is changed. The value should hold no
// line break, since it would split the line.
void ChangeScriptSetting(std::string& section, std::string_view key, std::string_view value) {
    const std::string lower = LowerCase(section);
    // The "=" belongs to the search text, so that "Password" does not stop at "PasswordFile=".
    const std::string search = LowerCase(key) + "=";
    size_t at = lower.find(search);
    while (at != std::string::npos) {
        // A match counts only at the start of a line, that is after CR LF or at the very beginning
        // of the section. Looking for "heading=" also hits the end of "RepeatHeading=", but the
        // two characters before that hit are "at", so the search goes on. Positions 0 and 1 are
        // accepted first because there are no two characters in front of them to compare.
        if (at <= 1 || (at >= 2 && lower.compare(at - 2, 2, "\r\n") == 0)) break;
        at = lower.find(search, at + 1);
    }
    // A missing key is not an error: the line is added at the end of the section under a note, so
    // the script is complete afterwards. A second call finds the added line and replaces its
    // value.
    if (at == std::string::npos) {
        section += "\r\n* The next line was missing from the script\r\n" + std::string(key) + "=" +
                   std::string(value) + "\r\n";
        return;
    }
    // The position was found in the lower-case copy but is used in the original, which holds only
    // while both have the same length. With no line end behind the value, it runs to the end of
    // the section.
    const size_t valueStart = at + search.size();
    size_t valueEnd = section.find("\r\n", valueStart);
    if (valueEnd == std::string::npos) valueEnd = section.size();
    section.replace(valueStart, valueEnd - valueStart, value);
}

// Brings the primary and advanced sections in line with the settings without rebuilding them, so
// notes and lines with other keys stay in place.
void FixScript(ScriptSections& sections, const SurveySettings& s) {
    for (const Item& item : PrimaryFixItems())
        ChangeScriptSetting(sections.Primary, item.key, item.value(s));

    // Must stay alive through the loop at the end, because FindItem returns pointers into it.
    const std::vector<Group> groups = AdvancedGroups();
    // For lines that exist, this order has no effect, since they are changed where they stand. It
    // decides only the order in which missing lines are appended.
    std::vector<std::string> order = {"RepeatBannerImage",
                                      "RepeatHeading",
                                      "PageNumbers",
                                      "ContinueButtonText",
                                      "SubmitButtonText",
                                      "ProgressBar",
                                      "FootnoteText",
                                      "FootnoteURL",
                                      "Thanks",
                                      "Closed",
                                      "HelpWindowWidth",
                                      "HelpWindowHeight",
                                      "HelpLinkText",
                                      "LinkText",
                                      "PopupFullScreen",
                                      "PopupBannerImage",
                                      "Method",
                                      "Email",
                                      "MaximizeWindow",
                                      "RestartSeconds",
                                      "BreakFrame",
                                      "AutoAdvance",
                                      "BranchDelay",
                                      "Cache",
                                      "Index",
                                      "ForceLoaderSubmit",
                                      "ExtraTallBlankline",
                                      "RadioTextPosition",
                                      "TextBoxTextPosition",
                                      "LargeTextBoxPosition",
                                      "LargeTextBoxProgressBar"};
    // Joins family and attribute to full keys, such as "Title" and "Bold" to "TitleBold". The
    // result must match a key in AdvancedGroups letter for letter, because a key without an item
    // there gets an empty value and so wipes what the line held.
    for (const char* family : {"Heading", "Title", "Text", "Footnote"})
        for (const char* attribute :
             {"FontFace", "FontSize", "Bold", "Underline", "Italics", "Justification", "Color"})
            order.push_back(std::string(family) + attribute);
    for (const char* attribute : {"GJustification", "GColor", "GBgColor", "GBorder", "GCellpadding",
                                  "GCellspacing", "GWidth", "GBorderColor"})
        order.emplace_back(attribute);
    order.emplace_back("Wallpaper");
    for (const char* family : {"I", "Q", "R"})
        for (const char* attribute :
             {"FontFace", "FontSize", "Bold", "Underline", "Italics", "Justification", "Color", "BgColor",
              "Border", "Cellpadding", "Cellspacing", "Width", "BorderColor"})
            order.push_back(std::string(family) + attribute);
    for (const char* key :
         {"RBarColor", "PasswordType", "EmailMe", "KeepLog", "ShowLink", "LoginBannerImage", "LoginBGColor",
          "LoginWallpaper", "LoginWindowColor", "LoginText", "PasswordText", "LoginButtonText", "FailText",
          "FailButtonText", "Password", "PasswordFile", "PasswordField", "IDField"})
        order.emplace_back(key);

    for (const std::string& key : order) {
        std::string value;
        // These two keys are handled before the table lookup because the table holds fixed values
        // for new scripts. An existing script needs the real ones: the stored number of seconds,
        // and for password type 1 the word "Single".
        if (key == "RestartSeconds") {
            value = IntegerText(s.RestartSeconds);
        } else if (key == "PasswordType") {
            value = Words(&S::HTML_PasswordType, {"None", "Single", "Multiple"})(s);
        } else if (const Item* item = FindItem(groups, key); item && item->value) {
            value = item->value(s);
        }
        ChangeScriptSetting(sections.Advanced, key, value);
    }
}

// Builds the text from the settings rather than from an existing script, so hand-made changes in a
// script do not reach the style file.
std::string MakeStyleFileText(const SurveySettings& settings) {
    std::string text = MakeAdvancedSettings(settings);
    // RestartSeconds and PasswordType already have these values in a fresh section; setting them
    // again keeps the style file independent of what AdvancedGroups writes. The password lines do
    // take their values from the settings and are reset so that one study's access data does not
    // travel with its style. IDField is reset to "0", not to an empty value.
    ReplaceLineValue(text, "restartseconds=", "0");
    ReplaceLineValue(text, "passwordtype=", "None");
    ReplaceLineValue(text, "password=", "");
    ReplaceLineValue(text, "passwordfile=", "");
    ReplaceLineValue(text, "passwordfield=", "");
    ReplaceLineValue(text, "idfield=", "0");
    return text + "\r\n";
}
