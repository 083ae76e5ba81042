/*
 * Finishes the page being built and stages it as a file. EndHTML prints what follows the last
 * question, in an order the browser depends on: whatever must be submitted comes before the form's
 * closing tag. It then takes the page text out of the state, lets AddPipeFields add hidden fields
 * for piped answers, and stages the result. The server script follows for each page, the loader
 * and login pages only with the first survey page.
 */
#include "websurvey/generator/run/PageEnd.h"
#include "base/AsciiCase.h"

#include <algorithm>
#include <cctype>

#include "base/NumberText.h"
#include "base/TextHelpers.h"
#include "websurvey/generator/GenerationState.h"
#include "websurvey/generator/PageFrame.h"
#include "websurvey/generator/PageText.h"
#include "websurvey/generator/run/RendererCalls.h"

namespace {

// An attribute value: settings and names are the owner's, but a quote in one
// must not end the attribute.
std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') {
            quoted += "&quot;";
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

} // namespace

// Looks for references of the form (*5*) or (*name*) and adds a hidden field with the response
// labels of each variable found. The work is done on a copy, so a failure leaves `written` as it
// was.
void AddPipeFields(GenerationState& state, std::string& written) {
    // References are rewritten only on a page that gets pipe fields; any
    // other page stays as first written.
    std::string page = written;
    std::string fields;
    size_t searchFrom = 0;
    for (;;) {
        const size_t open = page.find("(*", searchFrom);
        if (open == std::string::npos) break;
        const size_t close = page.find("*)", open + 2);
        if (close == std::string::npos) {
            // An unfinished mark: skip it and serve the references around it.
            searchFrom = open + 1;
            continue;
        }
        const std::string reference = page.substr(open + 2, close - open - 2);
        // A reference whose numeric value is not zero is taken as a variable number; otherwise it
        // is looked up as a name.
        const double number = Val(reference);
        int n = 0;
        std::string name;
        if (number != 0) {
            // Checked before the cast and the table lookup, because the number comes straight from
            // the page text. The limit is the table's size, not the codebook's variable count.
            if (number < 0 || number > kCodebookTableSize - 1) {
                state.Fail("The piped answer (*" + reference + "*) names variable " + reference +
                           ", which a codebook cannot hold.");
                return;
            }
            n = static_cast<int>(number);
            name = "V" + std::to_string(n);
        } else {
            // Case is ignored and the first matching variable wins. Without a match the mark stays
            // on the page as ordinary text.
            const std::string wanted = AsciiUpperCase(reference);
            for (int i = 1; i <= state.Codebook.VarCount; ++i) {
                if (AsciiUpperCase(state.Codebook.VarNames[static_cast<size_t>(i)]) == wanted) {
                    n = i;
                    break;
                }
            }
            if (n == 0) {
                searchFrom = open + 1;
                continue;
            }
            name = state.Codebook.VarNames[static_cast<size_t>(n)];
            if (name.empty()) name = "V" + std::to_string(n);
        }
        // The mark gets the same name as the hidden field: (*5*) becomes (*V5*), matching V5_pipe.
        // A name typed in another case takes the codebook's spelling.
        page.replace(open + 2, reference.size(), name);
        std::string labels = state.Codebook.VarResponses[static_cast<size_t>(n)];
        if (!labels.empty()) {
            // Branch targets (";" up to the next "^^") are not part of a label.
            for (size_t semicolon = labels.find(';'); semicolon != std::string::npos;
                 semicolon = labels.find(';', semicolon)) {
                const size_t marker = labels.find("^^", semicolon);
                labels.erase(semicolon, marker == std::string::npos ? std::string::npos : marker - semicolon);
            }
            // Must follow the cutting above, since HTML entities end in a semicolon and would be
            // taken for branch targets.
            EscapeHTML(labels);
            // A variable piped several times on a page needs its field only once.
            if (fields.find(name + "_pipe") == std::string::npos) {
                fields += "<input type=" + Quoted("hidden") + " name=" + Quoted(name + "_pipe") +
                          " value=" + Quoted("^^" + labels) + ">\r\n";
            }
        }
        // Steps past this mark's opening parenthesis, so the rewritten mark is not found again and
        // the loop moves on.
        searchFrom = open + 1;
    }
    if (!fields.empty()) {
        const size_t at = page.find(GeneratorComment);
        if (at != std::string::npos) page.insert(at, fields);
        written = std::move(page) + "\r\n";
    }
}

void EndHTML(GenerationState& state) {
    const SurveySettings& s = state.Settings;
    // A held-back block has to reach the page before the button that closes the form.
    FlushPendingHTML(state);
    state.Print("<!-- " + state.PagePhrases.SecondComment + " -->");
    state.Print("<div align=" + Quoted("center") + "><center>");
    state.Print("<font style=" +
                Quoted("font-family: " + s.HTML_Text_FontFace + "; font-size: " + s.HTML_Text_FontSize +
                       "pt; color: " + s.HTML_Text_Color + ";") +
                ">");
    // A popup never counts as the last page, so its button has the continue caption even when the
    // survey is on its final page.
    const bool lastPage = state.CurrentPopup == 0 && state.CurrentPage >= state.PageCount;
    std::string caption = lastPage ? s.HTML_EndButton : s.HTML_ContinueButton;
    EscapeHTML(caption);
    state.Print("<input type=" + Quoted("submit") + " name=" + Quoted("button") +
                " value=" + Quoted(caption) + ">");
    state.Print("</font>");
    state.Print("</center></div>");
    state.Print("");
    if (!state.RotateRadioField.empty() || !state.RotateCheckboxField.empty() ||
        !state.RotateRadioHorizontalField.empty()) {
        // Only rotation on the first survey page sets this flag; rotation on later pages or in
        // popups leaves it alone.
        if (state.CurrentPage == 1 && state.CurrentPopup == 0) state.RotationUsed = -1;
        for (const std::string* field :
             {&state.RotateRadioField, &state.RotateCheckboxField, &state.RotateRadioHorizontalField}) {
            // Closes the value attribute and tag that were left open while questions were adding
            // to the field.
            if (!field->empty()) state.Print(*field + "\">");
        }
        state.Print("");
    }
    const std::string sliderScript = CallMakeSliderJS(state);
    if (!sliderScript.empty()) state.Print(sliderScript);
    state.Print("</form>");
    if (state.CurrentPopup == 0 && state.PageCount > 1 && s.HTML_ProgressBar != 0) {
        // Multiplying first keeps the integer division useful: page 2 of 5 gives 24 / 5 = 4 blue
        // images and 8 grey, and the last page gives all 12. The page count is above 1 here, so it
        // cannot divide by zero.
        const int done = 12 * state.CurrentPage / state.PageCount;
        state.Print("");
        state.Print("<p align=" + Quoted("center") + ">");
        for (int i = 0; i < 12; ++i) {
            state.Print("<img src=" + Quoted(state.RelativePrefix + (i < done ? "blue.gif" : "grey.gif")) +
                        " border=" + Quoted("0") + " />");
        }
        state.Print("</p>");
    }
    AddPageFootnote(state);
    for (const char* line :
         {"</td>", "</tr>", "</table>", "</center>", "</div>",
          "<p>&nbsp;</p><p>&nbsp;</p><p>&nbsp;</p><p>&nbsp;</p><p>&nbsp;</p>", "</body>", "</html>"}) {
        state.Print(line);
    }
    std::string page = std::move(state.PageText);
    // A moved-from string has unspecified content, so it is cleared to let the next page start
    // empty.
    state.PageText.clear();
    state.PageOpen = false;
    const bool firstSurveyPage = state.CurrentPage == 1 && state.CurrentPopup == 0;
    // The pipe fields must go in before staging, which takes the page text over.
    AddPipeFields(state, page);
    state.StageFile(state.OutputFilePath, std::move(page));
    // A bad piped answer or a failed staging ends here, before the companion files are made.
    if (state.Failed) return;
    if (firstSurveyPage) CallWriteLoaderPage(state);
    CallWriteServerScript(state);
    if (s.HTML_PasswordType >= 1 && firstSurveyPage) CallWriteLoginPage(state);
}
