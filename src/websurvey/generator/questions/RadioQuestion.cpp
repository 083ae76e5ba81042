/*
 * Turns one RADIO line into a set of radio buttons plus the script that belongs to it. The
 * variable is checked, ParseValLabel loads its choices into the label arrays of the state, the
 * question frame is opened, jump code goes to BranchFunctions, and the buttons are printed as a
 * horizontal table or a vertical list before the frame is closed and the required-answer check
 * added. The label arrays are shared state indexed from 1, so they must keep holding this
 * question's choices until the last button is out.
 */
#include <array>
#include <vector>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "websurvey/generator/GenerationState.h"
#include "websurvey/generator/questions/Branching.h"
#include "websurvey/generator/questions/QuestionFrame.h"
#include "websurvey/generator/questions/Renderers.h"
#include "websurvey/generator/questions/RequiredChecks.h"

namespace {

bool Has(const std::string& text, std::string_view letter) {
    return text.find(letter) != std::string::npos;
}

// Per choice (1-based), the "other" variable whose box follows it: the
// variables right after the question named after it and one of its codes
// (Q5_3_OTHER after 3), or after the last choice.
std::vector<int> OtherVariablesOfChoices(GenerationState& state, int varNumber, int count) {
    std::vector<int> others(static_cast<size_t>(count) + 1, 0);
    // One less than this is the length of the name plus its underscore, the offset where the code
    // begins. For Q5 the value is 4, so the stem Q5_3 is cut at offset 3 and leaves 3; the shorter
    // stem Q5 leaves an empty code.
    const size_t start = state.Codebook.VarNames[static_cast<size_t>(varNumber)].size() + 2;
    for (int k = varNumber + 1; IsOtherVariable(state, k); ++k) {
        const std::string stem = OtherStem(state, k);
        const std::string code = stem.size() >= start ? stem.substr(start - 1) : std::string();
        int match = 0;
        for (int j = 1; j <= count; ++j) {
            if (state.ValueLabelCodes[static_cast<size_t>(j)] == code) {
                match = j;
                break;
            }
        }
        // A code that fits no choice puts the box after the last choice and ends the scan, so
        // variables further on get no box from this question.
        if (match == 0) {
            others[static_cast<size_t>(count)] = k;
            break;
        }
        others[static_cast<size_t>(match)] = k;
    }
    return others;
}

} // namespace

void Radio(GenerationState& state, std::string_view parameters, int varNumber) {
    if (state.Failed) return;
    if (varNumber < 1 || varNumber > state.Codebook.VarCount) {
        state.Fail("Error in script. RADIO names a variable that is not in the codebook.");
        return;
    }
    const SurveySettings& s = state.Settings;
    const std::string options = LowerCase(parameters);
    const bool horizontal = Has(options, "h");
    int columns = Has(options, "2") ? 2 : 1;
    // Horizontal wins over two columns. The closing tags of the two-column table are printed in
    // the vertical loop alone, so its opening tags must not go out here.
    if (horizontal) columns = 1;
    const bool endsOnly = Has(options, "e");
    const bool showCodes = Has(options, "y");
    // The double dash is tested first because a search for a single dash would find it as well.
    const int hideLast = Has(options, "--") ? 2 : Has(options, "-") ? 1 : 0;
    const auto v = static_cast<size_t>(varNumber);

    const int count = ParseValLabel(state, varNumber);
    if (!RequireChoices(state, varNumber, count, "RADIO")) return;
    BeginTable(state, varNumber, "");

    bool branching = state.ResponseBranches[v].find(';') != std::string::npos || s.HTML_AutoAdvance != 0;
    if (count < 2) branching = false;
    const std::string name = FieldName(state, varNumber);
    // Opens a function whose body is whatever is appended to BranchFunctions until the closing
    // brace near the end. Header and brace depend on the same flag, so it must not change in
    // between.
    if (branching) state.BranchFunctions += "function " + name + "_Branch()\r\n{\r\n";

    // Rounds up, so the left column takes the odd choice: 5 choices give 3, with 1 to 3 on the
    // left and 4 and 5 on the right.
    const int half = (count + 1) / 2;
    if (columns == 2) {
        state.Print("<div align=\"center\"><center>");
        state.Print("<table border=\"0\" cellspacing=\"0\" width=\"100%\">");
        state.Print("<tr>");
    }
    const int nextPage = NextPageVariable(state, varNumber);
    const std::vector<int> others = OtherVariablesOfChoices(state, varNumber, count);

    // The jump code of every choice first: the horizontal table writes all
    // its buttons at once and needs to know which of them jump.
    std::vector<bool> hasJump(static_cast<size_t>(count) + 1, false);
    if (branching) {
        for (int i = 1; i <= count; ++i) {
            hasJump[static_cast<size_t>(i)] = WriteChoiceJumps(
                state, varNumber, name, i, state.ValueLabelCodes[static_cast<size_t>(i)], nextPage, false);
        }
    }
    // The attribute starts with a blank so that it can be joined straight onto the input tag; a
    // choice without a jump adds nothing.
    auto onclick = [&](int i) {
        return hasJump[static_cast<size_t>(i)] ? " onclick=\"" + name + "_Branch()\"" : std::string();
    };

    if (horizontal) {
        state.Print(
            "<table border=\"0\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\" width=\"90%\">");
        // A blank cell at either edge makes count + 2 cells. The division drops the remainder: 5
        // choices give 7 cells of 14 percent.
        const std::string width = IntegerText(100 / (count + 2));
        const std::string font =
            "<font face=\"" + s.HTML_R_FontFace + "\" size=\"1\" color=\"" + s.HTML_R_Color + "\">";
        // Row 1 holds the labels, row 2 the codes if asked for, row 3 the buttons.
        for (int row = 1; row <= 3; ++row) {
            if (row == 2 && !showCodes) continue;
            state.Print("<tr>");
            for (int j = 0; j <= count + 1; ++j) {
                state.PrintPart("<td width=\"" + width + "%\" Align =\"center\">");
                const auto jj = static_cast<size_t>(j);
                if (j == 0 || j == count + 1) {
                    state.PrintPart("&nbsp;");
                } else if (row == 1) {
                    const std::string text =
                        endsOnly && j != 1 && j != count ? std::string("&nbsp;") : state.ValueLabelTexts[jj];
                    state.PrintPart(font);
                    state.Print("<strong>" + text + "</strong>");
                    state.Print("</font>");
                } else if (row == 2) {
                    // With 5 choices and a double dash, codes 4 and 5 stay blank, while their
                    // buttons in row 3 are still written.
                    const std::string code =
                        j > count - hideLast ? std::string() : AttributeText(state.ValueLabelCodes[jj]);
                    state.PrintPart(font);
                    state.Print("<strong>" + code + "</strong>");
                    state.PrintPart("</font>");
                } else {
                    state.PrintPart("<input" + onclick(j) + " type=\"radio\" name=\"" + name + "\" value=\"" +
                                    AttributeText(state.ValueLabelCodes[jj]) + "\">");
                }
                state.Print("</td>");
            }
            state.Print("</tr>");
        }
        state.Print("</table>");
    } else {
        for (int i = 1; i <= count; ++i) {
            const auto ii = static_cast<size_t>(i);
            const std::string value = s.HTML_CGISubstitutionType != 0
                                          ? AttributeText(state.ValueLabelCodes[ii])
                                          : state.ValueLabelTexts[ii];
            if (columns == 2 && (i == 1 || i == half + 1)) {
                state.Print("<td valign=\"top\" width=\"50%\">");
                state.Print("<font style=\"font-family: " + s.HTML_R_FontFace +
                            "; font-size: " + s.HTML_R_FontSize + "pt; color: " + s.HTML_R_Color + ";\">");
            }
            state.PrintPart(state.ResponseIndent + "<input" + onclick(i) + " type=\"radio\" name=\"" + name +
                            "\" value=\"" + value + "\">");
            std::string text = Trim(state.ValueLabelTexts[ii]);
            // Clearing comes before the code is added, so with both options a middle choice still
            // shows its value alone.
            if (endsOnly && i > 1 && i < count) text.clear();
            if (showCodes) text = text.empty() ? value : value + " --- " + text;
            if (text.empty()) text = "&nbsp;";
            state.PrintPart(state.ResponseFontOpen + text + state.ResponseFontClose);
            // Printed ahead of the line break or column end, which keeps the box on the line of
            // its choice.
            if (others[ii] != 0) OtherTextBox(state, others[ii], 20);
            // With 5 choices the cells close after 3 and 5, matching the openings before 1 and 4;
            // the column end takes the place of the line break.
            if (columns == 2 && (i == half || i == count)) {
                state.Print("</font></td>");
                if (i == count) state.Print("</tr></table></center></div>");
            } else if (i < count) {
                state.Print("<br />");
            }
        }
    }
    if (branching) state.BranchFunctions += "}\r\n";
    EndTable(state);
    if (state.Codebook.VarMissingAllowedFlags[v] == 0) ValidateRadio(state, varNumber, count);
}
