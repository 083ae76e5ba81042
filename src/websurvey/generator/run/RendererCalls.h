#pragma once
// The question renderers and server-file writers the run calls, in one place.
// Each forwards to its module; a kind whose module is missing fails the run
// with a message that says so.

#include <string>

struct GenerationState;

void CallRadio(GenerationState& state, const std::string& parameters, int lowVar);
void CallRadioGroup(GenerationState& state, const std::string& parameters, int lowVar, int highVar);
void CallTextBox(GenerationState& state, int lowVar, const std::string& parameters);
void CallTextBoxGroup(GenerationState& state, int lowVar, int highVar, const std::string& parameters);
void CallSlider(GenerationState& state, const std::string& parameters, int lowVar, int highVar);
void CallDropDown(GenerationState& state, int lowVar, int highVar, int size);
void CallListBox(GenerationState& state, int lowVar);
void CallCheckBox(GenerationState& state, const std::string& parameters, int lowVar, int highVar);

// Group answer checks of SUM, RANK, ATLEAST, UPTO and EXACTLY lines: the
// check's JavaScript and (SUM) the running-total script.
void CallGroupCheck(GenerationState& state, const std::string& keyword, int lowVar, int highVar, int number,
                    std::string& check, std::string& sumScript);

// The page's slider script (written before "</form>") and slider styles (in
// front of the page script); "" when the page has no slider.
std::string CallMakeSliderJS(GenerationState& state);
std::string CallMakeSliderCSS(GenerationState& state);

// Server side: the finishing pages, the loader page, the server script, the
// login page and password files.
void CallThankyouHTML(GenerationState& state);
void CallWriteLoaderPage(GenerationState& state);
void CallWriteServerScript(GenerationState& state);
void CallWriteLoginPage(GenerationState& state);
