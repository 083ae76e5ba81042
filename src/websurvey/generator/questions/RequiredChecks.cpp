/*
 * Passes each required-answer check on to the overload of the same name that takes the page script
 * and a field name.
 */
#include "websurvey/generator/questions/RequiredChecks.h"

#include <string>

#include "websurvey/generator/GenerationState.h"
#include "websurvey/generator/server/AnswerChecks.h"

namespace {

// The checks name the field as the question frame does: the codebook name
// unchanged.
std::string CheckedName(const GenerationState& state, int varNumber) {
    int number = varNumber;
    return state.GetVarName(number);
}

} // namespace

// The inner call is no recursion: its string arguments select the overload that appends to
// PageScript.
void ValidateTextBox(GenerationState& state, int varNumber) {
    ValidateTextBox(state.PageScript, CheckedName(state, varNumber));
}

// The choice count has no influence on the list check.
void ValidateDropDown(GenerationState& state, int varNumber, int /*numberOfValueLabels*/) {
    ValidateDropDown(state.PageScript, CheckedName(state, varNumber));
}

void ValidateRadio(GenerationState& state, int varNumber, int numberOfValueLabels) {
    ValidateRadio(state.PageScript, CheckedName(state, varNumber), numberOfValueLabels);
}
