/*
 * Writes a range of variables as drop-down lists, or one variable as an open list box, inside the
 * frame from BeginTable and EndTable. ParseValLabel loads a variable's choices into tables in the
 * shared state, and the option loops read them from there, so it must run for a variable before
 * its options are written. Bad variable numbers and missing choices are refused before any markup
 * is printed.
 */
#include "base/NumberText.h"
#include "base/TextHelpers.h"
#include "websurvey/generator/GenerationState.h"
#include "websurvey/generator/questions/QuestionFrame.h"
#include "websurvey/generator/questions/Renderers.h"
#include "websurvey/generator/questions/RequiredChecks.h"

namespace {

// Gives the code or the label, as the settings ask. The code is passed through AttributeText here,
// while the label was already escaped by ParseValLabel.
std::string OptionValue(const GenerationState& state, int k) {
    const auto kk = static_cast<size_t>(k);
    return state.Settings.HTML_CGISubstitutionType != 0 ? AttributeText(state.ValueLabelCodes[kk])
                                                        : state.ValueLabelTexts[kk];
}

} // namespace

void DropDown(GenerationState& state, int lowVar, int highVar, int size) {
    if (state.Failed) return;
    if (lowVar < 1 || highVar > state.Codebook.VarCount || highVar < lowVar) {
        state.Fail("Error in script. DROPDOWN names a variable that is not in the codebook.");
        return;
    }
    // Every list needs its choices; refuse before anything is written.
    for (int v = lowVar; v <= highVar; ++v) {
        // An "other" text variable becomes a text box and needs no choices, except in first place,
        // where it is treated as a list.
        if (v > lowVar && QuestionIsOtherText(state, v)) continue;
        if (!RequireChoices(state, v, ParseValLabel(state, v), "DROPDOWN")) return;
    }
    // A select of size 1 is what browsers show as a drop-down.
    if (size == 0) size = 1;
    BeginTable(state, lowVar, "");
    for (int v = lowVar; v <= highVar; ++v) {
        // Parsed again because the checking loop left the tables filled with the last variable it
        // looked at.
        const int n = ParseValLabel(state, v);
        const std::string name = FieldName(state, v);
        // The frame's bookmark belongs to the first list; the others get one
        // of their own, for their answer checks to move to.
        if (v > lowVar) state.Print("<a name=\"" + name + "_Bookmark\"></a>");
        state.PrintPart(state.ResponseIndent + "<select name=\"" + name + "\"");
        state.Print(" size=\"" + IntegerText(size) + "\">");
        std::string prompt = state.Settings.DropDownDefault;
        EscapeHTML(prompt);
        state.Print("<option selected value=\"\">" + prompt + " </option>");
        for (int k = 1; k <= n; ++k) {
            state.PrintPart("<option value=\"" + OptionValue(state, k) + "\">");
            state.Print(state.ValueLabelTexts[static_cast<size_t>(k)] + "</option>");
        }
        state.Print("</select>");
        // Each list that needs an answer gets its own check.
        if (state.Codebook.VarMissingAllowedFlags[static_cast<size_t>(v)] == 0) ValidateDropDown(state, v, n);
        // The next variable is taken even when it lies just past highVar. The extra ++v keeps it
        // from getting a list of its own.
        if (QuestionIsOtherText(state, v + 1)) {
            OtherTextBox(state, v + 1, 20);
            ++v;
        }
    }
    EndTable(state);
}

void ListBox(GenerationState& state, int varNumber) {
    if (state.Failed) return;
    if (varNumber < 1 || varNumber > state.Codebook.VarCount) {
        state.Fail("Error in script. LISTBOX names a variable that is not in the codebook.");
        return;
    }
    const int n = ParseValLabel(state, varNumber);
    if (!RequireChoices(state, varNumber, n, "LISTBOX")) return;
    BeginTable(state, varNumber, "");
    const std::string name = FieldName(state, varNumber);
    state.PrintPart(state.ResponseIndent + "<select name=\"" + name + "\"");
    // With the size set to the number of choices, the whole list shows without scrolling.
    state.Print(" size=\"" + IntegerText(n) + "\">");
    for (int k = 1; k <= n; ++k) {
        state.PrintPart("<option value=\"" + OptionValue(state, k) + "\">");
        state.Print(state.ResponseFontOpen + state.ValueLabelTexts[static_cast<size_t>(k)] +
                    state.ResponseFontClose + "</option>");
    }
    state.Print("</select>");
    EndTable(state);
}
