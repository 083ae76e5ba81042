/*
 * Prepares a generation state from a short list of variables, flattens what the renderers left in
 * it into one string, and turns the same state into a JavaScript program for node. A test calls
 * MakeState, runs a renderer on the result and then reads the state directly, through
 * RenderedText, or through PageProgram and RunNode. RunNode builds its command from NodeProgram,
 * so callers ask for that first and leave out the script check when it returns an empty string.
 */
#include "QuestionTestSupport.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <unistd.h>

#include "websurvey/generator/questions/Renderers.h"

std::unique_ptr<GenerationState> MakeState(const std::vector<TestVariable>& variables) {
    auto state = std::make_unique<GenerationState>();
    CodebookTables& c = state->Codebook;
    int number = 0;
    for (const TestVariable& v : variables) {
        // Codebook slots count from 1: the first variable of the list lands in slot 1, so tests
        // pass 1 for it.
        ++number;
        const auto n = static_cast<size_t>(number);
        c.VarNames[n] = v.Name;
        c.VarFormats[n] = v.Format;
        c.VarQuestions[n] = v.Question;
        c.VarResponses[n] = v.Responses;
        c.VarMissingAllowedFlags[n] = v.MissingAllowed;
        c.VarCapsLockFlags[n] = v.CapsLock;
        // Start columns are just 1, 2, 3 and so on, whatever width the format gives.
        c.VarStartColumns[n] = number;
        state->VariablePages[n] = v.Page;
        state->ResponseBranches[n] = "/#/";
    }
    c.VarCount = static_cast<int16_t>(number);
    // The thank-you page takes the slot after the last variable without being counted: with two
    // variables VarCount is 2 and slot 3 holds this name, with page 4 set below to agree with
    // ThankYouPageNumber.
    c.VarNames[static_cast<size_t>(number + 1)] = "Thankyoupage";
    state->PageCount = 3;
    state->ThankYouPageNumber = 4;
    state->VariablePages[static_cast<size_t>(number + 1)] = 4;
    state->CurrentPage = 1;
    state->PageBaseName = "Demo";
    state->PageOpen = true;

    SurveySettings& s = state->Settings;
    s.HTML_G_Justification = "center";
    s.HTML_G_Border = "1";
    s.HTML_G_Cellpadding = "2";
    s.HTML_G_Cellspacing = "0";
    s.HTML_G_Width = "100%";
    s.HTML_Q_Justification = "center";
    s.HTML_Q_Border = "0";
    s.HTML_Q_Cellpadding = "4";
    s.HTML_Q_Cellspacing = "0";
    s.HTML_Q_Width = "100%";
    s.HTML_Q_Bgcolor = "#FFFFCC";
    s.HTML_Q_FontFace = "Arial";
    s.HTML_Q_FontSize = "12";
    s.HTML_Q_Color = "#000000";
    s.HTML_Q_Bold = 1;
    s.HTML_R_Bgcolor = "#FFFFFF";
    s.HTML_R_FontFace = "Verdana";
    s.HTML_R_FontSize = "10";
    s.HTML_R_Color = "#000080";
    s.HTML_R_Cellpadding = "2";
    s.HTML_R_Width = "100%";
    s.HTML_Bar_Color = "#E0E0E0";
    s.HTML_OtherText = "Other";
    s.HTML_WebFolderURL = "http://survey.example.org/demo/";
    s.HTML_Slider_Low = "Low";
    s.HTML_Slider_Mid = "Middle";
    s.HTML_Slider_High = "High";
    s.HTML_Slider_Style = 1;
    s.HTML_LargeTextBoxPosition = 0;
    s.HTML_TextBoxTextPosition = 0;
    s.DropDownDefault = "Select one";
    return state;
}

std::string RenderedText(const GenerationState& state) {
    std::string text = state.PageText;
    const std::pair<const char*, const std::string*> parts[] = {
        {"PageScript", &state.PageScript},
        {"BranchFunctions", &state.BranchFunctions},
        {"BranchCalls", &state.BranchCalls},
        {"PageSumScript", &state.PageSumScript},
        {"SliderScript", nullptr},
        {"SliderStyles", nullptr},
        {"GenerationWarnings", &state.GenerationWarnings},
    };
    for (const auto& [name, part] : parts) {
        std::string value;
        // A null pointer marks text that is made on the spot by a slider function, chosen by the
        // entry's name.
        if (part != nullptr) {
            value = *part;
        } else if (std::string_view(name) == "SliderScript") {
            value = MakeSliderJS(state);
        } else {
            value = MakeSliderCSS(state);
        }
        if (!value.empty()) text += std::string("----- ") + name + "\r\n" + value;
    }
    return text;
}

std::string ReadGolden(const std::string& name) {
    std::ifstream in(std::string(ORVALIS_FIXTURES) + "/websurvey/questions/" + name, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::string NodeProgram() {
    // PATH is not searched, so a node installed elsewhere counts as absent.
    for (const char* candidate : {"/usr/bin/node", "/usr/bin/nodejs", "/usr/local/bin/node"}) {
        if (access(candidate, X_OK) == 0) return candidate;
    }
    return {};
}

std::string RunNode(const std::string& program, int& status) {
    // The process id keeps test programs that run side by side from overwriting each other's file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("orvalis-js-" + std::to_string(getpid()) + ".js");
    {
        // The inner block destroys the stream, so the text is flushed and closed before node opens
        // the file.
        std::ofstream out(file, std::ios::binary);
        out << program;
    }
    // Standard error is merged in so that node's syntax messages reach the caller's failure text.
    const std::string command = NodeProgram() + " " + file.string() + " 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        size_t read = 0;
        while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            output.append(buffer.data(), read);
        // This is the wait status from pclose: 0 means node ended normally with code 0, which is
        // what callers compare with.
        status = pclose(pipe);
    } else {
        status = -1;
    }
    std::filesystem::remove(file);
    return output;
}

// Page code is wrapped in functions that nothing calls, so node parses it all without needing a
// browser's document object.
std::string PageProgram(const GenerationState& state) {
    std::string program = "function Validate()\n{\n" + state.PageScript + state.BranchCalls +
                          "   return true;\n}\n" + state.BranchFunctions + state.PageSumScript;
    // The slider block without its script tags.
    std::string slider = MakeSliderJS(state);
    const std::string open = "<script type=\"text/javascript\">";
    // The opening tag is cut off by its length, so the slider block has to begin with exactly that
    // text.
    if (!slider.empty()) {
        slider = slider.substr(open.size());
        slider = slider.substr(0, slider.find("</script>"));
        program += "function SliderSetup() {\n" + slider + "\n}\n";
    }
    // Inline event handlers, one function each.
    static const std::regex handler(R"re(\s(on[A-Za-z]+)=(["'])(.*?)\2)re");
    int count = 0;
    // The back-reference ends a handler at the same quote that opened it, so the other kind may
    // occur inside. The count runs on below: two handlers and one script give Handler1, Handler2
    // and Inline3.
    for (auto it = std::sregex_iterator(state.PageText.begin(), state.PageText.end(), handler);
         it != std::sregex_iterator(); ++it) {
        program += "function Handler" + std::to_string(++count) + "() {\n" + (*it)[3].str() + "\n}\n";
    }
    // The progress-bar blocks written into the page.
    static const std::regex inlineScript(
        R"re(<script language="JavaScript1.2"><!--([\s\S]*?)//--></script>)re");
    for (auto it = std::sregex_iterator(state.PageText.begin(), state.PageText.end(), inlineScript);
         it != std::sregex_iterator(); ++it) {
        program += "function Inline" + std::to_string(++count) + "() {\n" + (*it)[1].str() + "\n}\n";
    }
    return program;
}
