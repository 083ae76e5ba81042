#pragma once
// The end of every survey and popup page: the submit button, the rotation
// fields, the slider script, the progress bar and the footnote; then the
// page's follow-up work (loader page, pipe fields, server script, login).

#include <string>

struct GenerationState;

void EndHTML(GenerationState& state);

// Gives every "(*name*)" or "(*n*)" of a page a hidden field "<name>_pipe"
// with the variable's labels, in front of the end of the page's hidden fields.
void AddPipeFields(GenerationState& state, std::string& page);
