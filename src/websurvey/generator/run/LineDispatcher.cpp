/*
 * Takes one survey creation line at a time and hands it to the writer for its kind, sharing page,
 * popup and rotation state through GenerationState. EvaluateLine tests the kinds in a fixed order:
 * popup marks, help-window and link keywords, blank lines, lines with an equals sign, and last the
 * question lines. The order matters because earlier steps shorten the text or return. Question
 * lines have their variable numbers extracted and checked against the codebook before a writer is
 * called, and some then add a group check script or an entry in a hidden rotation field that is
 * left open for the page end to close.
 */
#include "websurvey/generator/run/LineDispatcher.h"

#include <algorithm>
#include <cctype>

#include "base/AsciiCase.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "websurvey/generator/GenerationState.h"
#include "websurvey/generator/PageText.h"
#include "websurvey/generator/ScriptPreparation.h"
#include "websurvey/generator/run/RendererCalls.h"

namespace {

// Case counts, so a caller that wants to ignore it passes upper-cased text. A text shorter than
// the head gives false, because substr clamps its length.
bool StartsWith(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

// Cuts `keyword` from the end of the text; true when it was there.
bool CutTrailingKeyword(std::string& text, std::string_view keyword) {
    // Only the text's tail is lower-cased, so the keyword must be given in lower case. When it is
    // not found, the text stays untouched, trailing blanks included.
    std::string trimmed = RTrim(text);
    if (trimmed.size() < keyword.size() ||
        AsciiLowerCase(trimmed.substr(trimmed.size() - keyword.size())) != keyword) {
        return false;
    }
    text = RTrim(std::string_view(trimmed).substr(0, trimmed.size() - keyword.size()));
    return true;
}

// Puts a link's markup on the page, or glues it to the held-back block.
void PlaceLink(GenerationState& state, const std::string& markup, bool print) {
    // While a block is held back, the markup joins it whatever `print` says; `print` matters only
    // when nothing is pending.
    if (state.PendingHTML.empty()) {
        if (print) state.Print(markup);
    } else {
        state.PendingHTML += markup;
    }
}

// Clamps to the 16-bit range before the cast, because casting a double that does not fit an int is
// undefined. 40000 gives 32767, and 7.9 gives 7.
int ValInt(std::string_view text) {
    const double v = Val(text);
    return v > 32767 ? 32767 : (v < -32768 ? -32768 : static_cast<int>(v));
}

// The value attribute stays open so that later lines can append to it; EndHTML adds the closing
// quote and bracket.
std::string RotationFieldStart(std::string_view name) {
    return "<input type=\"hidden\" name=\"" + std::string(name) + "\" value=\"";
}

// The caller must have checked v, which indexes VarNames directly. A variable without a name, say
// number 12, is called V12.
std::string FieldName(const GenerationState& state, int v) {
    std::string name = state.Codebook.VarNames[static_cast<size_t>(v)];
    return name.empty() ? "V" + std::to_string(v) : name;
}

// Adds one question's variables to the page's field for its kind, creating the field on first use.
// With a negative RotateOption, that many variables at the end of a group are left out: variables
// 3 to 7 with option -1 add V3^^V4^^V5^^V6^^:: when unnamed. The :: ends a group, so several
// groups can share one field.
void AddRotationField(GenerationState& state, std::string& field, std::string_view fieldName, int lowVar,
                      int highVar, bool single) {
    if (state.RotateOption == 0) return;
    if (field.empty()) field = RotationFieldStart(fieldName);
    const int kept = state.RotateOption < 0 ? -state.RotateOption : 0;
    if (single) {
        field += FieldName(state, lowVar) + std::to_string(kept) + "^^";
        return;
    }
    for (int v = lowVar; v <= highVar - kept; ++v)
        field += FieldName(state, v) + "^^";
    field += "::";
}

// Appends the script stored for the variable to the page's script. The bounds test protects the
// array index; the line break is added either way.
void AddGroupCheck(GenerationState& state, int lowVar) {
    state.PageScript += "\r\n";
    if (lowVar >= 0 && lowVar < kGeneratorVariableSlots) {
        state.PageScript += state.GroupCheckScripts[static_cast<size_t>(lowVar)];
    }
}

// Guards the codebook lookups of the writers and of FieldName, so it must pass before either is
// called. With 20 variables, 18 to 20 passes, while 0, 18 to 21 and 18 to 17 each fail the run
// with a message quoting the line.
bool InRange(GenerationState& state, const std::string& line, int lowVar, int highVar) {
    const int count = state.Codebook.VarCount;
    if (lowVar < 1 || lowVar > count || highVar < lowVar || highVar > count) {
        state.Fail("The line \"" + line + "\" names variables that are not in the codebook (it has " +
                   std::to_string(count) + ").");
        return false;
    }
    return true;
}

} // namespace

void EvaluateLine(GenerationState& state, std::string& text) {
    const std::string upper = AsciiUpperCase(text);
    if (upper == "POPUP" || upper == "POPUPSTART" || upper == "POPUP START" || upper == "POPUP=START") {
        // A second opening mark inside an open popup starts nothing new: the
        // pre-scan reads it the same way, so pages and popups agree.
        state.InPopup = -1;
        return;
    }
    if (upper == "POPUP END" || upper == "POPUPEND" || upper == "POPUP=END") {
        state.InPopup = 0;
        return;
    }
    // On a survey page, lines between popup marks belong to the popup and are skipped. The marks
    // themselves are handled above, otherwise the end mark would be skipped too and InPopup would
    // never be cleared.
    if (state.CurrentPopup == 0 && state.InPopup != 0) return;

    if (AsciiLowerCase(text) == HelpWindowKeyword) {
        HelpWindow(state, text);
        PlaceLink(state, text, state.SettingsPass == 0);
        return;
    }
    // Reset for each line, whereas PageUsesHelpWindow is only ever set here, so one such object
    // marks the whole page.
    state.ObjectHasHelpWindow = 0;
    if (CutTrailingKeyword(text, HelpWindowKeyword)) {
        state.ObjectHasHelpWindow = -1;
        state.PageUsesHelpWindow = -1;
    }
    if (AsciiLowerCase(text) == LinkKeyword) {
        MakeLink(state, kInstructionsObject, text);
        PlaceLink(state, text, true);
        return;
    }
    // Cut after the help-window keyword, so a line carrying both must end with the help-window one
    // for both to be recognised.
    state.ObjectIsLink = CutTrailingKeyword(text, LinkKeyword);

    if (upper == "NEWPAGE") return;
    if (upper == "BLANKLINE") {
        BlankLine(state);
        return;
    }
    if (StartsWith(text, "-----")) return;

    // Any line with an equals sign is handled here and never reaches the question lines. Only the
    // first sign splits it, so a value may contain more of them.
    const size_t equals = text.find('=');
    if (equals != std::string::npos) {
        const std::string key = AsciiUpperCase(Trim(std::string_view(text).substr(0, equals)));
        const std::string value = Trim(std::string_view(text).substr(equals + 1));
        // The settings pass only records heading and banner; the page pass puts them on the page.
        // Keys not matched in the current pass go to ParseScriptSetting.
        if (state.SettingsPass != 0) {
            if (key == "HEADING") {
                state.PageHeading = value;
                state.Settings.Heading = value;
                return;
            }
            if (key == "BANNERIMAGE") {
                state.PageBannerImage = value;
                state.Settings.HTML_BannerImage = value;
                return;
            }
        } else {
            if (key == "IMAGE") return InsertBannerImage(state, value, 0);
            if (key == "TITLE") return Heading_Title_Text(state, kTitleObject, value);
            if (key == "TEXT") return Heading_Title_Text(state, kTextObject, value);
            if (key == "INSTRUCTIONS") return Instructions(state, value, 1);
            if (key == "QUESTION") return Instructions(state, value, 2);
            if (key == "HEADING") return Heading_Title_Text(state, kHeadingObject, value);
            if (key == "BANNERIMAGE") return InsertBannerImage(state, value, 1);
        }
        ScriptSettingContext context;
        context.HostingServer = state.HostingServer;
        context.ProjectPath = state.ProjectPath;
        ParseScriptSetting(state.Settings, text, context);
        return;
    }

    // Kept for the failure message, since the text is handed on to the extraction.
    const std::string line = text;
    std::string parameters;
    int lowVar = 0;
    int highVar = 0;
    int pos = 0;
    ExtractLowVarHighVar(state, text, parameters, lowVar, highVar, pos);
    // pos counts from 1. The test keeps substr from throwing when pos is 0 or beyond the end.
    const std::string_view fromPos = pos >= 1 && static_cast<size_t>(pos) <= text.size()
                                         ? std::string_view(text).substr(static_cast<size_t>(pos - 1))
                                         : std::string_view();
    if (StartsWith(text, "RADIO ")) {
        const size_t close = text.find(')');
        // The search starts at the closing parenthesis, so a hyphen within the parameters does not
        // turn a single question into a group.
        const bool group = text.find('-', close == std::string::npos ? 1 : close) != std::string::npos;
        if (!group) {
            if (!InRange(state, line, lowVar, lowVar)) return;
            CallRadio(state, parameters, lowVar);
            AddRotationField(state, state.RotateRadioField, "rotate_radio", lowVar, lowVar, true);
        } else {
            // A group line without a high variable is a group of one; there is nothing to rotate,
            // so no rotation field is added.
            if (highVar == 0) {
                highVar = lowVar;
                state.RotateOption = 0;
            }
            if (!InRange(state, line, lowVar, highVar)) return;
            CallRadioGroup(state, parameters, lowVar, highVar);
            AddRotationField(state, state.RotateRadioHorizontalField, "rotate_radio_horizontal", lowVar,
                             highVar, false);
        }
    } else if (StartsWith(upper, "TEXTBOX ")) {
        if (text.find('-') != std::string::npos) {
            if (highVar == 0) highVar = lowVar;
            if (!InRange(state, line, lowVar, highVar)) return;
            CallTextBoxGroup(state, lowVar, highVar, parameters);
        } else {
            lowVar = ValInt(fromPos);
            if (!InRange(state, line, lowVar, lowVar)) return;
            CallTextBox(state, lowVar, parameters);
        }
        AddGroupCheck(state, lowVar);
    } else if (StartsWith(upper, "SLIDER ")) {
        if (text.find('-') == std::string::npos) highVar = lowVar;
        if (!InRange(state, line, lowVar, highVar)) return;
        CallSlider(state, parameters, lowVar, highVar);
        AddGroupCheck(state, lowVar);
    } else if (StartsWith(upper, "DROPDOWN ")) {
        lowVar = ValInt(fromPos);
        if (highVar == 0) highVar = lowVar;
        if (!InRange(state, line, lowVar, highVar)) return;
        CallDropDown(state, lowVar, highVar, ValInt(parameters));
    } else if (StartsWith(upper, "LISTBOX ")) {
        lowVar = ValInt(fromPos);
        if (!InRange(state, line, lowVar, lowVar)) return;
        CallListBox(state, lowVar);
        AddGroupCheck(state, lowVar);
    } else if (StartsWith(upper, "CHECKBOX ")) {
        // highVar may be lower than lowVar here, so the larger one is checked, while the writer
        // still gets highVar as extracted.
        if (!InRange(state, line, lowVar, std::max(lowVar, highVar))) return;
        CallCheckBox(state, parameters, lowVar, highVar);
        AddGroupCheck(state, lowVar);
        AddRotationField(state, state.RotateCheckboxField, "rotate_checkbox", lowVar, highVar, false);
    }
}
