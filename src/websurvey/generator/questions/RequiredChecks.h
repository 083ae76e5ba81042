#pragma once
// The required-answer checks the question renderers ask for (text box,
// drop-down list, radio set), appended to the page's Validate() function:
// the server module's checks, for the variable's field name.

struct GenerationState;

void ValidateTextBox(GenerationState& state, int varNumber);
void ValidateDropDown(GenerationState& state, int varNumber, int numberOfValueLabels);
void ValidateRadio(GenerationState& state, int varNumber, int numberOfValueLabels);
