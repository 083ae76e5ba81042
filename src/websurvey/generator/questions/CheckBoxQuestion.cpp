/*
 * Prints checkbox questions to the open page, either as a matrix with one row per item or as a
 * single question laid out as a list, two columns or a horizontal row. Each choice has a variable
 * of its own, so a question with n choices takes n consecutive variables and box k belongs to the
 * k-th of them. CheckBox makes its checks before printing anything, then picks the form from the
 * ratio of variables to choices. Both the matrix and the list look behind their variables for
 * "other" variables and give them text boxes.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "websurvey/generator/GenerationState.h"
#include "websurvey/generator/PageText.h"
#include "websurvey/generator/questions/QuestionFrame.h"
#include "websurvey/generator/questions/Renderers.h"
#include "websurvey/script/ScriptWriter.h"

namespace {

bool Has(const std::string& text, char letter) {
    return text.find(letter) != std::string::npos;
}

// A percentage in plain decimal form ("9", "4.7", ".8").
std::string Percent(double value) {
    return NumberToText(value) + "%";
}

// The width of each choice column of a matrix and the text column's width,
// in percent of the table: `factor` percent of the width setting per column,
// but all columns together at most 70 (and each at least 3.4).
void MatrixWidths(const GenerationState& state, int columns, double factor, double& columnWidth,
                  double& textWidth) {
    // With factor 10 and a width setting of 90, a column gets Int(9.99) = 9 percent. Five columns
    // then take 45 and leave 55 for the text; nine would take 81, so each is cut to 7.7 and the
    // text gets 30.7. The floor of 3.4 outranks the limit of 70: 25 columns take 85. The final
    // rounding keeps binary noise out of the printed percentage.
    const double w = Fix(Val(state.Settings.HTML_G_Width));
    columnWidth = Int(factor * w / 100 + 0.99);
    double total = columns * columnWidth;
    if (total > 70) {
        columnWidth = Int(70.0 / columns * 10) / 10;
        if (columnWidth < 3.4) columnWidth = 3.4;
        total = columns * columnWidth;
    }
    textWidth = RoundToFifteenDigits(100 - total);
}

std::string ChoiceValue(const GenerationState& state, int k) {
    const auto kk = static_cast<size_t>(k);
    return state.Settings.HTML_CGISubstitutionType != 0 ? AttributeText(state.ValueLabelCodes[kk])
                                                        : state.ValueLabelTexts[kk];
}

void CheckBoxGroup(GenerationState& state, int lowVar, int highVar, int n) {
    const SurveySettings& s = state.Settings;
    const int first = lowVar;
    // Kept as a fraction because the row count and the fallback slot for an unmatched "other"
    // variable round it differently: ten variables with four choices are 2.5 items and print as
    // two rows.
    const double items = static_cast<double>(highVar - first + 1) / n;
    double columnWidth = 0;
    double textWidth = 0;
    MatrixWidths(state, n, 10, columnWidth, textWidth);

    // Each row's first variable gets its bookmark here, ahead of the pending question block, so a
    // branch to any row lands above the question text and the whole matrix.
    for (int v = first; v <= highVar; v += n) {
        state.Print("<a name=\"" + FieldName(state, v) + "_Bookmark\"></a>");
    }
    FlushPendingHTML(state);
    state.Print("<div align=\"" + s.HTML_Q_Justification + "\"><center><table border=\"" + s.HTML_Q_Border +
                "\" cellpadding=\"0\" cellspacing=\"0\" width=\"100%\"><tr><td width=\"100%\">");
    state.Print("<div align=\"" + s.HTML_G_Justification + "\"><center><table border=\"" + s.HTML_G_Border +
                "\" cellpadding=\"" + s.HTML_G_Cellpadding + "\" cellspacing=\"" + s.HTML_G_Cellspacing +
                "\" width=\"100%\" bgcolor=\"" + s.HTML_R_Bgcolor + "\">");
    const std::string labelFont =
        "<font size=\"1\" face=\"" + s.HTML_R_FontFace + "\" color=\"" + s.HTML_R_Color + "\">";
    state.Print("<tr>");
    state.Print("<td width=\"" + Percent(textWidth) + "\">&nbsp;</td>");
    for (int k = 1; k <= n; ++k) {
        state.PrintPart("<td align=\"center\" width=\"" + Percent(columnWidth) + "\" bgcolor=\"" +
                        s.HTML_R_Bgcolor + "\">" + labelFont);
        state.Print("<strong>" + state.ValueLabelTexts[static_cast<size_t>(k)] + "</strong></font></td>");
    }
    state.Print("</tr>");

    std::string rowColour = s.HTML_Bar_Color;
    const int rows = static_cast<int>(std::floor(items));
    // Indexed by row from 1, so entry 0 stays unused; the second extra entry makes rows + 1 valid,
    // which the clamp below allows.
    std::vector<int> others(static_cast<size_t>(std::max(rows, 1)) + 2, 0);
    for (int candidate = highVar + 1; IsOtherVariable(state, candidate); ++candidate) {
        const std::string stem = OtherStem(state, candidate);
        int match = 0;
        for (int m = first; m <= highVar; ++m) {
            if (UpperCase(state.Codebook.VarNames[static_cast<size_t>(m)]) == stem) {
                match = m;
                break;
            }
        }
        if (match == 0) {
            // The last item (half an item rounds to even, as the row count did).
            const auto last = static_cast<size_t>(std::clamp<double>(std::nearbyint(items), 0, rows + 1));
            others[last] = candidate;
            break;
        }
        // A match on any column's variable counts for its row: with first 5 and four choices,
        // variable 10 gives 1 + 5 / 4 = 2, the second row.
        others[static_cast<size_t>(1 + (match - first) / n)] = candidate;
    }

    std::string open;
    std::string close;
    BuildStyleTags(s.HTML_R_Bold, s.HTML_R_Underline, s.HTML_R_Italics, open, close);
    const std::string textColour = s.HTML_R_Color == "#FFFFFF" ? std::string("#000000") : s.HTML_R_Color;
    for (int r = 1; r <= rows; ++r) {
        const int rowVar = first + (r - 1) * n;
        // Skipping ahead of the colour change at the end of the loop keeps the stripes alternating
        // across the rows that do print.
        if (QuestionIsOtherText(state, rowVar)) continue;
        state.Print("<tr>");
        state.PrintPart("<td width=\"" + Percent(textWidth) + "\" bgcolor=\"" + rowColour + "\">");
        const auto rv = static_cast<size_t>(rowVar);
        // An item without question text shows its variable name. The text is a copy, so escaping
        // it leaves the codebook unchanged.
        std::string text = state.Codebook.VarQuestions[rv].empty() ? state.Codebook.VarNames[rv]
                                                                   : state.Codebook.VarQuestions[rv];
        EscapeHTML(text);
        state.Print("<font style=\"font-family: " + s.HTML_R_FontFace + "; font-size: " + s.HTML_R_FontSize +
                    "pt; color: " + textColour + ";\">" + open + text + close);
        if (others[static_cast<size_t>(r)] != 0) OtherTextBox(state, others[static_cast<size_t>(r)], 20);
        state.Print("</font></td>");
        for (int k = 1; k <= n; ++k) {
            const int v = rowVar + k - 1;
            state.PrintPart("<td align=\"center\" width=\"" + Percent(columnWidth) + "\" bgcolor=\"" +
                            rowColour + "\"><input type=\"checkbox\" name=\"" +
                            state.Codebook.VarNames[static_cast<size_t>(v)] + "\" value=\"" +
                            ChoiceValue(state, k) + "\">");
            state.Print("</td>");
        }
        state.Print("</tr>");
        rowColour = rowColour == s.HTML_Bar_Color ? s.HTML_R_Bgcolor : s.HTML_Bar_Color;
    }
    state.Print("</table></center></div>");
    state.Print("</td></tr></table></center></div>");
}

} // namespace

void CheckBox(GenerationState& state, std::string_view parameters, int lowVar, int highVar) {
    if (state.Failed) return;
    if (lowVar < 1 || lowVar > state.Codebook.VarCount || highVar < lowVar) {
        state.Fail("Error in script. CHECKBOX names a variable that is not in the codebook.");
        return;
    }
    const SurveySettings& s = state.Settings;
    const std::string options = LowerCase(parameters);
    // The letter h outranks the digit 2, so "2H" prints the horizontal form in one row of boxes.
    const bool horizontal = Has(options, 'h');
    const int columns = !horizontal && Has(options, '2') ? 2 : 1;

    // Has to come first: it supplies the choice count and the label texts and codes that the
    // layouts print, and n must have passed the check below before it is used as a divisor.
    const int n = ParseValLabel(state, lowVar);
    if (!RequireChoices(state, lowVar, n, "CHECKBOX")) return;
    // A question starting at variable 8 with five choices needs variables up to 12. Without this
    // check the loops below would use codebook entries past VarCount.
    if (lowVar + n - 1 > state.Codebook.VarCount) {
        state.Fail("Error in script. The CHECKBOX question " + FieldName(state, lowVar) + " has " +
                   IntegerText(n) + " choices but the codebook ends before its " + IntegerText(n) +
                   " variables.");
        return;
    }
    // V1-V12 with four choices gives 3 and becomes a matrix, while V1-V4 gives 1 and V1 alone
    // 0.25, both a single question. The single form ignores highVar and counts its variables from
    // the choices, so highVar is checked only for the matrix.
    if (static_cast<double>(highVar - lowVar + 1) / n > 1) {
        if (highVar > state.Codebook.VarCount) {
            state.Fail("Error in script. CHECKBOX names variables that are not in the codebook.");
            return;
        }
        CheckBoxGroup(state, lowVar, highVar, n);
        return;
    }
    BeginTable(state, lowVar, "");
    // Rounded up so that the left column takes the odd choice: five choices split into three and
    // two.
    const int half = (n + 1) / 2;
    if (columns == 2) {
        state.Print("<div align=\"center\"><center>");
        state.Print("<table border=\"0\" cellspacing=\"0\" width=\"100%\" >");
        state.Print("<tr>");
    }
    if (horizontal) {
        state.Print(
            "<table border=\"0\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\" width=\"90%\">");
        // The two extra columns are the blank cells at either end. Four choices give 100 / 6 = 16
        // percent each in whole numbers. The first pass of the loop prints the labels, the second
        // the boxes.
        const std::string width = IntegerText(100 / (n + 2));
        for (int row = 1; row <= 2; ++row) {
            state.Print("<tr>");
            for (int c = 0; c <= n + 1; ++c) {
                state.PrintPart("<td width=\"" + width + "%\" Align =\"center\">");
                const auto cc = static_cast<size_t>(c);
                if (c == 0 || c == n + 1) {
                    state.Print("&nbsp;");
                } else if (row == 1) {
                    state.PrintPart("<font size=\"1\" face=\"" + s.HTML_R_FontFace + "\" color=\"" +
                                    s.HTML_R_Color + "\">");
                    state.Print("<strong>" + state.ValueLabelTexts[cc] + "</strong></font>");
                } else {
                    state.PrintPart("<input type=\"checkbox\" name=\"" + FieldName(state, lowVar + c - 1) +
                                    "\" value=\"" + AttributeText(state.ValueLabelCodes[cc]) + "\">");
                }
                state.Print("</td>");
            }
            state.Print("</tr>");
        }
        state.Print("</table>");
    } else {
        // Holds the "other" variable of each choice, from index 1. A candidate whose stem matches
        // no choice goes to the last one, the usual place of an "other" choice, and ends the
        // search.
        std::vector<int> others(static_cast<size_t>(n) + 1, 0);
        for (int candidate = lowVar + n; IsOtherVariable(state, candidate); ++candidate) {
            const std::string stem = OtherStem(state, candidate);
            int match = 0;
            for (int k = 1; k <= n; ++k) {
                if (UpperCase(state.Codebook.VarNames[static_cast<size_t>(lowVar + k - 1)]) == stem) {
                    match = k;
                    break;
                }
            }
            if (match == 0) {
                others[static_cast<size_t>(n)] = candidate;
                break;
            }
            others[static_cast<size_t>(match)] = candidate;
        }
        for (int k = 1; k <= n; ++k) {
            const auto kk = static_cast<size_t>(k);
            if (columns == 2 && (k == 1 || k == half + 1)) {
                state.Print("<td valign=\"top\" width=\"50%\">");
                state.Print("<font style=\"font-family: " + s.HTML_R_FontFace +
                            "; font-size: " + s.HTML_R_FontSize + "pt; color: " + s.HTML_R_Color + ";\">");
            }
            state.PrintPart(state.ResponseIndent + "<input type=\"checkbox\"" + " name=\"" +
                            FieldName(state, lowVar + k - 1) + "\"" + " value=\"" + ChoiceValue(state, k) +
                            "\">" + state.ResponseFontOpen + state.ValueLabelTexts[kk] +
                            state.ResponseFontClose);
            if (others[kk] != 0) OtherTextBox(state, others[kk], 20);
            // With five choices, cells open at 1 and 4 and close at 3 and 5, and only the last
            // choice closes the row and table. A line break is written just between choices of one
            // cell, so none trails at its end.
            if (columns == 2 && (k == n || k == half)) {
                state.Print("</font></td>");
                if (k == n) {
                    state.Print("</tr>");
                    state.Print("</table></center></div>");
                }
            } else if (k < n) {
                state.Print("<br />");
            }
        }
    }
    EndTable(state);

    // The variables of one question should share their label, so a different one hints at a wrong
    // starting variable or choice count. This only adds a warning, since the page is already
    // written; it reports the first mismatch and is skipped when the first label is empty.
    const std::string question = Trim(state.Codebook.VarQuestions[static_cast<size_t>(lowVar)]);
    for (int k = 2; k <= n; ++k) {
        if (question.empty()) break;
        if (Trim(state.Codebook.VarQuestions[static_cast<size_t>(lowVar + k - 1)]) != question) {
            if (!state.GenerationWarnings.empty()) state.GenerationWarnings += "\r\n";
            state.GenerationWarnings +=
                "Warning: A possible error was encountered creating checkboxes beginning with variable" +
                Str(lowVar) + ". For these multiple response items, the program expected" + Str(n) +
                " variables in the codebook with identical variable labels.\r\n";
            break;
        }
    }
}
