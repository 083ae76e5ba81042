/*
 * Supplies the shared parts of a question: the table around it, its choices, its field name and
 * the tests for "other" text variables. ParseValLabel and BeginTable hand results over through the
 * shared state, in the value-label tables and the response indent and font tags, so each call
 * replaces what an earlier question left there. BeginTable leaves its tags open for the response
 * markup, and EndTable must follow to close them. Errors go to state.Fail, and callers have to
 * look at the result or at state.Failed.
 */
#include "websurvey/generator/questions/QuestionFrame.h"

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "websurvey/generator/GenerationState.h"
#include "websurvey/generator/PageText.h"
#include "websurvey/script/ScriptWriter.h"

namespace {

constexpr std::string_view Q = "\"";

// The number of a cell-padding setting: empty counts as 0; anything but a
// plain number is refused.
bool PaddingCount(std::string_view text, int& count) {
    const std::string_view trimmed = TrimBlanks(text);
    count = 0;
    if (trimmed.empty()) return true;
    // A sign is accepted only in front. A lone "+" or "." has no digit and is refused, as is
    // "12px".
    size_t start = trimmed[0] == '-' || trimmed[0] == '+' ? 1 : 0;
    bool digits = false;
    for (size_t i = start; i < trimmed.size(); ++i) {
        if (IsDigit(trimmed[i])) {
            digits = true;
        } else if (trimmed[i] != '.') {
            return false;
        }
    }
    if (!digits) return false;
    const double value = Val(trimmed);
    // Rounded as the runtime rounds a loop bound; a padding of thousands of
    // blanks is nonsense but harmless.
    count = value <= 0 ? 0 : static_cast<int>(std::min(1000.0, value + 0.5));
    return true;
}

} // namespace

int ParseValLabel(GenerationState& state, int varNumber) {
    std::string rest;
    if (varNumber >= 0 && varNumber < kCodebookTableSize) {
        rest = state.Codebook.VarResponses[static_cast<size_t>(varNumber)];
    }
    // The next free entry, so n - 1 labels are stored at any time. For "1=Yes^^2=No;x^^" the loop
    // stores "1"/"Yes" and "2"/"No" and the result is 2.
    int n = 1;
    for (size_t marker = rest.find(LineBreakMarker); marker != std::string::npos;
         marker = rest.find(LineBreakMarker)) {
        std::string entry = rest.substr(0, marker);
        if (entry.find('=') == std::string::npos) entry.clear();
        rest.erase(0, marker + LineBreakMarker.size());
        if (IsAllBlanks(entry)) continue;
        if (const size_t semicolon = entry.find(';'); semicolon != std::string::npos) {
            entry.erase(semicolon);
        }
        // Tested again because cutting at the ";" can remove the only "=", as in "a;b=c".
        if (IsAllBlanks(entry) || entry.find('=') == std::string::npos) continue;
        // Tested before the write. The last label can land in entry kMaxValueLabels - 1 and the
        // clearing after the loop can reach entry kMaxValueLabels, so the tables need that entry
        // too.
        if (n > kMaxValueLabels - 1) {
            state.Fail("Error in script. Variable " + FieldName(state, varNumber) + " has more than " +
                       IntegerText(kMaxValueLabels - 1) + " value labels.");
            state.ValueLabelCount = 0;
            return 0;
        }
        const std::string e = Trim(entry);
        // Only the first "=" divides: "3=a=b" has the code "3" and the label "a=b".
        const size_t equals = e.find('=');
        state.ValueLabelCodes[static_cast<size_t>(n)] = e.substr(0, equals);
        std::string label = Trim(e.substr(equals + 1)) + "  ";
        EscapeHTML(label);
        state.ValueLabelTexts[static_cast<size_t>(n)] = Trim(label);
        ++n;
    }
    // Empties the text after the last label, which a longer list parsed earlier may have left
    // filled.
    state.ValueLabelTexts[static_cast<size_t>(n)].clear();
    state.ValueLabelCount = static_cast<int16_t>(n - 1);
    return n - 1;
}

// An unnamed variable 12 becomes "V12", so its form field still has a name.
std::string FieldName(GenerationState& state, int varNumber) {
    int number = varNumber;
    std::string name = state.GetVarName(number);
    if (name.empty()) name = "V" + IntegerText(varNumber);
    return name;
}

void BeginTable(GenerationState& state, int varNumber, std::string_view specialText) {
    const SurveySettings& s = state.Settings;
    int number = varNumber;
    const std::string name = state.GetVarName(number);
    state.Print("<p><a name=" + std::string(Q) + name + "_Bookmark" + std::string(Q) + "></a></p>");
    FlushPendingHTML(state);
    state.Print("<div align=\"" + s.HTML_G_Justification + "\">");
    state.Print("<center><table border=\"" + s.HTML_Q_Border + "\" cellpadding=\"" + s.HTML_Q_Cellpadding +
                "\" cellspacing=\"" + s.HTML_Q_Cellspacing + "\" width=\"100%\">");
    state.Print("<tr>");
    state.PrintPart("<td width=\"" + s.HTML_Q_Width + "\" bgcolor=\"" + s.HTML_Q_Bgcolor + "\"> ");

    std::string question;
    if (varNumber >= 0 && varNumber < kCodebookTableSize) {
        const auto v = static_cast<size_t>(varNumber);
        // A variable without question text shows its name instead.
        question = state.Codebook.VarQuestions[v].empty() ? state.Codebook.VarNames[v]
                                                          : state.Codebook.VarQuestions[v];
    }
    EscapeHTML(question);
    std::string open;
    std::string close;
    BuildStyleTags(s.HTML_Q_Bold, s.HTML_Q_Underline, s.HTML_Q_Italics, open, close);
    state.Print("<font style=\"font-family: " + s.HTML_Q_FontFace + "; font-size: " + s.HTML_Q_FontSize +
                "pt; color: " + s.HTML_Q_Color + ";\">" + open + question + close);
    // The help window and the link belong to one question only; both flags are reset after use so
    // that the next question does not repeat them.
    if (state.ObjectHasHelpWindow != 0) {
        std::string href;
        HelpWindow(state, href);
        state.Print(std::string(IndentSpaces) + href);
        state.ObjectHasHelpWindow = 0;
    }
    if (state.ObjectIsLink) {
        std::string href;
        MakeLink(state, kTextObject, href);
        state.Print(std::string(IndentSpaces) + href);
        state.ObjectIsLink = false;
    }
    state.Print("</font></td></tr>");
    state.Print("<tr>");
    state.PrintPart("<td width=\"100%\"");
    state.PrintPart(specialText);
    state.PrintPart(" bgcolor=\"" + s.HTML_R_Bgcolor + "\">");

    int padding = 0;
    // Failing does not leave the function: the count is then 0 and the frame is still written to
    // its end.
    if (!PaddingCount(s.HTML_R_Cellpadding, padding)) {
        state.Fail("Error in script. The response cell padding \"" + s.HTML_R_Cellpadding +
                   "\" is not a number.");
    }
    state.ResponseIndent.clear();
    for (int k = 0; k < padding; ++k)
        state.ResponseIndent += "&nbsp;";
    BuildStyleTags(s.HTML_R_Bold, s.HTML_R_Underline, s.HTML_R_Italics, state.ResponseFontOpen,
                   state.ResponseFontClose);
    // This font tag stays open, inside the cell, row and table, until EndTable closes them from
    // the inside out.
    state.Print("<font style=\"font-family: " + s.HTML_R_FontFace + "; font-size: " + s.HTML_R_FontSize +
                "pt; color: " + s.HTML_R_Color + ";\">");
}

void EndTable(GenerationState& state) {
    state.Print("</font></td>");
    state.Print("</tr>");
    state.Print("</table>");
    state.Print("</center></div>");
}

std::string ScriptStringText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the backslashes added here are not themselves escaped again.
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\'':
            out += "\\'";
            break;
        // The script reads \x3C back as "<", so the text shown is unchanged while the HTML parser
        // sees no tag.
        case '<':
            out += "\\x3C";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool RequireChoices(GenerationState& state, int varNumber, int labelCount, std::string_view keyword) {
    // After an earlier failure no second message is raised. ParseValLabel also returns 0 for too
    // many labels, and that is not a lack of choices.
    if (labelCount > 0 || state.Failed) return labelCount > 0;
    state.Fail("Error in script. The " + std::string(keyword) + " question " + FieldName(state, varNumber) +
               " has no value labels to offer as choices.");
    return false;
}

bool QuestionIsOtherText(const GenerationState& state, int varNumber) {
    if (varNumber < 1 || varNumber > state.Codebook.VarCount) return false;
    return UpperCase(state.Codebook.VarQuestions[static_cast<size_t>(varNumber)]) ==
           UpperCase(state.Settings.HTML_OtherText);
}

// With the other text "Other", a variable named "Color_Other" counts by its name, whatever its
// question says.
bool IsOtherVariable(const GenerationState& state, int varNumber) {
    if (varNumber < 1 || varNumber > state.Codebook.VarCount) return false;
    const std::string name = UpperCase(state.Codebook.VarNames[static_cast<size_t>(varNumber)]);
    const std::string suffix = "_" + UpperCase(state.Settings.HTML_OtherText);
    return name.ends_with(suffix) || QuestionIsOtherText(state, varNumber);
}

// With the other text "Other", "Color_Other" gives "COLOR". A name without the ending comes back
// whole, in upper case, so compare it only with upper-cased names.
std::string OtherStem(const GenerationState& state, int varNumber) {
    if (varNumber < 1 || varNumber >= kCodebookTableSize) return {};
    std::string name = UpperCase(state.Codebook.VarNames[static_cast<size_t>(varNumber)]);
    const std::string suffix = "_" + UpperCase(state.Settings.HTML_OtherText);
    if (name.ends_with(suffix)) name.erase(name.size() - suffix.size());
    return name;
}
