#pragma once
// The branching functions of radio questions: JavaScript that, when a choice
// is clicked (or the page is sent), jumps to another question of the page,
// sets the next page, or opens a popup.

#include <string>

struct GenerationState;

// The variable whose page follows when `varNumber` is the last question of
// its page (the one after it, or the one after its "other" variable), else 0.
int NextPageVariable(const GenerationState& state, int varNumber);

// Appends to BranchFunctions the jump blocks of choice `choice` (1-based,
// code `code`) of the radio set `name` of variable `varNumber`, read from the
// variable's ResponseBranches entry. `submitWhenDelayed`: a block that leaves
// the page submits even under delayed branching. True when a block was
// written; false also when the rule is malformed (the run then fails).
bool WriteChoiceJumps(GenerationState& state, int varNumber, const std::string& name, int choice,
                      const std::string& code, int nextPageVariable, bool submitWhenDelayed);
