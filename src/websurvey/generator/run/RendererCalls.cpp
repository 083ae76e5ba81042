/*
 * Passes the run's requests for questions, group checks, slider parts and server files on to the
 * modules that do the work. The wrappers keep no state of their own: what they need travels in the
 * GenerationState and the arguments. The group check alone makes a choice, picking a check by
 * keyword and failing the run on one it doesn't know.
 */
#include "websurvey/generator/run/RendererCalls.h"

#include "websurvey/generator/GenerationState.h"
#include "websurvey/generator/questions/GroupChecks.h"
#include "websurvey/generator/questions/Renderers.h"
#include "websurvey/generator/server/ServerFiles.h"

namespace {

void NotBuilt(GenerationState& state, const char* what) {
    state.Fail(std::string(what) + " lines are not known to this generator.");
}

} // namespace

void CallRadio(GenerationState& state, const std::string& parameters, int lowVar) {
    Radio(state, parameters, lowVar);
}
void CallRadioGroup(GenerationState& state, const std::string& parameters, int lowVar, int highVar) {
    RadioGroup(state, parameters, lowVar, highVar);
}
// The variable comes before the parameter text here, the other way round from the radio, slider
// and check box calls.
void CallTextBox(GenerationState& state, int lowVar, const std::string& parameters) {
    TextBox(state, lowVar, parameters);
}
void CallTextBoxGroup(GenerationState& state, int lowVar, int highVar, const std::string& parameters) {
    TextBoxGroup(state, lowVar, highVar, parameters);
}
void CallSlider(GenerationState& state, const std::string& parameters, int lowVar, int highVar) {
    Slider(state, parameters, lowVar, highVar);
}
// Three integers in a row: the compiler won't notice if a caller swaps them.
void CallDropDown(GenerationState& state, int lowVar, int highVar, int size) {
    DropDown(state, lowVar, highVar, size);
}
void CallListBox(GenerationState& state, int lowVar) {
    ListBox(state, lowVar);
}
void CallCheckBox(GenerationState& state, const std::string& parameters, int lowVar, int highVar) {
    CheckBox(state, parameters, lowVar, highVar);
}

// Keywords are compared exactly, capitals included, so "sum" ends in the failure branch just as an
// unknown word does.
void CallGroupCheck(GenerationState& state, const std::string& keyword, int lowVar, int highVar, int number,
                    std::string& check, std::string& sumScript) {
    // Emptied before the keyword is looked at, so strings reused from an earlier line carry
    // nothing over.
    check.clear();
    sumScript.clear();
    if (keyword == "SUM") {
        // SUM alone takes the tolerance and fills sumScript; after the other keywords sumScript
        // stays empty.
        ConstantSum(state, lowVar, highVar, number, state.SumTolerance, check, sumScript);
    } else if (keyword == "RANK") {
        Ranks(state, lowVar, highVar, number, check);
    } else if (keyword == "ATLEAST") {
        AtLeast(state, lowVar, highVar, number, check);
    } else if (keyword == "UPTO") {
        UpTo(state, lowVar, highVar, number, check);
    } else if (keyword == "EXACTLY") {
        Exactly(state, lowVar, highVar, number, check);
    } else {
        NotBuilt(state, keyword.c_str());
    }
}

std::string CallMakeSliderJS(GenerationState& state) {
    return MakeSliderJS(state);
}
std::string CallMakeSliderCSS(GenerationState& state) {
    return MakeSliderCSS(state);
}

void CallThankyouHTML(GenerationState& state) {
    ThankyouHTML(state);
}
void CallWriteLoaderPage(GenerationState& state) {
    WriteLoaderPage(state);
}
void CallWriteServerScript(GenerationState& state) {
    WriteServerScript(state);
}
void CallWriteLoginPage(GenerationState& state) {
    WriteLoginPage(state);
}
