/*
 * Builds a SLIDER question: one table with a row per variable, and the script and style text that
 * brings the rows to life. Slider takes the range from the first variable, picks a ruler for it,
 * stages the support files, then assembles the table in SliderMarkup and prints it in one go.
 * Meanwhile it appends to the declaration, resize, start and style texts of the state, which
 * gather the sliders of successive calls. MakeSliderJS and MakeSliderCSS wrap those texts into
 * blocks, so they have to run after the Slider calls they are to cover.
 */
#include <cmath>

#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/StringFunctions.h"
#include "base/TextHelpers.h"
#include "websurvey/generator/GenerationState.h"
#include "websurvey/generator/PageText.h"
#include "websurvey/generator/questions/QuestionFrame.h"
#include "websurvey/generator/questions/Renderers.h"
#include "websurvey/generator/questions/RequiredChecks.h"
#include "websurvey/script/ScriptWriter.h"

namespace {

// Widest field a slider's range is read from (1 followed by 14 zeros).
constexpr double kMaxSliderDigits = 15;

struct SliderRange {
    double Low = 0;
    double High = 0;
    double Step = 1;
};

// Tries three sources in turn: value labels, a written range, then the width in the variable's
// format. When none of them yields a range the run fails and the result is false.
bool ReadRange(GenerationState& state, int varNumber, SliderRange& range) {
    const auto v = static_cast<size_t>(varNumber);
    const std::string& responses = state.Codebook.VarResponses[v];
    // Looked for before the dash, because a label text may itself contain a dash and would
    // otherwise be read as a range.
    if (responses.find('=') != std::string::npos) {
        const int n = ParseValLabel(state, varNumber);
        if (!RequireChoices(state, varNumber, n, "SLIDER")) return false;
        // The first and last codes become the ends of the range, so the labels have to be listed
        // from lowest to highest; the codes between them are not looked at.
        range.Low = Val(state.ValueLabelCodes[1]);
        range.High = Val(state.ValueLabelCodes[static_cast<size_t>(n)]);
        range.Step = 1;
        return true;
    }
    // The search starts at the second character so that a leading minus stays with the low end:
    // -10-10 splits at offset 3 into -10 and 10, and -100--50 at offset 4 into -100 and -50.
    if (const size_t dash = responses.empty() ? std::string::npos : responses.find('-', 1);
        dash != std::string::npos) {
        range.Low = Val(std::string_view(responses).substr(0, dash));
        range.High = Val(std::string_view(responses).substr(dash + 1));
        // The span selects the divisor, but the high end is what gets divided. 1-10 spans 9,
        // giving 10 / 2 = 5; 1-100 spans 99, giving 100 / 5 = 20.
        range.Step = Fix(range.High - range.Low > 10 ? range.High / 5 : range.High / 2);
        return true;
    }
    const std::string& format = state.Codebook.VarFormats[v];
    // The width is the number after the format's first character. An empty format counts as width
    // 0 and so ends in the failure below.
    const double width = format.empty() ? 0 : Fix(Val(std::string_view(format).substr(1)));
    if (width <= 0 || width > kMaxSliderDigits) {
        state.Fail("Error in script. The SLIDER question " + FieldName(state, varNumber) +
                   " has no range: give it value labels or a range such as 1-10.");
        return false;
    }
    range.Low = 0;
    // The high end is a 1 followed by width - 1 zeros, so width 3 gives 0 to 100 and a step of 20.
    // Width 1 would give just 1 by that rule, hence the separate 9.
    range.High = width == 1 ? 9 : Val("1" + std::string(static_cast<size_t>(width) - 1, '0'));
    range.Step = Fix(range.High > 10 ? range.High / 5 : range.High / 2);
    return true;
}

// Copies a file of the program folder into the project folder unless a copy
// is there already (a user's own copy is never replaced).
void CopySliderFile(GenerationState& state, const std::string& name) {
    const std::string target = JoinPath(state.ProjectPath, name);
    if (state.FileExists(target)) return;
    std::string contents;
    // If the template cannot be read, nothing is staged here; the caller looks at state.Failed
    // after each file.
    if (state.ReadTemplate(name, contents)) state.StageFile(target, std::move(contents));
}

} // namespace

void SelectRuler(double low, double high, double& start, std::string& ruler) {
    struct Ruler {
        double Low;
        double High;
        const char* Name;
        double Start;
    };
    // The two ranges around zero start in the middle, the others at their low end.
    static constexpr Ruler kRulers[] = {
        {1, 5, "1-5", 1},     {1, 7, "1-7", 1},     {1, 10, "1-10", 1},     {0, 10, "0-10", 0},
        {1, 100, "1-100", 1}, {0, 100, "0-100", 0}, {-10, 10, "-10-10", 0}, {-100, 100, "-100-100", 0},
    };
    // These values stand for a range without a ruler of its own: 0 to 5 matches no entry, so it
    // starts at 0 with ruler_none.gif.
    start = low;
    ruler = "ruler_none.gif";
    for (const Ruler& r : kRulers) {
        // Both ends must match exactly, which is sound for doubles here because the table holds
        // small whole numbers.
        if (r.Low == low && r.High == high) {
            ruler = std::string("ruler_") + r.Name + ".gif";
            start = r.Start;
            return;
        }
    }
}

void Slider(GenerationState& state, std::string parameters, int lowVar, int highVar) {
    if (state.Failed) return;
    if (lowVar < 1 || highVar > state.Codebook.VarCount || highVar < lowVar) {
        state.Fail("Error in script. SLIDER names variables that are not in the codebook.");
        return;
    }
    const SurveySettings& s = state.Settings;
    SliderRange range;
    // Only the first variable is read, and its range, start and step serve every slider of the
    // line.
    if (!ReadRange(state, lowVar, range)) return;
    double start = 0;
    std::string ruler;
    // Must come before the copying, since the ruler's file name is one of the files to stage.
    SelectRuler(range.Low, range.High, start, ruler);

    const std::string style = IntegerText(s.HTML_Slider_Style);
    for (const std::string& name :
         {std::string("slider.js"), ruler, "slider" + style + ".css", "slider_handle" + style + ".png"}) {
        CopySliderFile(state, name);
        if (state.Failed) return;
    }

    std::string title = "&nbsp;";
    std::string lowLabel = s.HTML_Slider_Low;
    std::string midLabel = s.HTML_Slider_Mid;
    std::string highLabel = s.HTML_Slider_High;
    std::string* labels[] = {&title, &lowLabel, &midLabel, &highLabel};
    if (!IsAllBlanks(parameters)) {
        // The added comma closes the last item as well. For Pain,None,,Worst the loop sets the
        // title to Pain, the low label to None, the middle one to empty and the high one to Worst.
        // Items that are not reached keep their defaults, so Pain alone changes just the title,
        // whereas an empty item blanks its label.
        parameters += ",";
        for (size_t item = 0; !parameters.empty(); ++item) {
            const size_t comma = parameters.find(',');
            std::string text = Trim(std::string_view(parameters).substr(0, comma));
            parameters = comma == std::string::npos ? std::string()
                                                    : Trim(std::string_view(parameters).substr(comma + 1));
            // Only the first bar of an item becomes a line break.
            if (const size_t bar = text.find('|'); bar != std::string::npos) text.replace(bar, 1, "<br>");
            // Items from the fifth on are still consumed, so the loop ends, but they are dropped.
            if (item < 4) *labels[item] = text;
        }
    }

    // Each variable gets its own anchor, although the sliders share one table.
    for (int v = lowVar; v <= highVar; ++v)
        state.Print("<a name=\"" + FieldName(state, v) + "_Bookmark\"></a>");
    FlushPendingHTML(state);

    std::string& m = state.SliderMarkup;
    // Emptied so that the markup of an earlier slider question is not printed again. The script
    // and style texts below are deliberately not emptied, as they build up across questions.
    m.clear();
    for (const std::string& line : {
             "<div align='" + s.HTML_Q_Justification + "'><center>",
             "<table border='" + s.HTML_Q_Border + "' cellpadding='0' cellspacing='0' width='100%'>",
             "<tr><td width='100%' bgcolor='" + s.HTML_R_Bgcolor + "'>",
             std::string(),
             std::string(
                 "<table border='0' cellpadding='2' cellspacing='0' bordercolor='#111111' width='100%'>"),
             std::string("  <tr>"),
             std::string("    <td align='left'>&nbsp;</td>"),
             std::string("    <td width='340' align='center'>"),
             std::string(),
             std::string(
                 "        <table border='0' cellpadding='0' cellspacing='0' width='100%' height='22'>"),
             std::string("        <tr>"),
             std::string("            <td width='5' height='3'></td>"),
             "            <td width='330' colspan='3' align='center'><b><font face='Arial' size='2'>" +
                 title + "</font></b></td>",
             std::string("            <td width='5' height='3'></td>"),
             std::string("        </tr>"),
             std::string(),
             std::string("        <tr>"),
             std::string("        <td width='5' height='19'>&nbsp;</td>"),
             std::string("        <td width='110' align='left' valign='bottom'>"),
             "        <font face='Arial' size='1'>" + lowLabel + "</font></td>",
             std::string("        <td width='110' align='center' valign='bottom'>"),
             "        <font face='Arial' size='1'>" + midLabel + "</font></td>",
             std::string("        <td width='110' align='right' valign='bottom'>"),
             "        <font face='Arial' size='1'>" + highLabel + "</font></td>",
             std::string("        <td width='5' height='19'>&nbsp;</td>"),
             std::string("      </tr>"),
             std::string(),
             std::string("      <tr>"),
             std::string("        <td width='5' height='25'>&nbsp;</td>"),
             "        <td width='330' height='25' valign='bottom' colspan='3'><p "
             "style='text-align:center'><img "
             "border='0' src='./././" +
                 ruler + "' width='330' height='25' ></p></td>",
             std::string("        <td width='5' height='25'>&nbsp;</td>"),
             std::string("      </tr>"),
             std::string("    </table>"),
             std::string(),
             std::string("    <td width='10%' align='left'>&nbsp;</td>"),
             std::string("</tr>"),
             std::string(),
         }) {
        m += line + "\r\n";
    }

    std::string open;
    std::string close;
    BuildStyleTags(s.HTML_R_Bold, s.HTML_R_Underline, s.HTML_R_Italics, open, close);
    // Shared tail of the constructor calls, including the closing parenthesis. For 1-10 it passes
    // low 1, high 10, start 1 and step 5.
    const std::string numbers =
        Str(range.Low) + "," + Str(range.High) + "," + Str(start) + "," + Str(range.Step) + ");\r\n";
    for (int v = lowVar; v <= highVar; ++v) {
        const std::string name = FieldName(state, v);
        const auto vv = static_cast<size_t>(v);
        // Ties two elements of the row together by id: the slider's div, which bears the field
        // name, and the text box, whose id has -value added. A change to either id must be made in
        // the markup below too.
        state.SliderDeclarations += "   var " + name + "_ctl = new Slider(document.getElementById(\"" + name +
                                    "\"),document.getElementById(\"" + name + "-value\")," + numbers;
        state.SliderResizeCode += "   " + name + "_ctl.recalculate();\r\n";
        state.SliderStartCode += "   document.getElementById(\"" + name + "\").focus();\r\n";
        state.SliderStyles += "#" + name + " {\r\nmargin: 10px;\r\nwidth: 320px;\r\n}\r\n";
        std::string text = state.Codebook.VarQuestions[vv].empty() ? state.Codebook.VarNames[vv]
                                                                   : state.Codebook.VarQuestions[vv];
        // Works in place on a copy, so the codebook text stays as it was. The title and the three
        // labels are not escaped, which lets their line break tag work.
        EscapeHTML(text);
        for (const std::string& line : {
                 std::string("   <tr>"),
                 std::string("      <td align=\"left\">"),
                 "      <font style=\"font-family: " + s.HTML_R_FontFace + "; font-size: " +
                     s.HTML_R_FontSize + "pt; color: " + s.HTML_R_Color + ";\">" + open + text + close,
                 std::string("      </td>"),
                 std::string("      <td width='340' align='center'>"),
                 "      <div class='slider' id='" + name +
                     "'><input type='hidden' class='slider-input' id='" + name + "-input'></div>",
                 std::string("      </td>"),
                 std::string("      <td width='100' align='center'>"),
                 "      <input size='4' name='" + name + "' id='" + name + "-value' onchange='" + name +
                     "_ctl.setValue(parseInt(this.value))'>",
                 std::string("      </td>"),
                 std::string("   </tr>"),
             }) {
            m += line + "\r\n";
        }
        // The text box check fits because the answer sits in a text box. A variable with a group
        // check script does not get it.
        if (state.GroupCheckScripts[vv].empty() && state.Codebook.VarMissingAllowedFlags[vv] == 0) {
            ValidateTextBox(state, v);
        }
    }
    // Closes the table of rows and then the outer frame, both opened at the start of the markup.
    m += "</table>\r\n    </td></tr></table></center></div>\r\n";
    state.Print(m + "\r\n");
}

// The declarations come first because the resize handler uses their variables. The declarations
// and focus calls run as soon as the browser reads the block, so it has to stand after the slider
// markup, or the element lookups find nothing. With several sliders the last focus call wins.
std::string MakeSliderJS(const GenerationState& state) {
    if (state.SliderDeclarations.empty()) return {};
    return "<script type=\"text/javascript\">\r\n" + state.SliderDeclarations + "\r\n" +
           "   window.onresize = function () {\r\n   " + state.SliderResizeCode + "   };\r\n   " +
           state.SliderStartCode + "</script>\r\n\r\n";
}

// No styles means no block at all, so a page without sliders gets no empty style element.
std::string MakeSliderCSS(const GenerationState& state) {
    if (state.SliderStyles.empty()) return {};
    return "<style type=\"Text/css\">\r\n" + state.SliderStyles + "</style>\r\n\r\n";
}
