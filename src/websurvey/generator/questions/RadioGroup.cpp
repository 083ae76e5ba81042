/*
 * Writes a matrix of radio buttons: one row for each variable, or for each pair of variables when
 * there are two answer scales side by side. The option letters are read first, then the scales are
 * laid out in the shared value-label tables, the column widths worked out, and the header rows and
 * answer rows printed. While the answer rows are printed, branch functions and required-answer
 * checks are produced for the same variables. Nothing in between may call ParseValLabel, because
 * headers and buttons read their choices from those tables to the end.
 */
#include <algorithm>
#include <array>
#include <vector>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "websurvey/generator/GenerationState.h"
#include "websurvey/generator/PageText.h"
#include "websurvey/generator/questions/Branching.h"
#include "websurvey/generator/questions/QuestionFrame.h"
#include "websurvey/generator/questions/Renderers.h"
#include "websurvey/generator/questions/RequiredChecks.h"
#include "websurvey/script/ScriptWriter.h"

namespace {

// The error text in RadioGroup spells out 100, so change both together.
constexpr int kMaxSecondScale = 100;

// Finds the letter anywhere in the text, so options may come in any order. The caller lower-cases
// them first.
bool Has(const std::string& text, std::string_view letter) {
    return text.find(letter) != std::string::npos;
}

// Rounded first so that the remainders of binary fractions do not reach the page.
std::string Percent(double value) {
    return NumberToText(RoundToFifteenDigits(value)) + "%";
}

// One answer scale of the matrix: its choices are entries First+1 .. First+Count
// of the value-label tables.
struct Scale {
    int First = 0;
    int Count = 0;
};

} // namespace

void RadioGroup(GenerationState& state, std::string_view parameters, int lowVar, int highVar) {
    if (state.Failed) return;
    if (lowVar < 1 || highVar > state.Codebook.VarCount || highVar < lowVar) {
        state.Fail("Error in script. RADIO names variables that are not in the codebook.");
        return;
    }
    const SurveySettings& s = state.Settings;
    const std::string options = LowerCase(parameters);
    bool textRight = s.HTML_RadioTextPosition != 0;
    // The letters override the page setting. When both are given, "r" wins because it is tested
    // last; "y" wins over "n" in the same way.
    if (Has(options, "l")) textRight = false;
    if (Has(options, "r")) textRight = true;
    const bool endLabels = Has(options, "e");
    bool showCodes = true;
    if (Has(options, "n")) showCodes = false;
    if (Has(options, "y")) showCodes = true;
    // "--" is tested first because it also contains "-". The result is how many of the last
    // choices show no code in the header; their buttons stay.
    const int hideLast = Has(options, "--") ? 2 : Has(options, "-") ? 1 : 0;
    // With six variables from 10, "c" makes the rows 10/11, 12/13 and 14/15, and "d" makes 10/13,
    // 11/14 and 12/15. "d" wins when both are given.
    const bool paired = Has(options, "c") && !Has(options, "d");
    const bool split = Has(options, "d");
    const bool twoScales = paired || split;
    const int n = highVar - lowVar + 1;
    if (twoScales && n % 2 != 0) {
        state.Fail("Error in script. A RADIO matrix with two scales needs an even number of variables; " +
                   FieldName(state, lowVar) + " starts one of " + IntegerText(n) + ".");
        return;
    }

    // The answer scales.
    std::vector<std::pair<std::string, std::string>> second;
    if (twoScales) {
        // The first variable that uses the second scale; its labels serve the whole right-hand
        // side.
        const int secondVar = paired ? lowVar + 1 : lowVar + n / 2;
        const int count2 = ParseValLabel(state, secondVar);
        if (!RequireChoices(state, secondVar, count2, "RADIO")) return;
        if (count2 > kMaxSecondScale) {
            state.Fail("Error in script. The second scale of a RADIO matrix may have at most 100 choices.");
            return;
        }
        for (int k = 1; k <= count2; ++k) {
            second.emplace_back(state.ValueLabelCodes[static_cast<size_t>(k)],
                                state.ValueLabelTexts[static_cast<size_t>(k)]);
        }
    }
    const int count1 = ParseValLabel(state, lowVar);
    if (!RequireChoices(state, lowVar, count1, "RADIO")) return;
    std::vector<Scale> scales{{0, count1}};
    int columns = count1;
    if (twoScales) {
        const auto count2 = static_cast<int>(second.size());
        // One more entry is counted for the blank one between the scales.
        if (count1 + 1 + count2 > kMaxValueLabels) {
            state.Fail("Error in script. A RADIO matrix has more choices than a page can hold.");
            return;
        }
        // With 5 and 3 choices, entries 1 to 5 hold the first scale, 6 is blank and 7 to 9 hold
        // the second. The second scale's First is then 6, and the matrix has 9 columns, separator
        // included.
        state.ValueLabelCodes[static_cast<size_t>(count1 + 1)].clear();
        state.ValueLabelTexts[static_cast<size_t>(count1 + 1)].clear();
        for (int k = 0; k < count2; ++k) {
            state.ValueLabelCodes[static_cast<size_t>(count1 + 2 + k)] = second[static_cast<size_t>(k)].first;
            state.ValueLabelTexts[static_cast<size_t>(count1 + 2 + k)] =
                second[static_cast<size_t>(k)].second;
        }
        scales.push_back({count1 + 1, count2});
        columns = count1 + count2 + 1;
    }

    // Widths in percent of the table.
    const double factor = endLabels ? 8 : 10;
    const double w = Val(s.HTML_G_Width);
    // Adding 0.99 before Int rounds most fractions up. A page width of 100 without end labels
    // gives 10 percent a column, so 5 columns take 50 and leave 50 for the text.
    double columnWidth = Int(factor * w / 100 + 0.99);
    double columnsTotal = columns * columnWidth;
    // Keeps room for the text column. Nine columns of 10 would take 90, so each becomes Int(77.7)
    // / 10 = 7.7, together 69.3.
    if (columnsTotal > 70) {
        columnWidth = Int(70.0 / columns * 10) / 10;
        // Takes effect from 21 columns, where the division gives 3.3; the total may then pass 70.
        if (columnWidth < 3.4) columnWidth = 3.4;
        columnsTotal = columns * columnWidth;
    }
    const double textWidth = 100 - columnsTotal;
    const double half = RoundToFifteenDigits(columnsTotal / 2);
    // Chosen so that whole totals give whole label widths: a total of 40 is split 18 + 4 + 18, and
    // a total of 35 is split 15 + 5 + 15.
    const double gapWidth = half == Int(half) ? 4 : 5;
    std::array<double, 2> endLabelWidth{(columnsTotal - gapWidth) / 2, 0};
    // Each scale gets end labels as wide as its own columns, so they stand above the right
    // buttons.
    if (twoScales) {
        endLabelWidth[0] = (count1 * columnWidth - gapWidth) / 2;
        endLabelWidth[1] = (scales[1].Count * columnWidth - gapWidth) / 2;
    }

    // All bookmarks come before the matrix, one per variable, so the answer check of any of them
    // has a place to move to.
    for (int v = lowVar; v <= highVar; ++v)
        state.Print("<a name=\"" + FieldName(state, v) + "_Bookmark\"></a>");
    FlushPendingHTML(state);

    const std::string labelFont =
        "<font size=\"1\" face=\"" + s.HTML_R_FontFace + "\" color=\"" + s.HTML_R_Color + "\">";
    const std::string blankTextCell = "<td width=\"" + Percent(textWidth) + "\">&nbsp;</td>";
    const std::string separatorCell = "<td width=\"" + Percent(columnWidth) + "\">&nbsp;</td>";
    const std::string frame = "<div align=\"" + s.HTML_Q_Justification + "\"><center><table border=\"" +
                              s.HTML_Q_Border +
                              "\" cellpadding=\"0\" cellspacing=\"0\" width=\"100%\"><tr><td width=\"100%\">";
    const std::string tableOpen = "<div align=\"" + s.HTML_G_Justification + "\"><center><table border=\"" +
                                  s.HTML_G_Border + "\" cellpadding=\"" + s.HTML_G_Cellpadding +
                                  "\" cellspacing=\"" + s.HTML_G_Cellspacing +
                                  "\" width=\"100%\" bgcolor=\"" + s.HTML_R_Bgcolor + "\">";
    // Prints the blank text cell and the cells `cells` writes, in the order
    // of the text column.
    auto row = [&](const auto& cells) {
        state.Print("<tr>");
        if (!textRight) state.Print(blankTextCell);
        cells();
        if (textRight) state.Print(blankTextCell);
        state.Print("</tr>");
    };
    if (!endLabels) {
        state.Print(frame);
    } else {
        // The end labels stand in a table of their own inside the frame, closed before the table
        // for the answers opens.
        state.Print(frame + tableOpen);
        row([&] {
            for (size_t k = 0; k < scales.size(); ++k) {
                if (k == 1) state.Print(separatorCell);
                const Scale& scale = scales[k];
                const std::string width = Percent(endLabelWidth[k]);
                const std::string colour = "\" bgcolor=\"" + s.HTML_R_Bgcolor + "\">";
                // Only the first and the last label of a scale are shown here; the labels between
                // them do not appear in the header.
                state.Print("<td align=\"left\" width=\"" + width + colour + labelFont + "<strong>" +
                            state.ValueLabelTexts[static_cast<size_t>(scale.First + 1)] +
                            "</strong></font></td>");
                state.Print("<td align=\"center\" width=\"" + Percent(gapWidth) + colour + "&nbsp;</td>");
                state.Print("<td align=\"right\" width=\"" + width + colour + labelFont + "<strong>" +
                            state.ValueLabelTexts[static_cast<size_t>(scale.First + scale.Count)] +
                            "</strong></font></td>");
            }
        });
        state.Print("</table></center></div>");
    }

    state.Print(tableOpen);
    // Pass 1 prints the labels and pass 2 the codes. With end labels the first pass is skipped,
    // since the labels already stand above.
    for (int h = endLabels ? 2 : 1; h <= 2; ++h) {
        if (h == 2 && !showCodes) break;
        row([&] {
            for (size_t k = 0; k < scales.size(); ++k) {
                if (k == 1) state.Print(separatorCell);
                const Scale& scale = scales[k];
                for (int j = 1; j <= scale.Count; ++j) {
                    const auto position = static_cast<size_t>(scale.First + j);
                    std::string text = h == 1 ? state.ValueLabelTexts[position]
                                              : AttributeText(state.ValueLabelCodes[position]);
                    // The cell is still printed, only empty, so the columns keep their places.
                    // With 5 choices and "--", codes 4 and 5 are blank.
                    if (h == 2 && j > scale.Count - hideLast) text.clear();
                    state.Print("<td align=\"center\" width=\"" + Percent(columnWidth) + "\" bgcolor=\"" +
                                s.HTML_R_Bgcolor + "\">" + labelFont + "<strong>" + text +
                                "</strong></font></td>");
                }
            }
        });
    }

    // "Other" text variables after the range, attached to the row named in
    // their own name (or to the last row).
    const int rows = twoScales ? n / 2 : n;
    // Indexed by row from 1; 0 means the row has no text box, which works because variable numbers
    // start at 1.
    std::vector<int> others(static_cast<size_t>(rows) + 1, 0);
    // With one scale the search starts right after highVar and ends at the first variable that is
    // not an "other" one. IsOtherVariable is false past the codebook's end, so the loop stops
    // there too.
    for (int v = lowVar + rows; IsOtherVariable(state, v); ++v) {
        const std::string stem = OtherStem(state, v);
        int match = 0;
        for (int r = 1; r <= rows; ++r) {
            if (UpperCase(state.Codebook.VarNames[static_cast<size_t>(lowVar + r - 1)]) == stem) {
                match = r;
                break;
            }
        }
        // A name that matches no row puts the box in the last row and ends the search.
        if (match == 0) {
            others[static_cast<size_t>(rows)] = v;
            break;
        }
        others[static_cast<size_t>(match)] = v;
    }

    std::string open;
    std::string close;
    BuildStyleTags(s.HTML_R_Bold, s.HTML_R_Underline, s.HTML_R_Italics, open, close);
    const std::string textColour = s.HTML_R_Color == "#FFFFFF" ? std::string("#000000") : s.HTML_R_Color;
    std::string rowColour = s.HTML_Bar_Color;
    // Stops at the next row once something called from a row has failed the run.
    for (int i = 1; i <= rows && !state.Failed; ++i) {
        const int first = paired ? lowVar + 2 * (i - 1) : lowVar + i - 1;
        // Read only when there are two scales; with one scale the cell loop runs once and uses
        // first.
        const int secondOfRow = paired ? first + 1 : first + n / 2;
        // Such a variable gets no row of buttons, and the row colour does not change for it.
        if (QuestionIsOtherText(state, first)) continue;
        // The variable whose question labels the row. choiceCells moves it along, so with the text
        // on the right and two scales the text is that of the second variable, and on the left
        // that of the first.
        int shown = first;
        auto textCell = [&] {
            state.PrintPart("<td width=\"" + Percent(textWidth) + "\" bgcolor=\"" + rowColour + "\">");
            const auto sv = static_cast<size_t>(shown);
            std::string text = state.Codebook.VarQuestions[sv].empty() ? state.Codebook.VarNames[sv]
                                                                       : state.Codebook.VarQuestions[sv];
            EscapeHTML(text);
            state.Print("<font style=\"font-family: " + s.HTML_R_FontFace + "; font-size: " +
                        s.HTML_R_FontSize + "pt; color: " + textColour + ";\">" + open + text + close);
            if (others[static_cast<size_t>(i)] != 0) OtherTextBox(state, others[static_cast<size_t>(i)], 20);
            state.Print("</font></td>");
        };
        auto choiceCells = [&] {
            for (size_t k = 0; k < scales.size(); ++k) {
                const int v = k == 0 ? first : secondOfRow;
                if (k == 1) {
                    state.Print("<td width=\"" + Percent(columnWidth) + "\" bgcolor=\"" + rowColour +
                                "\">&nbsp;</td>");
                }
                shown = v;
                const Scale& scale = scales[k];
                const auto vv = static_cast<size_t>(v);
                const std::string name = FieldName(state, v);
                // A branch function is written when pages advance by themselves or when the
                // variable's branch list has a ";".
                const bool branching =
                    s.HTML_AutoAdvance != 0 || state.ResponseBranches[vv].find(';') != std::string::npos;
                // Opens the function's body; it is closed after the last choice under the same
                // condition, so the two must stay in step.
                if (branching) state.BranchFunctions += "function " + name + "_Branch()\r\n{\r\n";
                const int nextPage = NextPageVariable(state, v);
                bool called = false;
                for (int j = 1; j <= scale.Count; ++j) {
                    const auto position = static_cast<size_t>(scale.First + j);
                    bool jumps = false;
                    if (branching) {
                        jumps = WriteChoiceJumps(state, v, name, j, state.ValueLabelCodes[position], nextPage,
                                                 true);
                    }
                    std::string onclick;
                    // Without a delay, each button that jumps calls the branch function when
                    // clicked.
                    if (jumps && s.HTML_BranchDelay == 0) onclick = " onclick=\"" + name + "_Branch()\"";
                    // With a delay, the call is collected in BranchCalls instead, once per
                    // variable however many of its choices jump.
                    if (jumps && s.HTML_BranchDelay != 0 && !called) {
                        state.BranchCalls += name + "_Branch();\r\n";
                        called = true;
                    }
                    const std::string value = s.HTML_CGISubstitutionType != 0
                                                  ? AttributeText(state.ValueLabelCodes[position])
                                                  : state.ValueLabelTexts[position];
                    state.Print("<td align=\"center\" width=\"" + Percent(columnWidth) + "\" bgcolor=\"" +
                                rowColour + "\"><input" + onclick + " type=\"radio\" name=\"" + name +
                                "\" value=\"" + value + "\"></td>");
                }
                if (branching) state.BranchFunctions += "}\r\n";
                // Done per variable, so in a matrix with two scales each half of a row can be
                // required on its own.
                if (state.Codebook.VarMissingAllowedFlags[vv] == 0) ValidateRadio(state, v, scale.Count);
            }
        };
        state.Print("<tr>");
        if (!textRight) {
            textCell();
            choiceCells();
        } else {
            choiceCells();
            textCell();
        }
        state.Print("</tr>");
        // Switches between the bar colour and the response background, so that neighbouring rows
        // can be told apart.
        rowColour = rowColour == s.HTML_Bar_Color ? s.HTML_R_Bgcolor : s.HTML_Bar_Color;
    }
    state.Print("</table></center></div>");
    // Closes the outer frame, opened before the header rows; the line above closes only the answer
    // table.
    state.Print("</td></tr></table></center></div>");
}
