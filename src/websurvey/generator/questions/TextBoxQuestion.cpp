/*
 * Writes the HTML of text box questions into the current survey page: one box, or a group of
 * labelled boxes with an optional total. A question goes from the codebook format to a field
 * width, from the table width setting to a line width, and from both to a number of lines; one
 * line gives an input, more give a textarea. GetMinMaxVal has to run before the field is written,
 * because the numeric check carries its range. The steps share GenerationState, where Fail records
 * errors and flags tell the end of the page which scripts to add.
 */
#include <algorithm>
#include <cmath>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "study/CodebookTables.h"
#include "websurvey/generator/GenerationState.h"
#include "websurvey/generator/PageText.h"
#include "websurvey/generator/questions/QuestionFrame.h"
#include "websurvey/generator/questions/Renderers.h"
#include "websurvey/generator/questions/RequiredChecks.h"

namespace {

bool Has(const std::string& text, char letter) {
    return text.find(letter) != std::string::npos;
}

// Variable numbers start at 1. FormatOf, CapsStyle and GetMinMaxVal index the codebook tables
// without a check, so a number has to pass here first.
bool InCodebook(const GenerationState& state, int varNumber) {
    return varNumber >= 1 && varNumber <= state.Codebook.VarCount;
}

const std::string& FormatOf(const GenerationState& state, int varNumber) {
    return state.Codebook.VarFormats[static_cast<size_t>(varNumber)];
}

// The first letter alone decides, in either case; an empty format is not numeric.
bool IsNumeric(const std::string& format) {
    return !format.empty() && (format[0] == 'N' || format[0] == 'n');
}

// The field width: the whole number after the format's type letter. Kept in
// 64 bits: a width of tens of thousands must not wrap around.
int64_t FieldLength(const std::string& format) {
    if (format.empty()) return 0;
    // Fix drops the decimals part, so "N5.2" gives 5. The type letter is skipped without being
    // looked at.
    const double width = Fix(Val(std::string_view(format).substr(1)));
    // The cap is applied while the value is still a double, since casting one beyond the 64-bit
    // range is undefined. A negative width counts as 0.
    return width <= 0 ? 0 : static_cast<int64_t>(std::min(width, 1e9));
}

// The whole number at the start of a width setting ("90%" gives 90).
int64_t WidthSetting(const std::string& setting) {
    const double width = Fix(Val(setting));
    // A negative setting stays negative here; BoxLines is where a width of 0 or less is refused.
    return static_cast<int64_t>(std::clamp(width, -1e9, 1e9));
}

std::string CapsStyle(const GenerationState& state, int varNumber) {
    return state.Codebook.VarCapsLockFlags[static_cast<size_t>(varNumber)] != 0
               ? std::string(" style=\"text-transform: uppercase\"")
               : std::string();
}

// The lines of a box: the option digit, or as many lines as the width needs
// (at least 1, at most `maxLines`). False when the width setting gives no
// line width to divide by.
bool BoxLines(GenerationState& state, int optionLines, int64_t width, int64_t lineWidth, int maxLines,
              int64_t& lines) {
    // The option digit is taken as it is: `maxLines` limits only the computed number.
    if (optionLines > 0) {
        lines = optionLines;
        return true;
    }
    if (lineWidth <= 0) {
        state.Fail("Error in script. The table width setting \"" + state.Settings.HTML_G_Width +
                   "\" gives text boxes no width.");
        return false;
    }
    // Division rounded up: width 120 with line width 54 gives 173 / 54 = 3 lines. A width of 0
    // gives 53 / 54 = 0, which the clamp raises to 1.
    lines = std::clamp<int64_t>((width + lineWidth - 1) / lineWidth, 1, maxLines);
    return true;
}

// A single box reads BoxPosition and a group reads LabelPosition; the one that does not apply
// keeps the survey's setting.
struct BoxOptions {
    int BoxPosition = 0;   // single box: 0 centre, else left
    int LabelPosition = 0; // group: 0 left, 1 top, 2 right, 3 bottom
    int Lines = 0;         // 0 automatic
    int ProgressBar = 0;
};

// Starts from the survey's settings and lets single letters and digits override them, wherever
// they stand in the parameters and in either case. When options contradict each other the later
// test wins: "lt" puts group labels on top, and "pn" turns the progress bar off.
BoxOptions ReadOptions(const GenerationState& state, std::string_view parameters, bool group) {
    const SurveySettings& s = state.Settings;
    const std::string options = LowerCase(parameters);
    BoxOptions o;
    o.BoxPosition = s.HTML_LargeTextBoxPosition;
    o.LabelPosition = s.HTML_TextBoxTextPosition;
    o.ProgressBar = s.HTML_LargeTextBoxProgressBar;
    if (group) {
        if (Has(options, 'l')) o.LabelPosition = 0;
        if (Has(options, 't')) o.LabelPosition = 1;
        if (Has(options, 'r')) o.LabelPosition = 2;
        if (Has(options, 'b')) o.LabelPosition = 3;
        // Lines = 0 already means automatic, so a "0" in a group asks for one line. A digit from 1
        // to 5 still overrides it below.
        if (Has(options, '0')) o.Lines = 1;
    } else {
        if (Has(options, 'l')) o.BoxPosition = 1;
        if (Has(options, 'c')) o.BoxPosition = 0;
    }
    // The highest digit present wins: "25" gives 5 lines.
    for (char digit = '1'; digit <= '5'; ++digit) {
        if (Has(options, digit)) o.Lines = digit - '0';
    }
    if (Has(options, 'p')) o.ProgressBar = 1;
    if (Has(options, 'n')) o.ProgressBar = 0;
    return o;
}

// Writes one field, as an input when `rows` is 1 and as a textarea otherwise. `varName` serves the
// input only, the textarea being named by FieldName. The range is used only for numeric formats,
// so callers may pass leftover values for text variables. A non-empty `autoSumVarName` makes
// leaving the box refresh that total.
void InsertTextBoxField(GenerationState& state, std::string varName, int varNumber, int64_t rows,
                        int64_t fieldLen, int64_t lineWidth, double valMin, double valMax, int progressBar,
                        const std::string& autoSumVarName) {
    const auto v = static_cast<size_t>(varNumber);
    const std::string style = CapsStyle(state, varNumber);
    std::string initial;
    const std::string& responses = state.Codebook.VarResponses[v];
    const size_t open = responses.find("(*");
    const size_t close = responses.find("*)");
    // The first "(*" and "*)" in the responses mark the initial value, which keeps its markers:
    // "(*AGE*)" has open 0 and close 5, so 7 characters are taken. When the closing marker comes
    // first, the box starts empty.
    if (open != std::string::npos && close != std::string::npos && close > open) {
        initial = AttributeText(responses.substr(open, close + 2 - open));
    }
    if (rows == 1) {
        state.PrintPart("<input type=\"text\"" + style);
        // `size` is what the respondent sees and `maxlength` what can be typed: a width of 100
        // forced onto one line of 54 shows 54 characters and scrolls.
        state.PrintPart(" size=\"" + IntegerText(std::min(fieldLen, lineWidth)) + "\"");
        if (varName.empty()) varName = "V" + IntegerText(varNumber);
        state.PrintPart(" name=\"" + varName + "\"");
        state.PrintPart(" maxlength=\"" + IntegerText(fieldLen) + "\" value=\"" + initial + "\"");
        const std::string& format = FormatOf(state, varNumber);
        if (IsNumeric(format)) {
            // This name part marks the total that TextBoxGroup adds. Being disabled, the box
            // cannot be typed in, and browsers do not send it with the form.
            if (varName.find("DynamicSum_") != std::string::npos) {
                state.PrintPart(" disabled=\"true\"");
            } else {
                // The format is escaped for the script string first and for the attribute second,
                // because the browser undoes them in the opposite order.
                std::string call = " onBlur=\"ValidateNumeric(this.form." + varName + ",'" +
                                   AttributeText(ScriptStringText(format.substr(1))) + "'," +
                                   PrintNumber(valMin) + "," + PrintNumber(valMax) + ");";
                // The update comes after ValidateNumeric in the same handler, so the check has run
                // by the time the total is recalculated.
                if (!autoSumVarName.empty()) call += "Update_" + autoSumVarName + "();";
                state.PrintPart(call + "\"");
            }
            // CompletePageScript adds the numeric check template to the page when this is set.
            state.NumericCheckUsed = -1;
        }
        state.Print(">");
        return;
    }
    const std::string name = FieldName(state, varNumber);
    state.PrintPart("<textarea name=\"" + name + "\"" + style);
    state.PrintPart(" rows=\"" + IntegerText(rows) + "\"");
    state.PrintPart(" cols=\"" + IntegerText(lineWidth) + "\"");
    state.Print(" wrap=\"virtual\"");
    const std::string length = IntegerText(fieldLen);
    if (progressBar != 0) {
        // The bar names have to match the two images written further down, since the handler
        // receives them as page objects.
        const std::string call = "ProgressBar(this," + name + "_leftbar," + name + "_rightbar," + length +
                                 "," + Str(state.Settings.HTML_LargeTextBoxProgressBar) + ")";
        state.PrintPart(" onKeyUp=\"" + call + "\"");
        state.PrintPart(" onFocus=\"" + call + "\"");
        state.PrintPart(" onBlur=\"" + call + "\"");
    } else {
        // The textarea is written without a maxlength, so the limit goes to the script at each
        // key, on focus and on leaving.
        state.Print(" onKeyUp=\"textCounter(this," + length + ",0)\"");
        state.PrintPart(" onFocus=\"textCounter(this," + length + ")\"");
        state.PrintPart(" onBlur=\"textCounter(this," + length + ")\"");
    }
    state.Print(">" + initial + "</textarea>\r\n");
    if (progressBar == 0) return;
    // Left margin of the bar in pixels: 1 for a centred box, otherwise four times the cell
    // padding, so a padding of 5 gives 20.
    std::string indent = "1";
    if (state.Settings.HTML_LargeTextBoxPosition != 0) {
        const std::string& padding = state.Settings.HTML_R_Cellpadding;
        // The blank test has to come first, because index 0 of the trimmed text exists only when
        // something is left.
        if (!IsAllBlanks(padding) && !IsDigit(TrimBlanks(padding)[0])) {
            state.Fail("Error in script. The response cell padding \"" + padding + "\" is not a number.");
            return;
        }
        indent = NumberToText(4 * Val(padding));
    }
    state.Print("\r\n<script language=\"JavaScript1.2\"><!--");
    // Written without quotes so that the script adds it as a number; as a string it would be
    // joined to the width instead.
    state.Print("var indent = " + indent + ";");
    // This script has to follow the textarea, as it reads the `cols` of a field that must already
    // exist. With 54 columns and an indent of 20 the table is floor(442.8 + 20) = 462 wide.
    state.Print("document.write('<table width=\\\" ' + Math.floor(document.OrvalisForm." + name +
                ".cols * 8.2 + indent) + '\\\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\"><tr>');");
    state.Print("document.write('<td width=\\\"'+ indent + '\\\" height=\"5\"></td>');");
    state.Print("document.write('<td bgcolor=\"lightgrey\">');");
    for (const char* side : {"_leftbar", "_rightbar"}) {
        state.Print("document.write('<img src=\"noexist.gif\" name=\"" + name + side +
                    "\" height=\"5\" width=\"0\" align=\"absmiddle\" />');");
    }
    state.Print("document.write('</td></tr></table>');");
    state.Print("//--></script>\r\n");
}

} // namespace

// Finds the range a numeric answer may have: from the first line of the responses if it states
// one, otherwise from what fits the format. For other formats the outputs are left untouched and
// the result is true. False means that Fail has been called.
bool GetMinMaxVal(GenerationState& state, int varNumber, double& valMin, double& valMax) {
    const std::string& format = FormatOf(state, varNumber);
    if (!IsNumeric(format)) return true;
    valMin = 0;
    valMax = 0;
    const int64_t length = FieldLength(format);
    const std::string& responses = state.Codebook.VarResponses[static_cast<size_t>(varNumber)];
    // Only text that ends in a line break marker is read as a range.
    if (const size_t marker = responses.find(LineBreakMarker); marker != std::string::npos) {
        const std::string range = LTrim(std::string_view(responses).substr(0, marker)) + "  ";
        // The search starts at position 1 so that a leading minus is not taken for the separator:
        // "-5-10" splits at position 2 into -5 and 10.
        if (const size_t dash = range.find('-', 1); dash != std::string::npos) {
            valMin = Val(std::string_view(range).substr(0, dash));
            valMax = Val(std::string_view(range).substr(dash + 1));
        }
    }
    // A stated range of 0 to 0 cannot be told from no range, so it also falls through to the
    // format.
    if (valMin != 0 || valMax != 0) return true;
    auto nines = [](int64_t count) {
        return std::string(static_cast<size_t>(std::max<int64_t>(count, 0)), '9');
    };
    const size_t point = format.find('.');
    const double decimals =
        point == std::string::npos ? 0 : Fix(Val(std::string_view(format).substr(point + 1)));
    if (decimals == 0) {
        // The minus sign takes one column: N3 allows -99 to 999, and N1 allows 0 to 9.
        valMin = length > 1 ? -Val(nines(length - 1)) : 0;
        valMax = Val(nines(length));
        return true;
    }
    // The point takes a column too: N5.2 leaves 5 - 2 - 1 = 2 integer digits, while N2.2 leaves -1
    // and is refused.
    const int64_t integerDigits = length - static_cast<int64_t>(decimals) - 1;
    if (integerDigits < 0 || decimals < 0) {
        state.Fail("Error in script. The format " + format + " of variable " + FieldName(state, varNumber) +
                   " leaves no room for its decimals.");
        return false;
    }
    const std::string text = nines(integerDigits) + "." + nines(static_cast<int64_t>(decimals));
    valMax = Val(text);
    // N5.2 gives "99.99" and position 3, so the minimum swaps the first 9 for the sign: -9.99.
    // N4.2 gives "9.99" and position 2; no column is left for a sign, so the minimum is 0.
    const size_t position = text.find('.') + 1;
    valMin = position <= 2 ? 0 : Val("-" + text.substr(1));
    return true;
}

void OtherTextBox(GenerationState& state, int otherVarNumber, int boxSize) {
    // Callers may pass the number after the last variable, in which case nothing is written.
    if (!InCodebook(state, otherVarNumber)) return;
    state.PrintPart(" &nbsp;");
    const std::string name = FieldName(state, otherVarNumber);
    state.Print("<a name=\"" + name + "_Bookmark\"></a>");
    state.PrintPart(" <input type=\"text\"" + CapsStyle(state, otherVarNumber) + " size=\"" +
                    IntegerText(boxSize) + "\" name=\"" + name + "\"");
    state.Print(" maxlength=\"" + IntegerText(FieldLength(FormatOf(state, otherVarNumber))) + "\">");
}

void TextBox(GenerationState& state, int varNumber, std::string_view parameters) {
    if (state.Failed) return;
    if (!InCodebook(state, varNumber)) {
        state.Fail("Error in script. TEXTBOX names a variable that is not in the codebook.");
        return;
    }
    const SurveySettings& s = state.Settings;
    const BoxOptions options = ReadOptions(state, parameters, false);
    const int64_t width = FieldLength(FormatOf(state, varNumber));
    // Multiplying before dividing keeps the integer result: "90%" gives 90 * 60 / 100 = 54
    // characters. A group uses 40 percent, which gives 36.
    const int64_t lineWidth = WidthSetting(s.HTML_G_Width) * 60 / 100;
    int64_t lines = 0;
    if (!BoxLines(state, options.Lines, width, lineWidth, 5, lines)) return;
    double valMin = 0;
    double valMax = 0;
    // The range is worked out before BeginTable, so a bad format stops the question before its
    // table is opened.
    if (!GetMinMaxVal(state, varNumber, valMin, valMax)) return;
    // CompletePageScript adds the text counter template when this is set, which happens for
    // one-line boxes too.
    state.CounterBarUsed = -1;
    BeginTable(state, varNumber, options.BoxPosition == 0 && lines > 1 ? " align=\"center\"" : "");
    if (lines == 1 || s.HTML_LargeTextBoxPosition != 0) state.PrintPart(state.ResponseIndent);
    // GetVarName gets a copy, so the number used for the field and the check stays the one from
    // the script.
    int number = varNumber;
    InsertTextBoxField(state, state.GetVarName(number), varNumber, lines, width, lineWidth, valMin, valMax,
                       options.ProgressBar, "");
    EndTable(state);
    const auto v = static_cast<size_t>(varNumber);
    // RunGeneration stores a group check under the first variable of its range. Where one exists
    // it takes the place of the box's own check; otherwise the box is checked unless the codebook
    // allows a missing answer.
    if (state.GroupCheckScripts[v].empty() && state.Codebook.VarMissingAllowedFlags[v] == 0) {
        ValidateTextBox(state, varNumber);
    }
}

void TextBoxGroup(GenerationState& state, int lowVar, int highVar, std::string_view parameters) {
    if (state.Failed) return;
    if (!InCodebook(state, lowVar) || !InCodebook(state, highVar) || highVar < lowVar) {
        state.Fail("Error in script. TEXTBOX names variables that are not in the codebook.");
        return;
    }
    const SurveySettings& s = state.Settings;
    const BoxOptions options = ReadOptions(state, parameters, true);
    FlushPendingHTML(state);
    state.Print("<div align=\"" + s.HTML_G_Justification + "\">");
    state.Print("<center><table border=\"" + s.HTML_Q_Border + "\" cellpadding=\"" + s.HTML_Q_Cellpadding +
                "\" cellspacing=\"" + s.HTML_Q_Cellspacing + "\" width=\"100%\">");
    state.Print("<tr>");
    state.PrintPart("<td width=\"" + s.HTML_R_Width + "\" bgcolor=\"" + s.HTML_R_Bgcolor + "\">");
    state.Print("<font style=\"font-family: " + s.HTML_R_FontFace + "; font-size: " + s.HTML_R_FontSize +
                "pt; color: " + s.HTML_R_Color + ";\">");

    // RunGeneration fills this from a SUM line, so a total appears only when that line starts at
    // the same variable as the group. The name prefix is what InsertTextBoxField tests for.
    std::string sumName;
    const std::string& runningSum = state.RunningSumScripts[static_cast<size_t>(lowVar)];
    if (!runningSum.empty()) {
        sumName = "DynamicSum_" + IntegerText(lowVar);
        state.PageSumScript += runningSum + "\r\n\r\n";
    }

    const bool top = options.LabelPosition == 1 || options.LabelPosition == 3;
    const std::string separator = top ? "<br /> " + state.ResponseIndent : std::string(" ");
    // The text is taken by value because EscapeHTML changes it in place, and the codebook's
    // question has to stay unescaped.
    auto label = [&](std::string text) {
        EscapeHTML(text);
        state.PrintPart(s.HTML_R_Bold != 0 ? "<strong>" + text + "</strong>" : text);
    };
    // Declared outside the loop because the total box below reuses the values left by the last
    // variable.
    int64_t width = 0;
    int64_t lineWidth = 0;
    int64_t lines = 1;
    double valMin = 0;
    double valMax = 0;
    for (int v = lowVar; v <= highVar && !state.Failed; ++v) {
        width = FieldLength(FormatOf(state, v));
        lineWidth = WidthSetting(s.HTML_G_Width) * 40 / 100;
        if (!BoxLines(state, options.Lines, width, lineWidth, 2, lines)) return;
        if (!GetMinMaxVal(state, v, valMin, valMax)) return;
        state.CounterBarUsed = -1;
        const std::string name = FieldName(state, v);
        state.Print("<a name=\"" + name + "_Bookmark\"></a>");
        state.PrintPart(state.ResponseIndent);
        auto writeLabel = [&] {
            label(state.Codebook.VarQuestions[static_cast<size_t>(v)]);
            // An "other" box belongs to the variable just after the group and goes beside the last
            // label.
            if (v == highVar && QuestionIsOtherText(state, v + 1)) OtherTextBox(state, v + 1, 20);
        };
        auto writeBox = [&] {
            int number = v;
            InsertTextBoxField(state, state.GetVarName(number), v, lines, width, lineWidth, valMin, valMax,
                               options.ProgressBar, sumName);
            if (state.GroupCheckScripts[static_cast<size_t>(v)].empty() &&
                state.Codebook.VarMissingAllowedFlags[static_cast<size_t>(v)] == 0) {
                ValidateTextBox(state, v);
            }
        };
        // Left and top (0 and 1) put the label first; right and bottom (2 and 3) put the box
        // first.
        if (options.LabelPosition <= 1) {
            writeLabel();
            state.PrintPart(separator);
            writeBox();
        } else {
            writeBox();
            state.PrintPart(separator);
            writeLabel();
        }
        if (v < highVar) {
            state.Print("<br />");
            if (top) state.Print("<br />");
        }
    }
    if (!sumName.empty()) {
        state.Print("<br /> ");
        state.Print("<a name=\"" + sumName + "_Bookmark\"></a>");
        state.PrintPart(state.ResponseIndent);
        auto writeBox = [&] {
            // The progress bar is off here whatever the options say, and the empty last argument
            // keeps the total from calling an update of its own.
            InsertTextBoxField(state, sumName, lowVar, lines, width, lineWidth, valMin, valMax, 0, "");
        };
        if (options.LabelPosition <= 1) {
            label("Total");
            state.PrintPart(separator);
            writeBox();
        } else {
            writeBox();
            state.PrintPart(separator);
            label("Total");
        }
    }
    EndTable(state);
}
