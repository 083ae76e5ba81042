#include "websurvey/generator/run/RendererCalls.h"

#include "websurvey/generator/GenerationState.h"

namespace {

void NotBuilt(GenerationState& state, const char* what) {
    state.Fail(std::string(what) + " lines cannot be made into pages yet: this generator has no " + what +
               " renderer.");
}

void ServerPartMissing(GenerationState& state, const char* what) {
    const std::string warning =
        std::string("The ") + what + " was not made: this generator cannot write it yet.";
    if (state.GenerationWarnings.find(warning) == std::string::npos) {
        state.GenerationWarnings += warning + "\r\n";
    }
}

} // namespace

void CallRadio(GenerationState& state, const std::string&, int) {
    NotBuilt(state, "RADIO");
}
void CallRadioGroup(GenerationState& state, const std::string&, int, int) {
    NotBuilt(state, "RADIO");
}
void CallTextBox(GenerationState& state, int, const std::string&) {
    NotBuilt(state, "TEXTBOX");
}
void CallTextBoxGroup(GenerationState& state, int, int, const std::string&) {
    NotBuilt(state, "TEXTBOX");
}
void CallSlider(GenerationState& state, const std::string&, int, int) {
    NotBuilt(state, "SLIDER");
}
void CallDropDown(GenerationState& state, int, int, int) {
    NotBuilt(state, "DROPDOWN");
}
void CallListBox(GenerationState& state, int) {
    NotBuilt(state, "LISTBOX");
}
void CallCheckBox(GenerationState& state, const std::string&, int, int) {
    NotBuilt(state, "CHECKBOX");
}

void CallGroupCheck(GenerationState& state, const std::string& keyword, int, int, int, std::string& check,
                    std::string& sumScript) {
    check.clear();
    sumScript.clear();
    NotBuilt(state, keyword.c_str());
}

std::string CallMakeSliderJS(GenerationState&) {
    return {};
}
std::string CallMakeSliderCSS(GenerationState&) {
    return {};
}

void CallThankyouHTML(GenerationState& state) {
    ServerPartMissing(state, "thank-you page");
}
void CallWriteLoaderPage(GenerationState& state) {
    ServerPartMissing(state, "loader page");
}
void CallWriteServerScript(GenerationState& state) {
    ServerPartMissing(state, "server script");
}
void CallWriteLoginPage(GenerationState& state) {
    if (state.Settings.HTML_PasswordType > 0) ServerPartMissing(state, "login page");
}
