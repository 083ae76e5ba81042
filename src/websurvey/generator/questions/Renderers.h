#pragma once
// The question renderers the line dispatcher calls. Each prints its markup to
// the open page of the state, adds its script (branching functions, answer
// checks, slider statements) to the page texts, and fails the run through
// GenerationState::Fail when the codebook or the line cannot be written.
//
// `parameters` is the text between the parentheses of the script line; the
// option letters are looked for anywhere in it, without regard to case.

#include <string>
#include <string_view>

struct GenerationState;

// RADIO (opts) V: one radio-button question.
void Radio(GenerationState& state, std::string_view parameters, int varNumber);
// RADIO (opts) V1-V2: a matrix of radio questions sharing one or two scales.
void RadioGroup(GenerationState& state, std::string_view parameters, int lowVar, int highVar);
// SLIDER (title,low,mid,high) V1[-V2]: rating sliders. Copies the slider
// files from the program folder into the project folder when missing there.
void Slider(GenerationState& state, std::string parameters, int lowVar, int highVar);
// The page's slider script block and style block ("" when the page has no slider).
std::string MakeSliderJS(const GenerationState& state);
std::string MakeSliderCSS(const GenerationState& state);
// The ruler image and start position for a slider range.
void SelectRuler(double low, double high, double& start, std::string& ruler);

// CHECKBOX (opts) V1[-V2]: a multiple-response question (one variable per
// choice), or a matrix of such questions when the range holds several.
void CheckBox(GenerationState& state, std::string_view parameters, int lowVar, int highVar);

// TEXTBOX (opts) V: one text box in the question frame.
void TextBox(GenerationState& state, int varNumber, std::string_view parameters);
// TEXTBOX (opts) V1-V2: labelled text boxes, with a running total when a SUM
// line starts at V1.
void TextBoxGroup(GenerationState& state, int lowVar, int highVar, std::string_view parameters);
// The small text box of an "other" variable, written behind a choice.
void OtherTextBox(GenerationState& state, int otherVarNumber, int boxSize);
// The allowed range of a numeric variable (untouched for a text variable).
// False when the format leaves no room for its decimals (the run fails).
bool GetMinMaxVal(GenerationState& state, int varNumber, double& valMin, double& valMax);

// DROPDOWN (size) V1[-V2]: one selection list per variable in one frame.
void DropDown(GenerationState& state, int lowVar, int highVar, int size);
// LISTBOX V: one list tall enough for every choice.
void ListBox(GenerationState& state, int varNumber);
